#include "pattern/match_context.h"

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

namespace {

struct MatchStatusText {
  std::int32_t nCode;
  const char* szName;
  const char* szDescription;
};

constexpr MatchStatusText kMatchStatuses[] = {
#define PATTERN_STATUS_TEXT(code, name, text) {code, #name, text},
    PATTERN_MATCH_STATUSES(PATTERN_STATUS_TEXT)
#undef PATTERN_STATUS_TEXT
};

const MatchStatusText* FindMatchStatus(std::int32_t nStatus) {
  for (const MatchStatusText& text : kMatchStatuses)
    if (text.nCode == nStatus) return &text;
  return nullptr;
}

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

const char* GetMatchStatusName(std::int32_t nStatus) {
  const MatchStatusText* pText = FindMatchStatus(nStatus);
  return pText != nullptr ? pText->szName : "MATCH_UNKNOWN";
}

const char* DescribeMatchStatus(std::int32_t nStatus) {
  const MatchStatusText* pText = FindMatchStatus(nStatus);
  return pText != nullptr ? pText->szDescription : "unknown status";
}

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
