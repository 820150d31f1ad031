// The engine's only way to the heap. Every allocation goes through these
// three functions, so that a fault-injection build can make chosen
// allocations fail and tests can reach each out-of-memory path
// (pattern/fault_injection.h).
#pragma once

#include <cstddef>

#include "pattern/export.h"

namespace pattern {

PATTERN_EXPORT void* Allocate(std::size_t nBytes);
PATTERN_EXPORT void* Reallocate(void* p, std::size_t nBytes);
PATTERN_EXPORT void Free(void* p);

}  // namespace pattern
