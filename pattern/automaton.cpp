#include "pattern/automaton.h"

#include <cassert>
#include <cstring>
#include <new>

#include "pattern/allocation.h"
#include "pattern/bit_state.h"
#include "pattern/known_path.h"
#include "pattern/lazy_dfa.h"
#include "pattern/thread_list.h"

namespace pattern {

using automaton::Byte;

// What a context keeps for the last program it ran as an automaton.
struct AutomatonCache {
  std::uint64_t nGeneration = 0;
  const Instruction* pProgram = nullptr;  // the program the view is of
  std::size_t nMaxDfaBytes = 0;
  bool bUsable = false;
  std::uint64_t nFallbacks = 0;
  // After a DFA gave up, the thread list alone reads this many bytes
  // before the DFAs are tried again.
  std::size_t nThreadListBytes = 0;
  automaton::ProgramView view;
  automaton::ThreadList threads;
  automaton::LazyDfa forward;
  automaton::LazyDfa reverse;
  automaton::PathFollower follower;
  automaton::Block<std::int32_t> reverseStates;  // for the follower
  // Set up for the program on first use.
  automaton::BitState bitState;
  bool bBitStateReady = false;
  automaton::OnePassScratch onePass;
  // What TextFits last read: nLooked bytes from pLookedFrom, and the text's
  // end among them, or null where it runs on.
  const char* pLookedFrom = nullptr;
  const char* pLookedEnd = nullptr;
  std::size_t nLooked = 0;
};

namespace {

// The text the thread list alone reads after a DFA gave up, at least.
constexpr std::size_t kMinThreadListBytes = 4096;

// Matches at most this long get their groups from the reverse DFA's
// states along them; longer ones from the thread list, whose memory does
// not grow with the match.
constexpr std::size_t kMaxFollowedMatch = 65536;

// The forward DFA's share of the states' bytes: it reads every byte, the
// reverse one only matches.
std::size_t ForwardBytes(std::size_t nMaxDfaBytes) {
  return nMaxDfaBytes / 4 * 3;
}

// The context's cache, made empty where it has none; null without memory.
AutomatonCache* CacheOf(CMatchContext& context) {
  if (context.m_pAutomaton == nullptr) {
    void* p = Allocate(sizeof(AutomatonCache));
    if (p == nullptr) return nullptr;
    context.m_pAutomaton = new (p) AutomatonCache();
  }
  return context.m_pAutomaton;
}

// The cache for compiled, made or renewed when the context last served
// another program, over pProgram, the plan's program, where given: null
// when the program cannot run as an automaton.
AutomatonCache* CacheFor(const CPattern& compiled, const GrowableArray<Instruction>* pProgram,
                         CMatchContext& context) {
  if (CacheOf(context) == nullptr) return nullptr;
  AutomatonCache& cache = *context.m_pAutomaton;
  const Instruction* const pViewed =
      pProgram != nullptr ? pProgram->GetData() : compiled.m_Instructions.GetData();
  if (cache.nGeneration != compiled.Generation() || cache.pProgram != pViewed ||
      cache.nMaxDfaBytes != context.m_nMaxDfaBytes) {
    cache.nGeneration = compiled.Generation();
    cache.pProgram = pViewed;
    cache.nMaxDfaBytes = context.m_nMaxDfaBytes;
    cache.bUsable = cache.view.Build(compiled, pProgram);
    cache.nThreadListBytes = 0;
    cache.bBitStateReady = false;
    if (cache.bUsable) {
      const std::size_t nForward = ForwardBytes(cache.nMaxDfaBytes);
      cache.forward.Setup(&cache.view, automaton::LazyDfa::kForward, nForward);
      cache.reverse.Setup(&cache.view, automaton::LazyDfa::kReverse, cache.nMaxDfaBytes - nForward);
      cache.follower.Setup(&cache.view);
    }
  }
  return cache.bUsable ? &cache : nullptr;
}

const char* ToBound(const Byte* p) {
  return reinterpret_cast<const char*>(p);
}

AutomatonResult Report(CMatchContext& context, bool bFound, const Byte* pStart, const Byte* pEnd,
                       const char** ppszEnd) {
  context.m_Match = {ToBound(pStart), ToBound(pEnd)};
  if (ppszEnd != nullptr) *ppszEnd = ToBound(pEnd);
  context.m_nStatus = bFound ? MATCH_FOUND : MATCH_NONE;
  return bFound ? AutomatonResult::kFound : AutomatonResult::kNone;
}

// The bounds: the attempt's start, then each group's start and end.
void TakeGroups(const Byte* const* pBounds, CMatchContext& context) {
  for (std::uint32_t i = 0; i < context.m_nGroups; ++i)
    context.m_pGroups[i] = {ToBound(pBounds[1 + 2 * i]), ToBound(pBounds[2 + 2 * i])};
}

// The whole search by the thread list.
AutomatonResult RunThreads(AutomatonCache& cache, const Byte* pText, const Byte* pEnd,
                           CMatchContext& context, const char** ppszEnd) {
  automaton::ThreadRun run;
  run.pStart = pText;
  run.pBufferEnd = pEnd;
  run.bEndInPlace = pEnd != nullptr;
  run.bOneAttempt = cache.view.Anchored();
  const automaton::ThreadOutcome outcome = cache.threads.Run(cache.view, run);
  if (!outcome.bRan) return AutomatonResult::kNotRun;
  const std::size_t nRead = static_cast<std::size_t>(outcome.pStop - pText);
  cache.nThreadListBytes -= nRead < cache.nThreadListBytes ? nRead : cache.nThreadListBytes;
  if (outcome.bMatched) {
    TakeGroups(cache.threads.Bounds(), context);
    return Report(context, true, cache.threads.Bounds()[0], outcome.pMatchEnd, ppszEnd);
  }
  if (cache.view.Anchored()) return Report(context, false, pText, outcome.pLastConsumed, ppszEnd);
  // Like the backtracker: the last attempt stopped at the terminator.
  const Byte* pLast = outcome.pLastAttempt;
  const bool bAtEnd = pLast == pEnd || *pLast == 0;
  return Report(context, false, pLast, bAtEnd ? pLast : pLast + 1, ppszEnd);
}

// A forward scan that found no match, as the backtracker reports it: an
// anchored search where it stopped, any other from its last attempt, at
// the last byte, to the terminator.
AutomatonResult ReportNone(const AutomatonCache& cache, const automaton::ForwardScan& scan,
                           const Byte* pText, CMatchContext& context, const char** ppszEnd) {
  if (cache.view.Anchored()) return Report(context, false, pText, scan.pLastConsumed, ppszEnd);
  // An unanchored search ends only at the terminator or at a match.
  assert(scan.pTerminator != nullptr);
  if (scan.pTerminator == nullptr) return AutomatonResult::kNotRun;
  const Byte* pLast = scan.pTerminator > pText ? scan.pTerminator - 1 : pText;
  return Report(context, false, pLast, scan.pTerminator, ppszEnd);
}

// The groups along the path the reverse DFA's states mark between the
// match's start and end; false where they cannot be had so.
bool FollowGroups(AutomatonCache& cache, const Byte* pStart, const Byte* pEnd,
                  CMatchContext& context) {
  const std::size_t nSpan = static_cast<std::size_t>(pEnd - pStart);
  if (nSpan >= kMaxFollowedMatch || !cache.reverseStates.Reserve(nSpan + 1) ||
      !cache.reverse.RecordReverse(pStart, pEnd, cache.reverseStates.Data()))
    return false;
  const bool bFollowed =
      cache.follower.Follow(cache.reverse, cache.reverseStates.Data(), pStart, pEnd);
  if (!bFollowed) return false;
  TakeGroups(cache.follower.Bounds(), context);
  return true;
}

// The DFAs, then the groups; kNotRun where a cache could not serve.
AutomatonResult RunDfas(AutomatonCache& cache, const Byte* pText, const Byte* pEnd,
                        CMatchContext& context, const char** ppszEnd, const Literal* pPrefix,
                        bool bGroups) {
  const automaton::ForwardScan scan = cache.forward.ScanForward(pText, pEnd, false, pPrefix);
  if (!scan.bDone) return AutomatonResult::kNotRun;
  const bool bAnchored = cache.view.Anchored();
  if (scan.pMatchEnd == nullptr) return ReportNone(cache, scan, pText, context, ppszEnd);
  // A match that consumed the end of a text held by length consumed one
  // byte fewer than it counts.
  const bool bInPlace = pEnd != nullptr && scan.bMatchThroughEnd;
  const Byte* pStart = pText;
  if (!bAnchored && cache.view.FixedLength() >= 0) {
    pStart = scan.pMatchEnd - (cache.view.FixedLength() - (bInPlace ? 1 : 0));
  } else if (!bAnchored) {
    bool bDone = false;
    pStart = cache.reverse.ScanReverse(pText, scan.pMatchEnd, pEnd, bInPlace, bDone);
    if (!bDone) return AutomatonResult::kNotRun;
    assert(pStart != nullptr);
    if (pStart == nullptr) return AutomatonResult::kNotRun;
  }
  // The reverse path walk reads no end that is not there.
  if (bGroups && context.m_nGroups != 0 &&
      (bInPlace || !FollowGroups(cache, pStart, scan.pMatchEnd, context))) {
    automaton::ThreadRun run;
    run.pStart = pStart;
    run.pBufferEnd = pEnd;
    run.bEndInPlace = pEnd != nullptr;
    run.pKnownEnd = scan.pMatchEnd;
    run.bKnownEndThroughEnd = bInPlace;
    run.bOneAttempt = true;
    const automaton::ThreadOutcome outcome = cache.threads.Run(cache.view, run);
    assert(!outcome.bRan || outcome.bMatched);
    if (!outcome.bMatched) return AutomatonResult::kNotRun;
    TakeGroups(cache.threads.Bounds(), context);
  }
  return Report(context, true, pStart, scan.pMatchEnd, ppszEnd);
}

}  // namespace

void FreeAutomatonCache(AutomatonCache* pCache) {
  if (pCache == nullptr) return;
  pCache->~AutomatonCache();
  Free(pCache);
}

AutomatonCache* AutomatonFor(const CPattern& compiled, const GrowableArray<Instruction>* pProgram,
                             CMatchContext& context) {
  return CacheFor(compiled, pProgram, context);
}

bool AutomatonServes(const CPattern& compiled, const CMatchContext& context) {
  const AutomatonCache* pCache = context.m_pAutomaton;
  return pCache != nullptr && pCache->bUsable && pCache->nGeneration == compiled.Generation();
}

bool ThreadListDue(const AutomatonCache& cache) {
  return cache.nThreadListBytes != 0;
}

AutomatonResult RunDfa(AutomatonCache& cache, const char* szIn, const char* pEnd,
                       CMatchContext& context, const char** ppszEnd, const Literal* pPrefix,
                       bool bGroups) {
  if (cache.forward.GetDirection() != automaton::LazyDfa::kForward)
    cache.forward.Setup(&cache.view, automaton::LazyDfa::kForward,
                        ForwardBytes(cache.nMaxDfaBytes));
  const AutomatonResult nResult =
      RunDfas(cache, reinterpret_cast<const Byte*>(szIn), reinterpret_cast<const Byte*>(pEnd),
              context, ppszEnd, pPrefix, bGroups);
  if (nResult == AutomatonResult::kNotRun) {
    // A cache too small for this text is likely too small for the next.
    ++cache.nFallbacks;
    cache.nThreadListBytes =
        cache.nMaxDfaBytes > kMinThreadListBytes ? cache.nMaxDfaBytes : kMinThreadListBytes;
  }
  return nResult;
}

AutomatonResult RunThreadList(AutomatonCache& cache, const char* szIn, const char* pEnd,
                              CMatchContext& context, const char** ppszEnd) {
  return RunThreads(cache, reinterpret_cast<const Byte*>(szIn), reinterpret_cast<const Byte*>(pEnd),
                    context, ppszEnd);
}

std::size_t BitStateMaxLength(AutomatonCache& cache) {
  if (!cache.bBitStateReady) cache.bBitStateReady = cache.bitState.Setup(cache.view);
  return cache.bBitStateReady ? cache.bitState.MaxLength() : 0;
}

AutomatonResult RunBitState(AutomatonCache& cache, const char* szIn, const char* pEnd,
                            CMatchContext& context, const char** ppszEnd) {
  const automaton::EngineResult nResult =
      cache.bitState.Run(szIn, pEnd, szIn, automaton::Attempts::kSearch, automaton::Ending::kFirst,
                         &context.m_Match, context.m_pGroups);
  if (nResult == automaton::EngineResult::kNotRun) return AutomatonResult::kNotRun;
  const Byte* const pText = reinterpret_cast<const Byte*>(szIn);
  if (nResult == automaton::EngineResult::kFound)
    return Report(context, true, reinterpret_cast<const Byte*>(context.m_Match.szStart),
                  reinterpret_cast<const Byte*>(context.m_Match.szEnd), ppszEnd);
  // As the backtracker ends: the last attempt, at the last byte, stopped at
  // the terminator; an anchored one where it began.
  if (cache.view.Anchored()) return Report(context, false, pText, pText, ppszEnd);
  const std::size_t nRoom = pEnd != nullptr ? static_cast<std::size_t>(pEnd - szIn) : SIZE_MAX;
  const Byte* const pStop = pText + strnlen(szIn, nRoom);
  return Report(context, false, pStop > pText ? pStop - 1 : pText, pStop, ppszEnd);
}

bool TextFits(AutomatonCache& cache, const char* szFrom, const char* pEnd, std::size_t nBytes) {
  const bool bKnown = cache.pLookedFrom != nullptr && cache.pLookedFrom <= szFrom &&
                      szFrom <= cache.pLookedFrom + cache.nLooked;
  const bool bShort =
      bKnown && cache.pLookedEnd == nullptr &&
      static_cast<std::size_t>(cache.pLookedFrom + cache.nLooked - szFrom) <= nBytes;
  if (!bKnown || bShort) {
    // Twice as far as asked, so that the searches further on answer from
    // this look until half of it is passed.
    const std::size_t nRoom = pEnd != nullptr ? static_cast<std::size_t>(pEnd - szFrom) : SIZE_MAX;
    const std::size_t nWant = nBytes < SIZE_MAX / 2 - 1 ? 2 * nBytes + 2 : SIZE_MAX;
    const std::size_t nLook = nRoom < nWant ? nRoom : nWant;
    const void* const pNul = std::memchr(szFrom, 0, nLook);
    cache.pLookedFrom = szFrom;
    cache.nLooked =
        pNul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(pNul) - szFrom) : nLook;
    cache.pLookedEnd = pNul != nullptr  ? static_cast<const char*>(pNul)
                       : nLook == nRoom ? pEnd
                                        : nullptr;
  }
  return cache.pLookedEnd != nullptr &&
         static_cast<std::size_t>(cache.pLookedEnd - szFrom) <= nBytes;
}

automaton::OnePassScratch* OnePassScratchOf(AutomatonCache& cache) {
  return &cache.onePass;
}

Bool32 MatchByAutomaton(const CPattern& compiled, const char* szIn, const char* pEnd,
                        CMatchContext* pContext, const char** ppszEnd, AutomatonWay nWay) {
  assert(szIn);
  assert(pContext);
  if (szIn == nullptr || pContext == nullptr) return false;
  if (ppszEnd != nullptr) *ppszEnd = nullptr;
  if (!compiled.HasProgram()) {
    pContext->m_nStatus = MATCH_NO_PROGRAM;
    return false;
  }
  if (!pContext->Initialize(static_cast<std::uint32_t>(compiled.m_nSlots), compiled.m_nGroups)) {
    pContext->m_nStatus = MATCH_OUT_OF_MEMORY;
    return false;
  }
  AutomatonResult nResult = AutomatonResult::kNotRun;
  if (AutomatonCache* pCache = CacheFor(compiled, nullptr, *pContext)) {
    if (nWay == AutomatonWay::kDfa && !ThreadListDue(*pCache))
      nResult = RunDfa(*pCache, szIn, pEnd, *pContext, ppszEnd, nullptr, true);
    if (nResult == AutomatonResult::kNotRun)
      nResult = RunThreadList(*pCache, szIn, pEnd, *pContext, ppszEnd);
  }
  if (nResult == AutomatonResult::kNotRun) pContext->m_nStatus = MATCH_NOT_RUN;
  return nResult == AutomatonResult::kFound;
}

namespace {

// Whether the record at pRecord holds a match, by the thread list.
bool RecordMatches(AutomatonCache& cache, const Byte* pRecord, const Byte* pEnd, Byte chSeparator,
                   bool& bRan) {
  automaton::ThreadRun run;
  run.pStart = pRecord;
  run.pBufferEnd = pEnd;
  run.chSeparator = chSeparator;
  run.bOneAttempt = cache.view.Anchored();
  run.bFirstMatch = true;
  const automaton::ThreadOutcome outcome = cache.threads.Run(cache.view, run);
  bRan = outcome.bRan;
  return outcome.bMatched;
}

}  // namespace

std::int64_t ForEachMatchingRecord(const CPattern& compiled, CMatchContext& context,
                                   const char* pBegin, const char* pEnd, char chSeparator,
                                   RecordCallback onRecord, void* pUser, bool bThreadList,
                                   bool bWhole, const GrowableArray<Instruction>* pProgram) {
  assert(pBegin && pEnd && pBegin <= pEnd && onRecord);
  if (pBegin == nullptr || pEnd == nullptr || pBegin > pEnd || onRecord == nullptr ||
      !compiled.HasProgram())
    return -1;
  // The cache's view holds the program's full test, built once.
  AutomatonCache* pCache = CacheFor(compiled, pProgram, context);
  if (pCache == nullptr) return -1;
  // The forward DFA serves records whole or not, as the last search asked;
  // the thread list does not serve them whole.
  const automaton::LazyDfa::Direction nWanted =
      bWhole ? automaton::LazyDfa::kWhole : automaton::LazyDfa::kForward;
  if (pCache->forward.GetDirection() != nWanted)
    pCache->forward.Setup(&pCache->view, nWanted, ForwardBytes(pCache->nMaxDfaBytes));
  if (bWhole) bThreadList = false;
  const Byte* p = reinterpret_cast<const Byte*>(pBegin);
  const Byte* const pLast = reinterpret_cast<const Byte*>(pEnd);
  const Byte chEnd = static_cast<Byte>(chSeparator);
  std::int64_t nReported = 0;
  bool bDfa = pCache->nThreadListBytes == 0;
  if (!bDfa && !bThreadList) return -1;
  while (p < pLast) {
    const Byte* pRecord;
    const Byte* pRecordEnd;
    if (bDfa) {
      const automaton::RecordScan scan = pCache->forward.ScanRecords(p, pLast, chEnd);
      if (scan.bDone) {
        if (scan.pRecord == nullptr) break;
        pRecord = scan.pRecord;
        pRecordEnd = scan.pRecordEnd;
      } else {
        // The cache is too small for these records: the thread list takes the rest.
        ++pCache->nFallbacks;
        if (!bThreadList) return -1;
        bDfa = false;
        p = scan.pRecord;
        continue;
      }
    } else {
      bool bRan = false;
      const bool bMatched = RecordMatches(*pCache, p, pLast, chEnd, bRan);
      if (!bRan) return -1;
      pRecord = p;
      pRecordEnd = automaton::RecordEnd(p, pLast, chEnd);
      if (!bMatched) {
        p = pRecordEnd < pLast ? pRecordEnd + 1 : pLast;
        continue;
      }
    }
    ++nReported;
    if (!onRecord(pUser, reinterpret_cast<const char*>(pRecord),
                  static_cast<std::size_t>(pRecordEnd - pRecord)))
      break;
    p = pRecordEnd < pLast ? pRecordEnd + 1 : pLast;
  }
  return nReported;
}

const char* FindMatchingRecord(const CPattern& compiled, CMatchContext& context, const char* pBegin,
                               const char* pEnd, char chSeparator, std::size_t* pnLength,
                               bool* pbRan, bool bThreadList, bool bWhole,
                               const GrowableArray<Instruction>* pProgram) {
  struct First {
    const char* pRecord = nullptr;
    std::size_t nLength = 0;
  } first;
  auto keep = [](void* pUser, const char* pRecord, std::size_t nLength) {
    *static_cast<First*>(pUser) = {pRecord, nLength};
    return false;
  };
  const std::int64_t nFound = ForEachMatchingRecord(compiled, context, pBegin, pEnd, chSeparator,
                                                    keep, &first, bThreadList, bWhole, pProgram);
  if (pbRan != nullptr) *pbRan = nFound >= 0;
  if (pnLength != nullptr) *pnLength = first.nLength;
  return first.pRecord;
}

AutomatonStats GetAutomatonStats(const CMatchContext& context) {
  AutomatonStats stats;
  const AutomatonCache* pCache = context.m_pAutomaton;
  if (pCache == nullptr) return stats;
  stats.nGeneration = pCache->nGeneration;
  stats.nDfaBytes = pCache->forward.Bytes() + pCache->reverse.Bytes();
  stats.nClears = pCache->forward.Clears() + pCache->reverse.Clears();
  stats.nFallbacks = pCache->nFallbacks;
  stats.nShuffleBuilds = pCache->forward.ShuffleBuilds();
  return stats;
}

}  // namespace pattern
