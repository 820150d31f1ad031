// Literals quoted as patterns, replacing and splitting: each against what
// the engine's own searches, or a plain byte search, say of the same text.
#include "pattern/replace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using namespace pattern;
using namespace std::string_literals;

// Bytes 'A' to 'Z' as their lowercase, as case-insensitive compiling
// folds them; no other byte changes.
std::string FoldAsciiCase(std::string text) {
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return text;
}

// The offsets of the non-overlapping occurrences of a non-empty needle in
// hay, leftmost first: what a literal pattern must find.
std::vector<std::size_t> Occurrences(const std::string& hay, const std::string& needle) {
  std::vector<std::size_t> found;
  for (std::size_t nAt = hay.find(needle); nAt != std::string::npos;
       nAt = hay.find(needle, nAt + needle.size()))
    found.push_back(nAt);
  return found;
}

// Where the compiled pattern's matches in hay start, searched one after
// another with MatchFrom; each must be as long as nLength.
std::vector<std::size_t> MatchStarts(const CPattern& compiled, const std::string& hay,
                                     std::size_t nLength) {
  std::vector<std::size_t> starts;
  CMatchContext context;
  const char* szHay = hay.c_str();
  for (const char* szFrom = szHay; compiled.MatchFrom(szHay, szFrom, &context);) {
    const std::size_t nStart = static_cast<std::size_t>(context.m_Match.szStart - szHay);
    EXPECT_EQ(static_cast<std::size_t>(context.m_Match.szEnd - context.m_Match.szStart), nLength)
        << "at " << nStart;
    starts.push_back(nStart);
    szFrom = context.m_Match.szEnd;
  }
  EXPECT_EQ(context.m_nStatus, MATCH_NONE);
  return starts;
}

std::string Quoted(std::string_view text) {
  std::string quoted;
  EXPECT_EQ(QuoteLiteral(text, &quoted), EDIT_OK);
  return quoted;
}

// The bytes that mean something in a pattern, the letters that a backslash
// makes abbreviations (in either case, since case folding lowercases the
// pattern), digits that would be back-references, and bytes of both halves.
TEST(QuoteLiteral, QuotesEveryByteThatIsNotALetterOrDigit) {
  const struct {
    std::string text;
    std::string quoted;
    std::string other;  // what the text read as a pattern matches, and the literal must not
  } cases[] = {
      {"\\", "\\\\", ""},
      {"\\d", "\\\\d", "7"},
      {"\\D", "\\\\D", "7"},
      {"{a}", "\\{a\\}", "a"},
      {"!a", "\\!a", "b"},
      {"a|b", "a\\|b", "ab"},
      {"x$", "x\\$", "x"},
      {"^x", "\\^x", "x"},
      {"a.c*", "a\\.c\\*", "ab"},
      {"(a)[b-c]?", "\\(a\\)\\[b\\-c\\]\\?", "ab"},
      {"a+?", "a\\+\\?", "aa"},
      {"abcdhnqwz ABCDHNQWZ 0123456789", "abcdhnqwz\\ ABCDHNQWZ\\ 0123456789", ""},
      {"\t\r\n\x01\x7f", "\\\t\\\r\\\n\\\x01\\\x7f", ""},
      {"\x80\xe9\xff", "\x80\xe9\xff", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("«" + c.text + "»");
    EXPECT_EQ(Quoted(c.text), c.quoted);
    for (const bool bCaseSensitive : {true, false}) {
      CPattern compiled;
      ASSERT_EQ(compiled.Parse(c.quoted, bCaseSensitive), PARSE_OK);
      EXPECT_EQ(compiled.m_nParsedLength, static_cast<std::int64_t>(c.quoted.size()));
      CMatchContext context;
      ASSERT_TRUE(compiled.Match(c.text, &context));
      EXPECT_EQ(context.m_Match.szStart, c.text.c_str());
      EXPECT_EQ(context.m_Match.szEnd, c.text.c_str() + c.text.size());
      if (!c.other.empty()) {
        EXPECT_FALSE(compiled.Match(c.other, &context)) << c.other;
      }
    }
  }
}

// A pattern cannot hold a NUL: "a\" and a NUL would read as "a\", which
// matches "a" at the end of a text.
TEST(QuoteLiteral, RefusesATextThatHoldsANul) {
  std::string pattern = "kept";
  EXPECT_EQ(QuoteLiteral("a\0b"s, &pattern), EDIT_NUL_IN_TEXT);
  EXPECT_EQ(QuoteLiteral("\0"s, &pattern), EDIT_NUL_IN_TEXT);
  EXPECT_EQ(pattern, "kept");
  EXPECT_EQ(QuoteLiteral("a", nullptr), EDIT_BAD_INPUT);
}

// Random texts, most of their bytes drawn from the troublesome ones, in
// hays built of the text, its case changed, its prefixes and near copies.
TEST(QuoteLiteral, RandomTextsMatchWholeAndWhereTheyOccur) {
  const std::string tricky = "\\{}()[]!|$^.*+?-abcdhnqwzABCDHNQWZ0123456789 \t\n\x80\xff";
  std::mt19937 random(20261221);
  const auto randomByte = [&] {
    if (random() % 4 != 0) return tricky[random() % tricky.size()];
    return static_cast<char>(1 + random() % 255);
  };
  for (int nRound = 0; nRound < 400; ++nRound) {
    std::string text;
    for (std::size_t n = 1 + random() % 10; n > 0; --n) text += randomByte();
    std::string hay;
    for (int nPart = 0; nPart < 8; ++nPart) {
      switch (random() % 5) {
        case 0: hay += text; break;
        case 1: hay += FoldAsciiCase(text); break;
        case 2: hay += text.substr(0, random() % text.size()); break;
        case 3: {
          std::string near = text;
          near[random() % near.size()] = randomByte();
          hay += near;
          break;
        }
        default: hay += randomByte();
      }
    }
    SCOPED_TRACE(testing::PrintToString(text) + " in " + testing::PrintToString(hay));
    const std::string quoted = Quoted(text);
    for (const bool bCaseSensitive : {true, false}) {
      CPattern compiled;
      ASSERT_EQ(compiled.Parse(quoted, bCaseSensitive), PARSE_OK);
      CMatchContext context;
      ASSERT_TRUE(compiled.Match(text, &context));
      EXPECT_EQ(context.m_Match.szStart, text.c_str());
      EXPECT_EQ(context.m_Match.szEnd, text.c_str() + text.size());
      const std::vector<std::size_t> expected =
          bCaseSensitive ? Occurrences(hay, text)
                         : Occurrences(FoldAsciiCase(hay), FoldAsciiCase(text));
      EXPECT_EQ(MatchStarts(compiled, hay, text.size()), expected) << bCaseSensitive;
    }
  }
}

struct ReplaceCase {
  const char* szPattern;
  std::string text;
  const char* szReplacement;
  std::string expected;
  std::size_t nReplaced;
};

void ExpectReplaced(const ReplaceCase& c, bool bAll) {
  SCOPED_TRACE(std::string("«") + c.szPattern + "» in «" + c.text + "» by «" + c.szReplacement +
               "»");
  CPattern compiled;
  ASSERT_EQ(compiled.Parse(c.szPattern, true), PARSE_OK);
  CMatchContext context;
  std::string out;
  std::size_t nReplaced = 99;
  using Replace = EditStatus (*)(const CPattern&, std::string_view, std::string_view, std::string*,
                                 CMatchContext&, std::size_t*);
  Replace replace = ReplaceFirst;
  if (bAll) replace = ReplaceAll;
  EXPECT_EQ(replace(compiled, c.text, c.szReplacement, &out, context, &nReplaced), EDIT_OK);
  EXPECT_EQ(out, c.expected);
  EXPECT_EQ(nReplaced, c.nReplaced);
}

TEST(Replace, AllMatchesWithGroupsTheWholeMatchAndBackslashes) {
  const ReplaceCase cases[] = {
      {"{\\w+}@{\\w+}", "to bob@example, eve@host", "\\1 for \\0",
       "to example for bob, host for eve", 2},
      {"\\z", "a12b3", "<\\&>", "a<12>b<3>", 2},
      {"-", "a-b-", "\\\\", "a\\b\\", 2},
      // Every digit after the backslash counts: \10 is group 10, not group
      // 1 followed by 0.
      {"{a}{b}{c}{d}{e}{f}{g}{h}{i}{j}{k}", "abcdefghijk", "\\10\\1.\\0", "kb.a", 1},
      // A group that took no part inserts nothing.
      {"{a}|{b}", "abc", "[\\0\\1]", "[a][b]c", 2},
      {"{a}?b", "b", "[\\0]", "[]", 1},
      // An empty match replaces where it stands; none is tried at the end
      // of a text that is not empty.
      {"x*", "axbc", "-", "-a--b-c", 4},
      {"", "", "-", "-", 1},
      // A final '$' matches at the end of the text.
      {"b$", "abb", "<\\&>", "ab<b>", 1},
      {"{b}$", "ab", "<\\0|\\&>", "a<b|b>", 1},
      // A NUL ends the text; what follows it is not part of the text.
      {"b", "ab\0b"s, "X", "aX", 1},
      {"q", "abc", "-", "abc", 0},
      {"a", "aaa", "", "", 3},
  };
  for (const ReplaceCase& c : cases) ExpectReplaced(c, true);
}

TEST(Replace, FirstMatchOnly) {
  const ReplaceCase cases[] = {
      {"\\d", "a1b2", "#", "a#b2", 1},
      {"{\\c+}={\\z}", "x=1 y=2", "\\1=\\0", "1=x y=2", 1},
      {"q", "abc", "-", "abc", 0},
      {"x*", "abc", "-", "-abc", 1},
  };
  for (const ReplaceCase& c : cases) ExpectReplaced(c, false);
}

// A fault in the replacement is found before anything is searched, and
// leaves the result and the count as they were.
TEST(Replace, RefusesABadReplacementBeforeSearching) {
  const struct {
    const char* szReplacement;
    EditStatus nStatus;
    std::size_t nOffset;
  } cases[] = {
      {"a\\q", EDIT_BAD_ESCAPE, 1},
      {"\\n", EDIT_BAD_ESCAPE, 0},
      {"ab\\", EDIT_BAD_ESCAPE, 2},
      {"\\&\\2", EDIT_BAD_GROUP, 2},
      {"\\1\\\\\\99999999999999999999999", EDIT_BAD_GROUP, 4},
  };
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("{a}{b}", true), PARSE_OK);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szReplacement);
    std::size_t nOffset = 0;
    EXPECT_EQ(CheckReplacement(compiled, c.szReplacement, &nOffset), c.nStatus);
    EXPECT_EQ(nOffset, c.nOffset);
    CMatchContext context;
    std::string out = "kept";
    std::size_t nReplaced = 99;
    EXPECT_EQ(ReplaceAll(compiled, "ab", c.szReplacement, &out, context, &nReplaced), c.nStatus);
    EXPECT_EQ(ReplaceFirst(compiled, "ab", c.szReplacement, &out, context, &nReplaced), c.nStatus);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(nReplaced, 99u);
    EXPECT_EQ(context.m_nStatus, MATCH_NOT_RUN);
  }
  EXPECT_EQ(CheckReplacement(compiled, "\\0\\1\\&\\\\ plain"), EDIT_OK);
}

// A search that a limit ends, after a first match was found, leaves the
// result unchanged and says why in the context; so does a pattern without
// a program.
TEST(Replace, ReportsAFailedSearchAndLeavesTheResult) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("(a|b)*(c|d)", true), PARSE_OK);
  CMatchContext context;
  context.m_bAutomaton = false;
  context.m_nMaxSteps = 50;
  const std::string text = "c" + std::string(100, 'a');
  std::string out = "kept";
  EXPECT_EQ(ReplaceAll(compiled, text, "-", &out, context), EDIT_SEARCH_FAILED);
  EXPECT_EQ(context.m_nStatus, MATCH_STEP_LIMIT);
  EXPECT_EQ(out, "kept");
  // The first match lies before the limit is reached.
  EXPECT_EQ(ReplaceFirst(compiled, text, "-", &out, context), EDIT_OK);
  EXPECT_EQ(out, "-" + std::string(100, 'a'));

  CPattern empty;
  EXPECT_EQ(ReplaceAll(empty, "a", "\\0", &out, context), EDIT_SEARCH_FAILED);
  EXPECT_EQ(context.m_nStatus, MATCH_NO_PROGRAM);
  EXPECT_EQ(ReplaceAll(compiled, nullptr, "-", &out, context), EDIT_BAD_INPUT);
  EXPECT_EQ(ReplaceAll(compiled, "a", "-", nullptr, context), EDIT_BAD_INPUT);
}

// The pieces, each in quotes.
std::string Pieces(const std::vector<std::string_view>& pieces) {
  std::string shown;
  for (std::string_view piece : pieces)
    shown += (shown.empty() ? "\"" : " \"") + std::string(piece) + "\"";
  return shown;
}

TEST(Split, GivesThePiecesBetweenTheMatches) {
  const struct {
    const char* szPattern;
    std::string text;
    const char* szExpected;
  } cases[] = {
      {",\\b*", "a, b,,c", "\"a\" \"b\" \"\" \"c\""},
      {",", ",a,", "\"\" \"a\" \"\""},
      {"x", "abc", "\"abc\""},
      {"x", "", "\"\""},
      // Groups are not returned.
      {"{,}", "a,b", "\"a\" \"b\""},
      // An empty match splits where it stands, and no search starts at the
      // end of a text that is not empty.
      {"x*", "axbc", "\"\" \"a\" \"\" \"b\" \"c\""},
      {"", "ab", "\"\" \"a\" \"b\""},
      {"", "", "\"\" \"\""},
      // '^' holds at the text's start only; a final '$' ends at its end.
      {"^a", "aXa", "\"\" \"Xa\""},
      {"b$", "abb", "\"ab\" \"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("«") + c.szPattern + "» in «" + c.text + "»");
    CPattern compiled;
    ASSERT_EQ(compiled.Parse(c.szPattern, true), PARSE_OK);
    CMatchContext context;
    std::vector<std::string_view> pieces = {"kept"};
    ASSERT_EQ(Split(compiled, c.text, context, &pieces), EDIT_OK);
    EXPECT_EQ(Pieces(pieces), c.szExpected);
    for (std::string_view piece : pieces) {
      EXPECT_GE(piece.data(), c.text.c_str());
      EXPECT_LE(piece.data() + piece.size(), c.text.c_str() + c.text.size());
    }
  }
}

TEST(Split, ReportsAFailedSearchAndLeavesThePieces) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("(a|b)*(c|d)", true), PARSE_OK);
  CMatchContext context;
  context.m_bAutomaton = false;
  context.m_nMaxSteps = 50;
  const std::string text = "c" + std::string(100, 'a');
  std::vector<std::string_view> pieces = {"kept"};
  EXPECT_EQ(Split(compiled, text, context, &pieces), EDIT_SEARCH_FAILED);
  EXPECT_EQ(context.m_nStatus, MATCH_STEP_LIMIT);
  EXPECT_EQ(Pieces(pieces), "\"kept\"");
  CPattern empty;
  EXPECT_EQ(Split(empty, "a", context, &pieces), EDIT_SEARCH_FAILED);
  EXPECT_EQ(context.m_nStatus, MATCH_NO_PROGRAM);
  EXPECT_EQ(Split(compiled, "a", context, nullptr), EDIT_BAD_INPUT);
  EXPECT_EQ(Split(compiled, nullptr, context, &pieces), EDIT_BAD_INPUT);
}

template <typename T, typename = void>
struct SplitsA : std::false_type {};
template <typename T>
struct SplitsA<T, decltype(void(Split(std::declval<const CPattern&>(), std::declval<T>(),
                                      std::declval<CMatchContext&>(), nullptr)))> : std::true_type {
};

// A view's text ends where the view does, whatever lies behind it; a view
// without data is the empty text.
TEST(Views, NothingPastTheViewIsSearchedCopiedOrSplit) {
  const std::string buffer = "abc;secret,c";
  const std::string_view text(buffer.data(), 3);
  CPattern compiled;
  CMatchContext context;
  std::string out;
  ASSERT_EQ(compiled.Parse("c$", true), PARSE_OK);
  EXPECT_EQ(ReplaceAll(compiled, text, "!", &out, context), EDIT_OK);
  EXPECT_EQ(out, "ab!");
  ASSERT_EQ(compiled.Parse("[b;]", true), PARSE_OK);
  std::vector<std::string_view> pieces;
  EXPECT_EQ(Split(compiled, text, context, &pieces), EDIT_OK);
  EXPECT_EQ(Pieces(pieces), "\"a\" \"c\"");

  EXPECT_EQ(ReplaceAll(compiled, std::string_view(), "!", &out, context), EDIT_OK);
  EXPECT_EQ(out, "");
  EXPECT_EQ(Split(compiled, std::string_view(), context, &pieces), EDIT_OK);
  EXPECT_EQ(Pieces(pieces), "\"\"");

  static_assert(SplitsA<const std::string&>::value, "a string the caller keeps");
  static_assert(SplitsA<const char*>::value, "a NUL-terminated text");
  static_assert(!SplitsA<std::string&&>::value, "the pieces would dangle");
}

TEST(EditStatus, NamesAndDescriptions) {
  EXPECT_STREQ(GetEditStatusName(EDIT_BAD_GROUP), "EDIT_BAD_GROUP");
  EXPECT_STREQ(DescribeEditStatus(EDIT_NUL_IN_TEXT),
               "the text holds a NUL byte, which no pattern can hold");
  EXPECT_STREQ(GetEditStatusName(99), "EDIT_UNKNOWN");
  EXPECT_STREQ(DescribeEditStatus(-1), "unknown status");
}

}  // namespace
