#include "tools/pattern_error.h"

#include "pattern/replace.h"

namespace pattern_grep {
namespace {

// message, then, where nOffset is one, ", at offset N:", the pattern and a
// caret under that byte; then the mend.
std::string WithPlace(std::string message, const std::string& pattern, std::int64_t nOffset,
                      const std::string& mend) {
  if (nOffset >= 0) {
    message += ", at offset " + std::to_string(nOffset) + ":\n  " + pattern + "\n  ";
    // The caret stands under its byte where tabs and the bytes that go on
    // a UTF-8 character take no column of their own.
    for (std::int64_t i = 0; i < nOffset && static_cast<std::size_t>(i) < pattern.size(); ++i) {
      const unsigned char ch = static_cast<unsigned char>(pattern[static_cast<std::size_t>(i)]);
      if (ch == '\t')
        message += '\t';
      else if ((ch & 0xC0) != 0x80)
        message += ' ';
    }
    message += '^';
  }
  message += '\n';
  if (!mend.empty()) message += "  " + mend + "\n";
  return message;
}

// Whether a set in pattern begins as a POSIX class does: "[[:" or "[^[:".
bool HoldsPosixClass(const std::string& pattern) {
  return pattern.find("[[:") != std::string::npos || pattern.find("[^[:") != std::string::npos;
}

// The mend for a byte of the dialect's that grep's syntaxes read otherwise.
std::string Escaping(char ch) {
  return std::string("write \\") + ch + " or use -F";
}

}  // namespace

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

std::string FormatPatternError(const std::string& pattern, const PatternError& error,
                               const std::string& mend) {
  std::string message = "bad pattern: ";
  if (error.nError == pattern::PARSE_OK) {
    const std::size_t nAt = static_cast<std::size_t>(error.nOffset);
    message += std::string("a stray '") + pattern[nAt] + "' ends the pattern early";
  } else {
    message += std::string(pattern::DescribeParseError(error.nError)) + " (" +
               pattern::GetParseErrorName(error.nError) + ")";
  }
  return WithPlace(message, pattern, error.nOffset, mend);
}

std::string PatternMend(const std::string& pattern, const PatternError& error) {
  switch (error.nError) {
    case pattern::PARSE_OK: {
      const char chStray = pattern[static_cast<std::size_t>(error.nOffset)];
      if (chStray == ']' && HoldsPosixClass(pattern))
        return "POSIX classes are -G/-E syntax; the dialect writes a set of bytes, as [0-9]";
      return Escaping(chStray);
    }
    case pattern::PARSE_PAREN_EXPECTED: return Escaping('(');
    case pattern::PARSE_BRACE_EXPECTED: return Escaping('{');
    case pattern::PARSE_BRACKET_EXPECTED:
      // Not for a range that the set's end cuts short, as in "[a-]".
      return error.nOffset == static_cast<std::int64_t>(pattern.size()) ? Escaping('[') : "";
    default: return "";
  }
}

std::string FormatTranslateRefusal(const std::string& pattern,
                                   const pattern::TranslateResult& result,
                                   const std::string& mend) {
  std::string message = "bad pattern: ";
  if (!result.m_Construct.empty()) message += "'" + result.m_Construct + "': ";
  message += std::string(pattern::DescribeTranslateError(result.m_nError)) + " (" +
             pattern::GetTranslateErrorName(result.m_nError) + ")";
  return WithPlace(message, pattern, result.m_nErrorOffset, mend);
}

}  // namespace pattern_grep
