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

// Whether a search remembers the arrivals that failed, which the program
// must allow (CPattern::IsMemoizable): once an attempt backtracks much for
// the bytes it reached, as the context's settings say, or from the start,
// which makes the whole search linear in the text.
enum class Memos { kOff, kOnceItBacktracks, kFromTheStart };

// Runs the search the request asks for over a context initialised for the
// program: with pPlan, the plan's run-time program and its scans, else the
// program as compiled. The result is the match's, with the context's
// bounds, groups and status, and where matching stopped in *ppszEnd.
Bool32 Backtrack(const CPattern& compiled, const Plan* pPlan, const SearchRequest& request,
                 Memos nMemos, CMatchContext& context, const char** ppszEnd);

}  // namespace pattern
