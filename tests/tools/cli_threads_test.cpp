// The built pattern-grep with several threads beside one: many files, whose
// output and messages keep the order of the inputs, and a file large enough
// to be searched in blocks, whose records keep their numbers across the
// blocks' edges. These run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/threaded_runs.h"

namespace {

namespace fs = std::filesystem;
using pattern_grep_test::CFolder;
using pattern_grep_test::ExpectSameRuns;
using pattern_grep_test::Outcome;
using pattern_grep_test::RunWith;
using pattern_grep_test::WriteFile;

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

TEST(GrepBlocks, NumbersRunOnAcrossBlocks) {
  const CFolder folder;
  pattern_grep_test::WriteBlockTexts(folder.Path());
  const Outcome outcome = RunWith("-j4", {"-c", "", "big.txt"}, folder.Path());
  std::ifstream file(folder.Path() / "big.txt", std::ios::binary);
  std::size_t nLines = 0;
  for (std::string line; std::getline(file, line);) ++nLines;
  EXPECT_EQ(outcome.out, std::to_string(nLines) + "\n");
  const Outcome last = RunWith("-j4", {"-n", "last fox", "noeol.txt"}, folder.Path());
  EXPECT_EQ(last.out, std::to_string(nLines + 1) + ":last fox\n");
  // A NUL byte in a late block turns the rest of the file binary, as it
  // does for one thread.
  ExpectSameRuns({"-n", "fox", "binary.txt"}, folder.Path(), {"-j4"});
}

}  // namespace
