#include "tools/record_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pattern_grep {

CRecordReader::CRecordReader(int fd, char chEnd, std::size_t nReadSize)
    : m_fd(fd), m_chEnd(chEnd), m_nReadSize(std::max<std::size_t>(nReadSize, 1)) {}

bool CRecordReader::Next(Record& record) {
  for (;;) {
    char* const pData = m_Buffer.data();
    void* pFound =
        m_nScan < m_nEnd ? std::memchr(pData + m_nScan, m_chEnd, m_nEnd - m_nScan) : nullptr;
    if (pFound != nullptr) {
      char* const pTerminator = static_cast<char*>(pFound);
      *pTerminator = '\0';
      record = {pData + m_nStart, static_cast<std::size_t>(pTerminator - (pData + m_nStart)),
                m_nBufferOffset + m_nStart};
      m_nStart = m_nScan = static_cast<std::size_t>(pTerminator - pData) + 1;
      return true;
    }
    m_nScan = m_nEnd;
    if (!Fill()) break;
  }
  if (m_nError != 0 || m_nStart == m_nEnd) return false;
  // The last record has no terminator; Fill always leaves a byte behind the
  // data for its NUL.
  m_Buffer[m_nEnd] = '\0';
  record = {m_Buffer.data() + m_nStart, m_nEnd - m_nStart, m_nBufferOffset + m_nStart};
  m_nStart = m_nScan = m_nEnd;
  return true;
}

bool CRecordReader::Fill() {
  if (m_bEof || m_nError != 0) return false;
  MakeRoom();
  for (;;) {
    char* const pRead = m_Buffer.data() + m_nEnd;
    const ssize_t nRead = read(m_fd, pRead, m_Buffer.size() - m_nEnd - 1);
    if (nRead > 0) {
      m_nEnd += static_cast<std::size_t>(nRead);
      if (m_bDetectBinary) CutAtNuls(pRead, static_cast<std::size_t>(nRead));
      return true;
    }
    if (nRead == 0) {
      m_bEof = true;
      return false;
    }
    if (errno != EINTR) {
      m_nError = errno;
      return false;
    }
  }
}

// The bytes before have been cut already, so only what was just read
// needs it.
void CRecordReader::CutAtNuls(char* p, std::size_t n) {
  char* const pEnd = p + n;
  while ((p = static_cast<char*>(std::memchr(p, '\0', static_cast<std::size_t>(pEnd - p))))) {
    m_bBinary = true;
    *p++ = m_chEnd;
  }
}

// Moves the unfinished record to the front, and grows the buffer, doubling
// it so that a long record is copied only a few times, until a whole block
// and a NUL fit behind it.
void CRecordReader::MakeRoom() {
  if (m_nStart > 0) {
    std::memmove(m_Buffer.data(), m_Buffer.data() + m_nStart, m_nEnd - m_nStart);
    m_nBufferOffset += m_nStart;
    m_nEnd -= m_nStart;
    m_nScan -= m_nStart;
    m_nStart = 0;
  }
  const std::size_t nNeeded = m_nEnd + m_nReadSize + 1;
  if (m_Buffer.size() < nNeeded) m_Buffer.resize(std::max(nNeeded, m_Buffer.size() * 2));
}

}  // namespace pattern_grep
