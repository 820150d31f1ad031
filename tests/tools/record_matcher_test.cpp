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
      // The engine sees the record up to its first NUL byte.
      {"b", "ab\0b"s, true, {"b"}},
      {"b", "\0b"s, false, {}},
      {"a$", "ba\0x"s, true, {"a"}},
      {".", "\xE9\x80", true, {"\xE9", "\x80"}},
      // Parts come from the record itself, in its own case.
      {"ab", "xAbyaBz", true, {"Ab", "aB"}, true},
      {"[A-C]+", "xaBcD", true, {"aBc"}, true},
      {"{a}\\0", "aAxAA", true, {"aA", "AA"}, true},
  };
  for (const PartsCase& c : cases) {
    SCOPED_TRACE(std::string("«") + c.szPattern + "» in " + testing::PrintToString(c.text) +
                 (c.bIgnoreCase ? " ignoring case" : ""));
    CRecordMatcher matcher;
    ASSERT_EQ(matcher.Compile(c.szPattern, c.bIgnoreCase), pattern::PARSE_OK);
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
    CRecordMatcher matcher;
    ASSERT_EQ(matcher.Compile(c.szPattern, c.bIgnoreCase), pattern::PARSE_OK);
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
  CRecordMatcher matcher;
  ASSERT_EQ(matcher.Compile("{[a-z]+}x", true), pattern::PARSE_OK);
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
