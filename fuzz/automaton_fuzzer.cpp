// Runs each qualifying pattern three ways, the backtracker, the thread list
// and the DFAs, and requires the same outcome from all three.
// Input: one byte of flags, the pattern, a NUL, then the text. Flag 1
// ignores case; flag 2 gives the DFAs a small cache, of 256 bytes shifted
// by the top three bits, so that it fills and clears.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/program_checks.h"
#include "pattern/automaton.h"
#include "pattern/match_context.h"

using namespace pattern;
using namespace pattern_fuzz;

namespace {

struct Outcome {
  bool bMatched = false;
  MatchStatus nStatus = MATCH_NOT_RUN;
  long nStart = -1, nEnd = -1, nStopped = -1;
  std::string groups;
  bool operator==(const Outcome& o) const {
    return bMatched == o.bMatched && nStatus == o.nStatus && nStart == o.nStart && nEnd == o.nEnd &&
           nStopped == o.nStopped && groups == o.groups;
  }
};

long Offset(const char* p, const char* szText) {
  return p == nullptr ? -1 : p - szText;
}

// kBacktracker runs Match, which is the backtracker alone where the context
// says so.
enum class Way { kBacktracker, kThreadList, kDfa };

Outcome Run(const CPattern& compiled, const std::string& text, CMatchContext& context, Way nWay) {
  const char* szText = text.c_str();
  const char* szEnd = nullptr;
  Outcome outcome;
  if (nWay == Way::kBacktracker)
    outcome.bMatched = compiled.Match(szText, &context, &szEnd);
  else
    outcome.bMatched =
        MatchByAutomaton(compiled, szText, &context, &szEnd,
                         nWay == Way::kDfa ? AutomatonWay::kDfa : AutomatonWay::kThreadList);
  outcome.nStatus = context.m_nStatus;
  outcome.nStart = Offset(context.m_Match.szStart, szText);
  outcome.nEnd = Offset(context.m_Match.szEnd, szText);
  outcome.nStopped = Offset(szEnd, szText);
  if (outcome.bMatched) {
    for (std::uint32_t i = 0; i < context.m_nGroups; ++i) {
      const char* szStart = nullptr;
      const char* szGroupEnd = nullptr;
      context.GetGroup(i, &szStart, &szGroupEnd);
      outcome.groups += std::to_string(Offset(szStart, szText)) + "," +
                        std::to_string(Offset(szGroupEnd, szText)) + ";";
    }
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  if (nSize == 0) return 0;
  const bool bCaseSensitive = (pData[0] & 1) == 0;
  const std::string re = TextOf(pData + 1, nSize - 1);
  const std::size_t nTextStart = 1 + re.size() + 1;
  const std::string text = nTextStart < nSize ? TextOf(pData + nTextStart, nSize - nTextStart) : "";

  CPattern compiled;
  compiled.m_nMaxInstructions = std::size_t{1} << 16;  // keeps each input quick
  if (compiled.Parse(re.c_str(), bCaseSensitive) != PARSE_OK) return 0;
  if (!CanRunAsAutomaton(compiled)) return 0;

  // Memos from the first backtrack keep the oracle linear; a run that still
  // reaches a limit is not compared.
  CMatchContext backtracker;
  backtracker.m_bAutomaton = false;
  backtracker.m_nMemoAfterBacktracks = 0;
  backtracker.m_nMaxSteps = 2000000;
  const Outcome expected = Run(compiled, text, backtracker, Way::kBacktracker);
  if (expected.nStatus == MATCH_STEP_LIMIT || expected.nStatus == MATCH_STACK_LIMIT ||
      expected.nStatus == MATCH_OUT_OF_MEMORY)
    return 0;
  // After an anchored search finds nothing, where it stopped may differ.
  const bool bAnchoredMiss = !expected.bMatched && compiled.IsAnchored();
  auto require = [&](Outcome actual, const char* szWhat) {
    if (bAnchoredMiss) actual.nEnd = actual.nStopped = expected.nEnd;
    Require(actual == expected, szWhat, re);
  };

  CMatchContext threads;
  require(Run(compiled, text, threads, Way::kThreadList),
          "the thread list matches as the backtracker does");

  CMatchContext dfa;
  if (pData[0] & 2) dfa.m_nMaxDfaBytes = std::size_t{256} << (pData[0] >> 5);
  require(Run(compiled, text, dfa, Way::kDfa), "the DFAs match as the backtracker does");
  // Again, with the states the first run left in the cache.
  require(Run(compiled, text, dfa, Way::kDfa), "the DFAs match alike from a warm cache");
  Require(GetAutomatonStats(dfa).nDfaBytes <= dfa.m_nMaxDfaBytes, "the DFAs keep to their bound",
          re);

  // Match itself, which picks its way per text; after a few misses it
  // rules a short text out with the forward DFA first.
  CMatchContext chosen;
  chosen.m_nMemoAfterBacktracks = 0;
  chosen.m_nMaxSteps = backtracker.m_nMaxSteps;
  chosen.m_nMaxDfaBytes = dfa.m_nMaxDfaBytes;
  for (int i = 0; i < 4; ++i)
    require(Run(compiled, text, chosen, Way::kBacktracker), "Match gives the backtracker's result");
  return 0;
}
