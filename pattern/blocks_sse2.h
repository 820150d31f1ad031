// The blocks of the SSE2 scans, for the templates of scan_blocks.h. Only
// for files that include those, and private to each of them.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace pattern {
namespace {

// Blocks of 32 bytes, aligned, so that a block lies within one page.
struct Sse2 {
  static constexpr int kWidth = 32;
  struct Block {
    __m128i lo, hi;
  };
  using Hits = Block;
  using Mask = std::uint32_t;
  static constexpr Mask kAll = ~Mask{0};
  static Block Load(const unsigned char* p) {
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(p)),
            _mm_load_si128(reinterpret_cast<const __m128i*>(p + 16))};
  }
  static Block Splat(unsigned char c) {
    const __m128i v = _mm_set1_epi8(static_cast<char>(c));
    return {v, v};
  }
  static Block Equal(Block a, Block b) {
    return {_mm_cmpeq_epi8(a.lo, b.lo), _mm_cmpeq_epi8(a.hi, b.hi)};
  }
  static Block Or(Block a, Block b) { return {_mm_or_si128(a.lo, b.lo), _mm_or_si128(a.hi, b.hi)}; }
  static Block InRange(Block v, Block lo, Block span) {
    const __m128i zero = _mm_setzero_si128();
    return {_mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(v.lo, lo.lo), span.lo), zero),
            _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(v.hi, lo.hi), span.hi), zero)};
  }
  static Mask Bits(Block a) {
    return static_cast<Mask>(_mm_movemask_epi8(a.lo)) |
           (static_cast<Mask>(_mm_movemask_epi8(a.hi)) << 16);
  }

  // Each byte of counts one more where hits holds: a hit's byte is all ones,
  // -1, which subtracted adds one.
  static Block AddHits(Block counts, Hits hits) {
    return {_mm_sub_epi8(counts.lo, hits.lo), _mm_sub_epi8(counts.hi, hits.hi)};
  }
  // The sum of the block's bytes.
  static std::uint64_t SumBytes(Block v) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i sums = _mm_add_epi64(_mm_sad_epu8(v.lo, zero), _mm_sad_epu8(v.hi, zero));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
};

}  // namespace
}  // namespace pattern
