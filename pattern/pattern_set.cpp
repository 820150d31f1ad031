// The pattern set's own members: adding and compiling the patterns, and the
// entry points of its searches, which the strategy runs.
#include "pattern/pattern_set.h"

#include <atomic>
#include <cassert>
#include <new>
#include <utility>

#include "pattern/allocation.h"
#include "pattern/search_request.h"
#include "pattern/set_program.h"
#include "pattern/strategy.h"

namespace pattern {
namespace {

// A number no earlier Compile took, for keying what a context derives from
// one compiled set.
std::uint64_t TakeSetGeneration() {
  // Only uniqueness matters here, and the atomic add gives that even when threads compile
  // different sets at once; no other data is ordered by it, so relaxed suffices. The first call
  // returns 1, which leaves 0 free to mean that no set was compiled.
  static std::atomic<std::uint64_t> nLast{0};
  return nLast.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Undoes the placement new in Add: the object sits in memory from Allocate, so it is destroyed by
// hand and given back with Free, not with delete.
void FreePattern(CPattern* pPattern) {
  pPattern->~CPattern();
  Free(pPattern);
}

// Whether the request names a text and a start within it.
bool IsValid(const SearchRequest& request) {
  // A null pEnd passes, as the overloads without a length send it. An empty range, with pEnd equal
  // to szFrom, is valid too.
  return request.szText != nullptr && request.szFrom != nullptr &&
         request.szFrom >= request.szText &&
         (request.pEnd == nullptr || request.pEnd >= request.szFrom);
}

}  // namespace

CPatternSet::CPatternSet() = default;

// The member initializers have already left this set empty, so the Reset inside the assignment
// finds nothing to free.
CPatternSet::CPatternSet(CPatternSet&& other) noexcept {
  *this = std::move(other);
}

CPatternSet& CPatternSet::operator=(CPatternSet&& other) noexcept {
  // Without this test, Reset would free the very patterns about to be taken over.
  if (this == &other) return *this;
  Reset();
  // The array holds pointers, so the patterns themselves stay at their addresses and the program
  // built from them can move along unchanged.
  m_Patterns = std::move(other.m_Patterns);
  m_pProgram = std::exchange(other.m_pProgram, nullptr);
  return *this;
}

CPatternSet::~CPatternSet() {
  Reset();
}

// Nulling the pointer is what turns IsCompiled false again, and it makes a second call harmless.
void CPatternSet::DropProgram() {
  if (m_pProgram == nullptr) return;
  m_pProgram->~SetProgram();
  Free(m_pProgram);
  m_pProgram = nullptr;
}

void CPatternSet::Reset() {
  // The program goes first, so that it never outlives the patterns it was built from.
  DropProgram();
  for (std::size_t i = 0; i < m_Patterns.GetCount(); ++i) FreePattern(m_Patterns[i]);
  m_Patterns.SetCount(0);
}

ParseError CPatternSet::Add(const char* szRE, Bool32 bCaseSensitive) {
  assert(szRE);
  if (szRE == nullptr || IsCompiled()) return PARSE_BAD_INPUT;
  // Parsing into a local keeps the set untouched when the expression is rejected.
  CPattern compiled;
  const ParseError nError = compiled.Parse(szRE, bCaseSensitive);
  if (nError != PARSE_OK) return nError;
  // Any refusal by the other overload, its count limit included, is reported as lack of memory.
  return Add(std::move(compiled)) ? PARSE_OK : PARSE_OUT_OF_MEMORY;
}

bool CPatternSet::Add(CPattern&& compiled) {
  if (!compiled.HasProgram() || IsCompiled()) return false;
  const std::size_t nCount = m_Patterns.GetCount();
  // The last index accepted is UINT32_MAX - 2, so every index fits the 32-bit results of the
  // searches. Reserving now means the SetCount below needs no growth, which is why its result goes
  // unchecked.
  if (nCount >= UINT32_MAX - 1 || !m_Patterns.Reserve(nCount + 1)) return false;
  void* p = Allocate(sizeof(CPattern));
  if (p == nullptr) return false;
  // The caller's pattern is moved from only after every step that can fail, so a false return
  // leaves it intact.
  CPattern* const pPattern = new (p) CPattern(std::move(compiled));
  m_Patterns.SetCount(nCount + 1);
  m_Patterns[nCount] = pPattern;
  return true;
}

bool CPatternSet::Compile() {
  if (IsCompiled()) return true;
  void* p = Allocate(sizeof(SetProgram));
  if (p == nullptr) return false;
  m_pProgram = new (p) SetProgram();
  if (!BuildSetProgram(m_Patterns.GetData(), m_Patterns.GetCount(), *m_pProgram)) {
    // The pointer was set before building, so it must be dropped here, or IsCompiled would report
    // a half-built program as ready.
    DropProgram();
    return false;
  }
  // Each successful compile takes a new number, so a set that is reset and compiled again is told
  // apart from its former self even at the same address.
  m_pProgram->nGeneration = TakeSetGeneration();
  return true;
}

Bool32 CPatternSet::Match(const char* szText, CMatchContext* pContext, std::uint32_t* pnPattern,
                          const char** ppszEnd) const {
  return MatchFrom(szText, szText, pContext, pnPattern, ppszEnd);
}

Bool32 CPatternSet::MatchFrom(const char* szText, const char* szFrom, CMatchContext* pContext,
                              std::uint32_t* pnPattern, const char** ppszEnd) const {
  assert(pContext && pnPattern);
  // The context is checked first because every later failure is reported through its status.
  if (pContext == nullptr) return false;
  // Cleared before the remaining checks, so an early return never leaves an old end pointer
  // behind.
  if (ppszEnd != nullptr) *ppszEnd = nullptr;
  const SearchRequest request = {szText, szFrom, nullptr, SearchKind::kLeftmost};
  // Bad arguments are tested before the program: a null text on an uncompiled set gives
  // MATCH_NOT_RUN, not MATCH_NO_PROGRAM.
  if (!IsValid(request) || pnPattern == nullptr) {
    pContext->m_nStatus = MATCH_NOT_RUN;
    return false;
  }
  if (!IsCompiled()) {
    pContext->m_nStatus = MATCH_NO_PROGRAM;
    return false;
  }
  return SearchSet(*m_pProgram, request, *pContext, pnPattern, ppszEnd);
}

Bool32 CPatternSet::Match(std::string_view text, CMatchContext* pContext, std::uint32_t* pnPattern,
                          const char** ppszEnd) const {
  return MatchFrom(text, 0, pContext, pnPattern, ppszEnd);
}

Bool32 CPatternSet::MatchFrom(std::string_view text, std::size_t nFrom, CMatchContext* pContext,
                              std::uint32_t* pnPattern, const char** ppszEnd) const {
  assert(pContext && pnPattern);
  if (pContext == nullptr) return false;
  if (ppszEnd != nullptr) *ppszEnd = nullptr;
  const SearchRequest request = ViewRequest(text, nFrom, SearchKind::kLeftmost);
  if (!IsValid(request) || pnPattern == nullptr) {
    pContext->m_nStatus = MATCH_NOT_RUN;
    return false;
  }
  if (!IsCompiled()) {
    pContext->m_nStatus = MATCH_NO_PROGRAM;
    return false;
  }
  return SearchSet(*m_pProgram, request, *pContext, pnPattern, ppszEnd);
}

Bool32 CPatternSet::Matches(const char* szText, CMatchContext* pContext,
                            GrowableArray<std::uint32_t>* pIndexes) const {
  assert(pContext && pIndexes);
  if (pContext == nullptr) return false;
  if (szText == nullptr || pIndexes == nullptr) {
    pContext->m_nStatus = MATCH_NOT_RUN;
    return false;
  }
  if (!IsCompiled()) {
    pContext->m_nStatus = MATCH_NO_PROGRAM;
    return false;
  }
  // The search starts at the text's own beginning, so the null check above covers all that IsValid
  // would test.
  return SetMatches(*m_pProgram, {szText, szText, nullptr, SearchKind::kLeftmost}, *pContext,
                    *pIndexes);
}

Bool32 CPatternSet::Matches(std::string_view text, CMatchContext* pContext,
                            GrowableArray<std::uint32_t>* pIndexes) const {
  assert(pContext && pIndexes);
  if (pContext == nullptr) return false;
  if (pIndexes == nullptr) {
    pContext->m_nStatus = MATCH_NOT_RUN;
    return false;
  }
  if (!IsCompiled()) {
    pContext->m_nStatus = MATCH_NO_PROGRAM;
    return false;
  }
  return SetMatches(*m_pProgram, ViewRequest(text, 0, SearchKind::kLeftmost), *pContext, *pIndexes);
}

Bool32 CPatternSet::FindRecord(const char* pBegin, const char* pEnd, char chSeparator,
                               CMatchContext* pContext, const char** ppRecord,
                               std::size_t* pnLength) const {
  assert(pContext);
  if (pContext == nullptr) return false;
  // Unlike in the other searches, this test comes before the pointer checks, so an uncompiled set
  // gives MATCH_NO_PROGRAM even for null pointers.
  if (!IsCompiled()) {
    pContext->m_nStatus = MATCH_NO_PROGRAM;
    return false;
  }
  // Set ahead of the checks, so the early return below already carries its status.
  pContext->m_nStatus = MATCH_NOT_RUN;
  assert(pBegin && pEnd && pBegin <= pEnd && ppRecord && pnLength);
  // An empty range, pBegin equal to pEnd, is passed on to the search. On this early return,
  // *ppRecord and *pnLength are not written.
  if (pBegin == nullptr || pEnd == nullptr || pBegin > pEnd || ppRecord == nullptr ||
      pnLength == nullptr)
    return false;
  return SearchSetRecords(*m_pProgram, pBegin, pEnd, chSeparator, *pContext, ppRecord, pnLength);
}

}  // namespace pattern
