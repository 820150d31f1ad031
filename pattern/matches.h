// All the matches of a pattern in a text, one after another.
#pragma once

#include <cstddef>
#include <string_view>

#include "pattern/match_context.h"
#include "pattern/pattern.h"

namespace pattern {

// Calls onMatch(context) for each non-overlapping match of pattern in the
// NUL-terminated szText, leftmost first, while the context holds that match
// and its groups; onMatch returns false to stop. Each search begins where
// the last match ended, one byte further on after an empty match, and the
// loop ends at the terminator, also after a match that reached it or, like
// a final '$', ended one byte past it. A leading '^' anchors at szText
// only. Returns MATCH_NONE once the text is searched to its end or onMatch
// stopped, and otherwise why a search failed (a limit, memory, no program).
template <typename OnMatch>
MatchStatus ForEachMatch(const CPattern& pattern, const char* szText, CMatchContext& context,
                         OnMatch&& onMatch) {
  const char* szFrom = szText;
  while (pattern.MatchFrom(szText, szFrom, &context)) {
    const char* szStart = context.m_Match.szStart;
    const char* szEnd = context.m_Match.szEnd;
    if (!onMatch(static_cast<const CMatchContext&>(context))) return MATCH_NONE;
    // The byte before a non-empty match's end is its own; reading *szEnd is
    // safe only once the match is known not to have consumed the terminator.
    if ((szEnd > szStart && szEnd[-1] == '\0') || *szEnd == '\0') return MATCH_NONE;
    szFrom = szEnd > szStart ? szEnd : szEnd + 1;
  }
  return context.m_nStatus;
}

// ForEachMatch over a text held by length, which ends at the view's end or
// at its first NUL; nothing past the view is read.
template <typename OnMatch>
MatchStatus ForEachMatch(const CPattern& pattern, std::string_view text, CMatchContext& context,
                         OnMatch&& onMatch) {
  std::size_t nFrom = 0;
  while (pattern.MatchFrom(text, nFrom, &context)) {
    const char* szStart = context.m_Match.szStart;
    const char* szEnd = context.m_Match.szEnd;
    if (!onMatch(static_cast<const CMatchContext&>(context))) return MATCH_NONE;
    const std::size_t nEnd = static_cast<std::size_t>(szEnd - text.data());
    if (nEnd == text.size() || text[nEnd] == '\0') return MATCH_NONE;
    nFrom = szEnd > szStart ? nEnd : nEnd + 1;
  }
  return context.m_nStatus;
}

}  // namespace pattern
