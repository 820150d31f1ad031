// Eight threads share each compiled pattern, every thread with a context of
// its own, in every way the engine runs; each thread must see exactly what
// one thread saw alone beforehand. Under the tsan preset, ThreadSanitizer
// also checks that Match writes nothing the threads share.
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pattern/match_context.h"
#include "pattern/pattern.h"
#include "pattern/pattern_set.h"

namespace {

using namespace pattern;

constexpr int kThreads = 8;
constexpr int kRounds = 25;
constexpr int kRandomTexts = 120;
// Small, so that each thread's stack grows while the others match.
constexpr std::uint32_t kInitialStack = 8;

// One way of running: how its patterns are compiled and how each thread sets
// up its context. A new way (a planned run, an automaton) is one more row.
struct Way {
  const char* szName;
  Bool32 bCaseSensitive;
  void (*configure)(CMatchContext& context);
  std::vector<const char*> patterns;
  const char* szAlphabet;  // the texts are random strings of these bytes
  // Shown by some result computed alone, so that the row cannot quietly
  // test plain matching instead: a status, and whether memos or the
  // automaton were used.
  MatchStatus nMustSee;
  bool bMemoized;
  bool bAutomaton = false;
  std::size_t nMaxTextLength = 40;
};

const Way kWays[] = {
    {"Plain",
     true,
     [](CMatchContext&) {},
     {"{\\w+}@{\\w+}", "^{(+|-)?}{\\d?\\d?\\d?}{((.|,)\\d\\d?\\d?)?}$", "{[a-c]+}x|y{\\d}",
      "{a*}b\\0", "!a{.}", "\\q", "{a+?}{b*}c"},
     "abcxy1+-.,@\" ",
     MATCH_FOUND,
     false},
    {"AsCompiled",
     true,
     [](CMatchContext& context) { context.m_bRunPlan = false; },
     {"{\\w+}@{\\w+}", "^{(+|-)?}{\\d?\\d?\\d?}{((.|,)\\d\\d?\\d?)?}$", "{[a-c]+}x|y{\\d}",
      "{a*}b\\0", "!a{.}", "\\q", "{a+?}{b*}c", "\\c+ing"},
     "abcxy1+-.,@\" ing",
     MATCH_FOUND,
     false},
    {"CaseFolded",
     false,
     [](CMatchContext&) {},
     {"{[a-c]+}X", "{A}B\\0", "ab|cd", "^\\c+{\\d}", "{x*?}Y$"},
     "aAbBcCdDxXyY1",
     MATCH_FOUND,
     false},
    {"Memoized",
     true,
     [](CMatchContext& context) { context.m_nMemoAfterBacktracks = 0; },
     {"(a+)+b", "^(.*)(.*)(.*)x", "{(a|b)*}c", "^(\\w|\\d)*\\z+$", "{a*}{(a|b)+}x"},
     "aaaaabcx1",
     MATCH_FOUND,
     true},
    {"StepLimit",
     true,
     [](CMatchContext& context) {
       context.m_bAutomaton = false;  // a limit of the backtracker's
       context.m_bMemoize = false;
       context.m_nMaxSteps = 2000;
     },
     {"((a)|(aa))+b", "{a|b}*\\0c", "^(.*)(.*)(.*)x"},
     "aaaaaabx",
     MATCH_STEP_LIMIT,
     false},
    {"MemoizedStepLimit",
     true,
     [](CMatchContext& context) {
       context.m_bAutomaton = false;
       context.m_nMemoAfterBacktracks = 0;
       context.m_nMaxSteps = 300;
     },
     {"(a+)+b", "^(.*)(.*)(.*)x"},
     "aaaaaabx",
     MATCH_STEP_LIMIT,
     true},
    {"StackLimit",
     true,
     [](CMatchContext& context) {
       context.m_bAutomaton = false;
       context.m_nMaxStackBytes = 512;
     },
     {"((.)|(..))*c", "{a*}{b*}\\1"},
     "aaabbbc",
     MATCH_STACK_LIMIT,
     false},
    // Texts long enough that the automaton takes them.
    {"Automaton",
     true,
     [](CMatchContext&) {},
     {"{\\c+}ing", "{[a-c]+}x|y{\\d}", "\\z\\.\\z", "((ab)|(cd))*e"},
     "abcdeingxy1.",
     MATCH_FOUND,
     false,
     true,
     600},
};

// What one Match gave: the status, then as offsets into the text (-1 for
// null) the match, where matching stopped, and each group.
struct Outcome {
  Bool32 bMatched;
  MatchStatus nStatus;
  std::vector<long> bounds;
  bool operator==(const Outcome& other) const {
    return bMatched == other.bMatched && nStatus == other.nStatus && bounds == other.bounds;
  }
};

long Offset(const char* szBound, const char* szText) {
  return szBound == nullptr ? -1 : static_cast<long>(szBound - szText);
}

Outcome RunOne(const CPattern& compiled, const std::string& text, CMatchContext& context) {
  const char* szText = text.c_str();
  const char* szEnd = nullptr;
  Outcome outcome;
  outcome.bMatched = compiled.Match(szText, &context, &szEnd);
  outcome.nStatus = context.m_nStatus;
  outcome.bounds = {Offset(context.m_Match.szStart, szText), Offset(context.m_Match.szEnd, szText),
                    Offset(szEnd, szText)};
  // Where an anchored search finds nothing, the way a context chose for
  // the text says where it stopped.
  if (!outcome.bMatched && compiled.IsAnchored()) outcome.bounds[1] = outcome.bounds[2] = -2;
  for (std::uint32_t i = 0; i < context.m_nGroups; ++i) {
    const char* szStart = nullptr;
    const char* szGroupEnd = nullptr;
    context.GetGroup(i, &szStart, &szGroupEnd);
    outcome.bounds.push_back(Offset(szStart, szText));
    outcome.bounds.push_back(Offset(szGroupEnd, szText));
  }
  return outcome;
}

// Each pattern compiled once, by its text and case mode, so that ways
// which differ only in their contexts share the same compiled pattern.
using Compiled = std::map<std::pair<std::string, Bool32>, std::unique_ptr<CPattern>>;

// A way's patterns, its texts, and each pattern's outcome on each text as
// one thread computed it alone.
struct Shared {
  std::vector<const CPattern*> patterns;
  std::vector<std::string> texts;
  std::vector<std::vector<Outcome>> expected;
};

std::vector<std::string> MakeTexts(const char* szAlphabet, std::size_t nMaxTextLength,
                                   unsigned nSeed) {
  const std::string alphabet = szAlphabet;
  std::minstd_rand random(nSeed);
  std::vector<std::string> texts = {""};
  for (int i = 0; i < kRandomTexts; ++i) {
    std::string text(random() % (nMaxTextLength + 1), ' ');
    for (char& ch : text) ch = alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  return texts;
}

void Prepare(const Way& way, unsigned nSeed, Compiled& compiledOf, Shared& shared) {
  shared.texts = MakeTexts(way.szAlphabet, way.nMaxTextLength, nSeed);
  CMatchContext context(kInitialStack);
  way.configure(context);
  bool bSeen = false;
  for (const char* szPattern : way.patterns) {
    SCOPED_TRACE(szPattern);
    std::unique_ptr<CPattern>& pCompiled = compiledOf[{szPattern, way.bCaseSensitive}];
    if (!pCompiled) {
      pCompiled = std::make_unique<CPattern>();
      ASSERT_EQ(pCompiled->Parse(szPattern, way.bCaseSensitive), PARSE_OK);
    }
    const CPattern& compiled = *pCompiled;
    shared.patterns.push_back(&compiled);
    if (way.bMemoized) {
      ASSERT_TRUE(compiled.IsMemoizable());
    }
    std::vector<Outcome> outcomes;
    for (const std::string& text : shared.texts) {
      outcomes.push_back(RunOne(compiled, text, context));
      bSeen = bSeen || outcomes.back().nStatus == way.nMustSee;
    }
    shared.expected.push_back(outcomes);
  }
  EXPECT_TRUE(bSeen) << "no text gave status " << way.nMustSee;
  if (way.bMemoized) {
    EXPECT_GT(context.m_MemoBits.GetCount(), 0u) << "no match used memos";
  }
  if (way.bAutomaton) {
    EXPECT_NE(context.m_pAutomaton, nullptr) << "no match used the automaton";
  }
  if (!way.bCaseSensitive) {
    // Folding must decide some outcome, or the row tests nothing of it.
    bool bDiffers = false;
    for (std::size_t p = 0; p < way.patterns.size(); ++p) {
      CPattern exact;
      ASSERT_EQ(exact.Parse(way.patterns[p], true), PARSE_OK);
      for (std::size_t t = 0; t < shared.texts.size(); ++t)
        bDiffers = bDiffers || !(RunOne(exact, shared.texts[t], context) == shared.expected[p][t]);
    }
    EXPECT_TRUE(bDiffers) << "ignoring case changes no outcome";
  }
}

// How one thread's matches differed from the expected ones; empty if none.
struct Report {
  int nMismatches = 0;
  std::string first;
};

// Matches every pattern of each way against every text, kRounds times,
// starting at a text that depends on nThread, so that the threads' matches
// interleave differently; one context per way, kept across its matches.
void RunThread(const std::vector<const Way*>& ways, const std::vector<const Shared*>& shared,
               int nThread, Report& report) {
  std::vector<std::unique_ptr<CMatchContext>> contexts;
  for (const Way* pWay : ways) {
    contexts.push_back(std::make_unique<CMatchContext>(kInitialStack));
    pWay->configure(*contexts.back());
  }
  for (int nRound = 0; nRound < kRounds; ++nRound) {
    for (std::size_t k = 0; k < ways.size(); ++k) {
      const std::size_t w = (k + static_cast<std::size_t>(nThread)) % ways.size();
      const Shared& s = *shared[w];
      for (std::size_t p = 0; p < s.patterns.size(); ++p) {
        for (std::size_t i = 0; i < s.texts.size(); ++i) {
          const std::size_t t = (i + static_cast<std::size_t>(nThread) * 17) % s.texts.size();
          if (RunOne(*s.patterns[p], s.texts[t], *contexts[w]) == s.expected[p][t]) continue;
          if (report.nMismatches++ == 0)
            report.first = std::string(ways[w]->szName) + ": pattern «" + ways[w]->patterns[p] +
                           "» on «" + s.texts[t] + "»";
        }
      }
    }
  }
}

// Runs kThreads threads over the ways at once, released together.
void ExpectSameAcrossThreads(const std::vector<const Way*>& ways,
                             const std::vector<const Shared*>& shared) {
  std::vector<Report> reports(kThreads);
  std::atomic<int> nReady{0};
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n) {
    threads.emplace_back([&, n] {
      nReady.fetch_add(1);
      while (nReady.load() < kThreads) std::this_thread::yield();
      RunThread(ways, shared, n, reports[static_cast<std::size_t>(n)]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int n = 0; n < kThreads; ++n) {
    const Report& report = reports[static_cast<std::size_t>(n)];
    EXPECT_EQ(report.nMismatches, 0) << "thread " << n << ", first: " << report.first;
  }
}

void PrintTo(const Way& way, std::ostream* pOut) {
  *pOut << way.szName;
}

class Threads : public ::testing::TestWithParam<Way> {};

TEST_P(Threads, ShareEachPattern) {
  Compiled compiled;
  Shared shared;
  ASSERT_NO_FATAL_FAILURE(Prepare(GetParam(), 1, compiled, shared));
  ExpectSameAcrossThreads({&GetParam()}, {&shared});
}

INSTANTIATE_TEST_SUITE_P(Ways, Threads, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& info) {
                           return std::string(info.param.szName);
                         });

// A first search of a long text derives the pattern's plan; threads
// released together each make that search first, and all see what a
// pattern whose plan was derived beforehand gives.
TEST(Threads, DeriveThePlanAtOnce) {
  const char* const kPatterns[] = {"\\w+ing", "adversely", "{a|b}*c\\0", "^\\d+$", "(x|y)+z"};
  const std::vector<std::string> texts = {
      std::string(300, 'x') + "testing", "adversely", "abcab", "123", "xyxz", ""};
  CMatchContext context;
  std::vector<std::vector<Outcome>> expected;
  for (const char* szPattern : kPatterns) {
    CPattern compiled;
    ASSERT_EQ(compiled.Parse(szPattern, true), PARSE_OK);
    expected.emplace_back();
    for (const std::string& text : texts)
      expected.back().push_back(RunOne(compiled, text, context));
  }
  for (int nRound = 0; nRound < kRounds; ++nRound) {
    std::vector<CPattern> fresh(std::size(kPatterns));
    for (std::size_t p = 0; p < fresh.size(); ++p)
      ASSERT_EQ(fresh[p].Parse(kPatterns[p], true), PARSE_OK);
    std::atomic<int> nReady{0};
    std::atomic<int> nMismatches{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n) {
      threads.emplace_back([&, n] {
        CMatchContext own;
        nReady.fetch_add(1);
        while (nReady.load() < kThreads) std::this_thread::yield();
        for (std::size_t k = 0; k < fresh.size(); ++k) {
          const std::size_t p = (k + static_cast<std::size_t>(n)) % fresh.size();
          for (std::size_t t = 0; t < texts.size(); ++t)
            if (!(RunOne(fresh[p], texts[t], own) == expected[p][t])) nMismatches.fetch_add(1);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(nMismatches.load(), 0) << "round " << nRound;
  }
}

// Every way at once: one compiled pattern is matched memoized and under
// limits by different threads at the same moment.
TEST(Threads, AllWaysAtOnce) {
  Compiled compiled;
  std::vector<const Way*> ways;
  std::vector<Shared> shared(std::size(kWays));
  std::vector<const Shared*> sharedOf;
  for (std::size_t w = 0; w < std::size(kWays); ++w) {
    SCOPED_TRACE(kWays[w].szName);
    ASSERT_NO_FATAL_FAILURE(Prepare(kWays[w], static_cast<unsigned>(w) + 2, compiled, shared[w]));
    ways.push_back(&kWays[w]);
    sharedOf.push_back(&shared[w]);
  }
  ExpectSameAcrossThreads(ways, sharedOf);
}

// One compiled pattern set, freshly compiled each round, searched by every
// thread with a context of its own: its literals, its unions' automata, the
// patterns matched alone, and the plans each pattern derives on the way.
std::string SetOutcome(const CPatternSet& set, const std::string& text, CMatchContext& context) {
  std::string outcome;
  std::uint32_t nPattern = 0;
  for (std::size_t nFrom = 0; nFrom <= text.size(); nFrom += 7) {
    if (set.MatchFrom(text.c_str(), text.c_str() + nFrom, &context, &nPattern))
      outcome += std::to_string(nPattern) + "@" +
                 std::to_string(context.m_Match.szStart - text.c_str()) + " ";
    else
      outcome += std::string(GetMatchStatusName(context.m_nStatus)) + " ";
  }
  GrowableArray<std::uint32_t> found;
  set.Matches(text.c_str(), &context, &found);
  for (std::size_t i = 0; i < found.GetCount(); ++i) outcome += "+" + std::to_string(found[i]);
  const char* pRecord = nullptr;
  std::size_t nLength = 0;
  if (set.FindRecord(text.data(), text.data() + text.size(), '\n', &context, &pRecord, &nLength))
    outcome += " record " + std::to_string(pRecord - text.data());
  return outcome;
}

TEST(Threads, ShareOnePatternSet) {
  const char* const kPatterns[] = {"fox",  "Dog",    "\\c+ing", "^the",  "{a|b}*c\\0",
                                   "x.y$", "(ab)!c", "cat",     "^\\d+", "[0-9]+x"};
  std::mt19937 random(31);
  std::vector<std::string> texts;
  static const char kBytes[] = "abcxy fodgtheinDOG01\n";
  for (int i = 0; i < 40; ++i) {
    std::string text;
    const std::size_t nLength = i % 5 == 0 ? 400 : random() % 60;
    for (std::size_t k = 0; k < nLength; ++k) text += kBytes[random() % (sizeof kBytes - 1)];
    texts.push_back(text);
  }
  auto build = [&](CPatternSet& set) {
    for (std::size_t p = 0; p < std::size(kPatterns); ++p)
      ASSERT_EQ(set.Add(kPatterns[p], p % 3 != 1), PARSE_OK);
    ASSERT_TRUE(set.Compile());
  };
  CPatternSet alone;
  ASSERT_NO_FATAL_FAILURE(build(alone));
  CMatchContext context;
  std::vector<std::string> expected;
  for (const std::string& text : texts) expected.push_back(SetOutcome(alone, text, context));
  for (int nRound = 0; nRound < 4; ++nRound) {
    CPatternSet set;
    ASSERT_NO_FATAL_FAILURE(build(set));
    std::atomic<int> nReady{0};
    std::atomic<int> nMismatches{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n) {
      threads.emplace_back([&, n] {
        CMatchContext own(kInitialStack);
        nReady.fetch_add(1);
        while (nReady.load() < kThreads) std::this_thread::yield();
        for (std::size_t k = 0; k < texts.size(); ++k) {
          const std::size_t t = (k + static_cast<std::size_t>(n) * 5) % texts.size();
          if (SetOutcome(set, texts[t], own) != expected[t]) nMismatches.fetch_add(1);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(nMismatches.load(), 0) << "round " << nRound;
  }
}

}  // namespace
