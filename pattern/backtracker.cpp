// The backtracker: one loop over a program with the context's explicit
// stack. A failing instruction pops the top entry, which the program's
// stack discipline guarantees to be an instruction index, and goes on there.
//
// The loop runs either the program as compiled, or the plan's run-time
// program with what the plan knows: where attempts may begin, the bytes a
// match must hold, one-byte loops run without dispatch, and attempts that
// can only fail skipped.

#include "pattern/backtracker.h"

#include <cassert>
#include <cstring>
#include <new>

#include "pattern/allocation.h"
#include "pattern/bytes.h"
#include "pattern/match_context.h"
#include "pattern/memo_points.h"
#include "pattern/pattern.h"
#include "pattern/plan.h"
#include "pattern/search_request.h"
#include "pattern/templates.h"
#include "pattern/text_scan.h"

namespace pattern {
namespace {

using Entry = CMatchContext::Entry;
using Byte = unsigned char;

Entry ToEntry(const Byte* p) {
  return reinterpret_cast<Entry>(p);
}
Entry ToEntry(const char* p) {
  return reinterpret_cast<Entry>(p);
}
const Byte* ToPosition(Entry e) {
  return reinterpret_cast<const Byte*>(e);
}
const char* ToBound(Entry e) {
  return reinterpret_cast<const char*>(e);
}
const char* ToBound(const Byte* p) {
  return reinterpret_cast<const char*>(p);
}

// The byte at p: with kBounded, the text ends at pEnd, where the byte reads
// as the terminator and nothing is read.
template <bool kBounded>
Byte At(const Byte* p, const Byte* pEnd) {
  return kBounded && p >= pEnd ? 0 : *p;
}

template <bool kFold, bool kBounded>
Byte Read(const Byte* p, const Byte* pEnd) {
  const Byte c = At<kBounded>(p, pEnd);
  return kFold ? FoldCase(c) : c;
}

// Whether the one-byte test at test, an OP_CHAR, OP_ANY, OP_SET or
// OP_NOT_SET, consumes the byte c.
template <bool kFold>
bool TestsByte(const Instruction& test, Byte c) {
  if (c == 0) return false;
  if (kFold) c = FoldCase(c);
  switch (test.nType) {
    case OP_CHAR: return c == static_cast<Byte>(test.nArg);
    case OP_SET: return SetMapHolds(&test, c);
    case OP_NOT_SET: return !SetMapHolds(&test, c);
    default: return true;  // OP_ANY
  }
}

// The length of the text a group bounds: 0 when a bound is missing or the
// group is still open behind its start, as for a back-reference inside it.
std::size_t GroupLength(const MatchGroup& group) {
  if (group.szStart == nullptr || group.szEnd == nullptr || group.szEnd < group.szStart) return 0;
  return static_cast<std::size_t>(group.szEnd - group.szStart);
}

// Whether pos is at the end of the text that begins at pText: at its
// terminator, or, in a NUL-terminated text, just behind it, where a final
// '$' leaves a match. The byte in front is looked at first, since nothing
// behind a terminator may be read.
template <bool kBounded>
bool AtTextEnd(const Byte* pos, const Byte* pText, const Byte* pEnd) {
  if (kBounded) return At<true>(pos, pEnd) == 0;
  return (pos > pText && pos[-1] == 0) || *pos == 0;
}

// How many of the n bytes at szGroup the bytes at pos repeat before the
// first that differs: n when all do. Group texts hold no terminator, so
// reaching the text's end at pos is a difference and nothing past it is read.
template <bool kFold, bool kBounded>
std::size_t RepeatedBytes(const Byte* pos, const Byte* pEnd, const char* szGroup, std::size_t n) {
  const Byte* pGroup = reinterpret_cast<const Byte*>(szGroup);
  for (std::size_t i = 0; i < n; ++i) {
    const Byte c = At<kBounded>(pos + i, pEnd);
    if (c == 0) return i;
    if (kFold ? FoldCase(c) != FoldCase(pGroup[i]) : c != pGroup[i]) return i;
  }
  return n;
}

// The storage a stack may fill after it grew, or why it could not grow.
struct StackRoom {
  Entry* pEntries;
  std::size_t nCount;
  MatchStatus nStatus;
};

// Grows the context's stack for one more entry above nTos. Apart from the
// loop, so that the loop can keep the stack's registers in its own.
__attribute__((noinline)) StackRoom GrowStack(CMatchContext* pContext, std::uint32_t nTos) {
  pContext->m_nTos = nTos;
  const MatchStatus nStatus = pContext->GrowForPush();
  return {pContext->m_Stack.GetData(), pContext->UsableEntries(), nStatus};
}

// The context's stack, its top and size held in locals while the loop
// runs; growth goes through the context and reloads them.
class MatchStack {
 public:
  explicit MatchStack(CMatchContext& context) : m_pContext(&context) { Reload(); }

  bool Push(Entry entry) {
    if (m_nTos + 1 < m_nCount) {
      m_pEntries[++m_nTos] = entry;
      return true;
    }
    const StackRoom room = GrowStack(m_pContext, m_nTos);
    if (room.nStatus != MATCH_FOUND) {
      m_nGrowthFailure = room.nStatus;
      return false;
    }
    m_pEntries = room.pEntries;
    m_nCount = room.nCount;
    m_pEntries[++m_nTos] = entry;
    return true;
  }
  Entry Pop() { return m_pEntries[m_nTos--]; }
  std::uint32_t Depth() const { return m_nTos; }
  void Cut(std::uint32_t nDepth) { m_nTos = nDepth; }
  MatchStatus GrowthFailure() const { return m_nGrowthFailure; }
  void Store() const { m_pContext->m_nTos = m_nTos; }

 private:
  void Reload() {
    m_pEntries = m_pContext->m_Stack.GetData();
    m_nCount = m_pContext->UsableEntries();
    m_nTos = m_pContext->m_nTos;
  }

  CMatchContext* m_pContext;
  Entry* m_pEntries;
  std::size_t m_nCount;
  std::uint32_t m_nTos;
  MatchStatus m_nGrowthFailure = MATCH_FOUND;
};

// Memo bits, by pages of 64 positions with a word for each memo point, so
// that starting them costs nothing and they take room only for the
// positions a search reaches. The storage is the context's.
struct MemoPages {
  std::uint64_t* pWords = nullptr;   // the pages, one after another
  std::uint32_t* pPageOf = nullptr;  // by position / 64: 1 + the page's number, or 0
  std::size_t nKnown = 0;            // entries of pPageOf that belong to this search
  std::size_t nPages = 0;
  std::uint32_t nPoints = 0;
  bool bFull = false;  // the cap is reached, and no page is added
};

// The page for position / 64, added where there is none: its 1-based
// number, or 0 when the context's cap, or the memory, allows no more.
__attribute__((noinline)) std::uint32_t AddMemoPage(MemoPages& memo, CMatchContext& context,
                                                    std::size_t nPage) {
  if (memo.bFull) return 0;
  if (nPage >= memo.nKnown) {
    GrowableArray<std::uint32_t>& pageOf = context.m_MemoPages;
    if (pageOf.GetCount() <= nPage && !pageOf.SetCount(nPage + 1 + nPage / 2)) {
      memo.bFull = true;
      return 0;
    }
    std::memset(pageOf.GetData() + memo.nKnown, 0,
                (nPage + 1 - memo.nKnown) * sizeof(std::uint32_t));
    memo.pPageOf = pageOf.GetData();
    memo.nKnown = nPage + 1;
  }
  GrowableArray<std::uint64_t>& words = context.m_MemoBits;
  const std::size_t nWords = (memo.nPages + 1) * memo.nPoints;
  if (memo.nPages == UINT32_MAX - 1 || nWords > context.m_nMaxMemoBytes / sizeof(std::uint64_t) ||
      (words.GetCount() < nWords && !words.SetCount(nWords + nWords / 2))) {
    memo.bFull = true;
    return 0;
  }
  memo.pWords = words.GetData();
  std::memset(memo.pWords + memo.nPages * memo.nPoints, 0, memo.nPoints * sizeof(std::uint64_t));
  memo.pPageOf[nPage] = static_cast<std::uint32_t>(++memo.nPages);
  return memo.pPageOf[nPage];
}

// One search: what it runs, and the registers handed from one run of the
// loop to the next.
// The bytes a one-byte loop that gives back nothing consumed last: the
// same loop entered again inside them, as later attempts enter a leading
// word's loop, stops where it stopped.
struct LoopRun {
  std::uint32_t ip = 0;
  const Byte* pStart = nullptr;
  const Byte* pEnd = nullptr;
};

struct Search {
  // Provided, so that g++ sets the members one by one: a defaulted
  // constructor clears the whole struct first, by a string instruction
  // whose start-up costs more than a short match.
  Search() {}

  const Instruction* pProgram = nullptr;
  std::size_t nCount = 0;
  std::uint64_t nGeneration = 0;  // the compiled pattern's
  const Plan* pPlan = nullptr;    // null: the program as compiled
  bool bAnchored = false;
  bool bGroupInNegation = false;
  bool bNegations = false;
  // One attempt, at pText, as a match at a given place makes.
  bool bOneAttempt = false;
  // A match counts only where it ends at the text's end.
  bool bWhole = false;

  const Byte* pText = nullptr;
  // Where a text held by length ends; null for a NUL-terminated one.
  const Byte* pEnd = nullptr;
  const Byte* pAttempt = nullptr;
  const Byte* pos = nullptr;
  std::uint32_t ip = 0;
  // Where the leading loop stopped in this attempt, if it ran.
  const Byte* pLoopEnd = nullptr;
  LoopRun lastRun;
  // The next occurrence of the required bytes at or after the attempt.
  const Byte* pRequired = nullptr;
  std::uint64_t nStepsLeft = UINT64_MAX;
  // Past the memo cap, a search without a limit runs under a budget that
  // nStepsLeft counts down, and ends with MATCH_MEMO_LIMIT.
  bool bMemoBudget = false;
  // Memos start once an attempt has backtracked more than nMemoAfter plus
  // nMemoPerByte for each byte it has reached. The loop counts down
  // nBacktracksUntilMemo, set to nCountdown; when that runs out, the
  // attempt's count and the furthest position seen are brought up to date.
  std::uint64_t nMemoAfter = UINT64_MAX;
  std::uint64_t nMemoPerByte = 0;
  std::uint64_t nFirstCountdown = UINT64_MAX;
  std::uint64_t nCountdown = UINT64_MAX;
  std::uint64_t nBacktracksUntilMemo = UINT64_MAX;
  std::uint64_t nAttemptBacktracks = 0;
  const Byte* pReached = nullptr;
  MemoPages memo;
  bool bMemo = false;
  MatchStatus nStatus = MATCH_NONE;
};

// Starts the next attempt at the first position from p on where one may
// succeed: where the plan's scan finds a start, and while the required
// bytes still occur. Where none is left, the search ends as the last
// attempt would have, started at the last byte and stopped at the
// terminator: false then. p is a byte of a non-empty text or its end.
bool SeekAttempt(Search& search, const Byte* p) {
  const Byte* const pTextEnd = search.pEnd;
  if (const Plan* pPlan = search.pPlan) {
    const Byte* pStop = nullptr;
    if (pPlan->prefix.nLength > 1) {
      p = FindInText(pPlan->prefix, p, pTextEnd, &pStop);
      if (p == nullptr) p = pStop;
    } else if (pPlan->nHeldOffset != 0) {
      p = FindHeldStart(pPlan->start, pPlan->held, pPlan->nHeldOffset, p, pTextEnd);
    } else if (pPlan->bStartScan) {
      p = FindInText(pPlan->start, p, pTextEnd);
    }
    if (pPlan->required.nLength > 0 && ByteOf(p, pTextEnd) != 0 &&
        (search.pRequired == nullptr || search.pRequired < p)) {
      search.pRequired = FindInText(pPlan->required, p, pTextEnd, &pStop);
      // An anchored search's one attempt stays where it began.
      if (search.pRequired == nullptr && search.bAnchored) {
        search.pAttempt = p;
        search.pos = pStop;
        return false;
      }
      if (search.pRequired == nullptr) p = pStop;
    }
  }
  search.pAttempt = search.pos = p;
  search.pLoopEnd = nullptr;
  if (ByteOf(p, pTextEnd) != 0) return true;
  --search.pAttempt;
  return false;
}

// Runs the passes of the one-byte loop at ip, as its instructions would,
// and leaves pos where the first test fails: each pass pushes the position
// and the way back, unless the loop is left for a byte the text does not
// hold there, or gives back nothing. MATCH_NONE to go on at the loop's
// exit, else why the match must end.
template <bool kFold, bool kLimited, bool kBounded>
MatchStatus RunOneByteLoop(const Instruction* pProgram, std::uint32_t ip, const RecordHint& hint,
                           const Byte*& pos, const Byte* pEnd, MatchStack& stack,
                           std::uint64_t& nStepsLeft, LoopRun& lastRun) {
  const Instruction& test = pProgram[ip + short_loop::kBody];
  // No pass consumes the terminator, so a loop left for it keeps no way back.
  const int nExitByte = hint.bGivesBackNothing ? 0 : hint.nExitByte;
  const Entry nBack = ip + short_loop::kPopPos;
  // A pass runs OP_PUSH_POS, OP_CALL, the test and the back edge; leaving,
  // the failing test is followed by OP_POP_POS and the exit's jump.
  constexpr std::uint64_t kPassSteps = 4;
  constexpr std::uint64_t kLeavingSteps = 5;
  if (kLimited) ++nStepsLeft;  // the loop already counted this instruction
  const bool bKnownRun =
      hint.bGivesBackNothing && lastRun.ip == ip && lastRun.pStart <= pos && pos < lastRun.pEnd;
  const std::uint64_t nKnownSteps =
      bKnownRun ? kPassSteps * static_cast<std::uint64_t>(lastRun.pEnd - pos) + kLeavingSteps : 0;
  if (bKnownRun && (!kLimited || nStepsLeft >= nKnownSteps)) {
    if (kLimited) nStepsLeft -= nKnownSteps;
    pos = lastRun.pEnd;
    return MATCH_NONE;
  }
  const Byte* const pStart = pos;
  for (; TestsByte<kFold>(test, At<kBounded>(pos, pEnd)); ++pos) {
    if (kLimited) {
      if (nStepsLeft < kPassSteps) return MATCH_STEP_LIMIT;
      nStepsLeft -= kPassSteps;
    }
    if ((nExitByte < 0 || Read<kFold, false>(pos, pEnd) == nExitByte) &&
        (!stack.Push(ToEntry(pos)) || !stack.Push(nBack)))
      return stack.GrowthFailure();
  }
  if (kLimited) {
    if (nStepsLeft < kLeavingSteps) return MATCH_STEP_LIMIT;
    nStepsLeft -= kLeavingSteps;
  }
  if (hint.bGivesBackNothing) lastRun = {ip, pStart, pos};
  return MATCH_NONE;
}

// The '?' over one byte test at ip: where the test takes the byte, it is
// consumed with a way back to leaving it, and otherwise the '?' is left at
// once, as its instructions would.
template <bool kFold, bool kLimited, bool kBounded>
MatchStatus RunOneByteOptional(const Instruction* pProgram, std::uint32_t ip, const Byte*& pos,
                               const Byte* pEnd, MatchStack& stack, std::uint64_t& nStepsLeft) {
  // Taken: OP_PUSH_POS, OP_CALL, the test. Left: then OP_POP_POS and the jump.
  const bool bTaken = TestsByte<kFold>(pProgram[ip + short_loop::kBody], At<kBounded>(pos, pEnd));
  if (kLimited) {
    const std::uint64_t nSteps = bTaken ? 2 : 4;  // the loop already counted one
    if (nStepsLeft < nSteps) return MATCH_STEP_LIMIT;
    nStepsLeft -= nSteps;
  }
  if (!bTaken) return MATCH_NONE;
  if (!stack.Push(ToEntry(pos)) || !stack.Push(ip + short_loop::kPopPos))
    return stack.GrowthFailure();
  ++pos;
  return MATCH_NONE;
}

// Whether the memo already holds the arrival at nPoint with the position
// nOffset, which it holds from now on. Past the cap, positions without a
// page hold none.
inline bool Remembered(MemoPages& memo, CMatchContext& context, std::int32_t nPoint,
                       std::size_t nOffset) {
  const std::size_t nPage = nOffset >> 6;
  std::uint32_t nAt = nPage < memo.nKnown ? memo.pPageOf[nPage] : 0;
  if (nAt == 0 && (nAt = AddMemoPage(memo, context, nPage)) == 0) return false;
  std::uint64_t& nWord = memo.pWords[(nAt - 1) * std::size_t{memo.nPoints} + std::size_t(nPoint)];
  const std::uint64_t nMask = std::uint64_t{1} << (nOffset & 63);
  if (nWord & nMask) return true;
  nWord |= nMask;
  return false;
}

// Runs the program until the match ends (true) or until the search must
// change its way (false): without memos, to see whether they should start;
// with them, at the cap, to put the rest under a budget. With memos, a
// second arrival at a memo point with the same position fails at once.
template <bool kFold, bool kMemo, bool kLimited, bool kBounded>
bool Loop(Search& search, CMatchContext& context, MatchStack& stackState) {
  const Instruction* const pProgram = search.pProgram;
  const std::int32_t* const pMemoPointOf = context.m_MemoPointOf.GetData();
  const RecordHint* const pHints =
      !kMemo && search.pPlan != nullptr ? search.pPlan->hints.GetData() : nullptr;
  const std::uint32_t nLeadingLoop = search.pPlan != nullptr ? search.pPlan->nLeadingLoop : 0;
  const bool bSkipsAtExitOnly =
      search.pPlan != nullptr && search.pPlan->bLeadingLoopSkipsAtExitOnly;
  Entry* const pSlots = context.m_pSlots;
  MatchGroup* const pGroups = context.m_pGroups;
  const bool bGroupInNegation = search.bGroupInNegation;
  const Byte* const pText = search.pText;
  const Byte* const pEnd = search.pEnd;
  MemoPages memo = search.memo;
  MatchStack stack = stackState;
  const Byte* pos = search.pos;
  std::uint32_t ip = search.ip;
  std::uint64_t nStepsLeft = search.nStepsLeft;
  std::uint64_t nBacktracksUntilMemo = search.nBacktracksUntilMemo;
  MatchStatus nStatus = MATCH_NONE;
  bool bFinished = true;

  for (;;) {
    if (kLimited && nStepsLeft-- == 0) {
      nStatus = MATCH_STEP_LIMIT;
      goto done;
    }
    assert(ip < search.nCount);
    if (kMemo && pMemoPointOf[ip] >= 0) {
      if (Remembered(memo, context, pMemoPointOf[ip], static_cast<std::size_t>(pos - pText)))
        goto fail;
      if (!kLimited && memo.bFull) {
        bFinished = false;  // to go on under a budget, at this instruction
        goto done;
      }
    }
    {
      const Instruction& instruction = pProgram[ip];
      const std::int32_t n = instruction.nArg;
      // Each case goes on (continue), fails or leaves the loop, along the
      // edges SuccessorsOf tells, inline, since this runs for every step.
      switch (instruction.nType) {
        case OP_NOP: ++ip; continue;
        case OP_GROUP_START:
          pGroups[n].szStart = ToBound(pos);
          ++ip;
          continue;
        case OP_GROUP_END:
          pGroups[n].szEnd = ToBound(pos);
          ++ip;
          continue;
        case OP_CHAR:
          if (Read<kFold, kBounded>(pos, pEnd) != static_cast<Byte>(n)) goto fail;
          // A text held by length has no terminator to pass: its end is
          // where a match that consumes it ends.
          if (!kBounded || n != 0) ++pos;
          ++ip;
          continue;
        case OP_ANY:
          if (At<kBounded>(pos, pEnd) == 0) goto fail;
          ++pos;
          ++ip;
          continue;
        case OP_SET:
        case OP_NOT_SET: {
          const Byte c = Read<kFold, kBounded>(pos, pEnd);
          if (c == 0 || SetMapHolds(&instruction, c) != (instruction.nType == OP_SET)) goto fail;
          ++pos;
          ip += GetRecordCount(OP_SET);
          continue;
        }
        case OP_JUMP: ip = static_cast<std::uint32_t>(n); continue;
        case OP_PUSH_POS:
          if (pHints != nullptr && pHints[ip].nKind != RecordHint::kNone) {
            nStatus =
                pHints[ip].nKind == RecordHint::kOneByteLoop
                    ? RunOneByteLoop<kFold, kLimited, kBounded>(pProgram, ip, pHints[ip], pos, pEnd,
                                                                stack, nStepsLeft, search.lastRun)
                    : RunOneByteOptional<kFold, kLimited, kBounded>(pProgram, ip, pos, pEnd, stack,
                                                                    nStepsLeft);
            if (nStatus != MATCH_NONE) goto done;
            if (ip == nLeadingLoop && search.pLoopEnd == nullptr &&
                (!bSkipsAtExitOnly || Read<kFold, kBounded>(pos, pEnd) != pHints[ip].nExitByte))
              search.pLoopEnd = pos;
            ip = static_cast<std::uint32_t>(pProgram[ip + short_loop::kExit].nArg);
            continue;
          }
          if (!stack.Push(ToEntry(pos))) goto stack_full;
          ++ip;
          continue;
        case OP_POP_POS:
          pos = ToPosition(stack.Pop());
          ++ip;
          continue;
        case OP_CALL:
          if (!stack.Push(ip + 1)) goto stack_full;
          ip = static_cast<std::uint32_t>(n);
          continue;
        case OP_RETURN: goto fail;
        case OP_PUSH_SLOT:
          if (!stack.Push(pSlots[n])) goto stack_full;
          ++ip;
          continue;
        case OP_POP_SLOT:
          pSlots[n] = stack.Pop();
          ++ip;
          continue;
        case OP_SAVE_POS:
          pSlots[n] = ToEntry(pos);
          ++ip;
          continue;
        case OP_SAVE_DEPTH:
          pSlots[n] = stack.Depth();
          ++ip;
          continue;
        case OP_LOAD_POS:
          pos = ToPosition(pSlots[n]);
          ++ip;
          continue;
        case OP_LOAD_DEPTH:
          stack.Cut(static_cast<std::uint32_t>(pSlots[n]));
          ++ip;
          continue;
        case OP_FAIL_IF_SAME:
          if (pSlots[n] == ToEntry(pos)) goto fail;
          ++ip;
          continue;
        case OP_BACKREF: {
          // A step more for each byte compared, so that a limit bounds the
          // time however long the groups.
          const std::size_t nLength = GroupLength(pGroups[n]);
          const std::size_t nSame =
              RepeatedBytes<kFold, kBounded>(pos, pEnd, pGroups[n].szStart, nLength);
          if (kLimited) {
            const std::uint64_t nCompared = nSame < nLength ? nSame + 1 : nLength;
            if (nStepsLeft < nCompared) {
              nStatus = MATCH_STEP_LIMIT;
              goto done;
            }
            nStepsLeft -= nCompared;
          }
          if (nSame != nLength) goto fail;
          pos += nLength;
          ++ip;
          continue;
        }
        case OP_FAIL: goto done;
        case OP_ADVANCE: {
          // No attempt starts at the terminator of a non-empty text. Behind
          // the leading loop's run, attempts could only fail as this did.
          if (search.bOneAttempt) goto done;
          const Byte* pAttempt = search.pAttempt;
          if (At<kBounded>(pAttempt, pEnd) == 0 || At<kBounded>(pAttempt + 1, pEnd) == 0) {
            pos = At<kBounded>(pAttempt, pEnd) == 0 ? pAttempt : pAttempt + 1;
            goto done;
          }
          const Byte* pNext = pAttempt + 1;
          if (search.pLoopEnd != nullptr && search.pLoopEnd > pNext) pNext = search.pLoopEnd;
          const bool bStarts = SeekAttempt(search, pNext);
          context.m_Match.szStart = ToBound(search.pAttempt);
          pos = search.pos;
          if (!bStarts) goto done;
          stack.Cut(0);
          if (!kMemo) {
            nBacktracksUntilMemo = search.nCountdown = search.nFirstCountdown;
            search.nAttemptBacktracks = 0;
            search.pReached = pos;
          }
          // A negation's cut keeps the bounds its operand set; no attempt
          // may see those of an earlier one.
          if (bGroupInNegation)
            for (std::uint32_t i = 0; i < context.m_nGroups; ++i) pGroups[i] = {nullptr, nullptr};
          ip = 0;
          continue;
        }
        case OP_MATCH:
          if (search.bWhole && !AtTextEnd<kBounded>(pos, pText, pEnd)) goto fail;
          nStatus = MATCH_FOUND;
          goto done;
        case OP_PUSH_GROUP:
          if (!stack.Push(ToEntry(pGroups[n].szStart)) || !stack.Push(ToEntry(pGroups[n].szEnd)))
            goto stack_full;
          ++ip;
          continue;
        case OP_POP_GROUP:
          pGroups[n].szEnd = ToBound(stack.Pop());
          pGroups[n].szStart = ToBound(stack.Pop());
          ++ip;
          continue;
        default:
          assert(0);
          nStatus = MATCH_INTERNAL_FAULT;
          goto done;
      }
    }
  fail:
    // The frame's first entry means a compiled program never fails on an
    // empty stack; a foreign one that does is a fault.
    if (stack.Depth() == 0) {
      assert(0);
      nStatus = MATCH_INTERNAL_FAULT;
      goto done;
    }
    ip = static_cast<std::uint32_t>(stack.Pop());
    if (!kMemo && --nBacktracksUntilMemo == 0) {
      bFinished = false;
      goto done;
    }
  }

stack_full:
  nStatus = stack.GrowthFailure();
done:
  stackState = stack;
  search.pos = pos;
  search.ip = ip;
  search.nStepsLeft = nStepsLeft;
  search.nBacktracksUntilMemo = nBacktracksUntilMemo;
  search.memo = memo;
  search.nStatus = nStatus;
  return bFinished;
}

// Starts memos from no arrival known; false where the program has no memo
// point or the memory is not there.
bool StartMemo(Search& search, CMatchContext& context) {
  // A loop over the matches of a long text starts memos in many searches
  // of one program, which is numbered once.
  if (context.m_nMemoPointsGeneration != search.nGeneration ||
      context.m_pMemoPointsProgram != search.pProgram) {
    context.m_nMemoPoints =
        NumberMemoPoints(search.pProgram, search.nCount, search.bNegations, context.m_MemoPointOf);
    const bool bNumbered = context.m_nMemoPoints >= 0;
    context.m_nMemoPointsGeneration = bNumbered ? search.nGeneration : 0;
    context.m_pMemoPointsProgram = bNumbered ? search.pProgram : nullptr;
  }
  const std::int32_t nPoints = context.m_nMemoPoints;
  if (nPoints <= 0) return false;
  search.memo = MemoPages();
  search.memo.nPoints = static_cast<std::uint32_t>(nPoints);
  search.bMemo = true;
  search.nBacktracksUntilMemo = UINT64_MAX;
  return true;
}

// The backtracks after which an attempt that reached nReached bytes starts
// memos, short of overflowing.
std::uint64_t DueBacktracks(const Search& search, std::uint64_t nReached) {
  std::uint64_t nDue;
  if (__builtin_mul_overflow(search.nMemoPerByte, nReached, &nDue) ||
      __builtin_add_overflow(nDue, search.nMemoAfter, &nDue))
    return UINT64_MAX;
  return nDue;
}

// Whether the attempt has backtracked enough, for the bytes it has reached,
// for memos to start; where not, when to ask again.
bool TimeForMemos(Search& search) {
  search.nAttemptBacktracks += search.nCountdown;
  if (search.pos > search.pReached) search.pReached = search.pos;
  const std::uint64_t nReached = static_cast<std::uint64_t>(search.pReached - search.pAttempt) + 1;
  const std::uint64_t nDue = DueBacktracks(search, nReached);
  if (search.nAttemptBacktracks >= nDue) return true;
  search.nBacktracksUntilMemo = search.nCountdown = nDue - search.nAttemptBacktracks;
  return false;
}

// Past the memo cap, the rest of a search without a limit may take steps in
// proportion to the memo points and the text's length; then it ends with
// MATCH_MEMO_LIMIT.
void StartBudget(Search& search) {
  constexpr std::uint64_t kStepsPerPointAndByte = 64;
  const char* const szText = reinterpret_cast<const char*>(search.pText);
  const std::size_t nRoom = search.pEnd != nullptr ? search.pEnd - search.pText : SIZE_MAX;
  const std::uint64_t nLength = strnlen(szText, nRoom) + 2;
  search.bMemoBudget = true;
  search.nStepsLeft = kStepsPerPointAndByte * search.memo.nPoints * nLength;
}

// The one exit of every match: where it stopped, and why. A whole text's
// match ends at the text's end, where a final '$' passed the terminator.
Bool32 Finish(const Search& search, CMatchContext& context, const MatchStack& stack,
              const char** ppszEnd) {
  stack.Store();
  const Byte* pStop = search.pos;
  if (search.bWhole && search.nStatus == MATCH_FOUND && search.pEnd == nullptr &&
      pStop > search.pText && pStop[-1] == 0)
    --pStop;
  context.m_Match.szEnd = ToBound(pStop);
  if (ppszEnd != nullptr) *ppszEnd = ToBound(pStop);
  context.m_nStatus = search.nStatus;
  return search.nStatus == MATCH_FOUND;
}

// With case ignored the program holds no capital letter, and each byte of
// the text is lowercased as it is read.
template <bool kFold, bool kBounded>
Bool32 Run(Search& search, Memos nMemos, CMatchContext& context, const char** ppszEnd) {
  if (context.m_nMaxSteps != 0) search.nStepsLeft = context.m_nMaxSteps;
  MatchStack stack(context);

  // One attempt is made where it is asked for, even at the end of a text.
  const bool bStarts = search.bOneAttempt || At<kBounded>(search.pText, search.pEnd) == 0 ||
                       SeekAttempt(search, search.pText);
  context.m_Match.szStart = ToBound(search.pAttempt);
  if (!bStarts) return Finish(search, context, stack, ppszEnd);

  // Memoization starts only once an attempt backtracks much for the bytes
  // it reaches, so that ordinary matches never touch the bits.
  if (nMemos != Memos::kOff) {
    search.nMemoAfter = nMemos == Memos::kFromTheStart ? 0 : context.m_nMemoAfterBacktracks;
    search.nMemoPerByte = context.m_nMemoBacktracksPerByte;
    search.nFirstCountdown = DueBacktracks(search, 1);
    search.pReached = search.pAttempt;
    if (search.nMemoAfter == 0)
      StartMemo(search, context);
    else
      search.nBacktracksUntilMemo = search.nCountdown = search.nFirstCountdown;
  }
  // The loop is built for each way of running, so that none pays for a
  // test it does not need.
  for (;;) {
    const bool bLimited = context.m_nMaxSteps != 0 || search.bMemoBudget;
    bool bFinished;
    if (search.bMemo)
      bFinished = bLimited ? Loop<kFold, true, true, kBounded>(search, context, stack)
                           : Loop<kFold, true, false, kBounded>(search, context, stack);
    else
      bFinished = bLimited ? Loop<kFold, false, true, kBounded>(search, context, stack)
                           : Loop<kFold, false, false, kBounded>(search, context, stack);
    if (bFinished) break;
    if (search.bMemo)
      StartBudget(search);
    else if (TimeForMemos(search))
      StartMemo(search, context);
  }
  if (search.nStatus == MATCH_STEP_LIMIT && search.bMemoBudget) search.nStatus = MATCH_MEMO_LIMIT;
  return Finish(search, context, stack, ppszEnd);
}

}  // namespace

Bool32 Backtrack(const CPattern& compiled, const Plan* pPlan, const SearchRequest& request,
                 Memos nMemos, CMatchContext& context, const char** ppszEnd) {
  const Byte* const pFrom = reinterpret_cast<const Byte*>(request.szFrom);
  const Byte* const pEnd = reinterpret_cast<const Byte*>(request.pEnd);
  const ProgramFacts& facts = compiled.Facts();
  Search search;
  search.pText = search.pAttempt = search.pos = pFrom;
  search.pEnd = pEnd;
  search.bOneAttempt = request.nKind != SearchKind::kLeftmost;
  search.bWhole = request.nKind == SearchKind::kWhole;
  search.bAnchored = facts.bAnchored;
  search.bGroupInNegation = facts.bGroupInNegation;
  search.bNegations = facts.nNegations != 0;
  search.nGeneration = compiled.Generation();
  if (pPlan != nullptr) {
    search.pPlan = pPlan;
    search.pProgram = pPlan->program.GetData();
    search.nCount = pPlan->program.GetCount();
  } else {
    search.pProgram = compiled.m_Instructions.GetData();
    search.nCount = compiled.m_Instructions.GetCount();
  }
  if (pEnd != nullptr)
    return compiled.m_bCaseSensitive ? Run<false, true>(search, nMemos, context, ppszEnd)
                                     : Run<true, true>(search, nMemos, context, ppszEnd);
  return compiled.m_bCaseSensitive ? Run<false, false>(search, nMemos, context, ppszEnd)
                                   : Run<true, false>(search, nMemos, context, ppszEnd);
}

}  // namespace pattern
