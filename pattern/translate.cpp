// The translator: each source syntax is parsed into a small tree, whose
// anchors are taken off the ends of the pattern; the tree is then lowered to
// the forms the dialect has (counted repeats copied out, loops and options
// over what can match the empty text rewritten, empty branches turned into
// options) and written out as dialect text, numbering the groups as their
// braces are written and resolving each back-reference to the copy of its
// group that holds the source's value there. The text is compiled once to
// check that it fits the compiler's limits.
//
// Perl's syntax is matched by taking the first path that matches, as the
// dialect does, so there the lowering keeps the order of paths; the POSIX
// syntaxes only decide whether a record matches, so there it keeps the set
// of texts matched.

#include "pattern/translate.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace pattern {
namespace {

using Byte = unsigned char;

// Source groups, parentheses and look-aheads nested deeper than this are
// refused: the translation nests at least as deep, past what compiles.
constexpr int kMaxNesting = 1000;
// The most text a translation may grow to while counted repeats expand.
constexpr std::size_t kMaxText = std::size_t{16} << 20;
// The largest count in a counted repeat, as the syntaxes define it.
constexpr std::int32_t kMaxPosixCount = 32767;
constexpr std::int32_t kMaxPerlCount = 65535;
constexpr std::int32_t kUnbounded = -1;

bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}
bool IsUpper(int c) {
  return c >= 'A' && c <= 'Z';
}
bool IsLower(int c) {
  return c >= 'a' && c <= 'z';
}
bool IsAlnum(int c) {
  return IsDigit(c) || IsUpper(c) || IsLower(c);
}
int HexValue(int c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A set of byte values.
struct ByteSet {
  std::uint64_t m_nWords[4] = {};

  void Add(int c) { m_nWords[c >> 6] |= std::uint64_t{1} << (c & 63); }
  void AddRange(int chFirst, int chLast) {
    for (int c = chFirst; c <= chLast; ++c) Add(c);
  }
  void Remove(int c) { m_nWords[c >> 6] &= ~(std::uint64_t{1} << (c & 63)); }
  bool Has(int c) const { return (m_nWords[c >> 6] >> (c & 63)) & 1; }
  void Merge(const ByteSet& other) {
    for (int i = 0; i < 4; ++i) m_nWords[i] |= other.m_nWords[i];
  }
  void Invert() {
    for (std::uint64_t& nWord : m_nWords) nWord = ~nWord;
  }
  int Count() const {
    int n = 0;
    for (int c = 0; c < 256; ++c) n += Has(c);
    return n;
  }
};

ByteSet DigitSet() {
  ByteSet set;
  set.AddRange('0', '9');
  return set;
}
ByteSet WordSet() {
  ByteSet set = DigitSet();
  set.AddRange('A', 'Z');
  set.AddRange('a', 'z');
  set.Add('_');
  return set;
}
ByteSet SpaceSet() {
  ByteSet set;
  set.AddRange('\t', '\r');
  set.Add(' ');
  return set;
}

// The C locale's POSIX class of that name; false for no such class.
bool PosixClass(std::string_view name, ByteSet* pSet) {
  ByteSet set;
  if (name == "alpha" || name == "alnum" || name == "upper") set.AddRange('A', 'Z');
  if (name == "alpha" || name == "alnum" || name == "lower") set.AddRange('a', 'z');
  if (name == "digit" || name == "alnum" || name == "xdigit") set.AddRange('0', '9');
  if (name == "xdigit") {
    set.AddRange('A', 'F');
    set.AddRange('a', 'f');
  }
  if (name == "space") set = SpaceSet();
  if (name == "blank") {
    set.Add(' ');
    set.Add('\t');
  }
  if (name == "punct") {
    set.AddRange('!', '/');
    set.AddRange(':', '@');
    set.AddRange('[', '`');
    set.AddRange('{', '~');
  }
  if (name == "print") set.AddRange(' ', '~');
  if (name == "graph") set.AddRange('!', '~');
  if (name == "cntrl") {
    set.AddRange(0, 31);
    set.Add(127);
  }
  *pSet = set;
  return name == "alpha" || name == "alnum" || name == "upper" || name == "lower" ||
         name == "digit" || name == "xdigit" || name == "space" || name == "blank" ||
         name == "punct" || name == "print" || name == "graph" || name == "cntrl";
}

enum NodeKind : std::uint8_t {
  NODE_EMPTY,
  NODE_SET,  // one byte of a set; a literal is a set of one
  NODE_GROUP,
  NODE_SEQUENCE,
  NODE_ALTERNATION,  // branches tried in order
  NODE_REPEAT,       // m_nMin to m_nMax (kUnbounded) passes
  NODE_BACKREF,
  NODE_LOOKAHEAD,
  NODE_NEGATIVE_LOOKAHEAD,
  NODE_START,
  NODE_END,
  NODE_WORD_EDGE,
  // Its operand stands for an option that was dropped, as an option over
  // what always can match the empty text adds nothing; its groups may be
  // unset behind it, as behind the option.
  NODE_MAYBE,
};

// What the paths of a node can do, as the lowering asks.
struct Facts {
  bool bNullable;      // some path matches the empty text wherever it is tried
  bool bMayEmpty;      // some path may match the empty text somewhere
  bool bMayConsume;    // some path may consume a byte
  bool bDialectEmpty;  // the dialect's compiler counts the text as able to match empty
  bool bNullableEnd;   // it can match the empty text at the end of a non-empty text
  bool bConditional;   // it holds a look-ahead or a back-reference
  // In the order the paths are tried, no path that may match empty comes
  // before one that may consume.
  bool bOrdered;
  bool bSingleEmpty;  // at most one path may match the empty text
  bool bEmptyFirst;   // the first path tried matches the empty text wherever it is
};

struct Node {
  NodeKind nKind = NODE_EMPTY;
  std::uint32_t nOffset = 0;  // the construct in the source
  std::uint32_t nLength = 0;
  std::vector<int> children;
  ByteSet set;
  bool bNegated = false;
  std::uint32_t nGroup = 0;  // the source group, from 1
  std::int32_t nMin = 0;
  std::int32_t nMax = 0;
  bool bLazy = false;
  bool bCounted = false;  // an option made from a counted repeat
  bool bHidden = false;   // a group in a negative look-ahead, never set behind it
  WordEdge nEdge = EDGE_NONE;
  bool bFactsKnown = false;
  bool bFactsPending = false;
  Facts facts = {};
};

// Where a back-reference finds the source's value of a group.
struct GroupState {
  std::int64_t nCopy = -1;  // the dialect group of the latest copy, -1 for none
  bool bCertain = false;    // every path here has passed that copy
  bool bOpen = false;       // inside the group
  TranslateError nWhyNot = TRANSLATE_UNSET_BACKREF;
  bool operator==(const GroupState& other) const {
    return nCopy == other.nCopy && bCertain == other.bCertain && bOpen == other.bOpen;
  }
};

// What the written text of a node is, for where it may stand unwrapped.
enum Shape { SHAPE_NOTHING, SHAPE_ATOM, SHAPE_REPEAT, SHAPE_ALTERNATION, SHAPE_SEQUENCE };

class Translator {
 public:
  Translator(std::string_view source, Syntax syntax, std::uint32_t nFlags, TranslateResult& result)
      : m_Source(source), m_nSyntax(syntax), m_nFlags(nFlags), m_Result(result) {}

  void Run();

 private:
  bool IsPerl() const { return m_nSyntax == SYNTAX_PERL; }
  bool IsBasic() const { return m_nSyntax == SYNTAX_BASIC; }

  // Records the first error, found at the source bytes nOffset to
  // nOffset + nLength; returns -1 for the steps to pass up.
  int Fail(TranslateError nError, std::size_t nOffset, std::size_t nLength = 1);
  // The same for the steps that return whether they succeeded.
  bool Refuse(TranslateError nError, std::size_t nOffset, std::size_t nLength) {
    Fail(nError, nOffset, nLength);
    return false;
  }
  bool Failed() const { return m_Result.m_nError != TRANSLATE_OK; }

  int NewNode(NodeKind nKind, std::size_t nOffset, std::size_t nLength = 1);
  int NewSet(const ByteSet& set, bool bNegated, std::size_t nOffset, std::size_t nLength);
  int NewByte(int c, std::size_t nOffset, std::size_t nLength);
  int NewParent(NodeKind nKind, std::vector<int> children, std::size_t nOffset);
  int NewRepeat(int nChild, std::int32_t nMin, std::int32_t nMax, bool bLazy, std::size_t nOffset);

  // The source, read at m_nPos.
  bool AtEnd(std::size_t nAhead = 0) const { return m_nPos + nAhead >= m_Source.size(); }
  int Peek(std::size_t nAhead = 0) const {
    return AtEnd(nAhead) ? -1 : static_cast<Byte>(m_Source[m_nPos + nAhead]);
  }
  bool LookingAt(std::string_view text) const {
    return m_Source.substr(m_nPos, text.size()) == text;
  }

  // Parsing, for all three syntaxes; each returns a node or -1.
  int ParseAlternation(int nDepth);
  int ParseBranch(int nDepth);
  bool AtBranchEnd(int nDepth) const;
  bool AtBar() const;
  int ParseAtom(int nDepth, bool bBranchStart);
  int ParseQuantifiers(int nAtom);
  bool ReadInterval(std::size_t* pnLength, std::int32_t* pnMin, std::int32_t* pnMax) const;
  int ParseGroup(int nDepth, std::size_t nOffset);
  int ParsePerlGroup(int nDepth, std::size_t nOffset);
  int CloseGroup(int nContent, std::size_t nOffset);
  int ParseEscape(std::size_t nOffset);
  int ParsePerlEscape(std::size_t nOffset);
  int ParseBackReference(std::size_t nOffset);
  int ParseCodeEscape(int chEscape, std::size_t nOffset);
  int ParsePosixBracket(std::size_t nOffset);
  int ParsePerlBracket(std::size_t nOffset);
  int ParseClassName(std::size_t nOffset, ByteSet* pSet, bool* pbNegated);
  bool IsCollatingStart() const;
  int ParsePerlClassItem(ByteSet* pClass, bool* pbIsClass);
  void ParseQuoted(std::vector<int>& elements);

  // The tree between parsing and lowering.
  const Facts& FactsOf(int n);
  Facts ComputeFacts(int n);
  bool TakeEdges();
  int StripEnd(int n, bool bFront, NodeKind nKind, WordEdge* pnEdge, int* pnFound);
  bool CheckLeftovers(int n);
  bool CheckReferences(int n);
  bool MisleadsGnuBackrefs(int n);
  bool HoldsGroup(int n) const;

  // Lowering; each returns a node or -1.
  int Lower(int n, bool bInNegative);
  int LowerSequence(const std::vector<int>& children);
  int LowerAlternation(const std::vector<int>& branches, std::size_t nOffset);
  int LowerRepeat(int nChild, const Node& repeat);
  // nOffset and nLength: the quantifier in the source.
  int LowerOptional(int nChild, bool bLazy, bool bCounted, std::size_t nOffset,
                    std::size_t nLength);
  int LowerStar(int nChild, bool bLazy, std::size_t nOffset, std::size_t nLength);
  int LowerPlus(int nChild, bool bLazy, std::size_t nOffset, std::size_t nLength);
  int NonEmptyPaths(int n, std::size_t nLoopOffset, std::size_t nLoopLength);
  int LowerEndRule(int nRoot);
  std::size_t EstimateLength(int n);

  // Writing the dialect text.
  Shape ShapeOf(int n) const;
  bool Write(int n);
  bool WriteAtom(int n);
  bool WriteBranch(int n, bool bLast);
  bool WriteGroup(int n);
  bool WriteAlternation(int n);
  bool WriteRepeat(int n);
  bool WriteBackReference(int n);
  void WriteByte(int c);
  void WriteSet(const Node& node);
  void WriteSetItemStart(int c);
  bool WrittenTooMuch();
  void MarkChangedUncertain(const std::vector<GroupState>& before, TranslateError nWhy);
  bool CheckCompiles();

  std::string_view m_Source;
  Syntax m_nSyntax;
  std::uint32_t m_nFlags;
  TranslateResult& m_Result;
  std::size_t m_nPos = 0;

  std::vector<Node> m_Nodes;
  std::uint32_t m_nGroups = 0;      // source groups opened so far
  std::vector<int> m_GroupContent;  // per source group, from 1
  std::vector<bool> m_Referenced;   // per source group: named by a back-reference
  std::vector<bool> m_Closed;       // per source group: closed where the parser is
  int m_nRoot = -1;                 // the parsed pattern
  bool m_bMisleadsGnu = false;      // see MisleadsGnuBackrefs
  bool m_bAnchoredStart = false;
  bool m_bAnchoredEnd = false;

  std::uint32_t m_nDialectGroups = 0;
  std::vector<GroupState> m_States;               // per source group, from 1
  std::size_t m_nBackrefEnd = std::string::npos;  // the text's length behind a back-reference
  std::vector<std::size_t> m_Estimates;
};

int Translator::Fail(TranslateError nError, std::size_t nOffset, std::size_t nLength) {
  if (!Failed()) {
    m_Result.m_nError = nError;
    m_Result.m_nErrorOffset = static_cast<std::int64_t>(nOffset);
    m_Result.m_Construct = std::string(m_Source.substr(nOffset, nLength));
  }
  return -1;
}

int Translator::NewNode(NodeKind nKind, std::size_t nOffset, std::size_t nLength) {
  Node node;
  node.nKind = nKind;
  node.nOffset = static_cast<std::uint32_t>(nOffset);
  node.nLength = static_cast<std::uint32_t>(nLength);
  m_Nodes.push_back(std::move(node));
  return static_cast<int>(m_Nodes.size() - 1);
}

int Translator::NewSet(const ByteSet& set, bool bNegated, std::size_t nOffset,
                       std::size_t nLength) {
  const int n = NewNode(NODE_SET, nOffset, nLength);
  m_Nodes[n].set = set;
  m_Nodes[n].bNegated = bNegated;
  return n;
}

int Translator::NewByte(int c, std::size_t nOffset, std::size_t nLength) {
  if (c == 0) return Fail(TRANSLATE_NUL_BYTE, nOffset, nLength);
  ByteSet set;
  set.Add(c);
  return NewSet(set, false, nOffset, nLength);
}

int Translator::NewParent(NodeKind nKind, std::vector<int> children, std::size_t nOffset) {
  const int n = NewNode(nKind, nOffset);
  m_Nodes[n].children = std::move(children);
  return n;
}

int Translator::NewRepeat(int nChild, std::int32_t nMin, std::int32_t nMax, bool bLazy,
                          std::size_t nOffset) {
  const int n = NewParent(NODE_REPEAT, {nChild}, nOffset);
  m_Nodes[n].nMin = nMin;
  m_Nodes[n].nMax = nMax;
  m_Nodes[n].bLazy = bLazy;
  return n;
}

// ---------------------------------------------------------------------------
// Parsing

// alternation: branch, then the syntax's bar and a branch, any number of
// times. GNU's POSIX syntaxes let a back-reference name only a group closed
// before the alternation or in the reference's own branch.
int Translator::ParseAlternation(int nDepth) {
  const std::size_t nOffset = m_nPos;
  const std::vector<bool> closedBefore = m_Closed;
  std::vector<bool> closedBehind;
  std::vector<int> branches;
  for (;;) {
    const int nBranch = ParseBranch(nDepth);
    if (nBranch < 0) return -1;
    branches.push_back(nBranch);
    closedBehind.resize(m_Closed.size(), false);
    for (std::size_t g = 0; g < m_Closed.size(); ++g)
      closedBehind[g] = closedBehind[g] || m_Closed[g];
    if (!AtBar()) break;
    m_nPos += IsBasic() ? 2 : 1;
    m_Closed = closedBefore;
    m_Closed.resize(closedBehind.size(), false);
  }
  m_Closed = closedBehind;
  if (branches.size() == 1) return branches[0];
  return NewParent(NODE_ALTERNATION, std::move(branches), nOffset);
}

bool Translator::AtBar() const {
  return IsBasic() ? LookingAt("\\|") : Peek() == '|';
}

// Whether the branch ends here: at the end, a bar or a group's close. In the
// extended syntax a ')' that closes no group is a literal.
bool Translator::AtBranchEnd(int nDepth) const {
  if (AtEnd() || AtBar()) return true;
  if (IsBasic()) return LookingAt("\\)");
  return Peek() == ')' && (nDepth > 0 || IsPerl());
}

// branch: pieces, each an atom and its quantifiers.
int Translator::ParseBranch(int nDepth) {
  const std::size_t nOffset = m_nPos;
  std::vector<int> elements;
  bool bBranchStart = true;
  while (!AtBranchEnd(nDepth)) {
    if (IsPerl() && LookingAt("\\Q")) {
      ParseQuoted(elements);
      if (Failed()) return -1;
      bBranchStart = false;
      continue;
    }
    if (IsPerl() && LookingAt("\\E")) {
      m_nPos += 2;
      continue;
    }
    const int nAtom = ParseAtom(nDepth, bBranchStart);
    if (nAtom < 0) return -1;
    // In the basic syntax a '*' right behind a leading '^' is a literal.
    bBranchStart = IsBasic() && bBranchStart && m_Nodes[nAtom].nKind == NODE_START;
    const int nPiece = bBranchStart ? nAtom : ParseQuantifiers(nAtom);
    if (nPiece < 0) return -1;
    elements.push_back(nPiece);
  }
  if (elements.size() == 1) return elements[0];
  if (elements.empty()) return NewNode(NODE_EMPTY, nOffset, 0);
  return NewParent(NODE_SEQUENCE, std::move(elements), nOffset);
}

// \Q...\E: every byte up to \E, or the end, a literal; a quantifier behind
// applies to the last byte alone, which is left for it.
void Translator::ParseQuoted(std::vector<int>& elements) {
  m_nPos += 2;
  const std::size_t nFirst = elements.size();
  while (!AtEnd() && !LookingAt("\\E")) {
    const int nByte = NewByte(Peek(), m_nPos, 1);
    if (nByte < 0) return;
    ++m_nPos;
    elements.push_back(nByte);
  }
  if (LookingAt("\\E")) m_nPos += 2;
  if (elements.size() == nFirst) return;
  const int nPiece = ParseQuantifiers(elements.back());
  if (nPiece >= 0) elements.back() = nPiece;
}

// {n}, {n,}, {n,m}, and in the POSIX syntaxes {,m} and {,}, at the cursor
// (behind "\" in the basic syntax): its length and counts; false where the
// text is no interval.
bool Translator::ReadInterval(std::size_t* pnLength, std::int32_t* pnMin,
                              std::int32_t* pnMax) const {
  std::size_t i = m_nPos + (IsBasic() ? 2 : 1);
  auto readNumber = [&](std::int32_t* pnValue) {
    const std::size_t nStart = i;
    std::int64_t nValue = 0;
    while (i < m_Source.size() && IsDigit(static_cast<Byte>(m_Source[i]))) {
      if (nValue <= kMaxPerlCount) nValue = nValue * 10 + (m_Source[i] - '0');
      ++i;
    }
    *pnValue = static_cast<std::int32_t>(nValue > kMaxPerlCount ? kMaxPerlCount + 1 : nValue);
    return i > nStart;
  };
  const bool bHasMin = readNumber(pnMin);
  if (!bHasMin) *pnMin = 0;
  *pnMax = *pnMin;
  if (i < m_Source.size() && m_Source[i] == ',') {
    ++i;
    if (!readNumber(pnMax)) *pnMax = kUnbounded;
  } else if (!bHasMin) {
    return false;
  }
  if (IsPerl() && !bHasMin) return false;
  const std::string_view close = IsBasic() ? "\\}" : "}";
  if (m_Source.substr(i, close.size()) != close) return false;
  *pnLength = i + close.size() - m_nPos;
  return true;
}

// Reads the quantifiers behind an atom and wraps it in a repeat for each:
// the POSIX syntaxes stack any number, Perl's takes one, with '?' behind it
// for lazy.
int Translator::ParseQuantifiers(int nAtom) {
  int nStacked = 0;
  for (;;) {
    const std::size_t nOffset = m_nPos;
    std::int32_t nMin = 0;
    std::int32_t nMax = 0;
    std::size_t nLength = 1;
    const int c = Peek();
    if (c == '*') {
      nMax = kUnbounded;
    } else if (!IsBasic() && c == '+') {
      nMin = 1;
      nMax = kUnbounded;
    } else if (!IsBasic() && c == '?') {
      nMax = 1;
    } else if (IsBasic() && LookingAt("\\+")) {
      nMin = 1;
      nMax = kUnbounded;
      nLength = 2;
    } else if (IsBasic() && LookingAt("\\?")) {
      nMax = 1;
      nLength = 2;
    } else if (IsBasic() ? LookingAt("\\{") : c == '{') {
      if (!ReadInterval(&nLength, &nMin, &nMax)) {
        if (IsBasic()) return Fail(TRANSLATE_BAD_COUNT, nOffset, 2);
        return nAtom;
      }
      const std::int32_t nLimit = IsPerl() ? kMaxPerlCount : kMaxPosixCount;
      if (nMin > nLimit || nMax > nLimit || (nMax != kUnbounded && nMax < nMin))
        return Fail(TRANSLATE_BAD_COUNT, nOffset, nLength);
    } else {
      return nAtom;
    }
    m_nPos += nLength;
    bool bLazy = false;
    if (IsPerl()) {
      if (Peek() == '+') return Fail(TRANSLATE_POSSESSIVE, nOffset, nLength + 1);
      if (Peek() == '?') {
        bLazy = true;
        ++m_nPos;
      }
    }
    nAtom = NewRepeat(nAtom, nMin, nMax, bLazy, nOffset);
    m_Nodes[nAtom].nLength = static_cast<std::uint32_t>(m_nPos - nOffset);
    if (IsPerl()) {
      std::size_t nNext = 0;
      std::int32_t nIgnored = 0;
      const int chNext = Peek();
      if (chNext == '*' || chNext == '+' || chNext == '?' ||
          (chNext == '{' && ReadInterval(&nNext, &nIgnored, &nIgnored)))
        return Fail(TRANSLATE_BAD_REPEAT, m_nPos);
      return nAtom;
    }
    // Each stacked quantifier nests the atom one level deeper.
    if (++nStacked >= kMaxNesting) return Fail(TRANSLATE_TOO_DEEP, nOffset, nLength);
  }
}

int Translator::ParseAtom(int nDepth, bool bBranchStart) {
  const std::size_t nOffset = m_nPos;
  const int c = Peek();
  if (IsBasic()) {
    if (c == '*' && bBranchStart) return NewByte(c, m_nPos++, 1);
    if (LookingAt("\\(")) {
      m_nPos += 2;
      return ParseGroup(nDepth, nOffset);
    }
    if (LookingAt("\\{") || LookingAt("\\+") || LookingAt("\\?"))
      return Fail(TRANSLATE_BAD_REPEAT, nOffset, 2);
    if (c == '^' && bBranchStart) return NewNode(NODE_START, m_nPos++);
    if (c == '$') {
      ++m_nPos;
      if (AtBranchEnd(nDepth)) return NewNode(NODE_END, nOffset);
      return NewByte(c, nOffset, 1);
    }
  } else {
    std::size_t nLength = 0;
    std::int32_t nIgnored = 0;
    if (c == '*' || c == '+' || c == '?' ||
        (c == '{' && ReadInterval(&nLength, &nIgnored, &nIgnored)))
      return Fail(TRANSLATE_BAD_REPEAT, nOffset);
    if (c == '(') {
      ++m_nPos;
      return IsPerl() ? ParsePerlGroup(nDepth, nOffset) : ParseGroup(nDepth, nOffset);
    }
    // Only a ')' that closes no group reaches here, in the extended syntax.
    if (c == ')') return NewByte(c, m_nPos++, 1);
    if (c == '^') return NewNode(NODE_START, m_nPos++);
    if (c == '$') return NewNode(NODE_END, m_nPos++);
  }
  if (c == '[') {
    ++m_nPos;
    return IsPerl() ? ParsePerlBracket(nOffset) : ParsePosixBracket(nOffset);
  }
  if (c == '.') {
    ++m_nPos;
    return NewSet(ByteSet(), true, nOffset, 1);
  }
  if (c == '\\') {
    ++m_nPos;
    if (AtEnd()) return Fail(TRANSLATE_BAD_ESCAPE, nOffset);
    return IsPerl() ? ParsePerlEscape(nOffset) : ParseEscape(nOffset);
  }
  return NewByte(c, m_nPos++, 1);
}

// A capture group, behind its opening; nOffset is that opening's.
int Translator::ParseGroup(int nDepth, std::size_t nOffset) {
  if (nDepth >= kMaxNesting) return Fail(TRANSLATE_TOO_DEEP, nOffset);
  const std::uint32_t nGroup = ++m_nGroups;
  m_GroupContent.push_back(-1);
  m_Referenced.push_back(false);
  m_Closed.push_back(false);
  const int nContent = CloseGroup(ParseAlternation(nDepth + 1), nOffset);
  if (nContent < 0) return -1;
  m_Closed[nGroup] = true;
  m_GroupContent[nGroup] = nContent;
  const int n = NewParent(NODE_GROUP, {nContent}, nOffset);
  m_Nodes[n].nGroup = nGroup;
  m_Nodes[n].nLength = static_cast<std::uint32_t>(m_nPos - nOffset);
  return n;
}

// Consumes the close of a group whose content is nContent.
int Translator::CloseGroup(int nContent, std::size_t nOffset) {
  if (nContent < 0) return -1;
  const std::string_view close = IsBasic() ? "\\)" : ")";
  if (!LookingAt(close)) return Fail(TRANSLATE_UNCLOSED_GROUP, nOffset, IsBasic() ? 2 : 1);
  m_nPos += close.size();
  return nContent;
}

// Perl's groups: plain and named ones capture; (?:...) does not; the
// look-aheads; a leading (?i). Everything else that begins "(?" or "(*" is
// refused.
int Translator::ParsePerlGroup(int nDepth, std::size_t nOffset) {
  if (Peek() != '?' && Peek() != '*') return ParseGroup(nDepth, nOffset);
  if (nDepth >= kMaxNesting) return Fail(TRANSLATE_TOO_DEEP, nOffset);
  if (LookingAt("?:") || LookingAt("?=") || LookingAt("?!")) {
    const int chKind = Peek(1);
    m_nPos += 2;
    const int nContent = CloseGroup(ParseAlternation(nDepth + 1), nOffset);
    if (nContent < 0 || chKind == ':') return nContent;
    return NewParent(chKind == '=' ? NODE_LOOKAHEAD : NODE_NEGATIVE_LOOKAHEAD, {nContent}, nOffset);
  }
  if (LookingAt("?<=") || LookingAt("?<!")) return Fail(TRANSLATE_LOOK_BEHIND, nOffset, 4);
  if (LookingAt("?>")) return Fail(TRANSLATE_POSSESSIVE, nOffset, 3);
  if (LookingAt("?<") || LookingAt("?P<") || LookingAt("?'")) {
    const std::size_t nName = m_nPos + (Peek(1) == 'P' ? 3 : 2);
    const char chClose = m_Source[nName - 1] == '\'' ? '\'' : '>';
    std::size_t i = nName;
    while (i < m_Source.size() && (IsAlnum(static_cast<Byte>(m_Source[i])) || m_Source[i] == '_'))
      ++i;
    if (i == nName || IsDigit(static_cast<Byte>(m_Source[nName])) || i >= m_Source.size() ||
        m_Source[i] != chClose)
      return Fail(TRANSLATE_BAD_SYNTAX, nOffset, i - nOffset);
    m_nPos = i + 1;
    return ParseGroup(nDepth, nOffset);
  }
  std::size_t nEnd = m_nPos;
  while (nEnd < m_Source.size() && m_Source[nEnd] != ')') ++nEnd;
  return Fail(TRANSLATE_UNSUPPORTED, nOffset, nEnd + 1 - nOffset);
}

// A POSIX syntax's backslash, behind it: back-references, GNU's classes and
// word edges, and any other byte that is not a letter or a digit as itself.
int Translator::ParseEscape(std::size_t nOffset) {
  const int c = Peek();
  if (c >= '1' && c <= '9') return ParseBackReference(nOffset);
  ++m_nPos;
  switch (c) {
    case 'w': return NewSet(WordSet(), false, nOffset, 2);
    case 'W': return NewSet(WordSet(), true, nOffset, 2);
    case 's': return NewSet(SpaceSet(), false, nOffset, 2);
    case 'S': return NewSet(SpaceSet(), true, nOffset, 2);
    case 'b':
    case 'B':
    case '<':
    case '>': {
      const int n = NewNode(NODE_WORD_EDGE, nOffset, 2);
      m_Nodes[n].nEdge = c == 'b'   ? EDGE_BOUNDARY
                         : c == '<' ? EDGE_WORD_START
                         : c == '>' ? EDGE_WORD_END
                                    : EDGE_NONE;
      return n;
    }
    case '`':
    case '\'': return Fail(TRANSLATE_UNSUPPORTED, nOffset, 2);
    default: break;
  }
  // GNU grep reads \d, \t and the like as the bare letter; a user who wrote
  // one most likely meant another syntax's escape.
  if (IsAlnum(c)) return Fail(TRANSLATE_BAD_ESCAPE, nOffset, 2);
  return NewByte(c, nOffset, 2);
}

// \ and decimal digits, behind the backslash.
int Translator::ParseBackReference(std::size_t nOffset) {
  std::uint32_t nGroup = 0;
  // The POSIX syntaxes take one digit; Perl's all of them.
  do {
    if (nGroup < 100000) nGroup = nGroup * 10 + static_cast<std::uint32_t>(Peek() - '0');
    ++m_nPos;
  } while (IsPerl() && IsDigit(Peek()));
  const std::size_t nLength = m_nPos - nOffset;
  if (!IsPerl() && (nGroup > m_nGroups || !m_Closed[nGroup]))
    return Fail(TRANSLATE_NO_SUCH_GROUP, nOffset, nLength);
  const int n = NewNode(NODE_BACKREF, nOffset, nLength);
  m_Nodes[n].nGroup = nGroup;
  return n;
}

// Perl's escapes outside a set, behind the backslash.
int Translator::ParsePerlEscape(std::size_t nOffset) {
  const int c = Peek();
  if (c >= '1' && c <= '9') return ParseBackReference(nOffset);
  switch (c) {
    case 'd':
    case 'D':
    case 'w':
    case 'W':
    case 's':
    case 'S': {
      ++m_nPos;
      const int chLower = c | 0x20;
      const ByteSet set = chLower == 'd' ? DigitSet() : chLower == 'w' ? WordSet() : SpaceSet();
      return NewSet(set, IsUpper(c), nOffset, 2);
    }
    case 'N': ++m_nPos; return NewSet(ByteSet(), true, nOffset, 2);
    case 'b':
    case 'B': {
      ++m_nPos;
      const int n = NewNode(NODE_WORD_EDGE, nOffset, 2);
      m_Nodes[n].nEdge = c == 'b' ? EDGE_BOUNDARY : EDGE_NONE;
      return n;
    }
    case 'A': ++m_nPos; return NewNode(NODE_START, nOffset, 2);
    case 'z':
    case 'Z': ++m_nPos; return NewNode(NODE_END, nOffset, 2);
    default: break;
  }
  const int chByte = ParseCodeEscape(c, nOffset);
  if (chByte < 0) return -1;
  return NewByte(chByte, nOffset, m_nPos - nOffset);
}

// The escapes that stand for one byte in Perl's syntax, in and out of sets,
// at the letter behind the backslash: the byte, or -1 with the error set.
int Translator::ParseCodeEscape(int c, std::size_t nOffset) {
  ++m_nPos;
  switch (c) {
    case 't': return '\t';
    case 'n': return '\n';
    case 'r': return '\r';
    case 'f': return '\f';
    case 'e': return 27;
    case 'a': return 7;
    case 'c': {
      const int chControl = Peek();
      if (chControl < 32 || chControl > 126) return Fail(TRANSLATE_BAD_ESCAPE, nOffset, 2);
      ++m_nPos;
      return (IsLower(chControl) ? chControl - 32 : chControl) ^ 0x40;
    }
    case 'x': {
      int nValue = 0;
      if (Peek() == '{') {
        std::size_t i = m_nPos + 1;
        while (i < m_Source.size() && HexValue(static_cast<Byte>(m_Source[i])) >= 0 && nValue < 256)
          nValue = nValue * 16 + HexValue(static_cast<Byte>(m_Source[i++]));
        if (i == m_nPos + 1 || i >= m_Source.size() || m_Source[i] != '}' || nValue > 255)
          return Fail(TRANSLATE_BAD_ESCAPE, nOffset, i + 1 - nOffset);
        m_nPos = i + 1;
        return nValue;
      }
      for (int i = 0; i < 2 && HexValue(Peek()) >= 0; ++i)
        nValue = nValue * 16 + HexValue(Peek()), ++m_nPos;
      return nValue;
    }
    case 'o': {
      int nValue = 0;
      std::size_t i = m_nPos + 1;
      while (i < m_Source.size() && m_Source[i] >= '0' && m_Source[i] <= '7' && nValue < 256)
        nValue = nValue * 8 + (m_Source[i++] - '0');
      if (Peek() != '{' || i == m_nPos + 1 || i >= m_Source.size() || m_Source[i] != '}' ||
          nValue > 255)
        return Fail(TRANSLATE_BAD_ESCAPE, nOffset, i + 1 - nOffset);
      m_nPos = i + 1;
      return nValue;
    }
    case '0': {
      int nValue = 0;
      for (int i = 0; i < 2 && Peek() >= '0' && Peek() <= '7'; ++i)
        nValue = nValue * 8 + (Peek() - '0'), ++m_nPos;
      return nValue;
    }
    default: break;
  }
  if (IsAlnum(c)) {
    const bool bKnown = c == 'h' || c == 'H' || c == 'v' || c == 'V' || c == 'R' || c == 'X' ||
                        c == 'C' || c == 'G' || c == 'K' || c == 'g' || c == 'k' || c == 'p' ||
                        c == 'P' || c == 'Q' || c == 'E';
    return Fail(bKnown ? TRANSLATE_UNSUPPORTED : TRANSLATE_BAD_ESCAPE, nOffset, 2);
  }
  return c;
}

// Whether the cursor stands on "[." or "[=", which begin a collating symbol
// or an equivalence class.
bool Translator::IsCollatingStart() const {
  return Peek() == '[' && (Peek(1) == '.' || Peek(1) == '=');
}

// [:name:] at the cursor, and Perl's [:^name:]: the class, with the cursor
// behind it; 0, or -1 with the error set.
int Translator::ParseClassName(std::size_t nOffset, ByteSet* pSet, bool* pbNegated) {
  const std::size_t nStart = m_nPos;
  std::size_t nName = m_nPos + 2;
  *pbNegated = IsPerl() && nName < m_Source.size() && m_Source[nName] == '^';
  if (*pbNegated) ++nName;
  const std::size_t nClose = m_Source.find(":]", nName);
  if (nClose == std::string_view::npos) return Fail(TRANSLATE_UNCLOSED_SET, nOffset);
  m_nPos = nClose + 2;
  if (!PosixClass(m_Source.substr(nName, nClose - nName), pSet))
    return Fail(TRANSLATE_BAD_SYNTAX, nStart, m_nPos - nStart);
  return 0;
}

// A POSIX bracket expression, behind its '['. A backslash is a member like
// any other byte; ']' first is a member.
int Translator::ParsePosixBracket(std::size_t nOffset) {
  const bool bNegated = Peek() == '^';
  if (bNegated) ++m_nPos;
  ByteSet set;
  bool bFirst = true;
  bool bAfterRange = false;
  for (;;) {
    if (AtEnd()) return Fail(TRANSLATE_UNCLOSED_SET, nOffset);
    const std::size_t nItem = m_nPos;
    const int c = Peek();
    if (c == ']' && !bFirst) break;
    bFirst = false;
    if (IsCollatingStart()) return Fail(TRANSLATE_COLLATING, nItem, 2);
    if (c == '[' && Peek(1) == ':') {
      ByteSet members;
      bool bIgnored = false;
      if (ParseClassName(nOffset, &members, &bIgnored) < 0) return -1;
      set.Merge(members);
      if (Peek() == '-' && Peek(1) != ']')
        return Fail(TRANSLATE_BAD_RANGE, nItem, m_nPos + 1 - nItem);
      bAfterRange = false;
      continue;
    }
    ++m_nPos;
    // GNU reads a '-' behind a range, as in [a-c-e], as a broken range.
    if (c == '-' && bAfterRange && Peek() != ']') return Fail(TRANSLATE_BAD_RANGE, nItem);
    bAfterRange = false;
    if (Peek() != '-' || Peek(1) == ']' || AtEnd(1)) {
      set.Add(c);
      continue;
    }
    ++m_nPos;
    if (IsCollatingStart()) return Fail(TRANSLATE_COLLATING, m_nPos, 2);
    if (LookingAt("[:")) return Fail(TRANSLATE_BAD_RANGE, nItem, m_nPos + 2 - nItem);
    const int chLast = Peek();
    ++m_nPos;
    if (chLast < c) return Fail(TRANSLATE_BAD_RANGE, nItem, m_nPos - nItem);
    set.AddRange(c, chLast);
    bAfterRange = true;
  }
  ++m_nPos;
  return NewSet(set, bNegated, nOffset, m_nPos - nOffset);
}

// One item of a Perl class at the cursor: a byte (returned), or a class
// escape such as \d (in *pClass, with *pbIsClass set and 0 returned).
int Translator::ParsePerlClassItem(ByteSet* pClass, bool* pbIsClass) {
  *pbIsClass = false;
  const std::size_t nOffset = m_nPos;
  const int c = Peek();
  ++m_nPos;
  if (c != '\\') return c;
  if (AtEnd()) return Fail(TRANSLATE_UNCLOSED_SET, nOffset);
  const int chEscape = Peek();
  const int chLower = chEscape | 0x20;
  if (chLower == 'd' || chLower == 'w' || chLower == 's') {
    ++m_nPos;
    *pClass = chLower == 'd' ? DigitSet() : chLower == 'w' ? WordSet() : SpaceSet();
    if (IsUpper(chEscape)) pClass->Invert();
    *pbIsClass = true;
    return 0;
  }
  if (chEscape == 'b') {
    ++m_nPos;
    return 8;
  }
  if (chEscape >= '1' && chEscape <= '7') {
    int nValue = 0;
    for (int i = 0; i < 3 && Peek() >= '0' && Peek() <= '7'; ++i)
      nValue = nValue * 8 + (Peek() - '0'), ++m_nPos;
    return nValue > 255 ? Fail(TRANSLATE_BAD_ESCAPE, nOffset, m_nPos - nOffset) : nValue;
  }
  return ParseCodeEscape(chEscape, nOffset);
}

// A Perl class, behind its '['. Backslash escapes hold; ']' first is a
// member; a class escape cannot bound a range.
int Translator::ParsePerlBracket(std::size_t nOffset) {
  const bool bNegated = Peek() == '^';
  if (bNegated) ++m_nPos;
  ByteSet set;
  bool bFirst = true;
  for (;;) {
    if (AtEnd()) return Fail(TRANSLATE_UNCLOSED_SET, nOffset);
    const std::size_t nItem = m_nPos;
    if (Peek() == ']' && !bFirst) break;
    bFirst = false;
    if (IsCollatingStart() &&
        m_Source.find(Peek(1) == '.' ? ".]" : "=]", m_nPos + 2) != std::string_view::npos)
      return Fail(TRANSLATE_COLLATING, nItem, 2);
    if (LookingAt("[:") && m_Source.find(":]", m_nPos + 2) != std::string_view::npos) {
      ByteSet members;
      bool bClassNegated = false;
      if (ParseClassName(nOffset, &members, &bClassNegated) < 0) return -1;
      if (bClassNegated) members.Invert();
      set.Merge(members);
      if (Peek() == '-' && Peek(1) != ']')
        return Fail(TRANSLATE_BAD_RANGE, nItem, m_nPos + 1 - nItem);
      continue;
    }
    ByteSet members;
    bool bIsClass = false;
    const int chFirst = ParsePerlClassItem(&members, &bIsClass);
    if (chFirst < 0) return -1;
    const bool bRange = Peek() == '-' && Peek(1) != ']' && !AtEnd(1);
    if (bIsClass) {
      if (bRange) return Fail(TRANSLATE_BAD_RANGE, nItem, m_nPos + 1 - nItem);
      set.Merge(members);
      continue;
    }
    if (!bRange) {
      set.Add(chFirst);
      continue;
    }
    ++m_nPos;
    if (LookingAt("[:")) return Fail(TRANSLATE_BAD_RANGE, nItem, m_nPos + 2 - nItem);
    const int chLast = ParsePerlClassItem(&members, &bIsClass);
    if (chLast < 0) return -1;
    if (bIsClass || chLast < chFirst) return Fail(TRANSLATE_BAD_RANGE, nItem, m_nPos - nItem);
    set.AddRange(chFirst, chLast);
  }
  ++m_nPos;
  return NewSet(set, bNegated, nOffset, m_nPos - nOffset);
}

// ---------------------------------------------------------------------------
// The tree's facts

// A back-reference inside the group it names reaches the group again, whose
// facts are then taken to allow anything; such a reference is refused.
const Facts& Translator::FactsOf(int n) {
  static constexpr Facts kAnything = {false, true, true, false, true, true, false, false, false};
  if (m_Nodes[n].bFactsPending) return kAnything;
  if (!m_Nodes[n].bFactsKnown) {
    m_Nodes[n].bFactsPending = true;
    const Facts facts = ComputeFacts(n);
    m_Nodes[n].facts = facts;
    m_Nodes[n].bFactsKnown = true;
    m_Nodes[n].bFactsPending = false;
  }
  return m_Nodes[n].facts;
}

Facts Translator::ComputeFacts(int n) {
  const Node& node = m_Nodes[n];
  Facts facts = {};
  facts.bOrdered = true;
  facts.bSingleEmpty = true;
  switch (node.nKind) {
    case NODE_EMPTY:
      facts.bNullable = facts.bMayEmpty = facts.bDialectEmpty = facts.bNullableEnd = true;
      facts.bEmptyFirst = true;
      break;
    case NODE_SET: facts.bMayConsume = true; break;
    case NODE_GROUP:
    case NODE_MAYBE: facts = FactsOf(node.children[0]); break;
    case NODE_SEQUENCE: {
      facts.bNullable = facts.bMayEmpty = facts.bDialectEmpty = facts.bNullableEnd = true;
      facts.bEmptyFirst = true;
      for (int nChild : node.children) {
        const Facts child = FactsOf(nChild);
        facts.bEmptyFirst &= child.bEmptyFirst;
        facts.bNullable &= child.bNullable;
        facts.bMayEmpty &= child.bMayEmpty;
        facts.bMayConsume |= child.bMayConsume;
        facts.bDialectEmpty &= child.bDialectEmpty;
        facts.bNullableEnd &= child.bNullableEnd;
        facts.bConditional |= child.bConditional;
      }
      if (!facts.bMayEmpty) break;
      // Every element may match empty: each one's empty paths are followed
      // by all of the rest's paths, so an element with several of them puts
      // empty paths before consuming ones if the rest can consume.
      bool bRestConsumes = false;
      for (std::size_t i = node.children.size(); i-- > 0;) {
        const Facts child = FactsOf(node.children[i]);
        facts.bOrdered &= child.bOrdered && (!bRestConsumes || child.bSingleEmpty);
        facts.bSingleEmpty &= child.bSingleEmpty;
        bRestConsumes |= child.bMayConsume;
      }
      break;
    }
    case NODE_ALTERNATION: {
      facts.bEmptyFirst = FactsOf(node.children[0]).bEmptyFirst;
      int nMayEmpty = 0;
      for (int nChild : node.children) {
        const Facts child = FactsOf(nChild);
        facts.bOrdered &= child.bOrdered && !(nMayEmpty > 0 && child.bMayConsume);
        facts.bSingleEmpty &= child.bSingleEmpty;
        nMayEmpty += child.bMayEmpty;
        facts.bNullable |= child.bNullable;
        facts.bMayEmpty |= child.bMayEmpty;
        facts.bMayConsume |= child.bMayConsume;
        facts.bDialectEmpty |= child.bDialectEmpty;
        facts.bNullableEnd |= child.bNullableEnd;
        facts.bConditional |= child.bConditional;
      }
      facts.bSingleEmpty &= nMayEmpty <= 1;
      break;
    }
    case NODE_REPEAT: {
      const Facts child = FactsOf(node.children[0]);
      const bool bOptional = node.nMin == 0;
      facts.bNullable = bOptional || child.bNullable;
      facts.bMayEmpty = bOptional || child.bMayEmpty;
      facts.bMayConsume = node.nMax != 0 && child.bMayConsume;
      facts.bDialectEmpty = bOptional || child.bDialectEmpty;
      facts.bNullableEnd = bOptional || child.bNullableEnd;
      facts.bConditional = child.bConditional;
      // A lazy repeat that may stop first tries the empty text first.
      if (node.bLazy)
        facts.bOrdered = !facts.bMayConsume || (!bOptional && !child.bMayEmpty);
      else
        facts.bOrdered = child.bOrdered && (bOptional || !child.bMayEmpty || child.bSingleEmpty);
      facts.bSingleEmpty = !child.bMayEmpty;
      facts.bEmptyFirst = (node.bLazy && bOptional) || child.bEmptyFirst;
      break;
    }
    case NODE_BACKREF: {
      const int nContent = node.nGroup < m_GroupContent.size() ? m_GroupContent[node.nGroup] : -1;
      const Facts content = nContent >= 0 ? FactsOf(nContent) : Facts{};
      facts.bMayEmpty = nContent < 0 || content.bMayEmpty;
      facts.bMayConsume = nContent < 0 || content.bMayConsume;
      facts.bNullableEnd = true;
      facts.bConditional = true;
      break;
    }
    case NODE_LOOKAHEAD:
    case NODE_NEGATIVE_LOOKAHEAD: {
      const Facts child = FactsOf(node.children[0]);
      facts.bMayEmpty = facts.bConditional = true;
      facts.bDialectEmpty = child.bDialectEmpty;
      facts.bNullableEnd = (node.nKind == NODE_LOOKAHEAD) == child.bNullableEnd;
      break;
    }
    case NODE_START:
    case NODE_END:
    case NODE_WORD_EDGE:
      facts.bMayEmpty = facts.bConditional = true;
      facts.bNullableEnd = node.nKind == NODE_END;
      break;
  }
  return facts;
}

// Takes a node of nKind off the front (or back) of every path through n,
// replacing it in the tree by nothing: returns 1 where every path began with
// one, 0 where none did, 2 for a mix; *pnFound is the first one found.
int Translator::StripEnd(int n, bool bFront, NodeKind nKind, WordEdge* pnEdge, int* pnFound) {
  Node& node = m_Nodes[n];
  if (node.nKind == nKind) {
    if (*pnFound < 0) *pnFound = n;
    if (nKind == NODE_WORD_EDGE && *pnEdge != EDGE_NONE && *pnEdge != node.nEdge) return 2;
    if (nKind == NODE_WORD_EDGE) *pnEdge = node.nEdge;
    if (nKind == NODE_WORD_EDGE && node.nEdge == EDGE_NONE) return 2;
    node.nKind = NODE_EMPTY;
    return 1;
  }
  switch (node.nKind) {
    case NODE_GROUP: return StripEnd(node.children[0], bFront, nKind, pnEdge, pnFound);
    case NODE_SEQUENCE: {
      const std::vector<int> children = node.children;
      const std::size_t nCount = children.size();
      for (std::size_t i = 0; i < nCount; ++i) {
        const int nChild = children[bFront ? i : nCount - 1 - i];
        if (m_Nodes[nChild].nKind != NODE_EMPTY)
          return StripEnd(nChild, bFront, nKind, pnEdge, pnFound);
      }
      return 0;
    }
    case NODE_ALTERNATION: {
      const std::vector<int> children = node.children;
      int nAll = -1;
      for (int nChild : children) {
        const int nStrip = StripEnd(nChild, bFront, nKind, pnEdge, pnFound);
        if (nAll >= 0 && nStrip != nAll) return 2;
        nAll = nStrip;
        if (nAll == 2) return 2;
      }
      return nAll;
    }
    default: return 0;
  }
}

// The anchors and, where the caller takes them, the word edges that begin
// or end every branch come off the tree.
bool Translator::TakeEdges() {
  const int nRoot = m_nRoot;
  WordEdge nIgnored = EDGE_NONE;
  for (int bFront = 1; bFront >= 0; --bFront) {
    int nFound = -1;
    const int nStrip = StripEnd(nRoot, bFront, bFront ? NODE_START : NODE_END, &nIgnored, &nFound);
    if (nStrip == 2)
      return Refuse(TRANSLATE_INNER_ANCHOR, m_Nodes[nFound].nOffset, m_Nodes[nFound].nLength);
    (bFront ? m_bAnchoredStart : m_bAnchoredEnd) = nStrip == 1;
    if (!(m_nFlags & TRANSLATE_EDGES_TO_CALLER)) continue;
    WordEdge nEdge = EDGE_NONE;
    nFound = -1;
    const int nEdgeStrip = StripEnd(nRoot, bFront, NODE_WORD_EDGE, &nEdge, &nFound);
    if (nEdgeStrip == 2)
      return Refuse(TRANSLATE_WORD_EDGE, m_Nodes[nFound].nOffset, m_Nodes[nFound].nLength);
    if (nEdgeStrip == 1) (bFront ? m_Result.m_nLeadingEdge : m_Result.m_nTrailingEdge) = nEdge;
  }
  return true;
}

// Refuses what is left that the dialect cannot say: anchors and word edges
// inside the pattern.
bool Translator::CheckLeftovers(int n) {
  const Node& node = m_Nodes[n];
  if (node.nKind == NODE_START || node.nKind == NODE_END)
    return Refuse(TRANSLATE_INNER_ANCHOR, node.nOffset, node.nLength);
  if (node.nKind == NODE_WORD_EDGE) return Refuse(TRANSLATE_WORD_EDGE, node.nOffset, node.nLength);
  const std::vector<int> children = node.children;
  for (int nChild : children)
    if (!CheckLeftovers(nChild)) return false;
  return true;
}

// Perl's back-references name groups anywhere in the pattern; a number of
// two digits or more that names none is an octal escape, which is refused.
bool Translator::CheckReferences(int n) {
  Node& node = m_Nodes[n];
  if (node.nKind == NODE_BACKREF) {
    if (node.nGroup > m_nGroups)
      return Refuse(node.nLength > 2 ? TRANSLATE_UNSUPPORTED : TRANSLATE_NO_SUCH_GROUP,
                    node.nOffset, node.nLength);
    if (m_bMisleadsGnu) return Refuse(TRANSLATE_GNU_BACKREF, node.nOffset, node.nLength);
    m_Referenced[node.nGroup] = true;
  }
  const std::vector<int> children = node.children;
  for (int nChild : children)
    if (!CheckReferences(nChild)) return false;
  return true;
}

// GNU's matcher finds other matches than its syntax defines for some
// patterns with back-references: those with a repeat of what can match
// empty, or with a counted repeat of a group. In the POSIX syntaxes their
// back-references are refused.
bool Translator::MisleadsGnuBackrefs(int n) {
  const Node& node = m_Nodes[n];
  if (node.nKind == NODE_REPEAT) {
    const bool bCounted = !(node.nMax == kUnbounded && node.nMin <= 1) && node.nMax != 1;
    if (FactsOf(node.children[0]).bMayEmpty || (bCounted && HoldsGroup(node.children[0])))
      return true;
  }
  for (int nChild : node.children)
    if (MisleadsGnuBackrefs(nChild)) return true;
  return false;
}

bool Translator::HoldsGroup(int n) const {
  const Node& node = m_Nodes[n];
  if (node.nKind == NODE_GROUP) return true;
  for (int nChild : node.children)
    if (HoldsGroup(nChild)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Lowering

// Lowers the parsed node n. Inside a negative look-ahead, groups that no
// back-reference names capture nothing: their bounds would never be seen.
int Translator::Lower(int n, bool bInNegative) {
  const Node node = m_Nodes[n];
  switch (node.nKind) {
    case NODE_EMPTY:
    case NODE_SET:
    case NODE_BACKREF: return n;
    case NODE_GROUP: {
      const int nContent = Lower(node.children[0], bInNegative);
      if (nContent < 0) return -1;
      if (bInNegative && !m_Referenced[node.nGroup]) return nContent;
      const int nGroup = NewParent(NODE_GROUP, {nContent}, node.nOffset);
      m_Nodes[nGroup].nGroup = node.nGroup;
      m_Nodes[nGroup].bHidden = bInNegative;
      return nGroup;
    }
    case NODE_SEQUENCE: {
      std::vector<int> children;
      for (int nChild : node.children) {
        const int nLowered = Lower(nChild, bInNegative);
        if (nLowered < 0) return -1;
        children.push_back(nLowered);
      }
      return LowerSequence(children);
    }
    case NODE_ALTERNATION: {
      std::vector<int> branches;
      for (int nChild : node.children) {
        const int nLowered = Lower(nChild, bInNegative);
        if (nLowered < 0) return -1;
        branches.push_back(nLowered);
      }
      return LowerAlternation(branches, node.nOffset);
    }
    case NODE_REPEAT: {
      const int nChild = Lower(node.children[0], bInNegative);
      if (nChild < 0) return -1;
      return LowerRepeat(nChild, node);
    }
    case NODE_LOOKAHEAD:
    case NODE_NEGATIVE_LOOKAHEAD: {
      const bool bNegative = node.nKind == NODE_NEGATIVE_LOOKAHEAD;
      const int nChild = Lower(node.children[0], bInNegative || bNegative);
      if (nChild < 0) return -1;
      // (?=) always holds; (?!) never does and stays, as !().
      if (m_Nodes[nChild].nKind == NODE_EMPTY && !bNegative) return nChild;
      return NewParent(node.nKind, {nChild}, node.nOffset);
    }
    default: return Fail(TRANSLATE_INNER_ANCHOR, node.nOffset, node.nLength);
  }
}

// A lowered sequence: nested ones flattened, nothing left out, one element
// standing alone.
int Translator::LowerSequence(const std::vector<int>& children) {
  std::vector<int> flat;
  for (int nChild : children) {
    const Node& child = m_Nodes[nChild];
    if (child.nKind == NODE_SEQUENCE)
      flat.insert(flat.end(), child.children.begin(), child.children.end());
    else if (child.nKind != NODE_EMPTY)
      flat.push_back(nChild);
  }
  if (flat.empty())
    return NewNode(NODE_EMPTY, children.empty() ? 0 : m_Nodes[children[0]].nOffset, 0);
  if (flat.size() == 1) return flat[0];
  const std::size_t nOffset = m_Nodes[flat[0]].nOffset;
  return NewParent(NODE_SEQUENCE, std::move(flat), nOffset);
}

// The dialect has no empty branch: the branches before the first empty
// one, then the empty text, then the rest, become an option over the first
// ones and a lazy option over the rest. Later empty branches add nothing.
int Translator::LowerAlternation(const std::vector<int>& branches, std::size_t nOffset) {
  std::vector<int> before;
  std::vector<int> after;
  bool bEmptySeen = false;
  for (int nBranch : branches) {
    const Node& branch = m_Nodes[nBranch];
    if (branch.nKind == NODE_EMPTY) {
      bEmptySeen = true;
      continue;
    }
    std::vector<int>& side = bEmptySeen ? after : before;
    if (branch.nKind == NODE_ALTERNATION)
      side.insert(side.end(), branch.children.begin(), branch.children.end());
    else
      side.push_back(nBranch);
  }
  auto alternation = [&](std::vector<int> side) {
    return side.size() == 1 ? side[0] : NewParent(NODE_ALTERNATION, std::move(side), nOffset);
  };
  if (!bEmptySeen) return alternation(before);
  const int nRest = after.empty() ? NewNode(NODE_EMPTY, nOffset, 0)
                                  : LowerOptional(alternation(after), true, false, nOffset, 1);
  if (nRest < 0 || before.empty()) return nRest;
  if (m_Nodes[nRest].nKind == NODE_EMPTY)
    return LowerOptional(alternation(before), false, false, nOffset, 1);
  before.push_back(nRest);
  return alternation(before);
}

// Counted repeats become copies of the operand: the required ones, then a
// loop, or options nested so that each further copy is tried first.
int Translator::LowerRepeat(int nChild, const Node& repeat) {
  const std::size_t nOffset = repeat.nOffset;
  const std::size_t nLength = repeat.nLength;
  if (m_Nodes[nChild].nKind == NODE_EMPTY || repeat.nMax == 0)
    return NewNode(NODE_EMPTY, nOffset, 0);
  const std::int32_t nMin = repeat.nMin;
  const std::int32_t nMax = repeat.nMax;
  if (nMin == 0 && nMax == 1) return LowerOptional(nChild, repeat.bLazy, false, nOffset, nLength);
  if (nMin == 0 && nMax == kUnbounded) return LowerStar(nChild, repeat.bLazy, nOffset, nLength);
  if (nMin == 1 && nMax == kUnbounded) return LowerPlus(nChild, repeat.bLazy, nOffset, nLength);
  if (nMin == 1 && nMax == 1) return nChild;
  const std::size_t nCopies = static_cast<std::size_t>(nMax == kUnbounded ? nMin + 1 : nMax);
  if (EstimateLength(nChild) > kMaxText / nCopies)
    return Fail(TRANSLATE_TOO_LARGE, nOffset, nLength);
  // Each optional copy nests inside the one before it.
  if (nMax != kUnbounded && nMax - nMin > kMaxNesting)
    return Fail(TRANSLATE_TOO_DEEP, nOffset, nLength);
  std::vector<int> elements(static_cast<std::size_t>(nMin), nChild);
  if (nMax == kUnbounded) {
    const int nLoop = LowerStar(nChild, repeat.bLazy, nOffset, nLength);
    if (nLoop < 0) return -1;
    elements.push_back(nLoop);
  } else if (nMax > nMin) {
    int nTail = LowerOptional(nChild, repeat.bLazy, true, nOffset, nLength);
    for (std::int32_t i = nMin + 1; i < nMax && nTail >= 0; ++i)
      nTail = LowerOptional(LowerSequence({nChild, nTail}), repeat.bLazy, true, nOffset, nLength);
    if (nTail < 0) return -1;
    elements.push_back(nTail);
  }
  return LowerSequence(elements);
}

// X? and X??. The dialect's '?' drops a pass that matched empty and tries
// the operand's further paths first: over what always can match empty the
// option adds nothing and goes; otherwise, for Perl, the operand must try
// its empty paths last.
int Translator::LowerOptional(int nChild, bool bLazy, bool bCounted, std::size_t nOffset,
                              std::size_t nLength) {
  if (nChild < 0) return -1;
  const Facts facts = FactsOf(nChild);
  int n = -1;
  if (!bLazy && facts.bNullable) {
    n = NewParent(NODE_MAYBE, {nChild}, nOffset);
  } else if (!facts.bMayConsume && !facts.bNullable) {
    // Only conditional empty paths: the option matches the empty text
    // either way, and sets no group a later path could see.
    return NewNode(NODE_EMPTY, nOffset, 0);
  } else {
    if (!bLazy && IsPerl() && facts.bMayEmpty && !facts.bOrdered)
      return Fail(TRANSLATE_EMPTY_FIRST, nOffset, nLength);
    n = NewRepeat(nChild, 0, 1, bLazy, nOffset);
  }
  m_Nodes[n].bCounted = bCounted;
  return n;
}

// X* and X*?. The dialect refuses a loop over what it counts as able to
// match empty, and drops passes that match empty at run time where Perl
// leaves the loop: the loop runs over the operand's paths that consume. A
// pass that consumes nothing ends Perl's loop, so an operand that never
// consumes makes one pass at most, an option; and a greedy loop whose
// operand first tries the empty text leaves at once, as a lazy one does.
// Otherwise Perl's greedy loop needs an operand that tries its empty paths
// last.
int Translator::LowerStar(int nChild, bool bLazy, std::size_t nOffset, std::size_t nLength) {
  const Facts facts = FactsOf(nChild);
  if (!facts.bMayConsume) return LowerOptional(nChild, bLazy, false, nOffset, nLength);
  if (!bLazy && IsPerl() && facts.bMayEmpty && !facts.bOrdered) {
    if (!facts.bEmptyFirst) return Fail(TRANSLATE_EMPTY_FIRST, nOffset, nLength);
    bLazy = true;
  }
  int nBody = nChild;
  if (facts.bDialectEmpty) {
    nBody = NonEmptyPaths(nChild, nOffset, nLength);
    if (Failed()) return -1;
    assert(nBody >= 0);
  }
  // A lazy loop tries a further pass only when what follows fails; one
  // that matched empty would come round again unchanged.
  if (bLazy && FactsOf(nBody).bMayEmpty) return Fail(TRANSLATE_EMPTY_LOOP, nOffset, nLength);
  return NewRepeat(nBody, 0, kUnbounded, bLazy, nOffset);
}

// X+ is X X*, for an operand that can match empty; else the dialect's own.
// One that never consumes makes a single pass.
int Translator::LowerPlus(int nChild, bool bLazy, std::size_t nOffset, std::size_t nLength) {
  const Facts facts = FactsOf(nChild);
  if (!facts.bMayConsume) return nChild;
  if (facts.bDialectEmpty || (facts.bMayEmpty && IsPerl() && !facts.bOrdered)) {
    const int nLoop = LowerStar(nChild, bLazy, nOffset, nLength);
    if (nLoop < 0) return -1;
    return LowerSequence({nChild, nLoop});
  }
  if (facts.bMayEmpty && bLazy) return Fail(TRANSLATE_EMPTY_LOOP, nOffset, nLength);
  return NewRepeat(nChild, 1, kUnbounded, bLazy, nOffset);
}

// The paths of the lowered node n that consume, in their order, as a
// lowered node; -1 with no error where there are none. The parts of a
// sequence that can match empty split it: A B is A's consuming paths then
// B, or else B's consuming paths. That needs A's empty paths to be
// unconditional and, for Perl, last.
int Translator::NonEmptyPaths(int n, std::size_t nLoopOffset, std::size_t nLoopLength) {
  const Node node = m_Nodes[n];
  const Facts facts = FactsOf(n);
  if (!facts.bMayEmpty) return n;
  switch (node.nKind) {
    case NODE_EMPTY:
    case NODE_LOOKAHEAD:
    case NODE_NEGATIVE_LOOKAHEAD: return -1;
    case NODE_BACKREF: return Fail(TRANSLATE_EMPTY_LOOP, node.nOffset, node.nLength);
    case NODE_GROUP:
    case NODE_MAYBE: {
      const int nContent = NonEmptyPaths(node.children[0], nLoopOffset, nLoopLength);
      if (nContent < 0 || node.nKind == NODE_MAYBE) return nContent;
      const int nGroup = NewParent(NODE_GROUP, {nContent}, node.nOffset);
      m_Nodes[nGroup].nGroup = node.nGroup;
      m_Nodes[nGroup].bHidden = node.bHidden;
      return nGroup;
    }
    case NODE_ALTERNATION: {
      std::vector<int> branches;
      for (int nChild : node.children) {
        const int nPaths = NonEmptyPaths(nChild, nLoopOffset, nLoopLength);
        if (Failed()) return -1;
        if (nPaths >= 0) branches.push_back(nPaths);
      }
      if (branches.empty()) return -1;
      return branches.size() == 1 ? branches[0]
                                  : NewParent(NODE_ALTERNATION, std::move(branches), node.nOffset);
    }
    case NODE_SEQUENCE: {
      const int nFirst = node.children[0];
      const Facts first = FactsOf(nFirst);
      if (first.bConditional || (IsPerl() && !first.bOrdered))
        return Fail(TRANSLATE_EMPTY_LOOP, nLoopOffset, nLoopLength);
      const std::vector<int> rest(node.children.begin() + 1, node.children.end());
      const int nRest = LowerSequence(rest);
      std::vector<int> branches;
      const int nFirstPaths = NonEmptyPaths(nFirst, nLoopOffset, nLoopLength);
      if (Failed()) return -1;
      if (nFirstPaths >= 0) branches.push_back(LowerSequence({nFirstPaths, nRest}));
      const int nRestPaths = NonEmptyPaths(nRest, nLoopOffset, nLoopLength);
      if (Failed()) return -1;
      if (nRestPaths >= 0) branches.push_back(nRestPaths);
      if (branches.empty()) return -1;
      return branches.size() == 1 ? branches[0]
                                  : NewParent(NODE_ALTERNATION, std::move(branches), node.nOffset);
    }
    case NODE_REPEAT: {
      const int nBody = node.children[0];
      if (node.nMin == 0 && node.nMax == 1) return NonEmptyPaths(nBody, nLoopOffset, nLoopLength);
      // A loop's consuming paths are its passes, one at least; its body
      // must not match empty, or a first pass could.
      if (FactsOf(nBody).bMayEmpty) return Fail(TRANSLATE_EMPTY_LOOP, nLoopOffset, nLoopLength);
      return NewRepeat(nBody, 1, kUnbounded, node.bLazy, node.nOffset);
    }
    default: return Fail(TRANSLATE_EMPTY_LOOP, nLoopOffset, nLoopLength);
  }
}

// No attempt starts at the end of a non-empty text in the dialect. Where the
// pattern can match the empty text there, and not surely at its start, the
// pattern gets a branch that matches empty one byte before the end: it
// selects the records the source selects there, and adds no match that
// consumes.
int Translator::LowerEndRule(int nRoot) {
  const Facts facts = FactsOf(nRoot);
  if (m_bAnchoredStart || !facts.bNullableEnd || (facts.bNullable && !m_bAnchoredEnd)) return nRoot;
  auto notAnyByte = [&]() {
    return NewParent(NODE_NEGATIVE_LOOKAHEAD, {NewSet(ByteSet(), true, 0, 0)}, 0);
  };
  const int nBody = m_bAnchoredEnd ? LowerSequence({nRoot, notAnyByte()}) : nRoot;
  m_bAnchoredEnd = false;
  const int nLastByte =
      NewParent(NODE_LOOKAHEAD, {LowerSequence({NewSet(ByteSet(), true, 0, 0), notAnyByte()})}, 0);
  return NewParent(NODE_ALTERNATION, {nBody, nLastByte}, 0);
}

// An upper bound of the text node n writes, capped past kMaxText.
std::size_t Translator::EstimateLength(int n) {
  if (m_Estimates.size() < m_Nodes.size()) m_Estimates.resize(m_Nodes.size(), 0);
  if (m_Estimates[n] != 0) return m_Estimates[n];
  const Node node = m_Nodes[n];
  std::size_t nLength = 4;
  if (node.nKind == NODE_SET) nLength = 80;
  for (int nChild : node.children) {
    nLength += EstimateLength(nChild) + 4;
    if (nLength > kMaxText) nLength = kMaxText + 1;
  }
  m_Estimates[n] = nLength;
  return nLength;
}

// ---------------------------------------------------------------------------
// Writing

Shape Translator::ShapeOf(int n) const {
  switch (m_Nodes[n].nKind) {
    case NODE_EMPTY: return SHAPE_NOTHING;
    case NODE_SEQUENCE: return SHAPE_SEQUENCE;
    case NODE_ALTERNATION: return SHAPE_ALTERNATION;
    case NODE_REPEAT: return SHAPE_REPEAT;
    case NODE_MAYBE: return ShapeOf(m_Nodes[n].children[0]);
    default: return SHAPE_ATOM;
  }
}

bool Translator::WrittenTooMuch() {
  if (m_Result.m_Text.size() <= kMaxText) return false;
  return Refuse(TRANSLATE_TOO_LARGE, 0, m_Source.size());
}

// Every group whose state changed since before is now uncertain, for nWhy.
void Translator::MarkChangedUncertain(const std::vector<GroupState>& before, TranslateError nWhy) {
  for (std::size_t g = 1; g < m_States.size(); ++g) {
    if (m_States[g] == before[g]) continue;
    m_States[g].bCertain = false;
    m_States[g].nWhyNot = nWhy;
  }
}

bool Translator::Write(int n) {
  if (WrittenTooMuch()) return false;
  const Node& node = m_Nodes[n];
  switch (node.nKind) {
    case NODE_EMPTY: return true;
    case NODE_SET: WriteSet(node); return true;
    case NODE_GROUP: return WriteGroup(n);
    case NODE_SEQUENCE: {
      const std::vector<int> children = node.children;
      for (int nChild : children)
        if (!Write(nChild)) return false;
      return true;
    }
    case NODE_ALTERNATION: return WriteAlternation(n);
    case NODE_REPEAT: return WriteRepeat(n);
    case NODE_BACKREF: return WriteBackReference(n);
    case NODE_LOOKAHEAD:
    case NODE_NEGATIVE_LOOKAHEAD: {
      const std::vector<GroupState> before = m_States;
      m_Result.m_Text += node.nKind == NODE_LOOKAHEAD ? "!!" : "!";
      if (!WriteAtom(node.children[0])) return false;
      // A look-ahead's groups are not back-referenced from behind it: after
      // a failed path the dialect can keep bounds a look-ahead set.
      MarkChangedUncertain(before, TRANSLATE_UNSET_BACKREF);
      return true;
    }
    case NODE_MAYBE: {
      // The source's option passed over its operand leaves its groups as
      // they were. Unset, a back-reference to them fails there, so only the
      // operand's paths count; set before, they may hold another value.
      const std::vector<GroupState> before = m_States;
      if (!Write(node.children[0])) return false;
      for (std::size_t g = 1; g < m_States.size(); ++g) {
        if (before[g].nCopy < 0) continue;
        if (m_States[g] == before[g]) continue;
        m_States[g].bCertain = false;
        m_States[g].nWhyNot = node.bCounted ? TRANSLATE_VARYING_BACKREF : TRANSLATE_UNSET_BACKREF;
      }
      return true;
    }
    default: assert(0); return Refuse(TRANSLATE_INNER_ANCHOR, node.nOffset, node.nLength);
  }
}

// n as one atom, in parentheses where it is not one.
bool Translator::WriteAtom(int n) {
  const Shape nShape = ShapeOf(n);
  if (nShape == SHAPE_ATOM) return Write(n);
  m_Result.m_Text += '(';
  if (!Write(n)) return false;
  m_Result.m_Text += ')';
  return true;
}

// n as a branch of an alternation: a repeat, or for the last branch also an
// alternation, whose right side nests.
bool Translator::WriteBranch(int n, bool bLast) {
  const Shape nShape = ShapeOf(n);
  if (nShape == SHAPE_SEQUENCE || (nShape == SHAPE_ALTERNATION && !bLast)) {
    m_Result.m_Text += '(';
    if (!Write(n)) return false;
    m_Result.m_Text += ')';
    return true;
  }
  return Write(n);
}

// Each branch starts from the groups as they stand before the alternation;
// behind it, a group is certain only where every branch left it alike.
bool Translator::WriteAlternation(int n) {
  const std::vector<int> branches = m_Nodes[n].children;
  const std::vector<GroupState> before = m_States;
  std::vector<GroupState> merged = before;
  for (std::size_t i = 0; i < branches.size(); ++i) {
    if (i > 0) m_Result.m_Text += '|';
    // An empty branch would end the alternation: the lowering leaves none.
    assert(ShapeOf(branches[i]) != SHAPE_NOTHING);
    m_States = before;
    if (!WriteBranch(branches[i], i + 1 == branches.size())) return false;
    for (std::size_t g = 1; g < m_States.size(); ++g) {
      if (i == 0) {
        merged[g] = m_States[g];
      } else if (!(merged[g] == m_States[g])) {
        if (m_States[g].nCopy > merged[g].nCopy) merged[g].nCopy = m_States[g].nCopy;
        merged[g].bCertain = false;
        merged[g].nWhyNot = TRANSLATE_UNSET_BACKREF;
      }
    }
  }
  m_States = merged;
  return true;
}

bool Translator::WriteGroup(int n) {
  const Node node = m_Nodes[n];
  const std::uint32_t nDialect = m_nDialectGroups++;
  // A group in a negative look-ahead is never set behind it.
  if (!node.bHidden) m_Result.m_Groups[node.nGroup - 1].push_back(nDialect);
  m_States[node.nGroup].bOpen = true;
  m_Result.m_Text += '{';
  if (!Write(node.children[0])) return false;
  m_Result.m_Text += '}';
  GroupState& state = m_States[node.nGroup];
  state.nCopy = nDialect;
  state.bCertain = true;
  state.bOpen = false;
  return true;
}

bool Translator::WriteRepeat(int n) {
  const Node node = m_Nodes[n];
  const std::vector<GroupState> before = m_States;
  if (!WriteAtom(node.children[0])) return false;
  m_Result.m_Text += node.nMin == 0 && node.nMax == 1 ? '?' : node.nMin == 0 ? '*' : '+';
  if (node.bLazy) m_Result.m_Text += '?';
  if (node.nMin == 0)
    MarkChangedUncertain(before,
                         node.bCounted ? TRANSLATE_VARYING_BACKREF : TRANSLATE_UNSET_BACKREF);
  return true;
}

// \ and the dialect number of the copy that holds the group's value here,
// which every path must have passed.
bool Translator::WriteBackReference(int n) {
  const Node& node = m_Nodes[n];
  const GroupState& state = m_States[node.nGroup];
  if (state.bOpen || state.nCopy < 0)
    return Refuse(TRANSLATE_UNSET_BACKREF, node.nOffset, node.nLength);
  if (!state.bCertain) return Refuse(state.nWhyNot, node.nOffset, node.nLength);
  m_Result.m_Text += '\\';
  m_Result.m_Text += std::to_string(state.nCopy);
  m_nBackrefEnd = m_Result.m_Text.size();
  return true;
}

// A literal byte; a digit right behind a back-reference would extend its
// number, so it goes in a set.
void Translator::WriteByte(int c) {
  static constexpr std::string_view kSpecial = "{}!|()[].*+?\\^$";
  std::string& text = m_Result.m_Text;
  if (IsDigit(c) && text.size() == m_nBackrefEnd) {
    text += '[';
    text += static_cast<char>(c);
    text += ']';
    return;
  }
  if (kSpecial.find(static_cast<char>(c)) != std::string_view::npos) text += '\\';
  text += static_cast<char>(c);
}

// The first byte of a set's item: the bytes that would close the set, begin
// an escape, negate it or make a range stand behind a backslash.
void Translator::WriteSetItemStart(int c) {
  if (c == ']' || c == '\\' || c == '^' || c == '-') m_Result.m_Text += '\\';
  m_Result.m_Text += static_cast<char>(c);
}

// A set, written so that lowercasing the text lowercases its members: ranges
// are split where the letters begin and end. The NUL byte, which ends every
// text, is left out.
void Translator::WriteSet(const Node& node) {
  ByteSet set = node.set;
  set.Remove(0);
  const int nCount = set.Count();
  std::string& text = m_Result.m_Text;
  bool bNegated = node.bNegated;
  if (nCount == (bNegated ? 0 : 255)) {
    text += '.';
    return;
  }
  if (nCount == (bNegated ? 255 : 0)) {
    // Nothing matches: the complement of every byte, which consumes where
    // it matches, as a set does, so that a loop over it compiles.
    set.AddRange(1, 255);
    bNegated = true;
  }
  if (nCount == 1 && !bNegated) {
    for (int c = 1; c < 256; ++c)
      if (set.Has(c)) WriteByte(c);
    return;
  }
  text += bNegated ? "[^" : "[";
  auto isBoundary = [](int c) { return c == 'A' || c == 'Z' + 1 || c == 'a' || c == 'z' + 1; };
  for (int c = 1; c < 256;) {
    if (!set.Has(c)) {
      ++c;
      continue;
    }
    int chLast = c;
    while (chLast + 1 < 256 && set.Has(chLast + 1) && !isBoundary(chLast + 1)) ++chLast;
    // A range cannot end at ']', which would close the set.
    if (chLast == ']' && chLast > c) --chLast;
    WriteSetItemStart(c);
    if (chLast == c + 1) {
      WriteSetItemStart(chLast);
    } else if (chLast > c) {
      text += '-';
      text += static_cast<char>(chLast);
    }
    c = chLast + 1;
  }
  text += ']';
}

// The translation must compile within the compiler's default limits.
bool Translator::CheckCompiles() {
  CPattern compiled;
  const ParseError nError = compiled.Parse(m_Result.m_Text, true);
  if (nError == PARSE_OK) {
    assert(compiled.m_nParsedLength == static_cast<std::int64_t>(m_Result.m_Text.size()));
    return true;
  }
  assert(nError == PARSE_TOO_DEEP || nError == PARSE_OUT_OF_MEMORY);
  if (nError == PARSE_TOO_DEEP) return Refuse(TRANSLATE_TOO_DEEP, 0, m_Source.size());
  return Refuse(TRANSLATE_TOO_LARGE, 0, m_Source.size());
}

void Translator::Run() {
  m_GroupContent.push_back(-1);
  m_Referenced.push_back(false);
  m_Closed.push_back(false);
  if (IsPerl() && LookingAt("(?i)")) {
    m_Result.m_bIgnoreCase = true;
    m_nPos = 4;
  }
  m_nRoot = ParseAlternation(0);
  if (m_nRoot < 0) return;
  if (!AtEnd()) {
    Fail(TRANSLATE_BAD_SYNTAX, m_nPos, IsBasic() ? 2 : 1);
    return;
  }
  m_bMisleadsGnu = !IsPerl() && MisleadsGnuBackrefs(m_nRoot);
  if (!CheckReferences(m_nRoot) || !TakeEdges() || !CheckLeftovers(m_nRoot)) return;
  // The ends came off in place: what was learnt of the nodes before is stale.
  for (Node& node : m_Nodes) node.bFactsKnown = false;
  m_Result.m_Groups.resize(m_nGroups);
  m_States.resize(m_nGroups + 1);
  int nRoot = Lower(m_nRoot, false);
  if (nRoot < 0) return;
  nRoot = LowerEndRule(nRoot);
  if (EstimateLength(nRoot) > kMaxText) {
    Fail(TRANSLATE_TOO_LARGE, 0, m_Source.size());
    return;
  }
  if (m_bAnchoredStart) m_Result.m_Text += '^';
  if (!Write(nRoot)) return;
  if (m_bAnchoredEnd) m_Result.m_Text += '$';
  CheckCompiles();
}

}  // namespace

const char* GetTranslateErrorName(std::int32_t nError) {
  switch (nError) {
#define PATTERN_TRANSLATE_NAME(code, name, text) \
  case code: return #name;
    PATTERN_TRANSLATE_ERRORS(PATTERN_TRANSLATE_NAME)
#undef PATTERN_TRANSLATE_NAME
    default: return "TRANSLATE_UNKNOWN";
  }
}

const char* DescribeTranslateError(std::int32_t nError) {
  switch (nError) {
#define PATTERN_TRANSLATE_TEXT(code, name, text) \
  case code: return text;
    PATTERN_TRANSLATE_ERRORS(PATTERN_TRANSLATE_TEXT)
#undef PATTERN_TRANSLATE_TEXT
    default: return "unknown error";
  }
}

TranslateError Translate(std::string_view source, Syntax syntax, TranslateResult* pResult,
                         std::uint32_t nFlags) {
  assert(pResult != nullptr && "pResult");
  if (pResult == nullptr) return TRANSLATE_BAD_SYNTAX;
  TranslateResult& result = *pResult;
  if (syntax < SYNTAX_DIALECT || syntax > SYNTAX_PERL) {
    result = TranslateResult();
    result.m_nError = TRANSLATE_BAD_SYNTAX;
    return result.m_nError;
  }
  try {
    result = TranslateResult();
    if (syntax == SYNTAX_DIALECT) {
      result.m_Text = std::string(source);
      return TRANSLATE_OK;
    }
    Translator translator(source, syntax, nFlags, result);
    translator.Run();
  } catch (const std::bad_alloc&) {
    result.m_nError = TRANSLATE_OUT_OF_MEMORY;
    result.m_nErrorOffset = -1;
  }
  if (result.m_nError != TRANSLATE_OK) {
    // What was written before the error is no pattern.
    std::string().swap(result.m_Text);
    std::vector<std::vector<std::uint32_t>>().swap(result.m_Groups);
  }
  return result.m_nError;
}

std::string FormatTranslateError(const TranslateResult& result) {
  std::string line;
  if (result.m_nErrorOffset >= 0) {
    line = "'" + result.m_Construct + "' at byte " + std::to_string(result.m_nErrorOffset) + ": ";
  }
  return line + DescribeTranslateError(result.m_nError);
}

Bool32 GetSourceGroup(const TranslateResult& result, const CMatchContext& context,
                      std::uint32_t nGroup, const char** ppszStart, const char** ppszEnd) {
  *ppszStart = *ppszEnd = nullptr;
  if (nGroup == 0 || nGroup > result.m_Groups.size()) return false;
  const std::vector<std::uint32_t>& copies = result.m_Groups[nGroup - 1];
  for (std::size_t i = copies.size(); i-- > 0;) {
    if (copies[i] >= context.m_nGroups) continue;
    const char* szStart = nullptr;
    const char* szEnd = nullptr;
    context.GetGroup(copies[i], &szStart, &szEnd);
    if (szStart != nullptr && szEnd != nullptr) {
      *ppszStart = szStart;
      *ppszEnd = szEnd;
      return true;
    }
  }
  return false;
}

}  // namespace pattern
