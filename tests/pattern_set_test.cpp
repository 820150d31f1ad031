// Pattern sets: the leftmost match over all patterns and which of them
// match, as each pattern matched alone gives them, with texts terminated and
// held by length, and the records that hold a match.
#include "pattern/pattern_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/match_context.h"
#include "pattern/pattern.h"

namespace {

using namespace pattern;
using namespace std::string_literals;

// The default flag lets a row write {"fox"} for a pattern that keeps case and {"FOX", false} for
// one that does not.
struct SetPattern {
  std::string text;
  bool bCaseSensitive = true;
};

// The text in a buffer of its own size, so that a read past a view's end
// is a read past the buffer.
class ExactText {
 public:
  // An empty text still gets a buffer of one byte while its size stays 0, so the view has a real
  // address and no bytes to read. No terminator is added: "fox" takes three bytes.
  explicit ExactText(const std::string& text)
      : m_pBytes(new char[text.empty() ? 1 : text.size()]), m_nSize(text.size()) {
    // Copied by size, not up to a NUL, so a text such as "the fox\0 dog"s arrives with all its 12
    // bytes.
    std::memcpy(m_pBytes.get(), text.data(), text.size());
  }
  // The view borrows the buffer, so the ExactText must outlive each search that uses it.
  std::string_view View() const { return std::string_view(m_pBytes.get(), m_nSize); }

 private:
  std::unique_ptr<char[]> m_pBytes;
  std::size_t m_nSize;
};

// What a search of the set found, as offsets: "none", or the pattern, its
// match and groups; or why it failed.
std::string Found(bool bFound, const CMatchContext& context, std::uint32_t nPattern,
                  const char* pText) {
  // MATCH_NONE is an answer and reads "none". Another status, such as a step limit, gives its own
  // name, which Told later separates from an answer.
  if (!bFound)
    return context.m_nStatus == MATCH_NONE ? "none" : GetMatchStatusName(context.m_nStatus);
  // Both pointers must lie in the same buffer for the difference to mean anything; a null one
  // prints as "-" instead of being subtracted.
  auto offset = [pText](const char* p) {
    return p == nullptr ? std::string("-") : std::to_string(p - pText);
  };
  std::string text = "pattern " + std::to_string(nPattern) + " " + offset(context.m_Match.szStart) +
                     ".." + offset(context.m_Match.szEnd);
  // The groups are those the context holds, so they show whose match was kept last. For "a{bc}" in
  // "xabc" the line ends up as "pattern 1 1..4 {2..4}" where that pattern has index 1.
  for (std::uint32_t i = 0; i < context.m_nGroups; ++i)
    text += " {" + offset(context.m_pGroups[i].szStart) + ".." +
            offset(context.m_pGroups[i].szEnd) + "}";
  return text;
}

// Holds the same patterns twice, once in a set and once each by itself. The Alone methods work out
// an answer by asking the patterns in turn, the Set methods ask the set, and both give it in the
// same form, so a test can compare them with ==. Build has to succeed before either kind is used.
class CSetFixture {
 public:
  // False where a pattern does not compile.
  bool Build(const std::vector<SetPattern>& patterns) {
    // The order matters: pattern i goes to place i in m_Alone and in the set, and the winner's
    // index is compared between the two.
    for (const SetPattern& one : patterns) {
      CPattern compiled;
      if (compiled.Parse(one.text.c_str(), one.bCaseSensitive) != PARSE_OK) return false;
      // Parsed a second time because the first one is moved into the set. The same text and flag
      // have just parsed, so the result is not looked at again.
      CPattern copy;
      copy.Parse(one.text.c_str(), one.bCaseSensitive);
      m_Alone.push_back(std::move(copy));
      if (!m_Set.Add(std::move(compiled))) return false;
    }
    // Compile comes after the last Add, since a compiled set refuses further patterns.
    return m_Set.Compile();
  }

  const CPatternSet& Set() const { return m_Set; }

  // The oracle: each pattern's leftmost match from nFrom; of those that
  // begin leftmost, each one's own match there, the longest within the
  // text winning, then the lowest index.
  std::string AloneLeftmost(std::string_view text, std::size_t nFrom, bool bView) const {
    // This one context serves each search below in turn, so after the loop it holds the last
    // pattern's outcome, not the winner's.
    CMatchContext context;
    context.m_nMaxSteps = m_nMaxSteps;
    // With bAt the match must begin at nAt; without it the search may move on from there. The
    // pointer forms read up to a terminator, so without bView the text must have one behind it.
    auto from = [&](const CPattern& compiled, std::size_t nAt, bool bAt) {
      if (bView)
        return bAt ? compiled.MatchAt(text, nAt, &context)
                   : compiled.MatchFrom(text, nAt, &context);
      return bAt ? compiled.MatchAt(text.data(), text.data() + nAt, &context)
                 : compiled.MatchFrom(text.data(), text.data() + nAt, &context);
    };
    // SIZE_MAX stands for no match yet. It is above any real start, so the first match is taken
    // even when it is empty.
    std::size_t nBest = SIZE_MAX;
    std::size_t nBestLength = 0;
    std::uint32_t nWinner = 0;
    for (std::size_t i = 0; i < m_Alone.size(); ++i) {
      // A search that ended for another reason than finding nothing leaves the winner unknown, so
      // its status name is returned for the whole call.
      if (!from(m_Alone[i], nFrom, false)) {
        if (context.m_nStatus != MATCH_NONE) return GetMatchStatusName(context.m_nStatus);
        continue;
      }
      const std::size_t nStart = static_cast<std::size_t>(context.m_Match.szStart - text.data());
      std::size_t nEnd = static_cast<std::size_t>(context.m_Match.szEnd - text.data());
      // In a terminated text a final '$' consumes the terminator, and the end lies one past the
      // size. For "a$" in "a" the end 2 is cut to 1, so its length equals that of "a" and the
      // lower index decides.
      if (nEnd > text.size()) nEnd = text.size();
      // A later start loses, and at the same start an equal length loses too. That keeps the lower
      // index: "f.x" and "fox" both match 2..5 in "a fox", and index 0 stays.
      if (nStart > nBest || (nStart == nBest && nEnd - nStart <= nBestLength)) continue;
      nBest = nStart;
      nBestLength = nEnd - nStart;
      nWinner = static_cast<std::uint32_t>(i);
    }
    if (nBest == SIZE_MAX) return "none";
    // Run again at the winning start to bring the winner's bounds and groups back into the
    // context. The end is printed uncut here, which is why "a$" that wins in "a" shows 0..2.
    const bool bFound = from(m_Alone[nWinner], nBest, true);
    return Found(bFound, context, nWinner, text.data());
  }

  std::string SetLeftmost(std::string_view text, std::size_t nFrom, bool bView,
                          CMatchContext& context) const {
    // Begins at a value no pattern has, so a search that reports a match without setting the index
    // shows up in the comparison.
    std::uint32_t nPattern = UINT32_MAX;
    const bool bFound =
        bView ? m_Set.MatchFrom(text, nFrom, &context, &nPattern)
              : m_Set.MatchFrom(text.data(), text.data() + nFrom, &context, &nPattern);
    // The context is the caller's: its limits and switches apply, and it carries over from one
    // search to the next as a real caller's would.
    return Found(bFound, context, nPattern, text.data());
  }

  // The indexes, or none where a search failed.
  std::vector<std::uint32_t> AloneMatches(std::string_view text, bool bView) const {
    std::vector<std::uint32_t> indexes;
    CMatchContext context;
    context.m_nMaxSteps = m_nMaxSteps;
    for (std::size_t i = 0; i < m_Alone.size(); ++i) {
      // A search that fails for a limit gives the single entry UINT32_MAX, which differs from the
      // empty list that says no pattern matches.
      if (bView ? m_Alone[i].Match(text, &context) : m_Alone[i].Match(text.data(), &context))
        indexes.push_back(static_cast<std::uint32_t>(i));
      else if (context.m_nStatus != MATCH_NONE)
        return {UINT32_MAX};
    }
    return indexes;
  }

  std::vector<std::uint32_t> SetMatches(std::string_view text, bool bView,
                                        CMatchContext& context) const {
    GrowableArray<std::uint32_t> found;
    const bool bAny = bView ? m_Set.Matches(text, &context, &found)
                            : m_Set.Matches(text.data(), &context, &found);
    // The same mark as AloneMatches uses, so a caller can test both results in one way.
    if (!bAny && context.m_nStatus != MATCH_NONE) return {UINT32_MAX};
    // The returned flag, the status and the list must tell the same story: true and MATCH_FOUND
    // with at least one index, false and MATCH_NONE with an empty list.
    EXPECT_EQ(bAny, found.GetCount() != 0);
    EXPECT_EQ(context.m_nStatus, bAny ? MATCH_FOUND : MATCH_NONE);
    return std::vector<std::uint32_t>(found.GetData(), found.GetData() + found.GetCount());
  }

  // The offset of the first record of text, lines up to their first NUL,
  // where a pattern matches; -1 for none.
  long AloneRecord(const std::string& text) const {
    CMatchContext context;
    context.m_nMaxSteps = m_nMaxSteps;
    // The bound is strict, so a newline at the very end opens no further empty record: "a\n" has
    // one record and an empty text has none.
    for (std::size_t nStart = 0; nStart < text.size();) {
      std::size_t nEnd = text.find('\n', nStart);
      if (nEnd == std::string::npos) nEnd = text.size();
      // Each record becomes a text of its own, so '^' and '$' hold at its edges. In "a dog\ndog\n"
      // the pattern "^dog$" fails on the first record and matches the second, at offset 6.
      const std::string record = text.substr(nStart, nEnd - nStart);
      // Records are the outer loop and patterns the inner one: the first record that any pattern
      // matches wins, whichever pattern it is. A search that cannot tell gives -2.
      for (const CPattern& compiled : m_Alone)
        if (compiled.Match(record.c_str(), &context))
          return static_cast<long>(nStart);
        else if (context.m_nStatus != MATCH_NONE)
          return -2;
      nStart = nEnd + 1;
    }
    return -1;
  }

  // The set's record, -2 where it cannot tell.
  long SetRecord(std::string_view text, CMatchContext& context) const {
    const char* pRecord = nullptr;
    std::size_t nLength = 0;
    if (m_Set.FindRecord(text.data(), text.data() + text.size(), '\n', &context, &pRecord,
                         &nLength)) {
      // The record must reach the text's end or a newline. The end is tested first because
      // pRecord[nLength] would then lie past a buffer of exact size.
      EXPECT_TRUE(nLength == text.size() - static_cast<std::size_t>(pRecord - text.data()) ||
                  pRecord[nLength] == '\n');
      return static_cast<long>(pRecord - text.data());
    }
    return context.m_nStatus == MATCH_NONE ? -1 : -2;
  }

  // Random patterns can backtrack for ever: a search that runs this long
  // is left out of the comparison.
  void LimitSteps(std::uint64_t nMaxSteps) { m_nMaxSteps = nMaxSteps; }

 private:
  CPatternSet m_Set;
  // Place i here is pattern i of the set.
  std::vector<CPattern> m_Alone;
  // Read by the Alone methods only. The Set methods take the limit of the context they are handed,
  // so a test that wants both limited sets it in two places.
  std::uint64_t m_nMaxSteps = 0;
};

// Whether a search's outcome is one, not a limit's.
bool Told(const std::string& found) {
  // Relies on the forms Found gives: "none", or a text that begins with "pattern ". What remains
  // is a status name.
  return found == "none" || found.rfind("pattern ", 0) == 0;
}

struct LeftmostCase {
  const char* szWhy;
  std::vector<SetPattern> patterns;
  const char* szText;
  const char* szFound;  // the terminated text's; a view's the same unless szInView
  const char* szInView = nullptr;
};

// Rows can be checked by hand. For "(a)|(ab)" in "ab" the first path ends at 1, so the match is
// 0..1 although "ab" is longer, and "b" begins later and loses. For "(ab)!c" in "abc ab" the start
// at 0 is ruled out by the 'c', so "b" at 1..2 comes before the "ab" at 4.
const LeftmostCase kLeftmostCases[] = {
    {"each pattern's first path, not its longest", {{"(a)|(ab)"}, {"b"}}, "ab", "pattern 0 0..1"},
    {"the longest of the matches at the leftmost start",
     {{"(a)|(ab)"}, {"ab"}},
     "ab",
     "pattern 1 0..2"},
    {"the leftmost start before the longer match",
     {{"brown fox"}, {"own"}},
     "a brown fox",
     "pattern 0 2..11"},
    {"equal lengths: the lowest index", {{"f.x"}, {"fox"}}, "a fox", "pattern 0 2..5"},
    {"equal lengths: the lowest index, the literal first",
     {{"fox"}, {"f.x"}},
     "a fox",
     "pattern 0 2..5"},
    {"the case flag of each pattern", {{"FOX", false}, {"fox"}}, "Fox fox", "pattern 0 0..3"},
    {"a capital where case is kept", {{"Fox"}, {"ox", false}}, "fox", "pattern 1 1..3"},
    {"an anchored pattern at the start", {{"^ab"}, {"b"}}, "ab", "pattern 0 0..2"},
    {"an anchored pattern away from the start", {{"^ab"}, {"b"}}, "cab", "pattern 1 2..3"},
    {"a final '$' adds nothing to the length", {{"a"}, {"a$"}}, "a", "pattern 0 0..1"},
    {"a final '$' that wins ends past the terminator",
     {{"a$"}, {"a"}},
     "a",
     "pattern 0 0..2",
     "pattern 0 0..1"},
    {"the groups of the winner", {{"{a}b"}, {"a{bc}"}}, "xabc", "pattern 1 1..4 {2..4}"},
    {"a back-reference, matched alone", {{"{a}\\0"}, {"aa"}}, "baa", "pattern 0 1..3 {1..2}"},
    {"a negation after a literal", {{"(ab)!c"}, {"b"}}, "abc ab", "pattern 1 1..2"},
    {"a negation that holds", {{"(ab)!c"}, {"abd"}}, "x abd", "pattern 1 2..5"},
    {"the empty pattern matches first", {{""}, {"x"}}, "yx", "pattern 0 0..0"},
    {"the empty pattern, shorter at the same start", {{""}, {"x"}}, "x", "pattern 1 0..1"},
    {"a literal with a group", {{"{ab}"}, {"a"}}, "ab", "pattern 0 0..2 {0..2}"},
    {"none", {{"fox"}, {"^dog"}, {"{c}\\0"}}, "a dog cat", "none"},
    {"no pattern", {}, "text", "none"},
};

class SetLeftmost : public ::testing::TestWithParam<LeftmostCase> {};

TEST_P(SetLeftmost, TakesTheLongestAtTheLeftmostStart) {
  const LeftmostCase& c = GetParam();
  CSetFixture fixture;
  ASSERT_TRUE(fixture.Build(c.patterns));
  const std::string text = c.szText;
  // Kept in a variable because the view made from it below points into its buffer.
  const ExactText exact(text);
  CMatchContext context;
  EXPECT_EQ(fixture.SetLeftmost(text, 0, false, context), c.szFound);
  EXPECT_EQ(fixture.SetLeftmost(exact.View(), 0, true, context),
            c.szInView != nullptr ? c.szInView : c.szFound);
  // The oracle is held to the same written answer, so the random test can rely on it where no
  // answer is written down.
  EXPECT_EQ(fixture.AloneLeftmost(text, 0, false), c.szFound);
  // Switched off only now, after the searches with the default setting; the set must find the same
  // match without it.
  context.m_bAutomaton = false;
  EXPECT_EQ(fixture.SetLeftmost(text, 0, false, context), c.szFound) << "one by one";
}

INSTANTIATE_TEST_SUITE_P(Cases, SetLeftmost, ::testing::ValuesIn(kLeftmostCases));

TEST(PatternSet, MatchesTellWhichPatternsMatch) {
  CSetFixture fixture;
  ASSERT_TRUE(fixture.Build({{"fox"},
                             {"^the"},
                             {"DOG", false},
                             {"{o}\\0"},
                             {"c[a-z]t"},
                             {"zebra"},
                             {"(ab)!c"},
                             {"^zzz"},
                             {"x$"}}));
  CMatchContext context;
  // Left out are 5, since "zebra" does not occur, 6, since the only "ab" is followed by 'c', and
  // 7, since the text does not begin with "zzz". Pattern 3 is there for the "oo" of "too", and 8
  // for the 'x' at the end.
  const std::vector<std::uint32_t> expected = {0, 1, 2, 3, 4, 8};
  const std::string text = "the fox and the dog, a cat, too; abc x";
  EXPECT_EQ(fixture.SetMatches(text, false, context), expected);
  const ExactText exact(text);
  EXPECT_EQ(fixture.SetMatches(exact.View(), true, context), expected);
  EXPECT_EQ(fixture.AloneMatches(text, false), expected);
  // A NUL ends a view's text.
  const std::string cut = "the fox\0 dog"s;
  const ExactText exactCut(cut);
  // What counts is "the fox": "x$" holds because the text ends at the NUL, and "DOG" is gone
  // because its word stands behind it.
  EXPECT_EQ(fixture.SetMatches(exactCut.View(), true, context),
            (std::vector<std::uint32_t>{0, 1, 8}));
}

TEST(PatternSet, AddAndCompileRefuseMisuse) {
  CPatternSet set;
  CMatchContext context;
  std::uint32_t nPattern = 0;
  // Nothing has been compiled yet, and the search must say so by its status instead of reporting
  // no match.
  EXPECT_FALSE(set.Match("a", &context, &nPattern));
  EXPECT_EQ(context.m_nStatus, MATCH_NO_PROGRAM);
  EXPECT_EQ(set.Add("a(", true), PARSE_PAREN_EXPECTED);
  // In a debug build the call must end the process with a message that holds "szRE". In a release
  // build the macro just runs the statement, and the inner check on PARSE_BAD_INPUT applies.
  EXPECT_DEBUG_DEATH(EXPECT_EQ(set.Add(nullptr, true), PARSE_BAD_INPUT), "szRE");
  EXPECT_FALSE(set.Add(CPattern()));
  EXPECT_EQ(set.Add("a", true), PARSE_OK);
  // The three refused patterns above leave no entry behind; only "a" counts.
  EXPECT_EQ(set.Count(), 1u);
  ASSERT_TRUE(set.Compile());
  EXPECT_EQ(set.Add("b", true), PARSE_BAD_INPUT);
  EXPECT_EQ(set.Count(), 1u);
  const char* const szText = "ab";
  // Here the place to start from lies before the text's beginning.
  EXPECT_FALSE(set.MatchFrom(szText + 1, szText, &context, &nPattern));
  EXPECT_EQ(context.m_nStatus, MATCH_NOT_RUN);
  // 3 lies past the end of a text of two bytes. A start equal to the size is a valid one, which
  // the random test uses.
  EXPECT_FALSE(set.MatchFrom(std::string_view("ab"), 3, &context, &nPattern));
  EXPECT_EQ(context.m_nStatus, MATCH_NOT_RUN);
  EXPECT_TRUE(set.Match("ba", &context, &nPattern));
  EXPECT_EQ(nPattern, 0u);
  // Moving hands over the compiled program: the source is no longer compiled, and the target
  // answers at once without another Compile.
  CPatternSet moved(std::move(set));
  EXPECT_FALSE(set.IsCompiled());
  EXPECT_TRUE(moved.Match("ba", &context, &nPattern));
}

TEST(PatternSet, LimitsEndASearch) {
  CPatternSet set;
  ASSERT_EQ(set.Add("a(b|c)", true), PARSE_OK);
  ASSERT_EQ(set.Add("{(a|aa)+}\\0b", true), PARSE_OK);
  ASSERT_TRUE(set.Compile());
  CMatchContext context;
  context.m_nMaxSteps = 50;
  context.m_bMemoize = false;
  std::uint32_t nPattern = 0;
  // The only 'b' stands in front, so neither pattern can match, and the second one has to try many
  // ways to split the run of 'a' before it could know that. The 50 steps run out first.
  const std::string text = "b" + std::string(40, 'a');
  EXPECT_FALSE(set.Match(text.c_str(), &context, &nPattern));
  EXPECT_EQ(context.m_nStatus, MATCH_STEP_LIMIT);
  GrowableArray<std::uint32_t> found;
  EXPECT_FALSE(set.Matches(text.c_str(), &context, &found));
  EXPECT_EQ(context.m_nStatus, MATCH_STEP_LIMIT);
}

TEST(PatternSet, RecordsWhereAnyPatternMatches) {
  CSetFixture fixture;
  ASSERT_TRUE(fixture.Build({{"fox"}, {"^dog$"}, {"DUCK", false}, {"c.t"}}));
  CMatchContext context;
  const struct {
    const char* szText;
    long nRecord;
  } cases[] = {
      {"a\nb\nthe fox\n", 4},    {"a dog\ndog\n", 6}, {"no\nduck here", 3},
      {"nothing\nat all\n", -1}, {"cut", 0},
  };
  for (const auto& c : cases) {
    const std::string text = c.szText;
    const ExactText exact(text);
    // First both ways must agree, then the written offset shows that they agree on the right
    // record.
    EXPECT_EQ(fixture.SetRecord(exact.View(), context), fixture.AloneRecord(text)) << text;
    EXPECT_EQ(fixture.AloneRecord(text), c.nRecord) << text;
  }
  const std::string nul = "f\0x fox\nfox"s;
  const ExactText exact(nul);
  // The first record counts as "f" because its NUL ends it, so the "fox" at 4 is not seen and the
  // record at 8 is the first that matches.
  EXPECT_EQ(fixture.SetRecord(exact.View(), context), 8);
  // A pattern that needs backtracking and begins with no literal.
  CSetFixture backtracking;
  ASSERT_TRUE(backtracking.Build({{"fox"}, {"{.}\\0"}}));
  // The record "bb" at 2 would match the second pattern, yet the search declines to run. The
  // status is what keeps this apart from finding no record.
  EXPECT_EQ(backtracking.SetRecord("a\nbb\n", context), -2);
  EXPECT_EQ(context.m_nStatus, MATCH_NOT_RUN);
}

// Random patterns over a few bytes, of every kind a set sorts them into,
// and random texts of the same bytes.
class CRandomPatterns {
 public:
  // The fixed seed makes a failing set come up again on the next run with the same standard
  // library.
  explicit CRandomPatterns(unsigned nSeed) : m_Random(nSeed) {}

  SetPattern Pattern() {
    SetPattern pattern;
    pattern.bCaseSensitive = Below(3) != 0;
    // Of six draws two give a plain word, one a word with a negation behind it, one an anchored
    // sequence and two a free sequence.
    switch (Below(6)) {
      case 0:
      case 1: pattern.text = Word(); break;
      case 2: pattern.text = "(" + Word() + ")!" + Atom(); break;
      case 3: pattern.text = "^" + Sequence(); break;
      default: pattern.text = Sequence(); break;
    }
    if (Below(8) == 0) pattern.text += "$";
    return pattern;
  }

  std::string Text(std::size_t nMax) {
    // 'a' and 'b' stand here twice so that they come up more often and patterns find something;
    // the newline splits the text into records.
    static const char kBytes[] = "abcAB \nab";
    std::string text;
    const std::size_t nLength = Below(static_cast<unsigned>(nMax + 1));
    for (std::size_t i = 0; i < nLength; ++i) text += kBytes[Below(sizeof kBytes - 1)];
    return text;
  }

  // Gives 0 to n - 1, so n must be at least 1: for 0 the upper bound would wrap around.
  unsigned Below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(m_Random); }

 private:
  std::string Word() {
    static const char kBytes[] = "abcA";
    std::string word;
    const unsigned nLength = 1 + Below(4);
    for (unsigned i = 0; i < nLength; ++i) word += kBytes[Below(sizeof kBytes - 1)];
    return word;
  }
  std::string Atom() {
    static const char* const kAtoms[] = {"a", "b", "c", "B", ".", "[ab]", "[^a]", " "};
    return kAtoms[Below(sizeof kAtoms / sizeof *kAtoms)];
  }
  std::string Piece(int nDepth) {
    std::string piece;
    // At depth 0 only 0 and 1 are drawn, and both fall to the default, a single atom. This is what
    // ends the recursion between Piece and Sequence.
    switch (nDepth > 0 ? Below(6) : Below(2)) {
      case 2: piece = "{" + Sequence(nDepth - 1) + "}"; break;
      case 3: piece = "(" + Sequence(nDepth - 1) + ")"; break;
      // Returns at once, so a negation gets no quantifier.
      case 4: piece = "!" + Atom(); return piece;
      case 5: piece = Atom() + "|" + Atom(); break;
      default: piece = Atom(); break;
    }
    static const char* const kQuantifiers[] = {"", "", "", "*", "+", "?", "??", "*?"};
    return piece + kQuantifiers[Below(sizeof kQuantifiers / sizeof *kQuantifiers)];
  }
  std::string Sequence(int nDepth = 2) {
    std::string sequence;
    const unsigned nPieces = 1 + Below(3);
    for (unsigned i = 0; i < nPieces; ++i) sequence += Piece(nDepth);
    // Added whether or not the sequence has a group; a set that does not build is passed over by
    // the test.
    if (Below(10) == 0) sequence += "\\0";
    return sequence;
  }

  std::mt19937 m_Random;
};

TEST(PatternSet, RandomSetsEqualEachPatternAlone) {
  constexpr std::uint64_t kMaxSteps = 100000;
  CRandomPatterns random(20260325);
  int nSets = 0;
  int nLimited = 0;
  for (int nTry = 0; nTry < 3000 && nSets < 400; ++nTry) {
    std::vector<SetPattern> patterns;
    // One try in seven may have up to 40 patterns, the others up to 6, so large sets are covered
    // without slowing all of them.
    const unsigned nCount = 1 + random.Below(nTry % 7 == 0 ? 40 : 6);
    for (unsigned i = 0; i < nCount; ++i) patterns.push_back(random.Pattern());
    CSetFixture fixture;
    if (!fixture.Build(patterns)) continue;
    fixture.LimitSteps(kMaxSteps);
    ++nSets;
    std::string listed;
    for (const SetPattern& one : patterns)
      listed += "\"" + one.text + (one.bCaseSensitive ? "\" " : "\"/i ");
    // Shared by all the searches of this set, so anything a search leaves in the context that
    // changes the next one shows as a difference.
    CMatchContext context;
    context.m_nMaxSteps = kMaxSteps;
    for (int nText = 0; nText < 6; ++nText) {
      const std::string text = random.Text(nText == 5 ? 120 : 24);
      const ExactText exact(text);
      // Runs up to and including the size, where just the terminator or nothing at all is left to
      // match.
      for (std::size_t nFrom = 0; nFrom <= text.size(); ++nFrom) {
        for (const bool bView : {false, true}) {
          const std::string_view searched = bView ? exact.View() : std::string_view(text);
          const std::string expected = fixture.AloneLeftmost(searched, nFrom, bView);
          const std::string found = fixture.SetLeftmost(searched, nFrom, bView, context);
          // One side may reach its limit where the other does not, so such a pair says nothing
          // about equality and is only counted.
          if (!Told(expected) || !Told(found)) {
            ++nLimited;
            continue;
          }
          ASSERT_EQ(found, expected)
              << listed << "in \"" << text << "\" from " << nFrom << (bView ? " in a view" : "");
        }
      }
      for (const bool bView : {false, true}) {
        const std::string_view searched = bView ? exact.View() : std::string_view(text);
        const std::vector<std::uint32_t> expected = fixture.AloneMatches(searched, bView);
        const std::vector<std::uint32_t> found = fixture.SetMatches(searched, bView, context);
        if (expected == std::vector<std::uint32_t>{UINT32_MAX} ||
            found == std::vector<std::uint32_t>{UINT32_MAX}) {
          ++nLimited;
          continue;
        }
        ASSERT_EQ(found, expected)
            << listed << "in \"" << text << "\"" << (bView ? " in a view" : "");
      }
      const long nRecord = fixture.SetRecord(exact.View(), context);
      const long nExpected = fixture.AloneRecord(text);
      // -2 on either side is no answer, so only two real answers are compared.
      if (nRecord != -2 && nExpected != -2) {
        ASSERT_EQ(nRecord, nExpected) << listed << "records \"" << text << "\"";
      }
    }
  }
  // Guards against a test that passes by checking little: enough sets must have been built, and
  // fewer comparisons dropped than there are sets.
  EXPECT_GE(nSets, 300);
  EXPECT_LT(nLimited, nSets);
}

}  // namespace
