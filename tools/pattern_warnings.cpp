/*
 * Cuts a dialect pattern into tokens once, then walks them from first to last and hands each kind
 * of token that can mislead to a check of its own. A check looks at its token and the neighbours
 * beside it, and passes a finished line to Warn, which drops repeats. Tokens hold offsets and
 * lengths, so the checks read the bytes back from the pattern itself. The alternation check can
 * take in several tokens, and the walk goes on behind the last of them.
 */
#include "tools/pattern_warnings.h"

#include <algorithm>

#include "tools/dialect_tokens.h"

namespace pattern_grep {
namespace {

bool IsLetter(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

char Lowered(char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

class CWarner {
 public:
  CWarner(const std::string& pattern, bool bIgnoreCase)
      : m_Pattern(pattern),
        m_bIgnoreCase(bIgnoreCase),
        m_Tokens(ReadDialect(pattern, bIgnoreCase)) {}

  std::vector<std::string> Warnings() {
    // Alternation returns the last token it covered, and ++i then steps past it, so a chain of '|'
    // is reported once. The tokens skipped are literal letters and '|', which have no other check
    // here.
    for (std::size_t i = 0; i < m_Tokens.size(); ++i) {
      switch (m_Tokens[i].kind) {
        case TokenKind::kAlternation: i = Alternation(i); break;
        case TokenKind::kOpen: CountedRepeat(i); break;
        case TokenKind::kEscaped:
        case TokenKind::kAbbreviation: Escape(i); break;
        case TokenKind::kSet: PosixClass(i); break;
        case TokenKind::kNegation: NotEqual(i); break;
        case TokenKind::kQuantifier: StackedQuantifier(i); break;
        default: break;
      }
    }
    return m_Warnings;
  }

 private:
  void Warn(const std::string& line) {
    // Lines are compared by their whole text, so a construct written twice in the same way gives
    // one line, at the place of its first use.
    if (std::find(m_Warnings.begin(), m_Warnings.end(), line) == m_Warnings.end())
      m_Warnings.push_back(line);
  }

  std::string Text(const DialectToken& token) const {
    return m_Pattern.substr(token.nOffset, token.nLength);
  }
  // False past the last token, so callers may ask about i + 1 without a check of their own. Asking
  // about i - 1 needs i > 0 first.
  bool IsLiteral(std::size_t i, bool (*pIs)(char)) const {
    return i < m_Tokens.size() && m_Tokens[i].kind == TokenKind::kLiteral &&
           pIs(m_Pattern[m_Tokens[i].nOffset]);
  }
  bool IsLetterOrDigit(std::size_t i) const {
    return IsLiteral(i, IsLetter) || IsLiteral(i, IsDigit);
  }

  // The run of literal letters that ends before token nEnd, or that begins
  // at nStart.
  std::string LettersBefore(std::size_t nEnd) const {
    std::size_t n = nEnd;
    while (n > 0 && IsLiteral(n - 1, IsLetter)) --n;
    return RunText(n, nEnd);
  }
  std::string LettersFrom(std::size_t nStart) const {
    std::size_t n = nStart;
    while (IsLiteral(n, IsLetter)) ++n;
    return RunText(nStart, n);
  }
  std::string RunText(std::size_t nStart, std::size_t nEnd) const {
    // An empty run may begin at the end of m_Tokens, where there is no token to take an offset
    // from.
    if (nStart == nEnd) return "";
    // The + 1 counts the last token as a single byte, which holds for the literals that the
    // callers pass.
    return m_Pattern.substr(m_Tokens[nStart].nOffset,
                            m_Tokens[nEnd - 1].nOffset + 1 - m_Tokens[nStart].nOffset);
  }

  // error|fail, and a chain of them, foo|bar|baz: one warning for all.
  // Returns the last token that the warning covers.
  std::size_t Alternation(std::size_t i) {
    std::vector<std::string> runs = {LettersBefore(i)};
    std::size_t nLast = i;
    for (std::size_t n = i; n < m_Tokens.size() && m_Tokens[n].kind == TokenKind::kAlternation;) {
      const std::string right = LettersFrom(n + 1);
      // A short run ends the chain but keeps what was gathered: foo|bar|x warns about foo|bar.
      if (right.size() < 3) break;
      runs.push_back(right);
      // Each letter is a token of its own, so from the '|' at n the run's size leads to its last
      // letter, and the token after that may be the next '|'.
      nLast = n + right.size();
      n = nLast + 1;
    }
    // Returning i passes over this '|' alone. In ab|foo|bar the first one fails here, and the
    // second is then looked at with foo as its left run.
    if (runs.size() < 2 || runs[0].size() < 3) return i;
    std::string written = runs[0];
    std::string reading = runs[0].substr(0, runs[0].size() - 1);
    std::string grouped = "(" + runs[0] + ")";
    for (std::size_t r = 1; r < runs.size(); ++r) {
      written += "|" + runs[r];
      reading += std::string("(") + runs[r - 1].back() + "|" + runs[r][0] + ")";
      // The first byte of the run already stands in the group before it, and the last byte of a
      // middle run goes into the group after it. foo|bar|baz becomes fo(o|b)a(r|b)az: one byte is
      // kept of bar and two of baz.
      reading += runs[r].substr(1, runs[r].size() - (r + 1 < runs.size() ? 2 : 1));
      grouped += "|(" + runs[r] + ")";
    }
    Warn(written + " is " + reading + " here, as '|' binds tighter than concatenation; write " +
         grouped + ", or use -E");
    return nLast;
  }

  // {2,}: braces that hold digits and commas.
  void CountedRepeat(std::size_t i) {
    // Groups opened by another byte, such as '(', come here too.
    if (m_Pattern[m_Tokens[i].nOffset] != '{') return;
    std::size_t n = i + 1;
    bool bDigit = false;
    for (; n < m_Tokens.size() && m_Tokens[n].kind == TokenKind::kLiteral; ++n) {
      const char ch = m_Pattern[m_Tokens[n].nOffset];
      if (ch != ',' && !IsDigit(ch)) return;
      bDigit = bDigit || ch != ',';
    }
    // {,} has no digit and so is no count; a scan that stops at something other than a closing
    // token, or at the end, is none either.
    if (!bDigit || n >= m_Tokens.size() || m_Tokens[n].kind != TokenKind::kClose) return;
    const std::string inside = RunText(i + 1, n);
    Warn("{" + inside + "} captures the text '" + inside +
         "' here, as braces make groups, not counts; use -E for a counted repeat, or write \\{" +
         inside + "\\} for the braces");
  }

  // \s \S \W \< \> \B as letters or bytes, or as the abbreviations they
  // are when case is ignored; \b beside a letter or digit.
  void Escape(std::size_t i) {
    static const struct {
      char chWritten;
      const char* szMeant;  // what it is not, where grep's syntaxes make a place of it
      const char* szInstead;
    } kEscapes[] = {
        {'s', "", "write \\b for a space or tab, or use -E"},
        {'S', "", "write [^ \\t] for a byte that is not a space or tab, or use -E"},
        {'W', "", "write [^0-9A-Za-z_] for a byte outside words, or use -E"},
        {'<', ", not a word's start", "use -w for whole words, or -E"},
        {'>', ", not a word's end", "use -w for whole words, or -E"},
        {'B', ", not a place inside a word", "use -E"},
        {'b', ", not a word's edge", "use -w for whole words, or -E"},
    };
    const DialectToken& token = m_Tokens[i];
    if (token.nLength != 2) return;
    const char chWritten = m_Pattern[token.nOffset + 1];
    const auto* pEscape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                       [&](const auto& e) { return e.chWritten == chWritten; });
    if (pEscape == std::end(kEscapes)) return;
    // Only \b as written needs a neighbour: \bfoo warns, while \b between two '=' may well mean a
    // blank. \B warns anywhere, even where ignoring case turns it into \b.
    if (chWritten == 'b' && !IsLetterOrDigit(i + 1) && !(i > 0 && IsLetterOrDigit(i - 1))) return;
    const char chRead = m_bIgnoreCase ? Lowered(chWritten) : chWritten;
    std::string reading;
    if (token.kind == TokenKind::kEscaped)
      reading = std::string(IsLetter(chRead) ? "the letter '" : "the byte '") + chRead + "'";
    else
      reading = chRead == 'w' ? "a word of letters" : "a space or tab";
    // Where lowering the letter makes an abbreviation, that is named as well: \W with case ignored
    // is reported as "\w, a word of letters,".
    if (token.kind == TokenKind::kAbbreviation && chWritten != chRead)
      reading = std::string("\\") + chRead + ", " + reading + ",";
    const char* szLowered = chWritten != chRead ? " (-i lowercases the pattern)" : "";
    Warn(Text(token) + " is " + reading + " here" + pEscape->szMeant + szLowered + "; " +
         pEscape->szInstead);
  }

  // [[:alpha:] and [^[:space:]: a set of the bytes between.
  void PosixClass(std::size_t i) {
    const std::string set = Text(m_Tokens[i]);
    // rfind from position 0 tests the start of the set alone, so [a[:] gives no warning.
    if (set.rfind("[[:", 0) != 0 && set.rfind("[^[:", 0) != 0) return;
    Warn(set +
         " is a set of the bytes written in it here; POSIX classes are -G/-E syntax: use -E, "
         "or a set of bytes such as [0-9]");
  }

  // != : the negation of '='.
  void NotEqual(std::size_t i) {
    // An escaped '=' is not a literal token, so it is not taken for the second half of !=.
    if (!IsLiteral(i + 1, [](char ch) { return ch == '='; })) return;
    Warn("!= is a test that no '=' comes next here; write \\!= for the text, or use -F");
  }

  // C++ and a** : a quantifier character behind a quantifier is a byte.
  void StackedQuantifier(std::size_t i) {
    const auto isQuantifier = [](char ch) { return ch == '*' || ch == '+' || ch == '?'; };
    // The byte must be a literal token: a '?' that the tokenizer counted into the quantifier is
    // part of token i. For C++ the line reads "++ is the quantifier + and then the byte '+'".
    if (!IsLiteral(i + 1, isQuantifier)) return;
    const std::string quantifier = Text(m_Tokens[i]);
    const char ch = m_Pattern[m_Tokens[i + 1].nOffset];
    Warn(quantifier + ch + " is the quantifier " + quantifier + " and then the byte '" + ch +
         "' here; write \\" + ch + " for the byte, or use -F");
  }

  // A reference to the caller's string, which must outlive this object, as the offsets in m_Tokens
  // point into it.
  const std::string& m_Pattern;
  bool m_bIgnoreCase;
  std::vector<DialectToken> m_Tokens;
  std::vector<std::string> m_Warnings;
};

}  // namespace

std::vector<std::string> PatternWarnings(const std::string& pattern, bool bIgnoreCase) {
  // The temporary lives to the end of this statement and Warnings returns its list by value, so
  // the result holds nothing that refers to pattern.
  return CWarner(pattern, bIgnoreCase).Warnings();
}

}  // namespace pattern_grep
