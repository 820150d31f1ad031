// Hands out the records of an input that a search must look at, passing over
// whole stretches of the input that cannot hold a match: where the engine
// can tell which records match, it searches the reader's stretch of records
// for them; else, where the patterns need bytes that every match holds,
// those bytes are looked for across the stretch, and only the records that
// hold them are handed out. The records passed over are counted, so that
// every record still has its number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/record_matcher.h"
#include "tools/record_reader.h"

namespace pattern_grep {

class CRecordScanner {
 public:
  // pMatcher null: every record is a candidate. bMayHoldNul: a record can
  // hold a NUL byte, and only the search of a record can tell whether it
  // matches.
  CRecordScanner(CRecordReader& reader, char chEnd, CRecordMatcher* pMatcher,
                 bool bMayHoldNul = false);

  // For a reader of a range: reads all of its records and counts them, before
  // any is handed out.
  std::uint64_t ReadAhead();

  // The next record, NUL-terminated until the next call, in place or, in a
  // mapping, in a copy: with
  // bEvery the very next one, else the next candidate. The first binary
  // record is never passed over, so that a search sees where the input
  // turns binary. False at the end of the input.
  bool Next(Record& record, bool bEvery);

  // Whether the record handed out may match: false only for a record that
  // bEvery handed out and that is known not to. IsKnownMatch: it matches.
  bool IsCandidate() const { return m_bCandidate; }
  bool IsKnownMatch() const {
    return m_bCandidate && m_nWay == Way::kMatching && m_pMatcher->FoundRecordsMatch();
  }
  // Whether it is binary, as the reader decides.
  bool IsBinary() const { return m_nRecordEnd >= m_Reader.BinaryFrom(); }

  // The number of the record handed out, from 1. The records are counted
  // as far as a number is asked for, and at the end of each stretch.
  std::uint64_t Number();
  // How many records were passed over between the record handed out before
  // and this one, the number of each having been asked for; after the end
  // of the input, behind the last one.
  std::uint64_t Passed() { return Number() - m_nPrevious - 1; }

 private:
  // How candidates are found: every record is one; or those that hold the
  // bytes every match of a pattern needs; or, by the engine, those with a
  // match, its word edges aside.
  enum class Way { kEvery, kRequired, kMatching };

  bool NextStretch();
  // From p, a record's start, on: the first position in the stretch where
  // a candidate begins, or its end; for kRequired the bytes of some
  // pattern, for kMatching a record that matches, for kEvery p.
  const char* FindCandidate(const char* p);
  bool IsCandidateRecord(const char* pStart, const char* pTerminator);
  void Hand(Record& record, const char* pStart, const char* pTerminator);
  void CountTo(const char* p);

  CRecordReader& m_Reader;
  const char m_chEnd;
  CRecordMatcher* const m_pMatcher;
  Way m_nWay = Way::kEvery;
  // The next candidate in the stretch: the engine's, or per pattern.
  std::vector<const char*> m_Found;

  const char* m_pData = nullptr;  // the stretch
  const char* m_pEnd = nullptr;
  // The stretch where it may be written, or null: a record is then copied
  // to be terminated.
  char* m_pWritable = nullptr;
  std::vector<char> m_Copy;
  std::uint64_t m_nOffset = 0;      // of the stretch in the input
  const char* m_pBinary = nullptr;  // where the first binary record begins, until handed out
  const char* m_pNext = nullptr;    // where the next record begins
  char* m_pTerminator = nullptr;    // of the record handed out, a NUL byte meanwhile
  bool m_bCandidate = false;
  std::uint64_t m_nRecordEnd = UINT64_MAX;  // the offset of its terminator
  bool m_bAtEnd = false;

  // The terminators before m_pCounted, and the numbers of the record handed
  // out, once asked for, and of the one before it.
  const char* m_pCounted = nullptr;
  std::uint64_t m_nCounted = 0;
  const char* m_pRecord = nullptr;
  bool m_bNumbered = true;
  std::uint64_t m_nNumber = 0;
  std::uint64_t m_nPrevious = 0;
};

}  // namespace pattern_grep
