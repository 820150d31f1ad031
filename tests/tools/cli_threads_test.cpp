// The built pattern-grep with several threads beside one: many files, whose
// output and messages keep the order of the inputs, and files large enough to
// be searched in blocks, whose records keep their numbers, offsets and
// counts across the blocks' edges.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tools/temp_file.h"
#include "tests/tools/tool_process.h"

namespace {

namespace fs = std::filesystem;
using pattern_grep_test::Invocation;
using pattern_grep_test::Outcome;
using pattern_grep_test::RunTool;

using namespace std::string_literals;

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary);
  file << content;
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

// A folder of its own, removed with the object.
class CFolder {
 public:
  CFolder() {
    std::string path = pattern_grep_test::TempPathTemplate();
    if (mkdtemp(path.data()) == nullptr) throw std::runtime_error("cannot make a folder");
    m_path = path;
  }
  CFolder(const CFolder&) = delete;
  CFolder& operator=(const CFolder&) = delete;
  ~CFolder() { fs::remove_all(m_path); }
  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

Outcome RunWith(const std::string& threads, std::vector<std::string> args, const fs::path& folder) {
  Invocation invocation;
  invocation.args = std::move(args);
  invocation.args.insert(invocation.args.begin(), threads);
  invocation.directory = folder.string();
  return RunTool(invocation);
}

// Both runs alike, and the one-thread run as expected where that is given.
void ExpectSameRuns(const std::vector<std::string>& args, const fs::path& folder) {
  SCOPED_TRACE(testing::PrintToString(args));
  const Outcome one = RunWith("-j1", args, folder);
  for (const char* szThreads : {"-j3", "-j8"}) {
    const Outcome many = RunWith(szThreads, args, folder);
    EXPECT_TRUE(many.out == one.out)
        << szThreads << ": " << many.out.size() << " bytes against " << one.out.size();
    EXPECT_EQ(many.err, one.err) << szThreads;
    EXPECT_EQ(many.nExit, one.nExit) << szThreads;
  }
}

// Two hundred files, each naming itself on every line, and files between
// them that cannot be read: the lines and the messages come in the order of
// the operands, and of the walk.
TEST(GrepThreads, ManyFilesKeepTheirOrder) {
  const CFolder folder;
  std::vector<std::string> operands;
  std::string expected;
  std::string expectedErrors;
  fs::create_directory(folder.Path() / "tree");
  for (int i = 0; i < 200; ++i) {
    const std::string name = "tree/file" + std::to_string(i) + ".txt";
    std::string content;
    for (int j = 0; j < 1 + i % 7; ++j)
      content += "line " + std::to_string(j) + " of " + name + "\n";
    WriteFile(folder.Path() / name, content);
    operands.push_back(name);
    for (int j = 0; j < 1 + i % 7; ++j)
      expected += name + ":line " + std::to_string(j) + " of " + name + "\n";
    if (i % 50 == 25) {
      operands.push_back("tree/missing" + std::to_string(i));
      expectedErrors +=
          "pattern-grep: tree/missing" + std::to_string(i) + ": No such file or directory\n";
    }
  }
  std::vector<std::string> args = {"line"};
  args.insert(args.end(), operands.begin(), operands.end());
  const Outcome many = RunWith("-j8", args, folder.Path());
  EXPECT_TRUE(many.out == expected) << many.out.substr(0, 200);
  EXPECT_EQ(many.err, expectedErrors);
  EXPECT_EQ(many.nExit, 2);
  ExpectSameRuns(args, folder.Path());
  ExpectSameRuns({"-rn", "of", "tree"}, folder.Path());
  ExpectSameRuns({"-rc", "line [0-2]", "tree"}, folder.Path());
  ExpectSameRuns({"-rl", "line 5", "tree"}, folder.Path());
  ExpectSameRuns({"-rL", "line 5", "tree"}, folder.Path());
  ExpectSameRuns({"-r", "-A1", "line 3", "tree"}, folder.Path());
  ExpectSameRuns({"-q", "file150", "tree/missing25", "tree/file150.txt", "tree/missing75"},
                 folder.Path());
}

// A text of many blocks, with records of every length up to a few thousand
// bytes and a record longer than a block; copies of it with a NUL byte in a
// late block, and without a final newline.
class GrepBlocks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_pFolder = new CFolder;
    std::string text;
    std::uint32_t nState = 1;
    const char* const kWords[] = {"alpha", "beta", "gamma", "fox", "delta", "10.0.0.1", "Fox"};
    for (int i = 0; text.size() < (std::size_t{11} << 20); ++i) {
      nState = nState * 1103515245 + 12345;
      const std::size_t nWords = (nState >> 16) % 300;
      for (std::size_t j = 0; j < nWords; ++j)
        text += std::string(kWords[(nState >> (j % 16)) % 7]) + (j + 1 < nWords ? " " : "");
      text += '\n';
      if (i == 20000) text += std::string(5 << 20, 'x') + " fox\n";
    }
    WriteFile(s_pFolder->Path() / "big.txt", text);
    WriteFile(s_pFolder->Path() / "noeol.txt", text + "last fox");
    std::string binary = text;
    binary.insert(binary.size() - 1000000, "nul\0here fox"s);
    WriteFile(s_pFolder->Path() / "binary.txt", binary);
  }
  static void TearDownTestSuite() {
    delete s_pFolder;
    s_pFolder = nullptr;
  }
  static const fs::path& Folder() { return s_pFolder->Path(); }

 private:
  static CFolder* s_pFolder;
};

CFolder* GrepBlocks::s_pFolder = nullptr;

TEST_F(GrepBlocks, SameAsOneThread) {
  const std::vector<std::vector<std::string>> cases = {
      {"-n", "fox"},
      {"-c", "fox"},
      {"-b", "-o", "gam+a"},
      {"-cv", "fox"},
      {"-nv", "a"},
      {"-c", "^$"},
      {"-n", "--color=always", "-i", "fox$"},
      {"-c", "\\z\\.\\z\\.\\z\\.\\z"},
      {"-cw", "fox"},
      {"-cx", "fox"},
      {"-n", "-e", "^delta gamma", "-e", "beta fox$"},
      {"-l", "here"},
      {"-L", "here"},
      {"-q", "Fox"},
      {"-c", "-z", "fox"},
      {"-c", "-a", "here"},
      {"-I", "-c", "fox"},
  };
  for (const char* szFile : {"big.txt", "noeol.txt", "binary.txt"}) {
    for (std::vector<std::string> args : cases) {
      args.push_back(szFile);
      ExpectSameRuns(args, Folder());
    }
  }
}

// A file searched in blocks still numbers its records from its first.
TEST_F(GrepBlocks, NumbersRunOnAcrossBlocks) {
  const Outcome outcome = RunWith("-j4", {"-c", "", "big.txt"}, Folder());
  std::ifstream file(Folder() / "big.txt", std::ios::binary);
  std::size_t nLines = 0;
  for (std::string line; std::getline(file, line);) ++nLines;
  EXPECT_EQ(outcome.out, std::to_string(nLines) + "\n");
  const Outcome last = RunWith("-j4", {"-n", "last fox", "noeol.txt"}, Folder());
  EXPECT_EQ(last.out, std::to_string(nLines + 1) + ":last fox\n");
}

}  // namespace
