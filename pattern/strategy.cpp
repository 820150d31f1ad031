#include "pattern/strategy.h"

#include <cassert>
#include <cstring>

#include "pattern/automaton.h"
#include "pattern/backtracker.h"
#include "pattern/bit_state.h"
#include "pattern/plan.h"
#include "pattern/text_scan.h"

namespace pattern {
namespace {

using Byte = unsigned char;

// Below this many bytes a text does not repay a set-up that costs about as
// much as compiling: the plan, derived only by a pattern's second search of
// such texts, and the DFAs, which leave them to the backtracker.
constexpr std::size_t kLongText = 256;

// Most short texts end within this many bytes, where a call costs more than
// a loop; once the automaton serves the program, it takes every text that
// is at least this long.
constexpr std::size_t kFirstLook = 16;

// How often short texts of a program held no match lately, out of
// kFullScore, that makes ruling them out by the DFA first worth its cost.
constexpr std::uint32_t kFullScore = 1024;
constexpr std::uint32_t kAutomatonScore = kFullScore / 4;

// A thread list over a larger program can hold so many threads per byte
// that the backtracker, which follows one path at a time, is faster: a
// search of 1 MiB for 1,000 words, 14,000 records, took it 24 s against the
// backtracker's 0.4 s and the DFA's 0.26 s. Such a program runs on the DFAs
// while their cache serves it, and else on the backtracker.
constexpr std::size_t kMaxThreadListRecords = 10000;

bool ThreadListServes(const CPattern& compiled) {
  return compiled.m_Instructions.GetCount() <= kMaxThreadListRecords;
}

// The bytes every match holds must be this many before looking for them
// among records pays: a single byte turns up in too many records, unless
// the pattern is anchored, when the DFA spends a step or two and a look for
// the separator on each record.
std::size_t MinRequired(const CPattern& compiled) {
  return compiled.IsAnchored() ? 1 : 2;
}

// The bytes a record search passes before it judges whether a single
// required byte picks out few enough records.
constexpr std::size_t kWatchedBytes = 65536;

enum class Way {
  kLiteral,            // the pattern is its literal: the vector scan finds the match
  kOnePass,            // one attempt, with its groups, by the one-pass matcher
  kBacktracker,        // the program needs backtracking, or the context keeps the automaton off
  kBacktrackerScored,  // a short text, whose outcome is scored
  kAutomaton,          // a long text, or one the context's automaton already serves
  kAutomatonScored,    // a short text, by the DFA first since short texts missed lately
};

// The program the automaton runs: the plan's, where there is one, whose
// rewrites (a prefix tree of words, above all) keep its states small.
const GrowableArray<Instruction>* RunProgramOf(const Plan* pPlan) {
  return pPlan != nullptr ? &pPlan->program : nullptr;
}

// The one-pass tables for the request's ending.
const automaton::OnePass& OnePassOf(const Plan* pPlan, const SearchRequest& request) {
  return request.nKind == SearchKind::kWhole ? pPlan->onePassWhole : pPlan->onePass;
}

// The bytes of the text from p, up to n of them, before its end.
std::size_t LengthUpTo(const char* p, const char* pEnd, std::size_t n) {
  const std::size_t nRoom = pEnd != nullptr ? static_cast<std::size_t>(pEnd - p) : SIZE_MAX;
  const std::size_t nLook = nRoom < n ? nRoom : n;
  // memchr stops at the first NUL, so nothing behind it is read.
  const void* pNul = std::memchr(p, 0, nLook);
  return pNul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(pNul) - p) : nLook;
}

// Whether this search may run on the automaton: a leftmost search, where
// the context allows it, of a program the compiler's flags do not rule out.
// Whether it can run as one is asked once the automaton would be chosen,
// since finding out walks the program.
bool MayUseAutomaton(const CPattern& compiled, const SearchRequest& request,
                     const CMatchContext& context) {
  const ProgramFacts& facts = compiled.Facts();
  return request.nKind == SearchKind::kLeftmost && context.m_bAutomaton &&
         !facts.bHasBackReference && facts.nNegations == 0 && !facts.bOptionalOverEmpty;
}

bool UsesAutomaton(const CPattern& compiled, const SearchRequest& request,
                   const CMatchContext& context) {
  return MayUseAutomaton(compiled, request, context) && compiled.CanRunAsAutomaton();
}

// A long text goes to the DFAs; a short one to the backtracker, which finds
// a match at least as fast, unless many short texts of the program held
// none lately, which the backtracker proves only by trying every path and
// the DFA in one pass.
Way ChooseWay(const CPattern& compiled, const Plan* pPlan, const SearchRequest& request,
              const CMatchContext& context) {
  const bool bLeftmost = request.nKind == SearchKind::kLeftmost;
  if (bLeftmost && pPlan != nullptr && pPlan->bLiteralOnly) return Way::kLiteral;
  // A search of one attempt, with its groups, in one pass; but for a long
  // text where several threads may go on at a byte, which the DFA reads
  // faster, when it needs no groups or finds no match.
  if (context.m_bAutomaton && pPlan != nullptr && (!bLeftmost || compiled.IsAnchored())) {
    const automaton::OnePass& tables = OnePassOf(pPlan, request);
    if (tables.Built() && (!bLeftmost || tables.OnePath() ||
                           LengthUpTo(request.szFrom, request.pEnd, kLongText) < kLongText))
      return Way::kOnePass;
  }
  if (!MayUseAutomaton(compiled, request, context)) return Way::kBacktracker;
  // Most short texts end within the first look, and the rest of the look
  // is saved once the automaton serves the program.
  const char* const szFrom = request.szFrom;
  Way nWay = Way::kBacktrackerScored;
  if (LengthUpTo(szFrom, request.pEnd, kFirstLook) == kFirstLook &&
      (AutomatonServes(compiled, context) ||
       LengthUpTo(szFrom, request.pEnd, kLongText) == kLongText))
    nWay = Way::kAutomaton;
  else if (context.m_nScoredGeneration == compiled.Generation() &&
           context.m_nMissScore >= kAutomatonScore)
    nWay = Way::kAutomatonScored;
  if (nWay != Way::kBacktrackerScored && !compiled.CanRunAsAutomaton()) return Way::kBacktracker;
  return nWay;
}

// Scores a short text's outcome, a miss counting towards the DFA.
void Score(const CPattern& compiled, CMatchContext& context, bool bMiss) {
  if (context.m_nScoredGeneration != compiled.Generation()) {
    context.m_nScoredGeneration = compiled.Generation();
    context.m_nMissScore = 0;
  }
  context.m_nMissScore =
      context.m_nMissScore - context.m_nMissScore / 8 + (bMiss ? kFullScore / 8 : 0);
}

// The one-pass matcher's attempt at szAt, which fills the context as a
// search does; kNotRun where a scratch it needs cannot be had.
AutomatonResult RunOnePass(const CPattern& compiled, const Plan* pPlan,
                           const automaton::OnePass& tables, const SearchRequest& request,
                           const char* szAt, CMatchContext& context, const char** ppszEnd) {
  automaton::OnePassScratch* pScratch = nullptr;
  if (tables.NeedsScratch()) {
    AutomatonCache* const pCache = AutomatonFor(compiled, RunProgramOf(pPlan), context);
    if (pCache == nullptr) return AutomatonResult::kNotRun;
    pScratch = OnePassScratchOf(*pCache);
  }
  const automaton::EngineResult nResult =
      tables.Run(pScratch, request.szText, request.pEnd, szAt, &context.m_Match, context.m_pGroups);
  if (nResult == automaton::EngineResult::kNotRun) return AutomatonResult::kNotRun;
  const bool bFound = nResult == automaton::EngineResult::kFound;
  // Like any search of one attempt that finds nothing, it says it stopped
  // where the attempt began.
  if (!bFound) context.m_Match = {szAt, szAt};
  if (ppszEnd != nullptr) *ppszEnd = context.m_Match.szEnd;
  context.m_nStatus = bFound ? MATCH_FOUND : MATCH_NONE;
  return bFound ? AutomatonResult::kFound : AutomatonResult::kNone;
}

// Whether the bytes every match holds, looked for by the vector scan, are
// absent from the text; then the search ends as its last attempt would, and
// no byte need be read again.
bool RequiredAbsent(const CPattern& compiled, const Plan* pPlan, const SearchRequest& request,
                    CMatchContext& context, const char** ppszEnd) {
  if (pPlan == nullptr || pPlan->required.nLength == 0) return false;
  const Byte* const pText = reinterpret_cast<const Byte*>(request.szFrom);
  const Byte* pStop = pText;
  if (FindInText(pPlan->required, pText, reinterpret_cast<const Byte*>(request.pEnd), &pStop) !=
      nullptr)
    return false;
  const Byte* const pLast = compiled.IsAnchored() || pStop == pText ? pText : pStop - 1;
  context.m_Match = {reinterpret_cast<const char*>(pLast), reinterpret_cast<const char*>(pStop)};
  if (ppszEnd != nullptr) *ppszEnd = context.m_Match.szEnd;
  context.m_nStatus = MATCH_NONE;
  return true;
}

// How the automaton's search came out, and where it could not serve,
// whether the backtracker is to remember every arrival that failed.
struct AutomatonRun {
  AutomatonResult nResult;
  bool bMemosFromTheStart;
};

// The DFAs, with the groups of a match from its start by the one-pass
// matcher where it serves. Where the DFAs' cache is too small for the text,
// or was lately: the bounded backtracker for a short text; then the
// backtracker remembering every arrival that failed, where its memos fit,
// which keeps the search linear and beats the thread list; the thread list
// last, for a program small enough for it.
AutomatonRun RunAutomaton(const CPattern& compiled, const Plan* pPlan, const SearchRequest& request,
                          CMatchContext& context, const char** ppszEnd) {
  AutomatonCache* const pCache = AutomatonFor(compiled, RunProgramOf(pPlan), context);
  if (pCache == nullptr) return {AutomatonResult::kNotRun, false};
  if (RequiredAbsent(compiled, pPlan, request, context, ppszEnd))
    return {AutomatonResult::kNone, false};
  if (!ThreadListDue(*pCache)) {
    // The DFA skips to a literal prefix by the vector scan, and stays linear
    // where attempts at a frequent prefix would backtrack over the same bytes.
    const Literal* const pPrefix =
        pPlan != nullptr && pPlan->prefix.nLength >= 2 ? &pPlan->prefix : nullptr;
    const bool bOnePass = pPlan != nullptr && pPlan->onePass.Built() && context.m_nGroups != 0;
    AutomatonResult nResult =
        RunDfa(*pCache, request.szFrom, request.pEnd, context, ppszEnd, pPrefix, !bOnePass);
    if (nResult == AutomatonResult::kFound && bOnePass) {
      const char* const szEnd = context.m_Match.szEnd;
      nResult = RunOnePass(compiled, pPlan, pPlan->onePass, request, context.m_Match.szStart,
                           context, ppszEnd);
      assert(nResult == AutomatonResult::kFound && context.m_Match.szEnd == szEnd);
      if (nResult != AutomatonResult::kFound || context.m_Match.szEnd != szEnd)
        return {AutomatonResult::kNotRun, false};
    }
    if (nResult != AutomatonResult::kNotRun) return {nResult, false};
  }
  const char* const szFrom = request.szFrom;
  const std::size_t nRecords = compiled.m_Instructions.GetCount();
  const std::size_t nBitStateBytes = automaton::BitState::kMaxBits / nRecords;
  if (BitStateFits(*pCache, LengthUpTo(szFrom, request.pEnd, nBitStateBytes + 1))) {
    const AutomatonResult nResult = RunBitState(*pCache, szFrom, request.pEnd, context, ppszEnd);
    if (nResult != AutomatonResult::kNotRun) return {nResult, false};
  }
  // The memos take a bit for each memo point, fewer than the records, and
  // each byte.
  const std::size_t nMemoBytes = context.m_nMaxMemoBytes / nRecords * 8;
  if (context.m_bMemoize && LengthUpTo(szFrom, request.pEnd, nMemoBytes + 1) <= nMemoBytes)
    return {AutomatonResult::kNotRun, true};
  if (!ThreadListServes(compiled)) return {AutomatonResult::kNotRun, false};
  return {RunThreadList(*pCache, szFrom, request.pEnd, context, ppszEnd), false};
}

// A pattern that is its literal matches where the literal first occurs;
// finding none, it ends as the last attempt would have.
Bool32 MatchLiteral(const Literal& literal, const SearchRequest& request, CMatchContext& context,
                    const char** ppszEnd) {
  const Byte* const pText = reinterpret_cast<const Byte*>(request.szFrom);
  const Byte* const pEnd = reinterpret_cast<const Byte*>(request.pEnd);
  const Byte* pStop = pText;
  const Byte* const pFound =
      ByteOf(pText, pEnd) == 0 ? nullptr : FindInText(literal, pText, pEnd, &pStop);
  const auto bound = [](const Byte* p) { return reinterpret_cast<const char*>(p); };
  if (pFound != nullptr) {
    context.m_Match = {bound(pFound), bound(pFound + literal.nLength)};
    context.m_nStatus = MATCH_FOUND;
  } else {
    context.m_Match = {bound(pStop == pText ? pStop : pStop - 1), bound(pStop)};
    context.m_nStatus = MATCH_NONE;
  }
  if (ppszEnd != nullptr) *ppszEnd = context.m_Match.szEnd;
  return pFound != nullptr;
}

}  // namespace

bool PlanDue(const SearchRequest& request) {
  return LengthUpTo(request.szFrom, request.pEnd, kLongText) == kLongText;
}

Bool32 Search(const CPattern& compiled, const Plan* pPlan, const SearchRequest& request,
              CMatchContext& context, const char** ppszEnd) {
  const char* const szFrom = request.szFrom;
  // Behind the text's start a '^' never holds, and a search makes no
  // attempt at the end of a non-empty text.
  if (szFrom != request.szText &&
      (compiled.IsAnchored() || (request.nKind == SearchKind::kLeftmost &&
                                 ByteOf(reinterpret_cast<const Byte*>(szFrom),
                                        reinterpret_cast<const Byte*>(request.pEnd)) == 0))) {
    context.m_Match = {szFrom, szFrom};
    if (ppszEnd != nullptr) *ppszEnd = szFrom;
    context.m_nStatus = MATCH_NONE;
    return false;
  }
  const Way nWay = ChooseWay(compiled, pPlan, request, context);
  if (nWay == Way::kLiteral) return MatchLiteral(pPlan->prefix, request, context, ppszEnd);
  if (nWay == Way::kOnePass) {
    // A long text is first looked through for the bytes a match needs, at
    // the vector scan's speed, many times the one-pass matcher's.
    if (request.nKind == SearchKind::kLeftmost && PlanDue(request) &&
        RequiredAbsent(compiled, pPlan, request, context, ppszEnd))
      return false;
    const AutomatonResult nResult =
        RunOnePass(compiled, pPlan, OnePassOf(pPlan, request), request, szFrom, context, ppszEnd);
    if (nResult != AutomatonResult::kNotRun) return nResult == AutomatonResult::kFound;
  }
  bool bMemosFromTheStart = false;
  if (nWay == Way::kAutomaton || nWay == Way::kAutomatonScored) {
    const AutomatonRun run = RunAutomaton(compiled, pPlan, request, context, ppszEnd);
    if (run.nResult != AutomatonResult::kNotRun) {
      if (nWay == Way::kAutomatonScored)
        Score(compiled, context, run.nResult == AutomatonResult::kNone);
      return run.nResult == AutomatonResult::kFound;
    }
    bMemosFromTheStart = run.bMemosFromTheStart;
  }
  const Memos nMemos = !context.m_bMemoize || !compiled.IsMemoizable() ? Memos::kOff
                       : bMemosFromTheStart                            ? Memos::kFromTheStart
                                                                       : Memos::kOnceItBacktracks;
  const Bool32 bFound = Backtrack(compiled, pPlan, request, nMemos, context, ppszEnd);
  if (nWay != Way::kBacktracker && nWay != Way::kAutomaton &&
      (context.m_nStatus == MATCH_FOUND || context.m_nStatus == MATCH_NONE))
    Score(compiled, context, !bFound);
  return bFound;
}

namespace {

struct Records {
  const char* pEnd;
  char chSeparator;

  const char* StartOf(const char* pBegin, const char* p) const {
    const void* pLast = memrchr(pBegin, chSeparator, static_cast<std::size_t>(p - pBegin));
    return pLast != nullptr ? static_cast<const char*>(pLast) + 1 : pBegin;
  }
  const char* EndOf(const char* p) const {
    const void* pFound = std::memchr(p, chSeparator, static_cast<std::size_t>(pEnd - p));
    return pFound != nullptr ? static_cast<const char*>(pFound) : pEnd;
  }
  // Where the record after the one that ends at pRecordEnd begins.
  const char* Next(const char* pRecordEnd) const {
    return pRecordEnd < pEnd ? pRecordEnd + 1 : pEnd;
  }
};

bool Holds(const Literal& literal, unsigned char c) {
  for (std::size_t i = 0; i < literal.nLength; ++i)
    if (literal.bytes[i] == c) return true;
  return false;
}

}  // namespace

// The plan's bytes pick out the records worth a look where it has them, and
// the automaton's forward DFA decides each record in one pass.
Bool32 SearchRecords(const CPattern& compiled, const Plan* pPlan, const RecordRequest& request,
                     CMatchContext& context, const char** ppRecord, std::size_t* pnLength) {
  const char* const pBegin = request.pBegin;
  const char* const pEnd = request.pEnd;
  const char chSeparator = request.chSeparator;
  const bool bWhole = request.bWhole;
  context.m_nStatus = MATCH_NOT_RUN;
  if (!context.m_bAutomaton || !compiled.CanRunAsAutomaton()) return false;
  const Records records = {pEnd, chSeparator};
  auto found = [&](const char* pRecord, const char* pRecordEnd) {
    *ppRecord = pRecord;
    *pnLength = static_cast<std::size_t>(pRecordEnd - pRecord);
    context.m_nStatus = MATCH_FOUND;
    return true;
  };
  auto none = [&] {
    context.m_nStatus = MATCH_NONE;
    return false;
  };
  const unsigned char chEnd = static_cast<unsigned char>(chSeparator);

  // A pattern that is its literal matches in the record that holds the
  // literal's first occurrence, unless a NUL ends the record's text before it.
  if (!bWhole && pPlan != nullptr && pPlan->bLiteralOnly && !Holds(pPlan->prefix, chEnd) &&
      !Holds(pPlan->prefix, 0)) {
    for (const char* p = pBegin; p < pEnd;) {
      const char* const pFound = reinterpret_cast<const char*>(
          FindLiteralIn(pPlan->prefix, reinterpret_cast<const unsigned char*>(p),
                        reinterpret_cast<const unsigned char*>(pEnd)));
      if (pFound == pEnd) break;
      const char* const pRecord = records.StartOf(p, pFound);
      const char* const pRecordEnd = records.EndOf(pFound);
      if (chSeparator == '\0' ||
          std::memchr(pRecord, 0, static_cast<std::size_t>(pFound - pRecord)) == nullptr)
        return found(pRecord, pRecordEnd);
      p = records.Next(pRecordEnd);
    }
    return none();
  }

  // Only the records that hold the required bytes go to the DFA. A single
  // byte is often common: it picks the records while those without it are
  // more than half, by their bytes, of those passed, and then the DFA reads
  // the rest of the buffer.
  std::size_t nLength = 0;
  bool bRan = false;
  const char* pFrom = pBegin;
  const std::size_t nRequired = pPlan != nullptr ? pPlan->required.nLength : 0;
  if (nRequired > 0) {
    const bool bWatched = nRequired < MinRequired(compiled);
    std::size_t nWithout = 0;
    std::size_t nWith = 0;
    for (; pFrom < pEnd;) {
      const char* const pFound = reinterpret_cast<const char*>(
          FindLiteralIn(pPlan->required, reinterpret_cast<const unsigned char*>(pFrom),
                        reinterpret_cast<const unsigned char*>(pEnd)));
      if (pFound == pEnd) return none();
      const char* const pRecord = records.StartOf(pFrom, pFound);
      const char* const pRecordEnd = records.EndOf(pFound);
      const char* const pNext = records.Next(pRecordEnd);
      nWithout += static_cast<std::size_t>(pRecord - pFrom);
      nWith += static_cast<std::size_t>(pNext - pRecord);
      if (bWatched && nWith + nWithout >= kWatchedBytes && nWith >= nWithout) {
        pFrom = pRecord;
        break;
      }
      if (FindMatchingRecord(compiled, context, pRecord, pNext, chSeparator, &nLength, &bRan,
                             ThreadListServes(compiled), bWhole, RunProgramOf(pPlan)) != nullptr)
        return found(pRecord, pRecordEnd);
      if (!bRan) return false;
      pFrom = pNext;
    }
    if (pFrom >= pEnd) return none();
  }

  const char* const pRecord =
      FindMatchingRecord(compiled, context, pFrom, pEnd, chSeparator, &nLength, &bRan,
                         ThreadListServes(compiled), bWhole);
  if (!bRan) return false;
  if (pRecord == nullptr) return none();
  return found(pRecord, pRecord + nLength);
}

std::string DescribeWays(const CPattern& compiled, const Plan* pPlan) {
  const std::string backtracking =
      compiled.IsMemoizable() ? "backtracking, memoized once it backtracks much" : "backtracking";
  std::string text;
  if (pPlan != nullptr && pPlan->bLiteralOnly)
    text += "match: finding the literal by the vector scan\n";
  const CMatchContext context;
  const SearchRequest search = {"", "", nullptr, SearchKind::kLeftmost};
  if (pPlan == nullptr || !pPlan->bLiteralOnly) {
    if (UsesAutomaton(compiled, search, context)) {
      text += "match: by the lazy DFA for a text of " + std::to_string(kLongText) +
              " bytes or more, and of " + std::to_string(kFirstLook) +
              " or more once the context's automaton serves the program; " +
              (ThreadListServes(compiled) ? "by the thread list" : "backtracking") +
              " for a while once a text was too much for the DFA's cache\n";
      text += "match: else " + backtracking +
              ", or by the DFA first once about a quarter of the short texts lately held no "
              "match\n";
    } else {
      text += "match: " + backtracking + "\n";
    }
  }
  text += "match at a place or of the whole text: " + backtracking + "\n";
  if (!context.m_bAutomaton || !compiled.CanRunAsAutomaton()) {
    text += "records: one by one, since the program needs backtracking\n";
  } else if (pPlan != nullptr && pPlan->bLiteralOnly) {
    text += "records: the one that holds the literal, by the vector scan\n";
  } else if (pPlan != nullptr && pPlan->required.nLength >= MinRequired(compiled)) {
    text += "records: those that hold the required bytes, each by the forward DFA\n";
  } else if (pPlan != nullptr && pPlan->required.nLength > 0) {
    text +=
        "records: those that hold the required byte, each by the forward DFA, while they "
        "are fewer than those without it; then by the forward DFA over the buffer\n";
  } else {
    text += "records: by the forward DFA over the buffer\n";
  }
  return text;
}

}  // namespace pattern
