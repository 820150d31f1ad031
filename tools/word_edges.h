// The word edges that a translation from grep's syntaxes leaves to the tool
// (pattern::TRANSLATE_EDGES_TO_CALLER), where the tool can check them
// exactly: in the dialect's text where it can say them, and in the byte
// before each match as -w checks it.
#pragma once

#include <string>

#include "pattern/translate.h"

namespace pattern_grep {

// What a pattern's word edges ask of the matcher.
struct EdgeChecks {
  std::string text;         // the translation, with the tests that the dialect can say
  bool bWordStart = false;  // the byte before a match must not belong to a word
};

// Why an edge cannot be checked exactly, or kNone.
enum class EdgeRefusal {
  kNone,
  kLeadingBoundary,  // a leading \b where a match may begin with a byte outside words
  kLeadingEmpty,     // a leading \< where a match may begin outside words, and be empty
  kTrailing,         // a trailing edge where a match may end with a byte outside words
};

// The checks for result's edges, read with case ignored where bIgnoreCase.
// A leading \< holds where the byte before a match is not a word byte,
// which the matcher checks, and the match's first byte is one, which the
// text tests unless every match begins with one; not where the pattern can
// match the empty text, which a translation may match at a record's end,
// where no \< holds. A leading \b is taken where every match begins with a
// word byte, as a \<. A trailing \> or \b is taken where every match ends
// with a word byte; it then holds where no word byte follows, which the
// text tests unless the match ends the record. Returns kNone, with the
// checks in *pChecks, or why not.
EdgeRefusal TakeWordEdges(const pattern::TranslateResult& result, bool bIgnoreCase,
                          EdgeChecks* pChecks);

// What the tool checks, for the message about a refused edge.
const char* DescribeEdgeRefusal(EdgeRefusal nRefusal);

}  // namespace pattern_grep
