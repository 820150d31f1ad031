// Properties every compiled program must have, checked by the fuzz
// targets on every pattern that compiles. A broken property aborts, so
// libFuzzer records the input.
#pragma once

#include <cstddef>
#include <string>

#include "pattern/pattern.h"

namespace pattern_fuzz {

// Aborts with a message on stderr when condition does not hold.
void Require(bool bCondition, const char* szWhat, const std::string& pattern);

// The frame, every operand's range, every target outside set maps, and a
// listing that covers the whole program.
void CheckProgram(const pattern::CPattern& compiled, const std::string& pattern);

// Whether the plain reparsing compiler is cheap for this pattern: short,
// and not deeply nested.
bool CheapToReparse(const std::string& pattern);

// The pattern text of the bytes up to the first NUL.
std::string TextOf(const unsigned char* pData, std::size_t nSize);

// An input of the matching targets: one byte of flags, the pattern, a NUL,
// then the text, which ends at the next NUL; rest holds every byte behind
// the pattern's NUL.
struct MatchInput {
  bool bCaseSensitive = true;
  std::string re;
  std::string text;
  std::string rest;
};
MatchInput MatchInputOf(const unsigned char* pData, std::size_t nSize);

}  // namespace pattern_fuzz
