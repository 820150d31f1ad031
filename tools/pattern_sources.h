// The patterns of a run, from -e, -f and the first operand, and the dialect
// text that each one compiles to: itself, or with -G, -E or -P its
// translation from grep's syntax.
#pragma once

#include <string>
#include <vector>

#include "tools/grep_options.h"

namespace pattern_grep {

// The patterns of every source, in the order given. False, with error set,
// when a file cannot be read or a pattern holds a NUL byte, which the
// engine reads as the end of the pattern.
bool CollectPatterns(const GrepOptions& options, std::vector<std::string>& patterns,
                     std::string& error);

// A pattern as the matcher takes it.
struct DialectPattern {
  std::string text;          // in the dialect
  bool bTranslated = false;  // from -G, -E or -P
  bool bIgnoreCase = false;  // a leading (?i) of -P
  bool bWordStart = false;   // a word edge begins it: no word byte may come before a match
};

// The dialect texts of sources, as options read them: passed on as they
// are, or translated from grep's syntax, with the word edges that begin
// and end them taken over where the tool checks them exactly. A word edge
// that begins a pattern is checked in the byte before each match, for
// every pattern at once; without -w or -x, every pattern must then begin
// with one. False, with the message for the first pattern refused in
// error (lines that each end with a newline), where one cannot be
// translated.
bool TranslatePatterns(const GrepOptions& options, const std::vector<std::string>& sources,
                       std::vector<DialectPattern>& patterns, std::string& error);

}  // namespace pattern_grep
