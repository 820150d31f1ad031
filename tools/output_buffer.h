// Buffered output to a file descriptor, or to a string that keeps it until
// it can go out. The first failed write is kept and everything after it is
// dropped, so that callers test once, where it suits them, instead of after
// every write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pattern_grep {

class COutputBuffer {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  explicit COutputBuffer(int fd, std::size_t nBufferSize = kBufferSize);
  // Flushes append to *pKept, which SetKept may change; Descriptor() is -1.
  explicit COutputBuffer(std::string* pKept);
  void SetKept(std::string* pKept) {
    Flush();
    m_pKept = pKept;
  }

  void Write(const char* p, std::size_t n);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  void Put(char ch) {
    if (m_nUsed == m_Buffer.size()) Flush();
    if (m_nError == 0) m_Buffer[m_nUsed++] = ch;
  }
  void WriteNumber(std::uint64_t n);

  // Writes out what is buffered. False once a write has failed.
  bool Flush();

  // The bytes written so far, flushed or not, into the string kept.
  std::size_t KeptSize() const { return m_pKept->size() + m_nUsed; }

  // The errno value of the first failed write, or 0.
  int Error() const { return m_nError; }

  int Descriptor() const { return m_fd; }

 private:
  void WriteAll(const char* p, std::size_t n);

  int m_fd;
  std::string* m_pKept = nullptr;
  std::vector<char> m_Buffer;
  std::size_t m_nUsed = 0;
  int m_nError = 0;
};

}  // namespace pattern_grep
