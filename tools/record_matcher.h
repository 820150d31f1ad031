// The compiled pattern and the one match context that every record reuses,
// with the search of a record and the -o loop over its matched parts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pattern/match_context.h"
#include "pattern/pattern.h"
#include "tools/grep_options.h"
#include "tools/record_reader.h"

namespace pattern_grep {

enum class SearchResult { kFound, kNone, kFailed };

class CRecordMatcher {
 public:
  // One context serves every record, so its stack grows only once, to what
  // the most demanding record needs; ordinary records need no growth.
  static constexpr std::uint32_t kStackSize = 16 * 1024;

  CRecordMatcher() : m_Context(kStackSize) {}

  pattern::ParseError Compile(const char* szRE, bool bIgnoreCase);

  // Per record, the limits grow with its length unless fixed, so that long
  // records still work while no record can run or grow without bound.
  static constexpr std::uint64_t kBaseSteps = 100000000;
  static constexpr std::uint64_t kStepsPerByte = 1000;
  static constexpr std::uint64_t kBaseStackBytes = std::uint64_t{1} << 30;
  static constexpr std::uint64_t kStackBytesPerByte = 64;
  void SetLimits(const MatchLimit& steps, const MatchLimit& stack);
  const pattern::CPattern& Pattern() const { return m_Pattern; }

  // Makes record the text that Search reads; it must stay valid while it
  // is searched. The engine sees it up to its first NUL byte.
  void SetRecord(const Record& record);
  std::size_t TextLength() const { return m_nTextLength; }

  // Searches the text from offset nFrom on, leftmost first. Every match of
  // a record goes through here.
  SearchResult Search(std::size_t nFrom);

  // Why the last search failed.
  pattern::MatchStatus Status() const { return m_Context.m_nStatus; }

  // The bounds of the last match found, as offsets into the record. A final
  // «$» matches the terminator, so the end can be TextLength() + 1.
  std::size_t MatchStart() const { return Offset(m_Context.m_Match.szStart); }
  std::size_t MatchEnd() const { return Offset(m_Context.m_Match.szEnd); }

  std::uint32_t GroupCount() const { return m_Context.m_nGroups; }
  // False for a group that took no part in the last match. A group ends
  // within the text: only the pattern's last byte can match the terminator,
  // and a group cannot end behind it.
  bool GetGroup(std::uint32_t nIndex, std::size_t& nStart, std::size_t& nEnd) const;

  // An anchored pattern matches only at the start of the text it is given.
  // Only for a pattern that compiled.
  bool IsAnchored() const { return m_Pattern.IsAnchored(); }

 private:
  std::size_t Offset(const char* p) const { return static_cast<std::size_t>(p - m_pText); }

  pattern::CPattern m_Pattern;
  pattern::CMatchContext m_Context;
  const char* m_pText = nullptr;
  std::size_t m_nTextLength = 0;
  MatchLimit m_Steps;
  MatchLimit m_Stack;
};

// The -o loop over the record whose last search, from its start, found a
// match. Calls onPart(nStart, nEnd) for each match that is not empty, with
// its end kept within the text, while the matcher holds that match. After a
// match the search resumes at its end, or one byte further on after an
// empty one; it stops once a match reaches the end of the text, and after
// the first match of an anchored pattern. Returns kNone when it has run to
// its end, and kFailed when a search failed.
template <typename OnPart>
SearchResult ForEachPart(CRecordMatcher& matcher, OnPart&& onPart) {
  const std::size_t nLength = matcher.TextLength();
  for (;;) {
    const std::size_t nStart = matcher.MatchStart();
    const std::size_t nEnd = matcher.MatchEnd();
    const std::size_t nPartEnd = nEnd < nLength ? nEnd : nLength;
    if (nPartEnd > nStart) onPart(nStart, nPartEnd);
    if (nEnd >= nLength || matcher.IsAnchored()) return SearchResult::kNone;
    const SearchResult nResult = matcher.Search(nEnd > nStart ? nEnd : nStart + 1);
    if (nResult != SearchResult::kFound) return nResult;
  }
}

}  // namespace pattern_grep
