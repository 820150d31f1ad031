// Runs each qualifying pattern three ways, the backtracker, the thread list
// and the DFAs, and requires the same outcome from all three.
// Input: one byte of flags, the pattern, a NUL, then the text. Flag 1
// ignores case; flag 2 gives the DFAs a small cache, of 256 bytes shifted
// by the top three bits, so that it fills and clears. Flags 4 and 8 also
// search the bytes behind the pattern, NULs and all, as records ended by a
// newline or a NUL; flags 16, 32 and 64 together also search the text
// repeated to 6,000 bytes, long enough for the DFA's shuffles.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/program_checks.h"
#include "pattern/automaton.h"
#include "pattern/match_context.h"
#include "pattern/program_view.h"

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

// Each record that holds a match, as its offset and length, matched alone;
// with bWhole, each the pattern matches whole.
std::string RecordsAlone(const CPattern& compiled, const std::string& buffer, char chSeparator,
                         bool& bLimited, bool bWhole = false) {
  std::string found;
  CMatchContext context;
  context.m_bAutomaton = false;
  context.m_nMemoAfterBacktracks = 0;
  context.m_nMaxSteps = 200000;
  std::size_t nStart = 0;
  while (nStart < buffer.size()) {
    std::size_t nEnd = buffer.find(chSeparator, nStart);
    if (nEnd == std::string::npos) nEnd = buffer.size();
    const std::string record = buffer.substr(nStart, nEnd - nStart);
    if (bWhole ? compiled.MatchWhole(record.c_str(), &context)
               : compiled.Match(record.c_str(), &context))
      found += std::to_string(nStart) + "+" + std::to_string(record.size()) + ";";
    bLimited = bLimited || (context.m_nStatus != MATCH_FOUND && context.m_nStatus != MATCH_NONE);
    nStart = nEnd + 1;
  }
  return found;
}

std::string RecordsFound(const CPattern& compiled, const std::string& buffer, char chSeparator,
                         CMatchContext& context) {
  struct Found {
    const char* pBuffer;
    std::string records;
  } found = {buffer.data(), ""};
  auto keep = [](void* pUser, const char* pRecord, std::size_t nLength) {
    Found& f = *static_cast<Found*>(pUser);
    f.records += std::to_string(pRecord - f.pBuffer) + "+" + std::to_string(nLength) + ";";
    return true;
  };
  ForEachMatchingRecord(compiled, context, buffer.data(), buffer.data() + buffer.size(),
                        chSeparator, keep, &found);
  return found.records;
}

// The same by FindRecord, or FindWholeRecord, one record after another.
std::string RecordsFoundOneByOne(const CPattern& compiled, const std::string& buffer,
                                 char chSeparator, CMatchContext& context, bool bWhole = false) {
  std::string found;
  const char* p = buffer.data();
  const char* const pEnd = buffer.data() + buffer.size();
  const char* pRecord = nullptr;
  std::size_t nLength = 0;
  while (bWhole ? compiled.FindWholeRecord(p, pEnd, chSeparator, &context, &pRecord, &nLength)
                : compiled.FindRecord(p, pEnd, chSeparator, &context, &pRecord, &nLength)) {
    found += std::to_string(pRecord - buffer.data()) + "+" + std::to_string(nLength) + ";";
    p = pRecord + nLength;
    if (p == pEnd) break;
    ++p;
  }
  return found;
}

long Offset(const char* p, const char* szText) {
  return p == nullptr ? -1 : p - szText;
}

// kMatch runs Match, which is the backtracker alone where the context says so.
enum class Way { kMatch, kThreadList, kDfa };

// With bView, over a view of a buffer that holds the text alone, past
// which AddressSanitizer sees a read.
Outcome Run(const CPattern& compiled, const std::string& text, CMatchContext& context, Way nWay,
            bool bView = false) {
  std::unique_ptr<char[]> exact(new char[text.size() + 1]);
  std::memcpy(exact.get(), text.data(), text.size());
  const char* szText = bView ? exact.get() : text.c_str();
  const char* pEnd = bView ? szText + text.size() : nullptr;
  const char* szEnd = nullptr;
  Outcome outcome;
  if (nWay == Way::kMatch)
    outcome.bMatched = bView
                           ? compiled.Match(std::string_view(szText, text.size()), &context, &szEnd)
                           : compiled.Match(szText, &context, &szEnd);
  else
    outcome.bMatched =
        MatchByAutomaton(compiled, szText, pEnd, &context, &szEnd,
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
  const MatchInput input = MatchInputOf(pData, nSize);
  const bool bCaseSensitive = input.bCaseSensitive;
  const std::string& re = input.re;
  const std::string& text = input.text;

  CPattern compiled;
  compiled.m_nMaxInstructions = std::size_t{1} << 16;  // keeps each input quick
  if (compiled.Parse(re.c_str(), bCaseSensitive) != PARSE_OK) return 0;
  // Match leaves larger programs to the backtracker.
  if (!compiled.CanRunAsAutomaton() || compiled.m_Instructions.GetCount() > 10000) return 0;
  // A thread list step copies every thread's bounds: for programs with many
  // of both, only the DFAs with room enough for their states run.
  std::size_t nTests = 0;
  for (std::size_t i = 0; i < compiled.m_Instructions.GetCount();
       i += GetRecordCount(compiled.m_Instructions[i].nType))
    nTests += IsByteTest(compiled.m_Instructions[i].nType) ? 1 : 0;
  const bool bThreadsQuick = nTests * (1 + 2 * std::size_t{compiled.m_nGroups}) <= 20000;

  // Memos from the first backtrack keep the oracle linear; a run that still
  // reaches a limit is not compared.
  CMatchContext backtracker;
  backtracker.m_bAutomaton = false;
  backtracker.m_nMemoAfterBacktracks = 0;
  backtracker.m_nMaxSteps = 2000000;
  const Outcome expected = Run(compiled, text, backtracker, Way::kMatch);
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
  if (bThreadsQuick)
    require(Run(compiled, text, threads, Way::kThreadList),
            "the thread list matches as the backtracker does");

  CMatchContext dfa;
  if ((pData[0] & 2) && bThreadsQuick) dfa.m_nMaxDfaBytes = std::size_t{256} << (pData[0] >> 5);
  require(Run(compiled, text, dfa, Way::kDfa), "the DFAs match as the backtracker does");
  // Again, with the states the first run left in the cache.
  require(Run(compiled, text, dfa, Way::kDfa), "the DFAs match alike from a warm cache");
  Require(GetAutomatonStats(dfa).nDfaBytes <= dfa.m_nMaxDfaBytes, "the DFAs keep to their bound",
          re);

  // Over a view, a match that consumed the text's end ends there, not one
  // past a terminator.
  Outcome inView = expected;
  for (long* pEnd : {&inView.nEnd, &inView.nStopped})
    if (*pEnd > static_cast<long>(text.size())) *pEnd = static_cast<long>(text.size());
  auto requireInView = [&](Outcome actual, const char* szWhat) {
    if (bAnchoredMiss) actual.nEnd = actual.nStopped = inView.nEnd;
    Require(actual == inView, szWhat, re);
  };
  if (bThreadsQuick)
    requireInView(Run(compiled, text, threads, Way::kThreadList, true),
                  "the thread list matches a view as the backtracker does");
  requireInView(Run(compiled, text, dfa, Way::kDfa, true),
                "the DFAs match a view as the backtracker does");

  // Match itself, which picks its way per text; after a few misses it
  // rules a short text out with the forward DFA first.
  CMatchContext chosen;
  chosen.m_nMemoAfterBacktracks = 0;
  chosen.m_nMaxSteps = backtracker.m_nMaxSteps;
  chosen.m_nMaxDfaBytes = dfa.m_nMaxDfaBytes;
  for (int i = 0; i < 4; ++i) {
    require(Run(compiled, text, chosen, Way::kMatch), "Match gives the backtracker's result");
    requireInView(Run(compiled, text, chosen, Way::kMatch, true),
                  "Match over a view gives the backtracker's result");
  }

  const std::string& buffer = input.rest;
  for (const char chSeparator : {'\n', '\0'}) {
    if (!(pData[0] & (chSeparator == '\n' ? 4 : 8))) continue;
    bool bLimited = false;
    const std::string expected = RecordsAlone(compiled, buffer, chSeparator, bLimited);
    if (bLimited) continue;
    CMatchContext records;
    records.m_nMaxDfaBytes = dfa.m_nMaxDfaBytes;
    Require(RecordsFound(compiled, buffer, chSeparator, records) == expected,
            "records match as each record alone", re);
    // The record search, led by the plan's bytes where it has them, or not.
    CMatchContext oneByOne;
    oneByOne.m_bRunPlan = (pData[0] & 1) != 0;
    Require(RecordsFoundOneByOne(compiled, buffer, chSeparator, oneByOne) == expected,
            "the record search finds what each record alone holds", re);
    bool bWholeLimited = false;
    const std::string whole = RecordsAlone(compiled, buffer, chSeparator, bWholeLimited, true);
    CMatchContext wholeRecords;
    wholeRecords.m_bRunPlan = oneByOne.m_bRunPlan;
    const std::string foundWhole =
        RecordsFoundOneByOne(compiled, buffer, chSeparator, wholeRecords, true);
    Require(bWholeLimited || wholeRecords.m_nStatus == MATCH_NOT_RUN || foundWhole == whole,
            "the whole-record search finds the records matched whole", re);
  }

  // The thread list takes time in the program's size per byte, so only
  // small programs get the long text, and only now and then. One context
  // searches it from three places, so that the later searches step by
  // shuffles if the earlier ones read enough.
  if ((pData[0] & 112) == 112 && !text.empty() && compiled.m_Instructions.GetCount() <= 300 &&
      bThreadsQuick) {
    std::string longText;
    while (longText.size() < 6000) longText += text;
    CMatchContext longThreads;
    CMatchContext longDfa;
    longDfa.m_nMaxDfaBytes = dfa.m_nMaxDfaBytes;
    for (const std::size_t nFrom : {std::size_t{0}, longText.size() / 2, longText.size() - 300}) {
      const std::string rest = longText.substr(nFrom);
      Outcome chosen = Run(compiled, rest, longDfa, Way::kMatch);
      const Outcome threads = Run(compiled, rest, longThreads, Way::kThreadList);
      // After an anchored search finds nothing, where it stopped may differ.
      if (!threads.bMatched && compiled.IsAnchored()) chosen.nEnd = chosen.nStopped = threads.nEnd;
      Require(chosen == threads, "a long text matches as the thread list matches it", re);
    }
  }
  return 0;
}
