// -r on trees deeper than the open-file limit and than the longest path the
// system takes, beside GNU grep, which walks both. The trees are chains of
// directories named "d", made and removed by descriptor alone: their paths
// are too long for any call that takes one.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tools/temp_file.h"
#include "tests/tools/tool_process.h"

namespace {

using pattern_grep_test::Invocation;
using pattern_grep_test::Outcome;
using pattern_grep_test::RunTool;

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

void WriteFileAt(int fdDirectory, const std::string& name, const std::string& content) {
  const int fd = openat(fdDirectory, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const bool bWritten =
      fd >= 0 && write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  if (fd >= 0) close(fd);
  if (!bWritten) throw std::runtime_error("cannot write " + name);
}

// The directory name in fd, made, with fd closed.
int MakeAndEnter(int fd, const char* szName) {
  const int fdChild = mkdirat(fd, szName, 0755) == 0 ? openat(fd, szName, kDirectoryFlags) : -1;
  close(fd);
  if (fdChild < 0) throw std::runtime_error("cannot make a directory of the tree");
  return fdChild;
}

// Every entry of the open directory fd but "." and "..", with whether it
// is a directory.
std::vector<std::pair<std::string, bool>> Entries(int fd) {
  DIR* const pDirectory = fdopendir(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (pDirectory == nullptr) throw std::runtime_error("cannot read a directory of the tree");
  std::vector<std::pair<std::string, bool>> entries;
  while (const dirent* pEntry = readdir(pDirectory)) {
    if (std::strcmp(pEntry->d_name, ".") == 0 || std::strcmp(pEntry->d_name, "..") == 0) continue;
    struct stat status;
    const bool bDirectory =
        fstatat(fd, pEntry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
    entries.emplace_back(pEntry->d_name, bDirectory);
  }
  closedir(pDirectory);
  return entries;
}

// Removes the tree at path, however deep, with one of its directories open
// at a time: down into the first directory left in each, and up by ".."
// once one is empty, removing it from its parent.
void RemoveTree(const std::string& path) {
  int fd = open(path.c_str(), kDirectoryFlags);
  std::vector<std::string> names;  // of the directories entered below path
  while (fd >= 0) {
    std::string sub;
    for (const auto& [name, bDirectory] : Entries(fd)) {
      if (!bDirectory)
        unlinkat(fd, name.c_str(), 0);
      else if (sub.empty())
        sub = name;
    }
    if (!sub.empty()) {
      const int fdSub = openat(fd, sub.c_str(), kDirectoryFlags);
      close(fd);
      fd = fdSub;
      names.push_back(sub);
      continue;
    }
    if (names.empty()) break;
    const int fdUp = openat(fd, "..", kDirectoryFlags);
    close(fd);
    fd = fdUp;
    if (fd >= 0) unlinkat(fd, names.back().c_str(), AT_REMOVEDIR);
    names.pop_back();
  }
  if (fd >= 0) close(fd);
  rmdir(path.c_str());
}

// A temporary folder holding a chain of nDepth directories below it, with
// a file that holds the needle in the directory at each of the depths
// given, the folder's own being 0.
class CChain {
 public:
  CChain(int nDepth, const std::set<int>& needleDepths)
      : m_path(pattern_grep_test::TempPathTemplate()) {
    if (mkdtemp(m_path.data()) == nullptr)
      throw std::runtime_error("cannot make the tree's folder");
    int fd = open(m_path.c_str(), kDirectoryFlags);
    for (int nLevel = 0;; ++nLevel) {
      if (needleDepths.count(nLevel) != 0)
        WriteFileAt(fd, "f" + std::to_string(nLevel) + ".txt",
                    "needle at " + std::to_string(nLevel) + "\n");
      if (nLevel == nDepth) break;
      fd = MakeAndEnter(fd, "d");
    }
    close(fd);
  }
  CChain(const CChain&) = delete;
  CChain& operator=(const CChain&) = delete;
  ~CChain() { RemoveTree(m_path); }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// The path of the file at nDepth, as -r in the chain's folder prints it.
std::string FileAt(int nDepth) {
  std::string path;
  for (int i = 0; i < nDepth; ++i) path += "d/";
  return path + "f" + std::to_string(nDepth) + ".txt";
}

struct Runs {
  Outcome tool;
  Outcome grep;
};

Runs RunBoth(const CChain& chain, const std::vector<std::string>& args, unsigned nMaxOpenFiles,
             const char* szThreads) {
  Invocation invocation;
  invocation.directory = chain.Path();
  invocation.nMaxOpenFiles = nMaxOpenFiles;
  invocation.args = args;
  if (szThreads != nullptr) invocation.args.insert(invocation.args.begin(), szThreads);
  Runs runs;
  runs.tool = RunTool(invocation);
  invocation.program = PATTERN_GNU_GREP;
  invocation.args = args;
  runs.grep = RunTool(invocation);
  return runs;
}

// The thread counts each tree is walked with: one, several, and the
// default.
const char* const kThreads[] = {"-j1", "-j4", nullptr};

TEST(DeepTree, DeeperThanTheOpenFileLimit) {
  const CChain chain(1100, {1100});
  for (const char* szThreads : kThreads) {
    SCOPED_TRACE(szThreads != nullptr ? szThreads : "default threads");
    const Runs runs = RunBoth(chain, {"-rc", "needle", "."}, 1024, szThreads);
    EXPECT_EQ(runs.tool.out, "./" + FileAt(1100) + ":1\n");
    EXPECT_EQ(runs.tool.err, "");
    EXPECT_EQ(runs.tool.nExit, 0);
    EXPECT_EQ(runs.tool.out, runs.grep.out);
  }
}

// The lines of text, sorted: which order a directory lists its entries in
// is the file system's.
std::multiset<std::string> Lines(const std::string& text) {
  std::multiset<std::string> lines;
  for (std::size_t nStart = 0; nStart < text.size();) {
    const std::size_t nEnd = std::min(text.find('\n', nStart), text.size());
    lines.insert(text.substr(nStart, nEnd - nStart));
    nStart = nEnd + 1;
  }
  return lines;
}

TEST(DeepTree, LongerThanTheLongestPath) {
  const std::set<int> depths = {10, 500, 1100, 2100, 2499};
  const CChain chain(2500, depths);
  std::multiset<std::string> expected;
  for (int nDepth : depths)
    expected.insert(FileAt(nDepth) + ":needle at " + std::to_string(nDepth));
  ASSERT_GT(FileAt(2499).size(), std::size_t{PATH_MAX});
  for (const char* szThreads : kThreads) {
    SCOPED_TRACE(szThreads != nullptr ? szThreads : "default threads");
    const Runs runs = RunBoth(chain, {"-r", "needle"}, 0, szThreads);
    EXPECT_EQ(Lines(runs.tool.out), expected);
    EXPECT_EQ(runs.tool.err, "");
    EXPECT_EQ(runs.tool.nExit, 0);
    EXPECT_EQ(runs.tool.out, runs.grep.out);
    EXPECT_EQ(runs.tool.nExit, runs.grep.nExit);
  }
}

// Under -R, a link deep in one chain leads into another deeper than the
// directories kept open: the walk comes back up out of the link, where
// ".." is not the directory it came from, to one it had let go, and goes on
// with the entries after the link.
TEST(DeepTree, BackOutOfADeepLink) {
  const CChain chain(0, {});
  // From a/d/.../d, 20 levels below a, to b beside a.
  std::string target;
  for (int i = 0; i <= 20; ++i) target += "../";
  target += "b";
  const int fdTop = open(chain.Path().c_str(), kDirectoryFlags);
  for (const char* szChain : {"a", "b"}) {
    int fd = MakeAndEnter(dup(fdTop), szChain);
    for (int nLevel = 0; nLevel < 24; ++nLevel) {
      for (const char* szFile : {"f1", "f2", "f3", "f4"})
        WriteFileAt(fd, szFile, std::string("needle in ") + szChain + "\n");
      if (nLevel == 20 && *szChain == 'a' && symlinkat(target.c_str(), fd, "link") != 0)
        throw std::runtime_error("cannot make the link");
      fd = MakeAndEnter(fd, "d");
    }
    close(fd);
  }
  close(fdTop);
  for (const char* szThreads : kThreads) {
    SCOPED_TRACE(szThreads != nullptr ? szThreads : "default threads");
    const Runs runs = RunBoth(chain, {"-Rc", "needle", "a"}, 0, szThreads);
    EXPECT_EQ(runs.tool.out, runs.grep.out);
    EXPECT_EQ(runs.tool.err, "");
    EXPECT_EQ(Lines(runs.tool.out).size(), std::size_t{4 * (24 + 24)});
  }
}

}  // namespace
