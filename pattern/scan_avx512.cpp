// The scans 64 bytes at a time by AVX-512, whose comparisons give a bit a
// byte at once. This file alone is built for AVX-512 (BW) and BMI2, and only
// runs where the processor and the system have them; like scan_avx2.cpp it
// includes nothing whose inline code another file could share.
#include "pattern/blocks_avx512.h"
#include "pattern/fingerprint_blocks.h"
#include "pattern/scan_blocks.h"

namespace pattern {

const unsigned char* FindInRangesAvx512(const ByteSet& set, const unsigned char* p) {
  return FindInRangesOf<Avx512, false>(set, p, nullptr);
}

const unsigned char* FindInRangesInAvx512(const ByteSet& set, const unsigned char* p,
                                          const unsigned char* pEnd) {
  return FindInRangesOf<Avx512, true>(set, p, pEnd);
}

const unsigned char* FindInTableAvx512(const ByteSet& set, const unsigned char* p) {
  return FindInTable<Avx512, false>(set, p, nullptr);
}

const unsigned char* FindInTableInAvx512(const ByteSet& set, const unsigned char* p,
                                         const unsigned char* pEnd) {
  return FindInTable<Avx512, true>(set, p, pEnd);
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

const unsigned char* FindFingerprintsAvx512(const Fingerprints& fingerprints,
                                            const unsigned char* p, const unsigned char** ppEnd) {
  return FindFingerprints<Avx512, false>(fingerprints, p, nullptr, ppEnd);
}

const unsigned char* FindFingerprintsInAvx512(const Fingerprints& fingerprints,
                                              const unsigned char* p, const unsigned char* pEnd) {
  const unsigned char* pStop = pEnd;
  const unsigned char* pFound = FindFingerprints<Avx512, true>(fingerprints, p, pEnd, &pStop);
  return pFound != nullptr ? pFound : pEnd;
}

}  // namespace pattern
