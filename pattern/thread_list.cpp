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

void ThreadList::StartAttempt(const Byte* p) {
  const Byte** pWork = m_Work.Data();
  pWork[0] = p;
  for (std::size_t k = 1; k < m_nBounds; ++k) pWork[k] = nullptr;
}

void ThreadList::Append(List& list, std::uint32_t ip) {
  list.ips[list.nCount] = ip;
  std::memcpy(list.bounds.Data() + std::size_t{list.nCount} * m_nBounds, m_Work.Data(),
              m_nBounds * sizeof(const Byte*));
  ++list.nCount;
}

// Adds, behind the threads already in list, those that ip leads to at pos
// before consuming anything, in the order the backtracker tries them, with
// the bounds in m_Work. True when one reached OP_MATCH: every later one has
// lower priority and is cut.
bool ThreadList::Add(List& list, std::uint32_t ip0, const Byte* pos) {
  const Instruction* const pProgram = m_pView->Program();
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
    std::uint32_t ip = static_cast<std::uint32_t>(pending.nIp);
    while (pVisited[ip] != m_nStamp) {
      pVisited[ip] = m_nStamp;
      const Instruction& instruction = pProgram[ip];
      const std::uint32_t nType = instruction.nType;
      if (nType == OP_GROUP_START || nType == OP_GROUP_END) {
        const std::size_t k =
            1 + 2 * static_cast<std::size_t>(instruction.nArg) + (nType == OP_GROUP_END ? 1 : 0);
        pStack[nTop++] = {-static_cast<std::int32_t>(k) - 1, pWork[k]};
        pWork[k] = pos;
        ++ip;
      } else if (nType == OP_JUMP) {
        ip = static_cast<std::uint32_t>(instruction.nArg);
      } else if (nType == OP_CALL) {
        pStack[nTop++] = {static_cast<std::int32_t>(ip + 1), nullptr};
        ip = static_cast<std::uint32_t>(instruction.nArg);
      } else if (nType == OP_RETURN || nType == OP_FAIL) {
        break;
      } else if (nType == OP_MATCH) {
        Append(list, ip);
        return true;
      } else if (nType == OP_ADVANCE || IsByteTest(nType)) {
        Append(list, ip);
        break;
      } else {
        ++ip;  // keeps positions, slots or old bounds for the backtracker
      }
    }
  }
  return false;
}

void ThreadList::Record(const Byte* const* pBounds, const Byte* pEnd, ThreadOutcome& outcome) {
  outcome.bMatched = true;
  outcome.pMatchEnd = pEnd;
  std::memcpy(m_Best.Data(), pBounds, m_nBounds * sizeof(const Byte*));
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
    if (p == run.pKnownEnd) {
      TakeFirstMatch(*pCurrent, p, outcome);
      break;
    }
    const bool bEnd = isEnd(p);
    const Byte c = bEnd ? 0 : bFold ? FoldCase(*p) : *p;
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
      std::memcpy(m_Work.Data(), pBounds, m_nBounds * sizeof(const Byte*));
      if (Add(*pNext, ip + GetRecordCount(instruction.nType), p + 1)) break;
    }
    if (bConsumed) outcome.pLastConsumed = p + 1;
    if (outcome.bMatched && run.bFirstMatch) break;
    List* pSwap = pCurrent;
    pCurrent = pNext;
    pNext = pSwap;
    ++p;
    if (bEnd) {
      // Only the end of the text was consumed: nothing is left to read.
      if (run.pKnownEnd == nullptr || p == run.pKnownEnd) TakeFirstMatch(*pCurrent, p, outcome);
      break;
    }
  }
  return outcome;
}

}  // namespace automaton
}  // namespace pattern
