// The byte count by AVX-512. This file alone is built for AVX-512 (BW) and
// BMI2, and only runs where the processor has them; like byte_count_avx2.cpp
// it includes nothing whose inline code another file could share.
#include "pattern/blocks_avx512.h"
#include "pattern/scan_blocks.h"
#include "tools/byte_count_forms.h"

namespace pattern_grep {

std::uint64_t CountByteAvx512(const unsigned char* p, const unsigned char* pEnd, unsigned char c) {
  return pattern::CountByteIn<pattern::Avx512>(p, pEnd, c);
}

}  // namespace pattern_grep
