#include "tools/file_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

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

bool CFileWalk::Walk(const std::string& path, dev_t nDevice, ino_t nInode, bool bImplicitDot) {
  m_bImplicitDot = bImplicitDot;
  m_Ancestors.assign(1, {nDevice, nInode});
  // As fts does, "dir//" is walked as "dir/", and its files are "dir/f".
  std::size_t nLength = path.size();
  if (nLength > 2 && path[nLength - 1] == '/')
    while (nLength > 1 && path[nLength - 2] == '/') --nLength;
  return WalkDirectory(path.substr(0, nLength));
}

std::string CFileWalk::Child(const std::string& path, const char* szName) const {
  if (m_bImplicitDot && m_Ancestors.size() == 1) return szName;
  const bool bSlash = !path.empty() && path.back() == '/';
  return (bSlash ? path.substr(0, path.size() - 1) : path) + "/" + szName;
}

namespace {

struct Entry {
  std::string name;
  unsigned char nType;
};

// The entries of an open directory in the order it lists them, without "."
// and "..". False, with errno set, when they cannot all be read.
bool ReadEntries(DIR* pDirectory, std::vector<Entry>& entries) {
  for (;;) {
    errno = 0;
    const dirent* pEntry = readdir(pDirectory);
    if (pEntry == nullptr) return errno == 0;
    if (std::strcmp(pEntry->d_name, ".") != 0 && std::strcmp(pEntry->d_name, "..") != 0)
      entries.push_back({pEntry->d_name, pEntry->d_type});
  }
}

}  // namespace

// All the entries are read before any is visited, so that a directory is
// listed whole however deep the walk goes below it.
bool CFileWalk::WalkDirectory(const std::string& path) {
  DIR* pDirectory = opendir(path.c_str());
  std::vector<Entry> entries;
  if (pDirectory == nullptr || !ReadEntries(pDirectory, entries)) {
    m_Events.OnProblem(path, errno);
    if (pDirectory != nullptr) closedir(pDirectory);
    return true;
  }
  const int fdDirectory = dirfd(pDirectory);
  bool bGoOn = true;
  for (const Entry& entry : entries) {
    const std::string child = Child(path, entry.name.c_str());
    struct stat status;
    bool bDirectory = entry.nType == DT_DIR;
    bool bFile = entry.nType == DT_REG;
    if (entry.nType == DT_UNKNOWN || (entry.nType == DT_LNK && m_bFollowLinks)) {
      const int nFlags = m_bFollowLinks ? 0 : AT_SYMLINK_NOFOLLOW;
      if (fstatat(fdDirectory, entry.name.c_str(), &status, nFlags) == 0) {
        bDirectory = S_ISDIR(status.st_mode);
        bFile = S_ISREG(status.st_mode);
      } else {
        // A link to nowhere: opening it reports why.
        bFile = m_bFollowLinks;
      }
    } else if (bDirectory && fstatat(fdDirectory, entry.name.c_str(), &status, 0) != 0) {
      m_Events.OnProblem(child, errno);
      continue;
    }
    if (bDirectory) {
      if (m_Filter.SkipsDirectory(entry.name, false)) continue;
      const std::pair<dev_t, ino_t> id = {status.st_dev, status.st_ino};
      if (std::find(m_Ancestors.begin(), m_Ancestors.end(), id) != m_Ancestors.end()) {
        m_Events.OnLoop(child);
        continue;
      }
      m_Ancestors.push_back(id);
      bGoOn = WalkDirectory(child);
      m_Ancestors.pop_back();
    } else if (bFile && !m_Filter.SkipsFile(entry.name, false)) {
      bGoOn = m_Events.OnFile(child);
    }
    if (!bGoOn) break;
  }
  closedir(pDirectory);
  return bGoOn;
}

}  // namespace pattern_grep
