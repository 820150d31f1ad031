// The blocks of the AVX-512 scans, for the templates of scan_blocks.h. Only
// for files built for AVX-512 (BW) and BMI2 that include those, and private
// to each of them.
#pragma once

#include <immintrin.h>

#include <cstdint>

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
  // Each byte of counts one more where hits holds: a hit's byte made all
  // ones, -1, which subtracted adds one.
  static Block AddHits(Block counts, Hits hits) {
    return {_mm512_sub_epi8(counts.v, _mm512_movm_epi8(hits))};
  }
  // The sum of the block's bytes (the masked extracts, for g++ 12 as with
  // Table).
  static std::uint64_t SumBytes(Block v) {
    const __m512i sums = _mm512_sad_epu8(v.v, _mm512_setzero_si512());
    const __m256i half = _mm256_add_epi64(_mm512_maskz_extracti64x4_epi64(0xF, sums, 0),
                                          _mm512_maskz_extracti64x4_epi64(0xF, sums, 1));
    const __m128i quarter =
        _mm_add_epi64(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(quarter)) +
           static_cast<std::uint64_t>(_mm_extract_epi64(quarter, 1));
  }

  // Sixteen bytes in every lane, to shuffle by.
  // (The masked form, as g++ 12 takes the plain one's unused source for
  // an uninitialised value.)
  static Block Table(const std::uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return {_mm512_maskz_broadcast_i32x4(static_cast<__mmask16>(0xFFFF), v)};
  }
  // Each byte of indexes, all below 16, replaced by that byte of table.
  static Block Shuffle(Block table, Block indexes) {
    return {_mm512_shuffle_epi8(table.v, indexes.v)};
  }
  static Block And(Block a, Block b) { return {_mm512_and_si512(a.v, b.v)}; }
  static Block LowNibbles(Block v) { return And(v, Splat(0x0F)); }
  static Block HighNibbles(Block v) { return And({_mm512_srli_epi16(v.v, 4)}, Splat(0x0F)); }
  // For each byte of v, that of ifSet where its top bit is set, else ifClear's.
  static Block SelectByTopBit(Block v, Block ifSet, Block ifClear) {
    return {_mm512_mask_blend_epi8(_mm512_movepi8_mask(v.v), ifClear.v, ifSet.v)};
  }
  // The bytes of v that share a bit with bit's byte.
  static Hits HasBit(Block v, Block bit) { return _mm512_test_epi8_mask(v.v, bit.v); }
  static Mask NonZero(Block v) { return _mm512_test_epi8_mask(v.v, v.v); }
  // The block's bytes from k on, then next's first k: the lanes' byte
  // shifts, each taking its bytes from the lane above (masked, for g++ 12
  // as with Table).
  template <int k>
  static Block ShiftIn(Block v, Block next) {
    return {_mm512_alignr_epi8(_mm512_maskz_alignr_epi64(0xFF, next.v, v.v, 2), v.v, k)};
  }
  static void Store(std::uint8_t* p, Block v) { _mm512_store_si512(p, v.v); }
};

}  // namespace
}  // namespace pattern
