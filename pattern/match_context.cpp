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
  Free(m_pGroups);
  m_pGroups = static_cast<MatchGroup*>(Allocate(std::size_t{nGroups} * sizeof(MatchGroup)));
  if (m_pGroups == nullptr) return false;
  m_nGroups = nGroups;
  Free(m_pSlots);
  m_pSlots = static_cast<Entry*>(Allocate(std::size_t{nSlots} * sizeof(Entry)));
  if (m_pSlots == nullptr) return false;
  for (std::uint32_t i = 0; i < nSlots; ++i) m_pSlots[i] = 0;
  for (std::uint32_t i = 0; i < nGroups; ++i) m_pGroups[i] = {nullptr, nullptr};
  return true;
}

// The stack grows to twice the new top plus two entries, computed in 64
// bits so that it cannot wrap.
bool CMatchContext::Grow(std::uint32_t nTos) {
  const std::uint64_t nCount = std::uint64_t{nTos} * 2 + 2;
  if (nCount > GrowableArray<Entry>::MaxElements()) return false;
  return m_Stack.SetCount(static_cast<std::size_t>(nCount));
}

}  // namespace pattern
