// Each way the engine can run out of memory, reached by failing chosen
// allocations of this build of the engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pattern/fault_injection.h"
#include "pattern/listing.h"
#include "pattern/pattern_c.h"
#include "tests/test_support.h"

namespace {

using namespace pattern;
using namespace pattern_test;

class OutOfMemory : public ::testing::Test {
 protected:
  void TearDown() override { InjectAllocationFailures(0, 0); }
};

// Fails the n-th allocation of a compile, for every n until the compile
// needs no more, and returns the codes seen; each failed compile must
// leave a pattern that compiles normally afterwards.
std::vector<ParseError> ParseFailingEachAllocation(const char* szPattern, bool bCaseSensitive) {
  std::vector<ParseError> codes;
  const std::string expected = CompileListing(szPattern, bCaseSensitive);
  for (unsigned n = 0;; ++n) {
    CPattern compiled;
    InjectAllocationFailures(n, 1);
    const ParseError nError = compiled.Parse(szPattern, bCaseSensitive);
    InjectAllocationFailures(0, 0);
    if (nError == PARSE_OK) {
      EXPECT_EQ(FormatListing(compiled), expected);
      return codes;
    }
    codes.push_back(nError);
    EXPECT_EQ(compiled.m_nLastError, nError);
    EXPECT_EQ(compiled.Parse(szPattern, bCaseSensitive), PARSE_OK);
    EXPECT_EQ(FormatListing(compiled), expected);
  }
}

TEST_F(OutOfMemory, EveryFailedEmitIsReported) {
  for (const char* szPattern : {"a", "ab|cd*", "[a-z]+x", "{a}(b)!c", "[a][b][c][d][e][f][g]"}) {
    SCOPED_TRACE(szPattern);
    const std::vector<ParseError> codes = ParseFailingEachAllocation(szPattern, true);
    EXPECT_FALSE(codes.empty());
    for (ParseError nError : codes) EXPECT_EQ(nError, PARSE_OUT_OF_MEMORY);
  }
}

// Inside an abbreviation's body a lack of memory reads PARSE_UNEXPECTED.
TEST_F(OutOfMemory, InsideAnAbbreviationItIsUnexpected) {
  const std::vector<ParseError> codes = ParseFailingEachAllocation("x\\q", true);
  bool bUnexpected = false;
  for (ParseError nError : codes) {
    EXPECT_TRUE(nError == PARSE_OUT_OF_MEMORY || nError == PARSE_UNEXPECTED) << nError;
    bUnexpected = bUnexpected || nError == PARSE_UNEXPECTED;
  }
  EXPECT_TRUE(bUnexpected);
}

TEST_F(OutOfMemory, LowercasedPatternCopy) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("{a}b", true), PARSE_OK);
  InjectAllocationFailures(0, 1);
  EXPECT_EQ(compiled.Parse("AB", false), PARSE_OUT_OF_MEMORY);
  EXPECT_EQ(compiled.m_nLastError, PARSE_OUT_OF_MEMORY);
  EXPECT_EQ(compiled.m_nErrorOffset, 0);
  EXPECT_FALSE(compiled.HasProgram());
  EXPECT_EQ(compiled.m_Instructions.GetCount(), 0u);
  EXPECT_EQ(compiled.m_nGroups, 0u);
}

// Once a context's arrays and stack are large enough, matching allocates
// nothing, with case respected or ignored.
TEST_F(OutOfMemory, MatchingAllocatesNothingOnceTheContextIsLargeEnough) {
  CPattern ignoringCase;
  ASSERT_EQ(ignoringCase.Parse("{a+}b", false), PARSE_OK);
  CPattern respectingCase;
  ASSERT_EQ(respectingCase.Parse("(x)|{y}", true), PARSE_OK);
  CMatchContext context;
  ASSERT_TRUE(ignoringCase.Match("zzAAB", &context));
  InjectAllocationFailures(0, 1000);
  const std::string text = "--AaAb";
  const char* szEnd = nullptr;
  EXPECT_TRUE(ignoringCase.Match(text.c_str(), &context, &szEnd));
  EXPECT_EQ(context.m_Match.szStart, text.c_str() + 2);
  EXPECT_EQ(szEnd, text.c_str() + 6);
  EXPECT_TRUE(respectingCase.Match("..y", &context));
  EXPECT_EQ(context.m_nStatus, MATCH_FOUND);
}

// The groups and slots take one block; without it the match ends at once,
// with neither array, and the next one tries again.
TEST_F(OutOfMemory, InitializeGroupsAndSlots) {
  CPattern small;
  ASSERT_EQ(small.Parse("a", true), PARSE_OK);
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("{a}{b}c*", true), PARSE_OK);
  CMatchContext context;
  ASSERT_TRUE(small.Match("a", &context));

  InjectAllocationFailures(0, 1);
  const char* szEnd = "untouched";
  EXPECT_FALSE(compiled.Match("ab", &context, &szEnd));
  EXPECT_EQ(szEnd, nullptr);
  EXPECT_EQ(context.m_nStatus, MATCH_OUT_OF_MEMORY);
  EXPECT_EQ(context.m_nGroups, 0u);
  EXPECT_EQ(context.m_pGroups, nullptr);
  EXPECT_EQ(context.m_pSlots, nullptr);

  InjectAllocationFailures(0, 0);
  EXPECT_TRUE(compiled.Match("ab", &context));
  EXPECT_EQ(context.m_nGroups, 2u);
}

// A push that cannot grow the stack ends the match as no match does, with
// its own status, and leaves the context fit for the next match.
TEST_F(OutOfMemory, StackThatCannotGrow) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("a*b", true), PARSE_OK);
  const std::string text = "aaab";
  compiled.DerivePlan();  // which allocates too, as does
  compiled.CanRunAsAutomaton();
  CMatchContext context(0);
  const char* szEnd = nullptr;
  InjectAllocationFailures(1, 1);  // the groups and slots, then the stack
  EXPECT_FALSE(compiled.Match(text.c_str(), &context, &szEnd));
  EXPECT_EQ(context.m_nStatus, MATCH_OUT_OF_MEMORY);
  EXPECT_EQ(context.m_Match.szStart, text.c_str());
  EXPECT_EQ(context.m_Match.szEnd, text.c_str());
  EXPECT_EQ(szEnd, text.c_str());
  EXPECT_EQ(context.m_Stack.GetCount(), 0u);

  EXPECT_TRUE(compiled.Match(text.c_str(), &context, &szEnd));
  EXPECT_EQ(context.m_nStatus, MATCH_FOUND);
  EXPECT_EQ(szEnd, text.c_str() + 4);
}

// Without the memory for the plan, the search that would derive it and every
// later one run the program as compiled, and find the same.
TEST_F(OutOfMemory, PlanThatCannotBeHadLeavesTheProgramAsCompiled) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("a+b", true), PARSE_OK);
  const std::string text = "xaab";
  for (int nSearch = 0; nSearch < 3; ++nSearch) {
    CMatchContext context;
    context.m_Stack.SetCount(256);
    // The groups and slots, then, from the second search on, the plan.
    if (nSearch > 0) InjectAllocationFailures(1, 1);
    EXPECT_TRUE(compiled.Match(text.c_str(), &context));
    InjectAllocationFailures(0, 0);
    EXPECT_EQ(context.m_nStatus, MATCH_FOUND);
    EXPECT_EQ(context.m_Match.szStart, text.c_str() + 1);
    EXPECT_EQ(context.m_Match.szEnd, text.c_str() + 4);
  }
  EXPECT_EQ(FormatPlan(compiled).rfind("no plan: the program runs as compiled\n", 0), 0u);
}

// Each allocation that deriving the plan makes may fail, the prefix tree's
// and the tree's growth among them. Then there is no plan, or one without
// its start scan, and the search finds what it finds with the whole plan.
TEST_F(OutOfMemory, EachAllocationOfThePlanMayFail) {
  const std::string text = "alps alpha beta betas";
  auto search = [&text](const CPattern& compiled) {
    CMatchContext context;
    const bool bMatched = compiled.Match(text.c_str(), &context);
    std::string outcome = std::to_string(bMatched) + " " +
                          std::to_string(context.m_Match.szStart - text.c_str()) + ".." +
                          std::to_string(context.m_Match.szEnd - text.c_str());
    for (std::uint32_t i = 0; i < context.m_nGroups; ++i)
      outcome += " " + std::to_string(context.m_pGroups[i].szStart - text.c_str());
    return outcome;
  };
  for (const char* szPattern : {"((alpha)|(alps)|(al)|(beta))s", "{\\c+} \\0", "[a-z]*(s|p)"}) {
    SCOPED_TRACE(szPattern);
    CPattern reference;
    ASSERT_EQ(reference.Parse(szPattern, true), PARSE_OK);
    reference.DerivePlan();
    const std::string plan = FormatPlan(reference);
    const std::string expected = search(reference);
    int nWithout = 0;
    for (unsigned n = 0;; ++n) {
      CPattern compiled;
      ASSERT_EQ(compiled.Parse(szPattern, true), PARSE_OK);
      InjectAllocationFailures(n, 1);
      compiled.DerivePlan();
      InjectAllocationFailures(0, 0);
      if (FormatPlan(compiled) == plan) break;
      nWithout += FormatPlan(compiled).rfind("no plan: the program runs as compiled\n", 0) == 0;
      EXPECT_EQ(search(compiled), expected) << n;
    }
    EXPECT_GE(nWithout, 4);
  }
}

// A first search of a short text runs the program as compiled and asks for
// no plan; a first search of a long one derives it.
TEST_F(OutOfMemory, OnlyASearchThatRepaysThePlanDerivesIt) {
  const std::string shortText = "xaab";
  const std::string longText = std::string(300, 'x') + "aab";
  for (const std::string* pText : {&shortText, &longText}) {
    CPattern compiled;
    ASSERT_EQ(compiled.Parse("a+b", true), PARSE_OK);
    CMatchContext context;
    context.m_Stack.SetCount(256);
    InjectAllocationFailures(1, 1);  // the groups and slots, then the plan
    EXPECT_TRUE(compiled.Match(pText->c_str(), &context));
    InjectAllocationFailures(0, 0);
    EXPECT_EQ(context.m_Match.szEnd, pText->c_str() + pText->size());
    const bool bNoPlan =
        FormatPlan(compiled).rfind("no plan: the program runs as compiled\n", 0) == 0;
    EXPECT_EQ(bNoPlan, pText == &longText) << pText->size() << " bytes";
  }
}

TEST_F(OutOfMemory, StackGrowthFailsPartWayThrough) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("^a*$", false), PARSE_OK);
  const std::string text(5000, 'A');
  CMatchContext context(16);
  context.m_bRunPlan = false;      // the plan keeps no way back here
  context.m_bAutomaton = false;    // the backtracker's stack is under test
  InjectAllocationFailures(3, 1);  // the arrays, then two growths of the stack
  const char* szEnd = nullptr;
  EXPECT_FALSE(compiled.Match(text.c_str(), &context, &szEnd));
  EXPECT_EQ(context.m_nStatus, MATCH_OUT_OF_MEMORY);
  EXPECT_EQ(context.m_Match.szStart, text.c_str());
  EXPECT_GT(szEnd, text.c_str());
  EXPECT_LT(szEnd, text.c_str() + text.size());
  EXPECT_EQ(context.m_Match.szEnd, szEnd);
  InjectAllocationFailures(0, 0);
  EXPECT_TRUE(compiled.Match(text.c_str(), &context));
}

// Each allocation the automaton makes for a long text may fail: the match
// still comes out right, by the thread list or the backtracker where the
// DFAs cannot have their memory, or says that memory ran out.
TEST_F(OutOfMemory, AutomatonAllocationsThatFail) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("{\\c+}\\d\\d", true), PARSE_OK);
  const std::string text = std::string(400, 'x') + " ab12";
  int nOutOfMemory = 0;
  for (unsigned n = 0; n < 200; ++n) {
    SCOPED_TRACE(n);
    CMatchContext context;
    InjectAllocationFailures(n, 1);
    const bool bMatched = compiled.Match(text.c_str(), &context);
    InjectAllocationFailures(0, 0);
    if (context.m_nStatus == MATCH_OUT_OF_MEMORY) {
      EXPECT_FALSE(bMatched);
      ++nOutOfMemory;
    } else {
      ASSERT_TRUE(bMatched);
      EXPECT_EQ(context.m_Match.szStart, text.c_str() + 401);
      EXPECT_EQ(context.m_Match.szEnd, text.c_str() + 405);
      EXPECT_EQ(context.m_pGroups[0].szEnd, text.c_str() + 403);
    }
    EXPECT_TRUE(compiled.Match(text.c_str(), &context));
  }
  // Only the block every match needs, the groups and slots, ends it.
  EXPECT_EQ(nOutOfMemory, 1);
}

// A context takes memory only as its searches need it: none when made, and
// for an anchored pattern's short match by the one-pass matcher, a single
// block for the groups and slots.
TEST_F(OutOfMemory, ContextPaysOnlyForWhatItUses) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("^{[a-z0-9._]+}@{[a-z0-9]+}{(\\.[a-z]+)+}$", true), PARSE_OK);
  compiled.DerivePlan();
  InjectAllocationFailures(0, 1);
  CMatchContext context(256);
  EXPECT_EQ(context.m_Stack.GetCount(), 0u);
  InjectAllocationFailures(1, 1000);
  EXPECT_TRUE(compiled.Match("john.doe@example.com", &context));
  InjectAllocationFailures(0, 0);
  EXPECT_EQ(std::string(context.m_pGroups[1].szStart, context.m_pGroups[1].szEnd), "example");
  EXPECT_EQ(context.m_Stack.GetCount(), 0u);
  EXPECT_EQ(context.m_pAutomaton, nullptr);
}

// Through the C API, each allocation that fails gives the out-of-memory
// code, never a crash or a wrong answer: a compile returns no pattern, a
// search or replacement its own code, and the next call works again.
TEST_F(OutOfMemory, CApiReportsEachFailedAllocation) {
  const std::string re = "{\\c+}=\\d";
  const std::string text = std::string(300, 'x') + " ab=1";
  // More than the calls make: the last runs fail none.
  constexpr unsigned kAllocations = 300;
  unsigned nFailedRuns = 0;
  bool bLastWorked = false;
  for (unsigned n = 0; n <= kAllocations; ++n) {
    int nError = -1;
    std::size_t bounds[4] = {0, 0, 0, 0};
    char* szOut = nullptr;
    std::size_t nOut = 0;
    int nSearch = PATTERN_ERROR_MATCH_OUT_OF_MEMORY;
    int nReplace = PATTERN_ERROR_MATCH_OUT_OF_MEMORY;
    InjectAllocationFailures(n, 1);
    pattern_t* p = pattern_compile(re.data(), re.size(), 0, &nError, nullptr);
    pattern_match_data_t* md = p != nullptr ? pattern_match_data_create(p) : nullptr;
    if (md != nullptr) {
      nSearch = pattern_search_with(p, md, PATTERN_SEARCH, text.data(), text.size(), 0, bounds, 4);
      nReplace =
          pattern_replace(p, md, text.data(), text.size(), "<\\0>", 4, 1, &szOut, &nOut, nullptr);
    }
    InjectAllocationFailures(0, 0);
    if (p == nullptr) {
      EXPECT_EQ(nError, PATTERN_ERROR_OUT_OF_MEMORY);
    }
    EXPECT_TRUE(nSearch == PATTERN_MATCH || nSearch == PATTERN_ERROR_MATCH_OUT_OF_MEMORY)
        << nSearch;
    if (nSearch == PATTERN_MATCH) {
      EXPECT_EQ(bounds[0], 301u);
      EXPECT_EQ(bounds[3], 303u);
    }
    EXPECT_TRUE(nReplace == 0 || nReplace == PATTERN_ERROR_MATCH_OUT_OF_MEMORY) << nReplace;
    if (nReplace == 0) {
      EXPECT_EQ(std::string(szOut, nOut), std::string(300, 'x') + " <ab>");
    }
    bLastWorked = p != nullptr && nSearch == PATTERN_MATCH && nReplace == 0;
    nFailedRuns += bLastWorked ? 0 : 1;
    std::free(szOut);
    pattern_match_data_free(md);
    pattern_free(p);
  }
  EXPECT_GT(nFailedRuns, 3u);
  EXPECT_TRUE(bLastWorked);
}

}  // namespace
