// The compiled pattern's own members: compiling, the plan it keeps, and
// the entry points of every search, which the strategy runs.
#include "pattern/pattern.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <new>

#include "pattern/allocation.h"
#include "pattern/bytes.h"
#include "pattern/compiler.h"
#include "pattern/control_flow.h"
#include "pattern/match_context.h"
#include "pattern/plan.h"
#include "pattern/search_request.h"
#include "pattern/strategy.h"

namespace pattern {
namespace {

// A number no earlier Parse took, for keying what a context derives from
// one compiled program.
std::uint64_t TakeGeneration() {
  // Starting from 0 and adding 1 to the value before the increment makes the first number 1, so 0
  // stays free for a pattern without a program. Relaxed order is enough because the numbers need
  // only differ, not order other memory.
  static std::atomic<std::uint64_t> nLast{0};
  return nLast.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

ParseError CPattern::Parse(const char* szRE, Bool32 bCaseSensitive) {
  assert(szRE);
  if (szRE == nullptr) return PARSE_BAD_INPUT;

  Reset();
  // Set after Reset, which puts the flag back to 1.
  m_bCaseSensitive = bCaseSensitive;
  char* szLower = nullptr;
  if (!bCaseSensitive) {
    const std::size_t nLength = std::strlen(szRE);
    szLower = static_cast<char*>(Allocate(nLength + 1));
    if (szLower == nullptr) {
      m_nErrorOffset = 0;
      return m_nLastError = PARSE_OUT_OF_MEMORY;
    }
    // The bound takes in the terminator: "Ab" has length 2 and copies bytes 0 to 2. Folding byte
    // for byte keeps the length, so the offsets the compiler reports hold for the caller's text
    // too.
    for (std::size_t i = 0; i <= nLength; ++i)
      szLower[i] = static_cast<char>(FoldCase(static_cast<unsigned char>(szRE[i])));
  }
  Compile(*this, m_Facts, szLower != nullptr ? szLower : szRE);
  Free(szLower);
  // Compile leaves its result in m_nLastError. On an error the flag and the generation keep what
  // Reset gave them, false and 0, so no search runs a partial program.
  if (m_nLastError == PARSE_OK) {
    m_bHasProgram = true;
    m_nGeneration = TakeGeneration();
  }
  return m_nLastError;
}

namespace {

// Stands for a plan that could not be had.
Plan* NoPlan() {
  // Its address alone is the mark: null means nobody has tried yet, this one that a try failed.
  // Being static, it must not reach Free, which FreePlan sees to.
  static Plan none;
  return &none;
}

void FreePlan(Plan* pPlan) {
  if (pPlan == nullptr || pPlan == NoPlan()) return;
  // The plan was made by placement new in memory from Allocate, so its destructor is called by
  // hand before the memory goes back.
  pPlan->~Plan();
  Free(pPlan);
}

}  // namespace

const Plan* CPattern::GetPlan() const {
  // Acquire pairs with the release in the exchange below: a thread that sees the pointer also sees
  // the finished plan behind it.
  Plan* pPlan = m_pPlan.load(std::memory_order_acquire);
  if (pPlan == nullptr) {
    // Without the memory for a plan, the program runs as compiled.
    Plan* pBuilt = NoPlan();
    if (void* pMemory = Allocate(sizeof(Plan))) {
      pBuilt = new (pMemory) Plan();
      if (!BuildPlan(*this, *pBuilt)) {
        FreePlan(pBuilt);
        pBuilt = NoPlan();
      }
    }
    // Threads may build at once, but one pointer is stored. A loser finds the winner's pointer in
    // pPlan, written there by the failed exchange, and frees its own plan, which no other thread
    // has seen. A failure is stored as NoPlan(), so later searches do not try again until
    // DropPlan.
    if (m_pPlan.compare_exchange_strong(pPlan, pBuilt, std::memory_order_acq_rel)) {
      pPlan = pBuilt;
    } else {
      FreePlan(pBuilt);
    }
  }
  return pPlan != NoPlan() ? pPlan : nullptr;
}

const Plan* CPattern::PlanFor(const SearchRequest& request) const {
  const Plan* pPlan = m_pPlan.load(std::memory_order_acquire);
  if (pPlan != nullptr) return pPlan != NoPlan() ? pPlan : nullptr;
  // The exchange gives false to one search alone, the first since DropPlan. That one runs without
  // a plan unless PlanDue asks for it at once; the second and later ones go on to derive it. A
  // pattern used once can so skip the cost.
  if (!m_bSearched.exchange(true, std::memory_order_relaxed) && !PlanDue(request)) return nullptr;
  return GetPlan();
}

CPattern::CPattern(CPattern&& other) noexcept {
  *this = std::move(other);
}

CPattern::~CPattern() {
  DropPlan();
}

// Drops what searches derived from the program.
void CPattern::DropPlan() {
  // Needs the pattern alone: a search still running on another thread would be left with a freed
  // plan.
  FreePlan(m_pPlan.exchange(nullptr));
  m_bSearched = false;
  m_nRunsAsAutomaton = -1;
}

CPattern& CPattern::operator=(CPattern&& other) noexcept {
  // Without this, a move onto itself would end in Reset and lose the program.
  if (this == &other) return *this;
  m_nLastError = other.m_nLastError;
  m_Instructions = std::move(other.m_Instructions);
  m_nGroups = other.m_nGroups;
  m_nSlots = other.m_nSlots;
  m_bCaseSensitive = other.m_bCaseSensitive;
  m_nErrorOffset = other.m_nErrorOffset;
  m_nParsedLength = other.m_nParsedLength;
  m_nMaxDepth = other.m_nMaxDepth;
  m_nMaxInstructions = other.m_nMaxInstructions;
  m_bReparseOperands = other.m_bReparseOperands;
  m_bHasProgram = other.m_bHasProgram;
  // The number travels with the program, so what a context derived under it still fits after the
  // move.
  m_nGeneration = other.m_nGeneration;
  m_Facts = other.m_Facts;
  // The old plan must go before the pointer is overwritten, or it would leak. The exchange that
  // follows leaves null in the source, so the plan has one owner and the source's Reset does not
  // free it.
  DropPlan();
  m_pPlan = other.m_pPlan.exchange(nullptr);
  m_bSearched = other.m_bSearched.load();
  m_nRunsAsAutomaton = other.m_nRunsAsAutomaton.load();
  other.Reset();
  return *this;
}

// The depth limit, the record limit and m_bReparseOperands are left alone here, which is how
// settings outlive Parse and a move.
void CPattern::Reset() {
  m_Instructions.SetCount(0);  // frees the storage
  m_bHasProgram = false;
  m_nGeneration = 0;
  m_Facts = ProgramFacts();
  DropPlan();
  m_nGroups = 0;
  m_nSlots = 0;
  m_bCaseSensitive = 1;
  m_nLastError = PARSE_OK;
  m_nErrorOffset = -1;
  m_nParsedLength = 0;
}

std::uint8_t CPattern::GetSetMapByte(std::size_t nSet, unsigned nByte) const {
  assert(nByte < 32);
  // The whole map must lie inside the program: with 6 records, the last index a set can have is 1,
  // since 1 + 4 is 5.
  assert(nSet + kSetMapRecords < m_Instructions.GetCount());
  return *SetMapByte(&m_Instructions[nSet], nByte);
}

Bool32 CPattern::Match(const char* szIn, CMatchContext* pContext, const char** ppszEnd) const {
  assert(szIn);
  // A null pEnd in the request means that the text ends at its NUL.
  return SearchText({szIn, szIn, nullptr, SearchKind::kLeftmost}, pContext, ppszEnd);
}

Bool32 CPattern::MatchFrom(const char* szText, const char* szFrom, CMatchContext* pContext,
                           const char** ppszEnd) const {
  assert(szFrom >= szText);
  return SearchText({szText, szFrom, nullptr, SearchKind::kLeftmost}, pContext, ppszEnd);
}

Bool32 CPattern::Match(std::string_view text, CMatchContext* pContext, const char** ppszEnd) const {
  return MatchFrom(text, 0, pContext, ppszEnd);
}

Bool32 CPattern::MatchFrom(std::string_view text, std::size_t nFrom, CMatchContext* pContext,
                           const char** ppszEnd) const {
  return SearchText(ViewRequest(text, nFrom, SearchKind::kLeftmost), pContext, ppszEnd);
}

Bool32 CPattern::MatchAt(const char* szText, const char* szAt, CMatchContext* pContext,
                         const char** ppszEnd) const {
  assert(szAt >= szText);
  return SearchText({szText, szAt, nullptr, SearchKind::kAt}, pContext, ppszEnd);
}

Bool32 CPattern::MatchAt(std::string_view text, std::size_t nAt, CMatchContext* pContext,
                         const char** ppszEnd) const {
  return SearchText(ViewRequest(text, nAt, SearchKind::kAt), pContext, ppszEnd);
}

Bool32 CPattern::MatchWhole(const char* szText, CMatchContext* pContext,
                            const char** ppszEnd) const {
  assert(szText);
  return SearchText({szText, szText, nullptr, SearchKind::kWhole}, pContext, ppszEnd);
}

Bool32 CPattern::MatchWhole(std::string_view text, CMatchContext* pContext,
                            const char** ppszEnd) const {
  return SearchText(ViewRequest(text, 0, SearchKind::kWhole), pContext, ppszEnd);
}

// The checks every entry point makes before the strategy runs the search.
Bool32 CPattern::SearchText(const SearchRequest& request, CMatchContext* pContext,
                            const char** ppszEnd) const {
  assert(pContext);
  // A refused request returns before *ppszEnd is cleared, so the caller's pointer keeps its old
  // value; the failures further down leave it null.
  if (request.szText == nullptr || request.szFrom == nullptr || request.szFrom < request.szText ||
      pContext == nullptr || (request.pEnd != nullptr && request.pEnd < request.szFrom)) {
    if (pContext != nullptr) pContext->m_nStatus = MATCH_NOT_RUN;
    return false;
  }
  if (ppszEnd != nullptr) *ppszEnd = nullptr;
  if (!m_bHasProgram) {
    pContext->m_nStatus = MATCH_NO_PROGRAM;
    return false;
  }
  // The context is sized for this program's slots and groups before the search can write to them.
  if (!pContext->Initialize(static_cast<std::uint32_t>(m_nSlots), m_nGroups)) {
    pContext->m_nStatus = MATCH_OUT_OF_MEMORY;
    return false;
  }
  // With m_bRunPlan false PlanFor is not called at all, so such a search does not count as the
  // first one either.
  const Plan* const pPlan = pContext->m_bRunPlan ? PlanFor(request) : nullptr;
  return Search(*this, pPlan, request, *pContext, ppszEnd);
}

Bool32 CPattern::FindRecord(const char* pBegin, const char* pEnd, char chSeparator,
                            CMatchContext* pContext, const char** ppRecord,
                            std::size_t* pnLength) const {
  return SearchRecords(pBegin, pEnd, chSeparator, false, pContext, ppRecord, pnLength);
}

Bool32 CPattern::FindWholeRecord(const char* pBegin, const char* pEnd, char chSeparator,
                                 CMatchContext* pContext, const char** ppRecord,
                                 std::size_t* pnLength) const {
  return SearchRecords(pBegin, pEnd, chSeparator, true, pContext, ppRecord, pnLength);
}

Bool32 CPattern::SearchRecords(const char* pBegin, const char* pEnd, char chSeparator, bool bWhole,
                               CMatchContext* pContext, const char** ppRecord,
                               std::size_t* pnLength) const {
  assert(pContext);
  if (pContext == nullptr) return false;
  // Tested ahead of the other arguments, so a pattern without a program says so even when a
  // pointer is null.
  if (!HasProgram()) {
    pContext->m_nStatus = MATCH_NO_PROGRAM;
    return false;
  }
  // Set early, so that the return for bad arguments below already carries its status.
  pContext->m_nStatus = MATCH_NOT_RUN;
  assert(pBegin && pEnd && pBegin <= pEnd && ppRecord && pnLength);
  if (pBegin == nullptr || pEnd == nullptr || pBegin > pEnd || ppRecord == nullptr ||
      pnLength == nullptr)
    return false;
  // GetPlan rather than PlanFor: a record search derives the plan at once, without waiting for a
  // second search.
  const Plan* const pPlan = pContext->m_bRunPlan ? GetPlan() : nullptr;
  return pattern::SearchRecords(*this, pPlan, {pBegin, pEnd, chSeparator, bWhole}, *pContext,
                                ppRecord, pnLength);
}

bool CPattern::CanRunAsAutomaton() const {
  const std::int8_t nRuns = m_nRunsAsAutomaton.load(std::memory_order_relaxed);
  if (nRuns >= 0) return nRuns != 0;
  // The compiler's flags rule most programs out; the walk finds the passes
  // that can consume nothing, which they miss. Without the memory for it,
  // the answer waits for a later search.
  bool bKnown = true;
  // The tests run cheapest first, and the walk over the instructions is reached only when all the
  // flags allow it. Where a flag decides, bKnown stays true and the answer is kept. Threads that
  // get here together store the same value, so relaxed order will do.
  const bool bRuns =
      m_bHasProgram && !m_Facts.bHasBackReference && m_Facts.nNegations == 0 &&
      !m_Facts.bOptionalOverEmpty &&
      !CanPassEmpty(m_Instructions.GetData(), m_Instructions.GetCount(), m_nSlots, &bKnown);
  if (bKnown) m_nRunsAsAutomaton.store(bRuns ? 1 : 0, std::memory_order_relaxed);
  return bRuns;
}

std::size_t CPattern::RequiredLength() const {
  const Plan* const pPlan = GetPlan();
  return pPlan != nullptr ? pPlan->required.nLength : 0;
}

const char* CPattern::FindRequired(const char* pBegin, const char* pEnd) const {
  // This also covers a plan that could not be had, which counts as length 0, so GetPlan() below is
  // not null.
  if (RequiredLength() == 0) return pBegin;
  const auto* p = reinterpret_cast<const unsigned char*>(pBegin);
  return reinterpret_cast<const char*>(
      FindLiteralIn(GetPlan()->required, p, reinterpret_cast<const unsigned char*>(pEnd)));
}

void CPattern::Rebase(CMatchContext* pContext, const char* szOrig, const char* szNew) const {
  assert(pContext);
  assert(szOrig);
  assert(szNew);
  auto rebase = [szOrig, szNew](const char*& szBound) {
    // With szNew at 1000, szOrig at 5000 and a bound at 1003, the result is 5003. A null bound
    // belongs to a group that took no part and must stay null.
    if (szBound != nullptr) szBound = szOrig + (szBound - szNew);
  };
  rebase(pContext->m_Match.szStart);
  rebase(pContext->m_Match.szEnd);
  // The count comes from the context, so the bounds moved are those of its last search, whatever
  // this pattern holds now.
  for (std::uint32_t i = 0; i < pContext->m_nGroups; ++i) {
    rebase(pContext->m_pGroups[i].szStart);
    rebase(pContext->m_pGroups[i].szEnd);
  }
}

}  // namespace pattern
