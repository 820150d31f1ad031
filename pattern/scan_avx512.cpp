// The scans 64 bytes at a time by AVX-512, whose comparisons give a bit a
// byte at once. This file alone is built for AVX-512 (BW) and BMI2, and only
// runs where the processor and the system have them; like scan_avx2.cpp it
// includes nothing whose inline code another file could share.
#include <immintrin.h>

#include "pattern/scan_blocks.h"

namespace pattern {
namespace {

// Blocks of 64 bytes, aligned, so that a block lies within one page.
struct Avx512 {
  static constexpr int kWidth = 64;
  struct Block {
    __m512i v;
  };
  using Mask = std::uint64_t;
  using Hits = Mask;
  static constexpr Mask kAll = ~Mask{0};
  static Block Load(const unsigned char* p) { return {_mm512_load_si512(p)}; }
  static Block Splat(unsigned char c) { return {_mm512_set1_epi8(static_cast<char>(c))}; }
  static Hits Equal(Block a, Block b) { return _mm512_cmpeq_epi8_mask(a.v, b.v); }
  static Block Or(Block a, Block b) { return {_mm512_or_si512(a.v, b.v)}; }
  static Hits Or(Hits a, Hits b) { return a | b; }
  static Hits InRange(Block v, Block lo, Block span) {
    return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v.v, lo.v), span.v);
  }
  static Mask Bits(Hits hits) { return hits; }
};

}  // namespace

const unsigned char* FindInRangesAvx512(const ByteSet& set, const unsigned char* p) {
  return FindInRangesOf<Avx512, false>(set, p, nullptr);
}

const unsigned char* FindInRangesInAvx512(const ByteSet& set, const unsigned char* p,
                                          const unsigned char* pEnd) {
  return FindInRangesOf<Avx512, true>(set, p, pEnd);
}

const unsigned char* FindPairAvx512(const Literal& literal, const unsigned char* p,
                                    const unsigned char** ppEnd) {
  return FindPair<Avx512, false>(literal, p, nullptr, ppEnd);
}

const unsigned char* FindPairInAvx512(const Literal& literal, const unsigned char* p,
                                      const unsigned char* pEnd) {
  const unsigned char* pStop = pEnd;
  const unsigned char* pFound = FindPair<Avx512, true>(literal, p, pEnd, &pStop);
  return pFound != nullptr ? pFound : pEnd;
}

}  // namespace pattern
