// Texts made with patterns: a literal quoted as a pattern, a text with its
// matches replaced, and a text split at its matches. None of them throws:
// each returns what became of the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/export.h"
#include "pattern/match_context.h"
#include "pattern/pattern.h"

namespace pattern {

// What these functions return, one line each: code, name, what it means.
#define PATTERN_EDIT_STATUSES(X)                                                       \
  X(0, EDIT_OK, "done")                                                                \
  X(1, EDIT_BAD_ESCAPE,                                                                \
    "a backslash in the replacement is followed by no digit, "                         \
    "'&' or '\\'")                                                                     \
  X(2, EDIT_BAD_GROUP, "the replacement names a group that the pattern does not have") \
  X(3, EDIT_SEARCH_FAILED, "a search failed; the context's m_nStatus says why")        \
  X(4, EDIT_OUT_OF_MEMORY, "out of memory for the result")                             \
  X(5, EDIT_NUL_IN_TEXT, "the text holds a NUL byte, which no pattern can hold")       \
  X(6, EDIT_BAD_INPUT, "a null text, or no place for the result")

enum EditStatus : std::int32_t {
#define PATTERN_EDIT_ENTRY(code, name, text) name = code,
  PATTERN_EDIT_STATUSES(PATTERN_EDIT_ENTRY)
#undef PATTERN_EDIT_ENTRY
};

// The EDIT_ name of a status, and a sentence that says what it means.
PATTERN_EXPORT const char* GetEditStatusName(std::int32_t nStatus);
PATTERN_EXPORT const char* DescribeEditStatus(std::int32_t nStatus);

// A pattern that matches exactly text, whether compiled with case or
// without: each byte below 128 that is not an ASCII letter or digit stands
// behind a backslash, and the others stand alone, since a backslash would
// make a letter an abbreviation (under case folding, `\D` the `\d`) and a
// digit a back-reference. Bytes 128 to 255 stay as they are. EDIT_OK with
// the pattern in *pPattern; EDIT_NUL_IN_TEXT where text holds a NUL, which
// a pattern cannot (its text ends there), and EDIT_OUT_OF_MEMORY, both with
// *pPattern unchanged.
PATTERN_EXPORT EditStatus QuoteLiteral(std::string_view text, std::string* pPattern);

// In a replacement, `\N` (N being every digit that follows) inserts group
// N in the pattern's own numbering, where `\0` is the first `{...}`; a
// group that took no part in the match inserts nothing. `\&` inserts the
// whole match, `\\` a backslash, and every other byte itself.
//
// EDIT_OK where replacement can stand for pattern's matches; otherwise
// EDIT_BAD_ESCAPE for a backslash followed by anything else, or
// EDIT_BAD_GROUP for a group the pattern does not have, with the offset of
// that backslash in *pnOffset, where given.
PATTERN_EXPORT EditStatus CheckReplacement(const CPattern& pattern, std::string_view replacement,
                                           std::size_t* pnOffset = nullptr);

// A text ends at the view's end, or at its first NUL if that comes first,
// as for CPattern::Match; nothing past it is read, copied or split.
//
// *pOut := text with its first match (ReplaceFirst), or each match that
// ForEachMatch finds (ReplaceAll), replaced by replacement; *pnReplaced,
// where given, := how many were. A text without a match is copied. The
// replacement is checked first, so that a fault in it is reported before
// anything is searched. Any status but EDIT_OK leaves *pOut and
// *pnReplaced unchanged; EDIT_SEARCH_FAILED leaves why a search failed in
// context.m_nStatus: MATCH_NO_PROGRAM, a limit, or memory.
PATTERN_EXPORT EditStatus ReplaceFirst(const CPattern& pattern, std::string_view text,
                                       std::string_view replacement, std::string* pOut,
                                       CMatchContext& context, std::size_t* pnReplaced = nullptr);
PATTERN_EXPORT EditStatus ReplaceAll(const CPattern& pattern, std::string_view text,
                                     std::string_view replacement, std::string* pOut,
                                     CMatchContext& context, std::size_t* pnReplaced = nullptr);

// *pPieces := the pieces of text between the matches that ForEachMatch
// finds, without their groups: n matches give n + 1 pieces, which point
// into text. An empty match splits where it stands. No search starts at
// the end of a text that is not empty, so `x*` splits "axbc" at its empty
// matches at 0, 2 and 3 and at "x": "", "a", "", "b", "c" (where Python's
// re.split, which also matches at the end, gives a last ""). Any status but
// EDIT_OK leaves *pPieces unchanged; EDIT_SEARCH_FAILED leaves why a search
// failed in context.m_nStatus. A temporary string is refused, since the
// pieces would point into it.
PATTERN_EXPORT EditStatus Split(const CPattern& pattern, std::string_view text,
                                CMatchContext& context, std::vector<std::string_view>* pPieces);
EditStatus Split(const CPattern& pattern, std::string&& text, CMatchContext& context,
                 std::vector<std::string_view>* pPieces) = delete;

// The same for NUL-terminated texts; a null one gives EDIT_BAD_INPUT.
inline EditStatus ReplaceFirst(const CPattern& pattern, const char* szText,
                               std::string_view replacement, std::string* pOut,
                               CMatchContext& context, std::size_t* pnReplaced = nullptr) {
  if (szText == nullptr) return EDIT_BAD_INPUT;
  return ReplaceFirst(pattern, std::string_view(szText), replacement, pOut, context, pnReplaced);
}
inline EditStatus ReplaceAll(const CPattern& pattern, const char* szText,
                             std::string_view replacement, std::string* pOut,
                             CMatchContext& context, std::size_t* pnReplaced = nullptr) {
  if (szText == nullptr) return EDIT_BAD_INPUT;
  return ReplaceAll(pattern, std::string_view(szText), replacement, pOut, context, pnReplaced);
}
inline EditStatus Split(const CPattern& pattern, const char* szText, CMatchContext& context,
                        std::vector<std::string_view>* pPieces) {
  if (szText == nullptr) return EDIT_BAD_INPUT;
  return Split(pattern, std::string_view(szText), context, pPieces);
}

}  // namespace pattern
