// The constant table of abbreviations: a backslash and one of these
// letters stands for the pattern text stored behind the letter.
#pragma once

namespace pattern {

// Nine texts, each its letter followed by its body in the pattern dialect,
// ended by a null pointer.
const char* const* GetAbbreviations();
constexpr int kAbbreviations = 9;

}  // namespace pattern
