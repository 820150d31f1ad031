#include "pattern/thread_list.h"

#include <cstring>

#include "pattern/templates.h"

namespace pattern {
namespace automaton {

bool ThreadList::Prepare(const ProgramView& view) {
  m_pView = &view;
  m_nBounds = 1 + 2 * std::size_t{view.Groups()};
  const std::size_t nHolders = view.ThreadHolders();
  if (nHolders > kMaxBytes / sizeof(const Byte*) / m_nBounds / 2) return false;
  for (List& list : m_Lists) {
    if (!list.ips.Reserve(nHolders) || !list.bounds.Reserve(nHolders * m_nBounds)) return false;
    list.nCount = 0;
  }
  const std::size_t nCount = view.Count();
  if (!m_Visited.Reserve(nCount) || !m_Stack.Reserve(nCount + 1) || !m_Work.Reserve(m_nBounds) ||
      !m_Best.Reserve(m_nBounds))
    return false;
  // Stamps only grow, so marks left by another program read as old ones.
  if (m_nVisitedReady < m_Visited.Capacity()) {
    std::memset(m_Visited.Data() + m_nVisitedReady, 0,
                (m_Visited.Capacity() - m_nVisitedReady) * sizeof(std::uint32_t));
    m_nVisitedReady = m_Visited.Capacity();
  }
  return true;
}

void ThreadList::NextStamp() {
  if (++m_nStamp == 0) {
    std::memset(m_Visited.Data(), 0, m_nVisitedReady * sizeof(std::uint32_t));
    m_nStamp = 1;
  }
}

// Most programs have a group or two, so a loop beats a call to memcpy.
void ThreadList::CopyBounds(const Byte** pTo, const Byte* const* pFrom) const {
  for (std::size_t k = 0; k < m_nBounds; ++k) pTo[k] = pFrom[k];
}

void ThreadList::StartAttempt(const Byte* p) {
  const Byte** pWork = m_Work.Data();
  pWork[0] = p;
  for (std::size_t k = 1; k < m_nBounds; ++k) pWork[k] = nullptr;
}

void ThreadList::Append(List& list, std::uint32_t ip) {
  list.ips[list.nCount] = ip;
  CopyBounds(list.bounds.Data() + std::size_t{list.nCount} * m_nBounds, m_Work.Data());
  ++list.nCount;
}

// Adds, behind the threads already in list, those that ip leads to at pos
// before consuming anything, in the order the backtracker tries them, with
// the bounds in m_Work. True when one reached OP_MATCH: every later one has
// lower priority and is cut.
bool ThreadList::Add(List& list, std::uint32_t ip0, const Byte* pos) {
  const Instruction* const pProgram = m_pView->Program();
  const std::uint32_t* const pSkips = m_pView->Skips();
  Pending* const pStack = m_Stack.Data();
  const Byte** const pWork = m_Work.Data();
  std::uint32_t* const pVisited = m_Visited.Data();
  std::size_t nTop = 0;
  pStack[nTop++] = {static_cast<std::int32_t>(ip0), nullptr};
  while (nTop > 0) {
    const Pending pending = pStack[--nTop];
    if (pending.nIp < 0) {
      pWork[-(pending.nIp + 1)] = pending.pOld;
      continue;
    }
    // The edges SuccessorsOf tells, followed inline through the view's
    // skips: every thread of every step walks them.
    std::uint32_t ip = pSkips[pending.nIp];
    while (pVisited[ip] != m_nStamp) {
      pVisited[ip] = m_nStamp;
      const Instruction& instruction = pProgram[ip];
      switch (instruction.nType) {
        case OP_GROUP_START:
        case OP_GROUP_END: {
          const std::size_t k = 1 + 2 * static_cast<std::size_t>(instruction.nArg) +
                                (instruction.nType == OP_GROUP_END ? 1 : 0);
          pStack[nTop++] = {-static_cast<std::int32_t>(k) - 1, pWork[k]};
          pWork[k] = pos;
          ip = pSkips[ip + 1];
          continue;
        }
        case OP_CALL:
          pStack[nTop++] = {static_cast<std::int32_t>(ip + 1), nullptr};
          ip = pSkips[instruction.nArg];
          continue;
        case OP_MATCH: Append(list, ip); return true;
        case OP_RETURN:
        case OP_FAIL: break;
        default: Append(list, ip); break;  // a byte test or OP_ADVANCE
      }
      break;
    }
  }
  return false;
}

void ThreadList::Record(const Byte* const* pBounds, const Byte* pEnd, ThreadOutcome& outcome) {
  outcome.bMatched = true;
  outcome.pMatchEnd = pEnd;
  CopyBounds(m_Best.Data(), pBounds);
}

void ThreadList::TakeFirstMatch(const List& list, const Byte* pEnd, ThreadOutcome& outcome) {
  for (std::uint32_t i = 0; i < list.nCount; ++i) {
    if (m_pView->Program()[list.ips[i]].nType == OP_MATCH) {
      Record(list.bounds.Data() + std::size_t{i} * m_nBounds, pEnd, outcome);
      return;
    }
  }
}

ThreadOutcome ThreadList::Run(const ProgramView& view, const ThreadRun& run) {
  ThreadOutcome outcome;
  if (!Prepare(view)) return outcome;
  outcome.bRan = true;
  const Instruction* const pProgram = view.Program();
  const std::uint32_t* const pSkips = view.Skips();
  std::uint32_t* const pVisited = m_Visited.Data();
  const bool bFold = view.Folds();
  auto isEnd = [&run](const Byte* p) {
    return p == run.pBufferEnd || *p == 0 || *p == run.chSeparator;
  };

  List* pCurrent = &m_Lists[0];
  List* pNext = &m_Lists[1];
  pCurrent->nCount = 0;
  const Byte* p = run.pStart;
  outcome.pLastAttempt = outcome.pLastConsumed = p;
  NextStamp();
  StartAttempt(p);
  Add(*pCurrent, frame::kCall, p);
  while (pCurrent->nCount != 0) {
    if (p == run.pKnownEnd && !run.bKnownEndThroughEnd) {
      TakeFirstMatch(*pCurrent, p, outcome);
      break;
    }
    const bool bEnd = isEnd(p);
    const Byte c = bEnd ? 0 : bFold ? FoldCase(*p) : *p;
    const Byte* const pBehind = bEnd && run.bEndInPlace ? p : p + 1;
    NextStamp();
    pNext->nCount = 0;
    bool bConsumed = false;
    for (std::uint32_t i = 0; i < pCurrent->nCount; ++i) {
      const std::uint32_t ip = pCurrent->ips[i];
      const Instruction& instruction = pProgram[ip];
      const Byte* const* pBounds = pCurrent->bounds.Data() + std::size_t{i} * m_nBounds;
      if (instruction.nType == OP_MATCH) {
        Record(pBounds, p, outcome);
        break;
      }
      if (instruction.nType == OP_ADVANCE) {
        // It is the last thread; no attempt starts at the end of the text.
        if (!run.bOneAttempt && !bEnd && !isEnd(p + 1)) {
          outcome.pLastAttempt = p + 1;
          StartAttempt(p + 1);
          Add(*pNext, frame::kCall, p + 1);
        }
        continue;
      }
      if (!TestAccepts(instruction, c)) continue;
      bConsumed = true;
      // A byte test that leads straight to another needs no walk.
      const std::uint32_t nFollower = pSkips[ip + GetRecordCount(instruction.nType)];
      if (IsByteTest(pProgram[nFollower].nType)) {
        if (pVisited[nFollower] != m_nStamp) {
          pVisited[nFollower] = m_nStamp;
          pNext->ips[pNext->nCount] = nFollower;
          CopyBounds(pNext->bounds.Data() + std::size_t{pNext->nCount} * m_nBounds, pBounds);
          ++pNext->nCount;
        }
        continue;
      }
      CopyBounds(m_Work.Data(), pBounds);
      if (Add(*pNext, nFollower, pBehind)) break;
    }
    if (bConsumed) outcome.pLastConsumed = pBehind;
    if (outcome.bMatched && run.bFirstMatch) break;
    List* pSwap = pCurrent;
    pCurrent = pNext;
    pNext = pSwap;
    p = pBehind;
    if (bEnd) {
      // Only the end of the text was consumed: nothing is left to read.
      if (run.pKnownEnd == nullptr || p == run.pKnownEnd) TakeFirstMatch(*pCurrent, p, outcome);
      break;
    }
  }
  outcome.pStop = p;
  return outcome;
}

}  // namespace automaton
}  // namespace pattern
