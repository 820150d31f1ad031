// The vector scans, written once for any block width. Each file that
// includes this defines the block type V for its width and instruction set
// (SSE2 in scan.cpp, AVX2 in scan_avx2.cpp, which is built for AVX2 alone),
// and everything here stays private to that file.
//
// V provides: kWidth; Block; Mask, an unsigned integer of at least kWidth
// bits, and kAll; Load (an aligned block), Splat, Equal, Or, InRange (bytes
// from lo to lo + span, unsigned) and Bits (one bit a byte).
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

inline bool IsLowerLetter(unsigned char c) {
  return c >= 'a' && c <= 'z';
}

// With kBounded, the bytes from pEnd on are not the text's: a hit there
// counts for nothing, and no block at or past pEnd is read.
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
  const unsigned char* pBlock = AlignedBlockOf<V>(p);
  typename V::Mask nFrom = FromOffset<V>(p - pBlock);
  for (;; pBlock += V::kWidth, nFrom = V::kAll) {
    const typename V::Block v = V::Load(pBlock);
    typename V::Block hit = V::Equal(v, zero);
    for (int r = 0; r < kRanges; ++r) hit = V::Or(hit, V::InRange(v, lo[r], span[r]));
    typename V::Mask nHits = V::Bits(hit) & nFrom;
    if (kBounded && pEnd - pBlock <= V::kWidth) {
      if (pEnd - pBlock < V::kWidth) nHits &= ~FromOffset<V>(pEnd - pBlock);
      return nHits != 0 ? pBlock + LowestBit(nHits) : pEnd;
    }
    if (nHits != 0) return pBlock + LowestBit(nHits);
  }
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

// The literal's first byte and its rare byte, block by block, without a
// branch but where a candidate or the end turns up: the terminator, or with
// kBounded, pEnd, before which any byte may stand. A block's candidates near
// its end need the next block's rare bytes, and the next block is read only
// when this one does not hold the end, so it holds a byte of the text.
template <typename V, bool kBounded, bool kFold>
const unsigned char* FindPairOf(const Literal& literal, const unsigned char* p,
                                const unsigned char* pEnd, const unsigned char** ppEnd) {
  using Mask = typename V::Mask;
  const unsigned nRare = static_cast<unsigned>(literal.nRareOffset);
  const typename V::Block first = V::Splat(literal.bytes[0]);
  const typename V::Block rare = V::Splat(literal.bytes[nRare]);
  const typename V::Block zero = V::Splat(0);
  // With case ignored, a letter's two cases differ in bit 5 alone.
  const typename V::Block firstCase = V::Splat(IsLowerLetter(literal.bytes[0]) ? 0x20 : 0);
  const typename V::Block rareCase = V::Splat(IsLowerLetter(literal.bytes[nRare]) ? 0x20 : 0);
  auto folded = [](typename V::Block v, typename V::Block caseBit) {
    return kFold ? V::Or(v, caseBit) : v;
  };
  // Where the end stands in the block at pBlock, or kWidth + 1 where it
  // lies beyond.
  constexpr std::ptrdiff_t kBeyond = V::kWidth + 1;
  auto endIn = [&](const unsigned char* pBlock, typename V::Block v, Mask nFrom) {
    if (kBounded) return pEnd - pBlock <= V::kWidth ? pEnd - pBlock : kBeyond;
    const Mask nZero = V::Bits(V::Equal(v, zero)) & nFrom;
    return nZero != 0 ? static_cast<std::ptrdiff_t>(LowestBit(nZero)) : kBeyond;
  };
  const unsigned char* pBlock = AlignedBlockOf<V>(p);
  typename V::Block v = V::Load(pBlock);
  const Mask nFrom = FromOffset<V>(p - pBlock);
  Mask nFirst = V::Bits(V::Equal(folded(v, firstCase), first)) & nFrom;
  Mask nRareBits = V::Bits(V::Equal(folded(v, rareCase), rare));
  std::ptrdiff_t nEnd = endIn(pBlock, v, nFrom);
  for (;;) {
    Mask nCandidates;
    Mask nNextFirst = 0;
    Mask nNextRare = 0;
    if (nEnd == kBeyond) {
      v = V::Load(pBlock + V::kWidth);
      nNextFirst = V::Bits(V::Equal(folded(v, firstCase), first));
      nNextRare = V::Bits(V::Equal(folded(v, rareCase), rare));
      nCandidates =
          nFirst & ((nRareBits >> nRare) | ((nNextRare << (V::kWidth - nRare)) & V::kAll));
    } else {
      // Only starts whose literal ends before the end.
      const std::ptrdiff_t nLength = static_cast<std::ptrdiff_t>(literal.nLength);
      nCandidates = nFirst & (nRareBits >> nRare);
      nCandidates &= nEnd >= nLength ? (Mask{2} << (nEnd - nLength)) - 1 : 0;
    }
    for (; nCandidates != 0; nCandidates &= nCandidates - 1) {
      const unsigned char* pStart = pBlock + LowestBit(nCandidates);
      if (kBounded ? literal.OccursIn(pStart, pEnd) : literal.OccursAt(pStart)) return pStart;
    }
    if (nEnd != kBeyond) {
      *ppEnd = pBlock + nEnd;
      return nullptr;
    }
    pBlock += V::kWidth;
    nFirst = nNextFirst;
    nRareBits = nNextRare;
    nEnd = endIn(pBlock, v, V::kAll);
  }
}

template <typename V, bool kBounded>
const unsigned char* FindPair(const Literal& literal, const unsigned char* p,
                              const unsigned char* pEnd, const unsigned char** ppEnd) {
  return literal.bFold ? FindPairOf<V, kBounded, true>(literal, p, pEnd, ppEnd)
                       : FindPairOf<V, kBounded, false>(literal, p, pEnd, ppEnd);
}

}  // namespace

// The AVX2 forms, from scan_avx2.cpp; called only where the processor has it.
const unsigned char* FindInRangesAvx2(const ByteSet& set, const unsigned char* p);
const unsigned char* FindInRangesInAvx2(const ByteSet& set, const unsigned char* p,
                                        const unsigned char* pEnd);
const unsigned char* FindInTableAvx2(const ByteSet& set, const unsigned char* p);
const unsigned char* FindPairAvx2(const Literal& literal, const unsigned char* p,
                                  const unsigned char** ppEnd);
const unsigned char* FindPairInAvx2(const Literal& literal, const unsigned char* p,
                                    const unsigned char* pEnd);

}  // namespace pattern
