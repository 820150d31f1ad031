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

void CRecordReader::UseMapping(const CFileMapping& mapping) {
  if (mapping.Data() == nullptr || ReadOffset() >= mapping.Size()) return;
  m_pMapping = &mapping;
  m_bMapped = true;
  m_nMapStart = m_nMapWhole = m_nMapChecked = ReadOffset();
}

bool CRecordReader::Advance() {
  if (m_bMapped) {
    m_nMapStart = m_nMapWhole;
    if (AdvanceMapped()) return true;
    if (m_bMapped || m_nError != 0) return false;
  }
  m_nStart = m_nWhole;
  while (m_nWhole == m_nStart)
    if (!Fill()) return false;
  return true;
}

namespace {

// About how far a stretch of a mapping reaches at least.
constexpr std::uint64_t kMapStretch = std::uint64_t{128} << 10;

}  // namespace

// Stretches end at multiples of the read size, as reads do, so that where
// the input turns binary does not depend on whether it is mapped.
bool CRecordReader::AdvanceMapped() {
  const char* const pMap = m_pMapping->Data();
  const std::uint64_t nMapEnd = m_pMapping->Size();
  std::uint64_t nFrom = m_nMapStart;
  if (m_bSkipFirst) {
    const std::uint64_t nLimit = std::min(m_nRangeEnd, nMapEnd);
    if (!CheckMapped(nLimit)) return false;
    const void* pFirst =
        std::memchr(pMap + nFrom, m_chEnd, static_cast<std::size_t>(nLimit - nFrom));
    m_bSkipFirst = false;
    if (pFirst == nullptr) {
      m_bEof = true;
      return false;
    }
    nFrom = m_nMapStart = m_nMapWhole =
        static_cast<std::uint64_t>(static_cast<const char*>(pFirst) - pMap) + 1;
    if (nFrom >= m_nRangeEnd) {
      m_bEof = true;
      return false;
    }
  }
  if (m_bEof) return false;
  // A range is one stretch, up to the terminator of the record that holds
  // its last byte; otherwise a stretch ends at the last terminator before a
  // multiple of its least length, or past it where a record is longer.
  std::uint64_t nScan = m_bRange ? std::max(m_nRangeEnd - 1, nFrom) : nFrom;
  const std::uint64_t nStep =
      m_bRange ? m_nReadSize : m_nReadSize * std::max<std::uint64_t>(1, kMapStretch / m_nReadSize);
  for (std::uint64_t nEnd = nScan;;) {
    nEnd = std::min(nMapEnd, (std::max(nEnd, nScan) / nStep + 1) * nStep);
    if (!CheckMapped(nEnd)) return false;
    if (nScan < nEnd) {
      const auto nLength = static_cast<std::size_t>(nEnd - nScan);
      const void* pEnd = m_bRange ? std::memchr(pMap + nScan, m_chEnd, nLength)
                                  : memrchr(pMap + nScan, m_chEnd, nLength);
      if (pEnd != nullptr) {
        m_nMapWhole = static_cast<std::uint64_t>(static_cast<const char*>(pEnd) - pMap) + 1;
        m_bEof = m_bRange;
        return true;
      }
      nScan = nEnd;
    }
    if (nEnd == nMapEnd) break;
  }
  // The mapping ends within a record, or at the end of one: what follows,
  // if anything, is read.
  StopMapping();
  return false;
}

// Touches the mapping up to nEnd, as the search of a NUL byte does. A NUL
// byte makes the input binary, which the reader can record only in its own
// buffer: reading goes on from the stretch's start.
bool CRecordReader::CheckMapped(std::uint64_t nEnd) {
  if (m_nMapChecked >= nEnd) return true;
  const char* const pMap = m_pMapping->Data();
  const bool bNul = std::memchr(pMap + m_nMapChecked, '\0',
                                static_cast<std::size_t>(nEnd - m_nMapChecked)) != nullptr;
  m_nMapChecked = nEnd;
  if (m_pMapping->LostPages()) {
    m_nError = EIO;
    m_bMapped = false;
    return false;
  }
  if (bNul && m_bDetectBinary) {
    if (m_bRange) {
      m_bRangeHeldNul = m_bEof = true;
      return false;
    }
    StopMapping();
    return false;
  }
  return true;
}

void CRecordReader::StopMapping() {
  m_bMapped = false;
  m_bPositioned = true;
  m_nBufferOffset = m_nMapStart;
  m_nStart = m_nWhole = m_nEnd = 0;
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
