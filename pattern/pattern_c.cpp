/*
 * Wraps the C++ pattern engine in plain C functions that take pointers with lengths and answer
 * with integer codes. Compiling checks its arguments, then either parses the text directly or
 * translates it first, and the resulting object keeps the compiled program, the translation and
 * the search limits together. Searching and replacing pick a match context, the caller's or a
 * temporary one, copy the pattern's limits into it, run the engine and turn its pointers and
 * statuses into offsets and codes. A match context carries state from one search to the next,
 * while the pattern itself is only read once it is compiled and its limits are set.
 */
#include "pattern/pattern_c.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include "pattern/allocation.h"
#include "pattern/match_context.h"
#include "pattern/pattern.h"
#include "pattern/replace.h"
#include "pattern/translate.h"
#include "pattern/version.h"

using pattern::CMatchContext;
using pattern::CPattern;

// The C codes are the library's own where both have one.
static_assert(PATTERN_ERROR_OUT_OF_MEMORY == pattern::PARSE_OUT_OF_MEMORY, "");
// CompileDialect and CompileTranslated return the parser's error number unchanged, so these values
// must stay equal.
static_assert(PATTERN_ERROR_BRACE_EXPECTED == pattern::PARSE_BRACE_EXPECTED, "");
static_assert(PATTERN_ERROR_PAREN_EXPECTED == pattern::PARSE_PAREN_EXPECTED, "");
static_assert(PATTERN_ERROR_BRACKET_EXPECTED == pattern::PARSE_BRACKET_EXPECTED, "");
static_assert(PATTERN_ERROR_UNEXPECTED == pattern::PARSE_UNEXPECTED, "");
static_assert(PATTERN_ERROR_EMPTY_SET == pattern::PARSE_EMPTY_SET, "");
static_assert(PATTERN_ERROR_BAD_GROUP == pattern::PARSE_BAD_GROUP, "");
static_assert(PATTERN_ERROR_BAD_RANGE == pattern::PARSE_BAD_RANGE, "");
static_assert(PATTERN_ERROR_EMPTY_REPEAT == pattern::PARSE_EMPTY_REPEAT, "");
static_assert(PATTERN_ERROR_BAD_INPUT == pattern::PARSE_BAD_INPUT, "");
static_assert(PATTERN_ERROR_TOO_DEEP == pattern::PARSE_TOO_DEEP, "");
// Search codes are the engine's statuses negated, which keeps them apart from the positive match
// result. SearchFailure negates a status on the way out and pattern_error_message negates it back.
static_assert(PATTERN_ERROR_MATCH_OUT_OF_MEMORY == -pattern::MATCH_OUT_OF_MEMORY, "");
static_assert(PATTERN_ERROR_INTERNAL_FAULT == -pattern::MATCH_INTERNAL_FAULT, "");
static_assert(PATTERN_ERROR_STEP_LIMIT == -pattern::MATCH_STEP_LIMIT, "");
static_assert(PATTERN_ERROR_STACK_LIMIT == -pattern::MATCH_STACK_LIMIT, "");
static_assert(PATTERN_ERROR_MEMO_LIMIT == -pattern::MATCH_MEMO_LIMIT, "");

// What the searches of a pattern may use, copied into each context that
// searches with it.
struct SearchLimits {
  std::uint64_t nMaxSteps = 0;
  std::uint64_t nMaxStackBytes = 0;
  // The defaults are read from a throwaway context, so that copying the limits of an untouched
  // pattern into a context leaves the engine's own defaults in force.
  std::uint64_t nMaxMemoBytes = CMatchContext(0).m_nMaxMemoBytes;
  std::size_t nMaxDfaBytes = CMatchContext(0).m_nMaxDfaBytes;
};

// Filled in by pattern_compile and read through const pointers by the searches; after that only
// SetLimit writes to it, and only to limits.
struct pattern_compiled {
  CPattern compiled;
  SearchLimits limits;
  // For a pattern of another syntax: its translation, whose map of groups
  // gives the source's, and the source's length.
  bool bTranslated = false;
  // Kept as long as the pattern lives, because GroupBounds consults it after each match and
  // pattern_group_count takes the number of groups from it.
  pattern::TranslateResult translation;
  std::size_t nSourceLength = 0;
};

struct pattern_match_data {
  CMatchContext context;
};

namespace {

// The largest size_t. It marks both the bounds of a group that took no part and the error offset
// of a successful compile.
constexpr std::size_t kUnset = static_cast<std::size_t>(-1);
// The syntax is a two-bit field, not separate switches: 0x10, 0x20 and 0x30 are three values, so
// basic and extended given together read as Perl. Compare the masked value as a whole rather than
// testing single bits.
constexpr int kSyntaxFlags = 0x30;
constexpr int kKnownFlags = PATTERN_IGNORE_CASE | kSyntaxFlags;

// The C objects come from the engine's allocator, as all its memory does.
template <typename T>
T* Create() {
  // Storage and construction are separate steps here, so an object made this way must end in
  // Destroy; delete would hand the memory to the wrong allocator.
  void* p = pattern::Allocate(sizeof(T));
  return p != nullptr ? new (p) T : nullptr;
}

template <typename T>
void Destroy(T* p) {
  // Null is accepted, which makes pattern_free and pattern_match_data_free harmless on a null
  // pointer.
  if (p == nullptr) return;
  // The destructor has to run before the storage goes, since it releases what the members own.
  p->~T();
  pattern::Free(p);
}

void Report(int* perror, size_t* perror_offset, int nError, std::size_t nOffset) {
  if (perror != nullptr) *perror = nError;
  if (perror_offset != nullptr) *perror_offset = nOffset;
}

// Runs before each search, so a context shared between patterns follows the limits of the pattern
// being searched for, not those of the one it was created for or last used with.
void ApplyLimits(const SearchLimits& limits, CMatchContext& context) {
  context.m_nMaxSteps = limits.nMaxSteps;
  context.m_nMaxStackBytes = limits.nMaxStackBytes;
  context.m_nMaxMemoBytes = limits.nMaxMemoBytes;
  context.m_nMaxDfaBytes = limits.nMaxDfaBytes;
}

// The code a search that found nothing returns for the context's status.
int SearchFailure(pattern::MatchStatus nStatus) {
  // Statuses that describe no completed search become a bad argument, and the remaining ones are
  // negated: MATCH_STEP_LIMIT, which is 5, comes back as -5.
  switch (nStatus) {
    case pattern::MATCH_NONE: return PATTERN_NO_MATCH;
    case pattern::MATCH_NOT_RUN:
    case pattern::MATCH_FOUND:
    case pattern::MATCH_NO_PROGRAM: return PATTERN_ERROR_BAD_ARGUMENT;
    default: return -nStatus;
  }
}

// One search of view by mode from nStart, in context. A whole-text match
// from nStart is the one of the text that begins there, which differs from
// it only in the '^' that holds at offset 0 alone.
bool Search(const CPattern& compiled, int mode, std::string_view view, std::size_t nStart,
            CMatchContext& context) {
  switch (mode) {
    case PATTERN_AT: return compiled.MatchAt(view, nStart, &context);
    case PATTERN_WHOLE:
      if (nStart != 0 && compiled.IsAnchored()) {
        // The engine is not called on this path, so the status is set by hand; otherwise
        // SearchFailure would read whatever an earlier search left in a reused context.
        context.m_nStatus = pattern::MATCH_NONE;
        return false;
      }
      // The shortened view still points into the same buffer, so the match pointers stay valid
      // against the start of the full text: a match beginning at nStart 5 is reported as offset 5,
      // not 0.
      return compiled.MatchWhole(view.substr(nStart), &context);
    default: return compiled.MatchFrom(view, nStart, &context);
  }
}

// The bounds of group nGroup, counted from 0 in p's own numbering: the
// dialect's, or the source's for a translated pattern.
pattern::MatchGroup GroupBounds(const pattern_t& p, const CMatchContext& context,
                                std::uint32_t nGroup) {
  // The dialect's groups are indexed from 0 directly, while GetSourceGroup counts from 1, hence
  // the added one below. The pair starts as null, which StoreBounds reads as unset.
  if (!p.bTranslated) return context.m_pGroups[nGroup];
  pattern::MatchGroup group = {nullptr, nullptr};
  pattern::GetSourceGroup(p.translation, context, nGroup + 1, &group.szStart, &group.szEnd);
  return group;
}

// The match's bounds and then each group's, as offsets into text, as many
// as nbounds holds.
void StoreBounds(const pattern_t& p, const CMatchContext& context, const char* text, size_t* bounds,
                 size_t nbounds) {
  // A group with either end missing gives kUnset for both of its entries, so a caller never sees
  // half a range.
  const auto offset = [text](const pattern::MatchGroup& group, bool bEnd) {
    if (group.szStart == nullptr || group.szEnd == nullptr) return kUnset;
    return static_cast<std::size_t>((bEnd ? group.szEnd : group.szStart) - text);
  };
  // With two groups there are 6 entries, and i = 4 reads group 4 / 2 - 1 = 1, the second one.
  // Elements of bounds past the sixth are not touched.
  const std::size_t nEntries = 2 + 2 * pattern_group_count(&p);
  for (std::size_t i = 0; i < nbounds && i < nEntries; i += 2) {
    const pattern::MatchGroup group =
        i == 0 ? context.m_Match : GroupBounds(p, context, static_cast<std::uint32_t>(i / 2 - 1));
    bounds[i] = offset(group, false);
    // An odd nbounds ends on a start without its end: with 3, the last entry written is the first
    // group's start.
    if (i + 1 < nbounds) bounds[i + 1] = offset(group, true);
  }
}

// Compiles the dialect's text at re: PATTERN_OK, or the error with its
// offset in *pnOffset.
int CompileDialect(pattern_t* p, const char* re, std::size_t len, int flags,
                   std::size_t* pnOffset) {
  // The compiler reads a NUL-terminated text.
  char* szRE = static_cast<char*>(pattern::Allocate(len + 1));
  if (szRE == nullptr) return PATTERN_ERROR_OUT_OF_MEMORY;
  // An empty pattern may come with a null re, which memcpy must not be given even for zero bytes.
  if (len > 0) std::memcpy(szRE, re, len);
  szRE[len] = '\0';
  // The parser's argument means case-sensitive, the opposite sense of the flag, so it is 1 when
  // PATTERN_IGNORE_CASE is absent.
  const pattern::ParseError nError =
      p->compiled.Parse(szRE, (flags & PATTERN_IGNORE_CASE) == 0 ? 1 : 0);
  pattern::Free(szRE);
  // The parser's offset is signed; a negative one is reported as 0 instead of wrapping to a huge
  // size_t.
  const std::int64_t nOffset = p->compiled.m_nErrorOffset;
  *pnOffset = nOffset < 0 ? 0 : static_cast<std::size_t>(nOffset);
  return nError;
}

// Translates re, of the syntax that flags name, and compiles the dialect's
// text it gives, which compiles within the compiler's default limits; the
// error's offset is then 0.
int CompileTranslated(pattern_t* p, const char* re, std::size_t len, int flags,
                      std::size_t* pnOffset) {
  const int nSyntax = flags & kSyntaxFlags;
  const pattern::Syntax syntax = nSyntax == PATTERN_SYNTAX_BASIC      ? pattern::SYNTAX_BASIC
                                 : nSyntax == PATTERN_SYNTAX_EXTENDED ? pattern::SYNTAX_EXTENDED
                                                                      : pattern::SYNTAX_PERL;
  const pattern::TranslateError nTranslated =
      pattern::Translate(std::string_view(re == nullptr ? "" : re, len), syntax, &p->translation);
  if (nTranslated != pattern::TRANSLATE_OK) {
    const std::int64_t nOffset = p->translation.m_nErrorOffset;
    *pnOffset = nOffset < 0 ? 0 : static_cast<std::size_t>(nOffset);
    // Running out of memory uses the same code whichever stage hits it. Other refusals are shifted
    // by 100, which keeps them clear of the parser's codes.
    return nTranslated == pattern::TRANSLATE_OUT_OF_MEMORY
               ? PATTERN_ERROR_OUT_OF_MEMORY
               : PATTERN_ERROR_TRANSLATION + nTranslated;
  }
  // Case can be ignored through the caller's flag or because the translated source asked for it;
  // either is enough.
  const bool bIgnoreCase = (flags & PATTERN_IGNORE_CASE) != 0 || p->translation.m_bIgnoreCase;
  *pnOffset = 0;
  // From here on the group and length queries answer for the source text. A parse error below
  // would count in the translated text, which the caller never saw, so its offset stays 0.
  p->bTranslated = true;
  p->nSourceLength = len;
  return p->compiled.Parse(p->translation.m_Text.c_str(), bIgnoreCase ? 0 : 1);
}

// Runs onContext with md's context, or with a fresh one where md is null,
// after setting p's limits on it.
template <typename OnContext>
int WithContext(const pattern_t* p, pattern_match_data_t* md, OnContext&& onContext) {
  // A caller's context keeps its buffers between searches. Without one, a local context is built
  // for this call, so concurrent searches of one pattern share no mutable state.
  if (md != nullptr) {
    ApplyLimits(p->limits, md->context);
    return onContext(md->context);
  }
  CMatchContext context;
  ApplyLimits(p->limits, context);
  return onContext(context);
}

// A limit above what the field holds is its highest value, no limit in
// practice.
template <typename Value>
int SetLimit(pattern_t* p, Value SearchLimits::*pLimit, std::uint64_t n) {
  if (p == nullptr) return PATTERN_ERROR_BAD_ARGUMENT;
  // Matters where size_t has 32 bits: a limit of 2^32 would be cut to 0 by the cast alone, but is
  // stored as 4294967295.
  const std::uint64_t nHighest = std::numeric_limits<Value>::max();
  p->limits.*pLimit = static_cast<Value>(n < nHighest ? n : nHighest);
  return 0;
}

}  // namespace

extern "C" {

pattern_t* pattern_compile(const char* re, size_t len, int flags, int* perror,
                           size_t* perror_offset) {
  if (re == nullptr && len > 0) {
    Report(perror, perror_offset, PATTERN_ERROR_BAD_INPUT, 0);
    return nullptr;
  }
  if ((flags & ~kKnownFlags) != 0) {
    Report(perror, perror_offset, PATTERN_ERROR_BAD_FLAGS, 0);
    return nullptr;
  }
  // Both compile paths end in a NUL-terminated text, so an embedded NUL would silently cut the
  // pattern short. For the four bytes a, b, NUL, c the reported offset is 2.
  const void* pNul = len > 0 ? std::memchr(re, '\0', len) : nullptr;
  if (pNul != nullptr) {
    Report(perror, perror_offset, PATTERN_ERROR_NUL_IN_PATTERN,
           static_cast<std::size_t>(static_cast<const char*>(pNul) - re));
    return nullptr;
  }
  pattern_t* p = Create<pattern_compiled>();
  if (p == nullptr) {
    Report(perror, perror_offset, PATTERN_ERROR_OUT_OF_MEMORY, 0);
    return nullptr;
  }
  std::size_t nOffset = 0;
  const int nError = (flags & kSyntaxFlags) == 0 ? CompileDialect(p, re, len, flags, &nOffset)
                                                 : CompileTranslated(p, re, len, flags, &nOffset);
  if (nError != PATTERN_OK) {
    // A failed compile may leave the object partly filled, so it is destroyed whole. The error and
    // its offset were already copied into locals and survive this.
    Destroy(p);
    Report(perror, perror_offset, nError, nOffset);
    return nullptr;
  }
  Report(perror, perror_offset, PATTERN_OK, kUnset);
  return p;
}

void pattern_free(pattern_t* p) {
  Destroy(p);
}

size_t pattern_parsed_length(const pattern_t* p) {
  if (p == nullptr) return 0;
  // For a translated pattern the parser's own length would measure the translation, so the length
  // of the source is returned instead.
  return p->bTranslated ? p->nSourceLength : static_cast<std::size_t>(p->compiled.m_nParsedLength);
}

size_t pattern_group_count(const pattern_t* p) {
  if (p == nullptr) return 0;
  return p->bTranslated ? p->translation.m_Groups.size() : p->compiled.m_nGroups;
}

int pattern_search(const pattern_t* p, const char* text, size_t len, size_t start, size_t* bounds,
                   size_t nbounds) {
  // Passing no match data means that a context is built and dropped on each call; repeated
  // searches avoid that by calling pattern_search_with.
  return pattern_search_with(p, nullptr, PATTERN_SEARCH, text, len, start, bounds, nbounds);
}

pattern_match_data_t* pattern_match_data_create(const pattern_t* p) {
  if (p == nullptr) return nullptr;
  pattern_match_data_t* md = Create<pattern_match_data>();
  if (md == nullptr) return nullptr;
  // Sizes the context for p's slots and groups up front. If that fails, the half-ready object is
  // destroyed and the caller gets null.
  if (!md->context.Initialize(static_cast<std::uint32_t>(p->compiled.m_nSlots),
                              p->compiled.m_nGroups)) {
    Destroy(md);
    return nullptr;
  }
  return md;
}

void pattern_match_data_free(pattern_match_data_t* md) {
  Destroy(md);
}

int pattern_search_with(const pattern_t* p, pattern_match_data_t* md, int mode, const char* text,
                        size_t len, size_t start, size_t* bounds, size_t nbounds) {
  // start equal to len passes, because an empty match at the end of the text is possible.
  if (p == nullptr || (text == nullptr && len > 0) || (bounds == nullptr && nbounds > 0) ||
      start > len || (mode != PATTERN_SEARCH && mode != PATTERN_AT && mode != PATTERN_WHOLE))
    return PATTERN_ERROR_BAD_ARGUMENT;
  // A null text is replaced by an empty string so that match pointers are not null; StoreBounds
  // would otherwise take an empty match at offset 0 for an unset one.
  const std::string_view view(text == nullptr ? "" : text, len);
  return WithContext(p, md, [&](CMatchContext& context) {
    // bounds is written only after a match, so each failing path leaves the caller's array as it
    // was.
    if (!Search(p->compiled, mode, view, start, context)) return SearchFailure(context.m_nStatus);
    StoreBounds(*p, context, view.data(), bounds, nbounds);
    return PATTERN_MATCH;
  });
}

int pattern_replace(const pattern_t* p, pattern_match_data_t* md, const char* text, size_t len,
                    const char* replacement, size_t rlen, int all, char** pout, size_t* poutlen,
                    size_t* perror_offset) {
  if (p == nullptr || p->bTranslated || (text == nullptr && len > 0) ||
      (replacement == nullptr && rlen > 0) || pout == nullptr || poutlen == nullptr)
    return PATTERN_ERROR_BAD_ARGUMENT;
  const std::string_view view(text == nullptr ? "" : text, len);
  const std::string_view with(replacement == nullptr ? "" : replacement, rlen);
  // Checking first means a malformed replacement is reported even when the text has no match, and
  // no search time is spent on it.
  switch (pattern::CheckReplacement(p->compiled, with, perror_offset)) {
    case pattern::EDIT_OK: break;
    case pattern::EDIT_BAD_GROUP: return PATTERN_ERROR_BAD_GROUP_REFERENCE;
    default: return PATTERN_ERROR_BAD_ESCAPE;
  }
  return WithContext(p, md, [&](CMatchContext& context) {
    std::string out;
    const pattern::EditStatus nStatus =
        all != 0 ? pattern::ReplaceAll(p->compiled, view, with, &out, context)
                 : pattern::ReplaceFirst(p->compiled, view, with, &out, context);
    // The engine's reason for stopping is in the context, so a step limit reaches the caller as
    // that error. Other edit failures are reported as lack of memory.
    if (nStatus == pattern::EDIT_SEARCH_FAILED) return SearchFailure(context.m_nStatus);
    if (nStatus != pattern::EDIT_OK) return PATTERN_ERROR_MATCH_OUT_OF_MEMORY;
    // The result is copied out of the string into malloc's memory because the C caller releases it
    // with free. The extra byte holds the NUL and keeps the request above zero for an empty
    // result; the outputs are set only once the copy is complete.
    char* pResult = static_cast<char*>(std::malloc(out.size() + 1));
    if (pResult == nullptr) return PATTERN_ERROR_MATCH_OUT_OF_MEMORY;
    std::memcpy(pResult, out.data(), out.size());
    pResult[out.size()] = '\0';
    *pout = pResult;
    *poutlen = out.size();
    return 0;
  });
}

const char* pattern_error_message(int code) {
  // Codes that belong to this interface are matched first; the rest are told apart by range and
  // passed to the engine's own descriptions.
  switch (code) {
    case PATTERN_ERROR_NUL_IN_PATTERN: return "the pattern text holds a NUL byte";
    case PATTERN_ERROR_BAD_FLAGS: return "unknown flags";
    case PATTERN_ERROR_BAD_ARGUMENT:
      return "a bad argument: a null pointer, a start past the text, an unknown mode, or a "
             "translated pattern to replace with";
    case PATTERN_ERROR_BAD_ESCAPE: return pattern::DescribeEditStatus(pattern::EDIT_BAD_ESCAPE);
    case PATTERN_ERROR_BAD_GROUP_REFERENCE:
      return pattern::DescribeEditStatus(pattern::EDIT_BAD_GROUP);
    default: break;
  }
  // Covers 0 to 11. The codes 12 and 13 lie just above and were answered by the switch.
  if (code >= 0 && code <= pattern::PARSE_TOO_DEEP) return pattern::DescribeParseError(code);
  // The lower bound leaves out the translator's out-of-memory value, since CompileTranslated
  // reports that case as PATTERN_ERROR_OUT_OF_MEMORY.
  if (code > PATTERN_ERROR_TRANSLATION + pattern::TRANSLATE_OUT_OF_MEMORY &&
      code <= PATTERN_ERROR_TRANSLATION + pattern::TRANSLATE_GNU_BACKREF)
    return pattern::DescribeTranslateError(code - PATTERN_ERROR_TRANSLATION);
  // Covers -8 to -3, so -5 asks for the description of status 5, while -1 and -2 fall through to
  // the unknown text.
  if (code < 0 && code >= -pattern::MATCH_MEMO_LIMIT && code <= PATTERN_ERROR_MATCH_OUT_OF_MEMORY)
    return pattern::DescribeMatchStatus(-code);
  return "unknown error code";
}

const char* pattern_version(void) {
  return pattern::Version();
}

// A new value takes effect at the next search, also with match data created earlier, because
// limits are copied into the context each time.
int pattern_set_max_steps(pattern_t* p, uint64_t n) {
  return SetLimit(p, &SearchLimits::nMaxSteps, n);
}

int pattern_set_max_stack_bytes(pattern_t* p, uint64_t n) {
  return SetLimit(p, &SearchLimits::nMaxStackBytes, n);
}

int pattern_set_max_memo_bytes(pattern_t* p, uint64_t n) {
  return SetLimit(p, &SearchLimits::nMaxMemoBytes, n);
}

// This field is a size_t, unlike the other three limits, so it is the one that SetLimit may have
// to clamp.
int pattern_set_max_dfa_bytes(pattern_t* p, uint64_t n) {
  return SetLimit(p, &SearchLimits::nMaxDfaBytes, n);
}

}  // extern "C"
