#include "pattern/known_path.h"

#include <algorithm>
#include <cstring>

#include "pattern/templates.h"

namespace pattern {
namespace automaton {

bool PathFollower::Follow(const ProgramView& view, const LazyDfa& reverse,
                          const std::int32_t* pStates, const Byte* pStart, const Byte* pEnd) {
  const std::size_t nBounds = 1 + 2 * std::size_t{view.Groups()};
  const std::size_t nCount = view.Count();
  if (!m_Bounds.Reserve(nBounds) || !m_Stack.Reserve(nCount + 1) || !m_Visited.Reserve(nCount))
    return false;
  if (m_nVisitedReady < m_Visited.Capacity()) {
    std::memset(m_Visited.Data() + m_nVisitedReady, 0,
                (m_Visited.Capacity() - m_nVisitedReady) * sizeof(std::uint32_t));
    m_nVisitedReady = m_Visited.Capacity();
  }
  const Instruction* const pProgram = view.Program();
  const std::uint32_t* const pSkips = view.Skips();
  const Byte** const pBounds = m_Bounds.Data();
  Pending* const pStack = m_Stack.Data();
  std::uint32_t* const pVisited = m_Visited.Data();
  pBounds[0] = pStart;
  for (std::size_t k = 1; k < nBounds; ++k) pBounds[k] = nullptr;

  std::uint32_t ip = frame::kCall;
  for (const Byte* q = pStart;; ++q) {
    const bool bAtEnd = q == pEnd;
    // The byte tests that consume *q on a path to the end.
    const std::int32_t* pOnPath = nullptr;
    std::uint32_t nOnPath = 0;
    Byte c = 0;
    if (!bAtEnd) {
      pOnPath = reverse.Items(pStates[pEnd - (q + 1)], nOnPath);
      c = view.Folds() ? FoldCase(*q) : *q;
    }
    if (++m_nStamp == 0) {
      std::memset(pVisited, 0, m_nVisitedReady * sizeof(std::uint32_t));
      m_nStamp = 1;
    }
    std::int64_t nStep = -1;
    std::size_t nTop = 0;
    pStack[nTop++] = {static_cast<std::int32_t>(ip), nullptr};
    while (nTop > 0 && nStep < 0) {
      const Pending pending = pStack[--nTop];
      if (pending.nIp < 0) {
        pBounds[-(pending.nIp + 1)] = pending.pOld;
        continue;
      }
      std::uint32_t x = pSkips[pending.nIp];
      while (pVisited[x] != m_nStamp) {
        pVisited[x] = m_nStamp;
        const Instruction& instruction = pProgram[x];
        switch (instruction.nType) {
          case OP_GROUP_START:
          case OP_GROUP_END: {
            const std::size_t k = 1 + 2 * static_cast<std::size_t>(instruction.nArg) +
                                  (instruction.nType == OP_GROUP_END ? 1 : 0);
            pStack[nTop++] = {-static_cast<std::int32_t>(k) - 1, pBounds[k]};
            pBounds[k] = q;
            x = pSkips[x + 1];
            continue;
          }
          case OP_CALL:
            pStack[nTop++] = {static_cast<std::int32_t>(x + 1), nullptr};
            x = pSkips[instruction.nArg];
            continue;
          case OP_MATCH:
            if (bAtEnd) return true;
            break;
          case OP_RETURN:
          case OP_FAIL:
          case OP_ADVANCE: break;
          default:
            if (!bAtEnd && TestAccepts(instruction, c) &&
                std::binary_search(pOnPath, pOnPath + nOnPath, static_cast<std::int32_t>(x)))
              nStep = x;
            break;
        }
        break;
      }
    }
    if (nStep < 0) return false;
    ip = static_cast<std::uint32_t>(nStep) + GetRecordCount(pProgram[nStep].nType);
  }
}

}  // namespace automaton
}  // namespace pattern
