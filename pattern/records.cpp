// The search of a buffer of records for the first one that holds a match:
// the plan's bytes pick out the records worth a look where it has them,
// and the automaton's forward DFA decides each record in one pass.
#include <cassert>
#include <cstring>

#include "pattern/automaton.h"
#include "pattern/match_context.h"
#include "pattern/pattern.h"
#include "pattern/plan.h"

namespace pattern {
namespace {

// The bytes every match holds must be this many before looking for them
// pays: a single byte turns up in too many records, unless the pattern is
// anchored, when the DFA spends a step or two and a look for the separator
// on each record.
std::size_t MinRequired(const CPattern& pattern) {
  return pattern.IsAnchored() ? 1 : 2;
}

struct Records {
  const char* pEnd;
  char chSeparator;

  const char* StartOf(const char* pBegin, const char* p) const {
    const void* pLast = memrchr(pBegin, chSeparator, static_cast<std::size_t>(p - pBegin));
    return pLast != nullptr ? static_cast<const char*>(pLast) + 1 : pBegin;
  }
  const char* EndOf(const char* p) const {
    const void* pFound = std::memchr(p, chSeparator, static_cast<std::size_t>(pEnd - p));
    return pFound != nullptr ? static_cast<const char*>(pFound) : pEnd;
  }
  // Where the record after the one that ends at pRecordEnd begins.
  const char* Next(const char* pRecordEnd) const {
    return pRecordEnd < pEnd ? pRecordEnd + 1 : pEnd;
  }
};

bool Holds(const Literal& literal, unsigned char c) {
  for (std::size_t i = 0; i < literal.nLength; ++i)
    if (literal.bytes[i] == c) return true;
  return false;
}

}  // namespace

Bool32 CPattern::FindRecord(const char* pBegin, const char* pEnd, char chSeparator,
                            CMatchContext* pContext, const char** ppRecord,
                            std::size_t* pnLength) const {
  assert(pContext);
  if (pContext == nullptr) return false;
  CMatchContext& context = *pContext;
  if (!HasProgram()) {
    context.m_nStatus = MATCH_NO_PROGRAM;
    return false;
  }
  context.m_nStatus = MATCH_NOT_RUN;
  assert(pBegin && pEnd && pBegin <= pEnd && ppRecord && pnLength);
  if (pBegin == nullptr || pEnd == nullptr || pBegin > pEnd || ppRecord == nullptr ||
      pnLength == nullptr || !context.m_bAutomaton || !QualifiesForAutomaton())
    return false;
  const Records records = {pEnd, chSeparator};
  auto found = [&](const char* pRecord, const char* pRecordEnd) {
    *ppRecord = pRecord;
    *pnLength = static_cast<std::size_t>(pRecordEnd - pRecord);
    context.m_nStatus = MATCH_FOUND;
    return true;
  };
  auto none = [&] {
    context.m_nStatus = MATCH_NONE;
    return false;
  };
  const Plan* const pPlan = context.m_bRunPlan ? GetPlan() : nullptr;
  const unsigned char chEnd = static_cast<unsigned char>(chSeparator);

  // A pattern that is its literal matches in the record that holds the
  // literal's first occurrence, unless a NUL ends the record's text before it.
  if (pPlan != nullptr && pPlan->bLiteralOnly && !Holds(pPlan->prefix, chEnd) &&
      !Holds(pPlan->prefix, 0)) {
    for (const char* p = pBegin; p < pEnd;) {
      const char* const pFound = reinterpret_cast<const char*>(
          FindLiteralIn(pPlan->prefix, reinterpret_cast<const unsigned char*>(p),
                        reinterpret_cast<const unsigned char*>(pEnd)));
      if (pFound == pEnd) break;
      const char* const pRecord = records.StartOf(p, pFound);
      const char* const pRecordEnd = records.EndOf(pFound);
      if (chSeparator == '\0' ||
          std::memchr(pRecord, 0, static_cast<std::size_t>(pFound - pRecord)) == nullptr)
        return found(pRecord, pRecordEnd);
      p = records.Next(pRecordEnd);
    }
    return none();
  }

  // Only the records that hold the required bytes go to the DFA.
  std::size_t nLength = 0;
  bool bRan = false;
  if (pPlan != nullptr && RequiredLength() >= MinRequired(*this)) {
    for (const char* p = pBegin; p < pEnd;) {
      const char* const pFound = FindRequired(p, pEnd);
      if (pFound == pEnd) break;
      const char* const pRecord = records.StartOf(p, pFound);
      const char* const pRecordEnd = records.EndOf(pFound);
      const char* const pNext = records.Next(pRecordEnd);
      if (FindMatchingRecord(*this, context, pRecord, pNext, chSeparator, &nLength, &bRan) !=
          nullptr)
        return found(pRecord, pRecordEnd);
      if (!bRan) return false;
      p = pNext;
    }
    return none();
  }

  const char* const pRecord =
      FindMatchingRecord(*this, context, pBegin, pEnd, chSeparator, &nLength, &bRan);
  if (!bRan) return false;
  if (pRecord == nullptr) return none();
  return found(pRecord, pRecord + nLength);
}

}  // namespace pattern
