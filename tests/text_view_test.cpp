// Texts held by length, matches at a given place and matches of a whole
// text: what they find, and that nothing past a view is read.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "pattern/match_context.h"
#include "pattern/matches.h"
#include "pattern/pattern.h"

namespace {

using namespace pattern;

// A match as offsets into its text, with its groups, or where a search
// that found none stopped.
std::string Describe(bool bMatched, const CMatchContext& context, const char* szText,
                     const char* szEnd) {
  auto offset = [szText](const char* p) {
    return p == nullptr ? std::string("-") : std::to_string(p - szText);
  };
  std::string text = bMatched ? "match " : "no match ";
  text += offset(context.m_Match.szStart) + ".." + offset(context.m_Match.szEnd);
  text += " end " + offset(szEnd);
  if (bMatched)
    for (std::uint32_t i = 0; i < context.m_nGroups; ++i)
      text += " {" + offset(context.m_pGroups[i].szStart) + ".." +
              offset(context.m_pGroups[i].szEnd) + "}";
  return text;
}

// Text placed so that its last byte is the last of a readable page, and the
// page behind it cannot be read: a read past the text faults.
class GuardedText {
 public:
  GuardedText() {
    m_nPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* p =
        mmap(nullptr, 2 * m_nPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(p, MAP_FAILED);
    m_pPages = static_cast<char*>(p);
    EXPECT_EQ(mprotect(m_pPages + m_nPage, m_nPage, PROT_NONE), 0);
  }
  ~GuardedText() { munmap(m_pPages, 2 * m_nPage); }
  GuardedText(const GuardedText&) = delete;
  GuardedText& operator=(const GuardedText&) = delete;

  std::string_view Place(const std::string& text) {
    EXPECT_LE(text.size(), m_nPage);
    char* pStart = m_pPages + m_nPage - text.size();
    std::memcpy(pStart, text.data(), text.size());
    return std::string_view(pStart, text.size());
  }

 private:
  std::size_t m_nPage = 0;
  char* m_pPages = nullptr;
};

// The ways a search may be made to run: the program as compiled, its plan,
// memoized, and with the automaton, which a text of 256 bytes or more
// reaches.
struct Way {
  const char* szName;
  bool bRunPlan;
  bool bMemoize;
  bool bAutomaton;
};
constexpr Way kWays[] = {{"as compiled", false, false, false},
                         {"planned", true, false, false},
                         {"planned, memoized", true, true, false},
                         {"automaton", true, false, true}};

CMatchContext ContextFor(const Way& way) {
  CMatchContext context;
  context.m_bRunPlan = way.bRunPlan;
  context.m_bMemoize = way.bMemoize;
  context.m_nMemoAfterBacktracks = 0;
  context.m_bAutomaton = way.bAutomaton;
  return context;
}

// Over a view, a match that consumed the text's end ends at it: the
// NUL-terminated text's outcome with every end past the text brought back.
std::string InView(std::string described, std::size_t nLength) {
  const std::string past = std::to_string(nLength + 1);
  const std::string at = std::to_string(nLength);
  for (const std::string& key : {std::string(".."), std::string(" end ")}) {
    const std::size_t n = described.find(key + past);
    if (n != std::string::npos && (n + key.size() + past.size() == described.size() ||
                                   described[n + key.size() + past.size()] == ' '))
      described.replace(n + key.size(), past.size(), at);
  }
  return described;
}

const char* const kPatterns[] = {
    "b",   "secret",   "$",        "c$",     "\\c+$",    "a\\", "{a|ab}c",  "(a|b)*c",    "\\w+",
    "x?$", "{\\z}\\0", "!(ab)\\c", "[a-c]+", "\\c+ing$", "^ab", "{.*}{.*}", "\\d\\d:\\d",
};

// Every way gives over a view what it gives over the same text ended by a
// NUL, and reads nothing past the view, whatever it finds there.
TEST(TextView, MatchesAsTheTerminatedTextAndReadsNothingPastIt) {
  GuardedText guarded;
  const std::string kTexts[] = {"",    "b",    "ab;secret",   "abc", "xaa",    "singing", "a",
                                "aac", "abab", "12 12 and 3", "xx",  "1 12:3", "12:",     "1:2 12"};
  std::string longer;
  for (int i = 0; i < 40; ++i) longer += "dancing and singing, ";
  for (const char* szPattern : kPatterns) {
    for (const bool bCaseSensitive : {true, false}) {
      CPattern compiled;
      ASSERT_EQ(compiled.Parse(szPattern, bCaseSensitive), PARSE_OK) << szPattern;
      for (const std::string& base : kTexts) {
        for (const std::string& text : {base, longer + base}) {
          for (const Way& way : kWays) {
            SCOPED_TRACE(std::string("«") + szPattern + "» against «" + text + "», " + way.szName +
                         (bCaseSensitive ? "" : ", ignoring case"));
            CMatchContext context = ContextFor(way);
            const char* szEnd = nullptr;
            const bool bTerminated = compiled.Match(text.c_str(), &context, &szEnd);
            const std::string expected =
                InView(Describe(bTerminated, context, text.c_str(), szEnd), text.size());
            const std::string_view view = guarded.Place(text);
            const bool bViewed = compiled.Match(view, &context, &szEnd);
            EXPECT_EQ(Describe(bViewed, context, view.data(), szEnd), expected);
          }
        }
      }
    }
  }
}

// The view ends at its own end, not at the text that holds it, and at a NUL
// inside it.
TEST(TextView, EndsAtItsEndOrItsFirstNul) {
  CPattern secret;
  ASSERT_EQ(secret.Parse("secret", true), PARSE_OK);
  CMatchContext context;
  const std::string text = "abc;secret";
  EXPECT_FALSE(secret.Match(std::string_view(text.data(), 3), &context));
  EXPECT_TRUE(secret.Match(std::string_view(text), &context));
  const std::string withNul("abc\0secret", 10);
  EXPECT_FALSE(secret.Match(std::string_view(withNul), &context));

  CPattern end;
  ASSERT_EQ(end.Parse("c$", true), PARSE_OK);
  const char* szEnd = nullptr;
  ASSERT_TRUE(end.Match(std::string_view(withNul), &context, &szEnd));
  EXPECT_EQ(context.m_Match.szStart, withNul.data() + 2);
  EXPECT_EQ(context.m_Match.szEnd, withNul.data() + 3);
  EXPECT_EQ(szEnd, withNul.data() + 3);
}

TEST(TextView, OffsetsOutsideTheViewAreRefused) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("a*", true), PARSE_OK);
  CMatchContext context;
  const std::string_view text("aaa");
  EXPECT_FALSE(compiled.MatchFrom(text, 4, &context));
  EXPECT_EQ(context.m_nStatus, MATCH_NOT_RUN);
  EXPECT_FALSE(compiled.MatchAt(text, 4, &context));
  EXPECT_EQ(context.m_nStatus, MATCH_NOT_RUN);
  // An empty view without data is the empty text.
  EXPECT_TRUE(compiled.Match(std::string_view(), &context));
  EXPECT_EQ(context.m_Match.szStart, context.m_Match.szEnd);
}

TEST(TextView, ForEachMatchVisitsTheMatchesInsideTheView) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("{\\c}\\c*", true), PARSE_OK);
  const std::string text("one two\0three", 13);
  for (const std::size_t nLength : {std::size_t{13}, std::size_t{5}}) {
    std::string seen;
    CMatchContext context;
    EXPECT_EQ(ForEachMatch(compiled, std::string_view(text.data(), nLength), context,
                           [&](const CMatchContext& match) {
                             seen += std::string(match.m_Match.szStart, match.m_Match.szEnd) + ";";
                             return true;
                           }),
              MATCH_NONE);
    EXPECT_EQ(seen, nLength == 13 ? "one;two;" : "one;t;");
  }
  // An empty match at the view's end is the last.
  CPattern empty;
  ASSERT_EQ(empty.Parse("x*", true), PARSE_OK);
  int nMatches = 0;
  CMatchContext context;
  ForEachMatch(empty, std::string_view("axb", 2), context, [&](const CMatchContext&) {
    ++nMatches;
    return true;
  });
  EXPECT_EQ(nMatches, 2);  // at 0 and the "x" at 1; none at the end of a non-empty text
}

struct PlaceCase {
  const char* szPattern;
  const char* szText;
  std::size_t nAt;
  const char* szExpected;
};

TEST(MatchAt, MakesOneAttemptWhereAsked) {
  const PlaceCase kCases[] = {
      {"b", "ab", 1, "match 1..2 end 2"},
      {"b", "ab", 0, "no match 0..0 end 0"},
      {"a*", "baa", 1, "match 1..3 end 3"},
      // A leading '^' holds only at the text's start.
      {"^a", "aa", 1, "no match 1..1 end 1"},
      {"^a", "aa", 0, "match 0..1 end 1"},
      // The end of a non-empty text gets its attempt when asked for.
      {"x?", "ab", 2, "match 2..2 end 2"},
      {"$", "ab", 2, "match 2..3 end 3"},
      {"{a}|{ab}", "xab", 1, "match 1..2 end 2 {1..2} {-..-}"},
  };
  for (const PlaceCase& c : kCases) {
    SCOPED_TRACE(std::string("«") + c.szPattern + "» against «" + c.szText + "» at " +
                 std::to_string(c.nAt));
    CPattern compiled;
    ASSERT_EQ(compiled.Parse(c.szPattern, true), PARSE_OK);
    CMatchContext context;
    const char* szEnd = nullptr;
    const bool bMatched = compiled.MatchAt(c.szText, c.szText + c.nAt, &context, &szEnd);
    EXPECT_EQ(Describe(bMatched, context, c.szText, szEnd), c.szExpected);
    const std::string_view view(c.szText);
    const bool bInView = compiled.MatchAt(view, c.nAt, &context, &szEnd);
    EXPECT_EQ(Describe(bInView, context, c.szText, szEnd), InView(c.szExpected, view.size()));
  }
}

TEST(MatchWhole, TakesTheFirstPathThatSpansTheText) {
  const PlaceCase kCases[] = {
      {"{a}|{ab}", "ab", 0, "match 0..2 end 2 {-..-} {0..2}"},
      {"a*", "aab", 0, "no match"},
      {"a*", "aa", 0, "match 0..2 end 2"},
      // A final '$' or '\' reaches the end, and the match ends there.
      {"a$", "a", 0, "match 0..1 end 1"},
      {"a\\", "a", 0, "match 0..1 end 1"},
      {"", "", 0, "match 0..0 end 0"},
      {"x?", "", 0, "match 0..0 end 0"},
      // A stray ')' ends the pattern, which is then just «x».
      {"x)q", "x", 0, "match 0..1 end 1"},
      {"{\\c+}\\d", "ab1", 0, "match 0..3 end 3 {0..2}"},
      {"((a)|(ab))((c)|(bcd))", "abcd", 0, "match 0..4 end 4"},
  };
  for (const PlaceCase& c : kCases) {
    SCOPED_TRACE(std::string("«") + c.szPattern + "» against «" + c.szText + "»");
    CPattern compiled;
    ASSERT_EQ(compiled.Parse(c.szPattern, true), PARSE_OK);
    for (const Way& way : kWays) {
      SCOPED_TRACE(way.szName);
      CMatchContext context = ContextFor(way);
      const char* szEnd = nullptr;
      const bool bMatched = compiled.MatchWhole(c.szText, &context, &szEnd);
      const std::string described = Describe(bMatched, context, c.szText, szEnd);
      EXPECT_EQ(bMatched ? described : "no match", c.szExpected);
      const bool bInView = compiled.MatchWhole(std::string_view(c.szText), &context, &szEnd);
      EXPECT_EQ(bInView, bMatched);
      if (bMatched) {
        EXPECT_EQ(Describe(bInView, context, c.szText, szEnd), described);
      }
    }
  }
}

// A random pattern without a leading '^', a final '$' or '\', or a stray
// closer, so that it can be wrapped in parentheses.
std::string RandomPattern(std::mt19937& random) {
  static const char* const kPieces[] = {"a",  "b",  "c",   ".",   "|",    "*",  "+",
                                        "?",  "*?", "+?",  "??",  "{a",   "{b", "}",
                                        "(a", ")",  "\\c", "\\0", "[ab]", "!"};
  std::string re;
  for (int i = static_cast<int>(random() % 7); i >= 0; --i)
    re += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
  return re;
}

// MatchAt equals an anchored match of the pattern over the rest of the text,
// and MatchWhole an anchored match that must then reach the end, with the
// same bounds and groups.
TEST(MatchAtAndWhole, AgreeWithAnchoredPatterns) {
  std::mt19937 random(2026);
  int nCompared = 0;
  for (int nCase = 0; nCase < 20000; ++nCase) {
    const std::string re = RandomPattern(random);
    std::string text;
    for (int i = static_cast<int>(random() % 6); i > 0; --i) text += "abc"[random() % 3];
    const bool bCaseSensitive = random() % 4 != 0;
    CPattern compiled;
    CPattern atStart;
    CPattern whole;
    if (compiled.Parse(re, bCaseSensitive) != PARSE_OK ||
        compiled.m_nParsedLength != static_cast<std::int64_t>(re.size()) ||
        atStart.Parse("^(" + re + ")", bCaseSensitive) != PARSE_OK ||
        whole.Parse("^(" + re + ")$", bCaseSensitive) != PARSE_OK)
      continue;
    ++nCompared;
    SCOPED_TRACE("«" + re + "» against «" + text + "»" + (bCaseSensitive ? "" : " ignoring case"));
    CMatchContext context;
    CMatchContext expected;
    const char* szText = text.c_str();
    for (std::size_t nAt = 0; nAt <= text.size(); ++nAt) {
      const bool bAt = compiled.MatchAt(szText, szText + nAt, &context);
      const bool bAnchored = atStart.Match(szText + nAt, &expected);
      ASSERT_EQ(bAt, bAnchored) << "at " << nAt;
      if (bAt) {
        ASSERT_EQ(Describe(true, context, szText, nullptr),
                  Describe(true, expected, szText, nullptr))
            << "at " << nAt;
      }
    }
    const bool bWhole = compiled.MatchWhole(szText, &context);
    ASSERT_EQ(bWhole, whole.Match(szText, &expected));
    if (bWhole) {
      --expected.m_Match.szEnd;  // the wrapped pattern's '$' passed the terminator
      ASSERT_EQ(Describe(true, context, szText, nullptr),
                Describe(true, expected, szText, nullptr));
    }
  }
  EXPECT_GT(nCompared, 3000);
}

}  // namespace
