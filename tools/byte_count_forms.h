// The vector forms of the byte count, each from a file of its own built for
// its instruction set (byte_count_avx2.cpp, byte_count_avx512.cpp); called
// only where the processor has it.
#pragma once

#include <cstdint>

namespace pattern_grep {

std::uint64_t CountByteAvx2(const unsigned char* p, const unsigned char* pEnd, unsigned char c);
std::uint64_t CountByteAvx512(const unsigned char* p, const unsigned char* pEnd, unsigned char c);

}  // namespace pattern_grep
