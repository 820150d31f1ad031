#include "tools/record_matcher.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string_view>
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
  // -x: one pattern is matched whole by the engine; a set, which matches
  // only leftmost, takes each pattern in its form for -x.
  if (m_Settings.bWholeRecord || m_Settings.bWord) {
    pattern::CPattern wrapped;
    wrapped.m_nMaxDepth = program.m_nMaxDepth + 1;
    wrapped.m_nMaxInstructions = program.m_nMaxInstructions + 64;
    nError = wrapped.Parse(
        m_Settings.bWholeRecord ? WholeTextPattern(given) : WordEndPattern(given), bCaseSensitive);
    if (nError != pattern::PARSE_OK) {
      *pError = {nError, -1};
      return false;
    }
    if (m_Settings.bWholeRecord)
      m_WholeForms.push_back(std::move(wrapped));
    else
      program = std::move(wrapped);
  }
  // Without a '^', a match of the empty text is one at the end of any text
  // in grep's syntaxes.
  pattern::CMatchContext context;
  const bool bEmptyAtEnd = m_Settings.bWord && !m_Settings.bWholeRecord && options.bGrepSyntax &&
                           !program.IsAnchored() && program.Match("", &context);
  if (!m_pPatterns->Add(std::move(program))) {
    *pError = {pattern::PARSE_OUT_OF_MEMORY, -1};
    return false;
  }
  m_EmptyAtEnd.push_back(bEmptyAtEnd);
  m_bAnyEmptyAtEnd = m_bAnyEmptyAtEnd || bEmptyAtEnd;
  m_bOnePlainPattern = PatternCount() == 1 && !ChecksWordStart();
  m_bSet = PatternCount() > 1;
  m_bMatchesWhole = m_Settings.bWholeRecord && !m_bSet;
  return true;
}

bool CRecordMatcher::CompilePatterns() {
  if (m_Settings.bWholeRecord) {
    std::vector<pattern::CPattern> forms = std::move(m_WholeForms);
    m_WholeForms.clear();
    if (m_bSet) {
      auto pWhole = std::make_shared<pattern::CPatternSet>();
      for (pattern::CPattern& form : forms)
        if (!pWhole->Add(std::move(form))) return false;
      m_pPatterns = std::move(pWhole);
    }
  }
  return !m_bSet || m_pPatterns->Compile();
}

CRecordMatcher::CRecordMatcher(const CRecordMatcher& other)
    : m_Settings(other.m_Settings),
      m_pPatterns(other.m_pPatterns),
      m_bSet(other.m_bSet),
      m_EmptyAtEnd(other.m_EmptyAtEnd),
      m_bAnyEmptyAtEnd(other.m_bAnyEmptyAtEnd),
      m_bOnePlainPattern(other.m_bOnePlainPattern),
      m_bMatchesWhole(other.m_bMatchesWhole),
      m_Context(kStackSize),
      m_Steps(other.m_Steps),
      m_Stack(other.m_Stack) {}

bool CRecordMatcher::AllNeedBytes() const {
  if (PatternCount() == 0) return false;
  for (std::size_t i = 0; i < PatternCount(); ++i)
    if (Program(i).RequiredLength() == 0) return false;
  return true;
}

const char* CRecordMatcher::FindRecord(const char* pBegin, const char* pEnd, char chEnd) {
  if (PatternCount() == 0) return pEnd;
  assert(!m_bSet || m_pPatterns->IsCompiled());
  const char* pRecord = nullptr;
  std::size_t nLength = 0;
  const bool bFound =
      m_bSet ? m_pPatterns->FindRecord(pBegin, pEnd, chEnd, &m_Context, &pRecord, &nLength)
      : m_bMatchesWhole
          ? Program(0).FindWholeRecord(pBegin, pEnd, chEnd, &m_Context, &pRecord, &nLength)
          : Program(0).FindRecord(pBegin, pEnd, chEnd, &m_Context, &pRecord, &nLength);
  if (bFound) return pRecord;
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
  if (!Program(nPattern).Match(m_pText + m_nPieceEnd, &m_Context))
    return m_Context.m_nStatus == pattern::MATCH_NONE ? SearchResult::kNone : SearchResult::kFailed;
  m_nMatchStart = m_nMatchEnd = m_nPieceEnd;
  m_bMatchEndsPiece = true;
  return SearchResult::kFound;
}

// The common case, one pattern over a record without NUL bytes, needs no
// pieces, no choice between patterns and no word edges: one search of the
// engine, as cheap per record as it can be.
// The match's bounds stay in the context until they are asked for.
SearchResult CRecordMatcher::SearchWhole(std::size_t nFrom) {
  // Under -x the record's one match spans it from its start.
  if (m_bMatchesWhole && nFrom != 0) return SearchResult::kNone;
  const bool bFound = m_bMatchesWhole
                          ? Program(0).MatchWhole(std::string_view(m_pText, m_nLength), &m_Context)
                          : Program(0).MatchFrom(m_pText, m_pText + nFrom, &m_Context);
  if (bFound) return SearchResult::kFound;
  return m_Context.m_nStatus == pattern::MATCH_NONE ? SearchResult::kNone : SearchResult::kFailed;
}

// The search of the current piece from nFrom on, by the set or the one
// pattern. The piece is the text of the search, so that a '^' anchors at
// its start only, and no attempt starts at its end unless it is empty.
SearchResult CRecordMatcher::SearchPiece(std::size_t nFrom) {
  if (PatternCount() == 0) return SearchResult::kNone;
  assert(!m_bSet || m_pPatterns->IsCompiled());
  const char* const szPiece = m_pText + m_nPieceStart;
  for (std::size_t nAt = nFrom;;) {
    std::uint32_t nPattern = 0;
    const bool bFound = m_bSet
                            ? m_pPatterns->MatchFrom(szPiece, m_pText + nAt, &m_Context, &nPattern)
                            : Program(0).MatchFrom(szPiece, m_pText + nAt, &m_Context);
    if (!bFound)
      return m_Context.m_nStatus == pattern::MATCH_NONE ? SearchResult::kNone
                                                        : SearchResult::kFailed;
    const std::size_t nStart = Offset(m_Context.m_Match.szStart);
    // -w: the pattern checked the byte after the match; the byte before
    // it must not belong to a word either, else the next start is tried,
    // as no pattern's match that begins there can be taken.
    const bool bWordBefore = ChecksWordStart() && nStart > 0 &&
                             IsWordByte(static_cast<unsigned char>(m_pText[nStart - 1]));
    if (!bWordBefore) {
      const std::size_t nEnd = Offset(m_Context.m_Match.szEnd);
      m_nMatchStart = nStart;
      m_nMatchEnd = std::min(nEnd, m_nPieceEnd);
      m_bMatchEndsPiece = nEnd >= m_nPieceEnd;
      return SearchResult::kFound;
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
