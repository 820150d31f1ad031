// Building the plan. The compiled program is read back into the constructs
// its templates came from, a tree of nodes; the tree is simplified where no
// result can change, and written out as the run-time program, with what the
// plan learns about where matches begin and what they must hold.
//
// The rewrites, each exact for what a caller observes:
// - Parentheses lose their OP_CALL and OP_RETURN, which only pass a failure
//   on.
// - A greedy loop or '?' whose every pass consumes a byte needs no slot and
//   no OP_FAIL_IF_SAME, which could never fire:
//     s OP_PUSH_POS, s+1 OP_CALL s+4, s+2 OP_POP_POS, s+3 OP_JUMP e, s+4 X
//   and a loop's back edge OP_JUMP s behind X.
// - (S+)* becomes S*, and S* S* becomes S*, for one byte test S: the ends
//   they try are the same, longest first, the later ones only repeated.
//   A repeated end fails again unless a failed path leaves bounds that a
//   later one reads, which only a group inside a negation or a
//   back-reference inside its own group can do; so not in programs with
//   either.
// - Alternatives that begin with the same literal bytes share them, a
//   prefix tree, where that keeps the order of the paths (SharePrefixes).
// - A one-byte loop gives back nothing where no path behind it can take a
//   byte it consumes (MarkLoops); a pass given back could only fail.
//
// A path given up inside a group leaves the bounds its OP_GROUP_END set
// until the group's start is backtracked over, and a back-reference inside
// that group reads them. So where a program has such a back-reference, no
// rewrite drops or merges work that may run a group's end: tests merge only
// where they are disjoint, nothing collapses, and a loop gives back every
// pass unless the byte it is left for, or every byte that could follow it,
// comes before any group's end. The prefix tree shares tests only, which
// run no group's end.

#include "pattern/plan.h"

#include <algorithm>
#include <cstring>

#include "pattern/bytes.h"
#include "pattern/control_flow.h"
#include "pattern/templates.h"

namespace pattern {
namespace {

// Bytes as a set's map holds them: bit c % 8 of byte c / 8 for byte c.
struct ByteMap {
  unsigned char bits[32];

  bool Holds(unsigned c) const { return (bits[c >> 3] >> (c & 7)) & 1; }
  // Whether a byte is in both; the loops run whole, so that they vectorize.
  bool Meets(const ByteMap& other) const {
    unsigned char nCommon = 0;
    for (unsigned i = 0; i < 32; ++i)
      nCommon = static_cast<unsigned char>(nCommon | (bits[i] & other.bits[i]));
    return nCommon != 0;
  }
  void Add(const ByteMap& other) {
    for (unsigned i = 0; i < 32; ++i) bits[i] = static_cast<unsigned char>(bits[i] | other.bits[i]);
  }
  void Remove(unsigned c) {
    bits[c >> 3] = static_cast<unsigned char>(bits[c >> 3] & ~(1u << (c & 7)));
  }
};

// The bytes but the terminator that a one-byte test consumes.
ByteMap MapOf(const Instruction& test) {
  ByteMap map;
  switch (test.nType) {
    case OP_CHAR:
      std::memset(map.bits, 0, sizeof map.bits);
      map.bits[test.nArg >> 3] = static_cast<unsigned char>(1u << (test.nArg & 7));
      break;
    case OP_SET:
    case OP_NOT_SET:
      std::memcpy(map.bits, SetMapByte(&test, 0), sizeof map.bits);
      if (test.nType == OP_NOT_SET)
        for (unsigned char& nBits : map.bits) nBits = static_cast<unsigned char>(~nBits);
      break;
    default: std::memset(map.bits, 0xFF, sizeof map.bits); break;  // OP_ANY
  }
  map.Remove(0);
  return map;
}

enum class NodeKind : std::uint8_t {
  kSequence,  // its items, from nFirst along nNext
  kTest,      // the one-byte test at nRecord of the compiled program, or of the
              // records made by a rewrite where bMade
  kBackReference,
  kAlternation,  // its alternatives, sequences, from nFirst along nNext
  kGreedy,       // a loop (bLoop) or '?' over the sequence nFirst, slot nArg
  kLazyLoop,     // over nFirst, slot nArg
  kLazyOptional,
  kCapture,   // group nArg around the sequence nFirst
  kNegation,  // of the sequence nFirst, slots nArg and nArg + 1
};

struct Node {
  NodeKind nKind = NodeKind::kSequence;
  bool bLoop = false;
  bool bMade = false;
  std::int32_t nRecord = -1;
  std::int32_t nArg = 0;
  std::int32_t nFirst = -1;
  std::int32_t nNext = -1;
};

// Reads a compiled program back into nodes. Every construct ends where a
// jump of its template says, but for a capture, which ends at its
// OP_GROUP_END, and parentheses, which leave no end behind.
class Reader {
 public:
  Reader(const GrowableArray<Instruction>& program, GrowableArray<Node>& nodes)
      : m_pProgram(program.GetData()),
        m_nCount(static_cast<std::int32_t>(program.GetCount())),
        m_Nodes(nodes) {}

  // The body, as one sequence; -1 when the program is not what the
  // compiler emits or memory ran out.
  std::int32_t ReadBody() {
    std::int32_t i = frame::kBody;
    const std::int32_t nBody = ReadSequence(i, m_nCount - 1, -1);
    return m_bFailed || i != m_nCount - 1 ? -1 : nBody;
  }

 private:
  bool Is(std::int32_t i, std::uint32_t nType) const {
    return i >= 0 && i < m_nCount && m_pProgram[i].nType == nType;
  }
  bool Is(std::int32_t i, std::uint32_t nType, std::int32_t nArg) const {
    return Is(i, nType) && m_pProgram[i].nArg == nArg;
  }
  std::int32_t Arg(std::int32_t i) const { return m_pProgram[i].nArg; }

  std::int32_t NewNode(NodeKind nKind) {
    const std::size_t n = m_Nodes.GetCount();
    if (!m_Nodes.SetCount(n + 1)) {
      m_bFailed = true;
      return -1;
    }
    m_Nodes[n] = Node();
    m_Nodes[n].nKind = nKind;
    return static_cast<std::int32_t>(n);
  }

  // Whether an alternation's head stands at r; *pEnd receives the end of
  // its chain.
  bool IsAlternationHead(std::int32_t r, std::int32_t* pEnd) const {
    if (!Is(r + alternation::kPushPos, OP_PUSH_POS) ||
        !Is(r + alternation::kCall, OP_CALL, r + alternation::kLeft) ||
        !Is(r + alternation::kPopPos, OP_POP_POS) || !Is(r + alternation::kToRight, OP_JUMP))
      return false;
    const std::int32_t j = Arg(r + alternation::kToRight) - 1;
    if (j <= r || !Is(j, OP_JUMP)) return false;
    *pEnd = Arg(j);
    return true;
  }

  // The items from i up to nEnd, or up to the OP_GROUP_END of group nGroup
  // when it is not -1, as a sequence; i is left where the items stop.
  std::int32_t ReadSequence(std::int32_t& i, std::int32_t nEnd, std::int32_t nGroup) {
    const std::int32_t nSequence = NewNode(NodeKind::kSequence);
    std::int32_t nLast = -1;
    while (!m_bFailed && i < nEnd && !(nGroup >= 0 && Is(i, OP_GROUP_END, nGroup))) {
      const std::int32_t nItem = ReadItem(i, nEnd);
      if (nItem < 0) continue;  // parentheses, or a failure
      if (nLast < 0)
        m_Nodes[nSequence].nFirst = nItem;
      else
        m_Nodes[nLast].nNext = nItem;
      nLast = nItem;
    }
    if (i > nEnd) m_bFailed = true;
    return m_bFailed ? -1 : nSequence;
  }

  // One construct from i, with i left behind it; -1 for parentheses, which
  // leave no node.
  std::int32_t ReadItem(std::int32_t& i, std::int32_t nEnd) {
    const std::uint32_t nType = m_pProgram[i].nType;
    std::int32_t e = 0;
    switch (nType) {
      case OP_CHAR:
      case OP_ANY:
      case OP_SET:
      case OP_NOT_SET:
      case OP_BACKREF: {
        const std::int32_t n =
            NewNode(nType == OP_BACKREF ? NodeKind::kBackReference : NodeKind::kTest);
        if (n >= 0) m_Nodes[n].nRecord = i;
        i += GetRecordCount(nType);
        return n;
      }
      case OP_NOP: ++i; return -1;
      case OP_CALL:
        if (Is(i, OP_CALL, i + parens::kBody) && Is(i + parens::kReturn, OP_RETURN)) {
          i += parens::kBody;
          return -1;
        }
        break;
      case OP_PUSH_POS:
        if (IsAlternationHead(i, &e)) return ReadAlternation(i, e);
        if (Is(i + lazy_optional::kCallRest, OP_CALL) &&
            Is(i + lazy_optional::kPopPos, OP_POP_POS)) {
          e = Arg(i + lazy_optional::kCallRest);
          return ReadOperand(i, NodeKind::kLazyOptional, 0, i + lazy_optional::kBody, e, e);
        }
        break;
      case OP_PUSH_SLOT: return ReadSlotLoop(i, nEnd);
      case OP_PUSH_GROUP: return ReadCapture(i);
      case OP_SAVE_POS:
        if (Is(i + negation::kSaveDepth, OP_SAVE_DEPTH, Arg(i) + 1) &&
            Is(i + negation::kCall, OP_CALL, i + negation::kOperand) &&
            Is(i + negation::kExit, OP_JUMP)) {
          e = Arg(i + negation::kExit);
          return ReadOperand(i, NodeKind::kNegation, Arg(i), i + negation::kOperand,
                             e - negation::kTail, e);
        }
        break;
      default: break;
    }
    m_bFailed = true;
    return -1;
  }

  // A node of nKind over the sequence [nFrom, nTo), with i moved to nAfter.
  std::int32_t ReadOperand(std::int32_t& i, NodeKind nKind, std::int32_t nArg, std::int32_t nFrom,
                           std::int32_t nTo, std::int32_t nAfter) {
    const std::int32_t n = NewNode(nKind);
    if (n < 0 || nTo < nFrom || nAfter > m_nCount) {
      m_bFailed = true;
      return -1;
    }
    m_Nodes[n].nArg = nArg;
    std::int32_t j = nFrom;
    const std::int32_t nOperand = ReadSequence(j, nTo, -1);
    if (nOperand < 0 || j != nTo) {
      m_bFailed = true;
      return -1;
    }
    m_Nodes[n].nFirst = nOperand;
    i = nAfter;
    return n;
  }

  // A chain X1|X2|...|Xn, read level by level: each level's right side is
  // the next level when it begins with a head that ends where this does.
  std::int32_t ReadAlternation(std::int32_t& r, std::int32_t e) {
    const std::int32_t n = NewNode(NodeKind::kAlternation);
    std::int32_t nLast = -1;
    auto append = [&](std::int32_t nAlternative) {
      if (nLast < 0)
        m_Nodes[n].nFirst = nAlternative;
      else
        m_Nodes[nLast].nNext = nAlternative;
      nLast = nAlternative;
    };
    for (;;) {
      const std::int32_t j = Arg(r + alternation::kToRight) - 1;
      std::int32_t i = r + alternation::kLeft;
      const std::int32_t nLeft = ReadSequence(i, j, -1);
      if (n < 0 || nLeft < 0 || i != j) {
        m_bFailed = true;
        return -1;
      }
      append(nLeft);
      std::int32_t eNext = 0;
      if (IsAlternationHead(j + 1, &eNext) && eNext == e) {
        r = j + 1;
        continue;
      }
      i = j + 1;
      const std::int32_t nRight = ReadSequence(i, e, -1);
      if (nRight < 0 || i != e) {
        m_bFailed = true;
        return -1;
      }
      append(nRight);
      r = e;
      return n;
    }
  }

  // The greedy loop and '?', and the lazy loop, which begin alike.
  std::int32_t ReadSlotLoop(std::int32_t& s, std::int32_t nEnd) {
    const std::int32_t k = Arg(s);
    if (!Is(s + greedy::kSavePos, OP_SAVE_POS, k) || !Is(s + greedy::kPushPos, OP_PUSH_POS)) {
      m_bFailed = true;
      return -1;
    }
    if (Is(s + greedy::kCall, OP_CALL, s + greedy::kBody) && Is(s + greedy::kPopPos, OP_POP_POS) &&
        Is(s + greedy::kPopSlot, OP_POP_SLOT, k) && Is(s + greedy::kExit, OP_JUMP)) {
      const std::int32_t e = Arg(s + greedy::kExit);
      const bool bLoop = Is(e - 1, OP_JUMP, s);
      const std::int32_t f = bLoop ? e - 2 : e - 1;
      if (e > nEnd || !Is(f + greedy::kFailIfSame, OP_FAIL_IF_SAME, k)) {
        m_bFailed = true;
        return -1;
      }
      const std::int32_t n = ReadOperand(s, NodeKind::kGreedy, k, s + greedy::kBody, f, e);
      if (n >= 0) m_Nodes[n].bLoop = bLoop;
      return n;
    }
    if (Is(s + lazy_loop::kCallRest, OP_CALL) && Is(s + lazy_loop::kPopPos, OP_POP_POS) &&
        Is(s + lazy_loop::kCallPass, OP_CALL, s + lazy_loop::kBody) &&
        Is(s + lazy_loop::kPopSlot, OP_POP_SLOT, k) && Is(s + lazy_loop::kReturn, OP_RETURN)) {
      const std::int32_t e = Arg(s + lazy_loop::kCallRest);
      const std::int32_t f = e - 2;
      if (e > nEnd || !Is(f + lazy_loop::kFailIfSame, OP_FAIL_IF_SAME, k) ||
          !Is(f + lazy_loop::kBackEdge, OP_JUMP, s)) {
        m_bFailed = true;
        return -1;
      }
      return ReadOperand(s, NodeKind::kLazyLoop, k, s + lazy_loop::kBody, f, e);
    }
    m_bFailed = true;
    return -1;
  }

  std::int32_t ReadCapture(std::int32_t& i) {
    const std::int32_t g = Arg(i);
    if (!Is(i + capture::kGroupStart, OP_GROUP_START, g) ||
        !Is(i + capture::kCall, OP_CALL, i + capture::kBody) ||
        !Is(i + capture::kPopGroup, OP_POP_GROUP, g) || !Is(i + capture::kReturn, OP_RETURN)) {
      m_bFailed = true;
      return -1;
    }
    const std::int32_t n = NewNode(NodeKind::kCapture);
    std::int32_t j = i + capture::kBody;
    const std::int32_t nBody = ReadSequence(j, m_nCount - 1, g);
    if (n < 0 || nBody < 0 || !Is(j, OP_GROUP_END, g)) {
      m_bFailed = true;
      return -1;
    }
    m_Nodes[n].nArg = g;
    m_Nodes[n].nFirst = nBody;
    i = j + 1;
    return n;
  }

  const Instruction* m_pProgram;
  std::int32_t m_nCount;
  GrowableArray<Node>& m_Nodes;
  bool m_bFailed = false;
};

// The tree, its rewrites and what it tells about matches.
class Tree {
 public:
  Tree(const GrowableArray<Instruction>& source, GrowableArray<Node>& nodes)
      : m_Source(source), m_Nodes(nodes) {}

  Node& operator[](std::int32_t n) { return m_Nodes[static_cast<std::size_t>(n)]; }

  const Instruction& Record(std::int32_t n) {
    const Node& node = (*this)[n];
    return (node.bMade ? m_Made : m_Source)[static_cast<std::size_t>(node.nRecord)];
  }

  // X1|X2|...|Xn over one byte test each becomes one set: it consumes the
  // same bytes, and where two tests take the same byte, the later one
  // would only try that byte again, which fails again but where a group
  // inside a negation leaves bounds behind; bDisjointOnly then. False when
  // memory runs out.
  bool MergeTests(std::int32_t n, bool bDisjointOnly) {
    for (std::int32_t c = (*this)[n].nFirst; c >= 0; c = (*this)[c].nNext)
      if (!MergeTests(c, bDisjointOnly)) return false;
    return (*this)[n].nKind != NodeKind::kAlternation || MergeAlternatives(n, bDisjointOnly);
  }

  // MergeTests for the alternation n alone.
  bool MergeAlternatives(std::int32_t n, bool bDisjointOnly) {
    Node& node = (*this)[n];
    ByteMap union_ = {};
    for (std::int32_t c = node.nFirst; c >= 0; c = (*this)[c].nNext) {
      const std::int32_t t = OnlyTest(c);
      if (t < 0 || (Record(t).nType == OP_CHAR && Record(t).nArg == 0)) return true;
      const ByteMap map = MapOf(Record(t));
      if (bDisjointOnly && union_.Meets(map)) return true;
      union_.Add(map);
    }
    const std::size_t nAt = m_Made.GetCount();
    if (!m_Made.SetCount(nAt + static_cast<std::size_t>(GetRecordCount(OP_SET)))) return false;
    Instruction* pSet = &m_Made[nAt];
    *pSet = {OP_SET, 0};
    std::memcpy(SetMapByte(pSet, 0), union_.bits, sizeof union_.bits);
    node.nKind = NodeKind::kTest;
    node.bMade = true;
    node.nRecord = static_cast<std::int32_t>(nAt);
    node.nFirst = -1;
    return true;
  }

  // In every sequence under node n, alternatives that begin with the same
  // literal byte share it, and the literal bytes after it that they all
  // begin with, in front of an alternation of what follows in each: a
  // prefix tree, so that (alpha)|(alps)|(beta) becomes alp((ha)|s)|(beta).
  // The paths tried stay those of the program as compiled, in its order.
  // An alternative moves up to join an earlier one only past alternatives
  // whose first test cannot take its byte: wherever it can match, those
  // fail at their first test and run nothing. A set that holds the byte,
  // or anything but a one-byte test (nothing, a loop, a group), stops it.
  // The shared tests run once where they ran once for each alternative,
  // and nothing else runs between, so no group's end is dropped or merged.
  // A path through the tree keeps two stack entries for each level where
  // its branch is not the last, where the chain kept two at most: a stack
  // limit may come sooner than as compiled. False when memory runs out.
  bool SharePrefixes(std::int32_t n, bool bDisjointOnly) {
    for (std::int32_t c = (*this)[n].nFirst; c >= 0; c = (*this)[c].nNext)
      if (!SharePrefixes(c, bDisjointOnly)) return false;
    if ((*this)[n].nKind != NodeKind::kSequence) return true;
    std::int32_t nPrevious = -1;
    for (std::int32_t c = (*this)[n].nFirst; c >= 0; nPrevious = c, c = (*this)[c].nNext) {
      if ((*this)[c].nKind != NodeKind::kAlternation) continue;
      if (!ShareFirstBytes(c, 0, bDisjointOnly)) return false;
      // One alternative left: its items stand in the alternation's place.
      const std::int32_t a = (*this)[c].nFirst;
      if ((*this)[a].nNext >= 0 || (*this)[a].nFirst < 0) continue;
      std::int32_t nLast = (*this)[a].nFirst;
      while ((*this)[nLast].nNext >= 0) nLast = (*this)[nLast].nNext;
      (*this)[nLast].nNext = (*this)[c].nNext;
      (nPrevious < 0 ? (*this)[n].nFirst : (*this)[nPrevious].nNext) = (*this)[a].nFirst;
      c = nLast;
    }
    return true;
  }

  // Whether every path through node n consumes a byte. A back-reference
  // and a negation may match the empty text whatever their operands.
  bool Consumes(std::int32_t n) {
    const Node& node = (*this)[n];
    switch (node.nKind) {
      case NodeKind::kTest: return true;
      case NodeKind::kSequence:
        for (std::int32_t c = node.nFirst; c >= 0; c = (*this)[c].nNext)
          if (Consumes(c)) return true;
        return false;
      case NodeKind::kAlternation:
        for (std::int32_t c = node.nFirst; c >= 0; c = (*this)[c].nNext)
          if (!Consumes(c)) return false;
        return true;
      case NodeKind::kCapture: return Consumes(node.nFirst);
      default: return false;
    }
  }

  // Whether a back-reference under node n names a group that is open
  // around it; bOpen holds the groups of the captures above n.
  bool ReadsOwnGroup(std::int32_t n, GrowableArray<bool>& bOpen) {
    const Node& node = (*this)[n];
    if (node.nKind == NodeKind::kBackReference)
      return bOpen[static_cast<std::size_t>(Record(n).nArg)];
    if (node.nKind == NodeKind::kCapture) bOpen[static_cast<std::size_t>(node.nArg)] = true;
    bool bReads = false;
    for (std::int32_t c = node.nFirst; c >= 0 && !bReads; c = (*this)[c].nNext)
      bReads = ReadsOwnGroup(c, bOpen);
    if (node.nKind == NodeKind::kCapture) bOpen[static_cast<std::size_t>(node.nArg)] = false;
    return bReads;
  }

  // The one byte test that makes up the sequence n, or -1.
  std::int32_t OnlyTest(std::int32_t n) {
    const std::int32_t c = (*this)[n].nFirst;
    return c >= 0 && (*this)[c].nNext < 0 && (*this)[c].nKind == NodeKind::kTest ? c : -1;
  }

  bool SameTest(std::int32_t a, std::int32_t b) {
    const Instruction& x = Record(a);
    const Instruction& y = Record(b);
    if (x.nType != y.nType) return false;
    if (GetRecordCount(x.nType) == 1)
      return GetOperandKind(x.nType) == OPERAND_NONE || x.nArg == y.nArg;
    return std::memcmp(&x + 1, &y + 1, kSetMapRecords * sizeof(Instruction)) == 0;
  }

  // The test a greedy loop repeats, where the loop is S* for a test S.
  std::int32_t LoopTest(std::int32_t n) {
    const Node& node = (*this)[n];
    return node.nKind == NodeKind::kGreedy && node.bLoop ? OnlyTest(node.nFirst) : -1;
  }

  // (S+)* to S*, and S* S* to S*, from the leaves up.
  void Collapse(std::int32_t n) {
    Node& node = (*this)[n];
    for (std::int32_t c = node.nFirst; c >= 0; c = (*this)[c].nNext) Collapse(c);
    if (node.nKind == NodeKind::kGreedy && node.bLoop) {
      // The body S S*: keep S alone.
      const std::int32_t s = (*this)[node.nFirst].nFirst;
      const std::int32_t loop = s >= 0 ? (*this)[s].nNext : -1;
      if (s >= 0 && (*this)[s].nKind == NodeKind::kTest && loop >= 0 && (*this)[loop].nNext < 0 &&
          LoopTest(loop) >= 0 && SameTest(s, LoopTest(loop)))
        (*this)[s].nNext = -1;
    }
    if (node.nKind == NodeKind::kSequence) {
      for (std::int32_t c = node.nFirst; c >= 0;) {
        const std::int32_t d = (*this)[c].nNext;
        if (d >= 0 && LoopTest(c) >= 0 && LoopTest(d) >= 0 && SameTest(LoopTest(c), LoopTest(d)))
          (*this)[c].nNext = (*this)[d].nNext;
        else
          c = d;
      }
    }
  }

 private:
  // The alternatives of a prefix tree's level that begin alike, in the
  // order of the first: nFirst along nNext to nLast; nByte is the literal
  // byte they begin with, or -1 for a lone alternative that begins
  // otherwise.
  struct Branch {
    std::int32_t nFirst;
    std::int32_t nLast;
    std::int32_t nByte;
  };
  // Levels deeper than this are left as they are, which keeps the
  // recursion of this and of every later walk of the tree short.
  static constexpr int kMaxLevels = 64;
  // How many branches back an alternative looks for its byte.
  static constexpr std::size_t kMaxLookBack = 64;

  std::int32_t NewNode(NodeKind nKind) {
    const std::size_t n = m_Nodes.GetCount();
    if (!m_Nodes.SetCount(n + 1)) return -1;
    m_Nodes[n] = Node();
    m_Nodes[n].nKind = nKind;
    return static_cast<std::int32_t>(n);
  }

  // The byte of the literal test node n, or -1.
  std::int32_t LiteralByte(std::int32_t n) {
    if (n < 0 || (*this)[n].nKind != NodeKind::kTest) return -1;
    const Instruction& test = Record(n);
    return test.nType == OP_CHAR && test.nArg != 0 ? test.nArg : -1;
  }

  // Whether the sequence n may match at a place whose byte is c: false
  // only where it begins with a one-byte test that cannot take c.
  bool MayBeginWith(std::int32_t n, std::int32_t c) {
    const std::int32_t t = (*this)[n].nFirst;
    if (t < 0 || (*this)[t].nKind != NodeKind::kTest) return true;
    return MapOf(Record(t)).Holds(static_cast<unsigned>(c));
  }

  // Sorts the alternatives of the alternation n into branches, each where
  // its first alternative stood, and makes each branch of more than one a
  // sequence: their shared bytes, then the alternation of their rests.
  bool ShareFirstBytes(std::int32_t n, int nLevel, bool bDisjointOnly) {
    if (nLevel == kMaxLevels) return true;
    const std::size_t nBase = m_Branches.GetCount();
    for (std::int32_t a = (*this)[n].nFirst; a >= 0;) {
      const std::int32_t nFollowing = (*this)[a].nNext;
      (*this)[a].nNext = -1;
      const std::int32_t nByte = LiteralByte((*this)[a].nFirst);
      const std::size_t nCount = m_Branches.GetCount();
      std::size_t b = nCount;
      for (std::size_t i = nCount; nByte >= 0 && i > nBase && nCount - i < kMaxLookBack; --i) {
        const Branch& branch = m_Branches[i - 1];
        if (branch.nByte == nByte) {
          b = i - 1;
          break;
        }
        if (branch.nByte < 0 && MayBeginWith(branch.nFirst, nByte)) break;
      }
      if (b < nCount) {
        (*this)[m_Branches[b].nLast].nNext = a;
        m_Branches[b].nLast = a;
      } else {
        if (!m_Branches.SetCount(nCount + 1)) return false;
        m_Branches[nCount] = {a, a, nByte};
      }
      a = nFollowing;
    }
    std::int32_t nLast = -1;
    for (std::size_t i = nBase; i < m_Branches.GetCount(); ++i) {
      const Branch branch = m_Branches[i];
      const std::int32_t s =
          branch.nFirst == branch.nLast ? branch.nFirst : Share(branch, nLevel, bDisjointOnly);
      if (s < 0) return false;
      (nLast < 0 ? (*this)[n].nFirst : (*this)[nLast].nNext) = s;
      nLast = s;
    }
    m_Branches.SetCount(nBase);
    return true;
  }

  // The sequence that stands for the alternatives of a branch: the literal
  // bytes they all begin with, then the alternation of what follows in
  // each, sorted into branches in turn. -1 when memory runs out.
  std::int32_t Share(const Branch& branch, int nLevel, bool bDisjointOnly) {
    std::int32_t nShared = 0;
    for (std::int32_t t = (*this)[branch.nFirst].nFirst; LiteralByte(t) >= 0; t = (*this)[t].nNext)
      ++nShared;
    for (std::int32_t a = (*this)[branch.nFirst].nNext; a >= 0; a = (*this)[a].nNext) {
      std::int32_t nSame = 0;
      for (std::int32_t t = (*this)[branch.nFirst].nFirst, u = (*this)[a].nFirst;
           nSame < nShared && LiteralByte(u) >= 0 && LiteralByte(u) == LiteralByte(t);
           t = (*this)[t].nNext, u = (*this)[u].nNext)
        ++nSame;
      nShared = nSame;
    }
    const std::int32_t s = NewNode(NodeKind::kSequence);
    const std::int32_t nRests = NewNode(NodeKind::kAlternation);
    if (s < 0 || nRests < 0) return -1;
    // The first alternative's own tests become the shared ones; each
    // alternative keeps what follows them.
    (*this)[s].nFirst = (*this)[branch.nFirst].nFirst;
    std::int32_t nLastShared = -1;
    for (std::int32_t a = branch.nFirst; a >= 0; a = (*this)[a].nNext) {
      std::int32_t t = (*this)[a].nFirst;
      for (std::int32_t i = 1; i < nShared; ++i) t = (*this)[t].nNext;
      if (a == branch.nFirst) nLastShared = t;
      (*this)[a].nFirst = (*this)[t].nNext;
    }
    (*this)[nLastShared].nNext = nRests;
    (*this)[nRests].nFirst = branch.nFirst;
    if (!ShareFirstBytes(nRests, nLevel + 1, bDisjointOnly) ||
        !MergeAlternatives(nRests, bDisjointOnly))
      return -1;
    return s;
  }

  const GrowableArray<Instruction>& m_Source;
  GrowableArray<Node>& m_Nodes;
  GrowableArray<Instruction> m_Made;
  GrowableArray<Branch> m_Branches;  // the levels being sorted, one after another
};

// Writes the tree out as the run-time program, in the compiler's templates
// but for the short forms, with the frame around it.
class Emitter {
 public:
  Emitter(Tree& tree, const GrowableArray<Instruction>& source, GrowableArray<Instruction>& out)
      : m_Tree(tree), m_Source(source), m_Out(out) {}

  bool EmitProgram(std::int32_t nBody) {
    Append(Records<2>{{m_Source[frame::kCall], m_Source[frame::kEnd]}});
    EmitSequence(nBody);
    Append(Records<1>{{{OP_MATCH, 0}}});
    return !m_bFailed;
  }

  // Where the node's code began, for the plan to name.
  std::int32_t StartOf(std::int32_t n) const { return n == m_nWatched ? m_nWatchedStart : -1; }
  void Watch(std::int32_t n) { m_nWatched = n; }

 private:
  std::int32_t Count() const { return static_cast<std::int32_t>(m_Out.GetCount()); }

  std::int32_t Append(RecordSpan records) {
    const std::size_t n = m_Out.GetCount();
    if (!m_Out.SetCount(n + records.nCount)) {
      m_bFailed = true;
      return -1;
    }
    std::memcpy(m_Out.GetData() + n, records.pRecords, records.nCount * sizeof(Instruction));
    return static_cast<std::int32_t>(n);
  }
  void SetArg(std::int32_t n, std::int32_t nArg) {
    if (n >= 0 && !m_bFailed) m_Out[static_cast<std::size_t>(n)].nArg = nArg;
  }

  void EmitSequence(std::int32_t n) {
    for (std::int32_t c = m_Tree[n].nFirst; c >= 0 && !m_bFailed; c = m_Tree[c].nNext) EmitItem(c);
  }

  void EmitItem(std::int32_t n) {
    if (n == m_nWatched) m_nWatchedStart = Count();
    const Node& node = m_Tree[n];
    const std::int32_t s = Count();
    switch (node.nKind) {
      case NodeKind::kTest:
      case NodeKind::kBackReference: {
        const Instruction& test = m_Tree.Record(n);
        const std::size_t nAt = m_Out.GetCount();
        const std::size_t nRecords = static_cast<std::size_t>(GetRecordCount(test.nType));
        if (!m_Out.SetCount(nAt + nRecords)) {
          m_bFailed = true;
          return;
        }
        std::memcpy(m_Out.GetData() + nAt, &test, nRecords * sizeof(Instruction));
        return;
      }
      case NodeKind::kAlternation: return EmitAlternation(n);
      case NodeKind::kGreedy: {
        const std::int32_t k = node.nArg;
        const bool bShort = m_Tree.Consumes(node.nFirst);
        Append(bShort ? RecordSpan(short_loop::Head(s)) : RecordSpan(greedy::Head(s, k)));
        EmitSequence(node.nFirst);
        if (bShort && node.bLoop) Append(short_loop::BackEdge(s));
        if (!bShort)
          Append(node.bLoop ? RecordSpan(greedy::LoopTail(s, k)) : greedy::OptionalTail(k));
        SetArg(s + (bShort ? short_loop::kExit : greedy::kExit), Count());
        return;
      }
      case NodeKind::kLazyLoop:
        Append(lazy_loop::Head(s, node.nArg));
        EmitSequence(node.nFirst);
        Append(lazy_loop::Tail(s, node.nArg));
        SetArg(s + lazy_loop::kCallRest, Count());
        return;
      case NodeKind::kLazyOptional:
        Append(lazy_optional::Head());
        EmitSequence(node.nFirst);
        SetArg(s + lazy_optional::kCallRest, Count());
        return;
      case NodeKind::kCapture:
        Append(capture::Head(s, node.nArg));
        EmitSequence(node.nFirst);
        Append(capture::Tail(node.nArg));
        return;
      case NodeKind::kNegation:
        Append(negation::Head(s, node.nArg));
        EmitSequence(node.nFirst);
        Append(negation::Tail(node.nArg));
        SetArg(s + negation::kExit, Count());
        return;
      case NodeKind::kSequence: return EmitSequence(n);
    }
  }

  // The chain in one loop, as the compiler builds it: every level's jump
  // behind its left side goes to the end of the whole chain.
  void EmitAlternation(std::int32_t n) {
    std::int32_t nLastJump = -1;
    for (std::int32_t c = m_Tree[n].nFirst; c >= 0 && !m_bFailed; c = m_Tree[c].nNext) {
      if (m_Tree[c].nNext < 0) {
        EmitSequence(c);
        break;
      }
      const std::int32_t r = Count();
      Append(alternation::Head(r));
      EmitSequence(c);
      const std::int32_t j = Append(Records<1>{{{OP_JUMP, nLastJump}}});
      SetArg(r + alternation::kToRight, j + 1);
      nLastJump = j;
    }
    while (nLastJump >= 0 && !m_bFailed) {
      const std::int32_t nPrevious = m_Out[static_cast<std::size_t>(nLastJump)].nArg;
      SetArg(nLastJump, Count());
      nLastJump = nPrevious;
    }
  }

  Tree& m_Tree;
  const GrowableArray<Instruction>& m_Source;
  GrowableArray<Instruction>& m_Out;
  bool m_bFailed = false;
  std::int32_t m_nWatched = -1;
  std::int32_t m_nWatchedStart = -1;
};

// The bytes an unanchored match can begin with, found by walking the
// program from the body's start along every path that consumes nothing
// yet. False where a path can match without consuming, or reaches a
// back-reference: then any byte can begin one.
bool FindFirstBytes(const GrowableArray<Instruction>& program, bool bCaseSensitive, ByteSet& set) {
  bool* bMember = set.bMember;
  auto reach = [&](std::uint32_t i) {
    const Instruction& instruction = program[i];
    switch (instruction.nType) {
      case OP_CHAR:
        if (instruction.nArg == 0) return false;  // a match at the end of the text
        bMember[instruction.nArg] = true;
        return true;
      case OP_ANY:
        for (unsigned c = 1; c < 256; ++c) bMember[c] = true;
        return true;
      case OP_SET:
      case OP_NOT_SET:
        for (unsigned c = 1; c < 256; ++c)
          if (SetMapHolds(&instruction, static_cast<unsigned char>(c)) ==
              (instruction.nType == OP_SET))
            bMember[c] = true;
        return true;
      case OP_MATCH:
      case OP_BACKREF: return false;
      default: return true;
    }
  };
  if (!WalkUntilConsumed(program.GetData(), program.GetCount(), frame::kBody, reach)) return false;
  // With case ignored, the program sees each capital as its lowercase
  // letter, so a capital can begin a match exactly where that letter can.
  if (!bCaseSensitive)
    for (unsigned c = 'A'; c <= 'Z'; ++c) bMember[c] = bMember[c - 'A' + 'a'];
  int nMembers = 0;
  for (unsigned c = 1; c < 256; ++c) nMembers += bMember[c];
  if (nMembers == 0 || nMembers == 255) return false;
  set.Prepare();
  return true;
}

// The rare bytes every match holds a fixed way in, as FindFirstBytes finds
// the bytes it begins with, up to an offset where a test may consume the
// terminator.
void FindHeldBytes(const GrowableArray<Instruction>& program, bool bCaseSensitive,
                   const ByteSet& start, HeldBytes& held) {
  auto onOffset = [&](std::uint32_t k, const std::uint32_t* pTests, std::uint32_t nTests) {
    bool bBytes[256] = {};
    for (std::uint32_t t = 0; t < nTests; ++t)
      for (unsigned c = 0; c < 256; ++c)
        if (automaton::TestAccepts(program[pTests[t]], static_cast<unsigned char>(c)))
          bBytes[c] = true;
    if (bBytes[0]) return false;
    if (!bCaseSensitive)
      for (unsigned c = 'A'; c <= 'Z'; ++c) bBytes[c] = bBytes[c - 'A' + 'a'];
    ConsiderHeld(k, bBytes, start.bMember, held);
    return true;
  };
  WalkOffsets(program.GetData(), program.GetCount(), frame::kBody, HeldBytes::kMaxOffset, onOffset);
}

// The literal bytes that follow one another from the sequence n's start,
// through captures, appended to literal. True when the whole sequence was
// such bytes, so that what follows it may continue the literal.
bool AppendPrefix(Tree& tree, std::int32_t n, Literal& literal) {
  for (std::int32_t c = tree[n].nFirst; c >= 0; c = tree[c].nNext) {
    const Node& node = tree[c];
    if (node.nKind == NodeKind::kCapture) {
      if (!AppendPrefix(tree, node.nFirst, literal)) return false;
      continue;
    }
    if (node.nKind != NodeKind::kTest || tree.Record(c).nType != OP_CHAR ||
        tree.Record(c).nArg == 0 || literal.nLength == Literal::kMaxLength)
      return false;
    literal.bytes[literal.nLength++] = static_cast<unsigned char>(tree.Record(c).nArg);
  }
  return true;
}

struct ByteRun {
  unsigned char bytes[Literal::kMaxLength];
  std::size_t nLength = 0;
};

// The longest run of literal bytes that every match of the sequence n
// holds one after another: the bytes that must follow each other along it,
// through captures, broken by anything else.
void FindRequired(Tree& tree, std::int32_t n, ByteRun& run, Literal& longest) {
  for (std::int32_t c = tree[n].nFirst; c >= 0; c = tree[c].nNext) {
    const Node& node = tree[c];
    if (node.nKind == NodeKind::kCapture) {
      FindRequired(tree, node.nFirst, run, longest);
      continue;
    }
    if (node.nKind == NodeKind::kTest && tree.Record(c).nType == OP_CHAR &&
        tree.Record(c).nArg != 0 && run.nLength < Literal::kMaxLength) {
      run.bytes[run.nLength++] = static_cast<unsigned char>(tree.Record(c).nArg);
      if (run.nLength > longest.nLength) {
        longest.nLength = run.nLength;
        std::memcpy(longest.bytes, run.bytes, run.nLength);
      }
      continue;
    }
    run.nLength = 0;
  }
}

// The byte the code at e needs first, looking through jumps and, where
// bThroughGroupEnds, group ends: these only move on or set a bound that
// the next try sets again; -1 where that code does not begin with a byte.
std::int16_t ExitByte(const GrowableArray<Instruction>& program, std::size_t e,
                      bool bThroughGroupEnds) {
  const std::size_t nCount = program.GetCount();
  for (std::size_t nHops = 0; e < nCount && nHops < 16; ++nHops) {
    const std::uint32_t nType = program[e].nType;
    if (nType != OP_JUMP && nType != OP_NOP && (nType != OP_GROUP_END || !bThroughGroupEnds)) break;
    e = SuccessorsOf(program.GetData(), static_cast<std::uint32_t>(e)).edges[0].nTo;
  }
  return e < nCount && program[e].nType == OP_CHAR ? static_cast<std::int16_t>(program[e].nArg)
                                                   : std::int16_t{-1};
}

// What the look behind a loop may pass: a group's end, unless a
// back-reference reads a group inside it, whose bounds the paths given up
// leave for it; a negation, unless a group lies inside one, whose bounds
// a cut leaves behind.
struct LookRules {
  bool bThroughGroupEnds;
  bool bThroughNegations;
  bool bFold;  // case ignored
};

// How far the walk behind a loop looks before it gives up.
constexpr std::size_t kMaxWalk = 32;

// Whether every path from e next tests a byte that consumed does not
// hold. A pass given back resumes at a byte the loop consumed, so such a
// path can only fail. The steps the walk passes consume nothing and leave
// nothing that a later path reads: moves, choices, slots and group bounds
// that backtracking restores, and what rules lets it pass. A negation's
// operand either fails, and the walk goes on behind it, or matches, and the
// path fails. A back-reference, the end of the program or a walk too long
// stops it. The terminator that OP_CHAR 0 tests is never consumed.
bool NextTestsExclude(const GrowableArray<Instruction>& program, std::size_t e,
                      const ByteMap& consumed, const LookRules& rules) {
  const std::size_t nCount = program.GetCount();
  std::size_t seen[kMaxWalk];
  std::size_t nSeen = 0;
  std::size_t pending[2 * kMaxWalk + 1];  // each step seen adds two at most
  std::size_t nPending = 0;
  pending[nPending++] = e;
  while (nPending > 0) {
    const std::size_t i = pending[--nPending];
    if (std::find(seen, seen + nSeen, i) != seen + nSeen) continue;
    if (i >= nCount || nSeen == kMaxWalk) return false;
    seen[nSeen++] = i;
    const Instruction& instruction = program[i];
    switch (instruction.nType) {
      case OP_CHAR:
      case OP_ANY:
      case OP_SET:
      case OP_NOT_SET: {
        if (MapOf(instruction).Meets(consumed)) return false;
        continue;
      }
      case OP_RETURN: continue;  // the path fails here
      case OP_GROUP_END:
        if (!rules.bThroughGroupEnds) return false;
        pending[nPending++] = i + 1;
        continue;
      case OP_SAVE_POS:
        if (i + negation::kExit < nCount &&
            program[i + negation::kSaveDepth].nType == OP_SAVE_DEPTH) {
          if (!rules.bThroughNegations || program[i + negation::kExit].nType != OP_JUMP)
            return false;
          pending[nPending++] = static_cast<std::size_t>(program[i + negation::kExit].nArg);
          continue;
        }
        pending[nPending++] = i + 1;
        continue;
      case OP_JUMP:
      case OP_CALL:
      case OP_NOP:
      case OP_PUSH_POS:
      case OP_POP_POS:
      case OP_PUSH_SLOT:
      case OP_POP_SLOT:
      case OP_FAIL_IF_SAME:
      case OP_PUSH_GROUP:
      case OP_POP_GROUP:
      case OP_GROUP_START: {
        const Successors next = SuccessorsOf(program.GetData(), static_cast<std::uint32_t>(i));
        for (int k = 0; k < next.nCount; ++k) pending[nPending++] = next.edges[k].nTo;
        continue;
      }
      default: return false;
    }
  }
  return true;
}

// Whether the one-byte loop whose test is at nTest and whose exit is e
// gives back no pass: no path from the exit can take a byte its test
// consumes. With case ignored, the text's capitals read as lowercase
// letters, so capitals in the maps never meet.
bool GivesBackNothing(const GrowableArray<Instruction>& program, std::size_t nTest, std::size_t e,
                      const LookRules& rules) {
  ByteMap consumed = MapOf(program[nTest]);
  if (rules.bFold)
    for (unsigned c = 'A'; c <= 'Z'; ++c) consumed.Remove(c);
  return NextTestsExclude(program, e, consumed, rules);
}

// Marks each one-byte loop and '?' of the short form, with what a loop is
// left for, looking behind it as rules allow.
bool MarkLoops(Plan& plan, const LookRules& rules) {
  const GrowableArray<Instruction>& program = plan.program;
  const std::size_t nCount = program.GetCount();
  if (!plan.hints.SetCount(nCount)) return false;
  std::fill_n(plan.hints.GetData(), nCount, RecordHint());
  auto is = [&](std::size_t i, std::uint32_t nType) {
    return i < nCount && program[i].nType == nType;
  };
  for (std::size_t s = 0; s < nCount; s += GetRecordCount(program[s].nType)) {
    const std::int32_t nSelf = static_cast<std::int32_t>(s);
    const std::size_t nBody = s + short_loop::kBody;
    if (!is(s, OP_PUSH_POS) || !is(s + short_loop::kCall, OP_CALL) ||
        program[s + short_loop::kCall].nArg != static_cast<std::int32_t>(nBody) ||
        !is(s + short_loop::kPopPos, OP_POP_POS) || !is(s + short_loop::kExit, OP_JUMP) ||
        nBody >= nCount)
      continue;
    const std::uint32_t nTest = program[nBody].nType;
    const bool bByteTest = nTest == OP_ANY || nTest == OP_SET || nTest == OP_NOT_SET ||
                           (nTest == OP_CHAR && program[nBody].nArg != 0);
    const std::size_t f = nBody + static_cast<std::size_t>(GetRecordCount(nTest));
    if (!bByteTest) continue;
    RecordHint& hint = plan.hints[s];
    const std::size_t e = static_cast<std::size_t>(program[s + short_loop::kExit].nArg);
    if (e == f) {
      hint.nKind = RecordHint::kOneByteOptional;
      continue;
    }
    if (!is(f + short_loop::kBackEdge, OP_JUMP) || program[f + short_loop::kBackEdge].nArg != nSelf)
      continue;
    hint.nKind = RecordHint::kOneByteLoop;
    hint.nExitByte = ExitByte(program, e, rules.bThroughGroupEnds);
    hint.bGivesBackNothing = GivesBackNothing(program, nBody, e, rules);
  }
  return true;
}

}  // namespace

bool BuildPlan(const CPattern& pattern, Plan& plan) {
  // A node stands for one construct or one sequence, each at least one
  // record, or its operand's sequence.
  const std::size_t nRecords = pattern.m_Instructions.GetCount();
  GrowableArray<Node> nodes;
  if (!nodes.Reserve(2 * nRecords) || !plan.program.Reserve(nRecords)) return false;
  const std::int32_t nBody = Reader(pattern.m_Instructions, nodes).ReadBody();
  if (nBody < 0) return false;
  Tree tree(pattern.m_Instructions, nodes);
  const ProgramFacts& facts = pattern.Facts();
  bool bReadsOwnGroup = false;
  if (facts.bHasBackReference) {
    GrowableArray<bool> bOpen;
    if (!bOpen.SetCount(pattern.m_nGroups)) return false;
    for (std::size_t g = 0; g < pattern.m_nGroups; ++g) bOpen[g] = false;
    bReadsOwnGroup = tree.ReadsOwnGroup(nBody, bOpen);
  }
  // Where failed paths leave bounds that a later path reads.
  const bool bStaleBounds = facts.bGroupInNegation || bReadsOwnGroup;
  if (!tree.MergeTests(nBody, bStaleBounds)) return false;
  if (facts.bHasGreedyLoop && !bStaleBounds) tree.Collapse(nBody);
  if (!tree.SharePrefixes(nBody, bStaleBounds)) return false;

  // The loop a match begins with: S* first, or S S* for S+, in the body or,
  // where only a failure at the loop's exit lets attempts skip, inside the
  // groups it begins with.
  std::int32_t nLeading = -1;
  auto leadingLoop = [&](std::int32_t nSequence) {
    const std::int32_t a = tree[nSequence].nFirst;
    const std::int32_t b = a >= 0 ? tree[a].nNext : -1;
    if (a >= 0 && tree.LoopTest(a) >= 0) return a;
    if (b >= 0 && tree[a].nKind == NodeKind::kTest && tree.LoopTest(b) >= 0 &&
        tree.SameTest(a, tree.LoopTest(b)))
      return b;
    return std::int32_t{-1};
  };
  if (!facts.bAnchored && !facts.bOptionalOverEmpty && !facts.bNegationInRepeat) {
    std::int32_t nSequence = nBody;
    if (!facts.bHasBackReference) {
      nLeading = leadingLoop(nSequence);
    } else {
      while (tree[nSequence].nFirst >= 0 &&
             tree[tree[nSequence].nFirst].nKind == NodeKind::kCapture)
        nSequence = tree[tree[nSequence].nFirst].nFirst;
      nLeading = leadingLoop(nSequence);
      plan.bLeadingLoopSkipsAtExitOnly = nLeading >= 0;
    }
  }

  Emitter emitter(tree, pattern.m_Instructions, plan.program);
  emitter.Watch(nLeading);
  const LookRules rules = {!bReadsOwnGroup, !facts.bGroupInNegation, !pattern.m_bCaseSensitive};
  if (!emitter.EmitProgram(nBody) || !MarkLoops(plan, rules)) return false;
  if (nLeading >= 0) plan.nLeadingLoop = static_cast<std::uint32_t>(emitter.StartOf(nLeading));
  // The attempt fails at the exit only where nothing is given back to it
  // and one byte leaves the loop.
  const RecordHint& leading = plan.hints[plan.nLeadingLoop];
  if (plan.bLeadingLoopSkipsAtExitOnly && (!leading.bGivesBackNothing || leading.nExitByte < 0)) {
    plan.nLeadingLoop = 0;
    plan.bLeadingLoopSkipsAtExitOnly = false;
  }

  const bool bFold = !pattern.m_bCaseSensitive;
  plan.prefix.bFold = plan.required.bFold = bFold;
  if (!facts.bAnchored) {
    plan.bStartScan = FindFirstBytes(plan.program, pattern.m_bCaseSensitive, plan.start);
    plan.bLiteralOnly =
        AppendPrefix(tree, nBody, plan.prefix) && pattern.m_nGroups == 0 && plan.prefix.nLength > 0;
    if (plan.bStartScan && plan.prefix.nLength <= 1) {
      HeldBytes held;
      FindHeldBytes(plan.program, pattern.m_bCaseSensitive, plan.start, held);
      plan.nHeldOffset = held.nOffset;
      std::memcpy(plan.held.bMember, held.bMember, sizeof held.bMember);
      plan.held.Prepare();
    }
  }
  ByteRun run;
  FindRequired(tree, nBody, run, plan.required);
  plan.prefix.Prepare();
  plan.required.Prepare();
  // Programs that cannot run as an automaton, or are too large, get none.
  plan.onePass.Build(pattern, automaton::Ending::kFirst);
  plan.onePassWhole.Build(pattern, automaton::Ending::kWhole);
  return true;
}

}  // namespace pattern
