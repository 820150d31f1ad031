// The engine's only way to the heap. Every allocation goes through these
// three functions, so that a fault-injection build can make chosen
// allocations fail and tests can reach each out-of-memory path.
#pragma once

#include <cstddef>

#include "pattern/export.h"

namespace pattern {

PATTERN_EXPORT void* Allocate(std::size_t nBytes);
PATTERN_EXPORT void* Reallocate(void* p, std::size_t nBytes);
PATTERN_EXPORT void Free(void* p);

// Only in a build with PATTERN_FAULT_INJECTION: the next nSucceed
// allocations succeed, the nFail after them fail, and all later ones
// succeed again. Counts Allocate and Reallocate alike. Per thread.
void InjectAllocationFailures(unsigned nSucceed, unsigned nFail);

}  // namespace pattern
