// Splits an input into records. The input is read in large blocks into one
// buffer, and each record is handed out in place, NUL-terminated, so that the
// engine can read it without a copy. The buffer grows only as far as the
// longest record needs, however long the input is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pattern_grep {

// A record's bytes without its terminator; pText[nLength] is a NUL byte.
struct Record {
  const char* pText;
  std::size_t nLength;
  std::uint64_t nOffset = 0;  // of its first byte in the input
};

class CRecordReader {
 public:
  static constexpr std::size_t kReadSize = 128 * 1024;

  // Reads the open descriptor fd, which the reader does not close. Records
  // end at chEnd; the last one may lack it.
  CRecordReader(int fd, char chEnd, std::size_t nReadSize = kReadSize);

  // Makes the input binary, as grep decides, once a NUL byte appears in
  // what has been read of it. From then on every NUL byte read ends a
  // record too, as grep cuts a binary file into lines: the records still
  // to come are the pieces between NUL bytes.
  void DetectBinary() { m_bDetectBinary = true; }
  bool IsBinary() const { return m_bBinary; }

  // The next record, valid until the next call. False at the end of the
  // input, and after a read error, which Error() then gives.
  bool Next(Record& record);

  // The errno value of a failed read, or 0.
  int Error() const { return m_nError; }

  std::size_t BufferSize() const { return m_Buffer.size(); }

 private:
  // Reads one more block behind the unconsumed bytes. False at the end of
  // the input or on an error.
  bool Fill();
  void MakeRoom();
  void CutAtNuls(char* p, std::size_t n);

  int m_fd;
  char m_chEnd;
  std::size_t m_nReadSize;
  std::vector<char> m_Buffer;
  std::uint64_t m_nBufferOffset = 0;  // of the buffer's first byte in the input
  std::size_t m_nStart = 0;           // the first byte not yet handed out
  std::size_t m_nScan = 0;            // the bytes from m_nStart to here hold no terminator
  std::size_t m_nEnd = 0;             // behind the last byte read
  bool m_bEof = false;
  bool m_bDetectBinary = false;
  bool m_bBinary = false;
  int m_nError = 0;
};

}  // namespace pattern_grep
