#include "tools/byte_count.h"

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#include <immintrin.h>
#define PATTERN_GREP_VECTOR_COUNT 1
#endif

namespace pattern_grep {
namespace {

std::size_t CountPlain(const unsigned char* p, std::size_t n, unsigned char ch) {
  std::size_t nCount = 0;
  for (std::size_t i = 0; i < n; ++i) nCount += p[i] == ch;
  return nCount;
}

#ifdef PATTERN_GREP_VECTOR_COUNT

// Each lane of a byte counter holds at most 255 before it is added up.
constexpr std::size_t kRoundsPerSum = 255;

__attribute__((target("avx2"))) std::size_t CountAvx2(const unsigned char* p, std::size_t n,
                                                      unsigned char ch) {
  const __m256i needle = _mm256_set1_epi8(static_cast<char>(ch));
  const __m256i zero = _mm256_setzero_si256();
  std::size_t nCount = 0;
  std::size_t i = 0;
  while (n - i >= 32) {
    __m256i counts = zero;
    const std::size_t nRounds = std::min((n - i) / 32, kRoundsPerSum);
    for (std::size_t r = 0; r < nRounds; ++r, i += 32) {
      const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
      // Equal bytes compare to -1; subtracting them counts them.
      counts = _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(block, needle));
    }
    const __m256i sums = _mm256_sad_epu8(counts, zero);
    nCount += static_cast<std::size_t>(_mm256_extract_epi64(sums, 0)) +
              static_cast<std::size_t>(_mm256_extract_epi64(sums, 1)) +
              static_cast<std::size_t>(_mm256_extract_epi64(sums, 2)) +
              static_cast<std::size_t>(_mm256_extract_epi64(sums, 3));
  }
  return nCount + CountPlain(p + i, n - i, ch);
}

std::size_t CountSse2(const unsigned char* p, std::size_t n, unsigned char ch) {
  const __m128i needle = _mm_set1_epi8(static_cast<char>(ch));
  const __m128i zero = _mm_setzero_si128();
  std::size_t nCount = 0;
  std::size_t i = 0;
  while (n - i >= 16) {
    __m128i counts = zero;
    const std::size_t nRounds = std::min((n - i) / 16, kRoundsPerSum);
    for (std::size_t r = 0; r < nRounds; ++r, i += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(block, needle));
    }
    const __m128i sums = _mm_sad_epu8(counts, zero);
    nCount += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
              static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
  return nCount + CountPlain(p + i, n - i, ch);
}

#endif

}  // namespace

std::size_t CountByte(const char* p, std::size_t n, char ch) {
  const auto* pBytes = reinterpret_cast<const unsigned char*>(p);
  const auto chByte = static_cast<unsigned char>(ch);
#ifdef PATTERN_GREP_VECTOR_COUNT
  static const bool bAvx2 = __builtin_cpu_supports("avx2");
  return bAvx2 ? CountAvx2(pBytes, n, chByte) : CountSse2(pBytes, n, chByte);
#else
  return CountPlain(pBytes, n, chByte);
#endif
}

}  // namespace pattern_grep
