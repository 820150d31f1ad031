// The listing of a compiled program: one line per instruction, its index,
// its name and, where it takes one, its operand; a set instruction shows its
// 32 map bytes as 64 hex digits instead, and its map records are skipped.
// The last line gives the group and slot counts.
#pragma once

#include <string>

#include "pattern/export.h"
#include "pattern/pattern.h"

namespace pattern {

// Both allocate through std::string, so they throw std::bad_alloc as that
// does.
PATTERN_EXPORT std::string FormatListing(const CPattern& pattern);

// The run-time program that matching runs in place of the compiled one, in
// the same form, and what the plan chose: how a match is found, where
// attempts begin, the bytes every match holds, and what is skipped.
PATTERN_EXPORT std::string FormatPlan(const CPattern& pattern);

}  // namespace pattern
