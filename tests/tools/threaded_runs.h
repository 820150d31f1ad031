// What the tests of pattern-grep with several threads share: folders of
// their own, the tool run with a number of threads, and a text long enough to
// be searched in blocks.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/tools/tool_process.h"

namespace pattern_grep_test {

void WriteFile(const std::filesystem::path& path, const std::string& content);

// A folder of its own, removed with the object.
class CFolder {
 public:
  CFolder();
  CFolder(const CFolder&) = delete;
  CFolder& operator=(const CFolder&) = delete;
  ~CFolder();
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// The tool with the threads option first, in folder.
Outcome RunWith(const std::string& threads, std::vector<std::string> args,
                const std::filesystem::path& folder);

// The runs with several threads print what the run with one prints.
void ExpectSameRuns(const std::vector<std::string>& args, const std::filesystem::path& folder,
                    std::initializer_list<const char*> threads = {"-j3", "-j8"});

// In folder: big.txt, a text of several blocks with records of every length
// up to a few thousand bytes and a record longer than a block; noeol.txt,
// the same with a last record that lacks its newline; binary.txt, the same
// with a NUL byte in its last block.
void WriteBlockTexts(const std::filesystem::path& folder);

}  // namespace pattern_grep_test
