// Reads an input in large blocks into a buffer of its own and hands it out as
// stretches of whole records, each ending with its terminator, so that a
// search can scan many records at once. The buffer grows only as far as the
// longest record needs, however long the input is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/file_mapping.h"

namespace pattern_grep {

// A record's bytes without its terminator; pText[nLength] is a NUL byte
// while the record is handed out.
struct Record {
  const char* pText;
  std::size_t nLength;
  std::uint64_t nOffset = 0;  // of its first byte in the input
};

class CRecordReader {
 public:
  // Reads end at multiples of the read size in the input, so that where a
  // NUL byte makes the input binary does not depend on how it is read. It
  // is GNU grep's read of a file of short lines, so that the records before
  // the read that holds the first NUL byte are those that grep prints.
  static constexpr std::size_t kReadSize = 96 * 1024;

  // Reads the open descriptor fd, which the reader does not close. Records
  // end at chEnd; the last one may lack it, and is then given one.
  CRecordReader(int fd, char chEnd, std::size_t nReadSize = kReadSize);
  ~CRecordReader();
  CRecordReader(const CRecordReader&) = delete;
  CRecordReader& operator=(const CRecordReader&) = delete;

  // Makes the input binary, as grep decides, once a NUL byte appears in
  // what has been read of it: the records that end in or after the read
  // block that holds the first NUL byte are binary, and from that byte on
  // every NUL byte ends a record too, as grep cuts a binary file into
  // lines.
  void DetectBinary() { m_bDetectBinary = true; }

  // Reads only the records of a regular file that begin in [nBegin, nEnd),
  // a multiple of the read size, with pread: the first begins behind the
  // first terminator at or after nBegin - 1, and the last may run on past
  // nEnd. A NUL byte read ends the range, and RangeHeldNul then says so:
  // where the input turns binary is a matter for a search of it in order.
  void SetRange(std::uint64_t nBegin, std::uint64_t nEnd);
  // Reads a regular file from nOffset on, with pread, to its end.
  void StartAt(std::uint64_t nOffset);
  bool RangeHeldNul() const { return m_bRangeHeldNul; }

  // Reads the file in place from mapping, which outlives the reader, for
  // as far as it is mapped and holds no NUL byte that would make it binary;
  // from there on, and for a last record without its terminator, it reads
  // the file instead. A mapping that loses pages is a read error.
  void UseMapping(const CFileMapping& mapping);

  // Moves on to the next stretch of whole records, dropping the one before.
  // False at the end of the input, and after a read error, which Error()
  // then gives.
  bool Advance();

  // The stretch: whole records, each ending with its terminator.
  const char* Data() const { return m_bMapped ? m_pMapping->Data() + m_nMapStart : Buffer(); }
  // The same bytes where a search may write into them: in the reader's own
  // buffer, and not in a mapping, where it is null.
  char* WritableData() { return m_bMapped ? nullptr : Buffer(); }
  std::size_t Size() const {
    return m_bMapped ? static_cast<std::size_t>(m_nMapWhole - m_nMapStart) : m_nWhole - m_nStart;
  }
  // Of Data() in the input.
  std::uint64_t Offset() const { return m_bMapped ? m_nMapStart : m_nBufferOffset + m_nStart; }
  // Whether no record follows the stretch.
  bool AtEnd() const { return m_bEof && (m_bMapped || m_nWhole == m_nEnd); }

  // Where the binary records begin: a record is binary when its terminator
  // lies at or after this offset. UINT64_MAX while no NUL byte was read.
  std::uint64_t BinaryFrom() const { return m_nBinaryFrom; }

  // The errno value of a failed read, or 0.
  int Error() const { return m_nError; }

  std::size_t BufferSize() const { return m_nCapacity; }

 private:
  // Reads one more block behind the bytes not yet handed out. False at the
  // end of the input or on an error.
  bool Fill();
  // The next stretch from the mapping. False at its end, or where the file
  // is to be read from the stretch on instead.
  bool AdvanceMapped();
  bool CheckMapped(std::uint64_t nEnd);
  void StopMapping();
  char* Buffer() const { return m_pBuffer + m_nStart; }
  void MakeRoom(std::size_t nRead);
  void ReadBlock(std::size_t nRead);
  void CutAtNuls(char* p, std::size_t n);
  std::uint64_t ReadOffset() const { return m_nBufferOffset + m_nEnd; }

  int m_fd;
  char m_chEnd;
  std::size_t m_nReadSize;
  char* m_pBuffer = nullptr;
  std::size_t m_nCapacity = 0;
  std::uint64_t m_nBufferOffset = 0;  // of the buffer's first byte in the input
  std::size_t m_nStart = 0;           // the stretch handed out
  std::size_t m_nWhole = 0;           // behind its last terminator
  std::size_t m_nEnd = 0;             // behind the last byte read
  bool m_bEof = false;
  bool m_bDetectBinary = false;
  std::uint64_t m_nBinaryFrom = UINT64_MAX;
  bool m_bPositioned = false;  // pread at the offsets of the input
  bool m_bRange = false;
  bool m_bSkipFirst = false;  // the bytes up to the first terminator are the range before's
  std::uint64_t m_nRangeEnd = 0;
  bool m_bRangeHeldNul = false;
  int m_nError = 0;
  // Read in place: the stretch [m_nMapStart, m_nMapWhole) of the mapping,
  // whose bytes up to m_nMapChecked hold no NUL byte.
  const CFileMapping* m_pMapping = nullptr;
  bool m_bMapped = false;
  std::uint64_t m_nMapStart = 0;
  std::uint64_t m_nMapWhole = 0;
  std::uint64_t m_nMapChecked = 0;
};

}  // namespace pattern_grep
