#include "tools/record_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace pattern_grep {
namespace {

// The buffer that the last reader on a thread left, for the next to take:
// a search of many small files then allocates once, not once a file. One
// that a long record made large is not kept.
constexpr std::size_t kSpareLimit = std::size_t{4} << 20;

struct SpareBuffer {
  char* p = nullptr;
  std::size_t nCapacity = 0;
  ~SpareBuffer() { std::free(p); }
};

thread_local SpareBuffer t_Spare;

}  // namespace

CRecordReader::CRecordReader(int fd, char chEnd, std::size_t nReadSize)
    : m_fd(fd), m_chEnd(chEnd), m_nReadSize(std::max<std::size_t>(nReadSize, 1)) {
  std::swap(m_pBuffer, t_Spare.p);
  std::swap(m_nCapacity, t_Spare.nCapacity);
}

CRecordReader::~CRecordReader() {
  if (m_nCapacity <= kSpareLimit && t_Spare.p == nullptr) {
    t_Spare.p = m_pBuffer;
    t_Spare.nCapacity = m_nCapacity;
  } else {
    std::free(m_pBuffer);
  }
}

void CRecordReader::StartAt(std::uint64_t nOffset) {
  m_bPositioned = true;
  m_nBufferOffset = nOffset;
}

void CRecordReader::SetRange(std::uint64_t nBegin, std::uint64_t nEnd) {
  m_bPositioned = m_bRange = true;
  m_nRangeEnd = nEnd;
  // The byte before the range tells whether a record begins at its start.
  m_bSkipFirst = nBegin > 0;
  m_nBufferOffset = nBegin > 0 ? nBegin - 1 : 0;
}

bool CRecordReader::Advance() {
  m_nStart = m_nWhole;
  while (m_nWhole == m_nStart)
    if (!Fill()) return false;
  return true;
}

bool CRecordReader::Fill() {
  if (m_bEof || m_nError != 0) return false;
  // Up to the next multiple of the read size in the input; a range is read
  // whole at once, so that its records can be counted before the search.
  std::size_t nRead = m_nReadSize - static_cast<std::size_t>(ReadOffset() % m_nReadSize);
  if (m_bRange && ReadOffset() < m_nRangeEnd)
    nRead = static_cast<std::size_t>(m_nRangeEnd - ReadOffset());
  MakeRoom(nRead);
  const std::size_t nBefore = m_nEnd;
  ReadBlock(nRead);
  if (m_nError != 0) return false;
  if (m_nEnd == nBefore) {
    m_bEof = true;
    // The last record is given the terminator it lacks; MakeRoom left room.
    if (m_nEnd == m_nWhole || m_bSkipFirst) return false;
    m_pBuffer[m_nEnd++] = m_chEnd;
    m_nWhole = m_nEnd;
    return true;
  }
  char* const pNew = m_pBuffer + nBefore;
  const std::size_t nNew = m_nEnd - nBefore;
  if (m_bDetectBinary) {
    CutAtNuls(pNew, nNew);
    if (m_bRangeHeldNul) {
      m_bEof = true;
      return false;
    }
  }
  char* pFrom = pNew;
  if (m_bSkipFirst) {
    char* const pFirst = static_cast<char*>(std::memchr(pNew, m_chEnd, nNew));
    if (pFirst == nullptr) {
      // The range before owns all of it; a range that holds no record start
      // holds no record.
      m_nStart = m_nWhole = m_nEnd;
      if (ReadOffset() >= m_nRangeEnd) m_bEof = true;
      return !m_bEof;
    }
    m_bSkipFirst = false;
    m_nStart = m_nWhole = static_cast<std::size_t>(pFirst - m_pBuffer) + 1;
    pFrom = pFirst + 1;
    if (m_nBufferOffset + m_nStart >= m_nRangeEnd) {
      m_bEof = true;
      return false;
    }
  }
  const std::size_t nFrom = static_cast<std::size_t>(pFrom - m_pBuffer);
  if (m_bRange && ReadOffset() >= m_nRangeEnd) {
    // The record that holds the range's last byte is the range's last.
    const std::size_t nLast = static_cast<std::size_t>(
        std::max<std::uint64_t>(m_nRangeEnd - 1, m_nBufferOffset + nFrom) - m_nBufferOffset);
    const void* pEnd = std::memchr(m_pBuffer + nLast, m_chEnd, m_nEnd - nLast);
    if (pEnd != nullptr) {
      m_nWhole = static_cast<std::size_t>(static_cast<const char*>(pEnd) - m_pBuffer) + 1;
      m_bEof = true;
      return true;
    }
  }
  const void* pLast = memrchr(pFrom, m_chEnd, m_nEnd - nFrom);
  if (pLast != nullptr)
    m_nWhole = static_cast<std::size_t>(static_cast<const char*>(pLast) - m_pBuffer) + 1;
  return true;
}

// Reads up to nRead bytes behind the data, retrying when interrupted. A
// regular file read at offsets is read as far as asked, up to its end.
void CRecordReader::ReadBlock(std::size_t nRead) {
  while (nRead > 0) {
    const ssize_t nGot =
        m_bPositioned ? pread(m_fd, m_pBuffer + m_nEnd, nRead, static_cast<off_t>(ReadOffset()))
                      : read(m_fd, m_pBuffer + m_nEnd, nRead);
    if (nGot > 0) {
      m_nEnd += static_cast<std::size_t>(nGot);
      nRead -= static_cast<std::size_t>(nGot);
      if (!m_bPositioned) return;
    } else if (nGot == 0) {
      return;
    } else if (errno != EINTR) {
      m_nError = errno;
      return;
    }
  }
}

// Only what was just read needs cutting: the bytes before have been cut.
// The records that end in the block of the first NUL byte are binary, but
// not those handed out already, when a short read left the block's start
// behind.
void CRecordReader::CutAtNuls(char* p, std::size_t n) {
  char* const pEnd = p + n;
  while ((p = static_cast<char*>(std::memchr(p, '\0', static_cast<std::size_t>(pEnd - p))))) {
    if (m_bRange) {
      m_bRangeHeldNul = true;
      return;
    }
    if (m_nBinaryFrom == UINT64_MAX) {
      const std::uint64_t nNul = m_nBufferOffset + static_cast<std::size_t>(p - m_pBuffer);
      m_nBinaryFrom = std::max(nNul - nNul % m_nReadSize, m_nBufferOffset + m_nWhole);
    }
    *p++ = m_chEnd;
  }
}

// Moves the unfinished record to the front, and grows the buffer, by half
// again so that a long record is copied only a few times, until nRead bytes
// and the terminator that a last record may need fit behind it.
// realloc moves a large buffer by remapping it, without a second copy.
void CRecordReader::MakeRoom(std::size_t nRead) {
  if (m_nStart > 0) {
    std::memmove(m_pBuffer, m_pBuffer + m_nStart, m_nEnd - m_nStart);
    m_nBufferOffset += m_nStart;
    m_nEnd -= m_nStart;
    m_nWhole -= m_nStart;
    m_nStart = 0;
  }
  const std::size_t nNeeded = m_nEnd + nRead + 1;
  if (m_nCapacity >= nNeeded) return;
  const std::size_t nCapacity = std::max(nNeeded, m_nCapacity + m_nCapacity / 2);
  char* const pBuffer = static_cast<char*>(std::realloc(m_pBuffer, nCapacity));
  if (pBuffer == nullptr) throw std::bad_alloc();
  m_pBuffer = pBuffer;
  m_nCapacity = nCapacity;
}

}  // namespace pattern_grep
