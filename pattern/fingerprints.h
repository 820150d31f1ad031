// The tables of a literal set's fingerprint scan, apart from the set, as
// the files built for AVX2 and AVX-512 read them: plain data, with no inline
// code that those files could share with the others.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pattern {

// Each literal lies in one of eight buckets. Byte k of a candidate's
// fingerprint, its first nBytes bytes, picks the buckets whose literals may
// hold it there: those whose bit is set both in low[k] at the byte's low
// nibble and in high[k] at its high nibble.
struct Fingerprints {
  static constexpr std::size_t kMaxBytes = 3;
  static constexpr unsigned kBuckets = 8;
  std::size_t nBytes = 0;  // 1 to kMaxBytes: no more than the shortest literal
  alignas(16) std::uint8_t low[kMaxBytes][16] = {};
  alignas(16) std::uint8_t high[kMaxBytes][16] = {};
  // Bucket b's literals are pLiterals[bucketStart[b]] up to
  // pLiterals[bucketStart[b + 1]]; literal i's bytes, lowercase when bFold,
  // are pBytes[pStarts[i]] up to pBytes[pStarts[i + 1]].
  std::uint32_t bucketStart[kBuckets + 1] = {};
  const std::uint32_t* pLiterals = nullptr;
  const unsigned char* pBytes = nullptr;
  const std::uint32_t* pStarts = nullptr;
  bool bFold = false;
};

}  // namespace pattern
