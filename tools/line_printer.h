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

// The colours of grep's GREP_COLORS capabilities that this tool honours,
// as the parameters of SGR sequences; an empty one colours nothing.
struct GrepColors {
  std::string selectedMatch = "01;31";  // ms
  std::string contextMatch = "01;31";   // mc
  std::string fileName = "35";          // fn
  std::string lineNumber = "32";        // ln
  std::string byteOffset = "32";        // bn
  std::string separator = "36";         // se
  bool bEraseLine = true;               // each sequence clears to the end of the line; ne: none
};

// Applies the deprecated GREP_COLOR and then GREP_COLORS (either may be
// null) to colors, as grep reads them: GREP_COLORS stops at the first byte
// out of place and keeps what it had read. Returns whether GREP_COLOR still
// decides a colour, which grep warns of.
bool ReadGrepColors(const char* szLegacy, const char* szColors, GrepColors& colors);

class CLinePrinter {
 public:
  // pColors null: no colours.
  CLinePrinter(const GrepOptions& options, COutputBuffer& out, const GrepColors* pColors);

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
  // A matched part, in the colour of matches in selected records or in
  // records of context.
  void Match(const char* p, std::size_t n, bool bSelected) {
    Colored(bSelected ? m_Colors.selectedMatch : m_Colors.contextMatch, p, n);
  }
  // Whether Match colours anything: when it does not, records are printed
  // whole without looking for their parts.
  bool ColorsMatches(bool bSelected) const {
    return !(bSelected ? m_Colors.selectedMatch : m_Colors.contextMatch).empty();
  }
  void Number(std::uint64_t n) { m_Out.WriteNumber(n); }
  // Ends a line about a record, as the record itself ended.
  void EndRecordLine() { EndLine(m_chRecordEnd); }

  // The line between groups of records with their context.
  void GroupSeparator(const std::string& separator);

  // The lines of -c and of -l and -L.
  void CountLine(std::uint64_t nCount);
  void FileNameLine();

 private:
  // Without colours, bytes go out as they are; these run for every line.
  void EndLine(char ch) {
    m_Out.Put(ch);
    if (m_bLineBuffered) m_Out.Flush();
  }
  void Colored(const std::string& color, const char* p, std::size_t n) {
    if (color.empty())
      m_Out.Write(p, n);
    else
      InColor(color, p, n);
  }
  void ColoredNumber(const std::string& color, std::uint64_t n) {
    if (color.empty())
      m_Out.WriteNumber(n);
    else
      NumberInColor(color, n);
  }
  void Separator(char ch) {
    if (m_Colors.separator.empty())
      m_Out.Put(ch);
    else
      InColor(m_Colors.separator, &ch, 1);
  }
  void InColor(const std::string& color, const char* p, std::size_t n);
  void NumberInColor(const std::string& color, std::uint64_t n);
  void AfterName(char chSeparator);

  COutputBuffer& m_Out;
  const GrepColors m_Colors;  // all empty without colours
  const char m_chRecordEnd;
  const bool m_bNullAfterName;
  const bool m_bLineNumber;
  const bool m_bByteOffset;
  const bool m_bLineBuffered;
  const std::string* m_pName = nullptr;
  bool m_bNamed = false;
};

}  // namespace pattern_grep
