// Compiles arbitrary bytes in both case modes and checks the program.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "fuzz/program_checks.h"
#include "pattern/listing.h"

using namespace pattern;
using namespace pattern_fuzz;

// Nested pluses double the program at every level; a smaller cap than the
// default keeps each input quick while still reaching the cap.
constexpr std::size_t kMaxInstructions = std::size_t{1} << 16;

namespace {

// The most records any abbreviation's program takes, compiled alone: an
// abbreviation's body may fail to fit that far below the cap.
std::size_t LargestAbbreviation() {
  static const std::size_t nLargest = [] {
    std::size_t n = 0;
    for (int c = 1; c < 256; ++c) {
      const char szAbbreviation[] = {'\\', static_cast<char>(c), '\0'};
      CPattern alone;
      if (alone.Parse(szAbbreviation, 1) == PARSE_OK)
        n = std::max(n, alone.m_Instructions.GetCount());
    }
    return n;
  }();
  return nLargest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  const std::string re = TextOf(pData, nSize);
  for (Bool32 bCaseSensitive : {1, 0}) {
    CPattern compiled;
    compiled.m_nMaxInstructions = kMaxInstructions;
    const ParseError nError = compiled.Parse(re.c_str(), bCaseSensitive);
    Require(nError == compiled.m_nLastError, "Parse returns m_nLastError", re);
    // An abbreviation's body fails only for want of room, here the cap.
    Require(nError != PARSE_BAD_INPUT, "a pattern text is given", re);
    Require(nError != PARSE_UNEXPECTED ||
                compiled.m_Instructions.GetCount() + LargestAbbreviation() > kMaxInstructions,
            "an abbreviation fails only at the cap", re);
    if (nError == PARSE_OK) CheckProgram(compiled, re);
    if (!CheapToReparse(re)) continue;
    CPattern reparsed;
    reparsed.m_nMaxInstructions = kMaxInstructions;
    reparsed.m_bReparseOperands = true;
    Require(reparsed.Parse(re.c_str(), bCaseSensitive) == nError,
            "the reparsing compiler gives the same result", re);
    if (nError != PARSE_OK) continue;
    Require(FormatListing(reparsed) == FormatListing(compiled),
            "the reparsing compiler gives the same program", re);
  }
  return 0;
}
