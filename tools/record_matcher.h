// The compiled patterns and the one match context that every record reuses,
// with the search of a record and the -o loop over its matched parts.
// Several patterns are searched together, as one pattern set.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pattern/match_context.h"
#include "pattern/pattern.h"
#include "pattern/pattern_set.h"
#include "tools/grep_options.h"
#include "tools/pattern_error.h"
#include "tools/record_reader.h"

namespace pattern_grep {

enum class SearchResult { kFound, kNone, kFailed };

// How every pattern is read: -i, -F, -w and -x; and whether the byte before
// each match must not be a word byte, as -w has it, for the word edges that
// begin translated patterns.
struct PatternSettings {
  bool bIgnoreCase = false;
  bool bFixed = false;
  bool bWord = false;
  bool bWholeRecord = false;
  bool bWordStart = false;
};

// What one pattern asks beyond the settings.
struct PatternOptions {
  bool bIgnoreCase = false;  // a translation's leading (?i)
  // A translation from grep's syntaxes: with -w, a match of the empty text
  // at the end of a record, after a byte outside words, counts, as in grep,
  // where the dialect makes no attempt.
  bool bGrepSyntax = false;
};

class CRecordMatcher {
 public:
  // One context serves every record, so its stack grows only once, to what
  // the most demanding record needs; ordinary records need no growth.
  static constexpr std::uint32_t kStackSize = 16 * 1024;

  explicit CRecordMatcher(const PatternSettings& settings = {})
      : m_Settings(settings),
        m_pPatterns(std::make_shared<pattern::CPatternSet>()),
        m_Context(kStackSize) {}
  // A matcher for another thread: the compiled patterns, which no search
  // changes, are shared, and the context and all else are its own.
  CRecordMatcher(const CRecordMatcher& other);
  CRecordMatcher& operator=(const CRecordMatcher&) = delete;

  // Compiles one more pattern, as the settings and options read it; a
  // record matches where any pattern does. A pattern that does not compile,
  // or that a stray ')', ']' or '}' ends early, is not added, and *pError
  // says why.
  bool AddPattern(const std::string& text, PatternError* pError = nullptr,
                  const PatternOptions& options = {});
  // Once every pattern is added, before any search: compiles several as one
  // set. False where memory runs out.
  bool CompilePatterns();
  std::size_t PatternCount() const { return m_pPatterns->Count(); }
  // The program that runs for pattern nIndex.
  const pattern::CPattern& Program(std::size_t nIndex) const {
    return m_pPatterns->Pattern(nIndex);
  }
  // Whether every pattern needs bytes that each of its matches holds, so
  // that a record without those of any pattern cannot match.
  bool AllNeedBytes() const;

  // Whether FindRecord can pick out the records that may match: for one
  // pattern, not where the byte before a match is checked (-w, and word
  // edges), as the search of a record does; nor where a match of the empty
  // text at the end of a record counts, which no search finds.
  bool FindsRecords() const { return (!ChecksWordStart() || m_bSet) && !m_bAnyEmptyAtEnd; }
  // Whether each record it picks out matches: not where the byte before a
  // match is checked.
  bool FoundRecordsMatch() const { return !ChecksWordStart(); }
  // The first record of [pBegin, pEnd), whose records end at chEnd and
  // hold no NUL byte, where a pattern matches, its word edges aside; pEnd
  // when none does, and null where the engine cannot tell, when each record
  // must be searched.
  const char* FindRecord(const char* pBegin, const char* pEnd, char chEnd);

  // Per record, the limits grow with its length unless fixed, so that long
  // records still work while no record can run or grow without bound.
  static constexpr std::uint64_t kBaseSteps = 100000000;
  static constexpr std::uint64_t kStepsPerByte = 1000;
  static constexpr std::uint64_t kBaseStackBytes = std::uint64_t{1} << 30;
  static constexpr std::uint64_t kStackBytesPerByte = 64;
  void SetLimits(const MatchLimit& steps, const MatchLimit& stack);

  // Makes record the text that Search reads; it must stay valid while it
  // is searched. The engine sees text up to a NUL byte only, so each piece
  // of the record between NUL bytes is searched on its own: a '^' anchors
  // at the start of each piece and a final '$' matches at its end.
  // bMayHoldNul false: the caller knows that the record holds none.
  void SetRecord(const Record& record, bool bMayHoldNul = true);
  std::size_t TextLength() const { return m_nLength; }

  // Searches the record from offset nFrom on, leftmost first: at the
  // leftmost start where any pattern matches, the longest of their matches
  // there, as grep shows matches, and of those as long, the first pattern's.
  // Every match of a record goes through here.
  SearchResult Search(std::size_t nFrom) {
    return m_bWhole ? SearchWhole(nFrom) : SearchPieces(nFrom);
  }

  // Why the last search failed.
  pattern::MatchStatus Status() const { return m_Context.m_nStatus; }

  // The bounds of the last match found, as offsets into the record, kept
  // within its piece: a final '$' that matched the piece's end is not part
  // of the text.
  std::size_t MatchStart() const {
    return m_bWhole ? Offset(m_Context.m_Match.szStart) : m_nMatchStart;
  }
  std::size_t MatchEnd() const {
    return m_bWhole ? std::min(Offset(m_Context.m_Match.szEnd), m_nLength) : m_nMatchEnd;
  }
  // Where the piece of the last match ends, and whether the match reached
  // that end, past which no more matches lie in the piece.
  std::size_t PieceEnd() const { return m_nPieceEnd; }
  bool MatchEndsPiece() const {
    return m_bWhole ? Offset(m_Context.m_Match.szEnd) >= m_nLength : m_bMatchEndsPiece;
  }

  // The groups of the last match found.
  std::uint32_t GroupCount() const { return m_Context.m_nGroups; }
  // False for a group that took no part in the last match. A group ends
  // within the text: only the pattern's last byte can match the terminator,
  // and a group cannot end behind it.
  bool GetGroup(std::uint32_t nIndex, std::size_t& nStart, std::size_t& nEnd) const;

 private:
  std::size_t Offset(const char* p) const { return static_cast<std::size_t>(p - m_pText); }
  // Under -x every match starts its record, with no byte before it.
  bool ChecksWordStart() const {
    return !m_Settings.bWholeRecord && (m_Settings.bWord || m_Settings.bWordStart);
  }
  void LocatePiece(std::size_t nFrom);
  SearchResult SearchWhole(std::size_t nFrom);
  SearchResult SearchPieces(std::size_t nFrom);
  SearchResult SearchEmptyAtPieceEnd();
  SearchResult SearchPiece(std::size_t nFrom);

  const PatternSettings m_Settings;
  // Several patterns run as the set; one runs alone.
  std::shared_ptr<pattern::CPatternSet> m_pPatterns;
  bool m_bSet = false;
  // By pattern: whether it matches the empty text at the end of a piece, as
  // a translation that can match the empty text does under -w.
  std::vector<bool> m_EmptyAtEnd;
  bool m_bAnyEmptyAtEnd = false;
  bool m_bOnePlainPattern = false;  // one pattern, without -w: records without NUL search fast
  // -x: each pattern's form for it, which a set takes in place of the
  // patterns once all are added; and whether one pattern is matched whole.
  std::vector<pattern::CPattern> m_WholeForms;
  bool m_bMatchesWhole = false;
  pattern::CMatchContext m_Context;

  const char* m_pText = nullptr;
  std::size_t m_nLength = 0;
  bool m_bHasNul = false;
  bool m_bWhole = false;  // the record is searched as one text, by SearchWhole
  std::size_t m_nPieceStart = 0;
  std::size_t m_nPieceEnd = 0;

  std::size_t m_nMatchStart = 0;
  std::size_t m_nMatchEnd = 0;
  bool m_bMatchEndsPiece = false;

  MatchLimit m_Steps;
  MatchLimit m_Stack;
};

// The -o loop over the record whose last search, from its start, found a
// match. Calls onPart(nStart, nEnd) for each match that is not empty, while
// the matcher holds that match. After a match the search resumes at its
// end, or one byte further on after an empty one, and in the next piece
// once a match reaches the end of its piece. Returns kNone when it has run
// to the record's end, and kFailed when a search failed.
template <typename OnPart>
SearchResult ForEachPart(CRecordMatcher& matcher, OnPart&& onPart) {
  for (;;) {
    const std::size_t nStart = matcher.MatchStart();
    const std::size_t nEnd = matcher.MatchEnd();
    if (nEnd > nStart) onPart(nStart, nEnd);
    const std::size_t nNext =
        matcher.MatchEndsPiece() ? matcher.PieceEnd() + 1 : (nEnd > nStart ? nEnd : nStart + 1);
    if (nNext > matcher.TextLength()) return SearchResult::kNone;
    const SearchResult nResult = matcher.Search(nNext);
    if (nResult != SearchResult::kFound) return nResult;
  }
}

}  // namespace pattern_grep
