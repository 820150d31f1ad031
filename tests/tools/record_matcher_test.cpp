// The search of one record: the parts that -o prints, the groups of each
// part, and how case folding and NUL bytes shape what the engine sees.
#include "tools/record_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using pattern_grep::CRecordMatcher;
using pattern_grep::ForEachPart;
using pattern_grep::PatternSettings;
using pattern_grep::Record;
using pattern_grep::SearchResult;

struct PartsCase {
  const char* szPattern;
  std::string text;
  bool bSelected;
  std::vector<std::string> parts;
  bool bIgnoreCase = false;
};

TEST(GrepOnlyMatching, PrintedParts) {
  const PartsCase cases[] = {
      {"an", "banana", true, {"an", "an"}},
      {"a", "aaa", true, {"a", "a", "a"}},
      {"[0-9]+", "a1b22c333", true, {"1", "22", "333"}},
      {"a*?b", "aabab", true, {"aab", "ab"}},
      // An empty match is not printed, and the search goes on one byte on.
      {"p*", "apple pie", true, {"pp", "p"}},
      {"\\d?", "a1", true, {"1"}},
      {"x*", "abc", true, {}},
      {"!a", "aab", true, {}},
      {"", "ab", true, {}},
      // An anchored pattern matches only at the record's start.
      {"^[a-z]", "abc", true, {"a"}},
      {"^b", "abc", false, {}},
      // A final «$» matches the terminator, which is not printed.
      {"[a-z]+$", "apple pie", true, {"pie"}},
      {"a$", "aa", true, {"a"}},
      {"$", "", true, {}},
      {"$", "abc", false, {}},
      // Each piece between NUL bytes is searched on its own, and anchors
      // hold at the pieces' edges.
      {"b", "ab\0b"s, true, {"b", "b"}},
      {"b", "\0b"s, true, {"b"}},
      {"a$", "ba\0x"s, true, {"a"}},
      {"^[a-z]", "ab\0\0cd\0"s, true, {"a", "c"}},
      {"[a-z]$", "ab\0\0cd\0"s, true, {"b", "d"}},
      {"^$", "ab\0\0cd"s, true, {}},
      {"^$", "ab\0cd"s, false, {}},
      {"x*", "\0\0"s, true, {}},
      {".", "\xE9\x80", true, {"\xE9", "\x80"}},
      // Parts come from the record itself, in its own case.
      {"ab", "xAbyaBz", true, {"Ab", "aB"}, true},
      {"[A-C]+", "xaBcD", true, {"aBc"}, true},
      {"{a}\\0", "aAxAA", true, {"aA", "AA"}, true},
  };
  for (const PartsCase& c : cases) {
    SCOPED_TRACE(std::string("«") + c.szPattern + "» in " + testing::PrintToString(c.text) +
                 (c.bIgnoreCase ? " ignoring case" : ""));
    CRecordMatcher matcher({c.bIgnoreCase});
    ASSERT_TRUE(matcher.AddPattern(c.szPattern));
    matcher.SetRecord(Record{c.text.c_str(), c.text.size()});
    const SearchResult nFirst = matcher.Search(0);
    EXPECT_EQ(nFirst, c.bSelected ? SearchResult::kFound : SearchResult::kNone);
    if (nFirst != SearchResult::kFound) continue;
    std::vector<std::string> parts;
    const SearchResult nEnd = ForEachPart(matcher, [&](std::size_t nStart, std::size_t nStop) {
      parts.push_back(c.text.substr(nStart, nStop - nStart));
    });
    EXPECT_EQ(nEnd, SearchResult::kNone);
    EXPECT_EQ(parts, c.parts);
  }
}

// Several patterns and what -F, -w and -x make of them: whether a record is
// selected, and the parts that -o prints, the longest of the patterns'
// matches at the leftmost start where any matches.
struct PatternsCase {
  PatternSettings settings;
  std::vector<const char*> patterns;
  std::string text;
  bool bSelected;
  std::vector<std::string> parts;
};

const PatternSettings kPlain;
const PatternSettings kFixed = {false, true, false, false};
const PatternSettings kFixedIgnoringCase = {true, true, false, false};
const PatternSettings kWord = {false, false, true, false};
const PatternSettings kFixedWord = {false, true, true, false};
const PatternSettings kWhole = {false, false, false, true};
const PatternSettings kFixedWhole = {false, true, false, true};
const PatternSettings kWholeWord = {false, false, true, true};
const PatternSettings kWholeAfterNoWordByte = {false, false, false, true, true};

TEST(GrepPatterns, SelectedAndPrintedParts) {
  const PatternsCase cases[] = {
      // -x: some path of the pattern spans the record, even where an
      // earlier path matches less; anchors and a final '$' or '\' keep
      // their meaning inside the parentheses that -x adds.
      {kWhole, {"(a)|(ab)"}, "ab", true, {"ab"}},
      {kWhole, {"(a)|(ab)"}, "abc", false, {}},
      {kWhole, {"a*?"}, "aaa", true, {"aaa"}},
      {kWhole, {"a$"}, "a", true, {"a"}},
      {kWhole, {"a$"}, "ba", false, {}},
      {kWhole, {"a|$"}, "", true, {}},
      {kWhole, {"a|$"}, "a", true, {"a"}},
      {kWhole, {"a!$"}, "a", false, {}},
      {kWhole, {"a\\"}, "a", true, {"a"}},
      {kWhole, {"a\\\\"}, "a\\", true, {"a\\"}},
      {kWhole, {"\\$"}, "$", true, {"$"}},
      {kWhole, {"a\\$"}, "a$", true, {"a$"}},
      {kWhole, {"^a"}, "a", true, {"a"}},
      {kWhole, {"^a"}, "ba", false, {}},
      {kWhole, {"^^"}, "^", true, {"^"}},
      {kWhole, {"^$"}, "", true, {}},
      {kWhole, {"^$"}, "a", false, {}},
      {kWhole, {""}, "", true, {}},
      {kWhole, {""}, "a", false, {}},
      {kWhole, {"b", "ab"}, "ab", true, {"ab"}},
      {kWhole, {"a"}, "a\0a"s, false, {}},
      // -x over -w, and over a check of the byte before a match: a match
      // of the whole record has none before it.
      {kWholeWord, {"a|a b"}, "a b", true, {"a b"}},
      {kWholeWord, {"a"}, "a b", false, {}},
      {kWholeAfterNoWordByte, {"b*"}, "bb", true, {"bb"}},
      {kWholeAfterNoWordByte, {"b*"}, "abb", false, {}},
      // -w: every end at one start in the pattern's order, then the next
      // start; a word byte before a match moves the search on.
      {kWord, {"fox"}, "a fox.", true, {"fox"}},
      {kWord, {"fox"}, "foxes firefox fox_", false, {}},
      {kWord, {"fox"}, "fox-trot", true, {"fox"}},
      {kWord, {"a*"}, "baa aa a", true, {"aa", "a"}},
      {kWord, {"(ab)|(abc)"}, "abc d", true, {"abc"}},
      {kWord, {"[a-z]+"}, "ab1 cd", true, {"cd"}},
      {kWord, {"[0-9]+"}, "a12 34b 56", true, {"56"}},
      {kWord, {"foo$"}, "a foo", true, {"foo"}},
      {kWord, {"foo$"}, "a foox", false, {}},
      {kWord, {"^foo"}, "foo bar", true, {"foo"}},
      {kWord, {"^foo"}, "xfoo foo", false, {}},
      {kWord, {""}, "a  b", true, {}},
      {kWord, {""}, "ab", false, {}},
      // No attempt starts at the end of a piece that is not empty, where
      // grep would find the empty match after the '.'.
      {kWord, {""}, "a.", false, {}},
      {kWord, {""}, "a\0"s, true, {}},
      {kWord, {"\xe9"}, "caf\xe9", false, {}},
      {kWord, {"caf"}, "caf\xe9", true, {"caf"}},
      {kWord, {"fox", "foxes"}, "foxes fox", true, {"foxes", "fox"}},
      {kWord, {"b"}, "a\0b\0c"s, true, {"b"}},
      // -F: every byte stands for itself, letters and digits included.
      {kFixed, {"a.c"}, "abc a.c", true, {"a.c"}},
      {kFixed, {"x*y"}, "xxy x*y", true, {"x*y"}},
      {kFixed, {"(paren)"}, "((paren))", true, {"(paren)"}},
      {kFixed, {"\\d"}, "5 \\d", true, {"\\d"}},
      {kFixed, {"[x]"}, "x [x]", true, {"[x]"}},
      {kFixed, {"^a$"}, "a ^a$", true, {"^a$"}},
      {kFixed, {"{1}|\\"}, "{1}|\\", true, {"{1}|\\"}},
      {kFixed, {"a_b"}, "a_b", true, {"a_b"}},
      {kFixed, {"caf\xe9"}, "un caf\xe9", true, {"caf\xe9"}},
      {kFixedIgnoringCase, {"ABC"}, "xaBc", true, {"aBc"}},
      {kFixedWhole, {"a.c"}, "a.c", true, {"a.c"}},
      {kFixedWhole, {"a.c"}, "xa.c", false, {}},
      {kFixedWord, {"a.c"}, "1a.c", false, {}},
      {kFixedWord, {"a.c"}, "-a.c-", true, {"a.c"}},
      // Several patterns.
      {kPlain, {"ab", "abc"}, "xabcd", true, {"abc"}},
      {kPlain, {"b", "ab"}, "ab", true, {"ab"}},
      {kPlain, {"^a", "b"}, "abab", true, {"a", "b", "b"}},
      {kPlain, {"c$", "b"}, "abc", true, {"b", "c"}},
      {kPlain, {"x", ""}, "axa", true, {"x"}},
      {kPlain, {"[a-z]", "[a-z][0-9]"}, "ab1c", true, {"a", "b1", "c"}},
      {kPlain, {"q", "z"}, "abc", false, {}},
      {kPlain, {}, "abc", false, {}},
  };
  for (const PatternsCase& c : cases) {
    std::string patterns;
    for (const char* szPattern : c.patterns) patterns += std::string(" «") + szPattern + "»";
    SCOPED_TRACE("patterns" + patterns + " in " + testing::PrintToString(c.text));
    CRecordMatcher matcher(c.settings);
    for (const char* szPattern : c.patterns) ASSERT_TRUE(matcher.AddPattern(szPattern));
    ASSERT_TRUE(matcher.CompilePatterns());
    matcher.SetRecord(Record{c.text.c_str(), c.text.size()});
    const SearchResult nFirst = matcher.Search(0);
    EXPECT_EQ(nFirst, c.bSelected ? SearchResult::kFound : SearchResult::kNone);
    if (nFirst != SearchResult::kFound) continue;
    std::vector<std::string> parts;
    ForEachPart(matcher, [&](std::size_t nStart, std::size_t nStop) {
      parts.push_back(c.text.substr(nStart, nStop - nStart));
    });
    EXPECT_EQ(parts, c.parts);
  }
}

// The groups of every record, or of every part, as --groups prints them:
// "-" stands for a group that took no part in the match.
struct GroupsCase {
  const char* szPattern;
  std::string text;
  std::vector<std::vector<std::string>> groups;  // per part
  bool bIgnoreCase = false;
};

TEST(GrepOnlyMatching, GroupsOfEachPart) {
  const GroupsCase cases[] = {
      {"{[a-z]}{[0-9]}", "a1 b2", {{"a", "1"}, {"b", "2"}}},
      {"{x}|{y}", "yx", {{"-", "y"}, {"x", "-"}}},
      {"{a}$", "aba", {{"a"}}},
      {"{b+}", "aBbc", {{"Bb"}}, true},
  };
  for (const GroupsCase& c : cases) {
    SCOPED_TRACE(std::string("«") + c.szPattern + "» in «" + c.text + "»");
    CRecordMatcher matcher({c.bIgnoreCase});
    ASSERT_TRUE(matcher.AddPattern(c.szPattern));
    matcher.SetRecord(Record{c.text.c_str(), c.text.size()});
    ASSERT_EQ(matcher.Search(0), SearchResult::kFound);
    std::vector<std::vector<std::string>> groups;
    ForEachPart(matcher, [&](std::size_t, std::size_t) {
      std::vector<std::string> part;
      for (std::uint32_t i = 0; i < matcher.GroupCount(); ++i) {
        std::size_t nStart = 0;
        std::size_t nEnd = 0;
        part.push_back(matcher.GetGroup(i, nStart, nEnd) ? c.text.substr(nStart, nEnd - nStart)
                                                         : "-");
      }
      groups.push_back(part);
    });
    EXPECT_EQ(groups, c.groups);
  }
}

// One matcher, and so one match context, serves record after record:
// nothing of a longer record before shows through in a shorter one.
TEST(GrepRecordMatcher, ReusedForEveryRecord) {
  CRecordMatcher matcher({true});
  ASSERT_TRUE(matcher.AddPattern("{[a-z]+}x"));
  const std::string records[] = {"aaaaaaaaaaaaaX", "bX", "X", "ccX"};
  const char* expected[] = {"aaaaaaaaaaaaa", "b", nullptr, "cc"};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(records[i]);
    matcher.SetRecord(Record{records[i].c_str(), records[i].size()});
    const SearchResult nResult = matcher.Search(0);
    ASSERT_EQ(nResult, expected[i] != nullptr ? SearchResult::kFound : SearchResult::kNone);
    if (expected[i] == nullptr) continue;
    std::size_t nStart = 0;
    std::size_t nEnd = 0;
    ASSERT_TRUE(matcher.GetGroup(0, nStart, nEnd));
    EXPECT_EQ(records[i].substr(nStart, nEnd - nStart), expected[i]);
    EXPECT_EQ(matcher.MatchEnd(), records[i].size());
  }
}

}  // namespace
