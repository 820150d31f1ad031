// The backtracker, the engine every program can run on: the program as
// compiled, or the plan's run-time program, over the context's explicit
// stack, within the context's step and stack limits, with memos where the
// program allows them.
#pragma once

#include "pattern/match_context.h"
#include "pattern/pattern.h"
#include "pattern/search_request.h"

namespace pattern {

struct Plan;

// Runs the search the request asks for over a context initialised for the
// program: with pPlan, the plan's run-time program and its scans, else the
// program as compiled. With bMemoize, which the program must allow
// (CPattern::IsMemoizable), an attempt that backtracks much remembers the
// arrivals that failed. The result is the match's, with the context's
// bounds, groups and status, and where matching stopped in *ppszEnd.
Bool32 Backtrack(const CPattern& compiled, const Plan* pPlan, const SearchRequest& request,
                 bool bMemoize, CMatchContext& context, const char** ppszEnd);

}  // namespace pattern
