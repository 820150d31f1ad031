// The library as its callers use it: searching from a position, every match
// of a text, strings, and moving patterns and contexts.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "pattern/matches.h"
#include "pattern/version.h"
#include "tests/test_support.h"

namespace {

using namespace pattern;
using namespace pattern_test;

std::string Bounds(const char* szText, const MatchGroup& bounds) {
  auto offset = [szText](const char* p) {
    return p == nullptr ? std::string("-1") : std::to_string(p - szText);
  };
  return offset(bounds.szStart) + ".." + offset(bounds.szEnd);
}

// Each match with its groups, as ForEachMatch hands them over.
std::string AllMatches(const char* szPattern, const std::string& text) {
  CPattern compiled;
  if (compiled.Parse(szPattern, true) != PARSE_OK) return "does not compile";
  CMatchContext context;
  std::string found;
  const MatchStatus nStatus =
      ForEachMatch(compiled, text.c_str(), context, [&](const CMatchContext& match) {
        found += found.empty() ? "" : " ";
        found += Bounds(text.c_str(), match.m_Match);
        for (std::uint32_t i = 0; i < match.m_nGroups; ++i)
          found += " {" + Bounds(text.c_str(), match.m_pGroups[i]) + "}";
        return true;
      });
  if (nStatus != MATCH_NONE) found += std::string(" then ") + GetMatchStatusName(nStatus);
  return found;
}

TEST(ForEachMatch, VisitsEveryMatchInOrder) {
  const struct {
    const char* szPattern;
    std::string text;
    const char* szExpected;
  } cases[] = {
      {"\\d", "1a23", "0..1 2..3 3..4"},
      {"^\\d", "123", "0..1"},  // '^' anchors at the text's start only
      {"{\\c}=\\z", "a=1 b=22", "0..3 {0..1} 4..8 {4..5}"},
      {"x", "abc", ""},
      // An empty match moves the search on one byte; none starts at the
      // terminator of a non-empty text.
      {"", "ab", "0..0 1..1"},
      {"a*", "baa", "0..0 1..3"},
      {"", "", "0..0"},
      // A final '$' consumes the terminator, and the loop ends there.
      {"a$", "aa", "1..3"},
      {"\\\\", "ab", ""},
      {"b?$", "ab", "1..3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("«") + c.szPattern + "» against «" + c.text + "»");
    EXPECT_EQ(AllMatches(c.szPattern, c.text), c.szExpected);
  }
}

TEST(ForEachMatch, StopsWhenAskedAndReportsAFailedSearch) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("a", true), PARSE_OK);
  CMatchContext context;
  int nSeen = 0;
  EXPECT_EQ(
      ForEachMatch(compiled, "aaaa", context, [&](const CMatchContext&) { return ++nSeen < 2; }),
      MATCH_NONE);
  EXPECT_EQ(nSeen, 2);

  ASSERT_EQ(compiled.Parse("(a|b)*(c|d)", true), PARSE_OK);
  context.m_nMaxSteps = 50;
  nSeen = 0;
  const std::string text = "c" + std::string(100, 'a');
  EXPECT_EQ(ForEachMatch(compiled, text.c_str(), context,
                         [&](const CMatchContext&) {
                           ++nSeen;
                           return true;
                         }),
            MATCH_STEP_LIMIT);
  EXPECT_EQ(nSeen, 1);

  CPattern empty;
  EXPECT_EQ(ForEachMatch(empty, "a", context, [](const CMatchContext&) { return true; }),
            MATCH_NO_PROGRAM);
}

TEST(MatchFrom, SearchesFromThePositionAndAnchorsAtTheTextStart) {
  const std::string text = "ab12";
  const char* szText = text.c_str();
  const struct {
    const char* szPattern;
    long nFrom;
    const char* szExpected;
  } cases[] = {
      {"\\d", 0, "match 2..3 end 3"},  {"\\d", 3, "match 3..4 end 4"},
      {"^a", 0, "match 0..1 end 1"},   {"^b", 1, "no match 1..1 end 1"},
      {"b", 1, "match 1..2 end 2"},    {"a", 1, "no match 3..4 end 4"},
      {"", 4, "no match 4..4 end 4"},  // no attempt at the terminator of a non-empty text
      {"\\d$", 2, "match 3..5 end 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.szPattern) + " from " + std::to_string(c.nFrom));
    CPattern compiled;
    ASSERT_EQ(compiled.Parse(c.szPattern, true), PARSE_OK);
    CMatchContext context;
    const char* szEnd = nullptr;
    const bool bMatched = compiled.MatchFrom(szText, szText + c.nFrom, &context, &szEnd);
    EXPECT_EQ(std::string(bMatched ? "match " : "no match ") + Bounds(szText, context.m_Match) +
                  " end " + std::to_string(szEnd - szText),
              c.szExpected);
  }

  CPattern compiled;
  ASSERT_EQ(compiled.Parse("$", true), PARSE_OK);
  CMatchContext context;
  const char* szEmpty = "";
  EXPECT_TRUE(compiled.MatchFrom(szEmpty, szEmpty, &context));  // the empty text's one attempt
}

template <typename T, typename = void>
struct MatchesATemporary : std::false_type {};
template <typename T>
struct MatchesATemporary<T, decltype(void(std::declval<const CPattern&>().Match(
                                std::declval<T>(), static_cast<CMatchContext*>(nullptr))))>
    : std::true_type {};

TEST(Strings, ParseAndMatchTakeStringsButNotTemporaries) {
  static_assert(MatchesATemporary<const std::string&>::value, "a string the caller keeps");
  static_assert(!MatchesATemporary<std::string&&>::value, "its bounds would dangle");
  CPattern compiled;
  ASSERT_EQ(compiled.Parse(std::string("{b+}"), true), PARSE_OK);
  const std::string text = std::string("abb\0b", 5);  // an embedded NUL ends the text
  CMatchContext context;
  ASSERT_TRUE(compiled.Match(text, &context));
  EXPECT_EQ(Bounds(text.c_str(), context.m_Match), "1..3");
}

TEST(Moves, PatternsAndContextsHandTheirStateOver) {
  CPattern source;
  ASSERT_EQ(source.Parse("{a+}b", false), PARSE_OK);
  CPattern moved(std::move(source));
  EXPECT_FALSE(source.HasProgram());
  EXPECT_EQ(source.m_Instructions.GetCount(), 0u);
  ASSERT_TRUE(moved.HasProgram());
  EXPECT_FALSE(moved.m_bCaseSensitive);

  CMatchContext context;
  context.m_nMaxSteps = 1000;
  ASSERT_TRUE(moved.Match("xAAb", &context));
  CMatchContext movedContext(std::move(context));
  EXPECT_EQ(movedContext.m_nMaxSteps, 1000u);
  EXPECT_EQ(movedContext.m_nGroups, 1u);
  EXPECT_EQ(context.m_pGroups, nullptr);
  EXPECT_EQ(context.m_Stack.GetCount(), 0u);

  CPattern assigned;
  ASSERT_EQ(assigned.Parse("c", true), PARSE_OK);
  assigned = std::move(moved);
  EXPECT_TRUE(assigned.Match("aab", &movedContext));
  EXPECT_EQ(movedContext.m_Match.szEnd - movedContext.m_Match.szStart, 3);
  // A context left empty by a move serves another match, and so does one
  // that took another's place.
  EXPECT_TRUE(assigned.Match("ab", &context));
  context = std::move(movedContext);
  EXPECT_TRUE(assigned.Match("ab", &context));
  std::vector<CPattern> patterns;
  for (const char* szPattern : {"a", "b", "c", "d"}) {
    patterns.emplace_back();
    ASSERT_EQ(patterns.back().Parse(szPattern, true), PARSE_OK);
  }
  for (const CPattern& pattern : patterns) EXPECT_TRUE(pattern.Match("abcd", &context));
}

}  // namespace

namespace {

// The bytes every match holds, found within a buffer's bounds, NUL bytes
// and all, in either case where the pattern ignores it.
TEST(Required, BytesEveryMatchHoldsAreFoundInABuffer) {
  const struct {
    const char* szPattern;
    bool bCaseSensitive;
    std::size_t nLength;
    std::string buffer;
    long nFound;  // -1: the buffer's end
  } cases[] = {
      {"\\c+ing", true, 3, std::string("walk\0talking", 12), 9},
      {"{\\w+} \\0", true, 1, "one two", 3},
      {"SOFT", false, 4, std::string("a\0soFt", 6), 2},
      {"x|y", true, 0, "abc", 0},  // nothing known: the buffer's start
      {"a$", true, 1, "bbb", -1},  // not the end of the text
      {"^ab", true, 2, "xab", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szPattern);
    CPattern compiled;
    ASSERT_EQ(compiled.Parse(c.szPattern, c.bCaseSensitive), PARSE_OK);
    EXPECT_EQ(compiled.RequiredLength(), c.nLength);
    const char* pBegin = c.buffer.data();
    const char* pEnd = pBegin + c.buffer.size();
    const char* pFound = compiled.FindRequired(pBegin, pEnd);
    EXPECT_EQ(pFound == pEnd ? -1L : static_cast<long>(pFound - pBegin), c.nFound);
  }
}

// The library gives the version the build set, which the header repeats.
TEST(Version, IsTheProjectVersion) {
  EXPECT_STREQ(Version(), PATTERN_PROJECT_VERSION);
  EXPECT_STREQ(PATTERN_VERSION_STRING, PATTERN_PROJECT_VERSION);
}

}  // namespace
