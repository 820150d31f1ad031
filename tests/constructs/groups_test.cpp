// Capture groups, parentheses, back-references and negation: the code each
// one compiles to, the errors they raise, and the bounds a match leaves.
#include <gtest/gtest.h>

#include <string>

#include "tests/test_cases.h"
#include "tests/test_support.h"

namespace {

using namespace pattern;
using namespace pattern_test;

const std::string kGroupA =
    UnanchoredListing({"OP_PUSH_GROUP 0", "OP_GROUP_START 0", "OP_CALL 7", "OP_POP_GROUP 0",
                       "OP_RETURN", "OP_CHAR 97", "OP_GROUP_END 0"},
                      1, 0);

const std::string kGroupEmpty =
    UnanchoredListing({"OP_PUSH_GROUP 0", "OP_GROUP_START 0", "OP_CALL 7", "OP_POP_GROUP 0",
                       "OP_RETURN", "OP_NOP", "OP_GROUP_END 0"},
                      1, 0);

const std::string kGroupABackref0 =
    UnanchoredListing({"OP_PUSH_GROUP 0", "OP_GROUP_START 0", "OP_CALL 7", "OP_POP_GROUP 0",
                       "OP_RETURN", "OP_CHAR 97", "OP_GROUP_END 0", "OP_BACKREF 0"},
                      1, 0);

const std::string kNotA = UnanchoredListing(
    {"OP_SAVE_POS 0", "OP_SAVE_DEPTH 1", "OP_CALL 8", "OP_LOAD_POS 0", "OP_LOAD_DEPTH 1",
     "OP_JUMP 12", "OP_CHAR 97", "OP_LOAD_POS 0", "OP_LOAD_DEPTH 1", "OP_RETURN"},
    0, 2);

TEST(GroupListing, CaptureGroupsAndParentheses) {
  ExpectListings({
      {"{a}", kGroupA},
      {"{}", kGroupEmpty},
      {"(a)", UnanchoredListing({"OP_CALL 4", "OP_RETURN", "OP_CHAR 97"}, 0, 0)},
      {"()", UnanchoredListing({"OP_CALL 4", "OP_RETURN", "OP_NOP"}, 0, 0)},
      // The outer group opens first and takes number 0.
      {"{{a}b}", UnanchoredListing({"OP_PUSH_GROUP 0", "OP_GROUP_START 0", "OP_CALL 7",
                                    "OP_POP_GROUP 0", "OP_RETURN", "OP_PUSH_GROUP 1",
                                    "OP_GROUP_START 1", "OP_CALL 12", "OP_POP_GROUP 1", "OP_RETURN",
                                    "OP_CHAR 97", "OP_GROUP_END 1", "OP_CHAR 98", "OP_GROUP_END 0"},
                                   2, 0)},
      {"{a}|{b}",
       UnanchoredListing(
           {"OP_PUSH_POS", "OP_CALL 6", "OP_POP_POS", "OP_JUMP 14", "OP_PUSH_GROUP 0",
            "OP_GROUP_START 0", "OP_CALL 11", "OP_POP_GROUP 0", "OP_RETURN", "OP_CHAR 97",
            "OP_GROUP_END 0", "OP_JUMP 21", "OP_PUSH_GROUP 1", "OP_GROUP_START 1", "OP_CALL 19",
            "OP_POP_GROUP 1", "OP_RETURN", "OP_CHAR 98", "OP_GROUP_END 1"},
           2, 0)},
      // An alternation whose right side comes to nothing leaves the group empty.
      {"{a|}", kGroupEmpty},
      {"(a|)", UnanchoredListing({"OP_CALL 4", "OP_RETURN", "OP_NOP"}, 0, 0)},
      // Both copies of a plus operand write the same group.
      {"{a}+", UnanchoredListing(
                   {"OP_PUSH_GROUP 0", "OP_GROUP_START 0",  "OP_CALL 7",       "OP_POP_GROUP 0",
                    "OP_RETURN",       "OP_CHAR 97",        "OP_GROUP_END 0",  "OP_PUSH_SLOT 0",
                    "OP_SAVE_POS 0",   "OP_PUSH_POS",       "OP_CALL 16",      "OP_POP_POS",
                    "OP_POP_SLOT 0",   "OP_JUMP 25",        "OP_PUSH_GROUP 0", "OP_GROUP_START 0",
                    "OP_CALL 21",      "OP_POP_GROUP 0",    "OP_RETURN",       "OP_CHAR 97",
                    "OP_GROUP_END 0",  "OP_FAIL_IF_SAME 0", "OP_JUMP 9"},
                   1, 1)},
  });
}

TEST(GroupListing, BackReferences) {
  ExpectListings({
      {"{a}\\0", kGroupABackref0},
      // Leading zeros are allowed, and every digit belongs to the number.
      {"{a}\\00", kGroupABackref0},
      {"{a}\\" + std::string(50, '0'), kGroupABackref0},
      {"{a}\\000x", UnanchoredListing({"OP_PUSH_GROUP 0", "OP_GROUP_START 0", "OP_CALL 7",
                                       "OP_POP_GROUP 0", "OP_RETURN", "OP_CHAR 97",
                                       "OP_GROUP_END 0", "OP_BACKREF 0", "OP_CHAR 120"},
                                      1, 0)},
      // A group that is still open counts.
      {"{a\\0}",
       UnanchoredListing({"OP_PUSH_GROUP 0", "OP_GROUP_START 0", "OP_CALL 7", "OP_POP_GROUP 0",
                          "OP_RETURN", "OP_CHAR 97", "OP_BACKREF 0", "OP_GROUP_END 0"},
                         1, 0)},
      {"{a}{b}\\1",
       UnanchoredListing(
           {"OP_PUSH_GROUP 0", "OP_GROUP_START 0", "OP_CALL 7", "OP_POP_GROUP 0", "OP_RETURN",
            "OP_CHAR 97", "OP_GROUP_END 0", "OP_PUSH_GROUP 1", "OP_GROUP_START 1", "OP_CALL 14",
            "OP_POP_GROUP 1", "OP_RETURN", "OP_CHAR 98", "OP_GROUP_END 1", "OP_BACKREF 1"},
           2, 0)},
  });
}

TEST(GroupListing, Negation) {
  ExpectListings({
      {"!a", kNotA},
      // The outer negation takes slots 0 and 1 before its operand takes 2 and 3.
      {"!!a",
       UnanchoredListing(
           {"OP_SAVE_POS 0", "OP_SAVE_DEPTH 1", "OP_CALL 8", "OP_LOAD_POS 0", "OP_LOAD_DEPTH 1",
            "OP_JUMP 21", "OP_SAVE_POS 2", "OP_SAVE_DEPTH 3", "OP_CALL 14", "OP_LOAD_POS 2",
            "OP_LOAD_DEPTH 3", "OP_JUMP 18", "OP_CHAR 97", "OP_LOAD_POS 2", "OP_LOAD_DEPTH 3",
            "OP_RETURN", "OP_LOAD_POS 0", "OP_LOAD_DEPTH 1", "OP_RETURN"},
           0, 4)},
      // A «!» with no operand vanishes, slots and all.
      {"a!", UnanchoredListing({"OP_CHAR 97"}, 0, 0)},
      {"{a!}", kGroupA},
      // «*» where an atom is expected is a literal.
      {"!*", UnanchoredListing({"OP_SAVE_POS 0", "OP_SAVE_DEPTH 1", "OP_CALL 8", "OP_LOAD_POS 0",
                                "OP_LOAD_DEPTH 1", "OP_JUMP 12", "OP_CHAR 42", "OP_LOAD_POS 0",
                                "OP_LOAD_DEPTH 1", "OP_RETURN"},
                               0, 2)},
      // A quantifier applies to the whole negation, and the loop's slot comes
      // before the negation's two.
      {"!a*", UnanchoredListing(
                  {"OP_PUSH_SLOT 0", "OP_SAVE_POS 0", "OP_PUSH_POS", "OP_CALL 9", "OP_POP_POS",
                   "OP_POP_SLOT 0", "OP_JUMP 21", "OP_SAVE_POS 1", "OP_SAVE_DEPTH 2", "OP_CALL 15",
                   "OP_LOAD_POS 1", "OP_LOAD_DEPTH 2", "OP_JUMP 19", "OP_CHAR 97", "OP_LOAD_POS 1",
                   "OP_LOAD_DEPTH 2", "OP_RETURN", "OP_FAIL_IF_SAME 0", "OP_JUMP 2"},
                  0, 3)},
      {"!a*?", UnanchoredListing(
                   {"OP_PUSH_SLOT 0",  "OP_SAVE_POS 0",   "OP_PUSH_POS",       "OP_CALL 22",
                    "OP_POP_POS",      "OP_CALL 10",      "OP_POP_SLOT 0",     "OP_RETURN",
                    "OP_SAVE_POS 1",   "OP_SAVE_DEPTH 2", "OP_CALL 16",        "OP_LOAD_POS 1",
                    "OP_LOAD_DEPTH 2", "OP_JUMP 20",      "OP_CHAR 97",        "OP_LOAD_POS 1",
                    "OP_LOAD_DEPTH 2", "OP_RETURN",       "OP_FAIL_IF_SAME 0", "OP_JUMP 2"},
                   0, 3)},
  });
}

TEST(GroupCompile, UnclosedGroupsAndParentheses) {
  ExpectErrors({
      {"{", PARSE_BRACE_EXPECTED},
      {"{a", PARSE_BRACE_EXPECTED},
      {"{)", PARSE_BRACE_EXPECTED},
      {"{a)}", PARSE_BRACE_EXPECTED},
      {"{a]", PARSE_BRACE_EXPECTED},
      {"({a)", PARSE_BRACE_EXPECTED},
      {"!{", PARSE_BRACE_EXPECTED},
      {"(", PARSE_PAREN_EXPECTED},
      {"(a", PARSE_PAREN_EXPECTED},
      {"(}", PARSE_PAREN_EXPECTED},
      {"{(a}", PARSE_PAREN_EXPECTED},
      {"!(", PARSE_PAREN_EXPECTED},
  });
}

TEST(GroupCompile, BackReferenceMustNameAnOpenedGroup) {
  ExpectErrors({
      {"\\0", PARSE_BAD_GROUP},
      {"\\1{a}", PARSE_BAD_GROUP},
      {"{a}\\1", PARSE_BAD_GROUP},
      // The digit behind «\0» belongs to the number: this names group 1.
      {"{a}\\01", PARSE_BAD_GROUP},
      {"{a}{b}\\2", PARSE_BAD_GROUP},
      {"{a\\1}", PARSE_BAD_GROUP},
      {"{a\\0}", PARSE_OK},
      {"{a}\\0", PARSE_OK},
      {"{a}\\00", PARSE_OK},
      // Numbers too large for 32 bits name no group, whatever they would
      // wrap around to; the digits run up to the terminator.
      {"{a}\\" + std::string(50, '9'), PARSE_BAD_GROUP},
      {"{a}\\" + std::string(50, '0') + "1", PARSE_BAD_GROUP},
      {"{a}\\2147483647", PARSE_BAD_GROUP},
      {"{a}\\2147483648", PARSE_BAD_GROUP},
      {"{a}\\4294967296", PARSE_BAD_GROUP},
      {"{a}\\18446744073709551616", PARSE_BAD_GROUP},
      {"{a}\\18446744073709551616b", PARSE_BAD_GROUP},
  });
}

// Loops refuse operands that can match the empty text. A back-reference
// says it always consumes, and a negation says what its operand says.
TEST(GroupCompile, EmptyOperandsOfLoops) {
  ExpectErrors({
      {"{}*", PARSE_EMPTY_REPEAT},  {"()*", PARSE_EMPTY_REPEAT},
      {"()*?", PARSE_EMPTY_REPEAT}, {"{a?}*", PARSE_EMPTY_REPEAT},
      {"{}+", PARSE_EMPTY_REPEAT},  {"{(a*)}+?", PARSE_EMPTY_REPEAT},
      {"!()*", PARSE_EMPTY_REPEAT}, {"{}?", PARSE_OK},
      {"()??", PARSE_OK},           {"{a}\\0*", PARSE_OK},
      {"{a}\\0+", PARSE_OK},        {"{a}\\0?", PARSE_OK},
      {"{a?}\\0*?", PARSE_OK},      {"!a*", PARSE_OK},
      {"!a+?", PARSE_OK},           {"!a?", PARSE_OK},
      {"(!a)?", PARSE_OK},          {"{a}*", PARSE_OK},
      {"{a}+", PARSE_OK},           {"(ab)*", PARSE_OK},
      {"({}a)*", PARSE_OK},
  });
}

TEST(GroupMatch, BoundsOfCaptureGroups) {
  ExpectMatches({
      // A group left by backtracking gets back the bounds it had before.
      {"{a}|b", "b", "match 0..1 end 1 {-1..-1}"},
      {"({a}b)|(ac)", "ac", "match 0..2 end 2 {-1..-1}"},
      {"{a}|{b}", "b", "match 0..1 end 1 {-1..-1} {0..1}"},
      {"({a}|b)*", "ab", "match 0..2 end 2 {0..1}"},
      // The optional's first compilation gives its group number back.
      {"{a}?{b}", "b", "match 0..1 end 1 {-1..-1} {0..1}"},
      {"{{a}b}", "xab", "match 1..3 end 3 {1..3} {1..2}"},
      // A group passed in a loop keeps the bounds of its last pass.
      {"{a}*", "aa", "match 0..2 end 2 {1..2}"},
      {"{a}+", "baaa", "match 1..4 end 4 {3..4}"},
      {"{}", "ab", "match 0..0 end 0 {0..0}"},
      {"x{}", "ax", "match 1..2 end 2 {2..2}"},
      {"(ab)*c", "ababc", "match 0..5 end 5"},
      {"^(a|b)(c)$", "bc", "match 0..3 end 3"},
  });
}

TEST(GroupMatch, BackReferences) {
  ExpectMatches({
      {"^{a*}\\0$", "aaaa", "match 0..5 end 5 {0..2}"},
      {"^{a*}\\0$", "aaa", kNoMatch},
      {"{.}\\0", "abccd", "match 2..4 end 4 {2..3}"},
      {"{a}{b}\\1\\0", "abba", "match 0..4 end 4 {0..1} {1..2}"},
      {"{a}\\00", "aa", "match 0..2 end 2 {0..1}"},
      {"{a}\\0*", "aaaa", "match 0..4 end 4 {0..1}"},
      {"{a}\\0+", "aa", "match 0..2 end 2 {0..1}"},
      {"{a}\\0+", "ab", kNoMatch},
      // A group never entered has null bounds and matches the empty text.
      {"{x}?y\\0", "y", "match 0..1 end 1 {-1..-1}"},
      // A greedy loop over an empty back-reference ends after no pass.
      {"{a?}\\0*x", "x", "match 0..1 end 1 {0..0}"},
      {"{a?}\\0*x", "y", kNoMatch},
      {"{a}\\0", "aA", kNoMatch},
      {"{a}\\0", "aA", "match 0..2 end 2 {0..1}", false},
      {"{A}\\0", "xaA", "match 1..3 end 3 {1..2}", false},
      {"{ab}\\0", "xAbaB", "match 1..5 end 5 {1..3}", false},
  });
}

TEST(GroupMatch, Negation) {
  ExpectMatches({
      {"!a", "b", "match 0..0 end 0"},
      {"!a", "a", kNoMatch},
      {"!a", "ab", "match 1..1 end 1"},
      {"^!!a.", "ab", "match 0..1 end 1"},
      {"^!!a.", "bb", kNoMatch},
      // The operand is one atom: «!ab» is «!a» followed by «b».
      {"!ab", "ab", "match 1..2 end 2"},
      {"!(ab)", "ab", "match 1..1 end 1"},
      {"!(ab)", "ac", "match 0..0 end 0"},
      // Once the operand matches, its other ways are not tried.
      {"^!(a|ab)", "ab", kNoMatch},
      // An operand that matches the empty text always matches.
      {"^!(a*)", "b", kNoMatch},
      {"^!A", "a", kNoMatch, false},
      {"^!A", "b", "match 0..0 end 0", false},
      // A greedy loop over a negation ends because an empty pass fails.
      {"!a*b", "b", "match 0..1 end 1"},
      // A group in an operand that fails is restored to null.
      {"^!{a}b", "b", "match 0..1 end 1 {-1..-1}"},
      // A group in an operand that matches keeps what it recorded there.
      {"^(!{a}x)|(ab)", "ab", "match 0..2 end 2 {0..1}"},
  });
}

TEST(GroupMatch, LazyFormsWithGroups) {
  ExpectMatches({
      {"^{a*?}{a*}b", "aaab", "match 0..4 end 4 {0..0} {0..3}"},
      {"{(ab)*?}c", "xababc", "match 1..6 end 6 {1..5}"},
      {"{a}*?b", "aab", "match 0..3 end 3 {1..2}"},
      {"{a}??a", "a", "match 0..1 end 1 {-1..-1}"},
      {"^{a}??b", "ab", "match 0..2 end 2 {0..1}"},
      {"{a?}\\0*?x", "x", "match 0..1 end 1 {0..0}"},
      {"!a*?b", "b", "match 0..1 end 1"},
      {"!a+?y", "y", "match 0..1 end 1"},
  });
}

// A lazy loop whose operand matched the empty text, with nothing after it
// that can match: the match has to end. The step limit turns a loop that
// never ends into a failure instead of a hang.
class LazyLoopOverEmptyOperand : public ::testing::TestWithParam<const char*> {};

TEST_P(LazyLoopOverEmptyOperand, EndsWithNoMatch) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse(GetParam(), true), PARSE_OK);
  CMatchContext context;
  context.m_nMaxSteps = 1000000;
  EXPECT_FALSE(compiled.Match("y", &context));
  EXPECT_EQ(context.m_nStatus, MATCH_NONE);
}

INSTANTIATE_TEST_SUITE_P(GroupMatch, LazyLoopOverEmptyOperand,
                         ::testing::Values("{a?}\\0*?x", "!a*?x", "{a?}\\0+?x", "!a+?x", "{}\\0*?x",
                                           "(!a)*?x"));

const char* const kProgramPattern = "^{(+|-)?}{\\d?\\d?\\d?}{((.|,)\\d\\d?\\d?)?}$";

TEST(ProgramPattern, Compiles) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse(kProgramPattern, true), PARSE_OK);
  ASSERT_GT(compiled.m_Instructions.GetCount(), 2u);
  EXPECT_EQ(compiled.m_Instructions[0].nType, OP_CALL);
  EXPECT_EQ(compiled.m_Instructions[0].nArg, 2);
  EXPECT_EQ(compiled.m_Instructions[1].nType, OP_FAIL);
  EXPECT_EQ(compiled.m_Instructions[compiled.m_Instructions.GetCount() - 1].nType, OP_MATCH);
  EXPECT_EQ(compiled.m_nGroups, 3u);
  EXPECT_EQ(compiled.m_nSlots, 7);
}

// Group 0 is the sign, group 1 the integer digits, group 2 the fraction;
// «.» lets any byte stand for the separator.
TEST(ProgramPattern, GroupsOfSignIntegerAndFraction) {
  ExpectMatches({
      {kProgramPattern, "+123.21", "match 0..8 end 8 {0..1} {1..4} {4..7}"},
      {kProgramPattern, "+123x21", "match 0..8 end 8 {0..1} {1..4} {4..7}"},
      {kProgramPattern, "", "match 0..1 end 1 {0..0} {0..0} {0..0}"},
      {kProgramPattern, "-7", "match 0..3 end 3 {0..1} {1..2} {2..2}"},
      {kProgramPattern, "12345", "match 0..6 end 6 {0..0} {0..3} {3..5}"},
      {kProgramPattern, "12345678", kNoMatch},
      {kProgramPattern, "+1.", kNoMatch},
  });
}

}  // namespace
