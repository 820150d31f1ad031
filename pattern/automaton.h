// Matching without backtracking, for the programs that can run so
// (CPattern::CanRunAsAutomaton): a lazy DFA says whether and where the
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
#include "pattern/one_pass.h"
#include "pattern/pattern.h"
#include "pattern/scan.h"

namespace pattern {

// Frees a context's automaton cache; null is fine.
void FreeAutomatonCache(AutomatonCache* pCache);

enum class AutomatonWay { kDfa, kThreadList };
enum class AutomatonResult { kFound, kNone, kNotRun };

// The context's automaton for the program, made or renewed where it last
// served another; null where the program cannot run as an automaton or the
// memory cannot be had.
// pProgram, where given, is the plan's run-time program, which the automaton
// then runs in place of the compiled one.
AutomatonCache* AutomatonFor(const CPattern& compiled, const GrowableArray<Instruction>* pProgram,
                             CMatchContext& context);

// Whether the context's automaton serves the program already, so that a
// search pays for no set-up.
bool AutomatonServes(const CPattern& compiled, const CMatchContext& context);

// Whether the thread list is to read on alone for a while, since a DFA's
// cache was too small for a text lately.
bool ThreadListDue(const AutomatonCache& cache);

// Match over szIn, after the context is initialised for the pattern, by
// the DFAs or by the thread list; the text ends at its first NUL or, where
// pEnd is not null, at pEnd. pPrefix, where given, is a literal of two
// bytes or more that every match begins with, which the DFA skips to.
// RunDfa gives kNotRun, with nothing changed, where its cache is too small
// for the text, and the thread list then reads on alone for a while;
// without bGroups it leaves the groups unset, for another engine to take.
AutomatonResult RunDfa(AutomatonCache& cache, const char* szIn, const char* pEnd,
                       CMatchContext& context, const char** ppszEnd, const Literal* pPrefix,
                       bool bGroups);
AutomatonResult RunThreadList(AutomatonCache& cache, const char* szIn, const char* pEnd,
                              CMatchContext& context, const char** ppszEnd);

// The bounded backtracker over the automaton's view: the longest text it
// serves (0 where it serves none), and its search, with the result the
// backtracker's.
std::size_t BitStateMaxLength(AutomatonCache& cache);
AutomatonResult RunBitState(AutomatonCache& cache, const char* szIn, const char* pEnd,
                            CMatchContext& context, const char** ppszEnd);

// Whether the text from szFrom holds at most nBytes bytes. A loop over the
// matches of a long text asks at each search: what an earlier search read
// of the same text answers for a later start inside it, so the text is
// read about twice, not once a search. A text that changed in place since
// may get the other answer, which only chooses another way of matching.
bool TextFits(AutomatonCache& cache, const char* szFrom, const char* pEnd, std::size_t nBytes);

// The one-pass matcher's scratch the context keeps, for programs whose runs
// need more room than a run's own stack.
automaton::OnePassScratch* OnePassScratchOf(AutomatonCache& cache);

// Match by the given way alone, for tests and fuzzers; without the
// automaton it returns false with MATCH_NOT_RUN.
Bool32 MatchByAutomaton(const CPattern& compiled, const char* szIn, const char* pEnd,
                        CMatchContext* pContext, const char** ppszEnd, AutomatonWay nWay);

// The records of a buffer that hold a match, for searches that need no
// bounds. A record of [pBegin, pEnd) ends at chSeparator or at pEnd, and is
// matched as Match matches a text that ends at its first NUL or its end:
// '.' and '[^...]' never consume the separator, a final '$' matches there,
// and no attempt starts at the end of a record that is not empty. A
// separator at pEnd's side starts no further record. The forward DFA reads
// each byte once; where its cache is too small, the thread list matches the
// records that are left.
using RecordCallback = bool (*)(void* pUser, const char* pRecord, std::size_t nLength);

// Calls onRecord with each record that holds a match, in order, until it
// returns false. Returns how many it reported, or -1 where the program
// cannot run as an automaton or the memory for one cannot be had, or,
// without bThreadList, where the DFA's cache cannot serve; then the records
// it reported before, if any, were right, and the rest unsearched. With
// bWhole, a record holds a match only where the pattern matches it whole,
// as MatchWhole tells; the thread list does not serve that.
std::int64_t ForEachMatchingRecord(const CPattern& compiled, CMatchContext& context,
                                   const char* pBegin, const char* pEnd, char chSeparator,
                                   RecordCallback onRecord, void* pUser, bool bThreadList = true,
                                   bool bWhole = false,
                                   const GrowableArray<Instruction>* pProgram = nullptr);

// The first record that holds a match, with its length in *pnLength; null
// when none does, and also, with *pbRan false, where ForEachMatchingRecord
// would return -1.
const char* FindMatchingRecord(const CPattern& compiled, CMatchContext& context, const char* pBegin,
                               const char* pEnd, char chSeparator, std::size_t* pnLength,
                               bool* pbRan, bool bThreadList = true, bool bWhole = false,
                               const GrowableArray<Instruction>* pProgram = nullptr);

// What the context's automaton cache holds, for tests and benchmarks.
struct AutomatonStats {
  std::uint64_t nGeneration = 0;     // the program it serves, 0 for none
  std::size_t nDfaBytes = 0;         // the states of both DFAs
  std::uint64_t nClears = 0;         // how often a DFA's cache was cleared to make room
  std::uint64_t nFallbacks = 0;      // searches the thread list did because a cache was too small
  std::uint64_t nShuffleBuilds = 0;  // how often the forward DFA chose states to shuffle
};
AutomatonStats GetAutomatonStats(const CMatchContext& context);

}  // namespace pattern
