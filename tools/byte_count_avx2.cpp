// The byte count by AVX2. This file alone is built for AVX2, and only runs
// where the processor has it; what it includes is private to it, so no AVX2
// code leaks out through the linker.
#include "pattern/blocks_avx2.h"
#include "pattern/scan_blocks.h"
#include "tools/byte_count_forms.h"

namespace pattern_grep {

std::uint64_t CountByteAvx2(const unsigned char* p, const unsigned char* pEnd, unsigned char c) {
  return pattern::CountByteIn<pattern::Avx2>(p, pEnd, c);
}

}  // namespace pattern_grep
