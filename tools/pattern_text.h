// The dialect's text for what grep's options make of a pattern: -x has it
// span the whole record, -w has it end at a word's edge. -F reads it as a
// fixed string, which pattern::QuoteLiteral writes as a pattern.
#pragma once

#include <string>

namespace pattern_grep {

// Bytes that form words for -w: letters, digits and '_'.
inline bool IsWordByte(unsigned char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
         ch == '_';
}

// Patterns in which pattern, one that compiles, stands inside parentheses.
// A '^' that anchors it stays in front, and a final '$' or lone '\' that
// matches the end of the text becomes "!.", which matches there too
// without being the last byte. The result compiles to the same choices in
// the same order, with a test behind them:
// - WholeTextPattern: the end of the text, after an anchor at its start.
// - WordEndPattern: no word byte next. The byte before a match is for the
//   caller to check, as the dialect cannot look back.
std::string WholeTextPattern(const std::string& pattern);
std::string WordEndPattern(const std::string& pattern);

}  // namespace pattern_grep
