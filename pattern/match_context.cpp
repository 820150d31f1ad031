#include "pattern/match_context.h"

#include "pattern/allocation.h"

namespace pattern {

// A stack that cannot get its first storage starts empty and grows on the
// first push.
CMatchContext::CMatchContext(std::uint32_t nInitStackSize) {
  m_Stack.SetCount(nInitStackSize);
}

CMatchContext::~CMatchContext() {
  m_Stack.SetCount(0);
  Free(m_pGroups);
  Free(m_pSlots);
}

Bool32 CMatchContext::Initialize(std::uint32_t nSlots, std::uint32_t nGroups) {
  m_nTos = 0;
  m_nGroups = 0;
  if (nGroups > m_nGroupCapacity || m_pGroups == nullptr) {
    Free(m_pGroups);
    m_nGroupCapacity = 0;
    m_pGroups = static_cast<MatchGroup*>(Allocate(std::size_t{nGroups} * sizeof(MatchGroup)));
    if (m_pGroups == nullptr) return false;
    m_nGroupCapacity = nGroups;
  }
  m_nGroups = nGroups;
  if (nSlots > m_nSlotCapacity || m_pSlots == nullptr) {
    Free(m_pSlots);
    m_nSlotCapacity = 0;
    m_pSlots = static_cast<Entry*>(Allocate(std::size_t{nSlots} * sizeof(Entry)));
    if (m_pSlots == nullptr) return false;
    m_nSlotCapacity = nSlots;
  }
  for (std::uint32_t i = 0; i < nSlots; ++i) m_pSlots[i] = 0;
  for (std::uint32_t i = 0; i < nGroups; ++i) m_pGroups[i] = {nullptr, nullptr};
  return true;
}

// Computed in 64 bits so that it cannot wrap; a top that cannot rise any
// more fails as an allocation does.
MatchStatus CMatchContext::GrowForPush() {
  if (m_nTos == UINT32_MAX) return MATCH_OUT_OF_MEMORY;
  const std::uint64_t nCount = (std::uint64_t{m_nTos} + 1) * 2 + 2;
  if (m_nMaxStackBytes != 0 && nCount > m_nMaxStackBytes / sizeof(Entry)) return MATCH_STACK_LIMIT;
  if (nCount > GrowableArray<Entry>::MaxElements()) return MATCH_OUT_OF_MEMORY;
  if (!m_Stack.SetCount(static_cast<std::size_t>(nCount))) return MATCH_OUT_OF_MEMORY;
  return MATCH_FOUND;
}

}  // namespace pattern
