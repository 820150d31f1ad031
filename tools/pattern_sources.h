// The patterns of a run, from -e, -f and the first operand.
#pragma once

#include <string>
#include <vector>

#include "tools/grep_options.h"

namespace pattern_grep {

// The patterns of every source, in the order given. False, with error set,
// when a file cannot be read or a pattern holds a NUL byte, which the
// engine reads as the end of the pattern.
bool CollectPatterns(const GrepOptions& options, std::vector<std::string>& patterns,
                     std::string& error);

}  // namespace pattern_grep
