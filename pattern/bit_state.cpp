#include "pattern/bit_state.h"

#include <cassert>
#include <cstring>

#include "pattern/bytes.h"
#include "pattern/templates.h"

namespace pattern {
namespace automaton {
namespace {

// The length of the text at p: up to its first NUL, or up to pEnd where
// that is not null; nLimit + 1 where it is longer than nLimit.
std::size_t LengthOf(const Byte* p, const Byte* pEnd, std::size_t nLimit) {
  if (pEnd != nullptr) {
    const std::size_t nView = static_cast<std::size_t>(pEnd - p);
    const std::size_t nLook = nView <= nLimit ? nView : nLimit + 1;
    const void* pNul = std::memchr(p, 0, nLook);
    return pNul != nullptr ? static_cast<std::size_t>(static_cast<const Byte*>(pNul) - p) : nLook;
  }
  std::size_t n = 0;
  while (n <= nLimit && p[n] != 0) ++n;
  return n;
}

}  // namespace

// Counts the ways into each instruction a walk stops at, past jumps and
// what does nothing here; two or more, and the instruction takes a row.
bool BitState::Setup(const ProgramView& view) {
  m_pView = nullptr;
  const std::uint32_t nCount = view.Count();
  if (!m_RowOf.Reserve(nCount)) return false;
  const Instruction* const pProgram = view.Program();
  const std::uint32_t* const pSkips = view.Skips();
  std::uint32_t* const pWays = m_RowOf.Data();
  std::memset(pWays, 0, nCount * sizeof(std::uint32_t));
  auto into = [&](std::uint32_t ip) { ++pWays[pSkips[ip]]; };
  for (std::uint32_t ip = 0; ip < nCount; ip += GetRecordCount(pProgram[ip].nType)) {
    const Instruction& instruction = pProgram[ip];
    switch (instruction.nType) {
      case OP_GROUP_START:
      case OP_GROUP_END: into(ip + 1); break;
      case OP_CALL:
        into(static_cast<std::uint32_t>(instruction.nArg));
        into(ip + 1);
        break;
      default:
        if (IsByteTest(instruction.nType))
          into(ip + static_cast<std::uint32_t>(GetRecordCount(instruction.nType)));
        break;
    }
  }
  // Only the instructions a walk stops at count their ways in: the others
  // are passed over, and their counts are dropped.
  m_nMarked = 0;
  for (std::uint32_t ip = 0; ip < nCount; ++ip)
    pWays[ip] = pSkips[ip] == ip && pWays[ip] >= 2 ? ++m_nMarked : 0;
  m_pView = &view;
  return true;
}

bool BitState::Prepare(std::size_t nLength) {
  m_nLength = static_cast<std::uint32_t>(nLength);
  const std::size_t nWords = ((nLength + 2) * std::size_t{m_nMarked} + 63) / 64;
  const std::size_t nBounds = 2 * std::size_t{m_pView->Groups()};
  if (!m_Visited.Reserve(nWords) || !m_Bounds.Reserve(nBounds) ||
      !m_Stack.Reserve(std::size_t{m_pView->Count()} + 16))
    return false;
  if (nWords != 0) std::memset(m_Visited.Data(), 0, nWords * sizeof(std::uint64_t));
  if (nBounds != 0) std::memset(m_Bounds.Data(), 0, nBounds * sizeof(std::uint32_t));
  m_nTop = 0;
  return true;
}

bool BitState::Push(Job job) {
  if (m_nTop == m_Stack.Capacity() && !m_Stack.Reserve(2 * m_Stack.Capacity())) return false;
  m_Stack[m_nTop++] = job;
  return true;
}

// The attempt at position nAt, path after path in the backtracker's order,
// each pair visited once. On a match, bFound, with the bounds of its path
// in m_Bounds and its end in m_nMatchEnd; otherwise every bound is back to
// unset. False when the stack cannot grow.
bool BitState::Attempt(std::uint32_t nAt, bool& bFound) {
  const Instruction* const pProgram = m_pView->Program();
  const std::uint32_t* const pSkips = m_pView->Skips();
  const std::uint32_t* const pRowOf = m_RowOf.Data();
  const std::size_t nRows = m_nMarked;
  const bool bFold = m_pView->Folds();
  const std::uint32_t nLength = m_nLength;
  std::uint64_t* const pVisited = m_Visited.Data();
  std::uint32_t* const pBounds = m_Bounds.Data();
  bFound = false;
  m_nTop = 0;
  if (!Push({frame::kCall, nAt})) return false;
  while (m_nTop > 0) {
    const Job job = m_Stack[--m_nTop];
    if (job.nIp & kRestore) {
      pBounds[job.nIp & ~kRestore] = job.nPos;
      continue;
    }
    std::uint32_t ip = job.nIp;
    std::uint32_t nPos = job.nPos;
    for (;;) {
      ip = pSkips[ip];
      if (const std::uint32_t nRow = pRowOf[ip]) {
        const std::size_t nBit = nPos * nRows + nRow - 1;
        std::uint64_t& nWord = pVisited[nBit >> 6];
        const std::uint64_t nMask = std::uint64_t{1} << (nBit & 63);
        if (nWord & nMask) break;
        nWord |= nMask;
      }
      const Instruction& instruction = pProgram[ip];
      switch (instruction.nType) {
        case OP_GROUP_START:
        case OP_GROUP_END: {
          const std::uint32_t nBound = 2 * static_cast<std::uint32_t>(instruction.nArg) +
                                       (instruction.nType == OP_GROUP_END ? 1 : 0);
          if (!Push({kRestore | nBound, pBounds[nBound]})) return false;
          pBounds[nBound] = nPos + 1;
          ++ip;
          continue;
        }
        case OP_CALL:
          if (!Push({ip + 1, nPos})) return false;
          ip = static_cast<std::uint32_t>(instruction.nArg);
          continue;
        case OP_MATCH:
          if (m_bWhole && nPos < nLength) break;
          m_nMatchEnd = nPos;
          bFound = true;
          return true;
        case OP_RETURN:
        case OP_FAIL:
        case OP_ADVANCE: break;  // the attempts are made by Run
        default: {
          // A byte test, and those that follow it with no bits of their
          // own, in one loop; behind the consumed end nothing is left to
          // read.
          const Instruction* pTest = &instruction;
          bool bConsumed = true;
          for (;;) {
            const Byte c = nPos >= nLength ? 0 : bFold ? FoldCase(m_pFrom[nPos]) : m_pFrom[nPos];
            bConsumed = nPos <= nLength && TestAccepts(*pTest, c);
            if (!bConsumed) break;
            ++nPos;
            ip = pSkips[ip + static_cast<std::uint32_t>(GetRecordCount(pTest->nType))];
            pTest = &pProgram[ip];
            if (pRowOf[ip] != 0 || !IsByteTest(pTest->nType)) break;
          }
          if (!bConsumed) break;
          continue;
        }
      }
      break;
    }
  }
  return true;
}

EngineResult BitState::Run(const char* szText, const char* pEnd, const char* szFrom,
                           Attempts nAttempts, Ending nEnding, MatchGroup* pMatch,
                           MatchGroup* pGroups) {
  assert(m_pView && szText && szFrom && szFrom >= szText && (pEnd == nullptr || szFrom <= pEnd));
  assert(pMatch && (pGroups || m_pView->Groups() == 0));
  if (m_pView == nullptr || szText == nullptr || szFrom == nullptr || szFrom < szText ||
      (pEnd != nullptr && szFrom > pEnd) || pMatch == nullptr ||
      (pGroups == nullptr && m_pView->Groups() != 0))
    return EngineResult::kNotRun;
  const ProgramView& view = *m_pView;
  if (view.Anchored() && szFrom != szText) return EngineResult::kNone;
  m_pFrom = reinterpret_cast<const Byte*>(szFrom);
  const std::size_t nLength = LengthOf(m_pFrom, reinterpret_cast<const Byte*>(pEnd), MaxLength());
  if (!Fits(nLength) || !Prepare(nLength)) return EngineResult::kNotRun;
  m_bWhole = nEnding == Ending::kWhole;

  // Past the first attempt, a search tries every byte but the end, passing
  // over those that cannot begin a match.
  const bool bSearch = nAttempts == Attempts::kSearch && !view.Anchored();
  const bool bSkips = bSearch && view.SkipsStarts();
  const bool* const pStarts = view.StartBytes();
  const std::uint32_t nAttemptsEnd = !bSearch || (nLength == 0 && szFrom == szText) ? 1 : m_nLength;
  bool bFound = false;
  std::uint32_t nAt = 0;
  for (; nAt < nAttemptsEnd && !bFound; ++nAt) {
    if (bSkips && nAt < m_nLength && !pStarts[m_pFrom[nAt]]) continue;
    if (!Attempt(nAt, bFound)) return EngineResult::kNotRun;
  }
  if (!bFound) return EngineResult::kNone;

  // Behind the consumed end, a view's match and a whole-text match end at
  // the end; a NUL-terminated text's one past it.
  const bool bInPlace = pEnd != nullptr || m_bWhole;
  auto bound = [&](std::uint32_t nPos) {
    const std::uint32_t nAt = bInPlace && nPos > m_nLength ? m_nLength : nPos;
    return reinterpret_cast<const char*>(m_pFrom + nAt);
  };
  *pMatch = {bound(nAt - 1), bound(m_nMatchEnd)};
  const std::uint32_t* const pBounds = m_Bounds.Data();
  for (std::uint32_t i = 0; i < view.Groups(); ++i) {
    const std::uint32_t nStart = pBounds[2 * i];
    const std::uint32_t nEnd = pBounds[2 * i + 1];
    pGroups[i] = {nStart == 0 ? nullptr : bound(nStart - 1), nEnd == 0 ? nullptr : bound(nEnd - 1)};
  }
  return EngineResult::kFound;
}

}  // namespace automaton
}  // namespace pattern
