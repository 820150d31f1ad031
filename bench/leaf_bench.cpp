// The leaf engines that take a match with its groups, the one-pass matcher
// and the bounded backtracker, beside this engine's Match, its backtracker
// with the plan, and the peers: on short anchored texts, 20,000 e-mail-like
// strings, half of them valid, each matched with its three groups, and the
// console program's check against "+123.21"; and every match, in 16 KiB of
// English, of a pattern whose DFA outgrows its cache over long texts, which
// the bounded backtracker's bits cover, beside the thread list alone (the
// one-pass matcher makes one attempt, not a search). Before timing, every
// engine must give the same spans.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/engines.h"
#include "bench/inputs.h"
#include "pattern/bit_state.h"
#include "pattern/one_pass.h"
#include "pattern/program_view.h"

namespace bench {
namespace {

constexpr int kSpans = 4;  // the match and three groups
constexpr std::size_t kMailCount = 20000;
// The English text a search reads: what 256 KiB of bits cover for a
// program of some 70 records.
constexpr std::size_t kEnglishBytes = 16384;

// The engine's parts a leaf engine reads: the program and its view.
class LeafBase {
 public:
  void Compile(const Syntax& syntax) {
    if (m_Pattern.Parse(syntax.szPattern, !syntax.bIgnoreCase) != pattern::PARSE_OK ||
        !m_View.Build(m_Pattern))
      throw EngineError("not a program the automata run");
    m_Groups.assign(m_Pattern.m_nGroups + 1, pattern::MatchGroup{nullptr, nullptr});
  }

 protected:
  // The match and its groups as spans; an end one past a terminator the
  // match consumed is the text's end, as the peers have it.
  bool Report(pattern::automaton::EngineResult nResult, Text text, Span* pSpans, int nSpans) {
    if (nResult == pattern::automaton::EngineResult::kNotRun) throw EngineError("not run");
    if (nResult != pattern::automaton::EngineResult::kFound) return false;
    auto span = [&](const pattern::MatchGroup& group) {
      if (group.szStart == nullptr || group.szEnd == nullptr) return Span{};
      auto offset = [&](const char* p) {
        const auto n = static_cast<std::size_t>(p - text.pData);
        return n < text.nSize ? n : text.nSize;
      };
      return Span{offset(group.szStart), offset(group.szEnd)};
    };
    pSpans[0] = span(m_Match);
    for (int i = 1; i < nSpans; ++i)
      pSpans[i] = static_cast<std::size_t>(i) < m_Groups.size() ? span(m_Groups[i - 1]) : Span{};
    return true;
  }

  pattern::CPattern m_Pattern;
  pattern::automaton::ProgramView m_View;
  pattern::MatchGroup m_Match = {nullptr, nullptr};
  std::vector<pattern::MatchGroup> m_Groups;
};

class OnePassEngine : public LeafBase {
 public:
  static const char* Name() { return "one-pass"; }
  static constexpr bool kSearches = false;
  void Compile(const Syntax& syntax) {
    LeafBase::Compile(syntax);
    if (!m_Tables.Build(m_View, pattern::automaton::Ending::kFirst))
      throw EngineError("the one-pass tables do not fit");
  }
  // One attempt, at nFrom: for an anchored pattern, the search.
  bool Find(Text text, std::size_t nFrom, Span* pSpans, int nSpans) {
    return Report(m_Tables.Run(&m_Scratch, text.pData, nullptr, text.pData + nFrom, &m_Match,
                               m_Groups.data()),
                  text, pSpans, nSpans);
  }

 private:
  pattern::automaton::OnePass m_Tables;
  pattern::automaton::OnePassScratch m_Scratch;
};

class BitStateEngine : public LeafBase {
 public:
  static const char* Name() { return "bit-state"; }
  void Compile(const Syntax& syntax) {
    LeafBase::Compile(syntax);
    if (!m_Engine.Setup(m_View)) throw EngineError("out of memory");
  }
  bool Find(Text text, std::size_t nFrom, Span* pSpans, int nSpans) {
    return Report(
        m_Engine.Run(text.pData, nullptr, text.pData + nFrom, pattern::automaton::Attempts::kSearch,
                     pattern::automaton::Ending::kFirst, &m_Match, m_Groups.data()),
        text, pSpans, nSpans);
  }

 private:
  pattern::automaton::BitState m_Engine;
};

// Match with no room for DFA states, so that the thread list searches, as it
// does where the DFA's cache fills.
class ThreadListEngine : public LeafBase {
 public:
  static const char* Name() { return "thread-list"; }
  ThreadListEngine() { m_Context.m_nMaxDfaBytes = 0; }
  bool Find(Text text, std::size_t nFrom, Span* pSpans, int nSpans) {
    if (!m_Pattern.MatchFrom(text.pData, text.pData + nFrom, &m_Context)) {
      if (m_Context.m_nStatus != pattern::MATCH_NONE) throw EngineError("Match stopped");
      return false;
    }
    m_Match = m_Context.m_Match;
    for (std::uint32_t i = 0; i < m_Context.m_nGroups; ++i) m_Groups[i] = m_Context.m_pGroups[i];
    return Report(pattern::automaton::EngineResult::kFound, text, pSpans, nSpans);
  }

 private:
  pattern::CMatchContext m_Context;
};

template <typename F>
void ForEachLeafEngine(F&& f) {
  f(static_cast<OnePassEngine*>(nullptr));
  f(static_cast<BitStateEngine*>(nullptr));
  f(static_cast<PatternEngine<PatternWay::kDefault>*>(nullptr));
  f(static_cast<PatternEngine<PatternWay::kBacktrack>*>(nullptr));
  f(static_cast<ThreadListEngine*>(nullptr));
#ifdef PATTERN_BENCH_HAVE_PCRE2
  f(static_cast<Pcre2Engine<false>*>(nullptr));
  f(static_cast<Pcre2Engine<true>*>(nullptr));
#endif
#ifdef PATTERN_BENCH_HAVE_RE2
  f(static_cast<Re2Engine*>(nullptr));
#endif
}

struct Workload {
  const char* szName;
  Syntax syntax;
  const StringList* pTexts;
  bool bEveryMatch;  // every non-overlapping match of each text, else the first
};

// Whether the engine searches, or makes one attempt at the given start.
template <typename Engine, typename = void>
struct Searches : std::true_type {};
template <typename Engine>
struct Searches<Engine, std::void_t<decltype(Engine::kSearches)>>
    : std::integral_constant<bool, Engine::kSearches> {};

template <typename Engine>
bool Runs(const Workload& workload) {
  return Searches<Engine>::value || !workload.bEveryMatch;
}

// The matches of one text, each with its groups, into pFound where given:
// the first, or every one from the end of the one before, one byte on
// after an empty match.
template <typename Engine>
std::size_t Matches(Engine& engine, const Workload& workload, Text text,
                    std::vector<Span>* pFound) {
  Span spans[kSpans];
  std::size_t nCount = 0;
  std::size_t nFrom = 0;
  while (engine.Find(text, nFrom, spans, kSpans)) {
    ++nCount;
    if (pFound != nullptr) pFound->insert(pFound->end(), spans, spans + kSpans);
    if (!workload.bEveryMatch || spans[0].nEnd >= text.nSize) break;
    nFrom = spans[0].nEnd > spans[0].nBegin ? spans[0].nEnd : spans[0].nEnd + 1;
  }
  if (pFound != nullptr) pFound->push_back(Span{});  // where the text's matches end
  return nCount;
}

template <typename Engine>
std::vector<Span> Answer(const Workload& workload) {
  Engine engine;
  engine.Compile(workload.syntax);
  std::vector<Span> found;
  for (std::size_t i = 0; i < workload.pTexts->GetCount(); ++i)
    Matches(engine, workload, workload.pTexts->Get(i), &found);
  return found;
}

// Whether every engine gives the first one's spans; the ones that differ
// are named on stderr.
bool Agree(const Workload& workload) {
  std::vector<Span> expected;
  bool bFirst = true;
  bool bAgree = true;
  ForEachLeafEngine([&](auto* pTag) {
    using Engine = std::remove_pointer_t<decltype(pTag)>;
    if (!Runs<Engine>(workload)) return;
    std::vector<Span> found;
    try {
      found = Answer<Engine>(workload);
    } catch (const EngineError& error) {
      std::fprintf(stderr, "%s: %s gave up: %s\n", workload.szName, Engine::Name(), error.what());
      bAgree = false;
      return;
    }
    if (bFirst) {
      expected = found;
      bFirst = false;
    } else if (found != expected) {
      std::fprintf(stderr, "%s: %s disagrees with the first engine\n", workload.szName,
                   Engine::Name());
      bAgree = false;
    }
  });
  return bAgree;
}

template <typename Engine>
void Time(benchmark::State& state, const Workload& workload) {
  Engine engine;
  engine.Compile(workload.syntax);
  const StringList& texts = *workload.pTexts;
  std::size_t nMatches = 0;
  for (auto _ : state) {
    nMatches = 0;
    for (std::size_t i = 0; i < texts.GetCount(); ++i)
      nMatches += Matches(engine, workload, texts.Get(i), nullptr);
    benchmark::DoNotOptimize(nMatches);
    benchmark::ClobberMemory();
  }
  state.counters["matches"] = static_cast<double>(nMatches);
  state.counters["ns/text"] = benchmark::Counter(
      static_cast<double>(texts.GetCount()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  const StringList mails = MakeMailStrings(kMailCount, kMailSeed);
  StringList console;
  console.Add("+123.21");
  // A lowercase letter 60 bytes before a «q»: the DFA's states remember
  // which of the last 60 bytes were lowercase, more than its cache holds
  // over a long text, where the thread list takes over.
  const std::string wide = "[a-z]" + std::string(60, '.') + "q";
  StringList english;
  try {
    std::string corpus = LoadCorpus(kDefaultCorpusPath, kEnglishBytes);
    corpus.resize(kEnglishBytes);
    english.Add(corpus);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  const Workload workloads[] = {
      {"email",
       {"^{[a-z0-9._]+}@{[a-z0-9]+}{(\\.[a-z]+)+}$",
        "^([a-z0-9._]+)@([a-z0-9]+)((?:\\.[a-z]+)+)\\z", nullptr, false, false},
       &mails,
       false},
      {"console",
       {"^{(+|-)?}{\\d?\\d?\\d?}{((.|,)\\d\\d?\\d?)?}$",
        "^((?:\\+|-)?)([0-9]?[0-9]?[0-9]?)((?:(?:.|,)[0-9][0-9]?[0-9]?)?)\\z", nullptr, false,
        false},
       &console,
       false},
      {"dfa-too-big", {wide.c_str(), "[a-z].{60}q", nullptr, false, false}, &english, true},
  };
  bool bAgree = true;
  for (const Workload& workload : workloads) {
    if (!Agree(workload)) bAgree = false;
    ForEachLeafEngine([&](auto* pTag) {
      using Engine = std::remove_pointer_t<decltype(pTag)>;
      if (!Runs<Engine>(workload)) return;
      const Workload* pWorkload = &workload;
      benchmark::RegisterBenchmark(
          (std::string(workload.szName) + "/" + Engine::Name()).c_str(),
          [pWorkload](benchmark::State& state) { Time<Engine>(state, *pWorkload); })
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    });
  }
  if (!bAgree) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
