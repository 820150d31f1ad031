#include "pattern/match_context.h"

#include <utility>

#include "pattern/allocation.h"
#include "pattern/automaton.h"

namespace pattern {

// A stack that cannot get its first storage starts empty and grows on the
// first push.
CMatchContext::CMatchContext(std::uint32_t nInitStackSize) {
  m_Stack.SetCount(nInitStackSize);
}

CMatchContext::~CMatchContext() {
  Free(m_pGroups);
  Free(m_pSlots);
  FreeAutomatonCache(m_pAutomaton);
}

CMatchContext::CMatchContext(CMatchContext&& other) noexcept : CMatchContext(0) {
  *this = std::move(other);
}

CMatchContext& CMatchContext::operator=(CMatchContext&& other) noexcept {
  if (this == &other) return *this;
  Free(m_pGroups);
  Free(m_pSlots);
  m_nGroups = std::exchange(other.m_nGroups, 0);
  m_Match = std::exchange(other.m_Match, MatchGroup{nullptr, nullptr});
  m_pSlots = std::exchange(other.m_pSlots, nullptr);
  m_pGroups = std::exchange(other.m_pGroups, nullptr);
  m_Stack = std::move(other.m_Stack);
  m_nTos = std::exchange(other.m_nTos, 0);
  m_nStatus = std::exchange(other.m_nStatus, MATCH_NOT_RUN);
  m_nMaxSteps = other.m_nMaxSteps;
  m_nMaxStackBytes = other.m_nMaxStackBytes;
  m_bRunPlan = other.m_bRunPlan;
  m_bMemoize = other.m_bMemoize;
  m_nMemoAfterBacktracks = other.m_nMemoAfterBacktracks;
  m_nMemoBacktracksPerByte = other.m_nMemoBacktracksPerByte;
  m_nMaxMemoBytes = other.m_nMaxMemoBytes;
  m_MemoBits = std::move(other.m_MemoBits);
  m_MemoPages = std::move(other.m_MemoPages);
  m_MemoPointOf = std::move(other.m_MemoPointOf);
  m_bAutomaton = other.m_bAutomaton;
  m_nMaxDfaBytes = other.m_nMaxDfaBytes;
  FreeAutomatonCache(m_pAutomaton);
  m_pAutomaton = std::exchange(other.m_pAutomaton, nullptr);
  m_nScoredGeneration = std::exchange(other.m_nScoredGeneration, 0);
  m_nMissScore = std::exchange(other.m_nMissScore, 0);
  m_nSlotCapacity = std::exchange(other.m_nSlotCapacity, 0);
  m_nGroupCapacity = std::exchange(other.m_nGroupCapacity, 0);
  return *this;
}

namespace {

// Keeps the array where it holds n elements already, and otherwise frees it
// and allocates n afresh; a failure leaves it null.
template <typename T>
bool Reserve(T*& pArray, std::uint32_t& nCapacity, std::uint32_t n) {
  if (pArray != nullptr && n <= nCapacity) return true;
  Free(pArray);
  nCapacity = 0;
  pArray = static_cast<T*>(Allocate(std::size_t{n} * sizeof(T)));
  if (pArray == nullptr) return false;
  nCapacity = n;
  return true;
}

}  // namespace

Bool32 CMatchContext::Initialize(std::uint32_t nSlots, std::uint32_t nGroups) {
  m_nTos = 0;
  m_nGroups = 0;
  if (!Reserve(m_pGroups, m_nGroupCapacity, nGroups)) return false;
  m_nGroups = nGroups;
  if (!Reserve(m_pSlots, m_nSlotCapacity, nSlots)) return false;
  for (std::uint32_t i = 0; i < nSlots; ++i) m_pSlots[i] = 0;
  for (std::uint32_t i = 0; i < nGroups; ++i) m_pGroups[i] = {nullptr, nullptr};
  return true;
}

// Computed in 64 bits so that it cannot wrap; a top that cannot rise any
// more fails as an allocation does. The limit counts the entries up to the
// new top, whatever storage the stack already holds, and caps the growth.
MatchStatus CMatchContext::GrowForPush() {
  if (m_nTos == UINT32_MAX) return MATCH_OUT_OF_MEMORY;
  const std::uint64_t nNeeded = std::uint64_t{m_nTos} + 2;  // entries 0 to the new top
  const std::uint64_t nAllowed = m_nMaxStackBytes / sizeof(Entry);
  if (m_nMaxStackBytes != 0 && nNeeded > nAllowed) return MATCH_STACK_LIMIT;
  if (nNeeded <= m_Stack.GetCount()) return MATCH_FOUND;
  std::uint64_t nCount = (nNeeded - 1) * 2 + 2;
  if (m_nMaxStackBytes != 0 && nCount > nAllowed) nCount = nAllowed;
  if (nCount > GrowableArray<Entry>::MaxElements()) return MATCH_OUT_OF_MEMORY;
  if (!m_Stack.SetCount(static_cast<std::size_t>(nCount))) return MATCH_OUT_OF_MEMORY;
  return MATCH_FOUND;
}

}  // namespace pattern
