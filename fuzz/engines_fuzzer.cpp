// Runs each qualifying pattern by the leaf engines that take a match with
// its groups, the one-pass matcher and the bounded backtracker, and
// requires the backtracker's outcome of the program as compiled from each:
// the search, the attempt at the text's start and at the match's start,
// and the whole text, which the two engines must agree on. Each runs over
// the text NUL-terminated and over the bytes behind the pattern as a view
// with no slack behind it, whose text ends at its first NUL.
// Input: one byte of flags (1 ignores case), the pattern, a NUL, the text.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/program_checks.h"
#include "pattern/automaton.h"
#include "pattern/bit_state.h"
#include "pattern/match_context.h"
#include "pattern/one_pass.h"
#include "pattern/program_view.h"
#include "tests/engine_oracle.h"

using namespace pattern;
using namespace pattern::automaton;
using namespace pattern_fuzz;

namespace {

// One text as the engines take it: NUL-terminated, or a view.
struct Text {
  const char* szText;
  const char* pEnd;
  long nEndInPlace;
};

class Engines {
 public:
  Engines(const ProgramView& view, const OnePass* pFirst, const OnePass* pWhole)
      : m_View(view), m_pFirst(pFirst), m_pWhole(pWhole), m_Groups(view.Groups() + 1) {}

  std::string OnePassAt(const Text& text, std::size_t nAt, bool bWhole) {
    const OnePass& tables = bWhole ? *m_pWhole : *m_pFirst;
    MatchGroup match = {nullptr, nullptr};
    const EngineResult nResult =
        tables.Run(&m_Scratch, text.szText, text.pEnd, text.szText + nAt, &match, m_Groups.data());
    return Report(nResult, match, text);
  }

  bool SetUpBitState() { return m_BitState.Setup(m_View); }
  bool BitStateFits(std::size_t nLength) const { return m_BitState.Fits(nLength); }

  std::string BitStateFrom(const Text& text, std::size_t nFrom, Attempts nAttempts,
                           Ending nEnding) {
    MatchGroup match = {nullptr, nullptr};
    const EngineResult nResult = m_BitState.Run(text.szText, text.pEnd, text.szText + nFrom,
                                                nAttempts, nEnding, &match, m_Groups.data());
    return Report(nResult, match, text);
  }

 private:
  std::string Report(EngineResult nResult, const MatchGroup& match, const Text& text) const {
    if (nResult == EngineResult::kNotRun) return "not run";
    return pattern_test::DescribeFound(nResult == EngineResult::kFound, match, m_Groups.data(),
                                       m_View.Groups(), text.szText, text.nEndInPlace);
  }

  const ProgramView& m_View;
  const OnePass* m_pFirst;
  const OnePass* m_pWhole;
  OnePassScratch m_Scratch;
  BitState m_BitState;
  std::vector<MatchGroup> m_Groups;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  if (nSize == 0) return 0;
  const MatchInput input = MatchInputOf(pData, nSize);
  const std::string& re = input.re;
  CPattern compiled;
  compiled.m_nMaxInstructions = std::size_t{1} << 16;  // keeps each input quick
  if (compiled.Parse(re.c_str(), input.bCaseSensitive) != PARSE_OK) return 0;
  ProgramView view;
  if (!compiled.CanRunAsAutomaton() || !view.Build(compiled)) return 0;
  Require(view.Groups() == compiled.m_nGroups, "the view has the program's groups", re);

  // Memos from the first backtrack keep the oracle linear; a run that still
  // reaches a limit is not compared.
  CMatchContext backtracker;
  backtracker.m_bRunPlan = false;
  backtracker.m_bAutomaton = false;
  backtracker.m_nMemoAfterBacktracks = 0;
  backtracker.m_nMaxSteps = 2000000;
  const char* const szText = input.text.c_str();
  const bool bMatched = compiled.Match(szText, &backtracker);
  if (backtracker.m_nStatus != MATCH_FOUND && backtracker.m_nStatus != MATCH_NONE) return 0;
  const long nLength = static_cast<long>(input.text.size());
  const std::size_t nStart =
      bMatched ? static_cast<std::size_t>(backtracker.m_Match.szStart - szText) : 0;
  auto expected = [&](long nEndInPlace) {
    return pattern_test::DescribeFound(bMatched, backtracker.m_Match, backtracker.m_pGroups,
                                       compiled.m_nGroups, szText, nEndInPlace);
  };
  // The attempt at the start failed where the search's match begins later;
  // in a non-empty text the search made it.
  auto expectedAtStart = [&](long nEndInPlace) {
    return bMatched && nStart == 0 ? expected(nEndInPlace) : std::string("none");
  };

  OnePass first;
  OnePass whole;
  const bool bOnePass = first.Build(view, Ending::kFirst) && whole.Build(view, Ending::kWhole);
  Engines engines(view, &first, &whole);
  const bool bFits = engines.SetUpBitState() && engines.BitStateFits(input.text.size());
  // The view's bytes end where their allocation does, so that a read past
  // the view's end is one past the allocation; an empty view stands at the
  // end of a byte.
  const std::size_t nBytes = input.rest.size();
  const std::size_t nAllocated = nBytes == 0 ? 1 : nBytes;
  const std::unique_ptr<char[]> bytes(new char[nAllocated]);
  char* const pView = bytes.get() + nAllocated - nBytes;
  if (nBytes != 0) std::memcpy(pView, input.rest.data(), nBytes);
  const Text texts[] = {{szText, nullptr, -1}, {pView, pView + nBytes, nLength}};
  for (const Text& text : texts) {
    const long nInPlace = text.nEndInPlace;
    if (bFits) {
      Require(
          engines.BitStateFrom(text, 0, Attempts::kSearch, Ending::kFirst) == expected(nInPlace),
          "the bounded backtracker searches as the backtracker does", re);
      Require(engines.BitStateFrom(text, 0, Attempts::kOne, Ending::kFirst) ==
                  expectedAtStart(nInPlace),
              "the bounded backtracker's attempt at the start is the backtracker's", re);
      if (bMatched)
        Require(engines.BitStateFrom(text, nStart, Attempts::kOne, Ending::kFirst) ==
                    expected(nInPlace),
                "the bounded backtracker's attempt at the match is the backtracker's", re);
    }
    if (bOnePass) {
      Require(engines.OnePassAt(text, 0, false) == expectedAtStart(nInPlace),
              "the one-pass attempt at the start is the backtracker's", re);
      if (bMatched)
        Require(engines.OnePassAt(text, nStart, false) == expected(nInPlace),
                "the one-pass attempt at the match is the backtracker's", re);
    }
    if (bOnePass && bFits)
      Require(engines.OnePassAt(text, 0, true) ==
                  engines.BitStateFrom(text, 0, Attempts::kOne, Ending::kWhole),
              "the engines agree on the whole text", re);
  }
  return 0;
}
