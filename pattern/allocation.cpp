/*
 * Passes requests to malloc, realloc and free; under PATTERN_FAULT_INJECTION, per-thread counters
 * first decide whether an allocation is refused.
 */
#include "pattern/allocation.h"

#include <cstdlib>

#include "pattern/fault_injection.h"

namespace pattern {

#ifdef PATTERN_FAULT_INJECTION
namespace {
thread_local unsigned g_nSucceed = 0;
thread_local unsigned g_nFail = 0;

// Successes are used up before failures: after InjectAllocationFailures(2, 1), two requests pass,
// the third fails and later ones pass.
bool NextAllocationFails() {
  if (g_nSucceed > 0) {
    --g_nSucceed;
    return false;
  }
  if (g_nFail > 0) {
    --g_nFail;
    return true;
  }
  return false;
}
}  // namespace

void InjectAllocationFailures(unsigned nSucceed, unsigned nFail) {
  g_nSucceed = nSucceed;
  g_nFail = nFail;
}
#else
inline bool NextAllocationFails() {
  return false;
}
#endif

// A zero-byte request yields a valid block, so empty arrays are never null.
void* Allocate(std::size_t nBytes) {
  if (NextAllocationFails()) return nullptr;
  return std::malloc(nBytes == 0 ? 1 : nBytes);
}

// On null, injected or real, the block at p stays allocated and still belongs to the caller.
void* Reallocate(void* p, std::size_t nBytes) {
  if (NextAllocationFails()) return nullptr;
  return std::realloc(p, nBytes == 0 ? 1 : nBytes);
}

void Free(void* p) {
  std::free(p);
}

}  // namespace pattern
