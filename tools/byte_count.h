// Counting one byte value over a buffer, for the numbers of the records that
// a search passes over without looking at them.
#pragma once

#include <cstddef>

namespace pattern_grep {

// How many of the n bytes at p are ch.
std::size_t CountByte(const char* p, std::size_t n, char ch);

// The instruction sets the count comes in. CountByte uses the best one the
// processor has; the tests hold each to the plain loop.
enum class CountLevel { kPlain, kSse2, kAvx2, kAvx512 };

// Whether this build and this processor have the level's form.
bool HasCountLevel(CountLevel level);
// CountByte by the level's form, or by the plain loop where it is not had.
std::size_t CountByteBy(CountLevel level, const char* p, std::size_t n, char ch);

}  // namespace pattern_grep
