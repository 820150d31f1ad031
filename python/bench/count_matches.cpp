// The native side of finditer_bench.py, loaded with ctypes: one timed count
// of the matches of a pattern over a text with ForEachMatch, so that the
// script can alternate it with its own runs under the same conditions.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "pattern/matches.h"

namespace {

// The pattern and context of the last call, kept as finditer keeps its
// compiled pattern and match data between runs.
struct Counter {
  std::string source;
  pattern::CPattern compiled;
  pattern::CMatchContext context;
};

}  // namespace

// Counts the matches of szPattern over the nLength bytes at pText into
// *pnCount and returns the milliseconds it took; -1 where the pattern does
// not compile or a search fails.
extern "C" __attribute__((visibility("default"))) double CountMatches(const char* szPattern,
                                                                      const char* pText,
                                                                      std::size_t nLength,
                                                                      std::size_t* pnCount) {
  static Counter counter;
  if (counter.source != szPattern || !counter.compiled.HasProgram()) {
    counter.source = szPattern;
    if (counter.compiled.Parse(szPattern, true) != pattern::PARSE_OK) return -1;
  }
  std::size_t nCount = 0;
  const auto start = std::chrono::steady_clock::now();
  const pattern::MatchStatus nStatus =
      pattern::ForEachMatch(counter.compiled, std::string_view(pText, nLength), counter.context,
                            [&](const pattern::CMatchContext&) { return ++nCount, true; });
  const auto end = std::chrono::steady_clock::now();
  *pnCount = nCount;
  if (nStatus != pattern::MATCH_NONE) return -1;
  return std::chrono::duration<double, std::milli>(end - start).count();
}
