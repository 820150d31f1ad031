// The two checks of the console program, and the messages it prints for them.
#pragma once

#include <cstdio>

#include "driver/shared_text.h"

// 1 when the pattern compiles, case respected, and matches the input; else 0.
int PatternMatches(SharedText re, SharedText in);

// When the pattern matches the input, appends one line per capture group to
// output, behind what it already holds, and returns 0. Otherwise returns the
// parse error's code, or 10 when the pattern compiled but does not match.
int PatternGroups(SharedText re, SharedText in, SharedText& output);

// The message for a PatternMatches success on str against p.
void PrintMatchesMessage(std::FILE* out, const SharedText& str, const char* p);

// The message for a PatternGroups success, with r the group listing.
void PrintGroupsMessage(std::FILE* out, const SharedText& str, const char* p, const SharedText& r);
