// The fingerprint scan of a literal set, written once for the blocks of
// AVX2 and AVX-512 (scan_avx2.cpp and scan_avx512.cpp, each built for its
// own instruction set alone); everything here stays private to that file.
//
// Besides what scan_blocks.h asks of V, it needs Table, Shuffle, And,
// LowNibbles and HighNibbles, as the table scan does, and ShiftIn<k> (the
// block's bytes from k on, then the next block's first k), NonZero (a bit
// for each byte that is not 0) and Store (to an aligned block).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pattern/fingerprints.h"
#include "pattern/scan_blocks.h"

namespace pattern {
namespace {

inline unsigned char FoldByte(unsigned char c) {
  return static_cast<unsigned char>(static_cast<unsigned>(c - 'A') < 26u ? c + ('a' - 'A') : c);
}

// Whether literal nIndex occurs at p: before the terminator, or with
// kBounded, before pEnd.
template <bool kBounded>
bool FingerprintedOccurs(const Fingerprints& fingerprints, std::uint32_t nIndex,
                         const unsigned char* p, const unsigned char* pEnd) {
  const unsigned char* pBytes = fingerprints.pBytes + fingerprints.pStarts[nIndex];
  const std::size_t nLength = fingerprints.pStarts[nIndex + 1] - fingerprints.pStarts[nIndex];
  if (kBounded && static_cast<std::size_t>(pEnd - p) < nLength) return false;
  for (std::size_t i = 0; i < nLength; ++i) {
    const unsigned char c = p[i];
    if (!kBounded && c == 0) return false;
    if ((fingerprints.bFold ? FoldByte(c) : c) != pBytes[i]) return false;
  }
  return true;
}

// Whether a literal of the buckets whose bits nBuckets holds occurs at p.
template <bool kBounded>
bool BucketsOccur(const Fingerprints& fingerprints, unsigned nBuckets, const unsigned char* p,
                  const unsigned char* pEnd) {
  for (; nBuckets != 0; nBuckets &= nBuckets - 1) {
    const int b = LowestBit(nBuckets);
    for (std::uint32_t i = fingerprints.bucketStart[b]; i < fingerprints.bucketStart[b + 1]; ++i)
      if (FingerprintedOccurs<kBounded>(fingerprints, fingerprints.pLiterals[i], p, pEnd))
        return true;
  }
  return false;
}

// The first position from p on where a literal occurs, or null, when the
// end, which *ppEnd then receives, comes first: the terminator, or with
// kBounded, pEnd (p before it). Each block's buckets for every byte of a
// fingerprint are found once; a start's candidates are the buckets of its
// first byte and of the next kBytes - 1, which near a block's end lie in the
// next block. That block is read only where this one does not hold the end,
// so that it holds a byte of the text; where it does, no literal can go on
// past the end.
template <typename V, bool kBounded, int kBytes>
const unsigned char* FindFingerprintsOf(const Fingerprints& fingerprints, const unsigned char* p,
                                        const unsigned char* pEnd, const unsigned char** ppEnd) {
  using Block = typename V::Block;
  using Mask = typename V::Mask;
  Block low[kBytes];
  Block high[kBytes];
  for (int k = 0; k < kBytes; ++k) {
    low[k] = V::Table(fingerprints.low[k]);
    high[k] = V::Table(fingerprints.high[k]);
  }
  const Block zero = V::Splat(0);
  auto bucketsOf = [&](Block v, Block* pBuckets) {
    const Block lowNibbles = V::LowNibbles(v);
    const Block highNibbles = V::HighNibbles(v);
    for (int k = 0; k < kBytes; ++k)
      pBuckets[k] = V::And(V::Shuffle(low[k], lowNibbles), V::Shuffle(high[k], highNibbles));
  };
  const unsigned char* pBlock = AlignedBlockOf<V>(p);
  Mask nFrom = FromOffset<V>(p - pBlock);
  Block v = V::Load(pBlock);
  Block current[kBytes];
  Block next[kBytes];
  bucketsOf(v, current);
  for (;; pBlock += V::kWidth, nFrom = V::kAll) {
    std::ptrdiff_t nEnd = kBounded ? pEnd - pBlock : V::kWidth;
    if (!kBounded) {
      const Mask nZero = V::Bits(V::Equal(v, zero)) & nFrom;
      if (nZero != 0) nEnd = LowestBit(nZero);
    }
    const bool bEnd = kBounded ? nEnd <= V::kWidth : nEnd < V::kWidth;
    if (bEnd) {
      for (int k = 0; k < kBytes; ++k) next[k] = zero;
    } else {
      v = V::Load(pBlock + V::kWidth);
      bucketsOf(v, next);
    }
    Block candidates = current[0];
    if constexpr (kBytes > 1)
      candidates = V::And(candidates, V::template ShiftIn<1>(current[1], next[1]));
    if constexpr (kBytes > 2)
      candidates = V::And(candidates, V::template ShiftIn<2>(current[2], next[2]));
    Mask nCandidates = V::NonZero(candidates) & nFrom;
    if (nEnd < V::kWidth) nCandidates &= ~FromOffset<V>(nEnd);
    if (nCandidates != 0) {
      alignas(64) std::uint8_t buckets[V::kWidth];
      V::Store(buckets, candidates);
      for (; nCandidates != 0; nCandidates &= nCandidates - 1) {
        const int i = LowestBit(nCandidates);
        if (BucketsOccur<kBounded>(fingerprints, buckets[i], pBlock + i, pEnd)) return pBlock + i;
      }
    }
    if (bEnd) {
      *ppEnd = pBlock + nEnd;
      return nullptr;
    }
    for (int k = 0; k < kBytes; ++k) current[k] = next[k];
  }
}

template <typename V, bool kBounded>
const unsigned char* FindFingerprints(const Fingerprints& fingerprints, const unsigned char* p,
                                      const unsigned char* pEnd, const unsigned char** ppEnd) {
  switch (fingerprints.nBytes) {
    case 1: return FindFingerprintsOf<V, kBounded, 1>(fingerprints, p, pEnd, ppEnd);
    case 2: return FindFingerprintsOf<V, kBounded, 2>(fingerprints, p, pEnd, ppEnd);
    default: return FindFingerprintsOf<V, kBounded, 3>(fingerprints, p, pEnd, ppEnd);
  }
}

}  // namespace

// The AVX2 and AVX-512 forms, from scan_avx2.cpp and scan_avx512.cpp;
// called only where the processor has them. The bounded forms return pEnd
// where no literal occurs, and take p before pEnd.
const unsigned char* FindFingerprintsAvx2(const Fingerprints& fingerprints, const unsigned char* p,
                                          const unsigned char** ppEnd);
const unsigned char* FindFingerprintsInAvx2(const Fingerprints& fingerprints,
                                            const unsigned char* p, const unsigned char* pEnd);
const unsigned char* FindFingerprintsAvx512(const Fingerprints& fingerprints,
                                            const unsigned char* p, const unsigned char** ppEnd);
const unsigned char* FindFingerprintsInAvx512(const Fingerprints& fingerprints,
                                              const unsigned char* p, const unsigned char* pEnd);

}  // namespace pattern
