// Where control goes from each instruction of a program, told once for
// every reader that walks a program: the plan, the automaton's view of it
// and the questions asked of a program. The matchers' own loops follow the
// same edges inline, where a call per step would cost.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pattern/growable_array.h"
#include "pattern/pattern.h"

namespace pattern {

enum class EdgeKind : std::uint8_t {
  kNext,     // on to the next instruction, consuming nothing
  kJump,     // an OP_JUMP's target
  kFirst,    // an OP_CALL's target, tried first
  kSecond,   // the instruction behind an OP_CALL, tried once the target failed
  kConsume,  // behind a byte test, once it consumed a byte
  kRepeat,   // behind a back-reference, which may have consumed nothing
};

struct Edge {
  std::uint32_t nTo;
  EdgeKind nKind;
};

// The edges out of one instruction, in the order they are tried. OP_MATCH,
// OP_FAIL, OP_RETURN and OP_ADVANCE have none: they end a path or an
// attempt.
struct Successors {
  Edge edges[2];
  int nCount;
};

inline bool IsByteTest(std::uint32_t nType) {
  return nType == OP_CHAR || nType == OP_ANY || nType == OP_SET || nType == OP_NOT_SET;
}

inline Successors SuccessorsOf(const Instruction* pProgram, std::uint32_t i) {
  const Instruction& instruction = pProgram[i];
  const std::uint32_t nNext = i + static_cast<std::uint32_t>(GetRecordCount(instruction.nType));
  switch (instruction.nType) {
    case OP_JUMP: return {{{static_cast<std::uint32_t>(instruction.nArg), EdgeKind::kJump}}, 1};
    case OP_CALL:
      return {{{static_cast<std::uint32_t>(instruction.nArg), EdgeKind::kFirst},
               {nNext, EdgeKind::kSecond}},
              2};
    case OP_MATCH:
    case OP_FAIL:
    case OP_RETURN:
    case OP_ADVANCE: return {{}, 0};
    case OP_BACKREF: return {{{nNext, EdgeKind::kRepeat}}, 1};
    default:
      return {{{nNext, IsByteTest(instruction.nType) ? EdgeKind::kConsume : EdgeKind::kNext}}, 1};
  }
}

// Calls onReached(i) once for every instruction that some path from nFrom
// reaches before a byte test consumes, back-references passed as empty.
// False where onReached returned false, which ends the walk, or where the
// memory for it cannot be had.
template <typename OnReached>
bool WalkUntilConsumed(const Instruction* pProgram, std::size_t nCount, std::uint32_t nFrom,
                       OnReached&& onReached) {
  // Entry i says whether record i was queued; the first nPending entries
  // also hold the records queued and not yet walked, and since every
  // record is queued at most once, nCount entries suffice.
  struct Entry {
    std::uint32_t nPending;
    bool bQueued;
  };
  GrowableArray<Entry> walk;
  if (!walk.SetCount(nCount)) return false;
  for (std::size_t i = 0; i < nCount; ++i) walk[i].bQueued = false;
  std::size_t nPending = 0;
  auto queue = [&](std::uint32_t i) {
    if (i < nCount && !walk[i].bQueued) {
      walk[i].bQueued = true;
      walk[nPending++].nPending = i;
    }
  };
  queue(nFrom);
  while (nPending > 0) {
    const std::uint32_t i = walk[--nPending].nPending;
    if (!onReached(i)) return false;
    const Successors next = SuccessorsOf(pProgram, i);
    for (int k = 0; k < next.nCount; ++k)
      if (next.edges[k].nKind != EdgeKind::kConsume) queue(next.edges[k].nTo);
  }
  return true;
}

// Calls onOffset(k, pTests, nTests) with the byte tests that some path
// from nFrom meets once it has consumed k bytes, for k from 0 to
// nMaxOffset, while onOffset returns true. Each offset's tests are reached
// from the last one's without consuming. The walk ends where a path may
// end a match, or consume by a back-reference, before the next offset;
// where one offset has more than kMaxOffsetTests tests; and where the
// memory for it cannot be had. A position restored along the way is one
// saved at the same offset, or a negation's, which then fails.
constexpr std::uint32_t kMaxOffsetTests = 16;
template <typename OnOffset>
void WalkOffsets(const Instruction* pProgram, std::size_t nCount, std::uint32_t nFrom,
                 std::uint32_t nMaxOffset, OnOffset&& onOffset) {
  GrowableArray<std::uint32_t> stamps;
  GrowableArray<std::uint32_t> pending;
  if (!stamps.SetCount(nCount) || !pending.SetCount(nCount)) return;
  for (std::size_t i = 0; i < nCount; ++i) stamps[i] = 0;
  std::uint32_t tests[kMaxOffsetTests];
  std::size_t nPending = 0;
  // Offset k's instructions carry stamp k + 1, so each is queued once.
  auto queue = [&](std::uint32_t i, std::uint32_t nStamp) {
    if (i >= nCount || stamps[i] == nStamp) return;
    stamps[i] = nStamp;
    pending[nPending++] = i;
  };
  queue(nFrom, 1);
  for (std::uint32_t k = 0; k <= nMaxOffset; ++k) {
    std::uint32_t nTests = 0;
    while (nPending > 0) {
      const std::uint32_t i = pending[--nPending];
      const std::uint32_t nType = pProgram[i].nType;
      if (IsByteTest(nType)) {
        if (nTests == kMaxOffsetTests) return;
        tests[nTests++] = i;
        continue;
      }
      if (nType == OP_MATCH || nType == OP_BACKREF) return;
      const Successors next = SuccessorsOf(pProgram, i);
      for (int e = 0; e < next.nCount; ++e) queue(next.edges[e].nTo, k + 1);
    }
    if (!onOffset(k, static_cast<const std::uint32_t*>(tests), nTests)) return;
    for (std::uint32_t t = 0; t < nTests; ++t)
      queue(tests[t] + static_cast<std::uint32_t>(GetRecordCount(pProgram[tests[t]].nType)), k + 2);
  }
}

// A few rare bytes that stand nOffset bytes into every match, as the colon
// of «\d\d:\d\d»: a search that finds them passes over the starts that
// lack them. The terminator is never among them.
struct HeldBytes {
  static constexpr std::uint32_t kMaxOffset = 64;
  std::uint32_t nOffset = 0;  // 0 for none
  bool bMember[256] = {};
};

// Takes pBytes, those every match holds at offset k, for held where they
// are at most four and together rarer than held's so far and than half the
// bytes that can begin a match.
void ConsiderHeld(std::uint32_t k, const bool* pBytes, const bool* pStartBytes, HeldBytes& held);

// Whether a pass of some loop or greedy '?' can consume nothing, which
// makes its OP_FAIL_IF_SAME fire and the slot matter. The compiler's flags
// miss this where a chain of '|' that comes to nothing is dropped from a
// group, as in «{a?b|}?», whose operand compiles to «a?». True also when
// the memory for finding out cannot be had, with *pbKnown, where given,
// false.
bool CanPassEmpty(const Instruction* pProgram, std::size_t nCount, std::int32_t nSlots,
                  bool* pbKnown = nullptr);

}  // namespace pattern
