// How each search is matched: the one place that chooses among the ways of
// matching a text, from what the program is, its plan, the context's
// settings and what it has seen, and the text itself. The ways are leaves:
// the literal scan, the backtracker, the DFAs and the thread list, and for
// records the DFA over a buffer; none calls another.
#pragma once

#include <cstddef>
#include <string>

#include "pattern/match_context.h"
#include "pattern/pattern.h"
#include "pattern/search_request.h"

namespace pattern {

struct Plan;

// Whether a pattern's first search of this text should derive the plan:
// one of a long text repays its cost, one of a short text does not.
bool PlanDue(const SearchRequest& request);

// The search the request asks for, over a context initialised for the
// program, with pPlan the plan to run or null for the program as compiled.
Bool32 Search(const CPattern& compiled, const Plan* pPlan, const SearchRequest& request,
              CMatchContext& context, const char** ppszEnd);

// A buffer of records and what a record search looks for in it.
struct RecordRequest {
  const char* pBegin;
  const char* pEnd;
  char chSeparator;
  bool bWhole;  // records the pattern matches whole
};

// The first record of the buffer that holds a match, or that the pattern
// matches whole, as CPattern::FindRecord and FindWholeRecord tell it.
Bool32 SearchRecords(const CPattern& compiled, const Plan* pPlan, const RecordRequest& request,
                     CMatchContext& context, const char** ppRecord, std::size_t* pnLength);

// The ways a search may take with a default context, each with the
// condition that chooses it, one line each.
std::string DescribeWays(const CPattern& compiled, const Plan* pPlan);

// The searches of a compiled pattern set, as CPatternSet's entry points
// tell them, over a request they checked.
struct SetProgram;
Bool32 SearchSet(const SetProgram& set, const SearchRequest& request, CMatchContext& context,
                 std::uint32_t* pnPattern, const char** ppszEnd);
Bool32 SetMatches(const SetProgram& set, const SearchRequest& request, CMatchContext& context,
                  GrowableArray<std::uint32_t>& indexes);
Bool32 SearchSetRecords(const SetProgram& set, const char* pBegin, const char* pEnd,
                        char chSeparator, CMatchContext& context, const char** ppRecord,
                        std::size_t* pnLength);

}  // namespace pattern
