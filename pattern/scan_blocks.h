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

template <typename V, int kRanges>
const unsigned char* FindInRanges(const ByteSet& set, const unsigned char* p) {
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
    const typename V::Mask nHits = V::Bits(hit) & nFrom;
    if (nHits != 0) return pBlock + LowestBit(nHits);
  }
}

template <typename V>
const unsigned char* FindInRangesOf(const ByteSet& set, const unsigned char* p) {
  switch (set.nRanges) {
    case 1: return FindInRanges<V, 1>(set, p);
    case 2: return FindInRanges<V, 2>(set, p);
    case 3: return FindInRanges<V, 3>(set, p);
    default: return FindInRanges<V, 4>(set, p);
  }
}

// The literal's first byte and its rare byte, block by block, without a
// branch but where a candidate or the terminator turns up. A block's
// candidates near its end need the next block's rare bytes, and the next
// block is read only when this one holds no terminator, so it holds a byte
// of the text.
template <typename V>
const unsigned char* FindPair(const Literal& literal, const unsigned char* p,
                              const unsigned char** ppEnd) {
  using Mask = typename V::Mask;
  const unsigned nRare = static_cast<unsigned>(literal.nRareOffset);
  const typename V::Block first = V::Splat(literal.bytes[0]);
  const typename V::Block rare = V::Splat(literal.bytes[nRare]);
  const typename V::Block zero = V::Splat(0);
  // With case ignored, a letter's two cases differ in bit 5 alone.
  const typename V::Block firstCase =
      V::Splat(literal.bFold && IsLowerLetter(literal.bytes[0]) ? 0x20 : 0);
  const typename V::Block rareCase =
      V::Splat(literal.bFold && IsLowerLetter(literal.bytes[nRare]) ? 0x20 : 0);
  const unsigned char* pBlock = AlignedBlockOf<V>(p);
  typename V::Block v = V::Load(pBlock);
  const Mask nFrom = FromOffset<V>(p - pBlock);
  Mask nFirst = V::Bits(V::Equal(V::Or(v, firstCase), first)) & nFrom;
  Mask nRareBits = V::Bits(V::Equal(V::Or(v, rareCase), rare));
  Mask nZero = V::Bits(V::Equal(v, zero)) & nFrom;
  for (;;) {
    Mask nCandidates;
    Mask nNextFirst = 0;
    Mask nNextRare = 0;
    if (nZero == 0) {
      v = V::Load(pBlock + V::kWidth);
      nNextFirst = V::Bits(V::Equal(V::Or(v, firstCase), first));
      nNextRare = V::Bits(V::Equal(V::Or(v, rareCase), rare));
      nCandidates =
          nFirst & ((nRareBits >> nRare) | ((nNextRare << (V::kWidth - nRare)) & V::kAll));
    } else {
      // Only starts whose literal ends before the terminator.
      const unsigned nEnd = static_cast<unsigned>(LowestBit(nZero));
      nCandidates = nFirst & (nRareBits >> nRare);
      nCandidates &= nEnd >= literal.nLength ? (Mask{2} << (nEnd - literal.nLength)) - 1 : 0;
    }
    for (; nCandidates != 0; nCandidates &= nCandidates - 1) {
      const unsigned char* pStart = pBlock + LowestBit(nCandidates);
      if (literal.OccursAt(pStart)) return pStart;
    }
    if (nZero != 0) {
      *ppEnd = pBlock + LowestBit(nZero);
      return nullptr;
    }
    pBlock += V::kWidth;
    nFirst = nNextFirst;
    nRareBits = nNextRare;
    nZero = V::Bits(V::Equal(v, zero));
  }
}

}  // namespace

// The AVX2 forms, from scan_avx2.cpp; called only where the processor has it.
const unsigned char* FindInRangesAvx2(const ByteSet& set, const unsigned char* p);
const unsigned char* FindInTableAvx2(const ByteSet& set, const unsigned char* p);
const unsigned char* FindPairAvx2(const Literal& literal, const unsigned char* p,
                                  const unsigned char** ppEnd);

}  // namespace pattern
