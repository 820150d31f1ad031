// Warnings for a pattern of the dialect that holds what most likely means
// something else, as written for grep's syntaxes or for Perl's: each says
// what the dialect reads and what to write instead. They change nothing of
// what is selected.
#pragma once

#include <string>
#include <vector>

namespace pattern_grep {

// The warnings for pattern, which compiles, read with case ignored where
// bIgnoreCase: each a line without the "pattern-grep: warning: " before it
// and the newline after, in the order of the pattern, none twice. The
// cases:
// - a '|' between two runs of three letters or more: error|fail;
// - a capture group of digits and commas, a counted repeat elsewhere: {2,};
// - the escapes \s \S \W \< \> \B, which are letters or bytes here, and
//   the blank \b next to a letter or digit, where a word edge is meant;
// - a set that begins as a POSIX class does: [[: or [^[:;
// - a negation of '=': != ;
// - a '*', '+' or '?' right after a quantifier, other than the lazy '?',
//   which is a byte of the text: C++.
std::vector<std::string> PatternWarnings(const std::string& pattern, bool bIgnoreCase);

}  // namespace pattern_grep
