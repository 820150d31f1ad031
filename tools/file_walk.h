// Which files a search takes in: grep's --include, --exclude and
// --exclude-dir, and the walk through directories for -r and -R.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace pattern_grep {

// The globs of --include, --exclude and --exclude-dir, matched with
// fnmatch as grep matches them.
class CFileFilter {
 public:
  void AddFileGlob(bool bInclude, const std::string& glob) {
    m_FileGlobs.push_back({bInclude, glob});
  }
  // Trailing slashes do not count: "build/" names the folder build.
  void AddDirectoryGlob(const std::string& glob);

  // bOperand: name is as the command line gives it, and a glob may match
  // it whole or any part that follows a '/'. Otherwise it is the base name
  // of a file found in a walk, and a glob must match it whole. The last
  // glob that matches decides; a name that none matches is skipped when
  // the first glob given was an --include.
  bool SkipsFile(const std::string& name, bool bOperand) const;
  bool SkipsDirectory(const std::string& name, bool bOperand) const;

 private:
  struct Glob {
    bool bInclude;
    std::string text;
  };
  static bool Matches(const Glob& glob, const std::string& name, bool bOperand);

  std::vector<Glob> m_FileGlobs;
  std::vector<Glob> m_DirectoryGlobs;
};

// What a walk finds and meets on its way.
class CWalkEvents {
 public:
  virtual ~CWalkEvents() = default;
  // A file to search. False ends the walk.
  virtual bool OnFile(const std::string& path) = 0;
  // A directory that cannot be read, with the errno value.
  virtual void OnProblem(const std::string& path, int nError) = 0;
  // A directory that is also one of the directories that lead to it.
  virtual void OnLoop(const std::string& path) = 0;
};

// Walks a directory depth first, each directory's entries in the order in
// which the directory lists them. Entries that are not regular files or
// directories are left out: symbolic links unless they are followed, and
// devices, pipes and sockets. With links followed, a link that leads
// nowhere is handed out as a file, whose opening then fails.
class CFileWalk {
 public:
  CFileWalk(const CFileFilter& filter, bool bFollowLinks, CWalkEvents& events)
      : m_Filter(filter), m_bFollowLinks(bFollowLinks), m_Events(events) {}

  // Walks the directory at path, whose device and inode are given. For
  // ".", given as no operand at all, the names found are written without
  // the leading "./", as grep writes them. False when an event ended it.
  bool Walk(const std::string& path, dev_t nDevice, ino_t nInode, bool bImplicitDot);

 private:
  bool WalkDirectory(const std::string& path);
  std::string Child(const std::string& path, const char* szName) const;

  const CFileFilter& m_Filter;
  const bool m_bFollowLinks;
  CWalkEvents& m_Events;
  bool m_bImplicitDot = false;
  // The directories from the top down to the one being read.
  std::vector<std::pair<dev_t, ino_t>> m_Ancestors;
};

}  // namespace pattern_grep
