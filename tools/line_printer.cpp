/*
 * Reads the colour settings of GREP_COLOR and GREP_COLORS and writes the coloured pieces of output
 * lines into the shared output buffer. ReadGrepColors applies the older variable first and then
 * lets the newer one override it, item by item. The printer works from such a set of colours, or
 * from an empty set when it is given none. A record's line is built in steps, Head first and then
 * its text and line end, while counts, file names and group separators are written as whole lines.
 */
#include "tools/line_printer.h"

#include <cstring>

namespace pattern_grep {

namespace {

// One capability of GREP_COLORS with its value, if it has one.
void ApplyCapability(const std::string& name, const std::string* pValue, GrepColors& colors,
                     bool& bLegacySelected, bool& bLegacyContext) {
  std::string* pColor = nullptr;
  if (name == "mt" || name == "ms") {
    pColor = &colors.selectedMatch;
    // A value given here replaces the one from GREP_COLOR, so the flag drops; a bare name leaves
    // both colour and flag as they were.
    if (pValue != nullptr) bLegacySelected = false;
  } else if (name == "mc") {
    pColor = &colors.contextMatch;
    if (pValue != nullptr) bLegacyContext = false;
  } else if (name == "fn") {
    pColor = &colors.fileName;
  } else if (name == "ln") {
    pColor = &colors.lineNumber;
  } else if (name == "bn") {
    pColor = &colors.byteOffset;
  } else if (name == "se") {
    pColor = &colors.separator;
  } else if (name == "ne") {
    colors.bEraseLine = false;
  }
  if (pColor != nullptr && pValue != nullptr) *pColor = *pValue;
  // mt sets both colours of matches, with or without a value of its own.
  if (name == "mt") {
    colors.contextMatch = colors.selectedMatch;
    // With GREP_COLOR 1;32 and GREP_COLORS mc=1:mt, mc clears the context flag, then the bare mt
    // copies 1;32 back over the 1 and sets the flag again.
    bLegacyContext = bLegacySelected;
  }
}

}  // namespace

// Returns true while at least one of the two match colours still comes from szLegacy.
bool ReadGrepColors(const char* szLegacy, const char* szColors, GrepColors& colors) {
  bool bLegacySelected = false;
  bool bLegacyContext = false;
  // GREP_COLOR counts only when it is all digits and semicolons.
  if (szLegacy != nullptr && *szLegacy != '\0' &&
      std::strspn(szLegacy, "0123456789;") == std::strlen(szLegacy)) {
    colors.selectedMatch = colors.contextMatch = szLegacy;
    bLegacySelected = bLegacyContext = true;
  }
  if (szColors == nullptr || *szColors == '\0') return bLegacySelected || bLegacyContext;
  std::string name;
  std::string value;
  bool bValue = false;
  for (const char* p = szColors;; ++p) {
    const char ch = *p;
    // The terminating NUL closes an item just as a colon does, so the last one is applied before
    // the loop ends.
    if (ch == ':' || ch == '\0') {
      // An item with an equals sign but nothing after it passes an empty value, which empties the
      // colour, whereas a bare name passes null and keeps it.
      ApplyCapability(name, bValue ? &value : nullptr, colors, bLegacySelected, bLegacyContext);
      if (ch == '\0') break;
      name.clear();
      value.clear();
      bValue = false;
    } else if (ch == '=') {
      if (name.empty() || bValue) break;
      bValue = true;
    } else if (!bValue) {
      name += ch;
    } else if (ch == ';' || (ch >= '0' && ch <= '9')) {
      value += ch;
    } else {
      // Malformed text ends the parsing without applying the item it stands in: ms=1:fn=3x:ln=4
      // sets ms only, and the colours of fn and ln stay.
      break;
    }
  }
  return bLegacySelected || bLegacyContext;
}

namespace {

// Colours that colour nothing.
GrepColors NoColors() {
  GrepColors colors;
  colors.selectedMatch = colors.contextMatch = colors.fileName = colors.lineNumber =
      colors.byteOffset = colors.separator = "";
  return colors;
}

}  // namespace

CLinePrinter::CLinePrinter(const GrepOptions& options, COutputBuffer& out,
                           const GrepColors* pColors)
    : m_Out(out),
      m_Colors(pColors != nullptr ? *pColors : NoColors()),
      m_chRecordEnd(options.bNullData ? '\0' : '\n'),
      m_bNullAfterName(options.bNullAfterName),
      m_bLineNumber(options.bLineNumber),
      m_bByteOffset(options.bByteOffset),
      m_bLineBuffered(options.bLineBuffered) {}

void CLinePrinter::InColor(const std::string& color, const char* p, std::size_t n) {
  m_Out.Write("\33[", 2);
  m_Out.Write(color);
  m_Out.Put('m');
  if (m_Colors.bEraseLine) m_Out.Write("\33[K", 3);
  m_Out.Write(p, n);
  m_Out.Write("\33[m", 3);
  if (m_Colors.bEraseLine) m_Out.Write("\33[K", 3);
}

void CLinePrinter::NumberInColor(const std::string& color, std::uint64_t n) {
  // The largest 64-bit value has 20 digits. They are filled in from the back: 407 puts 7, 0 and 4
  // at indexes 19, 18 and 17, and the text starts at 17.
  char digits[20];
  std::size_t nDigits = 0;
  // The body runs once even for 0, which so prints as one digit.
  do {
    digits[sizeof digits - ++nDigits] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  InColor(color, digits + sizeof digits - nDigits, nDigits);
}

// The NUL byte of -Z after the name has no colour; separators have theirs.
void CLinePrinter::AfterName(char chSeparator) {
  if (m_bNullAfterName)
    m_Out.Put('\0');
  else
    Separator(chSeparator);
}

// nRecord is read only when line numbers are on, so a caller that has not worked it out may pass 0
// otherwise.
void CLinePrinter::Head(std::uint64_t nRecord, std::uint64_t nOffset, char chSeparator) {
  if (m_bNamed) {
    Colored(m_Colors.fileName, m_pName->data(), m_pName->size());
    AfterName(chSeparator);
  }
  if (m_bLineNumber) {
    ColoredNumber(m_Colors.lineNumber, nRecord);
    Separator(chSeparator);
  }
  if (m_bByteOffset) {
    ColoredNumber(m_Colors.byteOffset, nOffset);
    Separator(chSeparator);
  }
}

// As in grep, a newline ends it even where NUL bytes end records.
void CLinePrinter::GroupSeparator(const std::string& separator) {
  Colored(m_Colors.separator, separator.data(), separator.size());
  EndLine('\n');
}

void CLinePrinter::CountLine(std::uint64_t nCount) {
  if (m_bNamed) {
    Colored(m_Colors.fileName, m_pName->data(), m_pName->size());
    AfterName(kSelectedSeparator);
  }
  m_Out.WriteNumber(nCount);
  EndLine('\n');
}

void CLinePrinter::FileNameLine() {
  // The name is read here whether or not lines carry it as a prefix, so the input must have been
  // set before.
  Colored(m_Colors.fileName, m_pName->data(), m_pName->size());
  EndLine(m_bNullAfterName ? '\0' : '\n');
}

}  // namespace pattern_grep
