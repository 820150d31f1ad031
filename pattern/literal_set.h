// Sets of literals, found in one pass over a text: where the leftmost of
// them starts, which of them occur there, and every occurrence. A set of up
// to kMaxFingerprinted literals is found by a vector scan of their first
// bytes' fingerprints, where the processor has one (AVX2, AVX-512); any
// other by an Aho-Corasick automaton, which also serves the SSE2 level, the
// sanitizer builds and other processors. The plain loops, which try every
// literal at every position, are what both must equal.
//
// As with the scans of scan.h, a NUL-terminated text ends at its terminator,
// and in a bounded one, [p, pEnd), NUL bytes are bytes like others and
// nothing at or past pEnd is read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pattern/fingerprints.h"
#include "pattern/growable_array.h"
#include "pattern/scan.h"

namespace pattern {

// One literal's bytes, as a set is given them.
struct LiteralBytes {
  const unsigned char* pBytes;
  std::size_t nLength;
};

class LiteralSet {
 public:
  // The largest set that the fingerprint scans take: beyond, their buckets
  // turn up candidates so often that the automaton is as fast (on English
  // text with a start every 18 bytes, the scans are 1.4 times as fast at 32
  // words, as fast at 48).
  static constexpr std::size_t kMaxFingerprinted = 32;

  LiteralSet() = default;
  LiteralSet(const LiteralSet&) = delete;
  LiteralSet& operator=(const LiteralSet&) = delete;

  // Builds the set of the nCount literals, literal i with index i, each of
  // at least one byte; the same bytes may come more than once, and one
  // literal may begin another. With bFold, A to Z match a to z, in the text
  // and in the literals alike. Chooses how the set is scanned. False, with
  // the set left empty, where a literal is empty, the bytes do not fit an
  // index, or memory runs out.
  bool Build(const LiteralBytes* pLiterals, std::size_t nCount, bool bFold);

  std::size_t Count() const { return m_nCount; }
  bool Folds() const { return m_bFold; }
  std::size_t Length(std::uint32_t nIndex) const { return m_Starts[nIndex + 1] - m_Starts[nIndex]; }
  // Whether the fingerprint scans find it, where the level has them.
  bool IsFingerprinted() const { return m_bFingerprinted; }
  // The memory the set holds.
  std::size_t Bytes() const;

  // The first position from p on where a literal of the set occurs whole
  // before the terminator, or null, when *ppEnd receives the terminator.
  const unsigned char* Find(const unsigned char* p, const unsigned char** ppEnd) const;
  // The first position in [p, pEnd) where a literal occurs whole before
  // pEnd, or pEnd.
  const unsigned char* FindIn(const unsigned char* p, const unsigned char* pEnd) const;

  // The automaton's and the plain loops' forms of Find and FindIn, which
  // the level forms below pick from.
  const unsigned char* FindByAutomaton(const unsigned char* p, const unsigned char** ppEnd) const;
  const unsigned char* FindInByAutomaton(const unsigned char* p, const unsigned char* pEnd) const;
  const unsigned char* FindPlain(const unsigned char* p, const unsigned char** ppEnd) const;
  const unsigned char* FindInPlain(const unsigned char* p, const unsigned char* pEnd) const;
  // Whether literal nIndex occurs at p, before the terminator, or before
  // pEnd.
  bool OccursAt(std::uint32_t nIndex, const unsigned char* p) const;
  bool OccursIn(std::uint32_t nIndex, const unsigned char* p, const unsigned char* pEnd) const;

  const Fingerprints& GetFingerprints() const { return m_Fingerprints; }

  // Every occurrence of the literals in one pass of the automaton, by where
  // it ends: onEnd(nIndex, pEnd) for each, those that end at one place from
  // the longest down, until onEnd returns true. Up to the terminator, or
  // within [p, pEnd) where pEnd is not null.
  template <typename OnEnd>
  void ForEachEnd(const unsigned char* p, const unsigned char* pEnd, OnEnd&& onEnd) const;

 private:
  friend class LiteralsAt;

  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  bool StoreBytes(const LiteralBytes* pLiterals, std::size_t nCount);
  void MakeClasses();
  struct Trie;
  bool BuildAutomaton();
  bool BuildTrie(Trie& trie) const;
  bool NumberStates(const Trie& trie);
  bool LinkStates();
  bool BuildFingerprints();
  void Clear();

  // The state after state s reads a byte of class nClass.
  std::uint32_t Next(std::uint32_t s, std::uint8_t nClass) const {
    while (s >= m_nDense) {
      const std::uint32_t t = Child(s, nClass);
      if (t != kNone) return t;
      s = m_Fail[s];
    }
    return m_Dense[s * m_nClasses + nClass];
  }
  // The state whose bytes are those of s and then a byte of class nClass,
  // or kNone; by its list of children, which every state has.
  std::uint32_t Child(std::uint32_t s, std::uint8_t nClass) const;
  // The first start, or null at the end, which *ppStop then receives.
  template <bool kBounded>
  const unsigned char* FindByAutomatonOf(const unsigned char* p, const unsigned char* pEnd,
                                         const unsigned char** ppStop) const;
  template <bool kBounded>
  bool Occurs(std::uint32_t nIndex, const unsigned char* p, const unsigned char* pEnd) const;

  std::size_t m_nCount = 0;
  bool m_bFold = false;
  bool m_bFingerprinted = false;
  // The literals' bytes, lowercase with m_bFold: literal i's from m_Starts[i]
  // up to m_Starts[i + 1].
  GrowableArray<unsigned char> m_Bytes;
  GrowableArray<std::uint32_t> m_Starts;

  // The automaton. Its states are the literals' prefixes, numbered in order
  // of length, 0 the empty one, over classes of bytes: one for each byte a
  // literal holds (a letter's two cases one with m_bFold) and one for all
  // others. The first m_nDense states, the shortest, have a row of every
  // class's next state; the others have their children and fail to the
  // state of their longest proper suffix that is one.
  std::uint8_t m_Classes[256] = {};
  std::uint32_t m_nClasses = 0;
  std::uint32_t m_nDense = 0;
  GrowableArray<std::uint32_t> m_Dense;
  GrowableArray<std::uint32_t> m_Fail;
  GrowableArray<std::uint32_t> m_Depth;
  // The length of the longest literal that ends the state's bytes, 0 for
  // none.
  GrowableArray<std::uint32_t> m_MatchLength;
  // State s's children are the states from m_ChildStart[s] up to
  // m_ChildStart[s + 1]; m_ChildClass holds the class that reaches each.
  GrowableArray<std::uint32_t> m_ChildStart;
  GrowableArray<std::uint8_t> m_ChildClass;
  // The literals whose bytes are state s's, by index: m_StateLiterals from
  // m_LiteralStart[s] up to m_LiteralStart[s + 1].
  GrowableArray<std::uint32_t> m_LiteralStart;
  GrowableArray<std::uint32_t> m_StateLiterals;

  Fingerprints m_Fingerprints;
  GrowableArray<std::uint32_t> m_BucketLiterals;
};

template <typename OnEnd>
void LiteralSet::ForEachEnd(const unsigned char* p, const unsigned char* pEnd,
                            OnEnd&& onEnd) const {
  if (m_nCount == 0) return;
  std::uint32_t s = 0;
  for (; pEnd != nullptr ? p < pEnd : *p != 0; ++p) {
    s = Next(s, m_Classes[*p]);
    // The states of the suffixes that are literals, longest first.
    for (std::uint32_t t = s; m_MatchLength[t] != 0; t = m_Fail[t])
      for (std::uint32_t k = m_LiteralStart[t]; k < m_LiteralStart[t + 1]; ++k)
        if (onEnd(m_StateLiterals[k], p + 1)) return;
  }
}

// The literals that occur at a position, one by one: the shortest first,
// those of the same bytes in the order of their indexes. Reads no further
// than the longest of them, the terminator or pEnd.
class LiteralsAt {
 public:
  LiteralsAt(const LiteralSet& set, const unsigned char* p);
  LiteralsAt(const LiteralSet& set, const unsigned char* p, const unsigned char* pEnd);
  // The next literal's index; false when there are no more.
  bool Next(std::uint32_t& nIndex);

 private:
  const LiteralSet* m_pSet;
  const unsigned char* m_p;
  const unsigned char* m_pEnd;  // null for a NUL-terminated text
  std::uint32_t m_nState = 0;
  std::uint32_t m_nLiteral = 0;  // the next of the state's literals
};

// Every occurrence of the set's literals, by position, and at one position
// as LiteralsAt gives them.
class LiteralOccurrences {
 public:
  LiteralOccurrences(const LiteralSet& set, const unsigned char* p);
  LiteralOccurrences(const LiteralSet& set, const unsigned char* p, const unsigned char* pEnd);
  // The next occurrence's start and literal; false when there are no more.
  bool Next(const unsigned char*& pStart, std::uint32_t& nIndex);

 private:
  const LiteralSet& m_Set;
  const unsigned char* m_pNext;  // where the next search begins; null at the end
  const unsigned char* m_pEnd;   // null for a NUL-terminated text
  const unsigned char* m_pStart = nullptr;
  LiteralsAt m_At;
};

// The forms of Find and FindIn at each level: the plain loops at kPlain,
// the automaton at kSse2 (its byte shuffles are SSSE3's), and at AVX2 and
// AVX-512 the fingerprint scans for a set that has them. A level that this
// build or processor lacks gives the plain loops.
struct LiteralSetForms {
  const unsigned char* (*pfnFind)(const LiteralSet&, const unsigned char*, const unsigned char**);
  const unsigned char* (*pfnFindIn)(const LiteralSet&, const unsigned char*, const unsigned char*);
};
const LiteralSetForms& LiteralSetFormsOf(ScanLevel level);

}  // namespace pattern
