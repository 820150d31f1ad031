// The workloads, what each engine answers for them, and the check that every
// engine gives the same answer before any of them is timed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/engines.h"
#include "bench/inputs.h"

namespace bench {

enum class Kind {
  kCompile,          // compile the pattern
  kMatch,            // one match of a compiled pattern against a short text
  kCompileAndMatch,  // both, as the console program's check does
  kValidate,         // match every string of a list, counting the matches
  kSearch,           // count the non-overlapping matches in a long text
};

struct Workload {
  std::string table;
  std::string variant;
  Syntax syntax;
  Kind kind;
  Text text{nullptr, 0};                 // the input for every kind but kValidate
  const StringList* pStrings = nullptr;  // kValidate's input
  int nSpans = 1;                        // the match, then as many groups as are compared
  bool bFreshContext = false;            // kValidate: a fresh context for each string

  // Filled by the first benchmark of the workload that runs: for each
  // engine, why it must not be timed, or an empty string.
  std::optional<std::map<std::string, std::string>> verdicts;
};

constexpr int kMaxSpans = 4;

// The bytes that one operation reads: the pattern for kCompile, the input
// otherwise.
std::size_t BytesPerOperation(const Workload& workload);

// The leftmost match at or after the end of the previous one, one byte on
// after an empty match, until a match reaches the end of the text.
template <typename Engine>
std::size_t CountMatches(Engine& engine, Text text, std::vector<Span>* pFound) {
  std::size_t nCount = 0;
  std::size_t nFrom = 0;
  Span span;
  while (engine.Find(text, nFrom, &span, 1)) {
    ++nCount;
    if (pFound != nullptr) pFound->push_back(span);
    if (span.nEnd >= text.nSize) break;
    nFrom = span.nEnd > span.nBegin ? span.nEnd : span.nEnd + 1;
  }
  return nCount;
}

// Each string's first match with its groups, the spans of none where it
// has none.
template <typename Engine>
std::size_t CountValid(Engine& engine, const Workload& workload, std::vector<Span>* pFound) {
  const StringList& strings = *workload.pStrings;
  std::size_t nCount = 0;
  Span spans[kMaxSpans];
  for (std::size_t i = 0; i < strings.GetCount(); ++i) {
    if (workload.bFreshContext) engine.DropContext();
    const bool bFound = engine.Find(strings.Get(i), 0, spans, workload.nSpans);
    nCount += bFound ? 1 : 0;
    if (pFound == nullptr) continue;
    if (!bFound) std::fill(spans, spans + workload.nSpans, Span{});
    pFound->insert(pFound->end(), spans, spans + workload.nSpans);
  }
  return nCount;
}

// What the engine finds: every match, with the compared groups. Throws
// EngineError when it cannot compile or complete the workload.
template <typename Engine>
std::vector<Span> Answer(const Workload& workload) {
  Engine engine;
  engine.Compile(workload.syntax);
  std::vector<Span> found;
  switch (workload.kind) {
    case Kind::kCompile:
    case Kind::kMatch:
    case Kind::kCompileAndMatch: {
      Span spans[kMaxSpans];
      if (engine.Find(workload.text, 0, spans, workload.nSpans)) {
        found.assign(spans, spans + workload.nSpans);
      }
      break;
    }
    case Kind::kValidate: CountValid(engine, workload, &found); break;
    case Kind::kSearch: CountMatches(engine, workload.text, &found); break;
  }
  return found;
}

// Runs every engine once, and sets the verdicts. An engine whose answer
// differs from the one most engines give is reported on stderr, with the
// first difference. Returns false when answers differ.
bool Verify(Workload& workload);

}  // namespace bench
