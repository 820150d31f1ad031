/*
 * Runs each workload once through the engines that support it and compares their answers, so that
 * a wrong or failing engine can be told apart from a correct one. Verify gathers one Outcome per
 * engine through Run, takes the most common answer as the expected one and stores a verdict for
 * each engine in the workload. ReportDifference explains a mismatch on stderr. BytesPerOperation
 * stands apart and gives the input size of an operation.
 */
#include "bench/workloads.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace bench {

std::size_t BytesPerOperation(const Workload& workload) {
  switch (workload.kind) {
    case Kind::kCompile: return std::strlen(workload.syntax.szPattern);
    case Kind::kValidate: return workload.pStrings->GetTextBytes();
    default: return workload.text.nSize;
  }
}

namespace {

// When error is set, found stays empty, which is also a valid answer for "no match". Check error
// before comparing found.
struct Outcome {
  std::string engine;
  std::vector<Span> found;
  std::string error;  // set when the engine could not run the workload
};

std::string DescribeSpan(const Span& span) {
  if (span.nBegin == kNoPosition) return "(none)";
  return "[" + std::to_string(span.nBegin) + ", " + std::to_string(span.nEnd) + ")";
}

// Twenty bytes either side of a span, on one line.
std::string Excerpt(Text text, const Span& span) {
  if (span.nBegin == kNoPosition) return "";
  // The test keeps the unsigned subtraction from wrapping: a span [5, 9) in a text of 100 bytes is
  // quoted from 0 to 29.
  const std::size_t nFrom = span.nBegin > 20 ? span.nBegin - 20 : 0;
  const std::size_t nTo = std::min(text.nSize, span.nEnd + 20);
  std::string s(text.pData + nFrom, nTo - nFrom);
  for (char& ch : s) {
    if (ch == '\n') ch = ' ';
  }
  return " near \"" + s + "\"";
}

void ReportDifference(const Workload& workload, const Outcome& expected, const Outcome& actual) {
  const auto& want = expected.found;
  const auto& got = actual.found;
  // Ends at the first unequal span, or at the shorter length when one list is the start of the
  // other. In that case the shorter side is shown as "(none)" below.
  std::size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  std::fprintf(stderr, "%s%s%s: %s disagrees with %s\n", workload.table.c_str(),
               workload.variant.empty() ? "" : "/", workload.variant.c_str(), actual.engine.c_str(),
               expected.engine.c_str());
  std::fprintf(stderr, "  pattern %s (peers: %s)%s\n", workload.syntax.szPattern,
               workload.syntax.szPerl, workload.syntax.bIgnoreCase ? ", case ignored" : "");
  std::fprintf(stderr, "  %zu spans from %s, %zu from %s; the first difference is span %zu:\n",
               got.size(), actual.engine.c_str(), want.size(), expected.engine.c_str(), i);
  // A short text is quoted whole; of the list, the string that differs.
  const bool bStrings = workload.kind == Kind::kValidate;
  Text text = workload.text;
  // CountValid appends nSpans spans for each string, matched or not, so with 3 spans per string,
  // span 7 belongs to string 2.
  const auto nString = i / static_cast<std::size_t>(workload.nSpans);
  if (bStrings && nString < workload.pStrings->GetCount()) text = workload.pStrings->Get(nString);
  if (bStrings || text.nSize <= 64) {
    std::fprintf(stderr, "  text \"%.*s\"\n", static_cast<int>(text.nSize), text.pData);
  }
  const Span none;
  const Span& wanted = i < want.size() ? want[i] : none;
  const Span& gotten = i < got.size() ? got[i] : none;
  std::fprintf(stderr, "  %s finds %s%s\n", expected.engine.c_str(), DescribeSpan(wanted).c_str(),
               bStrings ? "" : Excerpt(text, wanted).c_str());
  std::fprintf(stderr, "  %s finds %s%s\n", actual.engine.c_str(), DescribeSpan(gotten).c_str(),
               bStrings ? "" : Excerpt(text, gotten).c_str());
  if (workload.nSpans > 1) {
    std::fprintf(stderr, "  (each match is %d spans: the match, then its groups)\n",
                 workload.nSpans);
  }
}

// An unsupported engine leaves no outcome and so gets no verdict. An EngineError becomes an
// outcome of its own; other exceptions pass through to the caller.
template <typename Engine>
void Run(const Workload& workload, std::vector<Outcome>& outcomes) {
  if (Engine::Unsupported(workload.syntax) != nullptr) return;
  Outcome outcome;
  outcome.engine = Engine::Name();
  try {
    outcome.found = Answer<Engine>(workload);
  } catch (const EngineError& error) {
    outcome.error = std::string("gave up: ") + error.what();
  }
  outcomes.push_back(std::move(outcome));
}

}  // namespace

bool Verify(Workload& workload) {
  std::vector<Outcome> outcomes;
  ForEachEngine([&](auto* pTag) {
    using Engine = std::remove_pointer_t<decltype(pTag)>;
    Run<Engine>(workload, outcomes);
  });

  // The answer that most engines give stands; on a tie, the earlier one in
  // the tables' order.
  const Outcome* pMajority = nullptr;
  // Each candidate counts itself, so one outcome without an error is enough to set pMajority,
  // which the loop below relies on. The strict comparison settles ties: for answers A, A, B, B, C
  // the first A stays.
  std::size_t nMajority = 0;
  for (const Outcome& candidate : outcomes) {
    if (!candidate.error.empty()) continue;
    const auto n = static_cast<std::size_t>(
        std::count_if(outcomes.begin(), outcomes.end(), [&](const Outcome& other) {
          return other.error.empty() && other.found == candidate.found;
        }));
    if (n > nMajority) {
      pMajority = &candidate;
      nMajority = n;
    }
  }

  bool bAgree = true;
  workload.verdicts.emplace();
  for (const Outcome& outcome : outcomes) {
    // The lookup creates an empty verdict, which is what an agreeing engine keeps. An engine that
    // gave up gets its error as the verdict but doesn't make the result false.
    std::string& verdict = (*workload.verdicts)[outcome.engine];
    if (!outcome.error.empty()) {
      verdict = outcome.error;
    } else if (outcome.found != pMajority->found) {
      verdict = "answer differs from " + pMajority->engine + "'s, see stderr";
      ReportDifference(workload, *pMajority, outcome);
      bAgree = false;
    }
  }
  return bAgree;
}

}  // namespace bench
