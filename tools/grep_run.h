// One run of pattern-grep, from its command line to its exit status.
#pragma once

#include <cstdio>

#include "tools/output_buffer.h"

namespace pattern_grep {

constexpr int kExitSelected = 0;
constexpr int kExitNoneSelected = 1;
constexpr int kExitTrouble = 2;

// Writes the selected records to out and the messages to pErrors, and
// returns the exit status. out is flushed before it returns.
int RunGrep(int argc, const char* const* argv, COutputBuffer& out, std::FILE* pErrors);

}  // namespace pattern_grep
