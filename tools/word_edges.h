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
// Once a leading \< or \b holds, the byte before a match is not a word
// byte and the first byte of the match is one: the text tests the latter
// where some match may begin otherwise. A trailing \> or \b is taken only
// where every match ends with a word byte; then it holds where no word
// byte follows, which the text tests unless the match ends the record.
// Returns kNone, with the checks in *pChecks, or why not.
EdgeRefusal TakeWordEdges(const pattern::TranslateResult& result, bool bIgnoreCase,
                          EdgeChecks* pChecks);

// What the tool checks, for the message about a refused edge.
const char* DescribeEdgeRefusal(EdgeRefusal nRefusal);

}  // namespace pattern_grep
