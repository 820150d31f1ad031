/*
 * Builds folders and large texts and checks that a run's output, errors and exit status don't
 * depend on its thread option. The run with -j1 is the reference, and each further thread option
 * is compared with it over the same arguments and folder.
 */
#include "tests/tools/threaded_runs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "tests/tools/temp_file.h"

namespace pattern_grep_test {

namespace fs = std::filesystem;
using namespace std::string_literals;

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary);
  file << content;
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

CFolder::CFolder() {
  std::string path = TempPathTemplate();
  if (mkdtemp(path.data()) == nullptr) throw std::runtime_error("cannot make a folder");
  m_path = path;
}

CFolder::~CFolder() {
  fs::remove_all(m_path);
}

Outcome RunWith(const std::string& threads, std::vector<std::string> args, const fs::path& folder) {
  Invocation invocation;
  invocation.args = std::move(args);
  invocation.args.insert(invocation.args.begin(), threads);
  invocation.directory = folder.string();
  return RunTool(invocation);
}

void ExpectSameRuns(const std::vector<std::string>& args, const fs::path& folder,
                    std::initializer_list<const char*> threads) {
  SCOPED_TRACE(testing::PrintToString(args));
  const Outcome one = RunWith("-j1", args, folder);
  for (const char* szThreads : threads) {
    const Outcome many = RunWith(szThreads, args, folder);
    // Compared as a bool, so that a failure prints the two sizes and not megabytes of text.
    EXPECT_TRUE(many.out == one.out)
        << szThreads << ": " << many.out.size() << " bytes against " << one.out.size();
    EXPECT_EQ(many.err, one.err) << szThreads;
    EXPECT_EQ(many.nExit, one.nExit) << szThreads;
  }
}

void WriteBlockTexts(const fs::path& folder) {
  std::string text;
  // A fixed seed and arithmetic that wraps at 32 bits give the same text in each run; the first
  // state, 1103527590, gives 16838 % 300 = 38 words.
  std::uint32_t nState = 1;
  const char* const kWords[] = {"alpha", "beta", "gamma", "fox", "delta", "10.0.0.1", "Fox"};
  for (int i = 0; text.size() < (std::size_t{9} << 20); ++i) {
    nState = nState * 1103515245 + 12345;
    const std::size_t nWords = (nState >> 16) % 300;
    for (std::size_t j = 0; j < nWords; ++j)
      text += std::string(kWords[(nState >> (j % 16)) % 7]) + (j + 1 < nWords ? " " : "");
    text += '\n';
    // At most 299 words of up to 9 bytes with their separator keep the first 2001 lines below 5.4
    // million bytes, so the loop surely gets here before its 9 MiB end.
    if (i == 2000) text += std::string(5 << 20, 'x') + " fox\n";
  }
  WriteFile(folder / "big.txt", text);
  WriteFile(folder / "noeol.txt", text + "last fox");
  std::string binary = text;
  binary.insert(binary.size() - 1000000, "nul\0here fox"s);
  WriteFile(folder / "binary.txt", binary);
}

}  // namespace pattern_grep_test
