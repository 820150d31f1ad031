/*
 * Counts how often one byte value occurs in a buffer, with a plain loop or a vector form chosen at
 * run time. The forms share one signature, so a function pointer carries the choice, and CountWith
 * adapts the caller's arguments to it. CountByte chooses once and keeps the result, while
 * CountByteBy looks up its level on each call.
 */
#include "tools/byte_count.h"

#include <cstdint>
#include <initializer_list>

#include "pattern/vector_scans.h"

#ifdef PATTERN_VECTOR_SCANS
#include "pattern/blocks_sse2.h"
#include "pattern/scan_blocks.h"
#include "tools/byte_count_forms.h"
#endif

namespace pattern_grep {
namespace {

using CountFn = std::uint64_t (*)(const unsigned char*, const unsigned char*, unsigned char);

std::uint64_t CountPlain(const unsigned char* p, const unsigned char* pEnd, unsigned char c) {
  std::uint64_t nCount = 0;
  for (; p < pEnd; ++p) nCount += *p == c;
  return nCount;
}

#ifdef PATTERN_VECTOR_SCANS
std::uint64_t CountSse2(const unsigned char* p, const unsigned char* pEnd, unsigned char c) {
  return pattern::CountByteIn<pattern::Sse2>(p, pEnd, c);
}
#endif

CountFn FormOf(CountLevel level) {
  // Tested before the switch, so that a form the processor cannot run is not handed out.
  if (!HasCountLevel(level)) return CountPlain;
#ifdef PATTERN_VECTOR_SCANS
  switch (level) {
    case CountLevel::kPlain: return CountPlain;
    case CountLevel::kSse2: return CountSse2;
    case CountLevel::kAvx2: return CountByteAvx2;
    case CountLevel::kAvx512: return CountByteAvx512;
  }
#endif
  return CountPlain;
}

CountFn BestForm() {
  // Widest first, since the first level present wins.
  for (CountLevel level : {CountLevel::kAvx512, CountLevel::kAvx2, CountLevel::kSse2})
    if (HasCountLevel(level)) return FormOf(level);
  return CountPlain;
}

std::size_t CountWith(CountFn pfnCount, const char* p, std::size_t n, char ch) {
  const auto* pBytes = reinterpret_cast<const unsigned char*>(p);
  // Both sides are compared unsigned: a ch of -1 becomes 255 and matches a 0xFF byte.
  return static_cast<std::size_t>(pfnCount(pBytes, pBytes + n, static_cast<unsigned char>(ch)));
}

}  // namespace

bool HasCountLevel(CountLevel level) {
#ifdef PATTERN_VECTOR_SCANS
  switch (level) {
    case CountLevel::kPlain:
    case CountLevel::kSse2: return true;
    case CountLevel::kAvx2: return __builtin_cpu_supports("avx2");
    case CountLevel::kAvx512:
      // The AVX-512 form is built for both sets, so one alone is not enough.
      return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2");
  }
  return false;
#else
  return level == CountLevel::kPlain;
#endif
}

std::size_t CountByteBy(CountLevel level, const char* p, std::size_t n, char ch) {
  return CountWith(FormOf(level), p, n, ch);
}

std::size_t CountByte(const char* p, std::size_t n, char ch) {
  // Initialised on the first call, even with several threads; later calls skip the processor
  // checks.
  static const CountFn pfnBest = BestForm();
  return CountWith(pfnBest, p, n, ch);
}

}  // namespace pattern_grep
