// Counting one byte value over a buffer, for the numbers of the records that
// a search passes over without looking at them.
#pragma once

#include <cstddef>

namespace pattern_grep {

// How many of the n bytes at p are ch.
std::size_t CountByte(const char* p, std::size_t n, char ch);

}  // namespace pattern_grep
