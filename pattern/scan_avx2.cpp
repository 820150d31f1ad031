// The scans 64 bytes at a time by AVX2. This file alone is built for AVX2,
// and only runs where the processor has it; it includes nothing whose inline
// code another file could share, so no AVX2 code leaks out through the
// linker.
#include "pattern/blocks_avx2.h"
#include "pattern/fingerprint_blocks.h"
#include "pattern/scan_blocks.h"

namespace pattern {

const unsigned char* FindInRangesAvx2(const ByteSet& set, const unsigned char* p) {
  return FindInRangesOf<Avx2, false>(set, p, nullptr);
}

const unsigned char* FindInRangesInAvx2(const ByteSet& set, const unsigned char* p,
                                        const unsigned char* pEnd) {
  return FindInRangesOf<Avx2, true>(set, p, pEnd);
}

const unsigned char* FindInTableAvx2(const ByteSet& set, const unsigned char* p) {
  return FindInTable<Avx2, false>(set, p, nullptr);
}

const unsigned char* FindInTableInAvx2(const ByteSet& set, const unsigned char* p,
                                       const unsigned char* pEnd) {
  return FindInTable<Avx2, true>(set, p, pEnd);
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

const unsigned char* FindFingerprintsAvx2(const Fingerprints& fingerprints, const unsigned char* p,
                                          const unsigned char** ppEnd) {
  return FindFingerprints<Avx2, false>(fingerprints, p, nullptr, ppEnd);
}

const unsigned char* FindFingerprintsInAvx2(const Fingerprints& fingerprints,
                                            const unsigned char* p, const unsigned char* pEnd) {
  const unsigned char* pStop = pEnd;
  const unsigned char* pFound = FindFingerprints<Avx2, true>(fingerprints, p, pEnd, &pStop);
  return pFound != nullptr ? pFound : pEnd;
}

}  // namespace pattern
