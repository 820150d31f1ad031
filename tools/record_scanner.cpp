/*
 * Cuts the stretches of whole records that a CRecordReader supplies into single records, passing
 * over those where the matcher finds no candidate. Next loads a stretch, asks FindCandidate for a
 * position, widens it to the record around it and lets Hand give that out, ended by a NUL byte. In
 * the reader's buffer that byte replaces the terminator until the following Next, so a record is
 * valid only until then. Terminators are counted apart from this, when a number is asked for or a
 * stretch is left, so skipped records count too.
 */
#include "tools/record_scanner.h"

#include <algorithm>
#include <cstring>

#include "tools/byte_count.h"

namespace pattern_grep {

CRecordScanner::CRecordScanner(CRecordReader& reader, char chEnd, CRecordMatcher* pMatcher,
                               bool bMayHoldNul)
    : m_Reader(reader), m_chEnd(chEnd), m_pMatcher(pMatcher) {
  if (pMatcher == nullptr) return;
  // FindRecord needs records without NUL bytes, so input that may hold one is not searched that
  // way.
  if (pMatcher->FindsRecords() && !bMayHoldNul)
    m_nWay = Way::kMatching;
  else if (pMatcher->AllNeedBytes())
    m_nWay = Way::kRequired;
  m_Found.resize(std::max<std::size_t>(pMatcher->PatternCount(), 1));
}

bool CRecordScanner::Next(Record& record, bool bEvery) {
  // The terminator goes back first: the searches and counts that follow look for m_chEnd and would
  // take two records for one.
  if (m_pTerminator != nullptr) {
    *m_pTerminator = m_chEnd;
    m_pTerminator = nullptr;
  }
  if (m_bAtEnd) return false;
  if (m_bNumbered) m_nPrevious = m_nNumber;
  m_bNumbered = false;
  for (;;) {
    if (m_pNext == m_pEnd && !NextStretch()) {
      m_bAtEnd = m_bNumbered = true;
      m_nNumber = m_nCounted + 1;
      m_nRecordEnd = UINT64_MAX;
      return false;
    }
    if (bEvery || m_nWay == Way::kEvery) {
      // The stretch ends with a terminator.
      const char* const pTerminator = static_cast<const char*>(
          std::memchr(m_pNext, m_chEnd, static_cast<std::size_t>(m_pEnd - m_pNext)));
      m_bCandidate = IsCandidateRecord(m_pNext, pTerminator);
      Hand(record, m_pNext, pTerminator);
      return true;
    }
    const char* const pLimit = m_pBinary != nullptr ? m_pBinary : m_pEnd;
    // A find may lie inside a record: with terminators at offsets 2 and 5 and a find at 4, the
    // record begins at 3. The limit keeps a later find from passing over the first binary record.
    const char* const pFound = std::min(FindCandidate(m_pNext), pLimit);
    if (pFound < pLimit) {
      const std::size_t nBefore = static_cast<std::size_t>(pFound - m_pNext);
      const char* const pLast = static_cast<const char*>(memrchr(m_pNext, m_chEnd, nBefore));
      const char* const pStart = pLast != nullptr ? pLast + 1 : m_pNext;
      const char* const pTerminator = static_cast<const char*>(
          std::memchr(pFound, m_chEnd, static_cast<std::size_t>(m_pEnd - pFound)));
      m_bCandidate = true;
      Hand(record, pStart, pTerminator);
      return true;
    }
    if (pLimit == m_pEnd) {
      m_pNext = m_pEnd;
      continue;
    }
    // Nothing to search before the first binary record: it is handed out
    // all the same.
    m_pNext = m_pBinary;
    bEvery = true;
  }
}

// The first stretch of a range holds all of its records but one that runs
// on past its end, if one does.
std::uint64_t CRecordScanner::ReadAhead() {
  if (!NextStretch()) {
    m_bAtEnd = m_bNumbered = true;
    m_nNumber = 1;
    return 0;
  }
  // Nothing is handed out yet, so the first Next starts at this same stretch. Three terminators
  // with the reader not at its end give 4, which may be one too many.
  return CountByte(m_pData, m_Reader.Size(), m_chEnd) + (m_Reader.AtEnd() ? 0 : 1);
}

bool CRecordScanner::NextStretch() {
  // Counted before Advance, which may move or overwrite the bytes that m_pCounted points to.
  CountTo(m_pEnd);
  if (!m_Reader.Advance()) return false;
  m_pData = m_pNext = m_Reader.Data();
  m_pEnd = m_pData + m_Reader.Size();
  m_pWritable = m_Reader.WritableData();
  m_pCounted = m_pData;
  m_nOffset = m_Reader.Offset();
  std::fill(m_Found.begin(), m_Found.end(), nullptr);
  m_pBinary = nullptr;
  const std::uint64_t nBinary = m_Reader.BinaryFrom();
  if (nBinary >= m_nOffset && nBinary < m_nOffset + m_Reader.Size()) {
    // The first record whose terminator lies at or after that offset.
    const std::size_t nBefore = static_cast<std::size_t>(nBinary - m_nOffset);
    const char* const pLast = static_cast<const char*>(memrchr(m_pData, m_chEnd, nBefore));
    m_pBinary = pLast != nullptr ? pLast + 1 : m_pData;
  }
  return true;
}

// The next candidate, of the engine or of each pattern's bytes, is kept
// until the search passes it, so the stretch is searched once for all
// patterns or once for each pattern.
const char* CRecordScanner::FindCandidate(const char* p) {
  for (;;) {
    if (m_nWay == Way::kEvery) return p;
    const char* pFirst = m_pEnd;
    bool bTold = true;
    const std::size_t nFinders = m_nWay == Way::kMatching ? 1 : m_Found.size();
    for (std::size_t i = 0; i < nFinders && bTold; ++i) {
      const char*& pFound = m_Found[i];
      // Only finds behind p are searched again. With finds at 40 and 15, 15 is returned; once p is
      // 20, the first is kept and the second pattern alone searches on.
      if (pFound == nullptr || pFound < p)
        pFound = m_nWay == Way::kMatching ? m_pMatcher->FindRecord(p, m_pEnd, m_chEnd)
                                          : m_pMatcher->Program(i).FindRequired(p, m_pEnd);
      bTold = pFound != nullptr;
      if (bTold && pFound < pFirst) pFirst = pFound;
    }
    if (bTold) return pFirst;
    // The engine cannot tell which records match: each is searched.
    m_nWay = m_pMatcher->AllNeedBytes() ? Way::kRequired : Way::kEvery;
    // NextStretch does not set m_nWay back, so this change holds for later stretches too.
    std::fill(m_Found.begin(), m_Found.end(), nullptr);
  }
}

bool CRecordScanner::IsCandidateRecord(const char* pStart, const char* pTerminator) {
  const char* const pFound = FindCandidate(pStart);
  // m_nWay is read only now, as FindCandidate may have changed it. Required bytes may lie anywhere
  // in the record, but the engine's find is a record's start.
  switch (m_nWay) {
    case Way::kRequired: return pFound < pTerminator;
    case Way::kMatching: return pFound == pStart;
    case Way::kEvery: break;
  }
  return true;
}

std::uint64_t CRecordScanner::Number() {
  if (!m_bNumbered) {
    CountTo(m_pRecord);
    m_nNumber = m_nCounted + 1;
    m_bNumbered = true;
  }
  return m_nNumber;
}

void CRecordScanner::Hand(Record& record, const char* pStart, const char* pTerminator) {
  m_pRecord = pStart;
  m_nRecordEnd = m_nOffset + static_cast<std::uint64_t>(pTerminator - m_pData);
  const auto nLength = static_cast<std::size_t>(pTerminator - pStart);
  const char* pText = pStart;
  if (m_pWritable != nullptr) {
    m_pTerminator = m_pWritable + (pTerminator - m_pData);
    *m_pTerminator = '\0';
  } else {
    m_Copy.resize(nLength + 1);
    std::memcpy(m_Copy.data(), pStart, nLength);
    m_Copy[nLength] = '\0';
    pText = m_Copy.data();
  }
  record = {pText, nLength, m_nOffset + static_cast<std::uint64_t>(pStart - m_pData)};
  m_pNext = pTerminator + 1;
  // Left in place behind m_pNext, m_pBinary would make Next step back and hand out the same record
  // again.
  if (m_pBinary != nullptr && pTerminator >= m_pBinary) m_pBinary = nullptr;
}

void CRecordScanner::CountTo(const char* p) {
  if (m_pCounted == nullptr) return;
  m_nCounted += CountByte(m_pCounted, static_cast<std::size_t>(p - m_pCounted), m_chEnd);
  m_pCounted = p;
}

}  // namespace pattern_grep
