#include "tools/word_edges.h"

#include <vector>

#include "pattern/match_context.h"
#include "pattern/pattern.h"
#include "tools/dialect_tokens.h"
#include "tools/pattern_text.h"

namespace pattern_grep {
namespace {

// What every match of a part of a pattern has at one of its ends.
enum class Bound {
  kWordByte,     // a word byte: every match holds one byte or more
  kZeroWidth,    // nothing: every match is empty
  kWordOrEmpty,  // a word byte, or the match is empty
  kUnknown,
};

// The bound of a part followed, towards the end that is read, by another.
Bound Then(Bound first, Bound next) {
  switch (first) {
    case Bound::kWordByte:
    case Bound::kUnknown: return first;
    case Bound::kZeroWidth: return next;
    case Bound::kWordOrEmpty: return next == Bound::kZeroWidth ? first : next;
  }
  return Bound::kUnknown;
}

Bound Either(Bound left, Bound right) {
  if (left == right) return left;
  if (left == Bound::kUnknown || right == Bound::kUnknown) return Bound::kUnknown;
  return Bound::kWordOrEmpty;
}

// Reads the tokens of a pattern by the grammar (a sequence of alternations
// of repeats of atoms) for the bound at its first byte, or at its last.
class CBoundReader {
 public:
  CBoundReader(const std::string& pattern, bool bIgnoreCase, bool bFront)
      : m_Pattern(pattern),
        m_bIgnoreCase(bIgnoreCase),
        m_bFront(bFront),
        m_Tokens(ReadDialect(pattern, bIgnoreCase)) {}

  Bound Read() { return Sequence(); }

 private:
  bool AtEnd() const { return m_n >= m_Tokens.size() || m_Tokens[m_n].kind == TokenKind::kClose; }
  bool Next(TokenKind kind) const { return m_n < m_Tokens.size() && m_Tokens[m_n].kind == kind; }

  Bound Sequence() {
    std::vector<Bound> elements;
    while (!AtEnd()) elements.push_back(Alternation());
    Bound bound = Bound::kZeroWidth;
    for (std::size_t i = 0; i < elements.size(); ++i)
      bound = Then(bound, elements[m_bFront ? i : elements.size() - 1 - i]);
    return bound;
  }

  // A '|' with nothing to its right compiles to nothing, its left side too.
  Bound Alternation() {
    const Bound left = Repeat();
    if (!Next(TokenKind::kAlternation)) return left;
    ++m_n;
    if (AtEnd()) return Bound::kZeroWidth;
    return Either(left, Alternation());
  }

  Bound Repeat() {
    const Bound atom = Atom();
    if (!Next(TokenKind::kQuantifier)) return atom;
    const char chQuantifier = m_Pattern[m_Tokens[m_n++].nOffset];
    if (chQuantifier == '+' || atom != Bound::kWordByte) return atom;
    return Bound::kWordOrEmpty;
  }

  Bound Atom() {
    if (AtEnd()) return Bound::kZeroWidth;
    const DialectToken& token = m_Tokens[m_n++];
    const unsigned char chFirst = static_cast<unsigned char>(m_Pattern[token.nOffset]);
    switch (token.kind) {
      case TokenKind::kOpen: {
        const Bound bound = Sequence();
        if (Next(TokenKind::kClose)) ++m_n;
        return bound;
      }
      case TokenKind::kNegation: Atom(); return Bound::kZeroWidth;
      case TokenKind::kLiteral: return IsWordByte(chFirst) ? Bound::kWordByte : Bound::kUnknown;
      case TokenKind::kEscaped: {
        const bool bWord = token.nLength == 2 &&
                           IsWordByte(static_cast<unsigned char>(m_Pattern[token.nOffset + 1]));
        return bWord ? Bound::kWordByte : Bound::kUnknown;
      }
      case TokenKind::kAbbreviation: return Abbreviation(m_Pattern[token.nOffset + 1]);
      case TokenKind::kSet: return SetBound(token);
      default: return Bound::kUnknown;
    }
  }

  // Alphanumerics, letters, digits, hex digits, words of letters and runs
  // of digits begin and end with a word byte; blanks, line breaks and
  // quoted text do not.
  Bound Abbreviation(char chLetter) const {
    const char ch = m_bIgnoreCase && chLetter >= 'A' && chLetter <= 'Z'
                        ? static_cast<char>(chLetter - 'A' + 'a')
                        : chLetter;
    const bool bWord = ch == 'a' || ch == 'c' || ch == 'd' || ch == 'h' || ch == 'w' || ch == 'z';
    return bWord ? Bound::kWordByte : Bound::kUnknown;
  }

  Bound SetBound(const DialectToken& token) const {
    const std::vector<bool> members = SetMembers(m_Pattern, token);
    for (unsigned ch = 0; ch < 256; ++ch)
      if (members[ch] && !IsWordByte(static_cast<unsigned char>(ch))) return Bound::kUnknown;
    return Bound::kWordByte;
  }

  const std::string& m_Pattern;
  bool m_bIgnoreCase;
  bool m_bFront;
  std::vector<DialectToken> m_Tokens;
  std::size_t m_n = 0;
};

bool MatchesEmptyText(const std::string& text, bool bIgnoreCase) {
  pattern::CPattern compiled;
  pattern::CMatchContext context;
  return compiled.Parse(text, !bIgnoreCase) == pattern::PARSE_OK && compiled.Match("", &context);
}

const char kNextIsWordByte[] = "!![0-9A-Za-z_]";
const char kNextIsNoWordByte[] = "![0-9A-Za-z_]";

}  // namespace

EdgeRefusal TakeWordEdges(const pattern::TranslateResult& result, bool bIgnoreCase,
                          EdgeChecks* pChecks) {
  const std::string& text = result.m_Text;
  const bool bIgnore = bIgnoreCase || result.m_bIgnoreCase;
  const std::vector<DialectToken> tokens = ReadDialect(text, bIgnore);
  const bool bAnchoredStart = !tokens.empty() && tokens.front().kind == TokenKind::kStart;
  const bool bAnchoredEnd = !tokens.empty() && tokens.back().kind == TokenKind::kEnd;
  const std::size_t nBodyStart = bAnchoredStart ? 1 : 0;
  const std::string body =
      text.substr(nBodyStart, text.size() - nBodyStart - (bAnchoredEnd ? 1 : 0));
  std::string prefix;
  std::string suffix;
  pChecks->bWordStart = false;
  if (result.m_nLeadingEdge != pattern::EDGE_NONE) {
    if (CBoundReader(body, bIgnore, true).Read() != Bound::kWordByte) {
      if (result.m_nLeadingEdge == pattern::EDGE_BOUNDARY) return EdgeRefusal::kLeadingBoundary;
      // Such a pattern may have been given a path for an empty match at the
      // end of a record, where a \< never holds.
      if (!bAnchoredStart && MatchesEmptyText(text, bIgnore)) return EdgeRefusal::kLeadingEmpty;
      prefix = kNextIsWordByte;
    }
    pChecks->bWordStart = !bAnchoredStart;
  }
  if (result.m_nTrailingEdge != pattern::EDGE_NONE) {
    if (CBoundReader(body, bIgnore, false).Read() != Bound::kWordByte)
      return EdgeRefusal::kTrailing;
    if (!bAnchoredEnd) suffix = kNextIsNoWordByte;
  }
  pChecks->text = (bAnchoredStart ? "^" : "") + prefix + body + suffix + (bAnchoredEnd ? "$" : "");
  return EdgeRefusal::kNone;
}

const char* DescribeEdgeRefusal(EdgeRefusal nRefusal) {
  switch (nRefusal) {
    case EdgeRefusal::kNone: return "";
    case EdgeRefusal::kLeadingBoundary:
      return "a \\b that begins a pattern is taken where every match begins with a letter, digit "
             "or '_'";
    case EdgeRefusal::kLeadingEmpty:
      return "a \\< that begins a pattern is taken where every match begins with a letter, digit "
             "or '_', or the pattern cannot match the empty text";
    case EdgeRefusal::kTrailing:
      return "a word edge that ends a pattern is taken where every match ends with a letter, "
             "digit or '_'";
  }
  return "";
}

}  // namespace pattern_grep
