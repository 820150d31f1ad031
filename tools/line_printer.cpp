#include "tools/line_printer.h"

namespace pattern_grep {

CLinePrinter::CLinePrinter(const GrepOptions& options, COutputBuffer& out)
    : m_Out(out),
      m_chRecordEnd(options.bNullData ? '\0' : '\n'),
      m_bNullAfterName(options.bNullAfterName),
      m_bLineNumber(options.bLineNumber),
      m_bByteOffset(options.bByteOffset),
      m_bLineBuffered(options.bLineBuffered) {}

void CLinePrinter::Head(std::uint64_t nRecord, std::uint64_t nOffset, char chSeparator) {
  if (m_bNamed) {
    m_Out.Write(*m_pName);
    m_Out.Put(m_bNullAfterName ? '\0' : chSeparator);
  }
  if (m_bLineNumber) {
    m_Out.WriteNumber(nRecord);
    m_Out.Put(chSeparator);
  }
  if (m_bByteOffset) {
    m_Out.WriteNumber(nOffset);
    m_Out.Put(chSeparator);
  }
}

// As in grep, a newline ends it even where NUL bytes end records.
void CLinePrinter::GroupSeparator(const std::string& separator) {
  m_Out.Write(separator);
  EndLine('\n');
}

void CLinePrinter::CountLine(std::uint64_t nCount) {
  if (m_bNamed) {
    m_Out.Write(*m_pName);
    m_Out.Put(m_bNullAfterName ? '\0' : kSelectedSeparator);
  }
  m_Out.WriteNumber(nCount);
  EndLine('\n');
}

void CLinePrinter::FileNameLine() {
  m_Out.Write(*m_pName);
  EndLine(m_bNullAfterName ? '\0' : '\n');
}

void CLinePrinter::EndLine(char ch) {
  m_Out.Put(ch);
  if (m_bLineBuffered) m_Out.Flush();
}

}  // namespace pattern_grep
