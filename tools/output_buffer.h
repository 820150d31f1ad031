// Buffered output to a file descriptor. The first failed write is kept and
// everything after it is dropped, so that callers test once, where it suits
// them, instead of after every write.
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

  void Write(const char* p, std::size_t n);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  void Put(char ch) {
    if (m_nUsed == m_Buffer.size()) Flush();
    if (m_nError == 0) m_Buffer[m_nUsed++] = ch;
  }
  void WriteNumber(std::uint64_t n);

  // Writes out what is buffered. False once a write has failed.
  bool Flush();

  // The errno value of the first failed write, or 0.
  int Error() const { return m_nError; }

  int Descriptor() const { return m_fd; }

 private:
  void WriteAll(const char* p, std::size_t n);

  int m_fd;
  std::vector<char> m_Buffer;
  std::size_t m_nUsed = 0;
  int m_nError = 0;
};

}  // namespace pattern_grep
