#include "tools/file_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pattern_grep {

void CFileFilter::AddDirectoryGlob(const std::string& glob) {
  const std::size_t nEnd = glob.find_last_not_of('/');
  m_DirectoryGlobs.push_back(
      {false, nEnd == std::string::npos ? glob.substr(0, 1) : glob.substr(0, nEnd + 1)});
}

bool CFileFilter::Matches(const Glob& glob, const std::string& name, bool bOperand) {
  if (fnmatch(glob.text.c_str(), name.c_str(), 0) == 0) return true;
  if (!bOperand) return false;
  for (std::size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] == '/' && name[i + 1] != '/' &&
        fnmatch(glob.text.c_str(), name.c_str() + i + 1, 0) == 0)
      return true;
  }
  return false;
}

bool CFileFilter::SkipsFile(const std::string& name, bool bOperand) const {
  if (m_FileGlobs.empty()) return false;
  const auto it = std::find_if(m_FileGlobs.rbegin(), m_FileGlobs.rend(),
                               [&](const Glob& glob) { return Matches(glob, name, bOperand); });
  return it != m_FileGlobs.rend() ? !it->bInclude : m_FileGlobs.front().bInclude;
}

bool CFileFilter::SkipsDirectory(const std::string& name, bool bOperand) const {
  return std::any_of(m_DirectoryGlobs.begin(), m_DirectoryGlobs.end(),
                     [&](const Glob& glob) { return Matches(glob, name, bOperand); });
}

std::atomic<std::size_t> CDirectory::s_nOpen{0};

CDirectory::~CDirectory() {
  close(m_fd);
  s_nOpen.fetch_sub(1, std::memory_order_relaxed);
}

namespace {

constexpr int kOpenFlags = O_RDONLY | O_NOCTTY | O_CLOEXEC;

// Opens the directory name in fdAt, which must be the one known as id. -1,
// with errno set, when it cannot be opened or is another; ENOENT for one
// that took its place.
int OpenDirectory(int fdAt, const char* szName, int nFollow, std::pair<dev_t, ino_t> id) {
  const int fd = openat(fdAt, szName, kOpenFlags | O_DIRECTORY | nFollow);
  if (fd < 0) return -1;
  struct stat status;
  const bool bStatus = fstat(fd, &status) == 0;
  if (bStatus && std::make_pair(status.st_dev, status.st_ino) == id) return fd;
  const int nError = bStatus ? ENOENT : errno;
  close(fd);
  errno = nError;
  return -1;
}

}  // namespace

// fd stays open for what is opened from it: the entries are read through a
// duplicate.
bool CFileWalk::ReadEntries(int fd, std::vector<Entry>& entries) {
  const int fdList = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* const pDirectory = fdList >= 0 ? fdopendir(fdList) : nullptr;
  if (pDirectory == nullptr) {
    const int nError = errno;
    if (fdList >= 0) close(fdList);
    errno = nError;
    return false;
  }
  bool bRead = true;
  for (;;) {
    errno = 0;
    const dirent* pEntry = readdir(pDirectory);
    if (pEntry == nullptr) {
      bRead = errno == 0;
      break;
    }
    if (std::strcmp(pEntry->d_name, ".") != 0 && std::strcmp(pEntry->d_name, "..") != 0)
      entries.push_back({pEntry->d_name, pEntry->d_type});
  }
  const int nError = errno;
  closedir(pDirectory);
  errno = nError;
  return bRead;
}

bool CFileWalk::Walk(int fd, const std::string& path, dev_t nDevice, ino_t nInode,
                     bool bImplicitDot) {
  m_bImplicitDot = bImplicitDot;
  // As fts does, "dir//" is walked as "dir/", and its files are "dir/f".
  std::size_t nLength = path.size();
  if (nLength > 2 && path[nLength - 1] == '/')
    while (nLength > 1 && path[nLength - 2] == '/') --nLength;
  m_top = path.substr(0, nLength);
  m_Levels.clear();
  if (!Enter(fd, std::string(), {nDevice, nInode}, m_top)) return true;
  bool bGoOn = true;
  while (bGoOn && !m_Levels.empty()) {
    Level& level = m_Levels.back();
    if (level.nNext == level.entries.size()) {
      Leave();
      continue;
    }
    // Visiting may add levels, and move this one.
    const Entry entry = std::move(level.entries[level.nNext++]);
    bGoOn = Visit(entry);
  }
  m_Levels.clear();
  return bGoOn;
}

std::string CFileWalk::Child(const std::string& name) const {
  if (m_bImplicitDot && m_Levels.size() == 1) return name;
  const bool bSlash = !m_path.empty() && m_path.back() == '/';
  return (bSlash ? m_path : m_path + "/") + name;
}

// The directory being read is always open.
bool CFileWalk::Visit(const Entry& entry) {
  const int fdDirectory = m_Levels.back().pDirectory->Descriptor();
  bool bDirectory = entry.nType == DT_DIR;
  bool bFile = entry.nType == DT_REG;
  if (entry.nType == DT_UNKNOWN || (entry.nType == DT_LNK && m_bFollowLinks)) {
    struct stat status;
    const int nFlags = m_bFollowLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (fstatat(fdDirectory, entry.name.c_str(), &status, nFlags) == 0) {
      bDirectory = S_ISDIR(status.st_mode);
      bFile = S_ISREG(status.st_mode);
    } else {
      // A link to nowhere: opening it reports why.
      bFile = m_bFollowLinks;
    }
  }
  if (bDirectory) {
    if (!m_Filter.SkipsDirectory(entry.name, false))
      Descend(fdDirectory, entry.name, Child(entry.name));
    return true;
  }
  if (bFile && !m_Filter.SkipsFile(entry.name, false))
    return m_Events.OnFile(m_Levels.back().pDirectory, entry.name, Child(entry.name));
  return true;
}

void CFileWalk::Descend(int fdParent, const std::string& name, const std::string& path) {
  const int fd =
      openat(fdParent, name.c_str(), kOpenFlags | O_DIRECTORY | (m_bFollowLinks ? 0 : O_NOFOLLOW));
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) {
    m_Events.OnProblem(path, errno);
    if (fd >= 0) close(fd);
    return;
  }
  const Id id = {status.st_dev, status.st_ino};
  const bool bLoop = std::any_of(m_Levels.begin(), m_Levels.end(),
                                 [&](const Level& level) { return level.id == id; });
  if (bLoop) {
    close(fd);
    m_Events.OnLoop(path);
    return;
  }
  Enter(fd, name, id, path);
}

// All the entries are read before any is visited, so that a directory is
// listed whole however deep the walk goes below it. The level that falls
// out of those kept open is let go.
bool CFileWalk::Enter(int fd, std::string name, Id id, const std::string& path) {
  DirectoryRef pDirectory = std::make_shared<const CDirectory>(fd);
  std::vector<Entry> entries;
  if (!ReadEntries(fd, entries)) {
    m_Events.OnProblem(path, errno);
    return false;
  }
  if (m_Levels.size() > kOpenLevels) m_Levels[m_Levels.size() - kOpenLevels].pDirectory.reset();
  m_Levels.push_back(
      {std::move(name), id, path.size(), std::move(entries), 0, std::move(pDirectory)});
  m_path = path;
  return true;
}

// Back up to the level above, which is opened again if it was let go and
// has entries still to visit.
void CFileWalk::Leave() {
  const DirectoryRef pLeft = std::move(m_Levels.back().pDirectory);
  m_Levels.pop_back();
  if (m_Levels.empty()) return;
  Level& level = m_Levels.back();
  if (m_Levels.size() == 1)
    m_path = m_top;
  else
    m_path.resize(level.nPathLength);
  if (level.pDirectory == nullptr && level.nNext < level.entries.size()) Reopen(pLeft);
}

// The directory being read, which was let go, from the one just left, or
// name by name from the nearest level above that is open. One that cannot
// be opened again, or is no longer the same, is read no further.
void CFileWalk::Reopen(const DirectoryRef& pLeft) {
  Level& level = m_Levels.back();
  int fd = pLeft != nullptr ? OpenDirectory(pLeft->Descriptor(), "..", 0, level.id) : -1;
  if (fd < 0) fd = OpenDown(m_Levels.size() - 1);
  if (fd < 0) {
    m_Events.OnProblem(m_path, errno);
    level.nNext = level.entries.size();
    return;
  }
  level.pDirectory = std::make_shared<const CDirectory>(fd);
}

// Opens level nLevel down from the nearest open level above it, two
// descriptors at a time; the levels on the way that are near enough to the
// one being read are kept open. -1, with errno set, when one fails.
int CFileWalk::OpenDown(std::size_t nLevel) {
  std::size_t i = nLevel;
  while (m_Levels[i].pDirectory == nullptr) --i;  // the top is always open
  const int nFollow = m_bFollowLinks ? 0 : O_NOFOLLOW;
  int fdAt = m_Levels[i].pDirectory->Descriptor();
  bool bOwned = false;  // fdAt is no level's
  for (++i; i <= nLevel; ++i) {
    const int fd = OpenDirectory(fdAt, m_Levels[i].name.c_str(), nFollow, m_Levels[i].id);
    const int nError = errno;
    if (bOwned) close(fdAt);
    if (fd < 0) {
      errno = nError;
      return -1;
    }
    fdAt = fd;
    bOwned = i < nLevel && i + kOpenLevels < m_Levels.size();
    if (i < nLevel && !bOwned) m_Levels[i].pDirectory = std::make_shared<const CDirectory>(fd);
  }
  return fdAt;
}

}  // namespace pattern_grep
