#include "tools/record_matcher.h"

#include <cstring>

namespace pattern_grep {

pattern::ParseError CRecordMatcher::Compile(const char* szRE, bool bIgnoreCase) {
  return m_Pattern.Parse(szRE, !bIgnoreCase);
}

namespace {

// nBase + nPerByte * nLength, or no limit where that does not fit.
std::uint64_t GrowingLimit(std::uint64_t nBase, std::uint64_t nPerByte, std::size_t nLength) {
  if (nLength > (UINT64_MAX - nBase) / nPerByte) return 0;
  return nBase + nPerByte * nLength;
}

}  // namespace

void CRecordMatcher::SetLimits(const MatchLimit& steps, const MatchLimit& stack) {
  m_Steps = steps;
  m_Stack = stack;
}

void CRecordMatcher::SetRecord(const Record& record) {
  m_pText = record.pText;
  const void* pNul = std::memchr(record.pText, '\0', record.nLength);
  m_nTextLength = pNul != nullptr
                      ? static_cast<std::size_t>(static_cast<const char*>(pNul) - record.pText)
                      : record.nLength;
  m_Context.m_nMaxSteps =
      m_Steps.bFixed ? m_Steps.nValue : GrowingLimit(kBaseSteps, kStepsPerByte, m_nTextLength);
  m_Context.m_nMaxStackBytes =
      m_Stack.bFixed ? m_Stack.nValue
                     : GrowingLimit(kBaseStackBytes, kStackBytesPerByte, m_nTextLength);
}

SearchResult CRecordMatcher::Search(std::size_t nFrom) {
  if (m_Pattern.Match(m_pText + nFrom, &m_Context)) return SearchResult::kFound;
  return m_Context.m_nStatus == pattern::MATCH_NONE ? SearchResult::kNone : SearchResult::kFailed;
}

bool CRecordMatcher::GetGroup(std::uint32_t nIndex, std::size_t& nStart, std::size_t& nEnd) const {
  const char* szStart = nullptr;
  const char* szEnd = nullptr;
  m_Context.GetGroup(nIndex, &szStart, &szEnd);
  if (szStart == nullptr || szEnd == nullptr) return false;
  nStart = Offset(szStart);
  nEnd = Offset(szEnd);
  return true;
}

// Index 1 of a compiled program is OP_FAIL for an anchored pattern and
// OP_ADVANCE, which moves on to the next start, for any other.
}  // namespace pattern_grep
