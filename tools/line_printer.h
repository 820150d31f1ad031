// The lines pattern-grep prints about its inputs, with grep's prefixes and
// separators: records, -o parts, --groups lines, counts and file names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/grep_options.h"
#include "tools/output_buffer.h"

namespace pattern_grep {

// Separators after the prefixes of a selected record and of a record of
// context around one.
constexpr char kSelectedSeparator = ':';
constexpr char kContextSeparator = '-';

class CLinePrinter {
 public:
  CLinePrinter(const GrepOptions& options, COutputBuffer& out);

  // The input the next lines are about, and whether they begin with its
  // name.
  void SetInput(const std::string& name, bool bNamed) {
    m_pName = &name;
    m_bNamed = bNamed;
  }

  // What comes before a record's text or a part of it: the file's name,
  // the record's number and the byte offset, as the options ask for, each
  // followed by chSeparator, or the name by a NUL byte with -Z.
  void Head(std::uint64_t nRecord, std::uint64_t nOffset, char chSeparator);
  void Text(const char* p, std::size_t n) { m_Out.Write(p, n); }
  void Number(std::uint64_t n) { m_Out.WriteNumber(n); }
  // Ends a line about a record, as the record itself ended.
  void EndRecordLine() { EndLine(m_chRecordEnd); }

  // The line between groups of records with their context.
  void GroupSeparator(const std::string& separator);

  // The lines of -c and of -l and -L.
  void CountLine(std::uint64_t nCount);
  void FileNameLine();

 private:
  void EndLine(char ch);

  COutputBuffer& m_Out;
  const char m_chRecordEnd;
  const bool m_bNullAfterName;
  const bool m_bLineNumber;
  const bool m_bByteOffset;
  const bool m_bLineBuffered;
  const std::string* m_pName = nullptr;
  bool m_bNamed = false;
};

}  // namespace pattern_grep
