// Many words at once: alternations of N words, as this engine and the peers
// match them, over English text. Each row first checks that every engine
// counts the same matches, so that a fast wrong answer fails loudly.
//
// Own options, before Google Benchmark's:
//   --corpus=FILE     English text to search and to take words from
//                     (default: the GPL-3 licence)
//   --text-mib=N      repeat it to at least N MiB (default 1)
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

namespace bench {
namespace {

constexpr std::size_t kWordCounts[] = {10, 100, 1000, 10000};

struct Options {
  std::string corpusPath = kDefaultCorpusPath;
  std::size_t nTextMiB = 1;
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
  // Each alternation's count of matches by the first engine that ran it.
  std::map<std::size_t, std::size_t> matches;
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
    // Checked before timing: every engine must count what the first did.
    const std::size_t nExpected = CountMatches(engine, text, nullptr);
    const std::size_t nFirst = inputs.matches.emplace(nWords, nExpected).first->second;
    if (nExpected != nFirst) {
      state.SkipWithError(("counts " + std::to_string(nExpected) + " matches, another engine " +
                           std::to_string(nFirst))
                              .c_str());
      return;
    }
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
                                     TimeAlternation<Engine>(state, *pInputs, *pAlternation, nWords);
                                   })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(0.5);
    };
    add(static_cast<PatternEngine<PatternWay::kDefault>*>(nullptr));
#ifdef PATTERN_BENCH_HAVE_PCRE2
    add(static_cast<Pcre2Engine<true>*>(nullptr));
    add(static_cast<Pcre2Engine<false>*>(nullptr));
#endif
#ifdef PATTERN_BENCH_HAVE_RE2
    add(static_cast<Re2Engine*>(nullptr));
#endif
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
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
