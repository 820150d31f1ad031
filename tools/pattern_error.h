// What pattern-grep says about a pattern it refuses: the error, and the
// pattern with a caret under the byte where compiling stopped.
#pragma once

#include <cstdint>
#include <string>

#include "pattern/pattern.h"
#include "pattern/translate.h"

namespace pattern_grep {

struct PatternError {
  // PARSE_OK where the pattern compiled but a stray ')', ']' or '}' ended
  // it before its end, which the engine allows and the tool does not.
  pattern::ParseError nError = pattern::PARSE_OK;
  // The offset in the pattern as the user wrote it; -1 for none.
  std::int64_t nOffset = -1;
};

// Where an offset into the pattern that pattern::QuoteLiteral makes of text
// lies in text itself; -1 where it is -1 or text cannot be quoted.
std::int64_t FixedStringOffset(const std::string& text, std::int64_t nPatternOffset);

// The message, to follow "pattern-grep: ": a line that names the error and
// its offset, then, where there is an offset, the pattern on a line of its
// own and a caret under that byte, then the mend, where one is given, on a
// line of its own. Each line ends with a newline.
std::string FormatPatternError(const std::string& pattern, const PatternError& error,
                               const std::string& mend = "");

// The likely mend of a dialect pattern that error refuses, where one is
// clear: a byte of another syntax to write behind a backslash, or POSIX
// classes, which are grep's. Empty where none is.
std::string PatternMend(const std::string& pattern, const PatternError& error);

// The same message for a pattern of -G, -E or -P that the translator
// refused: the construct, what is wrong with it and its offset, the
// pattern with a caret under the construct, and the mend where one is given.
std::string FormatTranslateRefusal(const std::string& pattern,
                                   const pattern::TranslateResult& result,
                                   const std::string& mend = "");

}  // namespace pattern_grep
