// A regular file mapped into memory, read-only, for a search that reads it in
// place. A file that shrinks while it is mapped would end the program with
// SIGBUS where a search touches a page past its new end: a handler maps a page
// of zeros there instead, and the mapping says that it lost pages, which the
// reader then reports as a read error of that file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pattern_grep {

class CFileMapping {
 public:
  // Maps the nSize bytes of fd; Data() is null where it cannot, and the
  // file is then read instead.
  CFileMapping(int fd, std::uint64_t nSize);
  ~CFileMapping();
  CFileMapping(const CFileMapping&) = delete;
  CFileMapping& operator=(const CFileMapping&) = delete;

  const char* Data() const { return m_pData; }
  std::uint64_t Size() const { return m_nSize; }
  // Whether a page was gone when it was touched: the file shrank.
  bool LostPages() const;

 private:
  const char* m_pData = nullptr;
  std::uint64_t m_nSize = 0;
  int m_nSlot = -1;  // in the table that the SIGBUS handler reads
};

}  // namespace pattern_grep
