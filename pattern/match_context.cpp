/*
 * Keeps the storage a match works in and reuses it for later matches. CPattern::Match calls
 * Initialize first, which empties the stack and clears the slots and groups; the matching loop
 * then works on them directly and comes back to GrowForPush when a push finds no room. The context
 * owns its array block and both caches, so a move has to hand over each pointer and leave null
 * behind, or two destructors would free the same memory.
 */
#include "pattern/match_context.h"

#include <new>
#include <utility>

#include "pattern/allocation.h"
#include "pattern/automaton.h"
#include "pattern/set_program.h"

namespace pattern {

CMatchContext::CMatchContext(std::uint32_t nInitStackSize) : m_nFirstStack(nInitStackSize) {}

CMatchContext::~CMatchContext() {
  // Groups and slots both live in this block and have no destructors to run, so one Free ends
  // them.
  Free(m_pArrays);
  FreeAutomatonCache(m_pAutomaton);
  FreeSetCache(m_pSetCache);
}

// Delegating sets the pointers to null first, so the assignment finds nothing old to release.
CMatchContext::CMatchContext(CMatchContext&& other) noexcept : CMatchContext(0) {
  *this = std::move(other);
}

CMatchContext& CMatchContext::operator=(CMatchContext&& other) noexcept {
  if (this == &other) return *this;
  Free(m_pArrays);
  m_pArrays = std::exchange(other.m_pArrays, nullptr);
  m_nFirstStack = other.m_nFirstStack;
  m_nGroups = std::exchange(other.m_nGroups, 0);
  m_Match = std::exchange(other.m_Match, MatchGroup{nullptr, nullptr});
  // These two point into m_pArrays and must move along with it.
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
  // The numbering table has just left the source; clearing what it was numbered for keeps the
  // source from taking it as still valid.
  m_nMemoPointsGeneration = std::exchange(other.m_nMemoPointsGeneration, 0);
  m_pMemoPointsProgram = std::exchange(other.m_pMemoPointsProgram, nullptr);
  m_nMemoPoints = std::exchange(other.m_nMemoPoints, 0);
  m_bAutomaton = other.m_bAutomaton;
  m_nMaxDfaBytes = other.m_nMaxDfaBytes;
  FreeAutomatonCache(m_pAutomaton);
  m_pAutomaton = std::exchange(other.m_pAutomaton, nullptr);
  m_nScoredGeneration = std::exchange(other.m_nScoredGeneration, 0);
  m_nMissScore = std::exchange(other.m_nMissScore, 0);
  FreeSetCache(m_pSetCache);
  m_pSetCache = std::exchange(other.m_pSetCache, nullptr);
  m_nSlotCapacity = std::exchange(other.m_nSlotCapacity, 0);
  m_nGroupCapacity = std::exchange(other.m_nGroupCapacity, 0);
  return *this;
}

Bool32 CMatchContext::Initialize(std::uint32_t nSlots, std::uint32_t nGroups) {
  m_nTos = 0;
  // Stays 0 if the allocation fails, so Rebase, which loops up to it, touches no group.
  m_nGroups = 0;
  // Either shortfall replaces the whole block, and the capacities become exactly the request: with
  // room for 4 slots and 10 groups, asking for 8 and 2 leaves room for 8 and 2.
  if (m_pArrays == nullptr || nGroups > m_nGroupCapacity || nSlots > m_nSlotCapacity) {
    Free(m_pArrays);
    m_pArrays = nullptr;
    m_pGroups = nullptr;
    m_pSlots = nullptr;
    m_nGroupCapacity = m_nSlotCapacity = 0;
    const std::size_t nGroupBytes = std::size_t{nGroups} * sizeof(MatchGroup);
    static_assert(sizeof(MatchGroup) % alignof(Entry) == 0, "the slots follow the groups aligned");
    m_pArrays = Allocate(nGroupBytes + std::size_t{nSlots} * sizeof(Entry));
    if (m_pArrays == nullptr) return false;
    m_pGroups = new (m_pArrays) MatchGroup[nGroups];
    m_pSlots = new (static_cast<char*>(m_pArrays) + nGroupBytes) Entry[nSlots];
    m_nGroupCapacity = nGroups;
    m_nSlotCapacity = nSlots;
  }
  m_nGroups = nGroups;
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
  // nNeeded - 1 is the new top: with 8 entries full, m_nTos is 7, nNeeded 9, and the stack grows
  // to 8 * 2 + 2 = 18.
  std::uint64_t nCount = (nNeeded - 1) * 2 + 2;
  // The first growth takes what the context was made with.
  if (m_Stack.GetCount() == 0 && nCount < m_nFirstStack) nCount = m_nFirstStack;
  // Cannot drop below nNeeded, which passed the limit above. With 8-byte entries, a limit of 80
  // bytes allows 10, so 18 becomes 10.
  if (m_nMaxStackBytes != 0 && nCount > nAllowed) nCount = nAllowed;
  if (nCount > GrowableArray<Entry>::MaxElements()) return MATCH_OUT_OF_MEMORY;
  // Growth may move the entries, so MatchStack reloads its pointer and count afterwards; raising
  // m_nTos is left to the caller.
  if (!m_Stack.SetCount(static_cast<std::size_t>(nCount))) return MATCH_OUT_OF_MEMORY;
  return MATCH_FOUND;
}

}  // namespace pattern
