// The hook of the fault-injection build (PATTERN_FAULT_INJECTION), which
// tests link in place of the library; the installed library has none.
#pragma once

namespace pattern {

// The next nSucceed allocations succeed, the nFail after them fail, and all
// later ones succeed again. Counts Allocate and Reallocate alike. Per
// thread.
void InjectAllocationFailures(unsigned nSucceed, unsigned nFail);

}  // namespace pattern
