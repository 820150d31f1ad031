// The scans 64 bytes at a time by AVX2. This file alone is built for AVX2,
// and only runs where the processor has it; it includes nothing whose inline
// code another file could share, so no AVX2 code leaks out through the
// linker.
#include <immintrin.h>

#include "pattern/scan_blocks.h"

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
};

}  // namespace

const unsigned char* FindInRangesAvx2(const ByteSet& set, const unsigned char* p) {
  return FindInRangesOf<Avx2, false>(set, p, nullptr);
}

const unsigned char* FindInRangesInAvx2(const ByteSet& set, const unsigned char* p,
                                        const unsigned char* pEnd) {
  return FindInRangesOf<Avx2, true>(set, p, pEnd);
}

// Any set, by the two nibbles of each byte: the low nibble picks a row of
// eight bits, one for each high nibble of its half of the byte values, and
// the high nibble picks the bit.
const unsigned char* FindInTableAvx2(const ByteSet& set, const unsigned char* p) {
  alignas(32) unsigned char low[32] = {};   // bytes 0 to 127, in both lanes
  alignas(32) unsigned char high[32] = {};  // bytes 128 to 255
  alignas(32) unsigned char bit[32];
  for (unsigned c = 0; c < 256; ++c) {
    if (!set.bMember[c]) continue;
    unsigned char* pRows = c < 128 ? low : high;
    const unsigned char nBit = static_cast<unsigned char>(1u << ((c >> 4) & 7));
    pRows[c & 15] = static_cast<unsigned char>(pRows[c & 15] | nBit);
    pRows[16 + (c & 15)] = pRows[c & 15];
  }
  for (unsigned i = 0; i < 32; ++i) bit[i] = static_cast<unsigned char>(1u << (i & 7));
  const __m256i lowRows = _mm256_load_si256(reinterpret_cast<const __m256i*>(low));
  const __m256i highRows = _mm256_load_si256(reinterpret_cast<const __m256i*>(high));
  const __m256i bits = _mm256_load_si256(reinterpret_cast<const __m256i*>(bit));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  auto members = [&](__m256i v) {
    const __m256i lowNibble = _mm256_and_si256(v, nibble);
    const __m256i highNibble = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    const __m256i row = _mm256_blendv_epi8(_mm256_shuffle_epi8(lowRows, lowNibble),
                                           _mm256_shuffle_epi8(highRows, lowNibble), v);
    const __m256i want = _mm256_shuffle_epi8(bits, highNibble);
    return _mm256_cmpeq_epi8(_mm256_and_si256(row, want), want);
  };
  const unsigned char* pBlock = AlignedBlockOf<Avx2>(p);
  Avx2::Mask nFrom = FromOffset<Avx2>(p - pBlock);
  for (;; pBlock += Avx2::kWidth, nFrom = Avx2::kAll) {
    const Avx2::Block v = Avx2::Load(pBlock);
    const Avx2::Mask nHits = Avx2::Bits({members(v.lo), members(v.hi)}) & nFrom;
    if (nHits != 0) return pBlock + LowestBit(nHits);
  }
}

const unsigned char* FindPairAvx2(const Literal& literal, const unsigned char* p,
                                  const unsigned char** ppEnd) {
  return FindPair<Avx2, false>(literal, p, nullptr, ppEnd);
}

const unsigned char* FindPairInAvx2(const Literal& literal, const unsigned char* p,
                                    const unsigned char* pEnd) {
  const unsigned char* pStop = pEnd;
  const unsigned char* pFound = FindPair<Avx2, true>(literal, p, pEnd, &pStop);
  return pFound != nullptr ? pFound : pEnd;
}

}  // namespace pattern
