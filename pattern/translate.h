// Translation of grep's three syntaxes into the pattern dialect: POSIX basic
// regular expressions (grep's default, with GNU's \+, \? and \|), POSIX
// extended ones (grep -E), and the common subset of Perl's (grep -P).
//
// The text it gives selects the same records as the source does in grep's
// C locale, with each record matched as a text of its own, and, for Perl's
// syntax, whose search also takes the first path that matches, the same
// match bounds. It means the same when compiled to ignore case, since
// ignoring case lowercases the whole pattern: letters never stand behind a
// backslash, and set ranges are split at the letters. What the dialect
// cannot say is an error that names the construct and its byte offset,
// never a change of meaning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/export.h"
#include "pattern/match_context.h"
#include "pattern/pattern.h"

namespace pattern {

enum Syntax : std::int32_t {
  SYNTAX_DIALECT,   // the dialect itself: the text is passed on as it is
  SYNTAX_BASIC,     // POSIX basic, as GNU grep reads it
  SYNTAX_EXTENDED,  // POSIX extended, as GNU grep -E reads it
  SYNTAX_PERL,      // Perl's, as grep -P reads it: the subset the dialect can say
};

// The translator's results, one line each: code, name, what it means.
// Codes from TRANSLATE_WORD_EDGE on are patterns valid in their syntax that
// the dialect cannot say or would match differently.
#define PATTERN_TRANSLATE_ERRORS(X)                                                            \
  X(0, TRANSLATE_OK, "no error")                                                               \
  X(1, TRANSLATE_OUT_OF_MEMORY, "out of memory")                                               \
  X(2, TRANSLATE_BAD_SYNTAX, "not a valid pattern of its syntax")                              \
  X(3, TRANSLATE_UNCLOSED_GROUP, "a group is not closed")                                      \
  X(4, TRANSLATE_UNCLOSED_SET, "a bracket expression is not closed")                           \
  X(5, TRANSLATE_BAD_RANGE, "a range in a bracket expression is not valid")                    \
  X(6, TRANSLATE_BAD_COUNT, "a counted repeat is not valid or too large")                      \
  X(7, TRANSLATE_BAD_REPEAT, "a quantifier has nothing to repeat")                             \
  X(8, TRANSLATE_BAD_ESCAPE, "a backslash escape the syntax does not define")                  \
  X(9, TRANSLATE_NO_SUCH_GROUP, "a back-reference names no group before it")                   \
  X(10, TRANSLATE_WORD_EDGE, "word edges have no form in the dialect")                         \
  X(11, TRANSLATE_LOOK_BEHIND, "look-behind has no form in the dialect")                       \
  X(12, TRANSLATE_INNER_ANCHOR, "an anchor that does not begin or end every branch")           \
  X(13, TRANSLATE_POSSESSIVE, "possessive quantifiers and atomic groups have no form")         \
  X(14, TRANSLATE_COLLATING, "equivalence classes and collating symbols have no form")         \
  X(15, TRANSLATE_UNSET_BACKREF, "a back-reference to a group that may be unset")              \
  X(16, TRANSLATE_VARYING_BACKREF, "a back-reference to a group in a repeat of varying count") \
  X(17, TRANSLATE_EMPTY_FIRST,                                                                 \
    "a loop or option whose operand can match empty before it tries a path that consumes")     \
  X(18, TRANSLATE_EMPTY_LOOP,                                                                  \
    "a loop over what can match the empty text, in a form the dialect cannot repeat")          \
  X(19, TRANSLATE_NUL_BYTE, "a NUL byte, which never stands in a text the dialect matches")    \
  X(20, TRANSLATE_UNSUPPORTED, "a construct of the syntax that has no form in the dialect")    \
  X(21, TRANSLATE_TOO_LARGE, "the translation is past the compiler's size limit")              \
  X(22, TRANSLATE_TOO_DEEP, "the translation is nested past the compiler's depth limit")       \
  X(23, TRANSLATE_GNU_BACKREF,                                                                 \
    "a back-reference in a pattern with a repeat of what can match empty, or a counted "       \
    "repeat of a group, which GNU grep matches otherwise")

enum TranslateError : std::int32_t {
#define PATTERN_TRANSLATE_ENTRY(code, name, text) name = code,
  PATTERN_TRANSLATE_ERRORS(PATTERN_TRANSLATE_ENTRY)
#undef PATTERN_TRANSLATE_ENTRY
};

// The TRANSLATE_ name of a code, and a sentence that says what it means.
PATTERN_EXPORT const char* GetTranslateErrorName(std::int32_t nError);
PATTERN_EXPORT const char* DescribeTranslateError(std::int32_t nError);

// A word edge that begins or ends every branch of a pattern, which a caller
// that checks word edges itself (as grep -w does) may take over.
enum WordEdge : std::int32_t {
  EDGE_NONE,
  EDGE_BOUNDARY,    // \b
  EDGE_WORD_START,  // \<
  EDGE_WORD_END,    // \>
};

// Translate's flags.
enum TranslateFlags : std::uint32_t {
  // Word edges that begin or end every top-level branch are left out of the
  // text and reported in m_nLeadingEdge and m_nTrailingEdge, for the caller
  // to check; without it every word edge is TRANSLATE_WORD_EDGE.
  TRANSLATE_EDGES_TO_CALLER = 1u << 0,
};

struct TranslateResult {
  // The dialect pattern, and whether it is to be compiled ignoring case
  // (a leading (?i)).
  std::string m_Text;
  Bool32 m_bIgnoreCase = false;
  // m_Groups[n - 1] lists the dialect groups that hold copies of source
  // group n, in the order in which the copies are passed: one for a plain
  // group, none for one that can never be set (in a negative look-ahead,
  // or under {0}), several for one inside a counted repeat or a loop that
  // had to be rewritten. The source's group is the last copy that took
  // part in a match; GetSourceGroup finds it.
  std::vector<std::vector<std::uint32_t>> m_Groups;
  WordEdge m_nLeadingEdge = EDGE_NONE;
  WordEdge m_nTrailingEdge = EDGE_NONE;
  // After an error: the code, the byte offset in the source of the
  // construct, and the construct's own bytes.
  TranslateError m_nError = TRANSLATE_OK;
  std::int64_t m_nErrorOffset = -1;
  std::string m_Construct;
};

// Translates source, written in syntax, into *pResult, which it sets afresh.
// Returns TRANSLATE_OK, or the error, also kept in the result with where it
// was found. An accepted translation compiles within CPattern's default
// limits. Never throws: running out of memory is TRANSLATE_OUT_OF_MEMORY.
PATTERN_EXPORT TranslateError Translate(std::string_view source, Syntax syntax,
                                        TranslateResult* pResult, std::uint32_t nFlags = 0);

// One line for an error: the construct, its offset and what is wrong, as
// "'\b' at byte 3: word edges have no form in the dialect". Allocates
// through std::string, so it throws std::bad_alloc as that does.
PATTERN_EXPORT std::string FormatTranslateError(const TranslateResult& result);

// The bounds of source group nGroup (from 1) after a successful match of
// the translated pattern with context: those of the last copy that took
// part. False, with both bounds null, where no copy took part.
PATTERN_EXPORT Bool32 GetSourceGroup(const TranslateResult& result, const CMatchContext& context,
                                     std::uint32_t nGroup, const char** ppszStart,
                                     const char** ppszEnd);

}  // namespace pattern
