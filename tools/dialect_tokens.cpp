#include "tools/dialect_tokens.h"

#include <cctype>
#include <string>

namespace pattern_grep {
namespace {

bool IsAbbreviationLetter(char ch) {
  return std::string_view("abcdhnqwz").find(ch) != std::string_view::npos;
}

// The reader's place in the grammar: an atom must come next, or the repeat
// before may still take a quantifier, or it is complete and may be the left
// side of a '|'.
enum class After { kNothing, kAtom, kRepeat };

class CDialectReader {
 public:
  CDialectReader(std::string_view pattern, bool bIgnoreCase)
      : m_Pattern(pattern), m_bIgnoreCase(bIgnoreCase) {}

  std::vector<DialectToken> Read() {
    if (!m_Pattern.empty() && m_Pattern[0] == '^') Add(TokenKind::kStart, 1, After::kNothing);
    while (m_nAt < m_Pattern.size() && Step()) continue;
    return m_Tokens;
  }

 private:
  void Add(TokenKind kind, std::size_t nLength, After after) {
    m_Tokens.push_back({kind, m_nAt, nLength});
    m_nAt += nLength;
    m_After = after;
  }
  char At(std::size_t n) const { return n < m_Pattern.size() ? m_Pattern[n] : '\0'; }

  // Reads one token; false where the compiler stops.
  bool Step() {
    const char ch = m_Pattern[m_nAt];
    if (m_After == After::kAtom && (ch == '*' || ch == '+' || ch == '?')) {
      Add(TokenKind::kQuantifier, At(m_nAt + 1) == '?' ? 2 : 1, After::kRepeat);
      return true;
    }
    if (m_After != After::kNothing && ch == '|') {
      Add(TokenKind::kAlternation, 1, After::kNothing);
      return true;
    }
    return Atom(ch);
  }

  bool Atom(char ch) {
    switch (ch) {
      case '{':
      case '(':
        m_Closers.push_back(ch == '{' ? '}' : ')');
        Add(TokenKind::kOpen, 1, After::kNothing);
        return true;
      case '}':
      case ')':
        if (m_Closers.empty() || m_Closers.back() != ch) return false;
        m_Closers.pop_back();
        Add(TokenKind::kClose, 1, After::kAtom);
        return true;
      case ']': return false;
      case '[': return Set();
      case '\\': return Escape();
      case '!': Add(TokenKind::kNegation, 1, After::kNothing); return true;
      case '.': Add(TokenKind::kAny, 1, After::kAtom); return true;
      case '$':
        Add(m_nAt + 1 == m_Pattern.size() ? TokenKind::kEnd : TokenKind::kLiteral, 1, After::kAtom);
        return true;
      default: Add(TokenKind::kLiteral, 1, After::kAtom); return true;
    }
  }

  // A backslash and what it makes of the bytes behind it. One that ends the
  // pattern escapes the terminator, which matches the end of the text.
  bool Escape() {
    const char ch = At(m_nAt + 1);
    if (ch >= '0' && ch <= '9') {
      std::size_t nEnd = m_nAt + 1;
      while (At(nEnd) >= '0' && At(nEnd) <= '9') ++nEnd;
      Add(TokenKind::kBackReference, nEnd - m_nAt, After::kAtom);
      return true;
    }
    const char chRead =
        m_bIgnoreCase ? static_cast<char>(std::tolower(static_cast<unsigned char>(ch))) : ch;
    const bool bAbbreviation = ch != '\0' && IsAbbreviationLetter(chRead);
    Add(bAbbreviation ? TokenKind::kAbbreviation : TokenKind::kEscaped, ch == '\0' ? 1 : 2,
        After::kAtom);
    return true;
  }

  // "[", an optional '^', then items up to ']'. An empty set, or one that
  // is not closed, is an error.
  bool Set() {
    std::size_t n = m_nAt + 1;
    if (At(n) == '^') ++n;
    if (At(n) == ']') return false;
    while (n < m_Pattern.size() && m_Pattern[n] != ']') {
      if (m_Pattern[n] == '\\' && ++n >= m_Pattern.size()) return false;
      ++n;
      if (At(n) != '-') continue;
      if (At(n + 1) == '\0' || At(n + 1) == ']') return false;
      n += 2;
    }
    if (n >= m_Pattern.size()) return false;
    Add(TokenKind::kSet, n + 1 - m_nAt, After::kAtom);
    return true;
  }

  std::string_view m_Pattern;
  bool m_bIgnoreCase;
  std::size_t m_nAt = 0;
  After m_After = After::kNothing;
  std::string m_Closers;  // the bytes that close the groups open here
  std::vector<DialectToken> m_Tokens;
};

}  // namespace

std::vector<DialectToken> ReadDialect(std::string_view pattern, bool bIgnoreCase) {
  return CDialectReader(pattern, bIgnoreCase).Read();
}

std::vector<bool> SetMembers(std::string_view pattern, const DialectToken& set) {
  std::vector<bool> members(256, false);
  std::size_t n = set.nOffset + 1;
  const std::size_t nEnd = set.nOffset + set.nLength - 1;  // the closing ']'
  const bool bNot = pattern[n] == '^';
  if (bNot) ++n;
  while (n < nEnd) {
    unsigned chStart = static_cast<unsigned char>(pattern[n]);
    if (chStart == '\\') {
      ++n;
      chStart = pattern[n] == 't' ? '\t' : static_cast<unsigned char>(pattern[n]);
    }
    ++n;
    unsigned chLast = chStart;
    if (n < nEnd && pattern[n] == '-') {
      chLast = static_cast<unsigned char>(pattern[n + 1]);
      n += 2;
    }
    for (unsigned ch = chStart; ch <= chLast; ++ch) members[ch] = true;
  }
  if (bNot) members.flip();
  return members;
}

}  // namespace pattern_grep
