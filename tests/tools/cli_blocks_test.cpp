// The built pattern-grep on files large enough to be searched in blocks, with
// one thread and with several: every option that a block's search must carry
// across the blocks' edges prints what one thread prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/threaded_runs.h"

namespace {

using pattern_grep_test::CFolder;
using pattern_grep_test::ExpectSameRuns;

TEST(GrepBlockOptions, SameAsOneThread) {
  const CFolder folder;
  pattern_grep_test::WriteBlockTexts(folder.Path());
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
      ExpectSameRuns(args, folder.Path(), {"-j3"});
    }
  }
  // Context and -m keep a large file whole, among files searched at once,
  // with the separators between them.
  pattern_grep_test::WriteFile(folder.Path() / "small.txt", "a fox\nno\nfox\n");
  ExpectSameRuns({"-n", "-A1", "fox", "small.txt", "big.txt", "small.txt"}, folder.Path(), {"-j3"});
  ExpectSameRuns({"-m3", "-c", "fox", "small.txt", "binary.txt", "small.txt"}, folder.Path(),
                 {"-j3"});
}

}  // namespace
