// Many words at once, over English text: alternations of N words, as this
// engine and the peers match them; pattern sets of the same words, each word
// a pattern, against RE2's longest match and RE2::Set; and the engine's
// literal sets of the words, as a search finds them. Each row first checks
// that it counts what the others of its kind count, so that a fast wrong
// answer fails loudly.
//
// Own options, before Google Benchmark's:
//   --corpus=FILE     English text to search and to take words from
//                     (default: the GPL-3 licence)
//   --text-mib=N      repeat it to at least N MiB (default 4)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "bench/engines.h"
#include "bench/inputs.h"
#include "bench/workloads.h"
#include "pattern/literal_set.h"
#include "pattern/pattern_set.h"

#ifdef PATTERN_BENCH_HAVE_RE2
#include <re2/set.h>
#endif

namespace bench {
namespace {

constexpr std::size_t kWordCounts[] = {10, 100, 1000, 10000};

struct Options {
  std::string corpusPath = kDefaultCorpusPath;
  std::size_t nTextMiB = 4;
};

// Takes this program's options out of argv, leaving Google Benchmark's.
bool ParseOptions(int& argc, char** argv, Options& options) {
  int nKept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.compare(0, 9, "--corpus=") == 0) {
      options.corpusPath = arg.substr(9);
    } else if (arg.compare(0, 11, "--text-mib=") == 0) {
      char* pEnd = nullptr;
      options.nTextMiB = std::strtoull(arg.c_str() + 11, &pEnd, 10);
      if (*pEnd != '\0' || options.nTextMiB == 0) return false;
    } else {
      argv[nKept++] = argv[i];
    }
  }
  argc = nKept;
  argv[argc] = nullptr;
  return true;
}

bool IsLetter(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

// nCount distinct words: the corpus's words of three letters or more, the
// most frequent first (ties in the order they first appear), then, where
// the corpus has too few, pairs of them run together, which seldom occur.
std::vector<std::string> WordsOf(const std::string& corpus, std::size_t nCount) {
  std::map<std::string, std::size_t> counts;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < corpus.size();) {
    if (!IsLetter(corpus[i])) {
      ++i;
      continue;
    }
    std::size_t e = i;
    while (e < corpus.size() && IsLetter(corpus[e])) ++e;
    const std::string word = corpus.substr(i, e - i);
    if (word.size() >= 3 && counts[word]++ == 0) words.push_back(word);
    i = e;
  }
  std::stable_sort(words.begin(), words.end(), [&](const std::string& a, const std::string& b) {
    return counts[a] > counts[b];
  });
  const std::size_t nFound = words.size();
  for (std::size_t i = 0; words.size() < nCount; ++i)
    words.push_back(words[i / nFound % nFound] + words[i % nFound]);
  words.resize(nCount);
  return words;
}

// The words as one alternation: each a group in this dialect, as the
// programs built from word lists write them, and bare for the peers.
struct Alternation {
  std::string pattern;
  std::string perl;
};

Alternation AlternationOf(const std::vector<std::string>& words) {
  Alternation alternation;
  for (const std::string& word : words) {
    if (!alternation.perl.empty()) {
      alternation.pattern += '|';
      alternation.perl += '|';
    }
    alternation.pattern += "(" + word + ")";
    alternation.perl += word;
  }
  return alternation;
}

struct Inputs {
  std::string corpus;
  std::string text;
  std::deque<std::vector<std::string>> words;
  std::deque<Alternation> alternations;
  std::deque<pattern::LiteralSet> sets;
  // What the first row of each kind counted: "matches/N", the
  // non-overlapping leftmost-first matches of N words, and "starts/N", the
  // positions where one begins.
  std::map<std::string, std::size_t> counts;

  // Whether nCount is what the first row of the kind counted; when not, the
  // row says so.
  bool Agrees(benchmark::State& state, const std::string& kind, std::size_t nCount) {
    const std::size_t nFirst = counts.emplace(kind, nCount).first->second;
    if (nCount == nFirst) return true;
    state.SkipWithError(("counts " + std::to_string(nCount) + " " + kind + ", another row " +
                         std::to_string(nFirst))
                            .c_str());
    return false;
  }
};

template <typename Engine>
void TimeAlternation(benchmark::State& state, Inputs& inputs, const Alternation& alternation,
                     std::size_t nWords) {
  const Syntax syntax = {alternation.pattern.c_str(), alternation.perl.c_str(), nullptr, false,
                         false};
  const Text text{inputs.text.c_str(), inputs.text.size()};
  try {
    Engine engine;
    engine.Compile(syntax);
    // Checked before timing.
    if (!inputs.Agrees(state, "matches/" + std::to_string(nWords),
                       CountMatches(engine, text, nullptr)))
      return;
    std::size_t nMatches = 0;
    for (auto _ : state) {
      nMatches = CountMatches(engine, text, nullptr);
      benchmark::DoNotOptimize(nMatches);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.nSize));
    state.counters["matches"] = static_cast<double>(nMatches);
  } catch (const EngineError& error) {
    state.SkipWithError(error.what());
  }
}

void RegisterAlternations(Inputs& inputs) {
  for (const std::size_t nWords : kWordCounts) {
    const std::vector<std::string>& words =
        inputs.words.emplace_back(WordsOf(inputs.corpus, nWords));
    const Alternation* pAlternation = &inputs.alternations.emplace_back(AlternationOf(words));
    Inputs* pInputs = &inputs;
    auto add = [&](auto* pTag) {
      using Engine = std::remove_pointer_t<decltype(pTag)>;
      const std::string name = "alternation/" + std::to_string(nWords) + "/" + Engine::Name();
      benchmark::RegisterBenchmark(name.c_str(),
                                   [pInputs, pAlternation, nWords](benchmark::State& state) {
                                     TimeAlternation<Engine>(state, *pInputs, *pAlternation,
                                                             nWords);
                                   })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(0.5);
    };
    add(static_cast<PatternEngine<PatternWay::kDefault>*>(nullptr));
#ifdef PATTERN_BENCH_HAVE_PCRE2
    add(static_cast<Pcre2Engine<true>*>(nullptr));
#endif
#ifdef PATTERN_BENCH_HAVE_RE2
    add(static_cast<Re2Engine*>(nullptr));
#endif
  }
}

// What a set of the words is timed at: the leftmost-longest matches over
// all words, one after another, as pattern-grep -o finds them; the lines
// where some word occurs, as pattern-grep -c counts them; which words occur
// in the whole text.
enum class WordSetWay { kLongest, kLines, kWhich };

const char* WordSetWayName(WordSetWay way) {
  switch (way) {
    case WordSetWay::kLongest: return "longest";
    case WordSetWay::kLines: return "lines";
    case WordSetWay::kWhich: return "which";
  }
  return "";
}

// The words as one pattern set; each search throws EngineError where it
// fails.
class CWordPatternSet {
 public:
  static const char* Name() { return "pattern-set"; }

  void Compile(const std::vector<std::string>& words) {
    for (const std::string& word : words)
      if (m_Set.Add(word.c_str(), true) != pattern::PARSE_OK) throw EngineError("a word");
    if (!m_Set.Compile()) throw EngineError("out of memory");
  }

  std::size_t Count(const std::string& text, WordSetWay way) {
    switch (way) {
      case WordSetWay::kLongest: return CountLongest(text);
      case WordSetWay::kLines: return CountLines(text);
      case WordSetWay::kWhich: break;
    }
    pattern::GrowableArray<std::uint32_t> found;
    if (!m_Set.Matches(text.c_str(), &m_Context, &found)) Check();
    return found.GetCount();
  }

 private:
  std::size_t CountLongest(const std::string& text) {
    std::size_t nCount = 0;
    std::uint32_t nPattern = 0;
    for (const char* p = text.c_str(); m_Set.MatchFrom(text.c_str(), p, &m_Context, &nPattern);
         ++nCount)
      p = m_Context.m_Match.szEnd;
    Check();
    return nCount;
  }
  std::size_t CountLines(const std::string& text) {
    const char* const pEnd = text.data() + text.size();
    std::size_t nCount = 0;
    const char* pRecord = nullptr;
    std::size_t nLength = 0;
    for (const char* p = text.data();
         p < pEnd && m_Set.FindRecord(p, pEnd, '\n', &m_Context, &pRecord, &nLength); ++nCount)
      p = pRecord + nLength + 1;
    Check();
    return nCount;
  }
  void Check() const {
    if (m_Context.m_nStatus != pattern::MATCH_NONE && m_Context.m_nStatus != pattern::MATCH_FOUND)
      throw EngineError(pattern::GetMatchStatusName(m_Context.m_nStatus));
  }

  pattern::CPatternSet m_Set;
  pattern::CMatchContext m_Context;
};

#ifdef PATTERN_BENCH_HAVE_RE2
// RE2 with the words as one alternation that takes the longest match, and
// as an RE2::Set, each with room for its DFAs to grow.
class CWordRe2Set {
 public:
  static const char* Name() { return "re2-set"; }

  void Compile(const std::vector<std::string>& words) {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    options.set_max_mem(kMaxMem);
    m_pSet = std::make_unique<RE2::Set>(options, RE2::UNANCHORED);
    std::string alternation;
    for (const std::string& word : words) {
      if (m_pSet->Add(word, nullptr) < 0) throw EngineError("a word");
      alternation += (alternation.empty() ? "" : "|") + word;
    }
    if (!m_pSet->Compile()) throw EngineError("RE2::Set out of memory");
    options.set_longest_match(true);
    m_pLongest = std::make_unique<RE2>(alternation, options);
    if (!m_pLongest->ok()) throw EngineError(m_pLongest->error());
  }

  std::size_t Count(const std::string& text, WordSetWay way) {
    const re2::StringPiece whole(text.data(), text.size());
    std::size_t nCount = 0;
    switch (way) {
      case WordSetWay::kLongest: {
        re2::StringPiece match;
        for (std::size_t nFrom = 0;
             m_pLongest->Match(whole, nFrom, text.size(), RE2::UNANCHORED, &match, 1); ++nCount)
          nFrom = static_cast<std::size_t>(match.data() + match.size() - text.data());
        return nCount;
      }
      case WordSetWay::kLines:
        for (std::size_t nStart = 0; nStart < text.size();) {
          std::size_t nEnd = text.find('\n', nStart);
          if (nEnd == std::string::npos) nEnd = text.size();
          if (m_pSet->Match(re2::StringPiece(text.data() + nStart, nEnd - nStart), nullptr))
            ++nCount;
          nStart = nEnd + 1;
        }
        return nCount;
      case WordSetWay::kWhich: break;
    }
    std::vector<int> found;
    RE2::Set::ErrorInfo error;
    if (!m_pSet->Match(whole, &found, &error) && error.kind != RE2::Set::kNoError)
      throw EngineError("RE2::Set failed");
    return found.size();
  }

 private:
  static constexpr std::int64_t kMaxMem = std::int64_t{256} << 20;
  std::unique_ptr<RE2::Set> m_pSet;
  std::unique_ptr<RE2> m_pLongest;
};
#endif

template <typename Engine>
void TimeWordSet(benchmark::State& state, Inputs& inputs, const std::vector<std::string>& words,
                 WordSetWay way) {
  try {
    Engine engine;
    engine.Compile(words);
    const std::string kind = std::string(WordSetWayName(way)) + "/" + std::to_string(words.size());
    std::size_t nCount = engine.Count(inputs.text, way);
    if (!inputs.Agrees(state, kind, nCount)) return;
    for (auto _ : state) {
      nCount = engine.Count(inputs.text, way);
      benchmark::DoNotOptimize(nCount);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(inputs.text.size()));
    state.counters[WordSetWayName(way)] = static_cast<double>(nCount);
  } catch (const EngineError& error) {
    state.SkipWithError(error.what());
  }
}

void RegisterWordSets(Inputs& inputs) {
  for (const std::vector<std::string>& one : inputs.words) {
    const std::vector<std::string>* pWords = &one;
    Inputs* pInputs = &inputs;
    for (const WordSetWay way : {WordSetWay::kLongest, WordSetWay::kLines, WordSetWay::kWhich}) {
      auto add = [&](auto* pTag) {
        using Engine = std::remove_pointer_t<decltype(pTag)>;
        const std::string name = "word-set/" + std::to_string(pWords->size()) + "/" +
                                 WordSetWayName(way) + "/" + Engine::Name();
        benchmark::RegisterBenchmark(name.c_str(),
                                     [pInputs, pWords, way](benchmark::State& state) {
                                       TimeWordSet<Engine>(state, *pInputs, *pWords, way);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.5);
      };
      add(static_cast<CWordPatternSet*>(nullptr));
#ifdef PATTERN_BENCH_HAVE_RE2
      add(static_cast<CWordRe2Set*>(nullptr));
#endif
    }
  }
}

// The ways a literal set is timed: where its words begin, by the fastest
// form, the automaton or the plain loop; its leftmost-first matches, as an
// alternation of the words has them; every occurrence of every word.
enum class SetWay { kStarts, kStartsByAutomaton, kStartsPlainly, kMatches, kOccurrences };

std::size_t CountStarts(const pattern::LiteralSet& set, const std::string& text, SetWay way) {
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const pEnd = p + text.size();
  std::size_t nCount = 0;
  for (;; ++p, ++nCount) {
    switch (way) {
      case SetWay::kStartsByAutomaton: p = set.FindInByAutomaton(p, pEnd); break;
      case SetWay::kStartsPlainly: p = set.FindInPlain(p, pEnd); break;
      default: p = set.FindIn(p, pEnd); break;
    }
    if (p == pEnd) return nCount;
  }
}

// At each leftmost start the word that comes first in the list, and on
// behind it.
std::size_t CountMatches(const pattern::LiteralSet& set, const std::string& text) {
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const pEnd = p + text.size();
  std::size_t nCount = 0;
  for (; (p = set.FindIn(p, pEnd)) != pEnd; ++nCount) {
    pattern::LiteralsAt at(set, p, pEnd);
    std::uint32_t nFirst = 0;
    at.Next(nFirst);
    for (std::uint32_t nIndex = 0; at.Next(nIndex);)
      if (nIndex < nFirst) nFirst = nIndex;
    p += set.Length(nFirst);
  }
  return nCount;
}

std::size_t CountOccurrences(const pattern::LiteralSet& set, const std::string& text) {
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  pattern::LiteralOccurrences occurrences(set, p, p + text.size());
  std::size_t nCount = 0;
  const unsigned char* pStart = nullptr;
  for (std::uint32_t nIndex = 0; occurrences.Next(pStart, nIndex);) ++nCount;
  return nCount;
}

std::size_t CountBy(const pattern::LiteralSet& set, const std::string& text, SetWay way) {
  switch (way) {
    case SetWay::kMatches: return CountMatches(set, text);
    case SetWay::kOccurrences: return CountOccurrences(set, text);
    default: return CountStarts(set, text, way);
  }
}

void TimeSet(benchmark::State& state, Inputs& inputs, const pattern::LiteralSet& set,
             std::size_t nWords, SetWay way) {
  const std::string kind = way == SetWay::kMatches       ? "matches"
                           : way == SetWay::kOccurrences ? "occurrences"
                                                         : "starts";
  std::size_t nCount = CountBy(set, inputs.text, way);
  if (!inputs.Agrees(state, kind + "/" + std::to_string(nWords), nCount)) return;
  for (auto _ : state) {
    nCount = CountBy(set, inputs.text, way);
    benchmark::DoNotOptimize(nCount);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(inputs.text.size()));
  state.counters[kind] = static_cast<double>(nCount);
  state.counters["set_bytes"] = static_cast<double>(set.Bytes());
}

void TimeBuild(benchmark::State& state, const std::vector<std::string>& words) {
  std::vector<pattern::LiteralBytes> bytes;
  for (const std::string& word : words)
    bytes.push_back({reinterpret_cast<const unsigned char*>(word.data()), word.size()});
  for (auto _ : state) {
    pattern::LiteralSet set;
    if (!set.Build(bytes.data(), bytes.size(), false)) state.SkipWithError("out of memory");
    benchmark::DoNotOptimize(set);
  }
}

void RegisterSets(Inputs& inputs) {
  for (std::size_t i = 0; i < inputs.words.size(); ++i) {
    const std::vector<std::string>* pWords = &inputs.words[i];
    const std::size_t nWords = pWords->size();
    std::vector<pattern::LiteralBytes> bytes;
    for (const std::string& word : *pWords)
      bytes.push_back({reinterpret_cast<const unsigned char*>(word.data()), word.size()});
    pattern::LiteralSet* pSet = &inputs.sets.emplace_back();
    if (!pSet->Build(bytes.data(), bytes.size(), false)) continue;
    Inputs* pInputs = &inputs;
    const std::string prefix = "literal-set/" + std::to_string(nWords) + "/";
    const struct {
      const char* szName;
      SetWay way;
      bool bHere;
    } ways[] = {
        {"starts", SetWay::kStarts, true},
        // The automaton beside the fingerprint scans where those run.
        {"starts-by-automaton", SetWay::kStartsByAutomaton, pSet->IsFingerprinted()},
        // Every word at every position: too slow for more words.
        {"starts-plainly", SetWay::kStartsPlainly, nWords <= 100},
        {"matches", SetWay::kMatches, true},
        {"occurrences", SetWay::kOccurrences, true},
    };
    for (const auto& way : ways) {
      if (!way.bHere) continue;
      const SetWay nWay = way.way;
      benchmark::RegisterBenchmark((prefix + way.szName).c_str(),
                                   [pInputs, pSet, nWords, nWay](benchmark::State& state) {
                                     TimeSet(state, *pInputs, *pSet, nWords, nWay);
                                   })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(0.5);
    }
    benchmark::RegisterBenchmark((prefix + "build").c_str(), [pWords](benchmark::State& state) {
      TimeBuild(state, *pWords);
    })->Unit(benchmark::kMillisecond);
  }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s [--corpus=FILE] [--text-mib=N] [Google Benchmark options]\n",
                 argv[0]);
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  Inputs inputs;
  try {
    inputs.corpus = LoadCorpus(options.corpusPath, 1);
    inputs.text = LoadCorpus(options.corpusPath, options.nTextMiB << 20);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  RegisterAlternations(inputs);
  RegisterWordSets(inputs);
  RegisterSets(inputs);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
