// Matching without backtracking, for the programs that qualify
// (CPattern::QualifiesForAutomaton): a lazy DFA says whether and where the
// leftmost-first match ends, a reverse DFA from that end finds its start,
// and the thread-list matcher takes the groups in one run from that start
// to that end. Where the DFA's cache is too small for the text, the thread
// list does the whole search.
//
// What a caller sees is what the backtracker gives, with two differences:
// after an anchored search finds nothing, m_Match.szEnd and *ppszEnd are
// just behind the last byte any thread consumed (the text's start when
// none did); and no step or stack limit applies, since the work is linear
// in the text and the memory bounded by the program and m_nMaxDfaBytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pattern/match_context.h"
#include "pattern/pattern.h"

namespace pattern {

// A number no earlier Parse took, for keying what a context derives from
// one compiled program.
std::uint64_t TakeGeneration();

// Frees a context's automaton cache; null is fine.
void FreeAutomatonCache(AutomatonCache* pCache);

// Whether Match hands the program to MatchWithAutomaton: it qualifies, is
// small enough for a thread list to be quick, and the context allows it.
bool UsesAutomaton(const CPattern& compiled, const CMatchContext& context);

// Match for such a program, with the context initialised for it: chooses
// the way for this text (a long one goes to the DFAs, a short one to the
// backtracker unless many short texts of the program held no match
// lately) and runs it, the backtracker also where the automaton's memory
// cannot be had.
Bool32 MatchWithAutomaton(const CPattern& compiled, const char* szIn, CMatchContext& context,
                          const char** ppszEnd);

// Whether the automaton runs this program: it qualifies, and no pass of a
// loop or '?' can consume nothing.
bool CanRunAsAutomaton(const CPattern& compiled);

enum class AutomatonWay { kDfa, kThreadList };
enum class AutomatonResult { kFound, kNone, kNotRun };

// Matches szIn as Match does, after the context is initialised for the
// pattern. kNotRun, with nothing changed, where the program does not
// qualify or the automaton's memory cannot be had; the backtracker must
// then run.
AutomatonResult RunAutomaton(const CPattern& compiled, const char* szIn, CMatchContext& context,
                             const char** ppszEnd, AutomatonWay nWay);

// Match by the given way alone, for tests and fuzzers; without the
// automaton it returns false with MATCH_NOT_RUN.
Bool32 MatchByAutomaton(const CPattern& compiled, const char* szIn, CMatchContext* pContext,
                        const char** ppszEnd, AutomatonWay nWay);

// What the context's automaton cache holds, for tests and benchmarks.
struct AutomatonStats {
  std::uint64_t nGeneration = 0;  // the program it serves, 0 for none
  std::size_t nDfaBytes = 0;      // the states of both DFAs
  std::uint64_t nClears = 0;      // how often a DFA's cache was cleared to make room
  std::uint64_t nFallbacks = 0;   // searches the thread list did because a cache was too small
};
AutomatonStats GetAutomatonStats(const CMatchContext& context);

}  // namespace pattern
