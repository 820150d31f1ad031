// The command line of pattern-grep: grep's short and long option spellings,
// then the pattern and the files to search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pattern_grep {

// A limit of the matcher: by default one that grows with the record, or a
// fixed value given on the command line, 0 for none.
struct MatchLimit {
  bool bFixed = false;
  std::uint64_t nValue = 0;
};

struct GrepOptions {
  bool bIgnoreCase = false;
  bool bInvert = false;
  bool bCount = false;
  bool bLineNumber = false;
  bool bOnlyMatching = false;
  bool bQuiet = false;
  bool bNullData = false;
  bool bGroups = false;
  bool bDump = false;
  bool bHelp = false;
  bool bVersion = false;
  MatchLimit steps;  // --match-limit: instructions one search may run
  MatchLimit stack;  // --stack-limit: bytes of backtrack stack
  std::string pattern;
  std::vector<std::string> files;  // none: standard input
};

// Reads argv[1] to argv[argc - 1] as grep does: options may stand anywhere
// before "--", short ones combine ("-in"), "-" is an operand, and the first
// operand is the pattern. False on a bad command line, with error set to a
// message for standard error, or left empty when only the usage applies.
bool ParseArguments(int argc, const char* const* argv, GrepOptions& options, std::string& error);

// The usage line, and the text of --help; both end with a newline.
const char* UsageLine();
const char* HelpText();

}  // namespace pattern_grep
