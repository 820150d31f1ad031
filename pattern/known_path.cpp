/*
 * Recovers group bounds by walking forward from the match's start, choosing one step per byte.
 * FindSteps works out, once per instruction, the ordered steps that leave it, and Follow takes the
 * first one that accepts the byte and is listed in the reverse state behind it. Steps found for
 * one match serve later ones until Setup, which must run before Follow and again for another
 * program.
 */
#include "pattern/known_path.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "pattern/templates.h"

namespace pattern {
namespace automaton {
namespace {

// A stack entry that drops the last bound from the path, not an instruction.
constexpr std::uint32_t kDropBound = 0x80000000u;

}  // namespace

// When memory runs out the view is left null, which makes Follow return false.
void PathFollower::Setup(const ProgramView* pView) {
  m_pView = pView;
  m_nSteps = 0;
  m_nSetBounds = 0;
  const std::size_t nCount = pView->Count();
  // Each instruction is expanded at most once per search and pushes at most one entry, so the
  // stack and path cannot outgrow these sizes.
  if (!m_FirstStep.SetCount(nCount) || !m_StepCount.SetCount(nCount) ||
      !m_Stack.SetCount(2 * nCount + 1) || !m_Path.SetCount(nCount + 1) ||
      !m_Visited.SetCount(nCount)) {
    m_pView = nullptr;
    return;
  }
  for (std::size_t i = 0; i < nCount; ++i) m_FirstStep[i] = -1;
  std::memset(m_Visited.GetData(), 0, nCount * sizeof(std::uint32_t));
  m_nStamp = 0;
}

// The steps from ip, found once by walking what it leads to in the
// backtracker's order; -1 without the memory.
std::int32_t PathFollower::FindSteps(std::uint32_t ip0) {
  // A new stamp makes all earlier marks stale without clearing them. When it wraps to 0, old marks
  // could match again, so they are wiped and counting restarts at 1.
  if (++m_nStamp == 0) {
    std::memset(m_Visited.GetData(), 0, m_Visited.GetCount() * sizeof(std::uint32_t));
    m_nStamp = 1;
  }
  const Instruction* const pProgram = m_pView->Program();
  const std::uint32_t* const pSkips = m_pView->Skips();
  std::uint32_t* const pVisited = m_Visited.GetData();
  std::uint32_t* const pStack = m_Stack.GetData();
  std::uint32_t* const pPath = m_Path.GetData();
  const std::size_t nFirst = m_nSteps;
  std::size_t nTop = 0;
  std::size_t nPath = 0;
  pStack[nTop++] = ip0;
  while (nTop > 0) {
    const std::uint32_t nEntry = pStack[--nTop];
    if (nEntry & kDropBound) {
      --nPath;
      continue;
    }
    // The edges SuccessorsOf tells, followed inline through the view's skips.
    std::uint32_t x = pSkips[nEntry];
    // Paths are tried in priority order, so a second arrival at an instruction has lower priority
    // and is dropped.
    while (pVisited[x] != m_nStamp) {
      pVisited[x] = m_nStamp;
      const Instruction& instruction = pProgram[x];
      switch (instruction.nType) {
        case OP_GROUP_START:
        case OP_GROUP_END:
          // The drop entry lies below whatever is pushed further along this path, so the bound
          // stays set until all of that is explored.
          pStack[nTop++] = kDropBound;
          // Slot 0 is the attempt's start, so group 0 uses slots 1 and 2, and the end of group 2
          // is 1 + 2 * 2 + 1 = 6.
          pPath[nPath++] = 1 + 2 * static_cast<std::uint32_t>(instruction.nArg) +
                           (instruction.nType == OP_GROUP_END ? 1 : 0);
          x = pSkips[x + 1];
          continue;
        case OP_CALL:
          // The call's target is followed first; x + 1 waits on the stack as the lower-priority
          // way.
          pStack[nTop++] = x + 1;
          x = pSkips[instruction.nArg];
          continue;
        case OP_RETURN:
        case OP_FAIL:
        case OP_ADVANCE: break;
        default: {  // a byte test or OP_MATCH
          if (m_nSteps + 1 > kMaxSteps || m_nSetBounds + nPath > kMaxSteps ||
              (m_Steps.GetCount() <= m_nSteps && !m_Steps.SetCount(m_nSteps + 1)) ||
              (m_SetBounds.GetCount() < m_nSetBounds + nPath &&
               !m_SetBounds.SetCount(m_nSetBounds + nPath)))
            return -1;
          m_Steps[m_nSteps++] = {x, static_cast<std::uint32_t>(m_nSetBounds),
                                 static_cast<std::uint32_t>(nPath)};
          for (std::size_t k = 0; k < nPath; ++k) m_SetBounds[m_nSetBounds++] = pPath[k];
          break;
        }
      }
      break;
    }
  }
  // Recorded even when no step was found: the count is then 0, and the search is not repeated.
  m_FirstStep[ip0] = static_cast<std::int32_t>(nFirst);
  m_StepCount[ip0] = static_cast<std::uint32_t>(m_nSteps - nFirst);
  return m_FirstStep[ip0];
}

bool PathFollower::Follow(const LazyDfa& reverse, const std::int32_t* pStates, const Byte* pStart,
                          const Byte* pEnd) {
  if (m_pView == nullptr) return false;
  const std::size_t nBounds = 1 + 2 * std::size_t{m_pView->Groups()};
  if (!m_Bounds.Reserve(nBounds)) return false;
  const Instruction* const pProgram = m_pView->Program();
  const bool bFold = m_pView->Folds();
  const Byte** const pBounds = m_Bounds.Data();
  pBounds[0] = pStart;
  // Groups the path never enters keep null bounds.
  for (std::size_t k = 1; k < nBounds; ++k) pBounds[k] = nullptr;
  auto take = [&](const Step& step, const Byte* q) {
    const std::uint32_t* pSet = m_SetBounds.GetData() + step.nFirstBound;
    // A group passed again overwrites its slots, so its last pass is what remains.
    for (std::uint32_t k = 0; k < step.nBounds; ++k) pBounds[pSet[k]] = q;
  };

  std::uint32_t ip = frame::kCall;
  for (const Byte* q = pStart;; ++q) {
    // Steps may grow and move m_Steps, so the pointer into it is taken anew for each position.
    const std::int32_t nFirst = Steps(ip);
    if (nFirst < 0) return false;
    const Step* const pSteps = m_Steps.GetData() + nFirst;
    const std::uint32_t nSteps = m_StepCount[ip];
    if (q == pEnd) {
      for (std::uint32_t i = 0; i < nSteps; ++i) {
        if (pProgram[pSteps[i].nTo].nType == OP_MATCH) {
          take(pSteps[i], q);
          return true;
        }
      }
      assert(0);  // the states said a path ends here
      return false;
    }
    // The byte tests that consume *q on a path to the end.
    std::uint32_t nOnPath = 0;
    // The state behind *q lists the tests that can consume it and still reach pEnd. With pEnd
    // three bytes past q the index is 2; for the last byte it is 0.
    const std::int32_t* const pOnPath = reverse.Items(pStates[pEnd - (q + 1)], nOnPath);
    const Byte c = bFold ? FoldCase(*q) : *q;
    std::uint32_t i = 0;
    for (; i < nSteps; ++i) {
      const std::uint32_t nTo = pSteps[i].nTo;
      const Instruction& test = pProgram[nTo];
      // The state's list ignores which byte is at q, so the test must accept c as well. The binary
      // search relies on reverse states keeping their items sorted.
      if (test.nType != OP_MATCH && TestAccepts(test, c) &&
          std::binary_search(pOnPath, pOnPath + nOnPath, static_cast<std::int32_t>(nTo)))
        break;
    }
    if (i == nSteps) {
      assert(0);  // the states said a path goes on from here
      return false;
    }
    // The bounds were passed before the byte was consumed, so they are set to q, not q + 1.
    take(pSteps[i], q);
    ip = pSteps[i].nTo + GetRecordCount(pProgram[pSteps[i].nTo].nType);
  }
}

}  // namespace automaton
}  // namespace pattern
