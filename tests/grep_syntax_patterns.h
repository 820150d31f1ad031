// Random patterns in grep's syntaxes, and lines to run them on, for the
// tests that compare the translations with GNU grep.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "pattern/translate.h"

namespace pattern_test {

// Patterns from a small grammar over the letters a, b and c, with the
// constructs each syntax writes in its own way.
class PatternGenerator {
 public:
  // The same syntax and seed give the same patterns again: the output of std::mt19937 is fixed by
  // the standard, and the choices use a plain remainder instead of a library distribution, whose
  // results may vary.
  PatternGenerator(pattern::Syntax syntax, unsigned nSeed) : m_nSyntax(syntax), m_Random(nSeed) {}

  std::string Pattern() {
    // Group numbers belong to one pattern, so counts left from the previous one would permit
    // references to groups this one lacks.
    m_nOpened = m_nClosed = 0;
    std::string text;
    if (Chance(10)) text += '^';
    text += Alternation(0);
    if (Chance(10)) text += '$';
    return text;
  }

 private:
  bool Chance(unsigned nPercent) { return m_Random() % 100 < nPercent; }
  unsigned Pick(unsigned n) { return m_Random() % n; }
  bool Basic() const { return m_nSyntax == pattern::SYNTAX_BASIC; }
  bool Perl() const { return m_nSyntax == pattern::SYNTAX_PERL; }

  // A group in Atom comes back here one level deeper, and Atom opens none from depth 2 on, which
  // ends the recursion.
  std::string Alternation(int nDepth) {
    std::string text = Sequence(nDepth);
    while (Chance(nDepth == 0 ? 25 : 35)) text += (Basic() ? "\\|" : "|") + Sequence(nDepth);
    return text;
  }

  std::string Sequence(int nDepth) {
    std::string text;
    // The length is 0 to 3, so empty branches and empty groups come up as well.
    const unsigned nLength = Pick(4);
    for (unsigned i = 0; i < nLength; ++i) text += Piece(nDepth);
    return text;
  }

  std::string Piece(int nDepth) {
    std::string text = Atom(nDepth);
    if (!Chance(35)) return text;
    static const char* const kPosix[] = {"*", "+", "?", "{2}", "{1,2}", "{0,1}", "{2,}", "{,2}"};
    static const char* const kBasic[] = {"*",         "\\+",       "\\?",      "\\{2\\}",
                                         "\\{1,2\\}", "\\{0,1\\}", "\\{2,\\}", "\\{,2\\}"};
    static const char* const kPerl[] = {"*",    "+",  "?",  "{2}", "{1,2}", "{0,1}",
                                        "{2,}", "*?", "+?", "??",  "{1,2}?"};
    // The argument of Pick must equal the size of its table, 11 here and 8 for the other two.
    if (Perl()) return text + kPerl[Pick(11)];
    return text + (Basic() ? kBasic : kPosix)[Pick(8)];
  }

  std::string Atom(int nDepth) {
    // The limits below are running percentages; at depth 2 the draw stays under 70 and never
    // reaches the groups.
    const unsigned nKind = Pick(nDepth < 2 ? 100 : 70);
    if (nKind < 42) return std::string(1, "abc"[Pick(3)]);
    if (nKind < 47) return ".";
    if (nKind < 56) {
      static const char* const kSets[] = {"[ab]", "[^a]", "[a-b]", "[[:alpha:]]", "[^bc]", "[]a]"};
      return kSets[Pick(6)];
    }
    if (nKind < 60) return Perl() ? (Chance(50) ? "\\w" : "\\d") : (Chance(50) ? "\\w" : "\\W");
    // The test also keeps Pick from dividing by zero while no group has closed.
    if (nKind < 66) return m_nClosed > 0 ? "\\" + std::to_string(1 + Pick(m_nClosed)) : "a";
    if (nKind < 67) return Chance(50) ? "^" : "$";
    if (nKind < 70) return Perl() ? "\\x62" : "\\.";
    // A group.
    const std::string open = Basic() ? "\\(" : "(";
    const std::string close = Basic() ? "\\)" : ")";
    // These openings capture nothing, so they return before the counters move.
    if (Perl() && nKind >= 88) {
      static const char* const kPerlOpen[] = {"(?:", "(?:", "(?=", "(?!"};
      const char* szOpen = kPerlOpen[Pick(4)];
      return szOpen + Alternation(nDepth + 1) + close;
    }
    // The number is taken before the contents are built, as groups count by opening parenthesis:
    // in "(a(b))" the outer one is 1.
    const unsigned nGroup = ++m_nOpened;
    const std::string text = open + Alternation(nDepth + 1) + close;
    m_nClosed = nGroup;
    return text;
  }

  pattern::Syntax m_nSyntax;
  std::mt19937 m_Random;
  unsigned m_nOpened = 0;
  unsigned m_nClosed = 0;  // back-references name only groups closed before them
};

// Short lines over the same letters, the empty one among them.
inline std::vector<std::string> RandomLines(unsigned nSeed, unsigned nCount) {
  std::mt19937 random(nSeed);
  std::vector<std::string> lines = {""};
  while (lines.size() < nCount) {
    std::string line;
    const unsigned nLength = random() % 7;
    // The letters a and b are twice as likely as c or '-', and '-' gives "\\W" something to match.
    for (unsigned i = 0; i < nLength; ++i) line += "aabbc-"[random() % 6];
    lines.push_back(line);
  }
  return lines;
}

}  // namespace pattern_test
