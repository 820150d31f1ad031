// The bounded backtracker: which texts fit its bits, a table of searches
// with their groups, a search that would take the plain backtracker
// exponential time, and random searches, attempts and whole-text matches,
// each compared with the backtracker's over NUL-terminated texts and views
// that end against an unreadable page.
#include "pattern/bit_state.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/engine_oracle.h"

namespace {

using namespace pattern;
using namespace pattern::automaton;
using namespace pattern_test;

std::string Search(BitState& engine, const ProgramView& view, const char* szText, const char* pEnd,
                   std::size_t nFrom, Attempts nAttempts, Ending nEnding = Ending::kFirst,
                   long nEndInPlace = -1) {
  MatchGroup match = {nullptr, nullptr};
  std::vector<MatchGroup> groups(view.Groups() + 1, MatchGroup{nullptr, nullptr});
  const EngineResult nResult =
      engine.Run(szText, pEnd, szText + nFrom, nAttempts, nEnding, &match, groups.data());
  if (nResult == EngineResult::kNotRun) return "not run";
  return DescribeFound(nResult == EngineResult::kFound, match, groups.data(), view.Groups(), szText,
                       nEndInPlace);
}

TEST(BitState, TextsThatFitItsBits) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("{a+}b", true), PARSE_OK);
  ProgramView view;
  ASSERT_TRUE(view.Build(compiled));
  BitState engine;
  ASSERT_TRUE(engine.Setup(view));
  // The longest text that fits, as the program's records bound it.
  std::size_t nLongest = 0;
  for (std::size_t nStep = BitState::kMaxBits; nStep > 0; nStep /= 2)
    while (engine.Fits(nLongest + nStep)) nLongest += nStep;
  EXPECT_EQ(nLongest, BitState::kMaxBits / view.Count() - 2);

  std::string text(nLongest - 1, 'a');
  text += 'b';
  EXPECT_EQ(Search(engine, view, text.c_str(), nullptr, 0, Attempts::kSearch),
            "0.." + std::to_string(nLongest) + " {0.." + std::to_string(nLongest - 1) + "}");
  text += 'x';
  EXPECT_EQ(Search(engine, view, text.c_str(), nullptr, 0, Attempts::kSearch), "not run");
  EXPECT_EQ(Search(engine, view, text.data(), text.data() + text.size(), 0, Attempts::kSearch),
            "not run");
  // From further on, what is left fits again.
  EXPECT_EQ(Search(engine, view, text.c_str(), nullptr, 1, Attempts::kSearch),
            "1.." + std::to_string(nLongest) + " {1.." + std::to_string(nLongest - 1) + "}");
}

// Each expected outcome is that of the NUL-terminated text; the backtracker
// must agree, and the view's is the same with a consumed end in place.
TEST(BitState, SearchesGiveTheBacktrackersGroups) {
  const struct {
    const char* szPattern;
    bool bCaseSensitive;
    const char* szText;
    std::size_t nFrom;
    const char* szExpected;
  } cases[] = {
      {"^{[a-z0-9._]+}@{[a-z0-9]+}{(\\.[a-z]+)+}$", true, "john.doe@example.com", 0,
       "0..21 {0..8} {9..16} {16..20}"},
      {"^{(+|-)?}{\\d?\\d?\\d?}{((.|,)\\d\\d?\\d?)?}$", true, "1234", 0,
       "0..5 {0..0} {0..2} {2..4}"},
      {"{\\d+}-{\\d+}", true, "tel 12-345 x", 0, "4..10 {4..6} {7..10}"},
      {"{\\d+}-{\\d+}", true, "12-345 6-7", 1, "1..6 {1..2} {3..6}"},
      {"{\\d+}-{\\d+}", true, "12-345 6-7", 6, "7..10 {7..8} {9..10}"},
      {"(a|{b})c", true, "xbac", 0, "2..4 {-..-}"},  // a group never entered
      {"({a}|{b})+c", true, "xabac", 0, "1..5 {3..4} {2..3}"},
      {"{a*}$", true, "baa", 0, "1..4 {1..3}"},
      {"$", true, "b", 0, "none"},  // no attempt at the end of a non-empty text
      {"$", true, "", 0, "0..1"},
      {"{a*?}b", true, "caab", 0, "1..4 {1..3}"},
      {"^a", true, "ba", 1, "none"},
      {"{AB}c", false, "xabC", 0, "1..4 {1..3}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.szPattern) + " from " + std::to_string(c.nFrom) + " of " + c.szText);
    CPattern compiled;
    ASSERT_EQ(compiled.Parse(c.szPattern, c.bCaseSensitive), PARSE_OK);
    ProgramView view;
    ASSERT_TRUE(view.Build(compiled));
    Backtracker backtracker;
    EXPECT_EQ(backtracker.Search(compiled, c.szText, c.szText + c.nFrom), c.szExpected);
    BitState engine;
    ASSERT_TRUE(engine.Setup(view));
    EXPECT_EQ(Search(engine, view, c.szText, nullptr, c.nFrom, Attempts::kSearch), c.szExpected);
    const std::string text = c.szText;
    GuardedView guarded(text);
    ASSERT_TRUE(guarded.Ready());
    EXPECT_EQ(
        Search(engine, view, guarded.Begin(), guarded.End(), c.nFrom, Attempts::kSearch),
        backtracker.Search(compiled, c.szText, c.szText + c.nFrom, static_cast<long>(text.size())));
  }
}

// Nested loops over a long run of «a» with no «b»: the plain backtracker
// tries exponentially many ways, each pair here is visited once.
TEST(BitState, EachPairIsVisitedOnce) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("{(a|aa)+}+b", true), PARSE_OK);
  ProgramView view;
  ASSERT_TRUE(view.Build(compiled));
  const std::string text(2000, 'a');
  BitState engine;
  ASSERT_TRUE(engine.Setup(view));
  EXPECT_EQ(Search(engine, view, text.c_str(), nullptr, 0, Attempts::kSearch), "none");
  EXPECT_EQ(Search(engine, view, (text + "b").c_str(), nullptr, 0, Attempts::kSearch),
            "0..2001 {0..2000}");
}

// Random patterns and texts: the search from every position, the one
// attempt at every position, and the whole text, over the text
// NUL-terminated and as a view. Some texts hold a NUL, which ends them.
TEST(BitState, RandomSearchesGiveTheBacktrackersMatches) {
  std::mt19937 random(2626);
  int nPatterns = 0;
  BitState engine;  // one for all programs, as a context would keep it
  for (int nPattern = 0; nPattern < 2500; ++nPattern) {
    std::string body;
    const std::string re = RandomPattern(random, &body);
    const bool bCaseSensitive = random() % 4 != 0;
    CPattern compiled;
    ProgramView view;
    if (compiled.Parse(re, bCaseSensitive) != PARSE_OK || !view.Build(compiled)) continue;
    ++nPatterns;
    ASSERT_TRUE(engine.Setup(view));
    CPattern wrapped;
    ASSERT_EQ(wrapped.Parse("^(" + body + ")$", bCaseSensitive), PARSE_OK) << re;
    Backtracker backtracker;
    for (int nText = 0; nText < 8; ++nText) {
      std::string text = RandomText(random, bCaseSensitive ? "ab1c." : "aAbB1", 10);
      if (!text.empty() && random() % 8 == 0) text[random() % text.size()] = '\0';
      const char* const szText = text.c_str();
      const std::size_t nLength = std::strlen(szText);
      GuardedView guarded(text);
      ASSERT_TRUE(guarded.Ready());
      const char* const pBegin = guarded.Begin();
      const char* const pEnd = guarded.End();
      const long nEnd = static_cast<long>(nLength);
      for (std::size_t nAt = 0; nAt <= nLength; ++nAt) {
        SCOPED_TRACE(re + " from " + std::to_string(nAt) + " of " + text);
        const std::string search = backtracker.Search(compiled, szText, szText + nAt);
        ASSERT_EQ(Search(engine, view, szText, nullptr, nAt, Attempts::kSearch), search);
        ASSERT_EQ(Search(engine, view, pBegin, pEnd, nAt, Attempts::kSearch),
                  backtracker.Search(compiled, szText, szText + nAt, nEnd));
        ASSERT_EQ(Search(engine, view, szText, nullptr, nAt, Attempts::kOne),
                  backtracker.Attempt(compiled, szText, nAt));
        ASSERT_EQ(Search(engine, view, pBegin, pEnd, nAt, Attempts::kOne),
                  backtracker.Attempt(compiled, szText, nAt, nEnd));
      }
      SCOPED_TRACE(re + " whole over " + text);
      const std::string whole = backtracker.Search(wrapped, szText, szText, nEnd);
      ASSERT_EQ(Search(engine, view, szText, nullptr, 0, Attempts::kOne, Ending::kWhole, nEnd),
                whole);
      ASSERT_EQ(Search(engine, view, pBegin, pEnd, 0, Attempts::kOne, Ending::kWhole, nEnd), whole);
    }
  }
  EXPECT_GT(nPatterns, 1000);
}

}  // namespace
