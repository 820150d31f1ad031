// The command line of pattern-grep: grep's short and long option spellings,
// then the pattern and the files to search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pattern/translate.h"
#include "tools/file_walk.h"

namespace pattern_grep {

// A limit of the matcher: by default one that grows with the record, or a
// fixed value given on the command line, 0 for none.
struct MatchLimit {
  bool bFixed = false;
  std::uint64_t nValue = 0;
};

// Whether output lines begin with their file's name: as grep decides from
// the operands, or as -H and -h say.
enum class FileNames { kDefault, kAlways, kNever };

// --color: never, always, or only when the output is a terminal.
enum class ColorWhen { kNever, kAlways, kAuto };

// What is done with a binary file: its selected records are not printed,
// and a message says that it matches; or it is read as text (-a); or it is
// taken to match nothing (-I).
enum class BinaryFiles { kBinary, kText, kWithoutMatch };

// -l lists the files in which a record was selected, -L those in which none
// was.
enum class ListFiles { kNone, kMatching, kNonMatching };

// Where patterns come from: -e or the first operand, newline-separated in
// text, or -f, a file of them one per line ("-" for standard input).
struct PatternSource {
  bool bFile;
  std::string text;
};

struct GrepOptions {
  bool bIgnoreCase = false;
  bool bFixed = false;  // -F
  // -G, -E and -P: the patterns are grep's, translated into the dialect.
  pattern::Syntax syntax = pattern::SYNTAX_DIALECT;
  bool bWord = false;  // -w
  bool bLine = false;  // -x, which outweighs -w
  bool bInvert = false;
  bool bCount = false;
  bool bLineNumber = false;
  bool bOnlyMatching = false;
  bool bQuiet = false;
  bool bNullData = false;
  bool bGroups = false;
  bool bDump = false;
  bool bDumpPlan = false;
  bool bHelp = false;
  bool bVersion = false;
  bool bRecursive = false;      // -r, -R
  bool bDereference = false;    // -R: follow every symbolic link
  bool bNoMessages = false;     // -s: no word about files that cannot be read
  bool bByteOffset = false;     // -b
  bool bNullAfterName = false;  // -Z
  bool bLineBuffered = false;
  FileNames fileNames = FileNames::kDefault;
  ListFiles listFiles = ListFiles::kNone;
  ColorWhen color = ColorWhen::kNever;
  BinaryFiles binaryFiles = BinaryFiles::kBinary;
  std::int64_t nMaxCount = -1;  // -m: at most this many records per file; below 0, no limit
  std::int64_t nThreads = 0;    // -j: how many threads search; 0, one for each CPU
  // Records of context before and after each selected one; below 0 when
  // not asked for, so that no group separators are printed either.
  std::int64_t nBefore = -1;
  std::int64_t nAfter = -1;
  bool bGroupSeparator = true;
  std::string groupSeparator = "--";
  std::string label = "(standard input)";  // --label: the name of standard input
  CFileFilter filter;                      // --include, --exclude, --exclude-dir
  MatchLimit steps;                        // --match-limit: instructions one search may run
  MatchLimit stack;                        // --stack-limit: bytes of backtrack stack
  std::vector<PatternSource> patterns;
  std::vector<std::string> files;  // none: standard input
};

// How reading the command line ended.
enum class ParseOutcome {
  kRun,
  kUsage,  // a bad command line: the usage follows the message, if any
  kFatal,  // a bad option value: the message alone, as grep gives it
};

// Reads argv[1] to argv[argc - 1] with getopt_long, as grep does: options
// may follow the operands, long ones may be shortened while unambiguous,
// "--" ends them, and the first operand is the pattern unless -e or -f
// gives patterns. As in grep, -q
// outweighs -l and -L, which outweigh -c, and two of -F, -G, -E and -P
// that differ are an error. NO_COLOR in the environment, set
// and not empty, makes --color=auto never. getopt_long itself writes its
// messages to standard error; error receives the others.
ParseOutcome ParseArguments(int argc, const char* const* argv, GrepOptions& options,
                            std::string& error);

// Every option as the command line spells it: "-c" and "--count".
std::vector<std::string> OptionSpellings();
// Those of them that take a value in the word that follows: "-e" and
// "--regexp", not "--color", whose value is optional.
std::vector<std::string> ValueOptionSpellings();

// The usage line, and the text of --help; both end with a newline.
const char* UsageLine();
const char* HelpText();

}  // namespace pattern_grep
