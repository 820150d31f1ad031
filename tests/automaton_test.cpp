// Matching without backtracking: which programs run that way, that long
// texts give the backtracker's results by every way, the bound on the DFA's
// cache, a context serving several programs, and the search of records.
#include "pattern/automaton.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "pattern/program_view.h"
#include "tests/test_support.h"

namespace {

using namespace pattern;
using namespace pattern_test;

TEST(Automaton, WhichProgramsRun) {
  const struct {
    const char* szPattern;
    bool bRuns;
  } cases[] = {
      {"a|b", true},       {"^(.*)(.*)x", true}, {"{a*}b", true},
      {"(a?)??", true},    {"a??b*?", true},     {"{a}\\0", false},  // a back-reference
      {"!a", false},                                                 // a negation
      {"(a?)?", false},    // a greedy '?' over what can match empty
      {"(a?)*", false},    // refused by the compiler already
      {"{a?b|}?", false},  // the chain «b|» comes to nothing, leaving «a?» inside the '?'
      {"{a?b|}*c", false}, {"{a?b|c}?", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szPattern);
    CPattern compiled;
    if (compiled.Parse(c.szPattern, true) != PARSE_OK) {
      EXPECT_FALSE(c.bRuns);
      continue;
    }
    EXPECT_EQ(compiled.CanRunAsAutomaton(), c.bRuns);
  }
}

// Where an anchored search finds nothing, the automaton says it stopped
// just behind the last byte any thread consumed.
TEST(Automaton, AnchoredMissEndsBehindTheLastByteConsumed) {
  const struct {
    const char* szPattern;
    const char* szText;
    long nEnd;
  } cases[] = {
      {"^abc", "abd", 2}, {"^(a|a)bc", "abx", 2},  // memoized backtracking says 1, plain 2
      {"^b", "a", 0},     {"^a*b", "aaa", 3},     {"^a$", "ab", 1}, {"^(ab|a)c", "abd", 2},
  };
  for (const auto& c : cases) {
    for (AutomatonWay nWay : {AutomatonWay::kDfa, AutomatonWay::kThreadList}) {
      SCOPED_TRACE(std::string(c.szPattern) + " against " + c.szText);
      CPattern compiled;
      ASSERT_EQ(compiled.Parse(c.szPattern, true), PARSE_OK);
      CMatchContext context;
      const char* szEnd = nullptr;
      EXPECT_FALSE(MatchByAutomaton(compiled, c.szText, nullptr, &context, &szEnd, nWay));
      EXPECT_EQ(context.m_nStatus, MATCH_NONE);
      EXPECT_EQ(context.m_Match.szStart, c.szText);
      EXPECT_EQ(context.m_Match.szEnd - c.szText, c.nEnd);
      EXPECT_EQ(szEnd, context.m_Match.szEnd);
    }
  }
}

long Offset(const char* p, const std::string& text) {
  return p == nullptr ? -1 : static_cast<long>(p - text.c_str());
}

enum class Way { kBacktracker, kMatch, kThreadList };

// Every non-overlapping match, as the benchmarks count them, with groups;
// then how the last search failed.
std::string Matches(const CPattern& compiled, const std::string& text, CMatchContext& context,
                    Way nWay) {
  context.m_bAutomaton = nWay != Way::kBacktracker;
  std::string found;
  std::size_t nFrom = 0;
  for (;;) {
    const char* szIn = text.c_str() + nFrom;
    const char* szEnd = nullptr;
    const bool bMatched =
        nWay == Way::kThreadList
            ? MatchByAutomaton(compiled, szIn, nullptr, &context, &szEnd, AutomatonWay::kThreadList)
            : compiled.Match(szIn, &context, &szEnd);
    const long nStart = Offset(context.m_Match.szStart, text);
    const long nEnd = Offset(context.m_Match.szEnd, text);
    if (!bMatched) {
      found += "none " + std::to_string(context.m_nStatus);
      // After an anchored miss, where the search stopped may differ.
      if (!compiled.IsAnchored())
        found += " " + std::to_string(nStart) + ".." + std::to_string(nEnd);
      return found;
    }
    found += std::to_string(nStart) + ".." + std::to_string(nEnd);
    for (std::uint32_t i = 0; i < context.m_nGroups; ++i)
      found += " {" + std::to_string(Offset(context.m_pGroups[i].szStart, text)) + ".." +
               std::to_string(Offset(context.m_pGroups[i].szEnd, text)) + "}";
    found += szEnd == context.m_Match.szEnd ? "; " : " (bad end); ";
    if (static_cast<std::size_t>(nEnd) >= text.size() || compiled.IsAnchored()) return found;
    nFrom = static_cast<std::size_t>(nEnd > nStart ? nEnd : nEnd + 1);
  }
}

std::string RandomText(std::mt19937& random, const char* szBytes, std::size_t nLength) {
  std::string text;
  const std::size_t nBytes = std::strlen(szBytes);
  for (std::size_t i = 0; i < nLength; ++i) text += szBytes[random() % nBytes];
  return text;
}

// Long texts go to the DFAs, which step through their hot states by
// shuffles once they have read enough; each search agrees with the
// backtracker's and the thread list's.
TEST(Automaton, LongTextsGiveTheBacktrackersMatches) {
  const struct {
    const char* szPattern;
    bool bCaseSensitive;
  } patterns[] = {
      {"a+b", true},
      {"\\c+\\d", true},
      {"{a}{b+}c", true},
      {"(a|b)*c1", true},
      {"^(a|b| |c|1)*$", true},
      {"b\\d\\d", true},
      {"{\\w+} \\d", true},
      {"x", true},
      {"[^a ]+1", true},
      {"a\\", true},
      {"c$", true},
      {"{A+}B", false},
      {"^{a*}", true},
      {"{(ab)+?}c", true},
      {"b{c?}{1??}a", true},
      {"\\c+\\d\\d\\d\\d\\d\\d", true},
      {"ab+c?1", true},
      {"{AAB}\\c+", false},
      {"\\d\\d:\\d", true},
      {"{\\d}\\d(-|/)\\d", true},
      {"\\d\\dQ", false},
  };
  std::mt19937 random(1515);
  const std::string texts[] = {
      RandomText(random, "aab c1", 40000),
      RandomText(random, "abcAB \n", 40000),
      RandomText(random, "ab", 40000) + "c",
      RandomText(random, "12:-/qQ \n", 40000) + "12:",
  };
  for (const auto& c : patterns) {
    CPattern compiled;
    ASSERT_EQ(compiled.Parse(c.szPattern, c.bCaseSensitive), PARSE_OK);
    ASSERT_TRUE(compiled.CanRunAsAutomaton());
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::string(c.szPattern) + " over " + text.substr(0, 20) + "...");
      CMatchContext context;
      context.m_nMemoAfterBacktracks = 0;
      const std::string expected = Matches(compiled, text, context, Way::kBacktracker);
      EXPECT_EQ(Matches(compiled, text, context, Way::kMatch), expected);
      EXPECT_EQ(Matches(compiled, text, context, Way::kThreadList), expected);
    }
  }

  // A long search that finds nothing steps by shuffles.
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("\\c+\\d\\d\\d\\d\\d\\d", true), PARSE_OK);
  std::string text = RandomText(random, "abc d1 e", 1 << 20);
  int nDigits = 0;
  for (char& ch : text) {
    nDigits = ch == '1' ? nDigits + 1 : 0;
    if (nDigits == 6) {
      ch = ' ';
      nDigits = 0;
    }
  }
  CMatchContext context;
  EXPECT_FALSE(compiled.Match(text.c_str(), &context));
  EXPECT_EQ(context.m_Match.szEnd, text.c_str() + text.size());
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_GT(GetAutomatonStats(context).nShuffleBuilds, 0u);
#endif
}

// An unanchored search skips to a few rare bytes that stand a fixed way
// into every match, where the look for them can tell: not past a place
// where a match may end or read the terminator.
TEST(Automaton, HeldBytesStandWhereEveryMatchHoldsThem) {
  const struct {
    const char* szPattern;
    bool bCaseSensitive;
    std::uint32_t nOffset;  // 0 for none
    const char* szHeld;
  } cases[] = {
      {"\\d\\d:\\d\\d", true, 2, ":"},
      {"{\\d}\\d(-|/)\\d", true, 2, "-/"},
      {"\\d\\dq", false, 2, "Qq"},
      {"[ab]\\d?c", true, 0, ""},     // c may stand one or two bytes in
      {"{\\d:}|{\\d}", true, 0, ""},  // a match may end before the colon
      {"\\d\\d:?$", true, 0, ""},     // the third byte may be the terminator
      {"\\w\\w:", true, 0, ""},       // too many bytes begin a match to skip starts
      {"^\\d\\d:", true, 0, ""},      // one attempt: no start to skip
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szPattern);
    CPattern compiled;
    ASSERT_EQ(compiled.Parse(c.szPattern, c.bCaseSensitive), PARSE_OK);
    automaton::ProgramView view;
    ASSERT_TRUE(view.Build(compiled));
    EXPECT_EQ(view.Held().nOffset, c.nOffset);
    std::string held;
    for (unsigned b = 0; b < 256; ++b)
      if (c.nOffset != 0 && view.Held().bMember[b]) held += static_cast<char>(b);
    EXPECT_EQ(held, c.szHeld);
  }
}

// Attempts at each byte of a run of a frequent prefix would each read the
// rest of the run: over 40,000 «a»s the search keeps within a step budget
// far below their square, as the DFA reads each byte once.
TEST(Automaton, FrequentPrefixIsNotReadAgainAndAgain) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("aa+a?b?a\\dc", true), PARSE_OK);
  const std::string text(40000, 'a');
  CMatchContext context;
  context.m_nMaxSteps = 1000000;
  EXPECT_FALSE(compiled.Match(text.c_str(), &context));
  EXPECT_EQ(context.m_nStatus, MATCH_NONE);
}

// Groups of a match too long to follow along the reverse DFA's states come
// from the thread list.
TEST(Automaton, GroupsOfAVeryLongMatch) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("x{a+}{b?}{c}", true), PARSE_OK);
  const std::string text = "--x" + std::string(100000, 'a') + "c";
  CMatchContext context;
  ASSERT_TRUE(compiled.Match(text.c_str(), &context));
  EXPECT_EQ(context.m_Match.szStart, text.c_str() + 2);
  EXPECT_EQ(context.m_Match.szEnd, text.c_str() + text.size());
  EXPECT_EQ(context.m_pGroups[0].szStart, text.c_str() + 3);
  EXPECT_EQ(context.m_pGroups[1].szStart, text.c_str() + text.size() - 1);
  EXPECT_EQ(context.m_pGroups[1].szEnd, text.c_str() + text.size() - 1);
  EXPECT_EQ(context.m_pGroups[2].szEnd, text.c_str() + text.size());
}

// A lowercase letter 30 bytes before a «q»: the states remember which of
// the last 30 bytes were lowercase, far more of them than a small cache
// holds. The answers stay right and the cache within its bound.
TEST(Automaton, DfaTooBigForItsCache) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse(("{[a-z]" + std::string(30, '.') + "}q").c_str(), true), PARSE_OK);
  std::mt19937 random(99);
  const std::string text = RandomText(random, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ q", 200000);
  CMatchContext backtracker;
  const std::string expected = Matches(compiled, text, backtracker, Way::kBacktracker);
  for (std::size_t nBound : {std::size_t{0}, std::size_t{4096}, std::size_t{65536}}) {
    SCOPED_TRACE(nBound);
    CMatchContext context;
    context.m_nMaxDfaBytes = nBound;
    EXPECT_EQ(Matches(compiled, text, context, Way::kMatch), expected);
    const AutomatonStats stats = GetAutomatonStats(context);
    EXPECT_LE(stats.nDfaBytes, nBound);
    EXPECT_GT(stats.nClears + stats.nFallbacks, 0u);
  }
}

// Where the DFA cannot serve, a long text's search is backtracked with
// memos from the start where they fit, as the length of the text tells;
// the length an earlier search read answers for a text rewritten in place,
// and where the memos chosen so run out, the thread list takes the search.
TEST(Automaton, MemosThatRunOutHandTheSearchToTheThreadList) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("(a|b)*a(a|b)(a|b)(a|b)c", true), PARSE_OK);
  std::vector<char> buffer(100001, 'a');
  buffer.back() = '\0';
  std::mt19937 random(5);
  for (std::size_t i = 0; i + 1 < buffer.size(); ++i) buffer[i] = "ab"[random() % 2];
  const std::string longText(buffer.data());
  buffer[300] = '\0';
  CMatchContext context;
  context.m_nMaxDfaBytes = 0;
  context.m_nMaxMemoBytes = 4096;
  EXPECT_FALSE(compiled.Match(buffer.data(), &context));
  buffer[300] = longText[300];
  EXPECT_FALSE(compiled.Match(buffer.data(), &context));
  EXPECT_EQ(context.m_nStatus, MATCH_NONE);
  buffer[buffer.size() - 2] = 'c';
  ASSERT_TRUE(compiled.Match(buffer.data(), &context));
  EXPECT_EQ(context.m_nStatus, MATCH_FOUND);
  EXPECT_EQ(context.m_Match.szEnd, buffer.data() + buffer.size() - 1);
}

// One context, several programs: each Parse takes a new generation, and the
// cache starts afresh for it.
TEST(Automaton, ContextServesSeveralPrograms) {
  const std::string text = std::string(5000, 'a') + "b" + std::string(5000, 'c') + "d";
  CPattern first;
  ASSERT_EQ(first.Parse("{a+}b", true), PARSE_OK);
  CPattern second;
  ASSERT_EQ(second.Parse("{c+}d", true), PARSE_OK);
  EXPECT_NE(first.Generation(), second.Generation());
  CMatchContext context;
  for (int nRound = 0; nRound < 2; ++nRound) {
    ASSERT_TRUE(first.Match(text.c_str(), &context));
    EXPECT_EQ(context.m_Match.szEnd, text.c_str() + 5001);
    EXPECT_EQ(GetAutomatonStats(context).nGeneration, first.Generation());
    ASSERT_TRUE(second.Match(text.c_str(), &context));
    EXPECT_EQ(context.m_Match.szStart, text.c_str() + 5001);
    EXPECT_EQ(GetAutomatonStats(context).nGeneration, second.Generation());
  }
  const std::uint64_t nBefore = first.Generation();
  ASSERT_EQ(first.Parse("{c+}d", true), PARSE_OK);
  EXPECT_NE(first.Generation(), nBefore);
  EXPECT_NE(first.Generation(), second.Generation());
}

// A pattern made where a freed one stood must not find the freed one's
// states: the cache goes by generation, not by address.
TEST(Automaton, NewPatternWhereAFreedOneStood) {
  alignas(CPattern) unsigned char storage[sizeof(CPattern)];
  const std::string text = std::string(3000, 'x') + "ab" + std::string(3000, 'x') + "cd";
  CMatchContext context;
  CPattern* pFirst = new (storage) CPattern();
  ASSERT_EQ(pFirst->Parse("a+b", true), PARSE_OK);
  ASSERT_TRUE(pFirst->Match(text.c_str(), &context));
  EXPECT_EQ(context.m_Match.szStart, text.c_str() + 3000);
  pFirst->~CPattern();
  CPattern* pSecond = new (storage) CPattern();
  ASSERT_EQ(pSecond->Parse("c+d", true), PARSE_OK);
  ASSERT_TRUE(pSecond->Match(text.c_str(), &context));
  EXPECT_EQ(context.m_Match.szStart, text.c_str() + 6002);
  EXPECT_EQ(GetAutomatonStats(context).nGeneration, pSecond->Generation());
  pSecond->~CPattern();
}

// A context whose short texts all match never makes an automaton cache,
// so that the backtracker serves them at no extra cost; texts that mostly
// hold no match bring the DFAs in.
TEST(Automaton, ShortTextsGoToTheDfasOnlyAfterMisses) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("{(+|-)?}{\\d?\\d?\\d?}{((.|,)\\d\\d?\\d?)?}x", true), PARSE_OK);
  CMatchContext context;
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(compiled.Match("+123.21x", &context));
  EXPECT_EQ(context.m_pAutomaton, nullptr);
  for (int i = 0; i < 100; ++i) {
    const bool bMatched = compiled.Match(i % 2 == 0 ? "+12.3x" : "+1yz", &context);
    EXPECT_EQ(bMatched, i % 2 == 0);
    if (bMatched) {
      EXPECT_EQ(std::string(context.m_pGroups[1].szStart, context.m_pGroups[1].szEnd), "12");
      EXPECT_EQ(std::string(context.m_pGroups[2].szStart, context.m_pGroups[2].szEnd), ".3");
    }
  }
  EXPECT_EQ(GetAutomatonStats(context).nGeneration, compiled.Generation());
}

// An anchored pattern the one-pass matcher serves makes its one attempt
// there, hits or misses, and the context builds no automaton for it.
TEST(Automaton, OnePassServesAnchoredSearchesWithoutTheAutomaton) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("^{(+|-)?}{\\d?\\d?\\d?}{((.|,)\\d\\d?\\d?)?}$", true), PARSE_OK);
  compiled.DerivePlan();
  CMatchContext context;
  for (int i = 0; i < 100; ++i) {
    const bool bMatched = compiled.Match(i % 2 == 0 ? "+12.3" : "+1xy", &context);
    EXPECT_EQ(bMatched, i % 2 == 0);
    if (bMatched) {
      EXPECT_EQ(std::string(context.m_pGroups[1].szStart, context.m_pGroups[1].szEnd), "12");
      EXPECT_EQ(std::string(context.m_pGroups[2].szStart, context.m_pGroups[2].szEnd), ".3");
    }
  }
  EXPECT_EQ(context.m_pAutomaton, nullptr);
}

// Records, each matched as Match matches it alone, or with bWhole, as
// MatchWhole does.
std::vector<std::string> RecordsAlone(const CPattern& compiled, const std::string& buffer,
                                      char chSeparator, bool bWhole = false) {
  std::vector<std::string> found;
  CMatchContext context;
  context.m_bAutomaton = false;
  std::size_t nStart = 0;
  while (nStart < buffer.size()) {
    std::size_t nEnd = buffer.find(chSeparator, nStart);
    if (nEnd == std::string::npos) nEnd = buffer.size();
    const std::string record = buffer.substr(nStart, nEnd - nStart);
    if (bWhole ? compiled.MatchWhole(record.c_str(), &context)
               : compiled.Match(record.c_str(), &context))
      found.push_back(std::to_string(nStart) + "+" + std::to_string(record.size()));
    nStart = nEnd + 1;
  }
  return found;
}

std::vector<std::string> RecordsFound(const CPattern& compiled, const std::string& buffer,
                                      char chSeparator, CMatchContext& context) {
  struct Found {
    const char* pBuffer;
    std::vector<std::string> records;
  } found = {buffer.data(), {}};
  auto keep = [](void* pUser, const char* pRecord, std::size_t nLength) {
    Found& f = *static_cast<Found*>(pUser);
    f.records.push_back(std::to_string(pRecord - f.pBuffer) + "+" + std::to_string(nLength));
    return true;
  };
  const std::int64_t nFound = ForEachMatchingRecord(
      compiled, context, buffer.data(), buffer.data() + buffer.size(), chSeparator, keep, &found);
  EXPECT_EQ(nFound, static_cast<std::int64_t>(found.records.size()));
  return found.records;
}

// FindRecord, or with bWhole FindWholeRecord, again and again, each time
// from the record after the last.
std::vector<std::string> RecordsFoundOneByOne(const CPattern& compiled, const std::string& buffer,
                                              char chSeparator, CMatchContext& context,
                                              bool bWhole = false) {
  std::vector<std::string> found;
  const char* p = buffer.data();
  const char* const pEnd = buffer.data() + buffer.size();
  const char* pRecord = nullptr;
  std::size_t nLength = 0;
  for (;;) {
    if (!(bWhole ? compiled.FindWholeRecord(p, pEnd, chSeparator, &context, &pRecord, &nLength)
                 : compiled.FindRecord(p, pEnd, chSeparator, &context, &pRecord, &nLength))) {
      EXPECT_EQ(context.m_nStatus, MATCH_NONE);
      break;
    }
    EXPECT_EQ(context.m_nStatus, MATCH_FOUND);
    found.push_back(std::to_string(pRecord - buffer.data()) + "+" + std::to_string(nLength));
    p = pRecord + nLength;
    if (p == pEnd) break;
    ++p;
  }
  return found;
}

// The end of a record behaves as the end of a text: «.» and «[^...]» stop
// there, a final «$» or backslash matches it, and no attempt starts on it
// unless the record is empty. A NUL ends what a record with newlines holds.
TEST(Automaton, RecordsMatchAsEachRecordAlone) {
  const struct {
    const char* szPattern;
    bool bCaseSensitive;
  } patterns[] = {
      {"a.b", true},  {"[^a]b", true}, {"b$", true},   {"^ab", true},      {"$", true},
      {"", true},     {"a\\", true},   {"^$", true},   {"{a+}{b}?", true}, {"\\c\\c\\d", true},
      {"A.B", false}, {"x?$", true},   {"^a*$", true}, {"(ab|b)c", true},  {"[\\n]", true},
  };
  std::mt19937 random(2024);
  for (const char chSeparator : {'\n', '\0'}) {
    std::string records;
    for (int i = 0; i < 3000; ++i) {
      records += RandomText(random, "aabbc1d", random() % 6);
      if (chSeparator == '\n' && random() % 20 == 0) records += '\0';
      if (random() % 7 == 0) records += '\n';
      records += chSeparator;
    }
    // A last record without a separator; or none, behind a last separator.
    for (const std::string& buffer : {records + "ab", records})
      for (const auto& c : patterns) {
        SCOPED_TRACE(std::string(c.szPattern) + (chSeparator == '\0' ? " in NUL records" : "") +
                     (buffer.size() == records.size() ? ", a separator last" : ""));
        CPattern compiled;
        ASSERT_EQ(compiled.Parse(c.szPattern, c.bCaseSensitive), PARSE_OK);
        const std::vector<std::string> expected = RecordsAlone(compiled, buffer, chSeparator);
        CMatchContext context;
        EXPECT_EQ(RecordsFound(compiled, buffer, chSeparator, context), expected);
        // With no room for states, the thread list takes the records.
        CMatchContext cramped;
        cramped.m_nMaxDfaBytes = 0;
        EXPECT_EQ(RecordsFound(compiled, buffer, chSeparator, cramped), expected);
        EXPECT_GT(GetAutomatonStats(cramped).nFallbacks, 0u);

        // The public search, with the plan's bytes picking the records and
        // without, finds the same records one after another.
        for (const bool bRunPlan : {true, false}) {
          CMatchContext one;
          one.m_bRunPlan = bRunPlan;
          EXPECT_EQ(RecordsFoundOneByOne(compiled, buffer, chSeparator, one), expected);
          // And the records it matches whole, by the same DFA run whole.
          EXPECT_EQ(RecordsFoundOneByOne(compiled, buffer, chSeparator, one, true),
                    RecordsAlone(compiled, buffer, chSeparator, true));
        }
      }
  }
}

// The whole-record search needs the DFA: without room for its states it
// leaves the records to be matched one by one.
TEST(Automaton, WholeRecordsWithoutRoomForTheDfa) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("{a}|{ab}", true), PARSE_OK);
  const std::string buffer = "a\nab\nabc\n";
  CMatchContext context;
  const char* pRecord = nullptr;
  std::size_t nLength = 0;
  ASSERT_TRUE(compiled.FindWholeRecord(buffer.data(), buffer.data() + buffer.size(), '\n', &context,
                                       &pRecord, &nLength));
  EXPECT_EQ(std::string(pRecord, nLength), "a");
  ASSERT_TRUE(compiled.FindWholeRecord(pRecord + 2, buffer.data() + buffer.size(), '\n', &context,
                                       &pRecord, &nLength));
  EXPECT_EQ(std::string(pRecord, nLength), "ab");
  EXPECT_FALSE(compiled.FindWholeRecord(pRecord + 3, buffer.data() + buffer.size(), '\n', &context,
                                        &pRecord, &nLength));
  EXPECT_EQ(context.m_nStatus, MATCH_NONE);
  CMatchContext cramped;
  cramped.m_nMaxDfaBytes = 0;
  EXPECT_FALSE(compiled.FindWholeRecord(buffer.data(), buffer.data() + buffer.size(), '\n',
                                        &cramped, &pRecord, &nLength));
  EXPECT_EQ(cramped.m_nStatus, MATCH_NOT_RUN);
}

// Literals, the records that hold the required bytes, and the rest, which
// the DFA reads whole: each way picks out what Match finds in each record.
TEST(Automaton, RecordSearchFindsWhatEachRecordAloneHolds) {
  const struct {
    const char* szPattern;
    bool bCaseSensitive;
  } patterns[] = {{"ab", true},   {"ab", false},     {"bca", true},     {"a\\", true},
                  {"d1+c", true}, {"\\c+ab", false}, {"^ab", true},     {"ab$", true},
                  {"[1d]", true}, {"1\\d*", true},   {"(aa|bb)c", true}};
  std::mt19937 random(77);
  for (const char chSeparator : {'\n', '\0'}) {
    std::string buffer;
    for (int i = 0; i < 2000; ++i) {
      buffer += RandomText(random, "aAbBc1d", random() % 9);
      if (chSeparator == '\n' && random() % 15 == 0) buffer += '\0' + RandomText(random, "abc", 3);
      buffer += chSeparator;
    }
    buffer += "ab";
    for (const auto& c : patterns) {
      SCOPED_TRACE(std::string(c.szPattern) + (chSeparator == '\0' ? " in NUL records" : ""));
      CPattern compiled;
      ASSERT_EQ(compiled.Parse(c.szPattern, c.bCaseSensitive), PARSE_OK);
      const std::vector<std::string> expected = RecordsAlone(compiled, buffer, chSeparator);
      CMatchContext context;
      EXPECT_EQ(RecordsFoundOneByOne(compiled, buffer, chSeparator, context), expected);
    }
  }
}

// A single required byte in most records: past the bytes it is judged on,
// the DFA reads the rest of the buffer, and finds what is there.
TEST(Automaton, CommonRequiredByteHandsTheRecordsToTheDfa) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("1\\c\\c\\c\\c\\c", true), PARSE_OK);
  std::string buffer;
  for (int i = 0; i < 20000; ++i) buffer += "a1b\n";
  buffer += "x1abcde\n";
  for (int i = 0; i < 100; ++i) buffer += "a1b\n";
  buffer += "1ABCDE";
  CMatchContext context;
  const std::vector<std::string> found = RecordsFoundOneByOne(compiled, buffer, '\n', context);
  EXPECT_EQ(found, RecordsAlone(compiled, buffer, '\n'));
  EXPECT_EQ(found.size(), 2u);
}

TEST(Automaton, RecordsOfAnEmptyBufferAndOfOtherPrograms) {
  CPattern compiled;
  ASSERT_EQ(compiled.Parse("", true), PARSE_OK);
  CMatchContext context;
  const std::string buffer = "\n\nx";
  // Two empty records and «x»; the separator at the end starts no record.
  EXPECT_EQ(RecordsFound(compiled, buffer, '\n', context).size(), 3u);
  EXPECT_EQ(RecordsFound(compiled, "x\n", '\n', context).size(), 1u);
  EXPECT_TRUE(RecordsFound(compiled, "", '\n', context).empty());
  // Nor after a record that did not match: «$» matches only an empty one.
  CPattern end;
  ASSERT_EQ(end.Parse("$", true), PARSE_OK);
  EXPECT_TRUE(RecordsFound(end, "x\n", '\n', context).empty());
  EXPECT_EQ(RecordsFound(end, "x\n\ny\n", '\n', context), std::vector<std::string>{"2+0"});

  // What the automaton cannot run, a context that keeps it off and a
  // pattern without a program are told apart from finding nothing.
  const char* pRecord = nullptr;
  std::size_t nLength = 0;
  const char* const pEnd = buffer.data() + buffer.size();
  CPattern backReference;
  ASSERT_EQ(backReference.Parse("{a}\\0", true), PARSE_OK);
  EXPECT_EQ(ForEachMatchingRecord(
                backReference, context, buffer.data(), pEnd, '\n',
                [](void*, const char*, std::size_t) { return true; }, nullptr),
            -1);
  EXPECT_FALSE(backReference.FindRecord(buffer.data(), pEnd, '\n', &context, &pRecord, &nLength));
  EXPECT_EQ(context.m_nStatus, MATCH_NOT_RUN);
  CMatchContext off;
  off.m_bAutomaton = false;
  EXPECT_FALSE(compiled.FindRecord(buffer.data(), pEnd, '\n', &off, &pRecord, &nLength));
  EXPECT_EQ(off.m_nStatus, MATCH_NOT_RUN);
  CPattern none;
  EXPECT_FALSE(none.FindRecord(buffer.data(), pEnd, '\n', &context, &pRecord, &nLength));
  EXPECT_EQ(context.m_nStatus, MATCH_NO_PROGRAM);
  CPattern missing;
  ASSERT_EQ(missing.Parse("xyz", true), PARSE_OK);
  EXPECT_FALSE(missing.FindRecord(buffer.data(), pEnd, '\n', &context, &pRecord, &nLength));
  EXPECT_EQ(context.m_nStatus, MATCH_NONE);
}

}  // namespace
