// A pattern of the dialect cut into its tokens as the compiler reads them,
// for the tool's own looks at a pattern: the warnings where one seems to be
// written in another syntax, and which bytes a translation's matches begin
// and end with.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace pattern_grep {

enum class TokenKind {
  kStart,    // a leading '^'
  kEnd,      // a final '$'
  kLiteral,  // a byte that stands for itself, '*', '+', '?', '|' and '^' too where an atom begins
  kEscaped,  // a backslash and a byte that stands for itself: "\." and "\s"
  kAbbreviation,   // a backslash and a letter of the table: "\d", and "\D" where case is ignored
  kBackReference,  // a backslash and decimal digits
  kAny,            // '.'
  kSet,            // "[...]" or "[^...]", whole
  kOpen,           // '{' or '('
  kClose,          // the '}' or ')' that closes it
  kAlternation,    // a '|' behind a repeat
  kQuantifier,     // "*", "+" or "?", or a lazy "*?", "+?" or "??"
  kNegation,       // '!'
};

struct DialectToken {
  TokenKind kind;
  std::size_t nOffset;
  std::size_t nLength;
};

// The tokens of pattern, in order, up to its end or to where the compiler
// stops: at a stray closer or an error. With bIgnoreCase a letter behind a
// backslash is read lowercased, as the compiler then reads it.
std::vector<DialectToken> ReadDialect(std::string_view pattern, bool bIgnoreCase);

// The members of the set that begins at pattern[nOffset], whose token
// ReadDialect gave, by byte value: members[c] is true where c belongs to
// what the set matches: for a "[^...]", the complement of its items.
std::vector<bool> SetMembers(std::string_view pattern, const DialectToken& set);

}  // namespace pattern_grep
