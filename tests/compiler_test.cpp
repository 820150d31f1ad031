// Listings of compiled patterns, index for index, and the compiler's errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_cases.h"
#include "tests/test_support.h"

namespace {

using namespace pattern;
using namespace pattern_test;

// Jump and call targets in these listings are absolute record indices. The frame takes indices 0
// and 1, so the body starts at 2, and OP_MATCH follows the body.
TEST(Listing, FrameAndSimpleAtoms) {
  const std::string ab = UnanchoredListing({"OP_CHAR 97", "OP_CHAR 98"}, 0, 0);
  const std::string empty = UnanchoredListing({}, 0, 0);
  // Position decides what the special characters mean. A leading '^' gives the anchored frame and
  // a second one is literal 94. A '$' at the very end becomes OP_CHAR 0, a test for the
  // terminating zero, while anywhere else it is literal 36. A '*', '|' or '?' with no operand in
  // front of it is a literal too.
  ExpectListings({
      {"", empty},
      {"^", NumberedListing({"OP_CALL 2", "OP_FAIL", "OP_MATCH", "groups 0 slots 0"})},
      {"b", UnanchoredListing({"OP_CHAR 98"}, 0, 0)},
      {"^ab$", NumberedListing({"OP_CALL 2", "OP_FAIL", "OP_CHAR 97", "OP_CHAR 98", "OP_CHAR 0",
                                "OP_MATCH", "groups 0 slots 0"})},
      {"^^",
       NumberedListing({"OP_CALL 2", "OP_FAIL", "OP_CHAR 94", "OP_MATCH", "groups 0 slots 0"})},
      {"ab", ab},
      {".", UnanchoredListing({"OP_ANY"}, 0, 0)},
      {"a$", UnanchoredListing({"OP_CHAR 97", "OP_CHAR 0"}, 0, 0)},
      {"$a", UnanchoredListing({"OP_CHAR 36", "OP_CHAR 97"}, 0, 0)},
      {"a$b", UnanchoredListing({"OP_CHAR 97", "OP_CHAR 36", "OP_CHAR 98"}, 0, 0)},
      {"*a", UnanchoredListing({"OP_CHAR 42", "OP_CHAR 97"}, 0, 0)},
      {"|", UnanchoredListing({"OP_CHAR 124"}, 0, 0)},
      {"?", UnanchoredListing({"OP_CHAR 63"}, 0, 0)},
      // A stray closer ends the top-level sequence; the rest is ignored.
      {"ab)cd", ab},
      {"ab}cd", ab},
      {"ab]cd", ab},
      {")", empty},
  });
}

// Escaping a character here yields its plain byte, so «\t» is the letter t (116), not a tab. An
// escaped '$' stays literal 36 even at the end of the pattern. Bytes from 0x80 up must be listed
// as unsigned values: 0xE9 is 233, which a signed char would turn into -23.
TEST(Listing, EscapedAndHighBytes) {
  ExpectListings({
      {"\\t", UnanchoredListing({"OP_CHAR 116"}, 0, 0)},
      {"\\.", UnanchoredListing({"OP_CHAR 46"}, 0, 0)},
      {"\\\\", UnanchoredListing({"OP_CHAR 92"}, 0, 0)},
      {"\\{", UnanchoredListing({"OP_CHAR 123"}, 0, 0)},
      {"\\$", UnanchoredListing({"OP_CHAR 36"}, 0, 0)},
      {"\\*a", UnanchoredListing({"OP_CHAR 42", "OP_CHAR 97"}, 0, 0)},
      {"\xE9", UnanchoredListing({"OP_CHAR 233"}, 0, 0)},
      {"\xFF\x80", UnanchoredListing({"OP_CHAR 255", "OP_CHAR 128"}, 0, 0)},
      // A backslash that ends the pattern escapes the terminator.
      {"a\\", UnanchoredListing({"OP_CHAR 97", "OP_CHAR 0"}, 0, 0)},
      {"\\", UnanchoredListing({"OP_CHAR 0"}, 0, 0)},
  });
}

// The trailing false compiles the row ignoring case; rows without it are case sensitive, as the
// last one shows by keeping 65 and 67. Folding happens at compile time and reaches escaped letters
// as well, so «\T» gives 116. Byte 0xC4 keeps its value 196, since folding stops at Z.
TEST(Listing, IgnoringCaseLowersOnlyAToZ) {
  ExpectListings({
      {"AbC", UnanchoredListing({"OP_CHAR 97", "OP_CHAR 98", "OP_CHAR 99"}, 0, 0), false},
      {"\xC4Z", UnanchoredListing({"OP_CHAR 196", "OP_CHAR 122"}, 0, 0), false},
      {"\\T", UnanchoredListing({"OP_CHAR 116"}, 0, 0), false},
      {"AbC", UnanchoredListing({"OP_CHAR 65", "OP_CHAR 98", "OP_CHAR 67"}, 0, 0)},
  });
}

// A '|' binds just the single atoms on either side of it, not whole sequences: «ab|cd» is a, then
// b or c, then d.
TEST(Listing, Alternation) {
  const std::string empty = UnanchoredListing({}, 0, 0);
  // In «a|b» the body occupies 2 to 8. The call at 3 enters the left side at 6; the records behind
  // the call, 4 and 5, restore the position and jump to the right side at 8. The jump at 7 takes
  // the left side past the right one, to 9. In «x|y|z» both left sides leave straight for 15, the
  // end of the whole chain, without hopping through the inner alternation.
  ExpectListings({
      {"a|b", UnanchoredListing({"OP_PUSH_POS", "OP_CALL 6", "OP_POP_POS", "OP_JUMP 8",
                                 "OP_CHAR 97", "OP_JUMP 9", "OP_CHAR 98"},
                                0, 0)},
      {"ab|cd",
       UnanchoredListing({"OP_CHAR 97", "OP_PUSH_POS", "OP_CALL 7", "OP_POP_POS", "OP_JUMP 9",
                          "OP_CHAR 98", "OP_JUMP 10", "OP_CHAR 99", "OP_CHAR 100"},
                         0, 0)},
      // The right side nests: x, or else y|z.
      {"x|y|z",
       UnanchoredListing({"OP_PUSH_POS", "OP_CALL 6", "OP_POP_POS", "OP_JUMP 8", "OP_CHAR 120",
                          "OP_JUMP 15", "OP_PUSH_POS", "OP_CALL 12", "OP_POP_POS", "OP_JUMP 14",
                          "OP_CHAR 121", "OP_JUMP 15", "OP_CHAR 122"},
                         0, 0)},
      // A right side that comes to nothing drops the whole alternation.
      {"a|", empty},
      {"a|)b", empty},
      {"xa|", UnanchoredListing({"OP_CHAR 120"}, 0, 0)},
  });
}

// The greedy loop keeps slot k at the start of the current pass: behind X
// only OP_FAIL_IF_SAME, then the back edge.
TEST(Listing, GreedyQuantifiers) {
  // With the body at 2, the call at 5 enters the operand at 9. The records behind that call, 6 to
  // 8, undo the position and slot saves and leave for 12, the first index behind the loop. The
  // back edge returns to 2, not 4, so each pass pushes the slot and saves its own start position
  // again.
  const std::string star = UnanchoredListing(
      {"OP_PUSH_SLOT 0", "OP_SAVE_POS 0", "OP_PUSH_POS", "OP_CALL 9", "OP_POP_POS", "OP_POP_SLOT 0",
       "OP_JUMP 12", "OP_CHAR 97", "OP_FAIL_IF_SAME 0", "OP_JUMP 2"},
      0, 1);
  // «a?» is the star without the back edge, so its exit is 11 instead of 12. «a+» emits one plain
  // copy of the operand and then a star over a second copy, which moves every target up by one,
  // the back edge to 3 included.
  ExpectListings({
      {"a*", star},
      {"a?", UnanchoredListing(
                 {"OP_PUSH_SLOT 0", "OP_SAVE_POS 0", "OP_PUSH_POS", "OP_CALL 9", "OP_POP_POS",
                  "OP_POP_SLOT 0", "OP_JUMP 11", "OP_CHAR 97", "OP_FAIL_IF_SAME 0"},
                 0, 1)},
      {"a+", UnanchoredListing({"OP_CHAR 97", "OP_PUSH_SLOT 0", "OP_SAVE_POS 0", "OP_PUSH_POS",
                                "OP_CALL 10", "OP_POP_POS", "OP_POP_SLOT 0", "OP_JUMP 13",
                                "OP_CHAR 97", "OP_FAIL_IF_SAME 0", "OP_JUMP 3"},
                               0, 1)},
      // A second quantifier character is a literal.
      {"a**", UnanchoredListing({"OP_PUSH_SLOT 0", "OP_SAVE_POS 0", "OP_PUSH_POS", "OP_CALL 9",
                                 "OP_POP_POS", "OP_POP_SLOT 0", "OP_JUMP 12", "OP_CHAR 97",
                                 "OP_FAIL_IF_SAME 0", "OP_JUMP 2", "OP_CHAR 42"},
                                0, 1)},
      {"a+*", UnanchoredListing({"OP_CHAR 97", "OP_PUSH_SLOT 0", "OP_SAVE_POS 0", "OP_PUSH_POS",
                                 "OP_CALL 10", "OP_POP_POS", "OP_POP_SLOT 0", "OP_JUMP 13",
                                 "OP_CHAR 97", "OP_FAIL_IF_SAME 0", "OP_JUMP 3", "OP_CHAR 42"},
                                0, 1)},
      {"??", UnanchoredListing(
                 {"OP_PUSH_SLOT 0", "OP_SAVE_POS 0", "OP_PUSH_POS", "OP_CALL 9", "OP_POP_POS",
                  "OP_POP_SLOT 0", "OP_JUMP 11", "OP_CHAR 63", "OP_FAIL_IF_SAME 0"},
                 0, 1)},
  });
}

// The lazy forms restore the position before each further pass, and the
// loops refuse a pass that consumed nothing.
TEST(Listing, LazyQuantifiers) {
  ExpectListings({
      {"a*?", UnanchoredListing({"OP_PUSH_SLOT 0", "OP_SAVE_POS 0", "OP_PUSH_POS", "OP_CALL 13",
                                 "OP_POP_POS", "OP_CALL 10", "OP_POP_SLOT 0", "OP_RETURN",
                                 "OP_CHAR 97", "OP_FAIL_IF_SAME 0", "OP_JUMP 2"},
                                0, 1)},
      {"a+?", UnanchoredListing({"OP_CHAR 97", "OP_PUSH_SLOT 0", "OP_SAVE_POS 0", "OP_PUSH_POS",
                                 "OP_CALL 14", "OP_POP_POS", "OP_CALL 11", "OP_POP_SLOT 0",
                                 "OP_RETURN", "OP_CHAR 97", "OP_FAIL_IF_SAME 0", "OP_JUMP 3"},
                                0, 1)},
      {"a??", UnanchoredListing({"OP_PUSH_POS", "OP_CALL 6", "OP_POP_POS", "OP_CHAR 97"}, 0, 0)},
      {"a???", UnanchoredListing(
                   {"OP_PUSH_POS", "OP_CALL 6", "OP_POP_POS", "OP_CHAR 97", "OP_CHAR 63"}, 0, 0)},
      // The lazy optional's call targets the index right behind its operand.
      {"(ab)??", UnanchoredListing({"OP_PUSH_POS", "OP_CALL 9", "OP_POP_POS", "OP_CALL 7",
                                    "OP_RETURN", "OP_CHAR 97", "OP_CHAR 98"},
                                   0, 0)},
  });
}

// One pattern and the totals its compiled program must report.
struct CountsCase {
  const char* szPattern;
  // Zero means the record count is not checked for this row.
  std::size_t nInstructions;
  std::uint32_t nGroups;
  std::int32_t nSlots;
};

// Slots are numbered in the order of emission: a star's slot comes before
// those inside its operand, and both copies of a plus take their own.
TEST(Compile, GroupAndSlotNumbering) {
  // «(a+)+» needs three slots: one for the inner plus in the first copy, one for the outer loop,
  // one for the inner plus in the second copy. Copies do not multiply groups, so «{a}+» still has
  // one. The 214 records are 3 for the frame and OP_MATCH, 15 * 9 for the loops, 16 * 3 for the
  // copies of «(a)», and 2 * (2 + 4 + 8) for the parentheses of the outer levels.
  const CountsCase cases[] = {
      {"(a+)*", 0, 0, 2},
      {"(a+)+", 0, 0, 3},
      // Fifteen loop templates of seven records in front of the operand and
      // two behind, around sixteen copies of «(a)».
      {"((((a)+)+)+)+", 214, 0, 15},
      {"{a}+", 0, 1, 1},
      {"^{(+|-)?}{\\d?\\d?\\d?}{((.|,)\\d\\d?\\d?)?}$", 0, 3, 7},
  };
  for (const CountsCase& c : cases) {
    SCOPED_TRACE(c.szPattern);
    CPattern compiled;
    ASSERT_EQ(compiled.Parse(c.szPattern, true), PARSE_OK);
    if (c.nInstructions != 0) {
      EXPECT_EQ(compiled.m_Instructions.GetCount(), c.nInstructions);
    }
    EXPECT_EQ(compiled.m_nGroups, c.nGroups);
    EXPECT_EQ(compiled.m_nSlots, c.nSlots);
  }
  CPattern nested;
  ASSERT_EQ(nested.Parse("(a+)*", true), PARSE_OK);
  // The outer loop's slot is 0, the inner loop's 1.
  EXPECT_EQ(nested.m_Instructions[2].nType, OP_PUSH_SLOT);
  EXPECT_EQ(nested.m_Instructions[2].nArg, 0);
}

TEST(Compile, EmptyRepeatIsRefusedOnlyForLoops) {
  const struct {
    const char* szPattern;
    ParseError nExpected;
  } cases[] = {
      {"(a*)*", PARSE_EMPTY_REPEAT},
      {"(a?)+", PARSE_EMPTY_REPEAT},
      {"(a*)*?", PARSE_EMPTY_REPEAT},
      {"(a?)+?", PARSE_EMPTY_REPEAT},
      {"(a*)?", PARSE_OK},
      {"(a?)??", PARSE_OK},
      {"(a+?)*", PARSE_OK},
      {"(a|b?)*", PARSE_EMPTY_REPEAT},
      // The alternation that ends this sequence came to nothing, yet its
      // left operand «b» still says the sequence consumes.
      {"(a?b|)*", PARSE_OK},
      {"(a?|)*", PARSE_EMPTY_REPEAT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szPattern);
    CPattern compiled;
    EXPECT_EQ(compiled.Parse(c.szPattern, true), c.nExpected);
    // The stored error must agree with the returned one, on success as well as on failure.
    EXPECT_EQ(compiled.m_nLastError, c.nExpected);
  }
}

TEST(Compile, NewPatternIsEmpty) {
  CPattern compiled;
  EXPECT_EQ(compiled.m_Instructions.GetCount(), 0u);
  EXPECT_EQ(compiled.m_nGroups, 0u);
  EXPECT_EQ(compiled.m_nSlots, 0);
  EXPECT_TRUE(compiled.m_bCaseSensitive);
  EXPECT_EQ(compiled.m_nLastError, PARSE_OK);
}

// The first pattern leaves a group, a slot and the ignore-case setting behind, and the second
// fails halfway. If any of that survived, «b?» would report a group, number its slot from 1 or
// keep ignoring case.
TEST(Compile, SecondParseStartsAfresh) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("{a}*", false), PARSE_OK);
  ASSERT_EQ(compiled.Parse("(", true), PARSE_PAREN_EXPECTED);
  ASSERT_EQ(compiled.Parse("b?", true), PARSE_OK);
  EXPECT_EQ(compiled.m_nGroups, 0u);
  EXPECT_EQ(compiled.m_nSlots, 1);
  EXPECT_TRUE(compiled.m_bCaseSensitive);
  EXPECT_EQ(FormatListing(compiled), CompileListing("b?"));
}

// The text is a writable array, so folding case in the caller's buffer instead of in the
// compiler's own data would show up as "abc".
TEST(Compile, CallerTextIsNotChanged) {
  char szPattern[] = "AbC";
  CPattern compiled;
  ASSERT_EQ(compiled.Parse(szPattern, false), PARSE_OK);
  EXPECT_STREQ(szPattern, "AbC");
  EXPECT_FALSE(compiled.m_bCaseSensitive);
}

TEST(Compile, NullPatternLeavesEarlierPatternUsable) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("a", true), PARSE_OK);
  const std::string before = FormatListing(compiled);
  // In a debug build the statement runs in a child process that must die with a message naming
  // szRE. With NDEBUG it runs in this process and must return PARSE_BAD_INPUT, and that is when
  // the checks below really test that the object was left alone.
  EXPECT_DEBUG_DEATH(EXPECT_EQ(compiled.Parse(nullptr, true), PARSE_BAD_INPUT), "szRE");
  EXPECT_EQ(FormatListing(compiled), before);
  // The rejected call reports its error through the return value alone; the stored error still
  // describes the last real compile.
  EXPECT_EQ(compiled.m_nLastError, PARSE_OK);
  CMatchContext context;
  EXPECT_TRUE(compiled.Match("xa", &context));
}

// OP_MATCH is appended last, so a failed compile must not contain one. The count above 2 makes
// sure the loop looks at more than the frame.
TEST(Compile, FailedCompileKeepsWhatWasEmittedWithoutMatch) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("ab(", true), PARSE_PAREN_EXPECTED);
  const std::size_t nCount = compiled.m_Instructions.GetCount();
  ASSERT_GT(nCount, 2u);
  for (std::size_t i = 0; i < nCount; ++i) EXPECT_NE(compiled.m_Instructions[i].nType, OP_MATCH);
}

// Where compiling stopped: the error's position, and the first byte not
// compiled; the reparsing compiler agrees on both, but where the program
// outgrows a cap, as it holds other records at once.
TEST(Compile, WhereCompilingStopped) {
  // On success the error offset is -1 and the parsed length says how much was read. On failure
  // both give the same offset. A missing closer is reported where it was expected, so «(a» gives
  // 2. A bad item is reported at its own start: the range c-a in «x[a-c-e][c-a]» at 9, the refused
  // quantifier in «ab(a*)*» at 6. With a cap of 4, «abcd» fits the frame, a and b, and stops at c,
  // offset 2.
  const struct {
    const char* szPattern;
    ParseError nError;
    std::int64_t nErrorOffset;
    std::int64_t nParsedLength;
    std::size_t nMaxInstructions = std::size_t{16} << 20;
    std::uint32_t nMaxDepth = 1000;
  } cases[] = {
      {"abc", PARSE_OK, -1, 3},
      {"", PARSE_OK, -1, 0},
      {"x)q", PARSE_OK, -1, 1},  // a stray closer ends the pattern early
      {"ab]cd", PARSE_OK, -1, 2},
      {"a}", PARSE_OK, -1, 1},
      {"a|", PARSE_OK, -1, 2},   // read, though it compiles to nothing
      {"xa!", PARSE_OK, -1, 3},  // likewise
      {"a|)b", PARSE_OK, -1, 2},
      {"^a$", PARSE_OK, -1, 3},
      {"a\\", PARSE_OK, -1, 2},
      {"ab{cd", PARSE_BRACE_EXPECTED, 5, 5},
      {"{a)}", PARSE_BRACE_EXPECTED, 2, 2},
      {"(a", PARSE_PAREN_EXPECTED, 2, 2},
      {"x(}", PARSE_PAREN_EXPECTED, 2, 2},
      {"[a", PARSE_BRACKET_EXPECTED, 2, 2},
      {"x[a-]", PARSE_BRACKET_EXPECTED, 4, 4},
      {"[a\\", PARSE_BRACKET_EXPECTED, 3, 3},
      {"ab\\d", PARSE_UNEXPECTED, 2, 2, 10},  // memory ran out in the body of \d
      {"ab[]", PARSE_EMPTY_SET, 2, 2},
      {"[^]", PARSE_EMPTY_SET, 0, 0},
      {"ab\\1", PARSE_BAD_GROUP, 2, 2},
      {"{a}\\12x", PARSE_BAD_GROUP, 3, 3},
      {"x[a-c-e][c-a]", PARSE_BAD_RANGE, 9, 9},
      {"[\\z-a]", PARSE_BAD_RANGE, 1, 1},
      {"ab(a*)*", PARSE_EMPTY_REPEAT, 6, 6},
      {"x(a?)+?", PARSE_EMPTY_REPEAT, 5, 5},
      {"a(((b)))", PARSE_TOO_DEEP, 3, 3, std::size_t{16} << 20, 2},
      {"abcd", PARSE_OUT_OF_MEMORY, 2, 2, 4},
  };
  for (const auto& c : cases) {
    // A row counts as capped when its limit differs from a new pattern's. The default in the
    // struct above must therefore stay equal to the class default, or every ordinary row would
    // silently skip its reparsing run. The depth row spells that default out and so runs both
    // ways.
    const bool bCapped = c.nMaxInstructions != CPattern().m_nMaxInstructions;
    for (bool bReparse : {false, true}) {
      if (bReparse && bCapped) continue;
      SCOPED_TRACE(std::string(c.szPattern) + (bReparse ? " reparsing" : ""));
      CPattern compiled;
      compiled.m_nMaxInstructions = c.nMaxInstructions;
      compiled.m_nMaxDepth = c.nMaxDepth;
      compiled.m_bReparseOperands = bReparse;
      EXPECT_EQ(compiled.Parse(c.szPattern, true), c.nError);
      EXPECT_EQ(compiled.m_nErrorOffset, c.nErrorOffset);
      EXPECT_EQ(compiled.m_nParsedLength, c.nParsedLength);
    }
  }
}

// A null text changes nothing, where compiling stopped included.
TEST(Compile, NullPatternKeepsWhereTheLastCompileStopped) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("ab(", true), PARSE_PAREN_EXPECTED);
  EXPECT_DEBUG_DEATH(EXPECT_EQ(compiled.Parse(nullptr, true), PARSE_BAD_INPUT), "szRE");
  // The offset 3 is the end of «ab(», where the ')' was expected.
  EXPECT_EQ(compiled.m_nErrorOffset, 3);
  ASSERT_EQ(compiled.Parse("x)", true), PARSE_OK);
  EXPECT_DEBUG_DEATH(EXPECT_EQ(compiled.Parse(nullptr, true), PARSE_BAD_INPUT), "szRE");
  EXPECT_EQ(compiled.m_nErrorOffset, -1);
  // Only the x was compiled; the stray closer ended the pattern at offset 1.
  EXPECT_EQ(compiled.m_nParsedLength, 1);
}

TEST(InstructionTable, NamesAndReservedNumbers) {
  EXPECT_STREQ(GetInstructionInfo(OP_NOP)->szName, "OP_NOP");
  EXPECT_STREQ(GetInstructionInfo(OP_POP_GROUP)->szName, "OP_POP_GROUP");
  EXPECT_EQ(GetInstructionInfo(OP_CALL)->nOperand, OPERAND_TARGET);
  EXPECT_EQ(GetInstructionInfo(OP_SET)->nOperand, OPERAND_NONE);
  // Gaps in the numbering must give a null entry, as must numbers past the table's end; the
  // largest 32-bit value would catch a lookup without an upper bound.
  for (std::uint32_t nReserved : {7u, 8u, 9u, 10u, 11u, 12u, 18u, 19u, 33u, 0xFFFFFFFFu})
    EXPECT_EQ(GetInstructionInfo(nReserved), nullptr) << nReserved;
}

TEST(InstructionTable, ParseErrorNames) {
  EXPECT_STREQ(GetParseErrorName(PARSE_OK), "PARSE_OK");
  EXPECT_STREQ(GetParseErrorName(PARSE_PAREN_EXPECTED), "PARSE_PAREN_EXPECTED");
  EXPECT_STREQ(GetParseErrorName(PARSE_BAD_INPUT), "PARSE_BAD_INPUT");
  EXPECT_STREQ(DescribeParseError(PARSE_PAREN_EXPECTED), "'(' is not closed by ')'");
  // An unknown code, negative ones included, yields a printable name instead of null, so callers
  // can put the result straight into a message.
  EXPECT_STREQ(GetParseErrorName(-1), "PARSE_UNKNOWN");
}

}  // namespace
