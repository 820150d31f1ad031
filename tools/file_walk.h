// Which files a search takes in: grep's --include, --exclude and
// --exclude-dir, and the walk through directories for -r and -R.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <memory>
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

// A directory that a walk opened, shared with the searches of its files that
// are still to run: its descriptor is closed once the last lets go.
class CDirectory {
 public:
  explicit CDirectory(int fd) : m_fd(fd) { s_nOpen.fetch_add(1, std::memory_order_relaxed); }
  ~CDirectory();
  CDirectory(const CDirectory&) = delete;
  CDirectory& operator=(const CDirectory&) = delete;
  int Descriptor() const { return m_fd; }
  // How many are open in the process.
  static std::size_t OpenCount() { return s_nOpen.load(std::memory_order_relaxed); }

 private:
  static std::atomic<std::size_t> s_nOpen;
  const int m_fd;
};

using DirectoryRef = std::shared_ptr<const CDirectory>;

// What a walk finds and meets on its way. Paths are as they are printed,
// and may be longer than any the system takes.
class CWalkEvents {
 public:
  virtual ~CWalkEvents() = default;
  // A file to search, named name in the open directory pDirectory, and path
  // in output. False ends the walk.
  virtual bool OnFile(const DirectoryRef& pDirectory, const std::string& name,
                      const std::string& path) = 0;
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
//
// Each directory is opened from the one above it, never by its path, so
// that a tree may go deeper than any path the system takes. Only the
// directories nearest the one being read, and the top, are kept open: one
// that was let go is opened again when the walk comes back to it, as the
// parent of the one it leaves, or else name by name down from the nearest
// directory still open, and must be the same directory as before.
class CFileWalk {
 public:
  CFileWalk(const CFileFilter& filter, bool bFollowLinks, CWalkEvents& events)
      : m_Filter(filter), m_bFollowLinks(bFollowLinks), m_Events(events) {}

  // Walks the directory open as fd, which the walk closes, named path,
  // whose device and inode are given. For ".", given as no operand at all,
  // the names found are written without the leading "./", as grep writes
  // them. False when an event ended it.
  bool Walk(int fd, const std::string& path, dev_t nDevice, ino_t nInode, bool bImplicitDot);

 private:
  using Id = std::pair<dev_t, ino_t>;
  struct Entry {
    std::string name;
    unsigned char nType;
  };
  // A directory on the way down to the one being read.
  struct Level {
    std::string name;  // in the level above
    Id id;
    std::size_t nPathLength;  // of its path, which the paths below it begin with
    std::vector<Entry> entries;
    std::size_t nNext;        // the entry to visit next
    DirectoryRef pDirectory;  // null once let go
  };

  // How many levels below the top are kept open at most.
  static constexpr std::size_t kOpenLevels = 16;

  // The entries of the open directory fd in the order it lists them,
  // without "." and "..". False, with errno set, when they cannot all be
  // read.
  static bool ReadEntries(int fd, std::vector<Entry>& entries);
  bool Visit(const Entry& entry);
  void Descend(int fdParent, const std::string& name, const std::string& path);
  bool Enter(int fd, std::string name, Id id, const std::string& path);
  void Leave();
  void Reopen(const DirectoryRef& pLeft);
  int OpenDown(std::size_t nLevel);
  std::string Child(const std::string& name) const;

  const CFileFilter& m_Filter;
  const bool m_bFollowLinks;
  CWalkEvents& m_Events;
  bool m_bImplicitDot = false;
  std::string m_top;   // the path of the directory walked
  std::string m_path;  // of the directory being read
  // The directories from the top down to the one being read.
  std::vector<Level> m_Levels;
};

}  // namespace pattern_grep
