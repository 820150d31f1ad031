// Memoized backtracking: which patterns qualify, that it makes the classic
// explosive patterns linear, and the one result it may change.
#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace {

using namespace pattern;
using namespace pattern_test;

TEST(Memo, WhichPatternsQualify) {
  const struct {
    const char* szPattern;
    bool bMemoizable;
  } cases[] = {
      {"(a+)+b", true},     {"a|b", true},   {"!a", true},
      {"^(.*)(.*)x", true}, {"{a*}b", true}, {"abc", true},  // qualifies, with nothing to remember
      {"{a}\\0*", false},                                    // a back-reference reads group bounds
      {"(a?)?", false},   // a pass over the empty text makes OP_FAIL_IF_SAME fire
      {"(a?)??", true},   // the lazy optional has no such test
      {"(!a)*", false},   // a negation under a quantifier
      {"!{a}b*", false},  // a group inside a negation
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szPattern);
    CPattern compiled;
    ASSERT_EQ(compiled.Parse(c.szPattern, true), PARSE_OK);
    EXPECT_EQ(compiled.IsMemoizable(), c.bMemoizable);
  }
}

// Each of these backtracks exponentially or polynomially without memos;
// with them the search ends within a budget linear in the text.
TEST(Memo, ExplosivePatternsEndWithinALinearBudget) {
  const struct {
    const char* szPattern;
    std::string text;
  } cases[] = {
      {"(a+)+b", std::string(5000, 'a')},
      {"^((a)|(a))*b", std::string(5000, 'a')},
      {"^(.*)(.*)(.*)(.*)x", std::string(2000, 'a')},
      {"^(\\w|\\d)*\\z+$", std::string(5000, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szPattern);
    CPattern compiled;
    ASSERT_EQ(compiled.Parse(c.szPattern, true), PARSE_OK);
    ASSERT_TRUE(compiled.IsMemoizable());
    CMatchContext context;
    context.m_bAutomaton = false;  // the backtracker is under test
    context.m_nMaxSteps = 200000 + 2000 * c.text.size();
    for (bool bRunPlan : {true, false}) {
      context.m_bRunPlan = bRunPlan;
      EXPECT_FALSE(compiled.Match(c.text.c_str(), &context));
      EXPECT_EQ(context.m_nStatus, MATCH_NONE);
    }
    // The same budget without memos runs out, for the program as compiled.
    context.m_bMemoize = false;
    EXPECT_FALSE(compiled.Match(c.text.c_str(), &context));
    EXPECT_EQ(context.m_nStatus, MATCH_STEP_LIMIT);
  }
}

TEST(Memo, BitsBeyondTheMemoryCapAreNotUsed) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("(a+)+b", true), PARSE_OK);
  const std::string text(5000, 'a');
  CMatchContext context;
  context.m_bRunPlan = false;
  context.m_bAutomaton = false;  // the backtracker is under test
  context.m_nMaxSteps = 20000000;
  context.m_nMaxMemoBytes = 64;
  EXPECT_FALSE(compiled.Match(text.c_str(), &context));
  EXPECT_EQ(context.m_nStatus, MATCH_STEP_LIMIT);
}

// After an anchored search finds nothing, the pruned search may have
// stopped earlier than the full one.
TEST(Memo, AnchoredMissMayStopEarlier) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("^(a|a)bc", true), PARSE_OK);
  const char* szText = "abx";
  const char* szEnd = nullptr;
  CMatchContext plain;
  plain.m_bRunPlan = false;
  plain.m_bMemoize = false;
  EXPECT_FALSE(compiled.Match(szText, &plain, &szEnd));
  EXPECT_EQ(szEnd, szText + 2);
  CMatchContext memoized;
  memoized.m_bRunPlan = false;  // the plan makes the two a's one test
  memoized.m_nMemoAfterBacktracks = 0;
  EXPECT_FALSE(compiled.Match(szText, &memoized, &szEnd));
  EXPECT_EQ(szEnd, szText + 1);
  EXPECT_EQ(memoized.m_Match.szEnd, szText + 1);
}

// A group inside a negation keeps bounds from a failed path, so such a
// pattern is matched without memos and keeps them.
TEST(Memo, GroupInsideNegationKeepsItsBounds) {
  EXPECT_EQ(Describe(RunMatch("^((a|(ab)|a|c)!{})|(ab)", "ab")), "match 0..2 end 2 {1..1}");
}

TEST(Memo, ContextReusesItsBits) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("(a+)+b", true), PARSE_OK);
  CMatchContext context;
  context.m_bAutomaton = false;  // the backtracker keeps the bits
  context.m_nMemoAfterBacktracks = 0;
  const std::string text = std::string(3000, 'a') + "b";
  EXPECT_TRUE(compiled.Match(text.c_str(), &context));
  EXPECT_FALSE(compiled.Match(text.substr(0, 3000).c_str(), &context));
  const std::size_t nWords = context.m_MemoBits.GetCount();
  EXPECT_GT(nWords, 0u);
  EXPECT_FALSE(compiled.Match(text.substr(0, 2000).c_str(), &context));
  EXPECT_EQ(context.m_MemoBits.GetCount(), nWords);
}

}  // namespace

namespace {

// Memos start once an attempt backtracks much for the bytes it reached, so
// a short text that explodes ends in few steps, with no setting changed.
TEST(Memo, StartEarlyOnAShortText) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("^((a)|(a))*b", true), PARSE_OK);
  const std::string text(40, 'a');
  CMatchContext context;
  context.m_nMaxSteps = 100000;
  EXPECT_FALSE(compiled.Match(text.c_str(), &context));
  EXPECT_EQ(context.m_nStatus, MATCH_NONE);
  // The bits cover the positions the search reached, not the whole text.
  const std::string longer = text + std::string(1 << 20, 'x');
  EXPECT_FALSE(compiled.Match(longer.c_str(), &context));
  EXPECT_EQ(context.m_nStatus, MATCH_NONE);
  EXPECT_LT(context.m_MemoBits.GetCount() * sizeof(std::uint64_t), std::size_t{64} << 10);
}

// Past the memo cap, a search without a step limit stays bounded: it ends
// with the memo limit where the positions without bits would explode.
TEST(Memo, PastTheCapASearchEndsWithTheMemoLimit) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("^(({a})+)+b", true), PARSE_OK);
  ASSERT_TRUE(compiled.IsMemoizable());
  const std::string text(2000, 'a');
  CMatchContext context;
  context.m_bAutomaton = false;  // which would need no memos
  context.m_nMaxMemoBytes = 1024;
  EXPECT_FALSE(compiled.Match(text.c_str(), &context));
  EXPECT_EQ(context.m_nStatus, MATCH_MEMO_LIMIT);
  EXPECT_LE(context.m_MemoBits.GetCount() * sizeof(std::uint64_t), std::size_t{1024});
  // Within the cap the same search ends without a match.
  context.m_nMaxMemoBytes = std::uint64_t{256} << 20;
  EXPECT_FALSE(compiled.Match(text.c_str(), &context));
  EXPECT_EQ(context.m_nStatus, MATCH_NONE);
}

}  // namespace
