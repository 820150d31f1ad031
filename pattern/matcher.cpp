// The matcher: one loop over the program with the context's explicit
// stack. A failing instruction pops the top entry, which the program's
// stack discipline guarantees to be an instruction index, and goes on there.

#include <cassert>
#include <cstring>

#include "pattern/allocation.h"
#include "pattern/automaton.h"
#include "pattern/bytes.h"
#include "pattern/match_context.h"
#include "pattern/pattern.h"
#include "pattern/templates.h"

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

// Whether the n bytes at pos repeat those at szGroup. Group texts hold no
// terminator, so reaching the one at pos is a mismatch and nothing past it
// is read.
template <bool kFold>
bool RepeatsGroup(const Byte* pos, const char* szGroup, std::size_t n) {
  const Byte* pGroup = reinterpret_cast<const Byte*>(szGroup);
  for (std::size_t i = 0; i < n; ++i) {
    if (pos[i] == 0) return false;
    if (kFold ? FoldCase(pos[i]) != FoldCase(pGroup[i]) : pos[i] != pGroup[i]) return false;
  }
  return true;
}

}  // namespace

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
    return PushGrowing(entry);
  }
  Entry Pop() { return m_pEntries[m_nTos--]; }
  std::uint32_t Depth() const { return m_nTos; }
  void Cut(std::uint32_t nDepth) { m_nTos = nDepth; }
  MatchStatus GrowthFailure() const { return m_nGrowthFailure; }
  void Store() const { m_pContext->m_nTos = m_nTos; }

 private:
  void Reload() {
    m_pEntries = m_pContext->m_Stack.GetData();
    m_nCount = m_pContext->m_Stack.GetCount();
    m_nTos = m_pContext->m_nTos;
  }
  bool PushGrowing(Entry entry) {
    Store();
    m_nGrowthFailure = m_pContext->GrowForPush();
    if (m_nGrowthFailure != MATCH_FOUND) return false;
    Reload();
    m_pEntries[++m_nTos] = entry;
    return true;
  }

  CMatchContext* m_pContext;
  Entry* m_pEntries;
  std::size_t m_nCount;
  std::uint32_t m_nTos;
  MatchStatus m_nGrowthFailure = MATCH_FOUND;
};

// The next position from p on where an attempt may succeed, or the
// terminator when there is none.
const unsigned char* CPattern::NextCandidate(const unsigned char* p) const {
  if (m_StartFilter.nByte >= 0) {
    const void* pFound = std::strchr(reinterpret_cast<const char*>(p), m_StartFilter.nByte);
    return pFound != nullptr ? static_cast<const Byte*>(pFound)
                             : p + std::strlen(reinterpret_cast<const char*>(p));
  }
  while (!m_StartFilter.bytes[*p]) ++p;  // the table holds the terminator too
  return p;
}

// Starts the next attempt at the first candidate from p on, a byte of a
// non-empty text. Where none is left, the search ends as the last attempt
// would have, started at the last byte and stopped at the terminator:
// false then.
bool CPattern::SeekAttempt(const unsigned char* p, const unsigned char*& pAttempt,
                           const unsigned char*& pos) const {
  pAttempt = pos = m_StartFilter.bOn ? NextCandidate(p) : p;
  if (*pAttempt != 0) return true;
  --pAttempt;
  return false;
}

Bool32 CPattern::Match(const char* szIn, CMatchContext* pContext, const char** ppszEnd) const {
  assert(szIn);
  assert(pContext);
  if (szIn == nullptr || pContext == nullptr) return false;
  if (ppszEnd != nullptr) *ppszEnd = nullptr;
  if (!m_bHasProgram) {
    pContext->m_nStatus = MATCH_NO_PROGRAM;
    return false;
  }
  if (!pContext->Initialize(static_cast<std::uint32_t>(m_nSlots), m_nGroups)) {
    pContext->m_nStatus = MATCH_OUT_OF_MEMORY;
    return false;
  }
  if (UsesAutomaton(*this, *pContext)) return MatchWithAutomaton(*this, szIn, *pContext, ppszEnd);
  return Backtrack(szIn, *pContext, ppszEnd);
}

Bool32 CPattern::Backtrack(const char* szIn, CMatchContext& context, const char** ppszEnd) const {
  return m_bCaseSensitive ? Run<false>(szIn, context, ppszEnd) : Run<true>(szIn, context, ppszEnd);
}

// The matcher's registers, handed from one run of the loop to the next.
struct CPattern::MatchState {
  const unsigned char* pText = nullptr;
  const unsigned char* pAttempt = nullptr;
  const unsigned char* pos = nullptr;
  std::uint32_t ip = 0;
  std::uint64_t nStepsLeft = UINT64_MAX;
  std::uint64_t nBacktracksUntilMemo = UINT64_MAX;
  std::uint64_t* pMemo = nullptr;
  std::size_t nMemoPositions = 0;
  MatchStatus nStatus = MATCH_NONE;
};

// With case ignored the program holds no capital letter, and each byte of
// the text is lowercased as it is read.
template <bool kFold>
Bool32 CPattern::Run(const char* szIn, CMatchContext& context, const char** ppszEnd) const {
  MatchState state;
  state.pText = state.pAttempt = state.pos = reinterpret_cast<const Byte*>(szIn);
  if (context.m_nMaxSteps != 0) state.nStepsLeft = context.m_nMaxSteps;
  MatchStack stack(context);

  // Attempts start only where the first byte can begin a match.
  const bool bStarts = *state.pText == 0 || SeekAttempt(state.pText, state.pAttempt, state.pos);
  context.m_Match.szStart = ToBound(state.pAttempt);
  if (!bStarts) return Finish(state, context, stack, ppszEnd);

  // Memoization starts only after many backtracks, so that ordinary
  // matches never measure the text or touch the bits.
  if (context.m_bMemoize && IsMemoizable()) {
    if (context.m_nMemoAfterBacktracks == 0)
      state.pMemo = StartMemo(context, state.pText, state.nMemoPositions);
    else
      state.nBacktracksUntilMemo = context.m_nMemoAfterBacktracks;
  }
  // The loop is built for each way of running, so that none pays for a
  // test it does not need.
  const bool bLimited = context.m_nMaxSteps != 0;
  for (;;) {
    bool bFinished;
    if (state.pMemo != nullptr)
      bFinished = bLimited ? Loop<kFold, true, true>(state, context, stack)
                           : Loop<kFold, true, false>(state, context, stack);
    else
      bFinished = bLimited ? Loop<kFold, false, true>(state, context, stack)
                           : Loop<kFold, false, false>(state, context, stack);
    if (bFinished) break;
    state.pMemo = StartMemo(context, state.pText, state.nMemoPositions);
    state.nBacktracksUntilMemo = UINT64_MAX;
  }
  return Finish(state, context, stack, ppszEnd);
}

// The one exit of every match: where it stopped, and why.
Bool32 CPattern::Finish(const MatchState& state, CMatchContext& context, const MatchStack& stack,
                        const char** ppszEnd) const {
  stack.Store();
  context.m_Match.szEnd = ToBound(state.pos);
  if (ppszEnd != nullptr) *ppszEnd = ToBound(state.pos);
  context.m_nStatus = state.nStatus;
  return state.nStatus == MATCH_FOUND;
}

namespace {

// Runs the passes of the one-byte loop at ip, as its instructions would
// until the pass whose byte test fails, pushing what each pass pushes: the
// slot, the position, the way back and, with parentheses, theirs. That last
// pass is left to the loop, after its first instruction's step is counted.
// MATCH_NONE to go on, else why the match must end.
template <bool kFold, bool kLimited>
MatchStatus RunOneByteLoop(const Instruction* pProgram, std::uint32_t ip, std::uint8_t nTestOffset,
                           const Byte*& pos, Entry& slotOfLoop, MatchStack& stack,
                           std::uint64_t& nStepsLeft) {
  const Instruction& test = pProgram[ip + nTestOffset];
  const bool bParens = nTestOffset == greedy::kBody + parens::kBody;
  // PUSH_SLOT, SAVE_POS, PUSH_POS, CALL, the test, FAIL_IF_SAME and the back
  // edge; the parentheses add their CALL.
  const std::uint64_t nPassSteps = bParens ? 8 : 7;
  if (kLimited) ++nStepsLeft;  // the loop already counted this instruction
  Entry slot = slotOfLoop;
  MatchStatus nStatus = MATCH_NONE;
  while (TestsByte<kFold>(test, *pos) && (!kLimited || nStepsLeft >= nPassSteps)) {
    if (!stack.Push(slot) || !stack.Push(ToEntry(pos)) || !stack.Push(ip + greedy::kPopPos) ||
        (bParens && !stack.Push(ip + greedy::kBody + parens::kReturn))) {
      nStatus = stack.GrowthFailure();
      break;
    }
    slot = ToEntry(pos);
    ++pos;
    if (kLimited) nStepsLeft -= nPassSteps;
  }
  slotOfLoop = slot;
  if (nStatus == MATCH_NONE && kLimited && nStepsLeft-- == 0) nStatus = MATCH_STEP_LIMIT;
  return nStatus;
}

// Whether the memo already holds bit nBit, which it holds from now on.
inline bool Remembered(std::uint64_t* pMemo, std::size_t nBit) {
  const std::uint64_t nMask = std::uint64_t{1} << (nBit & 63);
  if (pMemo[nBit >> 6] & nMask) return true;
  pMemo[nBit >> 6] |= nMask;
  return false;
}

}  // namespace

// Runs the program until the match ends (true) or, without memos, until it
// is time to start them (false). With memos, a second arrival at a memo
// point with the same position fails at once.
template <bool kFold, bool kMemo, bool kLimited>
bool CPattern::Loop(MatchState& state, CMatchContext& context, MatchStack& stackState) const {
  const Instruction* const pProgram = m_Instructions.GetData();
  const std::int32_t* const pMemoPointOf = context.m_MemoPointOf.GetData();
  const std::uint8_t* const pFastLoops =
      !kMemo && m_FastLoops.GetCount() != 0 ? m_FastLoops.GetData() : nullptr;
  Entry* const pSlots = context.m_pSlots;
  MatchGroup* const pGroups = context.m_pGroups;
  const Byte* const pText = state.pText;
  std::uint64_t* const pMemo = state.pMemo;
  const std::size_t nMemoPositions = state.nMemoPositions;
  MatchStack stack = stackState;
  const Byte* pAttempt = state.pAttempt;
  const Byte* pos = state.pos;
  std::uint32_t ip = state.ip;
  std::uint64_t nStepsLeft = state.nStepsLeft;
  std::uint64_t nBacktracksUntilMemo = state.nBacktracksUntilMemo;
  MatchStatus nStatus = MATCH_NONE;
  bool bFinished = true;

  for (;;) {
    if (kLimited && nStepsLeft-- == 0) {
      nStatus = MATCH_STEP_LIMIT;
      goto done;
    }
    assert(ip < m_Instructions.GetCount());
    if (kMemo && pMemoPointOf[ip] >= 0 &&
        Remembered(pMemo, static_cast<std::size_t>(pMemoPointOf[ip]) * nMemoPositions +
                              static_cast<std::size_t>(pos - pText)))
      goto fail;
    {
      const Instruction& instruction = pProgram[ip];
      const std::int32_t n = instruction.nArg;
      // Each case goes on (continue), fails or leaves the loop.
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
          if ((kFold ? FoldCase(*pos) : *pos) != static_cast<Byte>(n)) goto fail;
          ++pos;
          ++ip;
          continue;
        case OP_ANY:
          if (*pos == 0) goto fail;
          ++pos;
          ++ip;
          continue;
        case OP_SET:
          if (*pos == 0 || !SetMapHolds(&instruction, kFold ? FoldCase(*pos) : *pos)) goto fail;
          ++pos;
          ip += GetRecordCount(OP_SET);
          continue;
        case OP_NOT_SET:
          if (*pos == 0 || SetMapHolds(&instruction, kFold ? FoldCase(*pos) : *pos)) goto fail;
          ++pos;
          ip += GetRecordCount(OP_SET);
          continue;
        case OP_JUMP: ip = static_cast<std::uint32_t>(n); continue;
        case OP_PUSH_POS:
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
          if (pFastLoops != nullptr && pFastLoops[ip] != 0) {
            nStatus = RunOneByteLoop<kFold, kLimited>(pProgram, ip, pFastLoops[ip], pos, pSlots[n],
                                                      stack, nStepsLeft);
            if (nStatus != MATCH_NONE) goto done;
          }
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
          const std::size_t nLength = GroupLength(pGroups[n]);
          if (!RepeatsGroup<kFold>(pos, pGroups[n].szStart, nLength)) goto fail;
          pos += nLength;
          ++ip;
          continue;
        }
        case OP_FAIL: goto done;
        case OP_ADVANCE:
          // No attempt starts at the terminator of a non-empty text.
          if (pAttempt[0] == 0 || pAttempt[1] == 0) {
            pos = pAttempt[0] == 0 ? pAttempt : pAttempt + 1;
            goto done;
          }
          if (!SeekAttempt(pAttempt + 1, pAttempt, pos)) {
            context.m_Match.szStart = ToBound(pAttempt);
            goto done;
          }
          stack.Cut(0);
          context.m_Match.szStart = ToBound(pAttempt);
          ip = 0;
          continue;
        case OP_MATCH: nStatus = MATCH_FOUND; goto done;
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
  state.pAttempt = pAttempt;
  state.pos = pos;
  state.ip = ip;
  state.nStepsLeft = nStepsLeft;
  state.nBacktracksUntilMemo = nBacktracksUntilMemo;
  state.nStatus = nStatus;
  return bFinished;
}

// Cleared bits for every memo point at every position of the text, or null
// when they would take more than the context allows or cannot be had.
std::uint64_t* CPattern::StartMemo(CMatchContext& context, const unsigned char* pText,
                                   std::size_t& nPositions) const {
  const std::int32_t nPoints = NumberMemoPoints(context.m_MemoPointOf);
  if (nPoints <= 0) return nullptr;
  // Positions run from the text's start to one past its terminator.
  nPositions = std::strlen(reinterpret_cast<const char*>(pText)) + 2;
  const std::uint64_t nBits = std::uint64_t{static_cast<std::uint32_t>(nPoints)} * nPositions;
  const std::uint64_t nWords = (nBits + 63) / 64;
  if (nWords > context.m_nMaxMemoBytes / sizeof(std::uint64_t) ||
      nWords > GrowableArray<std::uint64_t>::MaxElements() ||
      (context.m_MemoBits.GetCount() < nWords &&
       !context.m_MemoBits.SetCount(static_cast<std::size_t>(nWords))))
    return nullptr;
  std::uint64_t* pBits = context.m_MemoBits.GetData();
  std::memset(pBits, 0, static_cast<std::size_t>(nWords) * sizeof(std::uint64_t));
  return pBits;
}

void CPattern::Rebase(CMatchContext* pContext, const char* szOrig, const char* szNew) const {
  assert(pContext);
  assert(szOrig);
  assert(szNew);
  auto rebase = [szOrig, szNew](const char*& szBound) {
    if (szBound != nullptr) szBound = szOrig + (szBound - szNew);
  };
  rebase(pContext->m_Match.szStart);
  rebase(pContext->m_Match.szEnd);
  for (std::uint32_t i = 0; i < pContext->m_nGroups; ++i) {
    rebase(pContext->m_pGroups[i].szStart);
    rebase(pContext->m_pGroups[i].szEnd);
  }
}

}  // namespace pattern
