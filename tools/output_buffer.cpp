/*
 * Bytes gather in m_Buffer until it fills or Flush is called. WriteAll then sends them to the
 * descriptor or appends them to the kept string. Once m_nError is set, it stays set.
 */
#include "tools/output_buffer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pattern_grep {

// At least one byte, since Put stores into the buffer right after flushing it.
COutputBuffer::COutputBuffer(int fd, std::size_t nBufferSize)
    : m_fd(fd), m_Buffer(std::max<std::size_t>(nBufferSize, 1)) {}

COutputBuffer::COutputBuffer(std::string* pKept)
    : m_fd(-1), m_pKept(pKept), m_Buffer(kBufferSize) {}

void COutputBuffer::Write(const char* p, std::size_t n) {
  if (n > m_Buffer.size() - m_nUsed) {
    Flush();
    // A long record goes out in place rather than through the buffer.
    if (n >= m_Buffer.size()) {
      WriteAll(p, n);
      return;
    }
  }
  if (m_nError != 0) return;
  std::memcpy(m_Buffer.data() + m_nUsed, p, n);
  m_nUsed += n;
}

void COutputBuffer::WriteNumber(std::uint64_t n) {
  // Twenty digits hold the largest 64-bit value. They fill from the end: 305 puts 5 at index 19
  // and 3 at 17.
  char digits[20];
  std::size_t nDigits = 0;
  do {
    digits[sizeof digits - ++nDigits] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  Write(digits + sizeof digits - nDigits, nDigits);
}

bool COutputBuffer::Flush() {
  WriteAll(m_Buffer.data(), m_nUsed);
  m_nUsed = 0;
  return m_nError == 0;
}

void COutputBuffer::WriteAll(const char* p, std::size_t n) {
  if (m_pKept != nullptr) {
    m_pKept->append(p, n);
    return;
  }
  // A partial write goes on with the rest, and EINTR tries the same bytes again.
  while (n > 0 && m_nError == 0) {
    const ssize_t nWritten = write(m_fd, p, n);
    if (nWritten >= 0) {
      p += nWritten;
      n -= static_cast<std::size_t>(nWritten);
    } else if (errno != EINTR) {
      m_nError = errno;
    }
  }
}

}  // namespace pattern_grep
