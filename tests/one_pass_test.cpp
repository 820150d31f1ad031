// The one-pass matcher: which programs it builds for, a table of attempts
// with their groups, and attempts at every position of random texts and
// whole-text matches, each compared with the backtracker's, over
// NUL-terminated texts and over views that end against an unreadable page.
#include "pattern/one_pass.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/engine_oracle.h"

namespace {

using namespace pattern;
using namespace pattern::automaton;
using namespace pattern_test;

// A compiled pattern, its view and its tables for both endings.
struct Compiled {
  Compiled(const std::string& re, bool bCaseSensitive) {
    bViewed = compiled.Parse(re, bCaseSensitive) == PARSE_OK && view.Build(compiled);
    bFirst = bViewed && first.Build(view, Ending::kFirst);
    bWhole = bViewed && whole.Build(view, Ending::kWhole);
  }
  CPattern compiled;
  ProgramView view;
  OnePass first;
  OnePass whole;
  bool bViewed = false;
  bool bFirst = false;
  bool bWhole = false;
};

// The attempt at offset nAt of the text [szText, pEnd), or of the
// NUL-terminated szText where pEnd is null.
std::string Attempt(const OnePass& tables, std::uint32_t nGroups, const char* szText,
                    const char* pEnd, std::size_t nAt, long nEndInPlace = -1) {
  OnePassScratch scratch;
  MatchGroup match = {nullptr, nullptr};
  std::vector<MatchGroup> groups(nGroups + 1, MatchGroup{nullptr, nullptr});
  const EngineResult nResult =
      tables.Run(&scratch, szText, pEnd, szText + nAt, &match, groups.data());
  if (nResult == EngineResult::kNotRun) return "not run";
  return DescribeFound(nResult == EngineResult::kFound, match, groups.data(), nGroups, szText,
                       nEndInPlace);
}

TEST(OnePass, WhichProgramsItBuildsFor) {
  const struct {
    const char* szPattern;
    bool bBuilds;
    bool bOnePath;  // at most one thread goes on at every byte
  } cases[] = {
      {"^{[a-z0-9._]+}@{[a-z0-9]+}{(\\.[a-z]+)+}$", true, true},
      {"^{(+|-)?}{\\d?\\d?\\d?}{((.|,)\\d\\d?\\d?)?}$", true, false},
      {"^{\\d+}-{\\d+}$", true, true},
      {"{a+}b", true, true},      // one attempt: the attempt's start is given
      {"^{a*}{a*}", true, true},  // the second loop's thread meets the first's
      {"^{(ab)|a}{(bc)|c}", true, false},
      {"^(a|b)*a(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szPattern);
    Compiled built(c.szPattern, true);
    ASSERT_TRUE(built.bViewed);
    EXPECT_EQ(built.bFirst, c.bBuilds);
    if (built.bFirst) {
      EXPECT_EQ(built.first.OnePath(), c.bOnePath);
      EXPECT_LE(built.first.Bytes(), OnePass::kMaxTableBytes);
    }
  }
}

// Each expected outcome is that of the NUL-terminated text; the backtracker
// must agree, and the view's is the same with a consumed end in place.
TEST(OnePass, AttemptsGiveTheBacktrackersGroups) {
  const struct {
    const char* szPattern;
    bool bCaseSensitive;
    const char* szText;
    std::size_t nAt;
    const char* szExpected;
  } cases[] = {
      {"^{[a-z0-9._]+}@{[a-z0-9]+}{(\\.[a-z]+)+}$", true, "john.doe@example.com", 0,
       "0..21 {0..8} {9..16} {16..20}"},
      {"^{[a-z0-9._]+}@{[a-z0-9]+}{(\\.[a-z]+)+}$", true, "john@doe", 0, "none"},
      {"^{[a-z0-9._]+}@{[a-z0-9]+}{(\\.[a-z]+)+}$", true, "a@b.c.de", 0,
       "0..9 {0..1} {2..3} {3..8}"},
      {"^{(+|-)?}{\\d?\\d?\\d?}{((.|,)\\d\\d?\\d?)?}$", true, "+123.21", 0,
       "0..8 {0..1} {1..4} {4..7}"},
      {"^{(+|-)?}{\\d?\\d?\\d?}{((.|,)\\d\\d?\\d?)?}$", true, ",5", 0, "0..3 {0..0} {0..0} {0..2}"},
      // «.» takes the fourth digit only once the third «\d?» gives it up.
      {"^{(+|-)?}{\\d?\\d?\\d?}{((.|,)\\d\\d?\\d?)?}$", true, "1234", 0,
       "0..5 {0..0} {0..2} {2..4}"},
      {"^{(+|-)?}{\\d?\\d?\\d?}{((.|,)\\d\\d?\\d?)?}$", true, "+1x", 0, "none"},
      {"^(a|{b})c", true, "ac", 0, "0..2 {-..-}"},                        // a group never entered
      {"^({a}|{b})+", true, "abab", 0, "0..4 {2..3} {3..4}"},             // the last pass of each
      {"^{(a)|(ab)}{(c)|(bcd)}", true, "abcd", 0, "0..4 {0..1} {1..4}"},  // the first path
      {"^{a}(bc)?", true, "abd", 0, "0..1 {0..1}"},  // the match in front of a thread that dies
      {"{a*}", true, "aab", 0, "0..2 {0..2}"},
      {"{a*?}b", true, "aab", 0, "0..3 {0..2}"},
      {"{a+}b", true, "xaab", 1, "1..4 {1..3}"},
      {"{a+}b", true, "xaab", 2, "2..4 {2..3}"},
      {"{a+}b", true, "xaab", 0, "none"},
      {"{a*}", true, "bbb", 3, "3..3 {3..3}"},  // an attempt at the end
      {"^a", true, "aa", 1, "none"},            // '^' holds only at the text's start
      {"{a}$", true, "a", 0, "0..2 {0..1}"},
      {"a\\", true, "xa", 1, "1..3"},
      {"{AB}c", false, "abC", 0, "0..3 {0..2}"},
      {"^{a|b}*?{b+}", true, "abbb", 0, "0..4 {0..1} {1..4}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.szPattern) + " at " + std::to_string(c.nAt) + " of " + c.szText);
    Compiled built(c.szPattern, c.bCaseSensitive);
    ASSERT_TRUE(built.bFirst);
    const std::uint32_t nGroups = built.compiled.m_nGroups;
    Backtracker backtracker;
    EXPECT_EQ(backtracker.Attempt(built.compiled, c.szText, c.nAt), c.szExpected);
    EXPECT_EQ(Attempt(built.first, nGroups, c.szText, nullptr, c.nAt), c.szExpected);
    const std::string text = c.szText;
    GuardedView view(text);
    ASSERT_TRUE(view.Ready());
    const long nEnd = static_cast<long>(text.size());
    EXPECT_EQ(Attempt(built.first, nGroups, view.Begin(), view.End(), c.nAt),
              backtracker.Attempt(built.compiled, c.szText, c.nAt, nEnd));
  }
}

// A whole-text match takes the first path that reaches the end, which need
// not be the match Match finds.
TEST(OnePass, WholeTextTakesTheFirstPathToTheEnd) {
  const struct {
    const char* szPattern;
    const char* szText;
    const char* szExpected;
  } cases[] = {
      {"{(a)|(ab)}", "ab", "0..2 {0..2}"},
      {"{a}|{ab}", "ab", "0..2 {-..-} {0..2}"},
      {"{a*?}", "aaa", "0..3 {0..3}"},
      {"{a+}$", "aa", "0..2 {0..2}"},
      {"{a+}b", "aab", "0..3 {0..2}"},
      {"{a+}", "aab", "none"},
      {"", "", "0..0"},
      {"^{x?}", "", "0..0 {0..0}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.szPattern) + " over " + c.szText);
    Compiled built(c.szPattern, true);
    ASSERT_TRUE(built.bWhole);
    const std::uint32_t nGroups = built.compiled.m_nGroups;
    EXPECT_EQ(Attempt(built.whole, nGroups, c.szText, nullptr, 0), c.szExpected);
    const std::string text = c.szText;
    GuardedView view(text);
    ASSERT_TRUE(view.Ready());
    EXPECT_EQ(Attempt(built.whole, nGroups, view.Begin(), view.End(), 0), c.szExpected);
  }
}

// Random patterns and texts: an attempt at every position, over the text
// NUL-terminated and as a view, and the whole text from its start, each as
// the backtracker has it. Some texts hold a NUL, which ends them early.
TEST(OnePass, RandomAttemptsGiveTheBacktrackersMatches) {
  std::mt19937 random(2606);
  int nBuilt = 0;
  int nPatterns = 0;
  for (int nPattern = 0; nPattern < 2500; ++nPattern) {
    std::string body;
    const std::string re = RandomPattern(random, &body);
    const bool bCaseSensitive = random() % 4 != 0;
    Compiled built(re, bCaseSensitive);
    if (!built.bViewed) continue;
    ++nPatterns;
    if (!built.bFirst || !built.bWhole) continue;
    ++nBuilt;
    CPattern wrapped;
    ASSERT_EQ(wrapped.Parse("^(" + body + ")$", bCaseSensitive), PARSE_OK) << re;
    const std::uint32_t nGroups = built.compiled.m_nGroups;
    Backtracker backtracker;
    for (int nText = 0; nText < 8; ++nText) {
      std::string text = RandomText(random, bCaseSensitive ? "ab1c." : "aAbB1", 10);
      if (!text.empty() && random() % 8 == 0) text[random() % text.size()] = '\0';
      const char* const szText = text.c_str();
      const std::size_t nLength = std::strlen(szText);
      GuardedView view(text);
      ASSERT_TRUE(view.Ready());
      const long nEnd = static_cast<long>(nLength);
      for (std::size_t nAt = 0; nAt <= nLength; ++nAt) {
        SCOPED_TRACE(re + " at " + std::to_string(nAt) + " of " + text);
        ASSERT_EQ(Attempt(built.first, nGroups, szText, nullptr, nAt),
                  backtracker.Attempt(built.compiled, szText, nAt));
        ASSERT_EQ(Attempt(built.first, nGroups, view.Begin(), view.End(), nAt),
                  backtracker.Attempt(built.compiled, szText, nAt, nEnd));
      }
      SCOPED_TRACE(re + " whole over " + text);
      const std::string whole = backtracker.Search(wrapped, szText, szText, nEnd);
      ASSERT_EQ(Attempt(built.whole, nGroups, szText, nullptr, 0, nEnd), whole);
      ASSERT_EQ(Attempt(built.whole, nGroups, view.Begin(), view.End(), 0, nEnd), whole);
    }
  }
  // Nearly every program the automata run fits the tables.
  EXPECT_GT(nPatterns, 1000);
  EXPECT_GT(nBuilt, nPatterns * 9 / 10);
}

}  // namespace
