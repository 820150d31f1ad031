// The blocks of the AVX2 scans, for the templates of scan_blocks.h. Only
// for files built for AVX2 that include those, and private to each of them.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace pattern {
namespace {

// Blocks of 64 bytes, aligned, so that a block lies within one page.
struct Avx2 {
  static constexpr int kWidth = 64;
  struct Block {
    __m256i lo, hi;
  };
  using Hits = Block;
  using Mask = std::uint64_t;
  static constexpr Mask kAll = ~Mask{0};
  static Block Load(const unsigned char* p) {
    return {_mm256_load_si256(reinterpret_cast<const __m256i*>(p)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(p + 32))};
  }
  static Block Splat(unsigned char c) {
    const __m256i v = _mm256_set1_epi8(static_cast<char>(c));
    return {v, v};
  }
  static Block Equal(Block a, Block b) {
    return {_mm256_cmpeq_epi8(a.lo, b.lo), _mm256_cmpeq_epi8(a.hi, b.hi)};
  }
  static Block Or(Block a, Block b) {
    return {_mm256_or_si256(a.lo, b.lo), _mm256_or_si256(a.hi, b.hi)};
  }
  static Block InRange(Block v, Block lo, Block span) {
    const __m256i zero = _mm256_setzero_si256();
    return {_mm256_cmpeq_epi8(_mm256_subs_epu8(_mm256_sub_epi8(v.lo, lo.lo), span.lo), zero),
            _mm256_cmpeq_epi8(_mm256_subs_epu8(_mm256_sub_epi8(v.hi, lo.hi), span.hi), zero)};
  }
  static Mask Bits(Block a) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(a.lo)) |
           (Mask{static_cast<std::uint32_t>(_mm256_movemask_epi8(a.hi))} << 32);
  }

  // Each byte of counts one more where hits holds: a hit's byte is all ones,
  // -1, which subtracted adds one.
  static Block AddHits(Block counts, Hits hits) {
    return {_mm256_sub_epi8(counts.lo, hits.lo), _mm256_sub_epi8(counts.hi, hits.hi)};
  }
  // The sum of the block's bytes.
  static std::uint64_t SumBytes(Block v) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i sums = _mm256_add_epi64(_mm256_sad_epu8(v.lo, zero), _mm256_sad_epu8(v.hi, zero));
    const __m128i half =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) +
           static_cast<std::uint64_t>(_mm_extract_epi64(half, 1));
  }

  // Sixteen bytes in every lane, to shuffle by.
  static Block Table(const std::uint8_t* p) {
    const __m256i v =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    return {v, v};
  }
  // Each byte of indexes, all below 16, replaced by that byte of table.
  static Block Shuffle(Block table, Block indexes) {
    return {_mm256_shuffle_epi8(table.lo, indexes.lo), _mm256_shuffle_epi8(table.hi, indexes.hi)};
  }
  static Block And(Block a, Block b) {
    return {_mm256_and_si256(a.lo, b.lo), _mm256_and_si256(a.hi, b.hi)};
  }
  static Block LowNibbles(Block v) { return And(v, Splat(0x0F)); }
  static Block HighNibbles(Block v) {
    return And({_mm256_srli_epi16(v.lo, 4), _mm256_srli_epi16(v.hi, 4)}, Splat(0x0F));
  }
  // For each byte of v, that of ifSet where its top bit is set, else ifClear's.
  static Block SelectByTopBit(Block v, Block ifSet, Block ifClear) {
    return {_mm256_blendv_epi8(ifClear.lo, ifSet.lo, v.lo),
            _mm256_blendv_epi8(ifClear.hi, ifSet.hi, v.hi)};
  }
  // The bytes of v that hold the one bit of bit's byte.
  static Hits HasBit(Block v, Block bit) { return Equal(And(v, bit), bit); }
  static Mask NonZero(Block v) { return ~Bits(Equal(v, Splat(0))); }
  // The block's bytes from k on, then next's first k.
  template <int k>
  static Block ShiftIn(Block v, Block next) {
    return {ShiftInLane<k>(v.lo, v.hi), ShiftInLane<k>(v.hi, next.lo)};
  }
  template <int k>
  static __m256i ShiftInLane(__m256i v, __m256i next) {
    // The lanes' byte shifts, each taking its bytes from the lane above.
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, next, 0x21), v, k);
  }
  static void Store(std::uint8_t* p, Block v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), v.lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(p + 32), v.hi);
  }
};

}  // namespace
}  // namespace pattern
