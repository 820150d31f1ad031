/*
 * Finds which of several literals occur in a text, and where. Building copies the literals, maps
 * bytes to classes, makes a trie, renumbers it breadth first into an automaton and, for small sets
 * on a capable processor, adds fingerprint tables; a failure at any step empties the set. Searches
 * for the leftmost start go through a table of function pointers picked by scan level. The two
 * iterators build on this: one walks the automaton's children from a fixed position, the other
 * searches for a start, hands it to the first and then searches on from the next byte.
 */
#include "pattern/literal_set.h"

#include <algorithm>
#include <cstring>

#include "pattern/bytes.h"
#include "pattern/vector_scans.h"

#ifdef PATTERN_VECTOR_SCANS
#include "pattern/fingerprint_blocks.h"
#endif

namespace pattern {
namespace {

// States this short have a row of every class's next state, so that the
// automaton steps there, where most of a text's bytes leave it, without a
// search; the rows together stay within kMaxDenseBytes.
constexpr std::uint32_t kDenseDepth = 3;
// A row takes 4 bytes a class, so with 256 classes up to 1024 states can have one.
constexpr std::size_t kMaxDenseBytes = std::size_t{1} << 20;

}  // namespace

// The fingerprints hold raw pointers into the arrays, so they are reset together with them.
void LiteralSet::Clear() {
  m_nCount = 0;
  m_bFingerprinted = false;
  m_nClasses = m_nDense = 0;
  m_Fingerprints = Fingerprints();
  for (GrowableArray<std::uint32_t>* pArray :
       {&m_Starts, &m_Dense, &m_Fail, &m_Depth, &m_MatchLength, &m_ChildStart, &m_LiteralStart,
        &m_StateLiterals, &m_BucketLiterals})
    pArray->SetCount(0);
  m_Bytes.SetCount(0);
  m_ChildClass.SetCount(0);
}

// The order of the steps matters: the classes come from the stored bytes, the trie from the
// classes, and each step after StoreBytes() relies on m_nCount or the arrays before it.
bool LiteralSet::Build(const LiteralBytes* pLiterals, std::size_t nCount, bool bFold) {
  Clear();
  m_bFold = bFold;
  if (!StoreBytes(pLiterals, nCount)) {
    Clear();
    return false;
  }
  m_nCount = nCount;
  MakeClasses();
  // The automaton is built for a fingerprinted set too, since LiteralsAt and ForEachEnd() walk its
  // states whichever scan finds the start.
  m_bFingerprinted = nCount > 0 && nCount <= kMaxFingerprinted && HasScanLevel(ScanLevel::kAvx2);
  if (!BuildAutomaton() || (m_bFingerprinted && !BuildFingerprints())) {
    Clear();
    return false;
  }
  return true;
}

// Copies the literals, lowercase with m_bFold. Every index, of a byte and
// of a state (at most one a byte, and the empty prefix), fits below kNone.
bool LiteralSet::StoreBytes(const LiteralBytes* pLiterals, std::size_t nCount) {
  std::size_t nTotal = 0;
  for (std::size_t i = 0; i < nCount; ++i) {
    // Written as a subtraction so that nothing overflows: the total stays below kNone - 1, which
    // keeps the right side at 1 or more. After a total of kNone - 2, it is exactly 1, and every
    // further literal is refused.
    if (pLiterals[i].nLength == 0 || pLiterals[i].nLength >= kNone - 1 - nTotal) return false;
    nTotal += pLiterals[i].nLength;
  }
  if (nCount >= kNone || !m_Bytes.Reserve(nTotal) || !m_Bytes.SetCount(nTotal) ||
      !m_Starts.Reserve(nCount + 1) || !m_Starts.SetCount(nCount + 1))
    return false;
  std::size_t nAt = 0;
  for (std::size_t i = 0; i < nCount; ++i) {
    m_Starts[i] = static_cast<std::uint32_t>(nAt);
    for (std::size_t j = 0; j < pLiterals[i].nLength; ++j) {
      const unsigned char c = pLiterals[i].pBytes[j];
      m_Bytes[nAt++] = m_bFold ? FoldCase(c) : c;
    }
  }
  // One start more than there are literals, so that Length() can subtract neighbours for the last
  // one too.
  m_Starts[nCount] = static_cast<std::uint32_t>(nAt);
  return true;
}

// A class for each byte the literals hold, with m_bFold a capital in its
// letter's, and one more for the bytes they do not, where there are any.
void LiteralSet::MakeClasses() {
  // With "ab" and "b" folded, a gets class 0 and b class 1, A and B share them, and every other
  // byte gets class 2: three classes. Without literals, all bytes share class 0.
  bool bHeld[256] = {};
  for (std::size_t i = 0; i < m_Bytes.GetCount(); ++i) bHeld[m_Bytes[i]] = true;
  unsigned nHeld = 0;
  // Held bytes are numbered before the second loop, which looks up a capital's class through its
  // small letter. The stored bytes are already folded, so no capital gets a number of its own
  // here.
  for (unsigned c = 0; c < 256; ++c)
    if (bHeld[c]) m_Classes[c] = static_cast<std::uint8_t>(nHeld++);
  bool bOthers = false;
  for (unsigned c = 0; c < 256; ++c) {
    const unsigned char chAs = m_bFold ? FoldCase(static_cast<unsigned char>(c)) : c;
    if (bHeld[chAs]) {
      m_Classes[c] = m_Classes[chAs];
    } else {
      m_Classes[c] = static_cast<std::uint8_t>(nHeld);  // below 256: some byte is not held
      bOthers = true;
    }
  }
  m_nClasses = nHeld + (bOthers ? 1 : 0);
}

// Siblings have different classes, so the first hit is the only one and their order does not
// matter. The search is linear, which is why Next() comes here only for states without a dense
// row.
std::uint32_t LiteralSet::Child(std::uint32_t s, std::uint8_t nClass) const {
  for (std::uint32_t t = m_ChildStart[s]; t < m_ChildStart[s + 1]; ++t)
    if (m_ChildClass[t] == nClass) return t;
  return kNone;
}

// The literals' trie as it is built, each node's children in a list, its
// literals in another.
struct LiteralSet::Trie {
  // Node 0 is the root, the empty prefix, and is counted from the start. The lists are chained by
  // index and end with kNone.
  std::uint32_t nNodes = 1;
  GrowableArray<std::uint32_t> firstChild, sibling, firstLiteral, lastLiteral, nextLiteral;
  GrowableArray<std::uint8_t> nodeClass;
};

// The automaton is built from the trie, renumbered breadth first, so that
// a state's children are consecutive, shorter states come first and the
// dense ones are a prefix; a state's failure and its row then follow from
// those of shorter states.
bool LiteralSet::BuildAutomaton() {
  Trie trie;
  return BuildTrie(trie) && NumberStates(trie) && LinkStates();
}

bool LiteralSet::BuildTrie(Trie& trie) const {
  // At worst no two literals share a prefix, and each byte makes a node beside the root. The
  // arrays get that size at once, so the loop below cannot run out of room.
  const std::size_t nMaxNodes = m_Bytes.GetCount() + 1;
  for (GrowableArray<std::uint32_t>* pArray :
       {&trie.firstChild, &trie.sibling, &trie.firstLiteral, &trie.lastLiteral})
    if (!pArray->Reserve(nMaxNodes) || !pArray->SetCount(nMaxNodes)) return false;
  if (!trie.nodeClass.Reserve(nMaxNodes) || !trie.nodeClass.SetCount(nMaxNodes) ||
      !trie.nextLiteral.Reserve(m_nCount + 1) || !trie.nextLiteral.SetCount(m_nCount + 1))
    return false;
  trie.firstChild[0] = trie.firstLiteral[0] = kNone;
  for (std::uint32_t i = 0; i < m_nCount; ++i) {
    std::uint32_t node = 0;
    for (std::uint32_t b = m_Starts[i]; b < m_Starts[i + 1]; ++b) {
      const std::uint8_t nClass = m_Classes[m_Bytes[b]];
      std::uint32_t t = trie.firstChild[node];
      while (t != kNone && trie.nodeClass[t] != nClass) t = trie.sibling[t];
      if (t == kNone) {
        t = trie.nNodes++;
        trie.firstChild[t] = trie.firstLiteral[t] = kNone;
        trie.nodeClass[t] = nClass;
        // A new child goes to the head of its parent's list, so siblings stand in the reverse
        // order of their arrival.
        trie.sibling[t] = trie.firstChild[node];
        trie.firstChild[node] = t;
      }
      node = t;
    }
    trie.nextLiteral[i] = kNone;
    // The last literal of a node means something only once there is a first. Appending at the tail
    // keeps equal literals in the order of their indexes: "ab" given as 0 and 1 yields first 0,
    // then 1.
    if (trie.firstLiteral[node] == kNone) {
      trie.firstLiteral[node] = i;
    } else {
      trie.nextLiteral[trie.lastLiteral[node]] = i;
    }
    trie.lastLiteral[node] = i;
  }
  return true;
}

// Breadth first: queue[s] is state s's node.
bool LiteralSet::NumberStates(const Trie& trie) {
  const std::uint32_t nNodes = trie.nNodes;
  // One entry more than there are states, since a state's range ends where the next one's begins.
  for (GrowableArray<std::uint32_t>* pArray :
       {&m_Fail, &m_Depth, &m_MatchLength, &m_ChildStart, &m_LiteralStart})
    if (!pArray->Reserve(nNodes + 1) || !pArray->SetCount(nNodes + 1)) return false;
  GrowableArray<std::uint32_t> queue;
  if (!m_ChildClass.Reserve(nNodes) || !m_ChildClass.SetCount(nNodes) ||
      !m_StateLiterals.Reserve(m_nCount + 1) || !m_StateLiterals.SetCount(m_nCount + 1) ||
      !queue.Reserve(nNodes) || !queue.SetCount(nNodes))
    return false;
  queue[0] = 0;
  m_Depth[0] = 0;
  m_ChildClass[0] = 0;
  std::uint32_t nQueued = 1;
  std::uint32_t nLiterals = 0;
  // For "ab", "ac" and "b", the root's list is b, a, so b is state 1 and a is state 2; then "ac"
  // is 3 and "ab" is 4. The child starts are 1, 3, 3, 5, 5 and the closing 5: state 1 has an empty
  // range, state 2 has 3 and 4.
  for (std::uint32_t s = 0; s < nNodes; ++s) {
    const std::uint32_t node = queue[s];
    m_ChildStart[s] = nQueued;
    for (std::uint32_t t = trie.firstChild[node]; t != kNone; t = trie.sibling[t]) {
      m_Depth[nQueued] = m_Depth[s] + 1;
      m_ChildClass[nQueued] = trie.nodeClass[t];
      queue[nQueued++] = t;
    }
    m_LiteralStart[s] = nLiterals;
    for (std::uint32_t i = trie.firstLiteral[node]; i != kNone; i = trie.nextLiteral[i])
      m_StateLiterals[nLiterals++] = i;
  }
  m_ChildStart[nNodes] = nNodes;
  m_LiteralStart[nNodes] = nLiterals;
  return true;
}

// The dense rows, each state's failure and its longest literal, in the
// order of the states: what a state's take from is a shorter state's.
bool LiteralSet::LinkStates() {
  // The arrays have a closing entry, which is not a state.
  const std::uint32_t nStates = static_cast<std::uint32_t>(m_Depth.GetCount() - 1);
  // The root keeps its row whatever the limit, because Next() follows failures until it meets a
  // state that has one. With 27 classes a row is 108 bytes, and 9709 rows fit.
  const std::size_t nMaxDense = std::max<std::size_t>(1, kMaxDenseBytes / (4 * m_nClasses));
  m_nDense = 1;
  while (m_nDense < nStates && m_nDense < nMaxDense && m_Depth[m_nDense] < kDenseDepth) ++m_nDense;
  const std::size_t nRow = m_nClasses;
  if (!m_Dense.Reserve(m_nDense * nRow) || !m_Dense.SetCount(m_nDense * nRow)) return false;
  m_Fail[0] = 0;
  m_MatchLength[0] = 0;
  for (std::uint32_t s = 0; s < nStates; ++s) {
    // A row starts as a copy of the failure's row, and the state's own children then replace their
    // classes. The failure is a shorter state, so it has a lower number and its row is already
    // complete.
    if (s < m_nDense) {
      for (std::size_t c = 0; c < nRow; ++c)
        m_Dense[s * nRow + c] = s == 0 ? 0 : m_Dense[m_Fail[s] * nRow + c];
      for (std::uint32_t t = m_ChildStart[s]; t < m_ChildStart[s + 1]; ++t)
        m_Dense[s * nRow + m_ChildClass[t]] = t;
    }
    for (std::uint32_t t = m_ChildStart[s]; t < m_ChildStart[s + 1]; ++t) {
      // The root's children must fail to the root: Next() from the root would lead back to the
      // child itself, and a walk along the failures would not end.
      m_Fail[t] = s == 0 ? 0 : Next(m_Fail[s], m_ChildClass[t]);
      // A literal that is the whole state is the longest that can end there; otherwise the
      // failure's answer is taken over. With "he" and "shen", the state "she" has no literal of
      // its own but gets length 2 from "he".
      m_MatchLength[t] =
          m_LiteralStart[t + 1] > m_LiteralStart[t] ? m_Depth[t] : m_MatchLength[m_Fail[t]];
    }
  }
  return true;
}

// Eight buckets of literals with like fingerprints: the literals in the
// order of their first bytes, cut into eight runs.
bool LiteralSet::BuildFingerprints() {
  Fingerprints& fingerprints = m_Fingerprints;
  // No more bytes than the shortest literal has, so that each literal fills every fingerprint
  // position and the memcmp below stays within its bytes.
  std::size_t nShortest = Fingerprints::kMaxBytes;
  for (std::uint32_t i = 0; i < m_nCount; ++i) nShortest = std::min(nShortest, Length(i));
  fingerprints.nBytes = nShortest;
  if (!m_BucketLiterals.Reserve(m_nCount) || !m_BucketLiterals.SetCount(m_nCount)) return false;
  std::uint32_t* pOrder = m_BucketLiterals.GetData();
  for (std::uint32_t i = 0; i < m_nCount; ++i) pOrder[i] = i;
  const unsigned char* pBytes = m_Bytes.GetData();
  const std::uint32_t* pStarts = m_Starts.GetData();
  std::sort(pOrder, pOrder + m_nCount, [&](std::uint32_t a, std::uint32_t b) {
    return std::memcmp(pBytes + pStarts[a], pBytes + pStarts[b], nShortest) < 0;
  });
  // Ten literals give the starts 0, 1, 2, 3, 5, 6, 7, 8, 10, so the runs differ by at most one.
  // With fewer than eight literals, some runs are empty.
  for (unsigned b = 0; b <= Fingerprints::kBuckets; ++b)
    fingerprints.bucketStart[b] = static_cast<std::uint32_t>(m_nCount * b / Fingerprints::kBuckets);
  for (unsigned b = 0; b < Fingerprints::kBuckets; ++b) {
    const std::uint8_t nBit = static_cast<std::uint8_t>(1u << b);
    for (std::uint32_t i = fingerprints.bucketStart[b]; i < fingerprints.bucketStart[b + 1]; ++i) {
      for (std::size_t k = 0; k < nShortest; ++k) {
        const unsigned char c = pBytes[pStarts[pOrder[i]] + k];
        // A letter's capital too, whose low nibble is the same.
        const bool bCapital = m_bFold && c >= 'a' && c <= 'z';
        // A byte marks its bucket under each of its two nibbles: 'a', 0x61, in low[k][1] and
        // high[k][6], and with folding its capital, 0x41, in high[k][4] as well. As the nibbles
        // are kept apart, a bucket with 0x61 and 0x72 also carries the marks of 0x62 and 0x71, so
        // marks alone do not prove a literal.
        fingerprints.low[k][c & 15] |= nBit;
        fingerprints.high[k][c >> 4] |= nBit;
        if (bCapital) fingerprints.high[k][(c - ('a' - 'A')) >> 4] |= nBit;
      }
    }
  }
  // Borrowed from the set's own arrays, which must not be resized while these pointers are in use.
  fingerprints.pLiterals = pOrder;
  fingerprints.pBytes = pBytes;
  fingerprints.pStarts = pStarts;
  fingerprints.bFold = m_bFold;
  return true;
}

// Counts capacity rather than length. An array added to the class has to join this list and the
// one in Clear().
std::size_t LiteralSet::Bytes() const {
  std::size_t nBytes = sizeof *this + m_Bytes.GetCapacity() + m_ChildClass.GetCapacity();
  for (const GrowableArray<std::uint32_t>* pArray :
       {&m_Starts, &m_Dense, &m_Fail, &m_Depth, &m_MatchLength, &m_ChildStart, &m_LiteralStart,
        &m_StateLiterals, &m_BucketLiterals})
    nBytes += pArray->GetCapacity() * sizeof(std::uint32_t);
  return nBytes;
}

// Steps the automaton up to the first literal's end, then on while a
// literal that begins sooner could still end: one that begins before the
// start of the current state's bytes.
template <bool kBounded>
const unsigned char* LiteralSet::FindByAutomatonOf(const unsigned char* p,
                                                   const unsigned char* pEnd,
                                                   const unsigned char** ppStop) const {
  // For "abcd" and "bc" in "abcd", the first match is "bc" at offset 1, found at c. The state
  // "abc" begins at offset 0, so the scan goes on, and d completes "abcd" at 0. In "abce" the
  // state falls back after e, and offset 1 is returned.
  const std::uint32_t* const pMatchLength = m_MatchLength.GetData();
  const std::uint32_t* const pDepth = m_Depth.GetData();
  std::uint32_t s = 0;
  for (;; ++p) {
    if (kBounded ? p == pEnd : *p == 0) {
      *ppStop = p;
      return nullptr;
    }
    s = Next(s, m_Classes[*p]);
    if (pMatchLength[s] != 0) break;
  }
  // Of the literals that end at this byte, the longest begins soonest, and that is the one whose
  // length the state keeps.
  const unsigned char* pBest = p + 1 - pMatchLength[s];
  for (;;) {
    // The state is the longest suffix of the text read that could still grow into a literal. Once
    // it begins no sooner than the best start, no later end can improve on that.
    if (p + 1 - pDepth[s] >= pBest) return pBest;
    ++p;
    if (kBounded ? p == pEnd : *p == 0) return pBest;
    s = Next(s, m_Classes[*p]);
    // A match that begins later than the best start is passed over; only a sooner one replaces it.
    if (pMatchLength[s] != 0 && p + 1 - pMatchLength[s] < pBest) pBest = p + 1 - pMatchLength[s];
  }
}

const unsigned char* LiteralSet::FindByAutomaton(const unsigned char* p,
                                                 const unsigned char** ppEnd) const {
  return FindByAutomatonOf<false>(p, nullptr, ppEnd);
}

const unsigned char* LiteralSet::FindInByAutomaton(const unsigned char* p,
                                                   const unsigned char* pEnd) const {
  if (p >= pEnd) return pEnd;
  const unsigned char* pStop = pEnd;
  const unsigned char* pFound = FindByAutomatonOf<true>(p, pEnd, &pStop);
  // The bounded form reports a miss as pEnd, the automaton as null.
  return pFound != nullptr ? pFound : pEnd;
}

template <bool kBounded>
bool LiteralSet::Occurs(std::uint32_t nIndex, const unsigned char* p,
                        const unsigned char* pEnd) const {
  const std::size_t nLength = Length(nIndex);
  // Needs p <= pEnd, as a negative distance would turn into a huge unsigned one. With the length
  // checked here, the loop needs no further bound.
  if (kBounded && static_cast<std::size_t>(pEnd - p) < nLength) return false;
  const unsigned char* pBytes = m_Bytes.GetData() + m_Starts[nIndex];
  for (std::size_t i = 0; i < nLength; ++i) {
    const unsigned char c = p[i];
    // Tested before the comparison, because a literal may hold a NUL byte, which would otherwise
    // match the terminator and let the loop read beyond it.
    if (!kBounded && c == 0) return false;
    // Only the text's byte is folded; the literal's was when it was stored.
    if ((m_bFold ? FoldCase(c) : c) != pBytes[i]) return false;
  }
  return true;
}

bool LiteralSet::OccursAt(std::uint32_t nIndex, const unsigned char* p) const {
  return Occurs<false>(nIndex, p, nullptr);
}

bool LiteralSet::OccursIn(std::uint32_t nIndex, const unsigned char* p,
                          const unsigned char* pEnd) const {
  return Occurs<true>(nIndex, p, pEnd);
}

const unsigned char* LiteralSet::FindPlain(const unsigned char* p,
                                           const unsigned char** ppEnd) const {
  for (;; ++p) {
    // Trying the literals at the terminator too does no harm: each has at least one byte, and
    // OccursAt() refuses on the NUL.
    for (std::uint32_t i = 0; i < m_nCount; ++i)
      if (OccursAt(i, p)) return p;
    if (*p == 0) {
      *ppEnd = p;
      return nullptr;
    }
  }
}

const unsigned char* LiteralSet::FindInPlain(const unsigned char* p,
                                             const unsigned char* pEnd) const {
  for (; p < pEnd; ++p)
    for (std::uint32_t i = 0; i < m_nCount; ++i)
      if (OccursIn(i, p, pEnd)) return p;
  return pEnd;
}

LiteralsAt::LiteralsAt(const LiteralSet& set, const unsigned char* p)
    : m_pSet(&set), m_p(p), m_pEnd(nullptr) {}

LiteralsAt::LiteralsAt(const LiteralSet& set, const unsigned char* p, const unsigned char* pEnd)
    : m_pSet(&set), m_p(p), m_pEnd(pEnd) {}

// Walks the trie along the text, one byte a state, giving each state's
// literals on the way.
bool LiteralsAt::Next(std::uint32_t& nIndex) {
  const LiteralSet& set = *m_pSet;
  for (;;) {
    // The current state's literals are given out before another byte is read. The root has none,
    // since no literal is empty. With "a", "ab" and "ab" at "abc", the calls give 0, 1 and 2, then
    // false at c.
    if (m_nLiteral < set.m_LiteralStart[m_nState + 1]) {
      nIndex = set.m_StateLiterals[m_nLiteral++];
      return true;
    }
    // A null position marks a walk that fell off the trie, so that later calls also return false.
    if (m_p == nullptr || (m_pEnd != nullptr ? m_p >= m_pEnd : *m_p == 0)) return false;
    // Child() and not Next(): following a failure would drop leading bytes and report literals
    // that begin further on.
    const std::uint32_t t = set.Child(m_nState, set.m_Classes[*m_p]);
    if (t == LiteralSet::kNone) {
      m_p = nullptr;
      return false;
    }
    m_nState = t;
    m_nLiteral = set.m_LiteralStart[t];
    ++m_p;
  }
}

LiteralOccurrences::LiteralOccurrences(const LiteralSet& set, const unsigned char* p)
    : m_Set(set), m_pNext(p), m_pEnd(nullptr), m_At(set, p) {}

LiteralOccurrences::LiteralOccurrences(const LiteralSet& set, const unsigned char* p,
                                       const unsigned char* pEnd)
    : m_Set(set), m_pNext(p), m_pEnd(pEnd), m_At(set, p, pEnd) {}

bool LiteralOccurrences::Next(const unsigned char*& pStart, std::uint32_t& nIndex) {
  for (;;) {
    // m_pStart is null until a search has succeeded, so the walker made by the constructor, at a
    // place where perhaps nothing begins, is not asked.
    if (m_pStart != nullptr && m_At.Next(nIndex)) {
      pStart = m_pStart;
      return true;
    }
    if (m_pNext == nullptr) return false;
    const unsigned char* pFound = nullptr;
    if (m_pEnd != nullptr) {
      pFound = m_Set.FindIn(m_pNext, m_pEnd);
      // Both kinds of text report a miss as null from here on.
      if (pFound == m_pEnd) pFound = nullptr;
    } else {
      const unsigned char* pStop = nullptr;
      pFound = m_Set.Find(m_pNext, &pStop);
    }
    if (pFound == nullptr) {
      m_pNext = nullptr;
      return false;
    }
    // A literal of one byte or more begins there, so the next byte is the
    // text's or the end.
    m_pStart = pFound;
    // One byte on, not past the literal, so that overlapping occurrences are found: "aa" in "aaa"
    // at 0 and at 1.
    m_pNext = pFound + 1;
    m_At = m_pEnd != nullptr ? LiteralsAt(m_Set, pFound, m_pEnd) : LiteralsAt(m_Set, pFound);
  }
}

namespace {

// The tables hold plain function pointers, so the member functions are wrapped in free ones that
// take the set as an argument.
const unsigned char* FindPlainForm(const LiteralSet& set, const unsigned char* p,
                                   const unsigned char** ppEnd) {
  return set.FindPlain(p, ppEnd);
}
const unsigned char* FindInPlainForm(const LiteralSet& set, const unsigned char* p,
                                     const unsigned char* pEnd) {
  return set.FindInPlain(p, pEnd);
}
const unsigned char* FindByAutomatonForm(const LiteralSet& set, const unsigned char* p,
                                         const unsigned char** ppEnd) {
  return set.FindByAutomaton(p, ppEnd);
}
const unsigned char* FindInByAutomatonForm(const LiteralSet& set, const unsigned char* p,
                                           const unsigned char* pEnd) {
  return set.FindInByAutomaton(p, pEnd);
}

constexpr LiteralSetForms kPlainForms = {FindPlainForm, FindInPlainForm};
constexpr LiteralSetForms kAutomatonForms = {FindByAutomatonForm, FindInByAutomatonForm};

#ifdef PATTERN_VECTOR_SCANS
using FindFingerprintsFn = const unsigned char* (*)(const Fingerprints&, const unsigned char*,
                                                    const unsigned char**);
using FindFingerprintsInFn = const unsigned char* (*)(const Fingerprints&, const unsigned char*,
                                                      const unsigned char*);

// A level's fingerprint scans for the sets that have them, the automaton
// for the others.
template <FindFingerprintsFn kFind, FindFingerprintsInFn kFindIn>
struct FingerprintForms {
  // The choice is made on each call, since one table serves all sets of a level, and a set too
  // large for fingerprints has empty tables.
  static const unsigned char* Find(const LiteralSet& set, const unsigned char* p,
                                   const unsigned char** ppEnd) {
    return set.IsFingerprinted() ? kFind(set.GetFingerprints(), p, ppEnd)
                                 : set.FindByAutomaton(p, ppEnd);
  }
  static const unsigned char* FindIn(const LiteralSet& set, const unsigned char* p,
                                     const unsigned char* pEnd) {
    // An empty range is answered here, before either scan is entered.
    if (p >= pEnd) return pEnd;
    return set.IsFingerprinted() ? kFindIn(set.GetFingerprints(), p, pEnd)
                                 : set.FindInByAutomaton(p, pEnd);
  }
  static constexpr LiteralSetForms kForms = {Find, FindIn};
};

using Avx2Forms = FingerprintForms<FindFingerprintsAvx2, FindFingerprintsInAvx2>;
using Avx512Forms = FingerprintForms<FindFingerprintsAvx512, FindFingerprintsInAvx512>;
#endif

const LiteralSetForms& BestForms() {
  // Picked on the first call and kept, with the initialization of a local static running once even
  // among threads. The levels are tried from the widest down, and the automaton is the last
  // resort.
  static const LiteralSetForms& forms = []() -> const LiteralSetForms& {
    for (ScanLevel level : {ScanLevel::kAvx512, ScanLevel::kAvx2, ScanLevel::kSse2})
      if (HasScanLevel(level)) return LiteralSetFormsOf(level);
    return kAutomatonForms;
  }();
  return forms;
}

}  // namespace

const LiteralSetForms& LiteralSetFormsOf(ScanLevel level) {
  // Checked before the switch, so that a vector form is not handed out for a processor that cannot
  // run it.
  if (!HasScanLevel(level)) return kPlainForms;
  switch (level) {
    case ScanLevel::kPlain: return kPlainForms;
    case ScanLevel::kSse2: return kAutomatonForms;
#ifdef PATTERN_VECTOR_SCANS
    case ScanLevel::kAvx2: return Avx2Forms::kForms;
    case ScanLevel::kAvx512: return Avx512Forms::kForms;
#else
    // Named even in a build without vector scans, so that the switch covers each level; they leave
    // it for the plain loops below.
    case ScanLevel::kAvx2:
    case ScanLevel::kAvx512: break;
#endif
  }
  return kPlainForms;
}

const unsigned char* LiteralSet::Find(const unsigned char* p, const unsigned char** ppEnd) const {
  return BestForms().pfnFind(*this, p, ppEnd);
}

const unsigned char* LiteralSet::FindIn(const unsigned char* p, const unsigned char* pEnd) const {
  return BestForms().pfnFindIn(*this, p, pEnd);
}

}  // namespace pattern
