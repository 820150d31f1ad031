// The vector scans, written once for any block width. Each file that
// includes this takes the block type V for its width and instruction set
// from blocks_sse2.h, blocks_avx2.h or blocks_avx512.h (SSE2 in scan.cpp,
// AVX2 and AVX-512 in scan_avx2.cpp and scan_avx512.cpp, each built for its
// own set alone), and everything here stays private to that file. The
// count needs nothing of the library but these headers, so that a program
// that links only the public library builds it into its own files the same
// way.
//
// V provides: kWidth; Block; Hits, what a comparison gives; Mask, an
// unsigned integer of at least kWidth bits, and kAll; Load (an aligned
// block), Splat, Equal, Or (of blocks and of hits), InRange (bytes from lo to
// lo + span, unsigned), Bits (one bit a byte of the hits), and for the count,
// AddHits and SumBytes. The forms that shuffle bytes (AVX2 and AVX-512) need
// more of it, said where they are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pattern/scan.h"

namespace pattern {
namespace {

inline int LowestBit(std::uint64_t n) {
  return __builtin_ctzll(n);
}

template <typename V>
const unsigned char* AlignedBlockOf(const unsigned char* p) {
  const auto nAddress = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<const unsigned char*>(nAddress & ~std::uintptr_t{V::kWidth - 1});
}

template <typename V>
typename V::Mask FromOffset(std::ptrdiff_t nOffset) {
  constexpr typename V::Mask kAll = V::kAll;
  return (kAll << nOffset) & kAll;
}

// The bits of a block's first n bytes, n from 1 to kWidth.
template <typename V>
typename V::Mask Before(std::ptrdiff_t n) {
  return static_cast<typename V::Mask>(V::kAll >> (V::kWidth - n));
}

// The bits set in n: by the instruction where the build has it, else by
// sums over ever wider fields, which beat the library's call.
inline int BitCount(std::uint64_t n) {
#ifdef __POPCNT__
  return __builtin_popcountll(n);
#else
  n -= (n >> 1) & 0x5555555555555555u;
  n = (n & 0x3333333333333333u) + ((n >> 2) & 0x3333333333333333u);
  n = (n + (n >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((n * 0x0101010101010101u) >> 56);
#endif
}

inline bool IsLowerLetter(unsigned char c) {
  return c >= 'a' && c <= 'z';
}

// The first position from p on where a block's hits, as hitsOf(block)
// gives them, hold a byte. With kBounded, the bytes from pEnd on are not
// the text's: a hit there counts for nothing, and no block at or past pEnd
// is read; without it, hitsOf must hit the terminator.
template <typename V, bool kBounded, typename HitsOf>
const unsigned char* FindFirstHit(const unsigned char* p, const unsigned char* pEnd,
                                  const HitsOf& hitsOf) {
  const unsigned char* pBlock = AlignedBlockOf<V>(p);
  typename V::Mask nFrom = FromOffset<V>(p - pBlock);
  for (;; pBlock += V::kWidth, nFrom = V::kAll) {
    typename V::Mask nHits = V::Bits(hitsOf(V::Load(pBlock))) & nFrom;
    if (kBounded && pEnd - pBlock <= V::kWidth) {
      if (pEnd - pBlock < V::kWidth) nHits &= ~FromOffset<V>(pEnd - pBlock);
      return nHits != 0 ? pBlock + LowestBit(nHits) : pEnd;
    }
    if (nHits != 0) return pBlock + LowestBit(nHits);
  }
}

// How many of the bytes in [p, pEnd) are c; no block at or past pEnd is
// read. The first and the last block, which may hold bytes that are not the
// buffer's, count by their bits. Those between count in the bytes of two
// counters, taken in turn so that neither waits on the other, and summed
// before any byte could pass 255.
template <typename V>
std::uint64_t CountByteIn(const unsigned char* p, const unsigned char* pEnd, unsigned char c) {
  if (p >= pEnd) return 0;
  const typename V::Block target = V::Splat(c);
  auto hitsAt = [&](const unsigned char* pBlock) { return V::Equal(V::Load(pBlock), target); };
  constexpr std::ptrdiff_t kMaxRun = 2 * 255 * V::kWidth;
  const unsigned char* pBlock = AlignedBlockOf<V>(p);
  const unsigned char* const pLast = AlignedBlockOf<V>(pEnd - 1);
  const typename V::Mask nInLast = Before<V>(pEnd - pLast);
  const typename V::Mask nFirst = V::Bits(hitsAt(pBlock)) & FromOffset<V>(p - pBlock);
  if (pBlock == pLast) return static_cast<std::uint64_t>(BitCount(nFirst & nInLast));
  std::uint64_t nCount = static_cast<std::uint64_t>(BitCount(nFirst));
  for (pBlock += V::kWidth; pBlock < pLast;) {
    const unsigned char* const pRunEnd = pLast - pBlock > kMaxRun ? pBlock + kMaxRun : pLast;
    typename V::Block even = V::Splat(0);
    typename V::Block odd = V::Splat(0);
    for (; pRunEnd - pBlock >= 2 * V::kWidth; pBlock += 2 * V::kWidth) {
      even = V::AddHits(even, hitsAt(pBlock));
      odd = V::AddHits(odd, hitsAt(pBlock + V::kWidth));
    }
    if (pBlock < pRunEnd) {
      even = V::AddHits(even, hitsAt(pBlock));
      pBlock += V::kWidth;
    }
    nCount += V::SumBytes(even) + V::SumBytes(odd);
  }
  return nCount + static_cast<std::uint64_t>(BitCount(V::Bits(hitsAt(pLast)) & nInLast));
}

template <typename V, int kRanges, bool kBounded>
const unsigned char* FindInRanges(const ByteSet& set, const unsigned char* p,
                                  const unsigned char* pEnd) {
  typename V::Block lo[kRanges];
  typename V::Block span[kRanges];
  for (int r = 0; r < kRanges; ++r) {
    lo[r] = V::Splat(set.ranges[r][0]);
    span[r] = V::Splat(static_cast<unsigned char>(set.ranges[r][1] - set.ranges[r][0]));
  }
  const typename V::Block zero = V::Splat(0);
  return FindFirstHit<V, kBounded>(p, pEnd, [&](typename V::Block v) {
    typename V::Hits hit = V::Equal(v, zero);
    for (int r = 0; r < kRanges; ++r) hit = V::Or(hit, V::InRange(v, lo[r], span[r]));
    return hit;
  });
}

// Any set, by the two nibbles of each byte: the low nibble picks a row of
// the set's prepared tables, lowRows or highRows by the byte's top bit, and
// the high nibble picks the row's bit. Only for a V that shuffles bytes
// (AVX2 and AVX-512): Table, Shuffle, LowNibbles, HighNibbles,
// SelectByTopBit and HasBit.
template <typename V, bool kBounded>
const unsigned char* FindInTable(const ByteSet& set, const unsigned char* p,
                                 const unsigned char* pEnd) {
  alignas(16) static const std::uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                     1, 2, 4, 8, 16, 32, 64, 128};
  const typename V::Block lowRows = V::Table(set.lowRows);
  const typename V::Block highRows = V::Table(set.highRows);
  const typename V::Block bits = V::Table(kBits);
  return FindFirstHit<V, kBounded>(p, pEnd, [&](typename V::Block v) {
    const typename V::Block low = V::LowNibbles(v);
    const typename V::Block row =
        V::SelectByTopBit(v, V::Shuffle(highRows, low), V::Shuffle(lowRows, low));
    return V::HasBit(row, V::Shuffle(bits, V::HighNibbles(v)));
  });
}

template <typename V, bool kBounded>
const unsigned char* FindInRangesOf(const ByteSet& set, const unsigned char* p,
                                    const unsigned char* pEnd) {
  switch (set.nRanges) {
    case 1: return FindInRanges<V, 1, kBounded>(set, p, pEnd);
    case 2: return FindInRanges<V, 2, kBounded>(set, p, pEnd);
    case 3: return FindInRanges<V, 3, kBounded>(set, p, pEnd);
    default: return FindInRanges<V, 4, kBounded>(set, p, pEnd);
  }
}

// The literal's first byte and its rare byte, block by block, with kThird
// its second rare byte too, without a branch but where a candidate or the
// end turns up: the terminator, or with kBounded, pEnd, before which any
// byte may stand. A block's candidates near its end need the next block's
// rare bytes, and the next block is read only when this one does not hold
// the end, so it holds a byte of the text. The block loop makes no call, so
// that its state stays in registers; the candidates are checked by the
// caller.
template <typename V, bool kBounded, bool kFold, bool kThird>
class PairScan {
 public:
  using Block = typename V::Block;
  using Mask = typename V::Mask;

  PairScan(const Literal& literal, const unsigned char* p, const unsigned char* pEnd)
      : m_literal(literal), m_pEnd(pEnd), m_pBlock(AlignedBlockOf<V>(p)) {
    const Bytes bytes(literal);
    Read(bytes, m_pBlock, FromOffset<V>(p - m_pBlock), m_current);
  }

  // The candidates of the first block from the current one on that holds
  // some or the end, which becomes the current block. The state is copied
  // to locals, which a store to a member could otherwise alias.
  __attribute__((noinline)) Mask Candidates() {
    const Bytes bytes(m_literal);
    const unsigned nRare = static_cast<unsigned>(m_literal.nRareOffset);
    const unsigned nRare2 = static_cast<unsigned>(m_literal.nRareOffset2);
    auto at = [](Mask nHere, Mask nNext, unsigned nOffset) {
      return (nHere >> nOffset) | ((nNext << (V::kWidth - nOffset)) & V::kAll);
    };
    // Plain locals, as a struct of masks copied each block is kept in
    // vector registers, which costs more than the scan.
    const unsigned char* pBlock = m_pBlock;
    Mask nFirst = m_current.nFirst, nRareBits = m_current.nRare, nRare2Bits = m_current.nRare2,
         nZero = m_current.nZero;
    Bits next;
    Mask nCandidates = 0;
    for (;;) {
      if (HoldsEnd(pBlock, nZero)) {
        // Only starts whose literal ends before the end.
        const std::ptrdiff_t nEnd = EndIn(pBlock, nZero);
        const std::ptrdiff_t nLength = static_cast<std::ptrdiff_t>(m_literal.nLength);
        const Mask nBefore = nEnd >= nLength ? (Mask{2} << (nEnd - nLength)) - 1 : 0;
        nCandidates = nFirst & (nRareBits >> nRare) & nBefore;
        if (kThird) nCandidates &= nRare2Bits >> nRare2;
        break;
      }
      Read(bytes, pBlock + V::kWidth, V::kAll, next);
      nCandidates = nFirst & at(nRareBits, next.nRare, nRare);
      if (kThird) nCandidates &= at(nRare2Bits, next.nRare2, nRare2);
      if (nCandidates != 0) break;
      pBlock += V::kWidth;
      nFirst = next.nFirst;
      nRareBits = next.nRare;
      nRare2Bits = next.nRare2;
      nZero = next.nZero;
    }
    m_pBlock = pBlock;
    m_current = {nFirst, nRareBits, nRare2Bits, nZero};
    m_next = next;
    return nCandidates;
  }

  const unsigned char* Start() const { return m_pBlock; }
  bool HoldsEnd() const { return HoldsEnd(m_pBlock, m_current.nZero); }
  const unsigned char* End() const { return m_pBlock + EndIn(m_pBlock, m_current.nZero); }

  // Moves to the next block; only where the current one does not hold the end.
  void Advance() {
    m_pBlock += V::kWidth;
    m_current = m_next;
  }

 private:
  // A block's starts of the first byte and of its two rare bytes, and its
  // terminators (none with kBounded, where pEnd is the end).
  struct Bits {
    Mask nFirst = 0;
    Mask nRare = 0;
    Mask nRare2 = 0;
    Mask nZero = 0;
  };

  // The bytes to compare. With case ignored, a letter's two cases differ in
  // bit 5 alone, so each block is compared with that bit set, once for
  // all three; a byte that is no letter then also takes the byte 32 below
  // it, a candidate that the caller's check turns down.
  struct Bytes {
    explicit Bytes(const Literal& literal)
        : first(Target(literal.bytes[0])),
          rare(Target(literal.bytes[literal.nRareOffset])),
          rare2(Target(literal.bytes[literal.nRareOffset2])) {}
    static Block Target(unsigned char c) {
      return V::Splat(kFold ? static_cast<unsigned char>(c | 0x20) : c);
    }
    Block first, rare, rare2;
  };

  bool HoldsEnd(const unsigned char* pBlock, Mask nZero) const {
    return kBounded ? m_pEnd - pBlock <= V::kWidth : nZero != 0;
  }
  std::ptrdiff_t EndIn(const unsigned char* pBlock, Mask nZero) const {
    return kBounded ? m_pEnd - pBlock : static_cast<std::ptrdiff_t>(LowestBit(nZero));
  }

  void Read(const Bytes& bytes, const unsigned char* pBlock, Mask nFrom, Bits& bits) const {
    const Block v = V::Load(pBlock);
    const Block folded = kFold ? V::Or(v, V::Splat(0x20)) : v;
    bits.nFirst = V::Bits(V::Equal(folded, bytes.first)) & nFrom;
    bits.nRare = V::Bits(V::Equal(folded, bytes.rare));
    if (kThird) bits.nRare2 = V::Bits(V::Equal(folded, bytes.rare2));
    if (!kBounded) bits.nZero = V::Bits(V::Equal(v, V::Splat(0))) & nFrom;
  }

  const Literal& m_literal;
  const unsigned char* m_pEnd;
  const unsigned char* m_pBlock;
  Bits m_current, m_next;
};

template <typename V, bool kBounded, bool kFold, bool kThird>
const unsigned char* FindPairOf(const Literal& literal, const unsigned char* p,
                                const unsigned char* pEnd, const unsigned char** ppEnd) {
  PairScan<V, kBounded, kFold, kThird> scan(literal, p, pEnd);
  for (;; scan.Advance()) {
    for (typename V::Mask n = scan.Candidates(); n != 0; n &= n - 1) {
      const unsigned char* pStart = scan.Start() + LowestBit(n);
      if (kBounded ? literal.OccursIn(pStart, pEnd) : literal.OccursAt(pStart)) return pStart;
    }
    if (scan.HoldsEnd()) {
      *ppEnd = scan.End();
      return nullptr;
    }
  }
}

template <typename V, bool kBounded>
const unsigned char* FindPair(const Literal& literal, const unsigned char* p,
                              const unsigned char* pEnd, const unsigned char** ppEnd) {
  const bool bThird = literal.nRareOffset2 != literal.nRareOffset;
  if (literal.bFold)
    return bThird ? FindPairOf<V, kBounded, true, true>(literal, p, pEnd, ppEnd)
                  : FindPairOf<V, kBounded, true, false>(literal, p, pEnd, ppEnd);
  return bThird ? FindPairOf<V, kBounded, false, true>(literal, p, pEnd, ppEnd)
                : FindPairOf<V, kBounded, false, false>(literal, p, pEnd, ppEnd);
}

}  // namespace

// The AVX2 and AVX-512 forms, from scan_avx2.cpp and scan_avx512.cpp;
// called only where the processor has them.
const unsigned char* FindInRangesAvx2(const ByteSet& set, const unsigned char* p);
const unsigned char* FindInRangesInAvx2(const ByteSet& set, const unsigned char* p,
                                        const unsigned char* pEnd);
const unsigned char* FindInTableAvx2(const ByteSet& set, const unsigned char* p);
const unsigned char* FindInTableInAvx2(const ByteSet& set, const unsigned char* p,
                                       const unsigned char* pEnd);
const unsigned char* FindPairAvx2(const Literal& literal, const unsigned char* p,
                                  const unsigned char** ppEnd);
const unsigned char* FindPairInAvx2(const Literal& literal, const unsigned char* p,
                                    const unsigned char* pEnd);
const unsigned char* FindInRangesAvx512(const ByteSet& set, const unsigned char* p);
const unsigned char* FindInRangesInAvx512(const ByteSet& set, const unsigned char* p,
                                          const unsigned char* pEnd);
const unsigned char* FindInTableAvx512(const ByteSet& set, const unsigned char* p);
const unsigned char* FindInTableInAvx512(const ByteSet& set, const unsigned char* p,
                                         const unsigned char* pEnd);
const unsigned char* FindPairAvx512(const Literal& literal, const unsigned char* p,
                                    const unsigned char** ppEnd);
const unsigned char* FindPairInAvx512(const Literal& literal, const unsigned char* p,
                                      const unsigned char* pEnd);

}  // namespace pattern
