#include "tools/pattern_error.h"

#include "pattern/replace.h"

namespace pattern_grep {

std::int64_t FixedStringOffset(const std::string& text, std::int64_t nPatternOffset) {
  std::string pattern;
  if (nPatternOffset < 0 || pattern::QuoteLiteral(text, &pattern) != pattern::EDIT_OK) return -1;
  std::int64_t nPattern = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Each byte stands alone or behind its backslash: 1 or 2 bytes.
    nPattern += pattern[static_cast<std::size_t>(nPattern)] == '\\' ? 2 : 1;
    if (nPatternOffset < nPattern) return static_cast<std::int64_t>(i);
  }
  return static_cast<std::int64_t>(text.size());
}

std::string FormatPatternError(const std::string& pattern, const PatternError& error) {
  std::string message = "bad pattern: ";
  const bool bStray = error.nError == pattern::PARSE_OK;
  if (bStray) {
    const std::size_t nAt = static_cast<std::size_t>(error.nOffset);
    message += std::string("a stray '") + pattern[nAt] + "' ends the pattern early";
  } else {
    message += std::string(pattern::DescribeParseError(error.nError)) + " (" +
               pattern::GetParseErrorName(error.nError) + ")";
  }
  if (error.nOffset < 0) return message + "\n";
  message += ", at offset " + std::to_string(error.nOffset) + ":\n  " + pattern + "\n  ";
  // The caret stands under its byte where tabs and the bytes that go on a
  // UTF-8 character take no column of their own.
  for (std::int64_t i = 0; i < error.nOffset && static_cast<std::size_t>(i) < pattern.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(pattern[static_cast<std::size_t>(i)]);
    if (ch == '\t')
      message += '\t';
    else if ((ch & 0xC0) != 0x80)
      message += ' ';
  }
  return message + "^\n";
}

}  // namespace pattern_grep
