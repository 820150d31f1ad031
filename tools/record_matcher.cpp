#include "tools/record_matcher.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "pattern/replace.h"
#include "tools/pattern_error.h"
#include "tools/pattern_text.h"

namespace pattern_grep {

// The pattern compiles as given first, so that an error is reported in the
// text the user wrote; only then does its form for -w or -x, which adds a
// level of parentheses and a few records, compile. A stray closer would
// close those parentheses early, besides leaving out the rest.
bool CRecordMatcher::AddPattern(const std::string& text, PatternError* pError,
                                const PatternOptions& options) {
  PatternError error;
  if (!pError) pError = &error;
  pattern::CPattern program;
  std::string given = text;
  const pattern::EditStatus nQuoted =
      m_Settings.bFixed ? pattern::QuoteLiteral(text, &given) : pattern::EDIT_OK;
  if (nQuoted != pattern::EDIT_OK) {
    // The tool refuses a pattern with a NUL byte before it gets here.
    *pError = {nQuoted == pattern::EDIT_OUT_OF_MEMORY ? pattern::PARSE_OUT_OF_MEMORY
                                                      : pattern::PARSE_BAD_INPUT,
               -1};
    return false;
  }
  const auto inText = [&](std::int64_t nOffset) {
    return m_Settings.bFixed ? FixedStringOffset(text, nOffset) : nOffset;
  };
  const pattern::Bool32 bCaseSensitive = !(m_Settings.bIgnoreCase || options.bIgnoreCase);
  pattern::ParseError nError = program.Parse(given, bCaseSensitive);
  if (nError != pattern::PARSE_OK) {
    *pError = {nError, inText(program.m_nErrorOffset)};
    return false;
  }
  if (program.m_nParsedLength < static_cast<std::int64_t>(given.size())) {
    *pError = {pattern::PARSE_OK, inText(program.m_nParsedLength)};
    return false;
  }
  if (m_Settings.bWholeRecord || m_Settings.bWord) {
    const std::string wrapped =
        m_Settings.bWholeRecord ? WholeTextPattern(given) : WordEndPattern(given);
    program.m_nMaxDepth += 1;
    program.m_nMaxInstructions += 64;
    nError = program.Parse(wrapped, bCaseSensitive);
    if (nError != pattern::PARSE_OK) {
      *pError = {nError, -1};
      return false;
    }
  }
  // Without a '^', a match of the empty text is one at the end of any text
  // in grep's syntaxes.
  pattern::CMatchContext context;
  const bool bEmptyAtEnd = m_Settings.bWord && !m_Settings.bWholeRecord && options.bGrepSyntax &&
                           !program.IsAnchored() && program.Match("", &context);
  m_pPatterns->push_back(std::move(program));
  m_EmptyAtEnd.push_back(bEmptyAtEnd);
  m_Found.emplace_back();
  m_bOnePlainPattern = m_pPatterns->size() == 1 && !ChecksWordStart();
  return true;
}

CRecordMatcher::CRecordMatcher(const CRecordMatcher& other)
    : m_Settings(other.m_Settings),
      m_pPatterns(other.m_pPatterns),
      m_Found(other.m_pPatterns->size()),
      m_EmptyAtEnd(other.m_EmptyAtEnd),
      m_bOnePlainPattern(other.m_bOnePlainPattern),
      m_Context(kStackSize),
      m_bLongest(other.m_bLongest),
      m_bGroups(other.m_bGroups),
      m_Steps(other.m_Steps),
      m_Stack(other.m_Stack) {}

bool CRecordMatcher::AllNeedBytes() const {
  return !m_pPatterns->empty() &&
         std::all_of(m_pPatterns->begin(), m_pPatterns->end(),
                     [](const pattern::CPattern& program) { return program.RequiredLength() > 0; });
}

const char* CRecordMatcher::FindRecord(std::size_t nIndex, const char* pBegin, const char* pEnd,
                                       char chEnd) {
  const char* pRecord = nullptr;
  std::size_t nLength = 0;
  if (Program(nIndex).FindRecord(pBegin, pEnd, chEnd, &m_Context, &pRecord, &nLength))
    return pRecord;
  return m_Context.m_nStatus == pattern::MATCH_NONE ? pEnd : nullptr;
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

void CRecordMatcher::SetRecord(const Record& record, bool bMayHoldNul) {
  m_pText = record.pText;
  m_nLength = record.nLength;
  ++m_nRecords;
  m_nHeld = SIZE_MAX;
  const void* pNul = bMayHoldNul ? std::memchr(record.pText, '\0', record.nLength) : nullptr;
  m_bHasNul = pNul != nullptr;
  m_bWhole = m_bOnePlainPattern && !m_bHasNul;
  m_nPieceStart = 0;
  m_nPieceEnd = m_bHasNul ? Offset(static_cast<const char*>(pNul)) : m_nLength;
  m_Context.m_nMaxSteps =
      m_Steps.bFixed ? m_Steps.nValue : GrowingLimit(kBaseSteps, kStepsPerByte, m_nLength);
  m_Context.m_nMaxStackBytes = m_Stack.bFixed
                                   ? m_Stack.nValue
                                   : GrowingLimit(kBaseStackBytes, kStackBytesPerByte, m_nLength);
}

// Makes the piece that holds offset nFrom the current one. An offset at a
// piece's end belongs to it: an empty match can lie there.
void CRecordMatcher::LocatePiece(std::size_t nFrom) {
  if (nFrom >= m_nPieceStart && nFrom <= m_nPieceEnd) return;
  const void* pNul = nFrom > 0 ? memrchr(m_pText, '\0', nFrom) : nullptr;
  m_nPieceStart = pNul != nullptr ? Offset(static_cast<const char*>(pNul)) + 1 : 0;
  pNul = std::memchr(m_pText + m_nPieceStart, '\0', m_nLength - m_nPieceStart);
  m_nPieceEnd = pNul != nullptr ? Offset(static_cast<const char*>(pNul)) : m_nLength;
}

SearchResult CRecordMatcher::SearchPieces(std::size_t nFrom) {
  // No path of a pattern can span a NUL byte, so with -x a record that
  // holds one matches nowhere.
  if (m_Settings.bWholeRecord && m_bHasNul) return SearchResult::kNone;
  LocatePiece(nFrom);
  for (;;) {
    SearchResult nResult = SearchPiece(nFrom);
    if (nResult == SearchResult::kNone) nResult = SearchEmptyAtPieceEnd();
    if (nResult != SearchResult::kNone || m_nPieceEnd == m_nLength) return nResult;
    nFrom = m_nPieceEnd + 1;
    LocatePiece(nFrom);
  }
}

// Under -w, grep's syntaxes match the empty text at the end of a piece
// that is not empty, where the dialect makes no attempt: a pattern that
// matches it there, after a byte outside words, is run on the empty text
// behind the piece, so that the context holds that match and its groups.
SearchResult CRecordMatcher::SearchEmptyAtPieceEnd() {
  if (m_nPieceEnd == m_nPieceStart ||
      IsWordByte(static_cast<unsigned char>(m_pText[m_nPieceEnd - 1])))
    return SearchResult::kNone;
  const auto pFirst = std::find(m_EmptyAtEnd.begin(), m_EmptyAtEnd.end(), true);
  if (pFirst == m_EmptyAtEnd.end()) return SearchResult::kNone;
  const std::size_t nPattern = static_cast<std::size_t>(pFirst - m_EmptyAtEnd.begin());
  m_nHeld = nPattern;
  if (!(*m_pPatterns)[nPattern].Match(m_pText + m_nPieceEnd, &m_Context)) {
    m_nHeld = SIZE_MAX;
    return m_Context.m_nStatus == pattern::MATCH_NONE ? SearchResult::kNone : SearchResult::kFailed;
  }
  m_nMatchStart = m_nMatchEnd = m_nPieceEnd;
  m_bMatchEndsPiece = true;
  return SearchResult::kFound;
}

// The common case, one pattern over a record without NUL bytes, needs no
// pieces, no choice between patterns and no word edges: one search of the
// engine, as cheap per record as it can be.
// The match's bounds stay in the context until they are asked for.
SearchResult CRecordMatcher::SearchWhole(std::size_t nFrom) {
  if ((*m_pPatterns)[0].MatchFrom(m_pText, m_pText + nFrom, &m_Context))
    return SearchResult::kFound;
  return m_Context.m_nStatus == pattern::MATCH_NONE ? SearchResult::kNone : SearchResult::kFailed;
}

// The search of the current piece from nFrom on, over every pattern.
SearchResult CRecordMatcher::SearchPiece(std::size_t nFrom) {
  std::size_t nBest = SIZE_MAX;
  for (std::size_t i = 0; i < m_pPatterns->size(); ++i) {
    const SearchResult nResult = SearchPattern(i, nFrom);
    if (nResult == SearchResult::kFailed) return nResult;
    if (nResult == SearchResult::kNone) continue;
    if (!m_bLongest) {
      nBest = i;
      break;
    }
    if (nBest == SIZE_MAX) {
      nBest = i;
      continue;
    }
    const Found& best = m_Found[nBest];
    const Found& found = m_Found[i];
    const std::size_t nBestEnd = std::min(best.nEnd, m_nPieceEnd);
    const std::size_t nEnd = std::min(found.nEnd, m_nPieceEnd);
    if (found.nStart < best.nStart || (found.nStart == best.nStart && nEnd > nBestEnd)) nBest = i;
  }
  if (nBest == SIZE_MAX) return SearchResult::kNone;
  const Found& best = m_Found[nBest];
  if (m_bGroups && m_nHeld != nBest) {
    // The winner came from an earlier search; running it again from its
    // start finds the same match and puts its groups in the context.
    const SearchResult nResult = RunPattern(nBest, best.nStart);
    if (nResult != SearchResult::kFound) return nResult;
  }
  m_nMatchStart = best.nStart;
  m_nMatchEnd = std::min(best.nEnd, m_nPieceEnd);
  m_bMatchEndsPiece = best.nEnd >= m_nPieceEnd;
  return SearchResult::kFound;
}

// The first match of one pattern in the current piece from nFrom on. A
// match found before from an earlier offset in the same piece still holds
// where it does not begin before nFrom, and so does having found none.
SearchResult CRecordMatcher::SearchPattern(std::size_t nPattern, std::size_t nFrom) {
  const Found& found = m_Found[nPattern];
  const bool bKnown = found.nRecord == m_nRecords && found.nPieceStart == m_nPieceStart &&
                      found.nFrom <= nFrom &&
                      (found.nResult == SearchResult::kNone ||
                       (found.nResult == SearchResult::kFound && found.nStart >= nFrom));
  if (bKnown) return found.nResult;
  return RunPattern(nPattern, nFrom);
}

// The piece is the text of the search, so that a '^' anchors at its start
// only, and no attempt starts at its end unless it is empty.
SearchResult CRecordMatcher::RunPattern(std::size_t nPattern, std::size_t nFrom) {
  const pattern::CPattern& program = (*m_pPatterns)[nPattern];
  Found& found = m_Found[nPattern];
  found = {m_nRecords, m_nPieceStart, nFrom, SearchResult::kNone, 0, 0};
  const char* const szPiece = m_pText + m_nPieceStart;
  std::size_t nAt = nFrom;
  for (;;) {
    m_nHeld = nPattern;
    if (!program.MatchFrom(szPiece, m_pText + nAt, &m_Context)) {
      m_nHeld = SIZE_MAX;
      if (m_Context.m_nStatus == pattern::MATCH_NONE) return SearchResult::kNone;
      found.nResult = SearchResult::kFailed;
      return found.nResult;
    }
    const std::size_t nStart = Offset(m_Context.m_Match.szStart);
    // -w: the pattern checked the byte after the match; the byte before
    // it must not belong to a word either, else the next start is tried.
    const bool bWordBefore = ChecksWordStart() && nStart > 0 &&
                             IsWordByte(static_cast<unsigned char>(m_pText[nStart - 1]));
    if (!bWordBefore) {
      found.nResult = SearchResult::kFound;
      found.nStart = nStart;
      found.nEnd = Offset(m_Context.m_Match.szEnd);
      return found.nResult;
    }
    if (nStart >= m_nPieceEnd) return SearchResult::kNone;
    nAt = nStart + 1;
  }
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

}  // namespace pattern_grep
