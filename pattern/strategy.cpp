#include "pattern/strategy.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string_view>

#include "pattern/automaton.h"
#include "pattern/backtracker.h"
#include "pattern/bit_state.h"
#include "pattern/bytes.h"
#include "pattern/plan.h"
#include "pattern/set_program.h"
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
  kOnePassScored,      // the same for a short text, whose outcome is scored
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

// Whether many short texts of the program held no match lately.
bool MissedLately(const CPattern& compiled, const CMatchContext& context) {
  return context.m_nScoredGeneration == compiled.Generation() &&
         context.m_nMissScore >= kAutomatonScore;
}

// A long text goes to the DFAs; a short one to the backtracker, which finds
// a match at least as fast, unless many short texts of the program held
// none lately, which the backtracker proves only by trying every path and
// the DFA in one pass.
Way ChooseWay(const CPattern& compiled, const Plan* pPlan, const SearchRequest& request,
              const CMatchContext& context) {
  const bool bLeftmost = request.nKind == SearchKind::kLeftmost;
  if (bLeftmost && pPlan != nullptr && pPlan->bLiteralOnly) return Way::kLiteral;
  // A search of one attempt, with its groups, in one pass. Where several
  // threads may go on at a byte the DFA reads faster, and takes a long
  // text, or a short one once short texts missed lately.
  if (context.m_bAutomaton && pPlan != nullptr && (!bLeftmost || compiled.IsAnchored())) {
    const automaton::OnePass& tables = OnePassOf(pPlan, request);
    if (tables.Built()) {
      if (!bLeftmost || tables.OnePath()) return Way::kOnePass;
      // A text shorter than the first look ends as soon in either.
      const std::size_t nLength = LengthUpTo(request.szFrom, request.pEnd, kLongText);
      if (nLength < kLongText && (nLength < kFirstLook || !MissedLately(compiled, context) ||
                                  !UsesAutomaton(compiled, request, context)))
        return Way::kOnePassScored;
    }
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
  else if (MissedLately(compiled, context))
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
  const std::size_t nBitStateBytes = BitStateMaxLength(*pCache);
  if (nBitStateBytes != 0 && TextFits(*pCache, szFrom, request.pEnd, nBitStateBytes)) {
    const AutomatonResult nResult = RunBitState(*pCache, szFrom, request.pEnd, context, ppszEnd);
    if (nResult != AutomatonResult::kNotRun) return {nResult, false};
  }
  // The memos take a bit for each memo point, fewer than the records, and
  // each byte.
  const std::size_t nMemoBytes = context.m_nMaxMemoBytes / compiled.m_Instructions.GetCount() * 8;
  if (context.m_bMemoize && TextFits(*pCache, szFrom, request.pEnd, nMemoBytes))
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
  if (nWay == Way::kOnePass || nWay == Way::kOnePassScored) {
    // The text is first looked through for the bytes a match needs, at the
    // vector scan's speed, many times the one-pass matcher's, as the
    // backtracker's search does.
    if (request.nKind == SearchKind::kLeftmost &&
        RequiredAbsent(compiled, pPlan, request, context, ppszEnd))
      return false;
    const AutomatonResult nResult =
        RunOnePass(compiled, pPlan, OnePassOf(pPlan, request), request, szFrom, context, ppszEnd);
    if (nResult != AutomatonResult::kNotRun) {
      if (nWay == Way::kOnePassScored) Score(compiled, context, nResult == AutomatonResult::kNone);
      return nResult == AutomatonResult::kFound;
    }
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
  // Memos chosen for a text that was taken to fit may still run out.
  if (nMemos == Memos::kFromTheStart && context.m_nStatus == MATCH_MEMO_LIMIT &&
      ThreadListServes(compiled)) {
    AutomatonCache* const pCache = AutomatonFor(compiled, RunProgramOf(pPlan), context);
    const AutomatonResult nResult =
        pCache != nullptr ? RunThreadList(*pCache, szFrom, request.pEnd, context, ppszEnd)
                          : AutomatonResult::kNotRun;
    if (nResult != AutomatonResult::kNotRun) return nResult == AutomatonResult::kFound;
  }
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
  const bool bOnePass = pPlan != nullptr && pPlan->onePass.Built();
  const bool bOnePassFirst = bOnePass && compiled.IsAnchored();
  const std::string missed = "about a quarter of the short texts lately held no match";
  if (bOnePassFirst && pPlan->onePass.OnePath()) {
    text += "match: by the one-pass matcher\n";
  } else if (pPlan == nullptr || !pPlan->bLiteralOnly) {
    if (UsesAutomaton(compiled, search, context)) {
      text +=
          "match: by the lazy DFA for a text of " + std::to_string(kLongText) + " bytes or more";
      if (!bOnePassFirst)
        text += ", and of " + std::to_string(kFirstLook) +
                " or more once the context's automaton serves the program";
      if (bOnePass) text += ", with the groups of its match by the one-pass matcher";
      text +=
          "; where the DFA's cache is too small for the text, or was lately: bit-state "
          "backtracking for a short text, else backtracking memoized from the start where its "
          "memos fit, else " +
          (ThreadListServes(compiled) ? std::string("the thread list") : backtracking) + "\n";
      text += "match: else " +
              (bOnePassFirst ? "by the one-pass matcher, or by the DFA first for a text of " +
                                   std::to_string(kFirstLook) + " bytes or more once "
                             : backtracking + ", or by the DFA first once ") +
              missed + "\n";
    } else if (bOnePassFirst) {
      text += "match: by the one-pass matcher for a text of fewer than " +
              std::to_string(kLongText) + " bytes, else " + backtracking + "\n";
    } else {
      text += "match: " + backtracking + "\n";
    }
  }
  text +=
      "match at a place: " + (bOnePass ? std::string("by the one-pass matcher") : backtracking) +
      "\n";
  text += "match of the whole text: " +
          (pPlan != nullptr && pPlan->onePassWhole.Built() ? std::string("by the one-pass matcher")
                                                           : backtracking) +
          "\n";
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

// The pattern set. Its parts find where a match may start, each in one
// pass: the literal sets, the unanchored union's DFAs, the anchored union's
// at the text's start, and the patterns that stand alone, each by its own
// search. At the leftmost of those starts, each pattern that can begin
// there gives its own match, by its own program; the longest wins. With
// the automaton or the plan kept off, each pattern is searched alone.
namespace {

const Byte* BytesOf(const char* p) {
  return reinterpret_cast<const Byte*>(p);
}

const char* CharsOf(const Byte* p) {
  return reinterpret_cast<const char*>(p);
}

// One pattern's own search of the request's text from szAt on, or at szAt.
Bool32 PatternFrom(const CPattern& compiled, const SearchRequest& request, const char* szAt,
                   bool bAt, CMatchContext& context) {
  if (request.pEnd == nullptr)
    return bAt ? compiled.MatchAt(request.szText, szAt, &context)
               : compiled.MatchFrom(request.szText, szAt, &context);
  const std::string_view text(request.szText,
                              static_cast<std::size_t>(request.pEnd - request.szText));
  const std::size_t nAt = static_cast<std::size_t>(szAt - request.szText);
  return bAt ? compiled.MatchAt(text, nAt, &context) : compiled.MatchFrom(text, nAt, &context);
}

// A match's end within the text: one that consumed the terminator of a
// NUL-terminated text ends one past it.
const char* EndWithin(const MatchGroup& match) {
  return match.szEnd > match.szStart && match.szEnd[-1] == '\0' ? match.szEnd - 1 : match.szEnd;
}

// The winner among the matches at one start: the longest, then the lowest
// index; and the pattern whose match the context holds.
struct SetWinner {
  static constexpr std::uint32_t kNone = UINT32_MAX;
  std::uint32_t nPattern = kNone;
  std::size_t nLength = 0;
  bool bLiteral = false;  // a whole literal without groups: its length says its match
  std::uint32_t nHeld = kNone;

  void Offer(std::uint32_t nOffered, std::size_t nOfferedLength, bool bOfferedLiteral = false) {
    if (nPattern == kNone || nOfferedLength > nLength ||
        (nOfferedLength == nLength && nOffered < nPattern)) {
      nPattern = nOffered;
      nLength = nOfferedLength;
      bLiteral = bOfferedLiteral;
    }
  }
};

// Pattern nPattern's own match at szAt, offered to the winner. False where
// its search failed.
bool OfferPatternAt(const SetProgram& set, std::uint32_t nPattern, const SearchRequest& request,
                    const char* szAt, CMatchContext& context, SetWinner& winner) {
  if (PatternFrom(*set.pPatterns[nPattern], request, szAt, true, context)) {
    winner.nHeld = nPattern;
    winner.Offer(nPattern, static_cast<std::size_t>(EndWithin(context.m_Match) - szAt));
    return true;
  }
  winner.nHeld = SetWinner::kNone;
  return context.m_nStatus == MATCH_NONE;
}

// Whether the whole literal that ends at pAfter is its pattern's match:
// where a negation follows it, its test passes no byte there, nor the
// text's end.
bool LiteralMatches(const LiteralPart& part, const SetLiteral& literal, const Byte* pAfter,
                    const Byte* pEnd) {
  if (literal.pNotFollowedBy == nullptr) return true;
  const Byte c = ByteOf(pAfter, pEnd);
  return !automaton::TestAccepts(*literal.pNotFollowedBy, part.set.Folds() ? FoldCase(c) : c);
}

// The literals of the part that occur at szAt, each its pattern's match or
// where its pattern's match is sought; with bAny, only until one matches.
bool OfferLiteralsAt(const SetProgram& set, const LiteralPart& part, const SearchRequest& request,
                     const char* szAt, CMatchContext& context, SetWinner& winner,
                     bool bAny = false) {
  LiteralsAt at = request.pEnd == nullptr
                      ? LiteralsAt(part.set, BytesOf(szAt))
                      : LiteralsAt(part.set, BytesOf(szAt), BytesOf(request.pEnd));
  for (std::uint32_t nLiteral = 0;
       !(bAny && winner.nPattern != SetWinner::kNone) && at.Next(nLiteral);) {
    const SetLiteral& literal = part.literals[nLiteral];
    const std::size_t nLength = part.set.Length(nLiteral);
    if (!literal.bWhole) {
      if (!OfferPatternAt(set, literal.nPattern, request, szAt, context, winner)) return false;
    } else if (LiteralMatches(part, literal, BytesOf(szAt) + nLength, BytesOf(request.pEnd))) {
      winner.Offer(literal.nPattern, nLength, true);
    }
  }
  return true;
}

// The patterns of the union whose match can begin with the byte at szAt.
bool OfferUnionAt(const SetProgram& set, const UnionPart& part, const SearchRequest& request,
                  const char* szAt, CMatchContext& context, SetWinner& winner) {
  const Byte c = ByteOf(BytesOf(szAt), BytesOf(request.pEnd));
  for (const std::uint32_t* p = part.candidates.Begin(c); p != part.candidates.End(c); ++p)
    if (!OfferPatternAt(set, *p, request, szAt, context, winner)) return false;
  return true;
}

// The first position from the request's start, and before pLimit where it
// is not null, where a literal of the part begins its pattern's match; null
// where there is none. The matches there go to atStart, unless every
// literal is a whole pattern, when finding it is all. False where a
// pattern's search failed.
bool LiteralStart(const SetProgram& set, const LiteralPart& part, const SearchRequest& request,
                  const char* pLimit, CMatchContext& context, const char*& pStart,
                  SetWinner& atStart) {
  pStart = nullptr;
  const Byte* p = BytesOf(request.szFrom);
  const Byte* const pEnd = BytesOf(request.pEnd);
  for (;;) {
    const Byte* q;
    if (pEnd != nullptr) {
      // A literal that begins before the limit ends within its length.
      const Byte* pBound = pEnd;
      if (pLimit != nullptr &&
          static_cast<std::size_t>(pEnd - BytesOf(pLimit)) > set.nLongestLiteral)
        pBound = BytesOf(pLimit) + set.nLongestLiteral;
      q = part.set.FindIn(p, pBound);
      // The set reads a NUL as a byte; one before the literal ends the text.
      if (q == pBound || std::memchr(p, 0, static_cast<std::size_t>(q - p)) != nullptr) return true;
    } else {
      const Byte* pStop = nullptr;
      q = part.set.Find(p, &pStop);
      if (q == nullptr) return true;
    }
    if (pLimit != nullptr && CharsOf(q) >= pLimit) return true;
    if (part.bAllWhole) {
      pStart = CharsOf(q);
      return true;
    }
    if (!OfferLiteralsAt(set, part, request, CharsOf(q), context, atStart)) return false;
    if (atStart.nPattern != SetWinner::kNone) {
      pStart = CharsOf(q);
      return true;
    }
    p = q + 1;
  }
}

// Where the leftmost match of the unanchored union begins, null where none
// does: by the forward DFA to its end and the reverse one back to its
// start, or by the thread list where a DFA's cache is too small. False
// where the thread list's memory cannot be had.
bool UnionStart(const SetProgram& set, SetCache& cache, const SearchRequest& request,
                const char*& pStart) {
  const automaton::ProgramView& view = set.unanchored.view;
  const Byte* const pText = BytesOf(request.szFrom);
  const Byte* const pEnd = BytesOf(request.pEnd);
  const automaton::ForwardScan scan =
      ForwardDfa(set, cache, false, false).ScanForward(pText, pEnd, false, nullptr);
  if (scan.bDone && scan.pMatchEnd == nullptr) {
    pStart = nullptr;
    return true;
  }
  if (scan.bDone) {
    const bool bInPlace = pEnd != nullptr && scan.bMatchThroughEnd;
    if (view.FixedLength() >= 0) {
      pStart = CharsOf(scan.pMatchEnd - (view.FixedLength() - (bInPlace ? 1 : 0)));
      return true;
    }
    bool bDone = false;
    const Byte* const pFound =
        cache.reverse.ScanReverse(pText, scan.pMatchEnd, pEnd, bInPlace, bDone);
    if (bDone && pFound != nullptr) {
      pStart = CharsOf(pFound);
      return true;
    }
  }
  automaton::ThreadRun run;
  run.pStart = pText;
  run.pBufferEnd = pEnd;
  run.bEndInPlace = pEnd != nullptr;
  const automaton::ThreadOutcome outcome = cache.threads.Run(view, run);
  pStart = outcome.bMatched ? CharsOf(cache.threads.Bounds()[0]) : nullptr;
  return outcome.bRan;
}

// Whether some anchored pattern matches at the text's start, in bMatched.
// False where the thread list's memory cannot be had.
bool AnchoredMatch(const SetProgram& set, SetCache& cache, const SearchRequest& request,
                   bool& bMatched) {
  const Byte* const pText = BytesOf(request.szText);
  const Byte* const pEnd = BytesOf(request.pEnd);
  const automaton::ForwardScan scan =
      ForwardDfa(set, cache, true, false).ScanForward(pText, pEnd, true, nullptr);
  if (scan.bDone) {
    bMatched = scan.pMatchEnd != nullptr;
    return true;
  }
  automaton::ThreadRun run;
  run.pStart = pText;
  run.pBufferEnd = pEnd;
  run.bEndInPlace = pEnd != nullptr;
  run.bOneAttempt = true;
  run.bFirstMatch = true;
  const automaton::ThreadOutcome outcome = cache.threads.Run(set.anchored.view, run);
  bMatched = outcome.bMatched;
  return outcome.bRan;
}

Bool32 SetFound(const SetProgram& set, const SetWinner& winner, const SearchRequest& request,
                const char* szStart, CMatchContext& context, std::uint32_t* pnPattern,
                const char** ppszEnd) {
  const CPattern& compiled = *set.pPatterns[winner.nPattern];
  if (winner.bLiteral) {
    // A whole literal without groups is its own match.
    if (!context.Initialize(static_cast<std::uint32_t>(compiled.m_nSlots), 0)) {
      context.m_nStatus = MATCH_OUT_OF_MEMORY;
      return false;
    }
    context.m_Match = {szStart, szStart + winner.nLength};
    context.m_nStatus = MATCH_FOUND;
  } else if (winner.nHeld != winner.nPattern &&
             !PatternFrom(compiled, request, szStart, true, context)) {
    return false;
  }
  *pnPattern = winner.nPattern;
  if (ppszEnd != nullptr) *ppszEnd = context.m_Match.szEnd;
  return true;
}

Bool32 SetNone(const SearchRequest& request, CMatchContext& context, const char** ppszEnd) {
  context.m_Match = {request.szFrom, request.szFrom};
  if (ppszEnd != nullptr) *ppszEnd = request.szFrom;
  context.m_nStatus = MATCH_NONE;
  return false;
}

// The plain way: each pattern's own leftmost match, the leftmost of them
// taken, and of those that begin there the longest, then the first.
Bool32 SearchSetAlone(const SetProgram& set, const SearchRequest& request, CMatchContext& context,
                      std::uint32_t* pnPattern, const char** ppszEnd) {
  SetWinner winner;
  const char* szBest = nullptr;
  for (std::size_t i = 0; i < set.nPatterns; ++i) {
    if (!PatternFrom(*set.pPatterns[i], request, request.szFrom, false, context)) {
      if (context.m_nStatus != MATCH_NONE) return false;
      continue;
    }
    const char* const szStart = context.m_Match.szStart;
    if (szBest != nullptr && szStart > szBest) continue;
    if (szStart != szBest) winner = SetWinner();
    szBest = szStart;
    winner.Offer(static_cast<std::uint32_t>(i),
                 static_cast<std::size_t>(EndWithin(context.m_Match) - szStart));
  }
  if (szBest == nullptr) return SetNone(request, context, ppszEnd);
  winner.nHeld = SetWinner::kNone;
  if (!PatternFrom(*set.pPatterns[winner.nPattern], request, szBest, true, context)) return false;
  winner.nHeld = winner.nPattern;
  return SetFound(set, winner, request, szBest, context, pnPattern, ppszEnd);
}

}  // namespace

Bool32 SearchSet(const SetProgram& set, const SearchRequest& request, CMatchContext& context,
                 std::uint32_t* pnPattern, const char** ppszEnd) {
  if (!context.m_bAutomaton || !context.m_bRunPlan)
    return SearchSetAlone(set, request, context, pnPattern, ppszEnd);
  // Behind the text's start a '^' never holds, and no attempt starts at the
  // end of a non-empty text.
  const bool bAtStart = request.szFrom == request.szText;
  if (!bAtStart && ByteOf(BytesOf(request.szFrom), BytesOf(request.pEnd)) == 0)
    return SetNone(request, context, ppszEnd);
  SetCache* const pCache = SetCacheFor(set, context);
  if (pCache == nullptr) {
    context.m_nStatus = MATCH_OUT_OF_MEMORY;
    return false;
  }
  SetCache& cache = *pCache;
  // The leftmost start of each part. None is earlier than the search's
  // start, where an anchored pattern matches once it is the text's start,
  // and the parts then need not search.
  const char* szBest = nullptr;
  auto take = [&szBest](const char* szStart) {
    if (szStart != nullptr && (szBest == nullptr || szStart < szBest)) szBest = szStart;
  };
  bool bAnchored = false;
  if (bAtStart && !set.anchored.Empty() && !AnchoredMatch(set, cache, request, bAnchored)) {
    context.m_nStatus = MATCH_OUT_OF_MEMORY;
    return false;
  }
  if (bAnchored) take(request.szText);
  const bool bSearched = szBest == nullptr;
  const char* szUnion = nullptr;
  if (bSearched && !set.unanchored.Empty()) {
    if (!UnionStart(set, cache, request, szUnion)) {
      context.m_nStatus = MATCH_OUT_OF_MEMORY;
      return false;
    }
    take(szUnion);
  }
  for (std::size_t k = 0; bSearched && k < set.alone.GetCount(); ++k) {
    MatchGroup& found = cache.aloneMatches[k];
    found = {nullptr, nullptr};
    if (PatternFrom(*set.pPatterns[set.alone[k]], request, request.szFrom, false, context))
      found = {context.m_Match.szStart, EndWithin(context.m_Match)};
    else if (context.m_nStatus != MATCH_NONE)
      return false;
    take(found.szStart);
  }
  const char* literalStarts[2] = {};
  SetWinner literalWinners[2];
  for (int nFold = 0; nFold < 2; ++nFold) {
    if (set.literals[nFold].Empty() || szBest == request.szFrom) continue;
    if (!LiteralStart(set, set.literals[nFold], request, szBest, context, literalStarts[nFold],
                      literalWinners[nFold]))
      return false;
    take(literalStarts[nFold]);
  }
  if (szBest == nullptr) return SetNone(request, context, ppszEnd);

  // Each pattern's own match at that start, of those that may begin there.
  SetWinner winner;
  if (szBest == request.szText && !set.anchored.Empty() &&
      !OfferUnionAt(set, set.anchored, request, szBest, context, winner))
    return false;
  if ((!bSearched || szUnion == szBest) && !set.unanchored.Empty() &&
      !OfferUnionAt(set, set.unanchored, request, szBest, context, winner))
    return false;
  for (int nFold = 0; nFold < 2; ++nFold) {
    // The literals at that start were offered once already where they found it.
    const SetWinner& found = literalWinners[nFold];
    if (literalStarts[nFold] == szBest && found.nPattern != SetWinner::kNone)
      winner.Offer(found.nPattern, found.nLength, found.bLiteral);
    else if (!set.literals[nFold].Empty() &&
             !OfferLiteralsAt(set, set.literals[nFold], request, szBest, context, winner))
      return false;
  }
  for (std::size_t k = 0; k < set.alone.GetCount(); ++k) {
    const MatchGroup& found = cache.aloneMatches[k];
    if (!bSearched) {
      if (!OfferPatternAt(set, set.alone[k], request, szBest, context, winner)) return false;
    } else if (found.szStart == szBest) {
      winner.Offer(set.alone[k], static_cast<std::size_t>(found.szEnd - found.szStart));
    }
  }
  assert(winner.nPattern != SetWinner::kNone);
  if (winner.nPattern == SetWinner::kNone) return SetNone(request, context, ppszEnd);
  return SetFound(set, winner, request, szBest, context, pnPattern, ppszEnd);
}

namespace {

// The patterns a search of Matches has found, by the marks of the cache.
struct SetMarks {
  const UnionPart* pPart = nullptr;
  std::uint8_t* pMarks = nullptr;
  std::size_t nLeft = 0;  // of the part's patterns, those not yet marked

  // True when every pattern of the part is marked.
  bool Mark(std::uint32_t nPattern) {
    if (pMarks[nPattern] == 0) {
      pMarks[nPattern] = 1;
      --nLeft;
    }
    return nLeft == 0;
  }
};

// Marks the patterns of a union that match, by the DFA that follows every
// match; where its cache is too small, each one left is searched alone.
// False where a pattern's search failed.
bool MarkUnion(const SetProgram& set, SetCache& cache, bool bAnchored, const SearchRequest& request,
               CMatchContext& context) {
  const UnionPart& part = bAnchored ? set.anchored : set.unanchored;
  if (part.Empty()) return true;
  SetMarks marks = {&part, cache.marks.GetData(), part.patterns.GetCount()};
  auto onMatch = [](void* pUser, std::uint32_t nMatch) {
    SetMarks& found = *static_cast<SetMarks*>(pUser);
    return found.Mark(found.pPart->PatternAt(nMatch));
  };
  const automaton::ForwardScan scan =
      ForwardDfa(set, cache, bAnchored, true)
          .ScanEveryMatch(BytesOf(request.szText), BytesOf(request.pEnd), onMatch, &marks);
  if (scan.bDone) return true;
  for (std::size_t k = 0; k < part.patterns.GetCount(); ++k) {
    const std::uint32_t nPattern = part.patterns[k];
    if (marks.pMarks[nPattern] != 0) continue;
    if (PatternFrom(*set.pPatterns[nPattern], request, request.szText, false, context))
      marks.Mark(nPattern);
    else if (context.m_nStatus != MATCH_NONE)
      return false;
  }
  return true;
}

// Marks the patterns of a literal part that match, by every occurrence of
// its literals in one pass, until each pattern is marked. False where a
// pattern's search failed.
bool MarkLiterals(const SetProgram& set, const LiteralPart& part, SetCache& cache,
                  const SearchRequest& request, CMatchContext& context) {
  std::size_t nLeft = part.nPatterns;
  if (nLeft == 0) return true;
  std::uint8_t* const pMarks = cache.marks.GetData();
  const Byte* const pText = BytesOf(request.szText);
  const Byte* pEnd = BytesOf(request.pEnd);
  if (pEnd != nullptr) {
    // The set reads a NUL as a byte; the first ends the text.
    const void* pNul = std::memchr(pText, 0, static_cast<std::size_t>(pEnd - pText));
    if (pNul != nullptr) pEnd = static_cast<const Byte*>(pNul);
  }
  bool bFailed = false;
  part.set.ForEachEnd(pText, pEnd, [&](std::uint32_t nLiteral, const Byte* pAt) {
    const SetLiteral& literal = part.literals[nLiteral];
    if (pMarks[literal.nPattern] != 0) return false;
    const char* const szStart = CharsOf(pAt - part.set.Length(nLiteral));
    if (literal.bWhole
            ? !LiteralMatches(part, literal, pAt, pEnd)
            : !PatternFrom(*set.pPatterns[literal.nPattern], request, szStart, true, context)) {
      bFailed = !literal.bWhole && context.m_nStatus != MATCH_NONE;
      return bFailed;
    }
    pMarks[literal.nPattern] = 1;
    return --nLeft == 0;
  });
  return !bFailed;
}

}  // namespace

Bool32 SetMatches(const SetProgram& set, const SearchRequest& request, CMatchContext& context,
                  GrowableArray<std::uint32_t>& indexes) {
  SetCache* const pCache = SetCacheFor(set, context);
  if (pCache == nullptr) {
    context.m_nStatus = MATCH_OUT_OF_MEMORY;
    return false;
  }
  std::uint8_t* const pMarks = pCache->marks.GetData();
  std::memset(pMarks, 0, set.nPatterns);
  const bool bTogether = context.m_bAutomaton && context.m_bRunPlan;
  if (bTogether) {
    if (!MarkUnion(set, *pCache, true, request, context) ||
        !MarkUnion(set, *pCache, false, request, context))
      return false;
    for (const LiteralPart& part : set.literals)
      if (!MarkLiterals(set, part, *pCache, request, context)) return false;
  }
  // The plain way searches every pattern alone, the parts those they left.
  for (std::size_t i = 0; i < set.nPatterns; ++i) {
    if (bTogether && pMarks[i] != 0) continue;
    const bool bAlone = !bTogether || std::binary_search(set.alone.GetData(),
                                                         set.alone.GetData() + set.alone.GetCount(),
                                                         static_cast<std::uint32_t>(i));
    if (!bAlone) continue;
    if (PatternFrom(*set.pPatterns[i], request, request.szText, false, context))
      pMarks[i] = 1;
    else if (context.m_nStatus != MATCH_NONE)
      return false;
  }
  const std::size_t nFound =
      static_cast<std::size_t>(std::count(pMarks, pMarks + set.nPatterns, 1));
  if (!indexes.SetCount(nFound)) {
    context.m_nStatus = MATCH_OUT_OF_MEMORY;
    return false;
  }
  for (std::size_t i = 0, nAt = 0; i < set.nPatterns; ++i)
    if (pMarks[i] != 0) indexes[nAt++] = static_cast<std::uint32_t>(i);
  context.m_nStatus = nFound != 0 ? MATCH_FOUND : MATCH_NONE;
  return nFound != 0;
}

namespace {

enum class RecordOutcome { kFound, kNone, kNotRun };

// The first record of [pBegin, pEnd) that holds an occurrence of a literal
// of the part, whole within its text, that begins its pattern's match.
// kNotRun where a pattern's search failed.
RecordOutcome LiteralRecord(const SetProgram& set, const LiteralPart& part, const char* pBegin,
                            const char* pEnd, char chSeparator, CMatchContext& context,
                            const char*& pRecord, const char*& pRecordEnd) {
  const Records records = {pEnd, chSeparator};
  pRecord = pBegin;
  pRecordEnd = nullptr;          // of the record at pRecord, once known
  const char* pClean = nullptr;  // the record holds no NUL before it
  for (const char* p = pBegin; p < pEnd;) {
    const char* const q = CharsOf(part.set.FindIn(BytesOf(p), BytesOf(pEnd)));
    if (q == pEnd) return RecordOutcome::kNone;
    if (pRecordEnd == nullptr || q > pRecordEnd) {
      pRecord = pClean = records.StartOf(p, q);
      pRecordEnd = records.EndOf(q);
    }
    // The record's text ends at its first NUL, which no literal holds.
    if (q > pClean && std::memchr(pClean, 0, static_cast<std::size_t>(q - pClean)) != nullptr) {
      p = records.Next(pRecordEnd);
      continue;
    }
    pClean = q;
    // A literal that cannot span a separator lies in the record, whole.
    if (part.bAllWhole && !part.holds[static_cast<Byte>(chSeparator)]) return RecordOutcome::kFound;
    const SearchRequest request = {pRecord, pRecord, pRecordEnd, SearchKind::kLeftmost};
    SetWinner any;
    if (!OfferLiteralsAt(set, part, request, q, context, any, true)) return RecordOutcome::kNotRun;
    if (any.nPattern != SetWinner::kNone) return RecordOutcome::kFound;
    p = q + 1;
  }
  return RecordOutcome::kNone;
}

// The first record of [pBegin, pEnd) where the union matches: by its DFA,
// and where the cache is too small, by the thread list record by record.
RecordOutcome UnionRecord(const SetProgram& set, SetCache& cache, bool bAnchored,
                          const char* pBegin, const char* pEnd, char chSeparator,
                          const char*& pRecord, const char*& pRecordEnd) {
  const Byte chEnd = static_cast<Byte>(chSeparator);
  const automaton::RecordScan scan =
      ForwardDfa(set, cache, bAnchored, false).ScanRecords(BytesOf(pBegin), BytesOf(pEnd), chEnd);
  if (scan.bDone) {
    if (scan.pRecord == nullptr) return RecordOutcome::kNone;
    pRecord = CharsOf(scan.pRecord);
    pRecordEnd = CharsOf(scan.pRecordEnd);
    return RecordOutcome::kFound;
  }
  const Records records = {pEnd, chSeparator};
  for (const Byte* p = scan.pRecord; p < BytesOf(pEnd);) {
    automaton::ThreadRun run;
    run.pStart = p;
    run.pBufferEnd = BytesOf(pEnd);
    run.chSeparator = chEnd;
    run.bOneAttempt = bAnchored;
    run.bFirstMatch = true;
    const automaton::ThreadOutcome outcome =
        cache.threads.Run(bAnchored ? set.anchored.view : set.unanchored.view, run);
    if (!outcome.bRan) return RecordOutcome::kNotRun;
    const char* const pEndOfRecord = records.EndOf(CharsOf(p));
    if (outcome.bMatched) {
      pRecord = CharsOf(p);
      pRecordEnd = pEndOfRecord;
      return RecordOutcome::kFound;
    }
    p = BytesOf(records.Next(pEndOfRecord));
  }
  return RecordOutcome::kNone;
}

// A record search by several parts reads at least this much at once, and
// at most the last window's guess doubled.
constexpr std::size_t kMinRecordWindow = 4096;
constexpr std::size_t kMaxRecordWindow = std::size_t{16} << 20;

// The first record of [pBegin, pEnd) that some part finds, each part
// looking only before the earliest record found so far.
RecordOutcome FirstRecordOfParts(const SetProgram& set, SetCache& cache, const char* pBegin,
                                 const char* pEnd, char chSeparator, CMatchContext& context,
                                 const char*& pRecord, const char*& pRecordEnd) {
  bool bFound = false;
  const char* pBound = pEnd;
  auto keep = [&](RecordOutcome nOutcome, const char* pFound, const char* pFoundEnd) {
    if (nOutcome != RecordOutcome::kFound || (bFound && pFound >= pRecord)) return;
    bFound = true;
    pRecord = pFound;
    pRecordEnd = pFoundEnd;
    pBound = pFound;
  };
  for (int nFold = 0; nFold < 2; ++nFold) {
    const unsigned nPart = nFold == 0 ? SetProgram::kLiterals : SetProgram::kFoldedLiterals;
    if ((set.nParts & nPart) == 0 || pBound == pBegin) continue;
    const char* pFound = nullptr;
    const char* pFoundEnd = nullptr;
    const RecordOutcome nOutcome = LiteralRecord(set, set.literals[nFold], pBegin, pBound,
                                                 chSeparator, context, pFound, pFoundEnd);
    if (nOutcome == RecordOutcome::kNotRun) return nOutcome;
    keep(nOutcome, pFound, pFoundEnd);
  }
  for (const bool bAnchored : {false, true}) {
    const unsigned nPart = bAnchored ? SetProgram::kAnchored : SetProgram::kUnanchored;
    if ((set.nParts & nPart) == 0 || pBound == pBegin) continue;
    const char* pFound = nullptr;
    const char* pFoundEnd = nullptr;
    const RecordOutcome nOutcome =
        UnionRecord(set, cache, bAnchored, pBegin, pBound, chSeparator, pFound, pFoundEnd);
    if (nOutcome == RecordOutcome::kNotRun) return nOutcome;
    keep(nOutcome, pFound, pFoundEnd);
  }
  return bFound ? RecordOutcome::kFound : RecordOutcome::kNone;
}

}  // namespace

// Each part reads the buffer once. Where several parts search, they search
// a window of records at a time, so that a part whose next record lies far
// off does not read past the record another finds near: the window grows
// while none finds one, and starts as wide as twice the last distance.
Bool32 SearchSetRecords(const SetProgram& set, const char* pBegin, const char* pEnd,
                        char chSeparator, CMatchContext& context, const char** ppRecord,
                        std::size_t* pnLength) {
  context.m_nStatus = MATCH_NOT_RUN;
  if (!context.m_bAutomaton || (set.nParts & SetProgram::kAlone) != 0) return false;
  SetCache* const pCache = SetCacheFor(set, context);
  if (pCache == nullptr) return false;
  const bool bSeveral = (set.nParts & (set.nParts - 1)) != 0;
  const Records records = {pEnd, chSeparator};
  std::size_t nWindow = bSeveral ? pCache->nRecordWindow : SIZE_MAX;
  for (const char* p = pBegin; p < pEnd;) {
    const char* pWindowEnd = pEnd;
    if (static_cast<std::size_t>(pEnd - p) > nWindow)
      pWindowEnd = records.Next(records.EndOf(p + nWindow));
    const char* pRecord = nullptr;
    const char* pRecordEnd = nullptr;
    const RecordOutcome nOutcome =
        FirstRecordOfParts(set, *pCache, p, pWindowEnd, chSeparator, context, pRecord, pRecordEnd);
    if (nOutcome == RecordOutcome::kNotRun) {
      context.m_nStatus = MATCH_NOT_RUN;
      return false;
    }
    if (nOutcome == RecordOutcome::kFound) {
      if (bSeveral)
        pCache->nRecordWindow =
            std::max(kMinRecordWindow, 2 * static_cast<std::size_t>(pRecordEnd - p));
      *ppRecord = pRecord;
      *pnLength = static_cast<std::size_t>(pRecordEnd - pRecord);
      context.m_nStatus = MATCH_FOUND;
      return true;
    }
    p = pWindowEnd;
    nWindow = nWindow < kMaxRecordWindow / 2 ? 2 * nWindow : kMaxRecordWindow;
  }
  context.m_nStatus = MATCH_NONE;
  return false;
}

}  // namespace pattern
