// Compiling stays polynomial and never overflows the call stack: operands
// are copied, not reparsed; sequences and alternation chains are loops;
// nesting and program size have limits.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/test_support.h"

namespace {

using namespace pattern;
using namespace pattern_test;

std::string Nested(int nLevels, const std::string& open, const std::string& core,
                   const std::string& close) {
  std::string re;
  for (int i = 0; i < nLevels; ++i) re += open;
  re += core;
  for (int i = 0; i < nLevels; ++i) re += close;
  return re;
}

// Thirty-one levels of parentheses would ask for about 2^32 compilations
// of the «a» if every level compiled its operand twice.
TEST(CompileLimits, ThirtyOneNestedParentheses) {
  const std::string re = Nested(31, "(", "a", ")");
  CPattern compiled;
  ASSERT_EQ(compiled.Parse(re.c_str(), true), PARSE_OK);
  // Each level is OP_CALL and OP_RETURN around its contents.
  EXPECT_EQ(compiled.m_Instructions.GetCount(), 2u + 31 * 2 + 1 + 1);
  CMatchContext context;
  EXPECT_TRUE(compiled.Match("xa", &context));
}

TEST(CompileLimits, NestedQuantifiersAndPlusCopies) {
  // Nested stars quadrupled the work per level; nested pluses double the
  // program itself, which stays the only growth.
  CPattern stars;
  ASSERT_EQ(stars.Parse(Nested(30, "(", "a", ")*b").c_str(), true), PARSE_OK);
  EXPECT_EQ(stars.m_nSlots, 30);
  CPattern optionals;
  ASSERT_EQ(optionals.Parse(Nested(30, "(", "a", ")?").c_str(), true), PARSE_OK);
  EXPECT_EQ(optionals.m_nSlots, 30);
  CPattern pluses;
  ASSERT_EQ(pluses.Parse(Nested(16, "(", "a", ")+").c_str(), true), PARSE_OK);
  EXPECT_EQ(pluses.m_nSlots, (1 << 16) - 1);
  CMatchContext context;
  EXPECT_TRUE(pluses.Match("aaa", &context));
  EXPECT_FALSE(pluses.Match("bbb", &context));
}

TEST(CompileLimits, MillionLiterals) {
  const std::string re(1000000, 'a');
  CPattern compiled;
  ASSERT_EQ(compiled.Parse(re.c_str(), true), PARSE_OK);
  EXPECT_EQ(compiled.m_Instructions.GetCount(), 1000003u);
  CMatchContext context;
  EXPECT_TRUE(compiled.Match(re.c_str(), &context));
  EXPECT_FALSE(compiled.Match("aaab", &context));
}

TEST(CompileLimits, HundredThousandAlternatives) {
  std::string re = "^";
  for (int i = 0; i < 100000; ++i) re += i == 99999 ? "b|" : "a|";
  re += "c$";
  CPattern compiled;
  ASSERT_EQ(compiled.Parse(re.c_str(), true), PARSE_OK);
  // Six records per level with a '|', and the last operand alone.
  EXPECT_EQ(compiled.m_Instructions.GetCount(), 2u + 100000 * 6 + 1 + 1 + 1);
  CMatchContext context;
  EXPECT_TRUE(compiled.Match("c", &context));
  EXPECT_TRUE(compiled.Match("b", &context));
  EXPECT_FALSE(compiled.Match("d", &context));
}

TEST(CompileLimits, AlternationChainThatComesToNothing) {
  std::string re = "x";
  for (int i = 0; i < 50000; ++i) re += "a|";
  CPattern compiled;
  ASSERT_EQ(compiled.Parse(re.c_str(), true), PARSE_OK);
  EXPECT_EQ(FormatListing(compiled), CompileListing("x"));
}

TEST(CompileLimits, NestingDeeperThanTheLimit) {
  const struct {
    std::string re;
    ParseError nExpected;
  } cases[] = {
      {Nested(1000, "(", "a", ")"), PARSE_OK},
      {Nested(1001, "(", "a", ")"), PARSE_TOO_DEEP},
      {Nested(1000, "{", "a", "}"), PARSE_OK},
      {Nested(1001, "{", "a", "}"), PARSE_TOO_DEEP},
      {Nested(1001, "!", "a", ""), PARSE_TOO_DEEP},
      {Nested(500, "(!", "a", ")"), PARSE_OK},
      {Nested(501, "(!", "a", ")"), PARSE_TOO_DEEP},
      // The abbreviation's own parentheses do not count.
      {Nested(1000, "(", "\\n", ")"), PARSE_OK},
      // Half a mebibyte of each: the limit stops it long before the end.
      {Nested(512 * 1024, "(", "", ")"), PARSE_TOO_DEEP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.re.substr(0, 12) + "... " + std::to_string(c.re.size()) + " bytes");
    CPattern compiled;
    EXPECT_EQ(compiled.Parse(c.re.c_str(), true), c.nExpected);
  }
}

TEST(CompileLimits, DepthLimitIsASetting) {
  CPattern compiled;
  compiled.m_nMaxDepth = 2;
  EXPECT_EQ(compiled.Parse("((a))", true), PARSE_OK);
  EXPECT_EQ(compiled.Parse("(((a)))", true), PARSE_TOO_DEEP);
  EXPECT_EQ(compiled.Parse("((a))((b))", true), PARSE_OK);
  EXPECT_STREQ(GetParseErrorName(PARSE_TOO_DEEP), "PARSE_TOO_DEEP");
}

// The cap counts every record the compiler holds at once.
TEST(CompileLimits, ProgramSizeCap) {
  CPattern compiled;
  // «ab»: the frame, two literals and OP_MATCH.
  compiled.m_nMaxInstructions = 5;
  EXPECT_EQ(compiled.Parse("ab", true), PARSE_OK);
  compiled.m_nMaxInstructions = 4;
  EXPECT_EQ(compiled.Parse("ab", true), PARSE_OUT_OF_MEMORY);
  // «\d»: the frame, the body's parentheses and set, and OP_MATCH; a lack
  // of room inside the body reads as the body's failure.
  compiled.m_nMaxInstructions = 10;
  EXPECT_EQ(compiled.Parse("\\d", true), PARSE_OK);
  compiled.m_nMaxInstructions = 9;
  EXPECT_EQ(compiled.Parse("\\d", true), PARSE_OUT_OF_MEMORY);
  compiled.m_nMaxInstructions = 8;
  EXPECT_EQ(compiled.Parse("\\d", true), PARSE_UNEXPECTED);
  compiled.m_nMaxInstructions = 1;
  EXPECT_EQ(compiled.Parse("\\d", true), PARSE_OUT_OF_MEMORY);
}

TEST(CompileLimits, DefaultCapStopsRunawayPluses) {
  CPattern compiled;
  EXPECT_EQ(compiled.Parse(Nested(24, "(", "a", ")+").c_str(), true), PARSE_OUT_OF_MEMORY);
  EXPECT_LE(compiled.m_Instructions.GetCount(), compiled.m_nMaxInstructions);
}

// Random patterns over the dialect's bytes, small enough for the plain
// reparsing compiler: both ways give the same program or the same error.
TEST(CompileLimits, CopiedOperandsMatchReparsedOnes) {
  const char kAlphabet[] = "ab.()(){}{}[]-^$|*+?!?\\0dqwn";
  std::mt19937 random(12345);
  for (int nCase = 0; nCase < 20000; ++nCase) {
    std::string re;
    const int nLength = static_cast<int>(random() % 65);
    int nDepth = 0;
    for (int i = 0; i < nLength; ++i) {
      const char ch = kAlphabet[random() % (sizeof kAlphabet - 1)];
      if (ch == '(' || ch == '{') {
        if (nDepth == 8) continue;
        ++nDepth;
      }
      if ((ch == ')' || ch == '}') && nDepth > 0) --nDepth;
      re += ch;
    }
    for (bool bCaseSensitive : {true, false}) {
      const std::string listing = CompileListing(re, bCaseSensitive);
      ASSERT_EQ(listing.find("copied operands give"), std::string::npos) << "«" << re << "»\n"
                                                                         << listing;
    }
  }
}

}  // namespace
