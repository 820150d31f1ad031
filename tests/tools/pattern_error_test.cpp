// Where a refused pattern went wrong, in the text the user wrote, and how
// the tool shows it.
#include "tools/pattern_error.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/record_matcher.h"

namespace {

using pattern_grep::CRecordMatcher;
using pattern_grep::FixedStringOffset;
using pattern_grep::FormatPatternError;
using pattern_grep::FormatTranslateRefusal;
using pattern_grep::PatternError;
using pattern_grep::PatternMend;
using pattern_grep::PatternSettings;

struct RefusedCase {
  PatternSettings settings;
  const char* szPattern;
  pattern::ParseError nError;  // PARSE_OK: a stray closer
  std::int64_t nOffset;
};

// -F, -w and -x compile another text than the user's; errors and stray
// closers are still found where the user wrote them.
TEST(GrepPatternErrors, OffsetsInTheTextAsWritten) {
  const PatternSettings kPlain;
  const PatternSettings kWord = {false, false, true, false};
  const PatternSettings kWhole = {false, false, false, true};
  const PatternSettings kFixedWhole = {false, true, false, true};
  const RefusedCase cases[] = {
      {kPlain, "ab(c", pattern::PARSE_PAREN_EXPECTED, 4},
      {kPlain, "[c-a]", pattern::PARSE_BAD_RANGE, 1},
      {kPlain, "x)q", pattern::PARSE_OK, 1},
      {kPlain, "ab)", pattern::PARSE_OK, 2},
      {kPlain, "(a)]", pattern::PARSE_OK, 3},
      {kPlain, "\\w*}", pattern::PARSE_OK, 3},
      {kWhole, "^x)q$", pattern::PARSE_OK, 2},
      {kWhole, "a{b", pattern::PARSE_BRACE_EXPECTED, 3},
      {kWord, "a]", pattern::PARSE_OK, 1},
      {kWord, "(a*)*", pattern::PARSE_EMPTY_REPEAT, 4},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.szPattern);
    CRecordMatcher matcher(c.settings);
    PatternError error;
    EXPECT_FALSE(matcher.AddPattern(c.szPattern, &error));
    EXPECT_EQ(error.nError, c.nError);
    EXPECT_EQ(error.nOffset, c.nOffset);
    EXPECT_EQ(matcher.PatternCount(), 0u);
  }
  // As fixed strings, closers are bytes like any other.
  CRecordMatcher fixed(kFixedWhole);
  EXPECT_TRUE(fixed.AddPattern("x)q]}{(["));
}

TEST(GrepPatternErrors, FixedStringOffsets) {
  // "a.b(" is compiled as "a\.b\(".
  const std::int64_t expected[] = {0, 1, 1, 2, 3, 3, 4};
  for (std::int64_t n = 0; n < 7; ++n) EXPECT_EQ(FixedStringOffset("a.b(", n), expected[n]) << n;
  EXPECT_EQ(FixedStringOffset("a.b(", -1), -1);
}

TEST(GrepPatternErrors, CaretUnderTheByte) {
  EXPECT_EQ(FormatPatternError("ab(c", {pattern::PARSE_PAREN_EXPECTED, 4}),
            "bad pattern: '(' is not closed by ')' (PARSE_PAREN_EXPECTED), at offset 4:\n"
            "  ab(c\n"
            "      ^\n");
  EXPECT_EQ(FormatPatternError("x)q", {pattern::PARSE_OK, 1}),
            "bad pattern: a stray ')' ends the pattern early, at offset 1:\n"
            "  x)q\n"
            "   ^\n");
  // A tab keeps its place, and the bytes that go on a UTF-8 character take
  // no column.
  EXPECT_EQ(FormatPatternError("\tcaf\xC3\xA9)x", {pattern::PARSE_OK, 6}),
            "bad pattern: a stray ')' ends the pattern early, at offset 6:\n"
            "  \tcaf\xC3\xA9)x\n"
            "  \t    ^\n");
  EXPECT_EQ(FormatPatternError("a", {pattern::PARSE_OUT_OF_MEMORY, -1}),
            "bad pattern: out of memory (PARSE_OUT_OF_MEMORY)\n");
}

// The mend where it is clear: a byte of grep's syntaxes to write behind a
// backslash, or POSIX classes; none where the fault is of another kind.
TEST(GrepPatternErrors, MendsWhereTheMendIsClear) {
  const struct {
    const char* szPattern;
    PatternError error;
    const char* szMend;
  } cases[] = {
      {"memcpy (", {pattern::PARSE_PAREN_EXPECTED, 8}, "write \\( or use -F"},
      {"a{b", {pattern::PARSE_BRACE_EXPECTED, 3}, "write \\{ or use -F"},
      {"[ab", {pattern::PARSE_BRACKET_EXPECTED, 3}, "write \\[ or use -F"},
      {"[a-]", {pattern::PARSE_BRACKET_EXPECTED, 3}, ""},
      {"x)q", {pattern::PARSE_OK, 1}, "write \\) or use -F"},
      {"ap]", {pattern::PARSE_OK, 2}, "write \\] or use -F"},
      {"[[:space:]]",
       {pattern::PARSE_OK, 10},
       "POSIX classes are -G/-E syntax; the dialect writes a set of bytes, as [0-9]"},
      {"x[^[:alpha:]]",
       {pattern::PARSE_OK, 12},
       "POSIX classes are -G/-E syntax; the dialect writes a set of bytes, as [0-9]"},
      {"(a*)*", {pattern::PARSE_EMPTY_REPEAT, 4}, ""},
      {"\\1", {pattern::PARSE_BAD_GROUP, 0}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PatternMend(c.szPattern, c.error), c.szMend) << c.szPattern;
  EXPECT_EQ(
      FormatPatternError("memcpy (", {pattern::PARSE_PAREN_EXPECTED, 8}, "write \\( or use -F"),
      "bad pattern: '(' is not closed by ')' (PARSE_PAREN_EXPECTED), at offset 8:\n"
      "  memcpy (\n"
      "          ^\n"
      "  write \\( or use -F\n");
}

// A refusal of the translator names its construct, what is wrong and where.
TEST(GrepPatternErrors, TranslationRefusalsNameTheConstruct) {
  pattern::TranslateResult result;
  ASSERT_EQ(pattern::Translate("ab(?<=c)", pattern::SYNTAX_PERL, &result),
            pattern::TRANSLATE_LOOK_BEHIND);
  EXPECT_EQ(FormatTranslateRefusal("ab(?<=c)", result),
            "bad pattern: '(?<=': look-behind has no form in the dialect (TRANSLATE_LOOK_BEHIND), "
            "at offset 2:\n"
            "  ab(?<=c)\n"
            "    ^\n");
  result = pattern::TranslateResult();
  result.m_nError = pattern::TRANSLATE_OUT_OF_MEMORY;
  EXPECT_EQ(FormatTranslateRefusal("a", result),
            "bad pattern: out of memory (TRANSLATE_OUT_OF_MEMORY)\n");
}

}  // namespace
