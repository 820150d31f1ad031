// The word edges of grep's syntaxes that pattern-grep takes over from the
// translator: the text that tests them, the byte before a match that the
// matcher checks, and the edges it refuses since it could not check them
// exactly. What they select beside grep is in the comparison tests.
#include "tools/word_edges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/grep_options.h"
#include "tools/pattern_sources.h"

namespace {

using pattern::Syntax;
using pattern::SYNTAX_BASIC;
using pattern::SYNTAX_EXTENDED;
using pattern::SYNTAX_PERL;
using pattern_grep::EdgeChecks;
using pattern_grep::EdgeRefusal;

struct EdgeCase {
  Syntax syntax;
  const char* szSource;
  EdgeRefusal nRefusal;
  const char* szText;  // where taken
  bool bWordStart;
};

class WordEdgesCase : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(WordEdgesCase, TakesWhatItChecksExactly) {
  const EdgeCase& c = GetParam();
  pattern::TranslateResult result;
  ASSERT_EQ(pattern::Translate(c.szSource, c.syntax, &result, pattern::TRANSLATE_EDGES_TO_CALLER),
            pattern::TRANSLATE_OK)
      << c.szSource;
  EdgeChecks checks;
  EXPECT_EQ(pattern_grep::TakeWordEdges(result, false, &checks), c.nRefusal) << c.szSource;
  if (c.nRefusal != EdgeRefusal::kNone) return;
  EXPECT_EQ(checks.text, c.szText) << c.szSource;
  EXPECT_EQ(checks.bWordStart, c.bWordStart) << c.szSource;
}

constexpr EdgeRefusal kTaken = EdgeRefusal::kNone;

const EdgeCase kEdgeCases[] = {
    // Where every match begins with a word byte, the byte before is all
    // that a leading edge asks; where every one ends with a word byte, a
    // trailing edge asks that none follows.
    {SYNTAX_EXTENDED, "\\<GNU\\>", kTaken, "GNU![0-9A-Za-z_]", true},
    {SYNTAX_BASIC, "\\<GNU\\>", kTaken, "GNU![0-9A-Za-z_]", true},
    {SYNTAX_PERL, "\\bfoo\\b", kTaken, "foo![0-9A-Za-z_]", true},
    {SYNTAX_EXTENDED, "\\<[a-z]+", kTaken, "[a-z]+", true},
    {SYNTAX_EXTENDED, "\\<x?y", kTaken, "x?y", true},
    {SYNTAX_EXTENDED, "\\<a[[:digit:]_]+\\>", kTaken, "a[0-9_]+![0-9A-Za-z_]", true},
    {SYNTAX_PERL, "\\b\\d{2}\\b", kTaken, "[0-9][0-9]![0-9A-Za-z_]", true},
    {SYNTAX_EXTENDED, "\\<a\\>|\\<b\\>", kTaken, "a|b![0-9A-Za-z_]", true},
    {SYNTAX_EXTENDED, "(foo|bar)\\>", kTaken, "{(foo)|(bar)}![0-9A-Za-z_]", false},
    // A look-ahead comes before the first byte, and takes none.
    {SYNTAX_PERL, "\\b(?=a)\\w", kTaken, "!!a[0-9A-Z_a-z]", true},
    // A \< before what may begin otherwise tests the first byte itself.
    {SYNTAX_EXTENDED, "\\<.x", kTaken, "!![0-9A-Za-z_].x", true},
    {SYNTAX_EXTENDED, "\\<(a|-)", kTaken, "!![0-9A-Za-z_]{a|-}", true},
    // At an anchor, the record's edge is the word's.
    {SYNTAX_EXTENDED, "^\\<foo", kTaken, "^foo", false},
    {SYNTAX_EXTENDED, "foo\\>$", kTaken, "foo$", false},
    {SYNTAX_PERL, "^\\b.\\b$", EdgeRefusal::kLeadingBoundary, "", false},
    // What it cannot check exactly.
    {SYNTAX_PERL, "\\b-", EdgeRefusal::kLeadingBoundary, "", false},
    {SYNTAX_EXTENDED, "\\<x*", EdgeRefusal::kLeadingEmpty, "", false},
    {SYNTAX_EXTENDED, "\\<a*$", EdgeRefusal::kLeadingEmpty, "", false},
    {SYNTAX_EXTENDED, "[a-z]+ \\>", EdgeRefusal::kTrailing, "", false},
    {SYNTAX_EXTENDED, "a*\\>", EdgeRefusal::kTrailing, "", false},
    {SYNTAX_PERL, "\\w\\W?\\b", EdgeRefusal::kTrailing, "", false},
    {SYNTAX_EXTENDED, "(a)\\1\\>", EdgeRefusal::kTrailing, "", false},
};

INSTANTIATE_TEST_SUITE_P(Table, WordEdgesCase, ::testing::ValuesIn(kEdgeCases));

// Case ignored, a blank's abbreviation is no word byte, and a letter set
// stays one.
TEST(WordEdges, ReadsTheTextAsCaseIgnoredReadsIt) {
  pattern::TranslateResult result;
  ASSERT_EQ(pattern::Translate("\\<[A-Z]+\\>", SYNTAX_EXTENDED, &result,
                               pattern::TRANSLATE_EDGES_TO_CALLER),
            pattern::TRANSLATE_OK);
  EdgeChecks checks;
  EXPECT_EQ(pattern_grep::TakeWordEdges(result, true, &checks), EdgeRefusal::kNone);
  EXPECT_EQ(checks.text, "[A-Z]+![0-9A-Za-z_]");
}

// The byte before a match is checked for every pattern at once: a run
// takes a leading edge where every pattern has one, or where -w or -x
// makes the check hold for the others.
TEST(WordEdges, ALeadingEdgeBeginsEveryPatternOrNone) {
  const auto translates = [](const std::vector<std::string>& sources, bool bWord, bool bLine) {
    pattern_grep::GrepOptions options;
    options.syntax = SYNTAX_EXTENDED;
    options.bWord = bWord;
    options.bLine = bLine;
    std::vector<pattern_grep::DialectPattern> patterns;
    std::string error;
    const bool bTranslated = pattern_grep::TranslatePatterns(options, sources, patterns, error);
    EXPECT_EQ(bTranslated, error.empty()) << error;
    return bTranslated;
  };
  EXPECT_TRUE(translates({"\\<foo", "\\<bar\\>"}, false, false));
  EXPECT_TRUE(translates({"^\\<foo", "bar"}, false, false));
  EXPECT_FALSE(translates({"\\<foo", "bar"}, false, false));
  EXPECT_TRUE(translates({"\\<foo", "bar"}, true, false));
  EXPECT_TRUE(translates({"\\<foo", "bar"}, false, true));
}

}  // namespace
