// Helpers shared by the engine's tests: listings built from a table of
// instruction lines, and matches reported as offsets into the text.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "pattern/listing.h"
#include "pattern/match_context.h"
#include "pattern/pattern.h"

namespace pattern_test {

// The listing of re, or "error PARSE_..." when it does not compile. It is
// compiled both with copied operands and by reparsing them, and a
// difference between the two is returned in place of the listing.
std::string CompileListing(const std::string& re, bool bCaseSensitive = true);

// A listing from its lines without indices: each line is numbered, and a
// line of a set instruction ("OP_SET <64 hex digits>") takes five indices.
// The last line is the "groups G slots S" line.
std::string NumberedListing(std::initializer_list<const char*> lines);

// NumberedListing with the unanchored frame "OP_CALL 2", "OP_ADVANCE" in
// front of the body and "OP_MATCH" behind it.
std::string UnanchoredListing(std::initializer_list<const char*> body, int nGroups, int nSlots);

// The map text of a set whose members are the given byte values.
std::string MapHex(std::initializer_list<unsigned> members);
std::string MapHexRange(unsigned chFirst, unsigned chLast);

// Offsets of a match and its groups; -1 for a null bound.
struct Span {
  long nStart;
  long nEnd;
  bool operator==(const Span& other) const { return nStart == other.nStart && nEnd == other.nEnd; }
};

struct MatchOutcome {
  bool bCompiled = false;
  bool bMatched = false;
  Span match = {-1, -1};
  long nEnd = -1;  // where *ppszEnd points
  std::vector<Span> groups;
  std::string differences;  // how the other ways' matches differ, if they do
};

// Compiles re and matches it against text, which may hold bytes 128-255,
// with the program as compiled, plainly and memoized from the first
// backtrack, with the plan the same two ways, and, where the program
// qualifies, with the thread list and the DFAs; a difference from the
// plain match of the program as compiled shows in Describe().
MatchOutcome RunMatch(const std::string& re, const std::string& text, bool bCaseSensitive = true);

std::string Describe(const MatchOutcome& outcome);

}  // namespace pattern_test
