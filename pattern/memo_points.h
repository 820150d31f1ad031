// Where memoized matching remembers arrivals.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pattern/growable_array.h"
#include "pattern/pattern.h"

namespace pattern {

// Numbers the memo points of a program, the targets of OP_JUMP outside
// negations' operands, from 0 in memoPointOf, one entry per record and -1
// where there is none. bNegations says whether the program holds any.
// Returns how many there are, or -1 without the memory.
std::int32_t NumberMemoPoints(const Instruction* pProgram, std::size_t nCount, bool bNegations,
                              GrowableArray<std::int32_t>& memoPointOf);

}  // namespace pattern
