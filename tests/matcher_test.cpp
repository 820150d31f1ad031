// The matcher and its context: leftmost-first search, attempts, bounds,
// case folding and the backtrack stack.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/test_cases.h"
#include "tests/test_support.h"

namespace {

using namespace pattern;
using namespace pattern_test;

// After no match, m_Match holds the last attempt's start and where matching
// stopped, and so does *ppszEnd.
TEST(Match, AttemptsAndBounds) {
  ExpectMatches({
      {"b", "ab", "match 1..2 end 2"},
      {"^b", "ab", "no match 0..0 end 0"},
      {"", "abc", "match 0..0 end 0"},
      {"", "", "match 0..0 end 0"},
      // No attempt starts at the terminator of a non-empty text.
      {"$", "abc", "no match 2..3 end 3"},
      {"$", "", "match 0..1 end 1"},
      {"a*$", "b", kNoMatch},
      {"x?$", "b", kNoMatch},
      {"!.", "b", kNoMatch},
      {"!.", "", "match 0..0 end 0"},
      {"^ab$", "ab", "match 0..3 end 3"},
      {"^ab$", "abc", "no match 0..2 end 2"},
      {"a", "", "no match 0..0 end 0"},
      {"^ab", "ac", "no match 0..1 end 1"},
      {"z", "abc", "no match 2..3 end 3"},
      {"a\\", "ba", "match 1..3 end 3"},
      {"a\\", "ab", "no match 1..2 end 2"},
      {".", "", "no match 0..0 end 0"},
      {"^.$", "\xE9", "match 0..2 end 2"},
      {"\xE9", "a\xE9", "match 1..2 end 2"},
  });
}

TEST(Match, LeftmostFirstOrder) {
  ExpectMatches({
      // The first alternative that leads to a match wins, not the longest.
      {"(a)|(ab)", "ab", "match 0..1 end 1"},
      {"((a)|(ab))c", "abc", "match 0..3 end 3"},
      // '|' binds tighter than concatenation: this is a, then a or a, then b.
      {"a|ab", "ab", "match 0..2 end 2"},
      {"ab|cd", "abd", "match 0..3 end 3"},
      {"ab|cd", "acd", "match 0..3 end 3"},
      {"ab|cd", "ab", "no match 1..2 end 2"},
      {"ab|cd", "cd", "no match 1..2 end 2"},
      {"x|y|z", "--z", "match 2..3 end 3"},
      {"a*", "aaab", "match 0..3 end 3"},
      {"a*", "baaa", "match 0..0 end 0"},
      {"a+", "baaa", "match 1..4 end 4"},
      {"^a*ab", "aaab", "match 0..4 end 4"},
      {"a?a", "a", "match 0..1 end 1"},
      {"^(a+)+$", "aaaa", "match 0..5 end 5"},
      // A '?' discards a pass that consumed nothing, as a loop does.
      {"^(a?|b)?", "b", "match 0..1 end 1"},
      // A pass over a negation consumes nothing and ends the loop.
      {"(!a)*b", "aab", "match 2..3 end 3"},
  });
}

// The lazy forms try what follows first and restore the position before
// each further pass.
TEST(Match, LazyQuantifiers) {
  ExpectMatches({
      {"^a*?ab", "aab", "match 0..3 end 3"},
      {"a??ab", "aab", "match 0..3 end 3"},
      {"^a+?b", "aaab", "match 0..4 end 4"},
      {"a*?", "aaa", "match 0..0 end 0"},
      {"a+?", "aaa", "match 0..1 end 1"},
      {"a??", "a", "match 0..0 end 0"},
      {"^a*?$", "aaa", "match 0..4 end 4"},
      {"^(a+?b)*a", "abaab", "match 0..3 end 3"},
      {"^(a*b)*?x", "abaabx", "match 0..6 end 6"},
      {"^((a)|(ab))*?c", "abac", "match 0..4 end 4"},
  });
}

TEST(Match, IgnoringCase) {
  ExpectMatches({
      {"ab", "xAB", "match 1..3 end 3", false},
      {"AB", "xab", "match 1..3 end 3", false},
      {"ab", "xAB", "no match 2..3 end 3", true},
      {"\xC4", "\xE4", "no match 0..1 end 1", false},
      {"^a*$", "AaA", "match 0..4 end 4", false},
      // The whole pattern is lowercased first: \D is the abbreviation \d,
      // and [A-z] is [a-z], without the bytes between Z and a.
      {"\\D", "x7", "match 1..2 end 2", false},
      {"\\D", "x7D", "match 2..3 end 3", true},
      {"[A-z]", "_", kNoMatch, false},
      {"[A-z]", "_", "match 0..1 end 1", true},
  });
}

TEST(Match, CaseInsensitiveMatchLeavesInputAndReportsCallerPositions) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("ab", false), PARSE_OK);
  char szText[] = "xAB";
  CMatchContext context;
  const char* szEnd = nullptr;
  ASSERT_TRUE(compiled.Match(szText, &context, &szEnd));
  EXPECT_STREQ(szText, "xAB");
  EXPECT_EQ(context.m_Match.szStart, szText + 1);
  EXPECT_EQ(context.m_Match.szEnd, szText + 3);
  EXPECT_EQ(szEnd, szText + 3);
}

// A back-reference inside its own group sees a group whose end is unset or
// lies before its start, and matches the empty text there.
TEST(Match, BackReferenceInsideItsOwnGroup) {
  // Once a? gives its «a» back, the group's bounds are still those of the
  // path given up, and \0 reads them.
  ExpectMatches({{"^{a?\\0}.", "a", kNoMatch}});
  ExpectMatches({
      {"{a\\0}", "a", "match 0..1 end 1 {0..1}"},
      {"^({a\\0}b)*$", "abab", "match 0..5 end 5 {2..3}"},
  });
  // The bounds that paths given up leave are part of the result: the plan
  // may not drop the passes of a loop that would set them (the first
  // three), nor merge tests or loops whose retries run with them.
  ExpectMatches({
      {"x{\\0+?.b*}a", "xabca", "no match 4..5 end 5"},
      {"{\\0+?.b*}a", "abca", "match 1..4 end 4 {1..3}"},
      {"{??|(\\0.)D*}a", "D0a", "match 1..3 end 3 {1..2}"},
      {"^{a|a\\0}b", "aab", "match 0..3 end 3 {0..2}"},
      {"^{\\0a*a*b\\0}x", "ababxx", "match 0..5 end 5 {0..4}"},
  });
}

TEST(Match, StatusSaysWhy) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("b", true), PARSE_OK);
  CMatchContext context;
  EXPECT_EQ(context.m_nStatus, MATCH_NOT_RUN);
  EXPECT_TRUE(compiled.Match("ab", &context));
  EXPECT_EQ(context.m_nStatus, MATCH_FOUND);
  EXPECT_FALSE(compiled.Match("aa", &context));
  EXPECT_EQ(context.m_nStatus, MATCH_NONE);
}

TEST(Match, MissingArgumentsReturnFalse) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("a", true), PARSE_OK);
  CMatchContext context;
  const char* szEnd = "untouched";
  EXPECT_DEBUG_DEATH(EXPECT_FALSE(compiled.Match(nullptr, &context, &szEnd)), "szIn");
  EXPECT_DEBUG_DEATH(EXPECT_FALSE(compiled.Match("a", nullptr, &szEnd)), "pContext");
  EXPECT_STREQ(szEnd, "untouched");
}

// A pattern that holds no compiled program is never run: never parsed,
// reset, or after a failed compile; a null text keeps an earlier program.
TEST(Match, WithoutAProgramReturnsFalseAtOnce) {
  CPattern neverParsed;
  CPattern reset;
  ASSERT_EQ(reset.Parse("a", true), PARSE_OK);
  reset.Reset();
  CPattern failed;
  ASSERT_EQ(failed.Parse("ab(", true), PARSE_PAREN_EXPECTED);
  CPattern failedAfterSuccess;
  ASSERT_EQ(failedAfterSuccess.Parse("a", true), PARSE_OK);
  ASSERT_EQ(failedAfterSuccess.Parse("[", true), PARSE_BRACKET_EXPECTED);
  for (const CPattern* pPattern : {&neverParsed, &reset, &failed, &failedAfterSuccess}) {
    EXPECT_FALSE(pPattern->HasProgram());
    CMatchContext context;
    context.m_Match = {"before", "before"};
    const char* szEnd = "untouched";
    EXPECT_FALSE(pPattern->Match("ab", &context, &szEnd));
    EXPECT_EQ(context.m_nStatus, MATCH_NO_PROGRAM);
    EXPECT_EQ(szEnd, nullptr);
    EXPECT_STREQ(context.m_Match.szStart, "before");
  }

  CPattern kept;
  ASSERT_EQ(kept.Parse("b", true), PARSE_OK);
  EXPECT_DEBUG_DEATH(EXPECT_EQ(kept.Parse(nullptr, true), PARSE_BAD_INPUT), "szRE");
  CMatchContext context;
  EXPECT_TRUE(kept.HasProgram());
  EXPECT_TRUE(kept.Match("ab", &context));
  EXPECT_STREQ(DescribeMatchStatus(MATCH_NO_PROGRAM), "the pattern holds no compiled program");
}

// A program holding a reserved instruction number ends with no match and
// the internal-fault status; checking builds stop at the assertion.
TEST(Match, ReservedInstructionIsAnInternalFault) {
  for (std::uint32_t nReserved : {7u, 12u, 18u, 33u}) {
    SCOPED_TRACE(nReserved);
    CPattern compiled;
    ASSERT_EQ(compiled.Parse("ab", true), PARSE_OK);
    compiled.m_Instructions[3].nType = nReserved;
    CMatchContext context;
    context.m_bRunPlan = false;  // the plan was derived before the change
    const char* szText = "ab";
    const char* szEnd = nullptr;
    EXPECT_DEBUG_DEATH(
        {
          EXPECT_FALSE(compiled.Match(szText, &context, &szEnd));
          EXPECT_EQ(context.m_nStatus, MATCH_INTERNAL_FAULT);
          EXPECT_EQ(szEnd, szText + 1);
        },
        "0");
  }
}

TEST(Match, MillionByteTextGrowsTheStackOnTheHeap) {
  const std::string text(1000000, 'a');
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("^a*$", true), PARSE_OK);
  CMatchContext context(256);
  context.m_bAutomaton = false;  // the automaton needs no stack
  ASSERT_TRUE(compiled.Match(text.c_str(), &context));
  EXPECT_EQ(context.m_Match.szEnd, text.c_str() + text.size() + 1);
  // The plan knows that only the end can follow the loop; the program as
  // compiled keeps a way back for every byte.
  context.m_bRunPlan = false;
  ASSERT_TRUE(compiled.Match(text.c_str(), &context));
  EXPECT_GT(context.m_Stack.GetCount(), text.size());
}

TEST(Match, ContextServesManyMatches) {
  CPattern withGroups;
  ASSERT_EQ(withGroups.Parse("{a}{b}?", true), PARSE_OK);
  CPattern plain;
  ASSERT_EQ(plain.Parse("c", true), PARSE_OK);
  CMatchContext context;
  ASSERT_TRUE(withGroups.Match("ab", &context));
  EXPECT_EQ(context.m_nGroups, 2u);
  ASSERT_TRUE(plain.Match("c", &context));
  EXPECT_EQ(context.m_nGroups, 0u);
  ASSERT_TRUE(withGroups.Match("xa", &context));
  const char* szStart = "x";
  const char* szEnd = "x";
  context.GetGroup(1, &szStart, &szEnd);
  EXPECT_EQ(szStart, nullptr);
  EXPECT_EQ(szEnd, nullptr);
}

TEST(Context, InitializeClearsEverything) {
  CMatchContext context;
  ASSERT_TRUE(context.Initialize(0, 0));
  EXPECT_EQ(context.m_nGroups, 0u);
  ASSERT_TRUE(context.Initialize(3, 2));
  context.m_pSlots[2] = 7;
  context.m_pGroups[1] = {"x", "y"};
  ASSERT_TRUE(context.Push(5));
  ASSERT_TRUE(context.Initialize(3, 2));
  EXPECT_EQ(context.m_nTos, 0u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(context.m_pSlots[i], 0u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(context.m_pGroups[i].szStart, nullptr);
    EXPECT_EQ(context.m_pGroups[i].szEnd, nullptr);
  }
}

// The first growth takes what the context was made with, each later one
// twice the new top plus two.
TEST(Context, StackGrowsToTwiceTheTopPlusTwo) {
  CMatchContext context(256);
  ASSERT_EQ(context.m_Stack.GetCount(), 0u);
  for (CMatchContext::Entry i = 1; i <= 255; ++i) ASSERT_TRUE(context.Push(i));
  EXPECT_EQ(context.m_Stack.GetCount(), 256u);
  ASSERT_TRUE(context.Push(256));
  EXPECT_EQ(context.m_Stack.GetCount(), 514u);
  EXPECT_EQ(context.m_nTos, 256u);
  EXPECT_EQ(context.m_Stack[256], 256u);
  for (CMatchContext::Entry i = 256; i >= 1; --i) ASSERT_EQ(context.Pop(), i);
  EXPECT_EQ(context.m_nTos, 0u);
}

TEST(Context, StackWithoutInitialStorageGrowsOnFirstPush) {
  CMatchContext context(0);
  EXPECT_EQ(context.m_Stack.GetCount(), 0u);
  ASSERT_TRUE(context.Push(9));
  EXPECT_EQ(context.m_Stack.GetCount(), 4u);
  EXPECT_EQ(context.Pop(), 9u);
}

TEST(Context, PopOnEmptyStackReturnsZero) {
  CMatchContext context;
  EXPECT_DEBUG_DEATH(EXPECT_EQ(context.Pop(), 0u), "0");
  EXPECT_EQ(context.m_nTos, 0u);
}

TEST(Context, PushAtTheLargestTopFails) {
  CMatchContext context(4);
  context.m_nTos = UINT32_MAX;
  EXPECT_FALSE(context.Push(1));
  EXPECT_EQ(context.m_nTos, UINT32_MAX);
  context.m_nTos = 0;
}

TEST(Context, RebaseMovesEveryBoundAndKeepsNullOnes) {
  const char szNew[] = "abcdef";
  const char szOrig[] = "ABCDEF";
  CMatchContext context;
  ASSERT_TRUE(context.Initialize(0, 3));
  context.m_Match = {szNew + 1, szNew + 4};
  context.m_pGroups[0] = {szNew, szNew + 6};
  context.m_pGroups[2] = {szNew + 2, szNew + 3};
  CPattern compiled;
  compiled.Rebase(&context, szOrig, szNew);
  EXPECT_EQ(context.m_Match.szStart, szOrig + 1);
  EXPECT_EQ(context.m_Match.szEnd, szOrig + 4);
  EXPECT_EQ(context.m_pGroups[0].szStart, szOrig);
  EXPECT_EQ(context.m_pGroups[0].szEnd, szOrig + 6);
  EXPECT_EQ(context.m_pGroups[1].szStart, nullptr);
  EXPECT_EQ(context.m_pGroups[1].szEnd, nullptr);
  EXPECT_EQ(context.m_pGroups[2].szStart, szOrig + 2);
}

#ifndef NDEBUG
// Checking builds assert what GetGroup leaves to its caller.
TEST(Context, GetGroupAssertsItsArguments) {
  CMatchContext context;
  ASSERT_TRUE(context.Initialize(0, 1));
  const char* szBound = nullptr;
  EXPECT_DEATH(context.GetGroup(0, nullptr, &szBound), "szStart != 0");
  EXPECT_DEATH(context.GetGroup(0, &szBound, nullptr), "szEnd != 0");
  EXPECT_DEATH(context.GetGroup(1, &szBound, &szBound), "nIndex < m_nGroups");
}
#endif

}  // namespace

namespace {

// Attempts are skipped only where no match can begin: the unanchored search
// finds what anchored matches tried at each offset in turn find first, groups
// inside negations included.
TEST(Match, SkippedStartsChangeNoResult) {
  const char kPatternBytes[] = "abc.()[]-^$|*+?\\dqw{}!";
  const char kTextBytes[] = "abcAB\"'1 ";
  std::mt19937 random(777);
  int nCompared = 0;
  for (int nCase = 0; nCase < 20000; ++nCase) {
    std::string re;
    for (int i = static_cast<int>(random() % 10); i > 0; --i)
      re += kPatternBytes[random() % (sizeof kPatternBytes - 1)];
    if (!re.empty() && re[0] == '^') continue;
    std::string text;
    for (int i = static_cast<int>(random() % 12); i > 0; --i)
      text += kTextBytes[random() % (sizeof kTextBytes - 1)];
    const bool bCaseSensitive = random() % 2 == 0;
    CPattern unanchored;
    CPattern anchored;
    if (unanchored.Parse(re.c_str(), bCaseSensitive) != PARSE_OK) continue;
    ASSERT_EQ(anchored.Parse(("^" + re).c_str(), bCaseSensitive), PARSE_OK);
    ++nCompared;

    std::string expected = "no match";
    CMatchContext context;
    const std::size_t nLast = text.empty() ? 0 : text.size() - 1;
    auto offset = [&](const char* p) { return p == nullptr ? -1L : long(p - text.c_str()); };
    auto groups = [&] {
      std::string bounds;
      for (std::uint32_t i = 0; i < context.m_nGroups; ++i)
        bounds += " {" + std::to_string(offset(context.m_pGroups[i].szStart)) + ".." +
                  std::to_string(offset(context.m_pGroups[i].szEnd)) + "}";
      return bounds;
    };
    for (std::size_t k = 0; k <= nLast; ++k) {
      if (anchored.Match(text.c_str() + k, &context)) {
        expected = "match " + std::to_string(k) + ".." +
                   std::to_string(context.m_Match.szEnd - text.c_str()) + groups();
        break;
      }
    }
    if (expected == "no match")
      expected += " " + std::to_string(nLast) + ".." + std::to_string(text.size());
    const char* szEnd = nullptr;
    const bool bMatched = unanchored.Match(text.c_str(), &context, &szEnd);
    std::string actual = bMatched ? "match " : "no match ";
    actual += std::to_string(context.m_Match.szStart - text.c_str()) + ".." +
              std::to_string(context.m_Match.szEnd - text.c_str());
    if (bMatched) actual += groups();
    ASSERT_EQ(actual, expected) << "«" << re << "» against «" << text << "»"
                                << (bCaseSensitive ? "" : " ignoring case");
    ASSERT_EQ(szEnd, context.m_Match.szEnd);
  }
  EXPECT_GT(nCompared, 5000);
}

// A negation's cut keeps the bounds its operand set, within an attempt, as
// a look-ahead would; a failed attempt's bounds never reach a later one.
TEST(Match, GroupInsideNegationStartsEachAttemptWithoutBounds) {
  ExpectMatches({
      {"b|(!{}x)", "ab", "match 1..2 end 2 {-1..-1}"},
      {"!{.c}+?", "bcx", "match 1..1 end 1 {-1..-1}"},
      {"!({bc}+?y)", "bcbcy", "match 1..1 end 1 {-1..-1}"},
      // The back-reference no longer reads what the first attempt left.
      {"!{ab}\\0", "ab", "match 1..1 end 1 {-1..-1}"},
      {"!!{x}", "ax", "match 1..1 end 1 {1..2}"},
      {"^!!{x}x", "x", "match 0..1 end 1 {0..1}"},
      // Attempts 0 and 1 fail with group 0 at 1..2; the one at 2 matches
      // with the group never entered on its path.
      {"(!{b}.)*c", "abc", "match 2..3 end 3 {-1..-1}"},
  });
}

TEST(Match, StepLimit) {
  CPattern compiled;
  // Each pass of each loop can give back bytes: about 2^30 paths.
  ASSERT_EQ(compiled.Parse("^(a+)+b", true), PARSE_OK);
  const std::string text(30, 'a');
  CMatchContext context;
  context.m_bRunPlan = false;  // the plan makes it a single loop
  context.m_bMemoize = false;
  context.m_nMaxSteps = 1000000;
  const char* szEnd = nullptr;
  EXPECT_FALSE(compiled.Match(text.c_str(), &context, &szEnd));
  EXPECT_EQ(context.m_nStatus, MATCH_STEP_LIMIT);
  EXPECT_NE(szEnd, nullptr);
  // The budget covers each call afresh.
  EXPECT_TRUE(compiled.Match("aab", &context));
  context.m_nMaxSteps = 5;
  EXPECT_FALSE(compiled.Match("aab", &context));
  EXPECT_EQ(context.m_nStatus, MATCH_STEP_LIMIT);
}

// A back-reference takes a step for each byte it compares, so the limit
// bounds the time of a search whose groups are long. Here a* gives back
// one byte at a time, and \0 compares the rest of the text each time:
// about 12,000 instructions run, comparing about 500,000 bytes.
TEST(Match, StepLimitCountsTheBytesABackReferenceCompares) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("^{a*}\\0$", true), PARSE_OK);
  const std::string text(2000, 'a');
  for (const bool bRunPlan : {false, true}) {
    SCOPED_TRACE(bRunPlan ? "planned" : "as compiled");
    CMatchContext context;
    context.m_bRunPlan = bRunPlan;
    context.m_nMaxSteps = 100000;
    EXPECT_FALSE(compiled.Match(text, &context));
    EXPECT_EQ(context.m_nStatus, MATCH_STEP_LIMIT);
    context.m_nMaxSteps = 1000000;
    EXPECT_TRUE(compiled.Match(text, &context));
  }
}

TEST(Match, StackLimit) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("^a*$", true), PARSE_OK);
  const std::string text(100000, 'a');
  CMatchContext context(16);
  context.m_bRunPlan = false;    // the plan keeps no way back here
  context.m_bAutomaton = false;  // the automaton needs no stack
  context.m_nMaxStackBytes = 64 * 1024;
  EXPECT_FALSE(compiled.Match(text.c_str(), &context));
  EXPECT_EQ(context.m_nStatus, MATCH_STACK_LIMIT);
  EXPECT_LE(context.m_Stack.GetCount() * sizeof(CMatchContext::Entry), 64u * 1024);
  EXPECT_TRUE(compiled.Match("aaa", &context));
  context.m_nMaxStackBytes = 0;
  EXPECT_TRUE(compiled.Match(text.c_str(), &context));
}

// The limit holds for the entries in use, also below the storage that the
// stack already has, and for the context's own Push.
TEST(Match, StackLimitBelowTheStorageHeld) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("(a|b)*c", true), PARSE_OK);
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "ab";
  text += "c";
  CMatchContext context(16 * 1024);
  context.m_bAutomaton = false;  // which needs no stack
  ASSERT_TRUE(compiled.Match(text.c_str(), &context));
  const std::size_t nStorage = context.m_Stack.GetCount();
  context.m_nMaxStackBytes = 8;
  EXPECT_FALSE(compiled.Match(text.c_str(), &context));
  EXPECT_EQ(context.m_nStatus, MATCH_STACK_LIMIT);
  EXPECT_EQ(context.m_Stack.GetCount(), nStorage);

  context.m_nMaxStackBytes = 4 * sizeof(CMatchContext::Entry);  // entry 0 and three more
  ASSERT_TRUE(context.Initialize(0, 0));
  for (CMatchContext::Entry n = 1; n <= 3; ++n) EXPECT_TRUE(context.Push(n));
  EXPECT_FALSE(context.Push(4));
  EXPECT_EQ(context.m_nTos, 3u);
  EXPECT_EQ(context.GrowForPush(), MATCH_STACK_LIMIT);
}

}  // namespace

namespace {

// Ignoring case, the program sees a capital as its lowercase letter, so a
// capital must begin an attempt exactly where that letter does: a text and
// its lowercase copy then take the same steps. A filter that let «A» through
// while «a» cannot begin a match ran an extra attempt.
TEST(Match, CapitalsStartAttemptsWhereTheirLettersDo) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("[^a]x", false), PARSE_OK);
  compiled.DerivePlan();  // so that both texts' searches run it
  for (const bool bRunPlan : {true, false}) {
    for (std::uint64_t nSteps = 1; nSteps < 30; ++nSteps) {
      SCOPED_TRACE(std::to_string(nSteps) + (bRunPlan ? " steps, planned" : " steps"));
      std::string outcomes[2];
      int i = 0;
      for (const char* szText : {"AAAbx", "aaabx"}) {
        CMatchContext context;
        context.m_nMaxSteps = nSteps;
        context.m_bRunPlan = bRunPlan;
        const bool bMatched = compiled.Match(szText, &context);
        outcomes[i++] = std::to_string(bMatched) + " " + std::to_string(context.m_nStatus) + " " +
                        std::to_string(context.m_Match.szStart - szText) + ".." +
                        std::to_string(context.m_Match.szEnd - szText);
      }
      EXPECT_EQ(outcomes[0], outcomes[1]);
    }
  }
}

}  // namespace

namespace {

// A pass that X matches again after backtracking is measured from where the
// pass began: here the second alternative, which sets the group, ends
// where the first did.
TEST(Match, RetriedPassIsMeasuredFromItsStart) {
  ExpectMatches({
      {"^(a|{a})*b\\0$", "aba", "match 0..4 end 4 {0..1}"},
      {"^(a|{a})?b\\0$", "aba", "match 0..4 end 4 {0..1}"},
      {"^(a|{a})+b\\0$", "aaba", "match 0..5 end 5 {1..2}"},
  });
}

}  // namespace
