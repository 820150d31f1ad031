// The compiler, whose working state lives and dies with one compile.
#pragma once

#include "pattern/pattern.h"

namespace pattern {

// Compiles szText, already lowercased where case is ignored, into the
// pattern's program: its records, group and slot counts, the error and
// where compiling stopped, under the pattern's limits; what it learns
// about the program goes into facts.
void Compile(CPattern& pattern, ProgramFacts& facts, const char* szText);

}  // namespace pattern
