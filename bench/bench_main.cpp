// Compares this engine with the engines a C++ user would pick instead, on
// the same workloads, each written in the engine's own syntax. Every
// workload first checks that all engines find the same matches, so that a
// fast wrong answer fails loudly; then Google Benchmark times each engine,
// and a table per workload closes the run.
//
// Own options, before Google Benchmark's:
//   --corpus=FILE     English text to search (default: the GPL-3 licence)
//   --corpus-mib=N    repeat it to at least N MiB (default 4), the size of
//                     the log lines too
//   --nested-kib=N    the slice that the nested-loop searches run over
//                     (default 256; 0 for the whole text)
//   --icase-kib=N     the slice of the case-insensitive search (default 0,
//                     the whole text)
//   --large-mib=N     the text of the searches with no match (default 64)
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/engines.h"
#include "bench/inputs.h"
#include "bench/summary.h"
#include "bench/workloads.h"

namespace bench {
namespace {

// The nesting benchmark compiles depths 1 to this. Compiling once doubled
// its work with every level; 31 is the depth the compile-limit tests reach.
constexpr int kMaxNestingDepth = 31;

// «\w+ing» and the doubled words nest two loops, which backtracking engines
// try in every split of every word: over 4 MiB one pass takes PCRE2 about
// 15 s and Boost.Regex about 40 s, so these two run over a slice.
constexpr std::size_t kDefaultNestedKiB = 256;

// When Match copied the rest of the text to ignore case, counting every
// match was quadratic in the text's length; a slice keeps such a run short.
constexpr std::size_t kDefaultIgnoreCaseKiB = 0;

constexpr std::size_t kDefaultCorpusMiB = 4;

// A search with no match reads the whole text once; this much of it shows
// an automaton's speed per byte.
constexpr std::size_t kDefaultLargeMiB = 64;
constexpr std::size_t kNumberStrings = 100000;
constexpr unsigned kNumberSeed = 20240601;
constexpr std::size_t kMailStrings = 20000;
constexpr unsigned kLogSeed = 20260312;
constexpr unsigned kAbSeed = 20261221;

// Lengths of the «a» runs that make the nested loop backtrack; the work
// doubles with each «a».
constexpr int kBacktrackLengths[] = {12, 16, 20};

// Text lengths for the patterns that memoized matching makes linear.
constexpr std::size_t kLinearLengths[] = {10, 100, 1000, 10000, 100000};

constexpr const char* kConsolePattern = "^{(+|-)?}{\\d?\\d?\\d?}{((.|,)\\d\\d?\\d?)?}$";
constexpr const char* kConsoleInput = "+123.21";

struct Options {
  std::string corpusPath = kDefaultCorpusPath;
  std::size_t nCorpusMiB = kDefaultCorpusMiB;
  std::size_t nNestedKiB = kDefaultNestedKiB;
  std::size_t nIgnoreCaseKiB = kDefaultIgnoreCaseKiB;
  std::size_t nLargeMiB = kDefaultLargeMiB;
};

// Takes this program's options out of argv, leaving Google Benchmark's.
bool ParseOptions(int& argc, char** argv, Options& options) {
  int nKept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char* szName) -> const char* {
      const std::size_t n = std::strlen(szName);
      return arg.compare(0, n, szName) == 0 ? argv[i] + n : nullptr;
    };
    auto size = [&](const char* sz, std::size_t& n) {
      char* pEnd = nullptr;
      const unsigned long long nValue = std::strtoull(sz, &pEnd, 10);
      if (pEnd == sz || *pEnd != '\0') return false;
      n = static_cast<std::size_t>(nValue);
      return true;
    };
    if (const char* sz = value("--corpus=")) {
      options.corpusPath = sz;
    } else if (const char* sz = value("--corpus-mib=")) {
      if (!size(sz, options.nCorpusMiB) || options.nCorpusMiB == 0) return false;
    } else if (const char* sz = value("--nested-kib=")) {
      if (!size(sz, options.nNestedKiB)) return false;
    } else if (const char* sz = value("--icase-kib=")) {
      if (!size(sz, options.nIgnoreCaseKiB)) return false;
    } else if (const char* sz = value("--large-mib=")) {
      if (!size(sz, options.nLargeMiB) || options.nLargeMiB == 0) return false;
    } else {
      argv[nKept++] = argv[i];
    }
  }
  argc = nKept;
  argv[argc] = nullptr;
  return true;
}

// Everything the workloads point into; it outlives the benchmarks.
struct Inputs {
  std::string corpus;
  std::string nestedSlice;
  std::string ignoreCaseSlice;
  std::string large;
  StringList numbers;
  StringList mails;
  std::string log;
  std::string abRuns;
  std::deque<std::string> strings;  // patterns and texts built at run time

  const std::string& Keep(std::string s) { return strings.emplace_back(std::move(s)); }
};

Text AsText(const std::string& s) {
  return Text{s.c_str(), s.size()};
}

std::string Size(std::size_t nBytes) {
  char buffer[32];
  if (nBytes >= (1u << 20)) {
    std::snprintf(buffer, sizeof buffer, "%.1f MiB", static_cast<double>(nBytes) / (1u << 20));
  } else {
    std::snprintf(buffer, sizeof buffer, "%zu KiB", nBytes >> 10);
  }
  return buffer;
}

std::string Thousands(std::size_t n) {
  std::string s = std::to_string(n);
  for (std::size_t i = s.size(); i > 3; i -= 3) s.insert(i - 3, ",");
  return s;
}

// Markdown code spans; the patterns hold no backquote.
std::string Patterns(const Syntax& syntax) {
  std::string s = std::string("Pattern `") + syntax.szPattern + "`; ";
  if (syntax.szEcma == nullptr) {
    s += std::string("the peers `") + syntax.szPerl + "`";
  } else {
    s += std::string("PCRE2, RE2, Boost `") + syntax.szPerl + "`; std::regex `" + syntax.szEcma +
         "`";
  }
  if (syntax.bIgnoreCase) s += "; case ignored";
  return s + ".";
}

class Suite {
 public:
  explicit Suite(Inputs& inputs) : m_Inputs(inputs) {}

  void Build();
  void Register();
  const std::vector<Table>& GetTables() const { return m_Tables; }
  bool AllAgreed() const { return m_bAllAgreed; }

 private:
  // Returns the table's name, for the workloads that fill it.
  std::string AddTable(std::string name, std::string title, std::string detail,
                       Layout layout = Layout::kRows) {
    m_Tables.push_back(Table{name, std::move(title), std::move(detail), layout, {}});
    return name;
  }
  Workload& Add(const std::string& table, std::string variant, Syntax syntax, Kind kind) {
    Workload& workload = m_Workloads.emplace_back();
    workload.table = table;
    workload.variant = std::move(variant);
    workload.syntax = syntax;
    workload.kind = kind;
    return workload;
  }
  void AddSearch(const char* szName, const char* szWhat, Syntax syntax, const std::string& text,
                 const char* szTextKind = "English text");

  template <typename Engine>
  void Time(benchmark::State& state, Workload& workload);

  Inputs& m_Inputs;
  std::vector<Table> m_Tables;
  std::deque<Workload> m_Workloads;
  bool m_bAllAgreed = true;
};

void Suite::AddSearch(const char* szName, const char* szWhat, Syntax syntax,
                      const std::string& text, const char* szTextKind) {
  const std::string table = AddTable(szName,
                                     std::string(szWhat) + ": every non-overlapping match in " +
                                         Size(text.size()) + " of " + szTextKind,
                                     Patterns(syntax));
  Add(table, "", syntax, Kind::kSearch).text = AsText(text);
}

void Suite::Build() {
  const Syntax console = {
      kConsolePattern,
      "^((?:\\+|-)?)([0-9]?[0-9]?[0-9]?)((?:(?:.|,)[0-9][0-9]?[0-9]?)?)\\z",
      "^((?:\\+|-)?)([0-9]?[0-9]?[0-9]?)((?:(?:[\\s\\S]|,)[0-9][0-9]?[0-9]?)?)$",
      false,
      false,
  };
  const std::string check =
      AddTable("console",
               std::string("the console program's check against \"") + kConsoleInput +
                   "\": compiling, matching (the match and its three groups), and both",
               Patterns(console));
  const Text input = AsText(m_Inputs.Keep(kConsoleInput));
  const struct {
    const char* szVariant;
    Kind kind;
  } checks[] = {
      {"compile", Kind::kCompile},
      {"match", Kind::kMatch},
      {"compile+match", Kind::kCompileAndMatch},
  };
  for (const auto& variant : checks) {
    Workload& workload = Add(check, variant.szVariant, console, variant.kind);
    workload.text = input;
    workload.nSpans = 4;
  }

  const StringList& numbers = m_Inputs.numbers;
  const std::string validate = AddTable(
      "validate",
      "the console program's pattern over " + Thousands(numbers.GetCount()) +
          " number-like strings (" + Size(numbers.GetTextBytes()) + "), half of which conform",
      Patterns(console));
  Add(validate, "", console, Kind::kValidate).pStrings = &numbers;

  // A validator that takes the parts: the match and three groups of each
  // string, with one context kept for all, and with a fresh one for each
  // string, as a caller that keeps none pays.
  const Syntax mail = {
      "^{[a-z0-9._]+}@{[a-z0-9]+}{(\\.[a-z]+)+}$",
      "^([a-z0-9._]+)@([a-z0-9]+)((?:\\.[a-z]+)+)\\z",
      "^([a-z0-9._]+)@([a-z0-9]+)((?:\\.[a-z]+)+)$",
      false,
      false,
  };
  const StringList& mails = m_Inputs.mails;
  const std::string email = AddTable(
      "email",
      Thousands(mails.GetCount()) + " e-mail-like strings (" + Size(mails.GetTextBytes()) +
          "), half of them valid, each matched with its three groups, one context (match data) "
          "reused for all or a fresh one for each",
      Patterns(mail));
  for (const bool bFresh : {false, true}) {
    Workload& workload = Add(email, bFresh ? "fresh" : "reused", mail, Kind::kValidate);
    workload.pStrings = &mails;
    workload.nSpans = 4;
    workload.bFreshContext = bFresh;
  }

  const std::string& corpus = m_Inputs.corpus;
  AddSearch("common-word", "a common word", {"the", "the", nullptr, false, false}, corpus);
  AddSearch("rare-word", "a rare word", {"adversely", "adversely", nullptr, false, false}, corpus);
  AddSearch("four-names", "one of four names",
            {"(GNU)|(Affero)|(Lesser)|(Foundation)", "GNU|Affero|Lesser|Foundation", nullptr, false,
             false},
            corpus);
  AddSearch("letters-ing", "words ending in ing, one loop",
            {"\\c+ing", "[a-zA-Z]+ing", nullptr, false, false}, corpus);
  // «\w» is «([a-zA-Z]+)», so «\w+» nests two loops; the peers get the same.
  AddSearch("word-ing", "words ending in ing, nested loops",
            {"\\w+ing", "(?:[a-zA-Z]+)+ing", nullptr, false, false}, m_Inputs.nestedSlice);
  AddSearch("ignore-case", "a word with case ignored",
            {"software", "software", nullptr, true, false}, m_Inputs.ignoreCaseSlice);
  AddSearch("digits", "runs of digits", {"\\d+", "[0-9]+", nullptr, false, false}, corpus);
  // No literal to look for: every line holds a clock time or two, and some
  // a time of day without seconds.
  AddSearch("clock-times", "clock times",
            {"\\d\\d:\\d\\d:\\d\\d", "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]", nullptr, false, false},
            m_Inputs.log, "log lines");
  AddSearch("doubled-words", "a word and its repetition, by back-reference",
            {"{\\w+} \\0", "((?:[a-zA-Z]+)+) \\1", nullptr, false, true}, m_Inputs.nestedSlice);
  // No literal to look for, and a possible start at every letter.
  AddSearch("letters-digits", "letters then six digits, which never occur",
            {"\\c+\\d\\d\\d\\d\\d\\d", "[a-zA-Z]+[0-9]{6}", nullptr, false, false}, m_Inputs.large);
  // A lowercase letter 60 bytes before a «q»: the automaton's states
  // remember which of the last 60 bytes were lowercase letters, more of
  // them than its cache holds.
  const std::string wide = "[a-z]" + std::string(60, '.') + "q";
  AddSearch("dfa-too-big", "a pattern whose DFA exceeds the cache",
            {m_Inputs.Keep(wide).c_str(), "[a-z].{60}q", "[a-z][\\s\\S]{60}q", false, false},
            corpus);

  // An «a» twenty bytes before the end of a run of «a» and «b»: the
  // automaton's states remember which of the last twenty bytes were «a»,
  // more of them than its cache holds, and no byte stands a fixed way into
  // a match to skip to.
  std::string twenty = "(a|b)*a";
  for (int i = 0; i < 20; ++i) twenty += "(a|b)";
  AddSearch("dfa-cache-fills", "a pattern whose DFA fills its cache on runs of a and b",
            {m_Inputs.Keep(twenty).c_str(), "(?:a|b)*a(?:a|b){20}", nullptr, false, false},
            m_Inputs.abRuns, "runs of a and b");

  const Syntax backtrack = {"^(a+)+$", "^(?:a+)+\\z", "^(?:a+)+$", false, false};
  const std::string heavy = AddTable(
      "backtracking",
      "nested loops that fail, against n \"a\" and a \"!\"; the work doubles with each \"a\"",
      Patterns(backtrack));
  for (const int n : kBacktrackLengths) {
    Workload& workload = Add(heavy, "n=" + std::to_string(n), backtrack, Kind::kMatch);
    workload.text = AsText(m_Inputs.Keep(std::string(static_cast<std::size_t>(n), 'a') + "!"));
  }

  // Patterns that take exponential or high polynomial time for a plain
  // backtracking search, against runs of «a» that they do not match.
  const Syntax explosive[] = {
      {"^((a)|(a))*b", "^(?:(?:a)|(?:a))*b", nullptr, false, false, true},
      {"(a+)+b", "(?:a+)+b", nullptr, false, false, true},
      {"^(.*)(.*)(.*)(.*)x", "^(.*)(.*)(.*)(.*)x", nullptr, false, false, true},
      {"^(\\w|\\d)*\\z+$", "^(?:(?:[a-zA-Z]+)|[0-9])*(?:[0-9]+)+\\z", nullptr, false, false, true},
  };
  for (const Syntax& syntax : explosive) {
    const std::string name = std::string("linear ") + syntax.szPattern;
    const std::string table = AddTable(
        name, std::string("`") + syntax.szPattern + "` against n \"a\", which it does not match",
        Patterns(syntax), Layout::kPivot);
    for (const std::size_t n : kLinearLengths) {
      Workload& workload = Add(table, "n=" + std::to_string(n), syntax, Kind::kMatch);
      workload.text = AsText(m_Inputs.Keep(std::string(n, 'a')));
    }
  }

  const std::string nesting =
      AddTable("nesting", "compiling N nested parentheses around \"a\"",
               "Pattern `(((a)))` for N=3; the peers `(?:(?:(?:a)))`.", Layout::kPivot);
  const Text probe = AsText(m_Inputs.Keep("xa"));
  for (int n = 1; n <= kMaxNestingDepth; ++n) {
    std::string dialect = "a";
    std::string perl = "a";
    for (int i = 0; i < n; ++i) {
      dialect = "(" + dialect + ")";
      perl = "(?:" + perl + ")";
    }
    const Syntax syntax = {m_Inputs.Keep(dialect).c_str(), m_Inputs.Keep(perl).c_str(), nullptr,
                           false, false};
    Workload& workload = Add(nesting, "N=" + std::to_string(n), syntax, Kind::kCompile);
    workload.text = probe;
  }
}

template <typename Engine>
void Suite::Time(benchmark::State& state, Workload& workload) {
  if (!workload.verdicts && !Verify(workload)) m_bAllAgreed = false;
  const std::string& verdict = (*workload.verdicts)[Engine::Name()];
  if (!verdict.empty()) {
    state.SkipWithError(verdict.c_str());
    return;
  }
  try {
    Engine engine;
    if (workload.kind != Kind::kCompile && workload.kind != Kind::kCompileAndMatch) {
      engine.Compile(workload.syntax);
    }
    Span spans[kMaxSpans];
    std::size_t nMatches = 0;
    switch (workload.kind) {
      case Kind::kCompile:
        for (auto _ : state) {
          Engine fresh;
          fresh.Compile(workload.syntax);
          benchmark::DoNotOptimize(fresh);
        }
        break;
      case Kind::kMatch:
        for (auto _ : state) {
          nMatches = engine.Find(workload.text, 0, spans, workload.nSpans) ? 1 : 0;
          benchmark::DoNotOptimize(nMatches);
          benchmark::ClobberMemory();
        }
        break;
      case Kind::kCompileAndMatch:
        for (auto _ : state) {
          Engine fresh;
          fresh.Compile(workload.syntax);
          nMatches = fresh.Find(workload.text, 0, spans, workload.nSpans) ? 1 : 0;
          benchmark::DoNotOptimize(nMatches);
          benchmark::ClobberMemory();
        }
        break;
      case Kind::kValidate:
        for (auto _ : state) {
          nMatches = CountValid(engine, workload, nullptr);
          benchmark::DoNotOptimize(nMatches);
        }
        break;
      case Kind::kSearch:
        for (auto _ : state) {
          nMatches = CountMatches(engine, workload.text, nullptr);
          benchmark::DoNotOptimize(nMatches);
        }
        break;
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(BytesPerOperation(workload)));
    if (workload.kind != Kind::kCompile) {
      state.counters["matches"] = static_cast<double>(nMatches);
    }
  } catch (const EngineError& error) {
    state.SkipWithError(error.what());
  }
}

void Suite::Register() {
  for (Workload& workload : m_Workloads) {
    Table& table = *std::find_if(m_Tables.begin(), m_Tables.end(),
                                 [&](const Table& t) { return t.name == workload.table; });
    const bool bLong = workload.kind == Kind::kSearch || workload.kind == Kind::kValidate;
    ForEachEngine([&](auto* pTag) {
      using Engine = std::remove_pointer_t<decltype(pTag)>;
      TableRow row{workload.variant, Engine::Name(), "", ""};
      if (const char* szWhy = Engine::Unsupported(workload.syntax)) {
        row.note = szWhy;
        table.rows.push_back(row);
        return;
      }
      row.benchmark = workload.table + "/" +
                      (workload.variant.empty() ? "" : workload.variant + "/") + Engine::Name();
      table.rows.push_back(row);
      Workload* pWorkload = &workload;
      benchmark::RegisterBenchmark(
          row.benchmark.c_str(),
          [this, pWorkload](benchmark::State& state) { Time<Engine>(state, *pWorkload); })
          ->Unit(bLong ? benchmark::kMillisecond : benchmark::kMicrosecond)
          ->UseRealTime()
          ->MinTime(bLong ? 0.5 : 0.2);
    });
  }
}

// The date, the cores this process may use (as nproc counts them), the
// build and the input.
std::string Preamble(const Options& options) {
  char date[16] = "";
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
  cpu_set_t cpus;
  const int nCores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  return std::string("Run of ") + date + " on " + std::to_string(nCores) + " cores; " +
         DescribeBuild() + "; corpus " + options.corpusPath + ".";
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s [--corpus=FILE] [--corpus-mib=N] [--nested-kib=N] [--icase-kib=N] "
                 "[--large-mib=N] "
                 "[Google Benchmark options]\n",
                 argv[0]);
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  Inputs inputs;
  try {
    inputs.corpus = LoadCorpus(options.corpusPath, options.nCorpusMiB << 20);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  auto slice = [&](std::size_t nKiB) {
    return nKiB == 0 ? inputs.corpus : inputs.corpus.substr(0, nKiB << 10);
  };
  inputs.nestedSlice = slice(options.nNestedKiB);
  inputs.ignoreCaseSlice = slice(options.nIgnoreCaseKiB);
  try {
    inputs.large = LoadCorpus(options.corpusPath, options.nLargeMiB << 20);
    inputs.large.resize(options.nLargeMiB << 20);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  inputs.numbers = MakeNumberStrings(kNumberStrings, kNumberSeed);
  inputs.mails = MakeMailStrings(kMailStrings, kMailSeed);
  inputs.log = MakeLogLines(options.nCorpusMiB << 20, kLogSeed);
  inputs.log.resize(options.nCorpusMiB << 20);
  inputs.abRuns = MakeAbRuns(std::size_t{1} << 20, kAbSeed);

  Suite suite(inputs);
  suite.Build();
  suite.Register();

  const auto nColor = isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                            : benchmark::ConsoleReporter::OO_None;
  SummaryReporter reporter(suite.GetTables(), Preamble(options),
                           static_cast<benchmark::ConsoleReporter::OutputOptions>(
                               benchmark::ConsoleReporter::OO_Tabular | nColor));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (!suite.AllAgreed()) {
    std::fprintf(stderr, "Some engines disagree on some workloads; see above.\n");
    return 1;
  }
  return 0;
}
