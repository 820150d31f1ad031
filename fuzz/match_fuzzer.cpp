// Compiles a pattern and matches a text under a step and stack budget.
// Input: one byte of flags, the pattern, a NUL, then the text. Flag 1
// ignores case, flag 2 starts with no stack, and flag 4 makes each '#' a
// back-reference to the innermost group open there, which mutations alone
// rarely write.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/program_checks.h"
#include "pattern/match_context.h"

using namespace pattern;
using namespace pattern_fuzz;

namespace {

struct Outcome {
  bool bMatched;
  MatchStatus nStatus;
  long nStart, nEnd, nStopped;
  std::string groups;
  bool operator==(const Outcome& o) const {
    return bMatched == o.bMatched && nStatus == o.nStatus && nStart == o.nStart && nEnd == o.nEnd &&
           nStopped == o.nStopped && groups == o.groups;
  }
};

long Offset(const char* p, const char* szText) {
  return p == nullptr ? -1 : p - szText;
}

// Matches text, searching from nFrom on.
Outcome Run(const CPattern& compiled, const std::string& text, CMatchContext& context,
            const std::string& re, long nFrom = 0) {
  const char* szText = text.c_str();
  const char* szEnd = nullptr;
  Outcome outcome;
  outcome.bMatched = compiled.MatchFrom(szText, szText + nFrom, &context, &szEnd);
  outcome.nStatus = context.m_nStatus;
  outcome.nStart = Offset(context.m_Match.szStart, szText);
  outcome.nEnd = Offset(context.m_Match.szEnd, szText);
  outcome.nStopped = Offset(szEnd, szText);
  const long nLength = static_cast<long>(text.size());
  bool bCharZero = false;
  for (std::size_t i = 0; i < compiled.m_Instructions.GetCount(); ++i)
    bCharZero = bCharZero || (compiled.m_Instructions[i].nType == OP_CHAR &&
                              compiled.m_Instructions[i].nArg == 0);
  const bool bRan = outcome.nStatus != MATCH_OUT_OF_MEMORY || outcome.nStopped >= 0;
  if (bRan) {
    Require(outcome.nStart >= 0 && outcome.nStart <= nLength, "the match starts inside", re);
    Require(outcome.nEnd >= outcome.nStart, "the match ends behind its start", re);
    Require(outcome.nEnd <= nLength + (bCharZero ? 1 : 0), "the match ends inside", re);
    Require(outcome.nStopped == outcome.nEnd, "ppszEnd is where matching stopped", re);
  }
  if (outcome.bMatched) {
    Require(context.m_nGroups == compiled.m_nGroups, "one bound pair per group", re);
    for (std::uint32_t i = 0; i < context.m_nGroups; ++i) {
      const char* szStart = nullptr;
      const char* szGroupEnd = nullptr;
      context.GetGroup(i, &szStart, &szGroupEnd);
      const long nStart = Offset(szStart, szText);
      const long nGroupEnd = Offset(szGroupEnd, szText);
      Require((nStart < 0) == (nGroupEnd < 0), "a group has both bounds or neither", re);
      Require(nStart <= nGroupEnd && nGroupEnd <= nLength, "group bounds are ordered, inside", re);
      outcome.groups += std::to_string(nStart) + "," + std::to_string(nGroupEnd) + ";";
    }
  }
  return outcome;
}

// re with each '#' behind which a group is open made a back-reference to
// the innermost such group. Escapes and sets are skipped roughly: a wrong
// guess only makes another pattern.
std::string WithSelfReferences(const std::string& re) {
  std::string out;
  std::vector<int> open;
  int nGroups = 0;
  bool bInSet = false;
  for (std::size_t i = 0; i < re.size(); ++i) {
    const char ch = re[i];
    if (ch == '\\' && i + 1 < re.size()) {
      out += re.substr(i++, 2);
      continue;
    }
    if (bInSet) {
      bInSet = ch != ']';
    } else if (ch == '[') {
      bInSet = true;
    } else if (ch == '{') {
      open.push_back(nGroups++);
    } else if (ch == '}' && !open.empty()) {
      open.pop_back();
    } else if (ch == '#' && !open.empty()) {
      out += "\\" + std::to_string(open.back());
      continue;
    }
    out += ch;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  if (nSize == 0) return 0;
  const MatchInput input = MatchInputOf(pData, nSize);
  const bool bCaseSensitive = input.bCaseSensitive;
  const std::string re = pData[0] & 4 ? WithSelfReferences(input.re) : input.re;
  const std::string& text = input.text;

  CPattern compiled;
  compiled.m_nMaxInstructions = std::size_t{1} << 16;  // keeps each input quick
  if (compiled.Parse(re.c_str(), bCaseSensitive) != PARSE_OK) return 0;
  CheckProgram(compiled, re);
  compiled.DerivePlan();  // which a first short search would leave for the next

  CMatchContext context(pData[0] & 2 ? 0 : 256);
  context.m_nMaxSteps = 20000;
  context.m_nMaxStackBytes = 1 << 20;
  const Outcome first = Run(compiled, text, context, re);
  const Outcome again = Run(compiled, text, context, re);
  Require(first == again, "matching again gives the same result", re);
  // No attempt depends on an earlier one, so searching from where the match
  // starts finds it again; without the memos of the attempts before it, it
  // may run out of steps first.
  if (first.bMatched) {
    const Outcome fromStart = Run(compiled, text, context, re, first.nStart);
    Require(fromStart.nStatus == MATCH_STEP_LIMIT || fromStart == first,
            "searching from the match's start finds the same match", re);
  }

  // The plan and memos, from the first backtrack, give what the program as
  // compiled gives without them, except where an anchored search finds
  // nothing and may stop elsewhere; runs that reach a limit are left out.
  // So does the next search of a loop over the matches, behind the first.
  CMatchContext plain(pData[0] & 2 ? 0 : 256);
  plain.m_nMaxSteps = 4 * context.m_nMaxSteps;
  plain.m_nMaxStackBytes = context.m_nMaxStackBytes;
  plain.m_bMemoize = false;
  plain.m_bRunPlan = false;
  auto limited = [](const Outcome& outcome) {
    return outcome.nStatus == MATCH_STEP_LIMIT || outcome.nStatus == MATCH_STACK_LIMIT;
  };
  const Outcome oracle = Run(compiled, text, plain, re);
  const long nLength = static_cast<long>(text.size());
  const long nNext = oracle.nEnd > oracle.nStart ? oracle.nEnd : oracle.nEnd + 1;
  const bool bNext = oracle.bMatched && nNext <= nLength;
  const Outcome nextOracle = bNext ? Run(compiled, text, plain, re, nNext) : oracle;
  const struct {
    bool bRunPlan;
    bool bMemoize;
    const char* szWhat;
  } kWays[] = {{true, false, "the plan gives what the program as compiled gives"},
               {false, true, "memoized matching gives the same result"},
               {true, true, "the plan, memoized, gives the same result"}};
  for (const auto& way : kWays) {
    CMatchContext other(pData[0] & 2 ? 0 : 256);
    other.m_nMaxSteps = context.m_nMaxSteps;
    other.m_nMaxStackBytes = context.m_nMaxStackBytes;
    other.m_bRunPlan = way.bRunPlan;
    other.m_bMemoize = way.bMemoize;
    other.m_nMemoAfterBacktracks = 0;
    const long nFroms[] = {0, nNext};
    const Outcome* pOracles[] = {&oracle, &nextOracle};
    for (int i = 0; i < (bNext ? 2 : 1); ++i) {
      const Outcome& expected = *pOracles[i];
      Outcome outcome = Run(compiled, text, other, re, nFroms[i]);
      if (limited(outcome) || limited(expected)) continue;
      if (!expected.bMatched && compiled.IsAnchored())
        outcome.nEnd = outcome.nStopped = expected.nEnd;
      Require(outcome == expected, way.szWhat, re);
    }
  }

  CMatchContext fresh(pData[0] & 2 ? 0 : 256);
  fresh.m_nMaxSteps = context.m_nMaxSteps;
  fresh.m_nMaxStackBytes = context.m_nMaxStackBytes;
  if (!bCaseSensitive) {
    std::string lowered = text;
    for (char& ch : lowered)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    Require(Run(compiled, lowered, fresh, re) == first,
            "ignoring case, a text and its lowercase copy match alike", re);
  }
  return 0;
}
