/*
 * Writes the given bytes to a uniquely named file that the destructor unlinks. mkstemp replaces
 * the X's of the template inside m_path itself, so m_path holds the real name afterwards.
 */
#include "tests/tools/temp_file.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace pattern_grep_test {

std::string TempPathTemplate() {
  const char* szDir = std::getenv("TMPDIR");
  return std::string(szDir != nullptr ? szDir : "/tmp") + "/pattern-grep-XXXXXX";
}

CTempFile::CTempFile(const std::string& content) : m_path(TempPathTemplate()) {
  const int fd = mkstemp(m_path.data());
  if (fd < 0) throw std::runtime_error("cannot make a temporary file");
  const char* p = content.data();
  std::size_t n = content.size();
  while (n > 0) {
    const ssize_t nWritten = write(fd, p, n);
    if (nWritten <= 0) break;
    p += nWritten;
    n -= static_cast<std::size_t>(nWritten);
  }
  close(fd);
  if (n != 0) {
    // A constructor that throws gets no destructor call, so the file is removed here.
    unlink(m_path.c_str());
    throw std::runtime_error("cannot write a temporary file");
  }
}

CTempFile::~CTempFile() {
  unlink(m_path.c_str());
}

}  // namespace pattern_grep_test
