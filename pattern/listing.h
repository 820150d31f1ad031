// The listing of a compiled program: one line per instruction, its index,
// its name and, where it takes one, its operand; a set instruction shows its
// 32 map bytes as 64 hex digits instead, and its map records are skipped.
// The last line gives the group and slot counts.
#pragma once

#include <string>

#include "pattern/export.h"
#include "pattern/pattern.h"

namespace pattern {

// Allocates through std::string, so it throws std::bad_alloc as that does.
PATTERN_EXPORT std::string FormatListing(const CPattern& pattern);

}  // namespace pattern
