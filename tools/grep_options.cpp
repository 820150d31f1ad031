/*
 * Turns a command line into a filled GrepOptions and an outcome that says whether to run, or which
 * message to print. A table of short letters and one of long names drive getopt_long, and both
 * lead into one switch, where small parsers check the values. Settings that outweigh or complete
 * one another are resolved after the last option, so that their order on the command line does not
 * matter. The remaining words then become the pattern, if no option gave one, and the files.
 * getopt_long keeps its state in process-wide variables, so two calls must not overlap.
 */
#include "tools/grep_options.h"

#include <getopt.h>
#include <strings.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pattern_grep {
namespace {

// The codes of the options that have only a long name.
enum LongOnly : int {
  // 256 lies above the values of an 8-bit character, so these codes cannot collide with a letter
  // of kShortOptions or with the '?' that getopt_long returns for an error. The rest count up from
  // it: kColorOption is 257.
  kBinaryFilesOption = 256,
  kColorOption,
  kExcludeOption,
  kGroupSeparatorOption,
  kNoGroupSeparatorOption,
  kExcludeDirOption,
  kHelpOption,
  kIncludeOption,
  kLabelOption,
  kLineBufferedOption,
  kNoIgnoreCaseOption,
  kGroupsOption,
  kDumpOption,
  kDumpPlanOption,
  kMatchLimitOption,
  kStackLimitOption,
};

// A colon marks a letter that takes a value, attached or in the next word: -A3 equals -A 3.
// Without a leading '+' or '-', getopt_long may move operands behind the options; without a
// leading ':', it reports a missing value itself and returns '?'. A letter that also has a long
// name must agree with kLongOptions on whether a value is required, because both reach the same
// case, which may read optarg.
const char kShortOptions[] = "A:aB:C:bcEe:Ff:GHhIij:LlPm:noqRrsVvwxyZz";

// In grep's order, so that getopt_long lists the candidates for an
// ambiguous prefix as grep does.
const option kLongOptions[] = {
    {"basic-regexp", no_argument, nullptr, 'G'},
    {"extended-regexp", no_argument, nullptr, 'E'},
    {"fixed-strings", no_argument, nullptr, 'F'},
    {"perl-regexp", no_argument, nullptr, 'P'},
    {"after-context", required_argument, nullptr, 'A'},
    {"before-context", required_argument, nullptr, 'B'},
    {"binary-files", required_argument, nullptr, kBinaryFilesOption},
    {"byte-offset", no_argument, nullptr, 'b'},
    {"context", required_argument, nullptr, 'C'},
    {"color", optional_argument, nullptr, kColorOption},
    {"colour", optional_argument, nullptr, kColorOption},
    {"count", no_argument, nullptr, 'c'},
    {"dereference-recursive", no_argument, nullptr, 'R'},
    {"exclude", required_argument, nullptr, kExcludeOption},
    {"exclude-dir", required_argument, nullptr, kExcludeDirOption},
    {"file", required_argument, nullptr, 'f'},
    {"files-with-matches", no_argument, nullptr, 'l'},
    {"files-without-match", no_argument, nullptr, 'L'},
    {"group-separator", required_argument, nullptr, kGroupSeparatorOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"include", required_argument, nullptr, kIncludeOption},
    {"ignore-case", no_argument, nullptr, 'i'},
    {"no-ignore-case", no_argument, nullptr, kNoIgnoreCaseOption},
    {"label", required_argument, nullptr, kLabelOption},
    {"line-buffered", no_argument, nullptr, kLineBufferedOption},
    {"line-number", no_argument, nullptr, 'n'},
    {"line-regexp", no_argument, nullptr, 'x'},
    {"max-count", required_argument, nullptr, 'm'},
    {"no-filename", no_argument, nullptr, 'h'},
    {"no-group-separator", no_argument, nullptr, kNoGroupSeparatorOption},
    {"no-messages", no_argument, nullptr, 's'},
    {"null", no_argument, nullptr, 'Z'},
    {"null-data", no_argument, nullptr, 'z'},
    {"only-matching", no_argument, nullptr, 'o'},
    {"quiet", no_argument, nullptr, 'q'},
    {"recursive", no_argument, nullptr, 'r'},
    {"regexp", required_argument, nullptr, 'e'},
    {"invert-match", no_argument, nullptr, 'v'},
    {"silent", no_argument, nullptr, 'q'},
    {"text", no_argument, nullptr, 'a'},
    {"threads", required_argument, nullptr, 'j'},
    {"version", no_argument, nullptr, 'V'},
    {"with-filename", no_argument, nullptr, 'H'},
    {"word-regexp", no_argument, nullptr, 'w'},
    {"groups", no_argument, nullptr, kGroupsOption},
    {"dump", no_argument, nullptr, kDumpOption},
    {"dump-plan", no_argument, nullptr, kDumpPlanOption},
    {"match-limit", required_argument, nullptr, kMatchLimitOption},
    {"stack-limit", required_argument, nullptr, kStackLimitOption},
    {nullptr, 0, nullptr, 0},
};

// A decimal number that fits 64 bits.
bool ParseNumber(const char* sz, std::uint64_t& nValue) {
  // Written before the checks, so after a failure it holds 0 or the digits read so far: "12x"
  // leaves 12. The caller has to go by the result, not by the value.
  nValue = 0;
  // The loop alone would accept an empty text as 0, and for a limit 0 means none at all.
  if (*sz == '\0') return false;
  for (; *sz != '\0'; ++sz) {
    // Signs and blanks are refused too, unlike in ParseCount, so "-1" cannot turn into a huge
    // unsigned number.
    if (*sz < '0' || *sz > '9') return false;
    const unsigned nDigit = static_cast<unsigned>(*sz - '0');
    // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently. The
    // largest value is 18446744073709551615: after 1844674407370955161 a digit 5 still passes, as
    // (max - 5) / 10 is that same number, while a 6 gives a bound one lower and fails.
    if (nValue > (UINT64_MAX - nDigit) / 10) return false;
    nValue = nValue * 10 + nDigit;
  }
  return true;
}

// A count as grep reads one: blanks, a sign and decimal digits, nothing
// after them. A value beyond 64 bits is taken as the nearest one within.
bool ParseCount(const char* sz, std::int64_t& nValue) {
  char* pEnd = nullptr;
  errno = 0;
  // Skips leading blanks, takes a sign and clamps what is out of range: 99999999999999999999
  // becomes 9223372036854775807 and counts as valid.
  const std::intmax_t nRead = std::strtoimax(sz, &pEnd, 10);
  // pEnd stays at sz when there is no digit, as in "" or "-", and otherwise stops behind the last
  // one, so "5k" and "5 " fail as well. nValue is untouched then. A negative number passes, and a
  // caller that cannot use one must refuse it.
  if (pEnd == sz || *pEnd != '\0') return false;
  nValue = nRead;
  return true;
}

// grep's words for when to colour, in any case.
bool ParseColorWhen(const char* sz, ColorWhen& when) {
  static const struct {
    const char* szWord;
    ColorWhen when;
  } kWords[] = {
      {"always", ColorWhen::kAlways}, {"yes", ColorWhen::kAlways}, {"force", ColorWhen::kAlways},
      {"never", ColorWhen::kNever},   {"no", ColorWhen::kNever},   {"none", ColorWhen::kNever},
      {"auto", ColorWhen::kAuto},     {"tty", ColorWhen::kAuto},   {"if-tty", ColorWhen::kAuto},
  };
  for (const auto& word : kWords) {
    // Whole words are compared: "ALWAYS" passes, the shortened "alw" does not. Without a hit the
    // caller's value stays as it was.
    if (strcasecmp(sz, word.szWord) == 0) {
      when = word.when;
      return true;
    }
  }
  return false;
}

// Whether NO_COLOR is set and not empty: the user's wish that programs
// which decide for themselves whether to colour do not.
bool NoColorAsked() {
  const char* szNoColor = std::getenv("NO_COLOR");
  // The value itself is not read, so NO_COLOR=0 asks for no colour as well.
  return szNoColor != nullptr && *szNoColor != '\0';
}

// -F, -G, -E or -P: how the patterns are read. As in grep, a second one
// that differs from the first is an error.
bool SetMatcher(int nOption, int& nMatcher, GrepOptions& options, std::string& error) {
  // 0 stands for no matcher so far and equals none of the option letters. Thus -E -E passes, while
  // -E -F fails.
  if (nMatcher != 0 && nMatcher != nOption) {
    error = "conflicting matchers specified";
    return false;
  }
  nMatcher = nOption;
  // -F has no syntax of its own and ends up as bFixed together with SYNTAX_DIALECT. The syntax
  // alone therefore does not tell -F from a command line without a matcher option; code that asks
  // whether patterns are in the dialect must test both fields, as AddPatterns does.
  options.bFixed = nOption == 'F';
  options.syntax = nOption == 'G'   ? pattern::SYNTAX_BASIC
                   : nOption == 'E' ? pattern::SYNTAX_EXTENDED
                   : nOption == 'P' ? pattern::SYNTAX_PERL
                                    : pattern::SYNTAX_DIALECT;
  return true;
}

// Reads the value of a limit option. szName comes without its dashes and serves the message alone.
// After a failure limit.nValue may have changed, so the caller must give up the run.
bool ParseLimit(const char* szName, const char* szValue, MatchLimit& limit, std::string& error) {
  if (!ParseNumber(szValue, limit.nValue)) {
    error = std::string("invalid number for --") + szName + ": '" + szValue + "'";
    return false;
  }
  // Sets a 0 given by the user, which lifts the limit, apart from the 0 that nValue starts with,
  // which leaves the default in force.
  limit.bFixed = true;
  return true;
}

// Every option as the command line spells it, or only those that take a
// value in the next word.
std::vector<std::string> Spellings(bool bValueOnly) {
  std::vector<std::string> spellings;
  // p[1] may be read even at the last letter, where it is the closing NUL. From "A:aB:" the full
  // list takes -A, -a and -B, the list of value options -A and -B.
  for (const char* p = kShortOptions; *p != '\0'; ++p)
    if (*p != ':' && (!bValueOnly || p[1] == ':')) spellings.push_back(std::string("-") + *p);
  // The entry with the null name ends the table. An optional value has to be attached with '=', so
  // the word after such an option is not its value, and bValueOnly leaves the option out. Aliases
  // such as --quiet and --silent are listed separately.
  for (const option* pLong = kLongOptions; pLong->name != nullptr; ++pLong)
    if (!bValueOnly || pLong->has_arg == required_argument)
      spellings.push_back(std::string("--") + pLong->name);
  return spellings;
}

}  // namespace

// argc counts the program name, as in main. The options are written over what the caller passes
// in, and the steps after the loop rely on the defaults, such as -1 for nBefore, so it should be a
// fresh GrepOptions. A later option overwrites an earlier one that sets the same field, while
// patterns add up. Reading stops at the first error and leaves options partly filled.
ParseOutcome ParseArguments(int argc, const char* const* argv, GrepOptions& options,
                            std::string& error) {
  error.clear();
  std::int64_t nContext = -1;  // -C, for the sides that -A and -B leave
  int nMatcher = 0;            // the first of -F, -G, -E and -P
  // Shared by -A, -B and -C. It reads the global optarg, so it must run before the next option is
  // fetched. Negative lengths are refused because GrepOptions uses them for context not asked for;
  // 0 is accepted and is not the same as that.
  const auto contextLength = [&](std::int64_t& nLength) {
    if (ParseCount(optarg, nLength) && nLength >= 0) return true;
    error = std::string(optarg) + ": invalid context length argument";
    return false;
  };
  // getopt_long names the program by argv[0] in its messages, and
  // reorders the array, so it works on a copy under the tool's own name.
  std::vector<char*> args;
  args.push_back(const_cast<char*>("pattern-grep"));
  // The cast only meets getopt_long's signature: it reorders the pointers and leaves the
  // characters alone.
  for (int i = 1; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  // Mirrors the null at argv[argc]; argc does not count it.
  args.push_back(nullptr);
  optind = 0;  // glibc: start afresh, for every call in one process
  // Makes getopt_long print its own message for an unknown, ambiguous or incomplete option, which
  // is why the default case can return with error still empty.
  opterr = 1;
  for (;;) {
    // Returns one option per turn, and -1 at the end or after "--". By then the operands have been
    // moved behind the options, and optind is the index of the first.
    const int nOption = getopt_long(argc, args.data(), kShortOptions, kLongOptions, nullptr);
    if (nOption == -1) break;
    switch (nOption) {
      case 'A':
        if (!contextLength(options.nAfter)) return ParseOutcome::kFatal;
        break;
      case 'a': options.binaryFiles = BinaryFiles::kText; break;
      case 'B':
        if (!contextLength(options.nBefore)) return ParseOutcome::kFatal;
        break;
      case 'C':
        if (!contextLength(nContext)) return ParseOutcome::kFatal;
        break;
      case 'b': options.bByteOffset = true; break;
      case 'c': options.bCount = true; break;
      case 'e':
      // Both kinds share one list, in the order given. An empty text counts as a source too, so
      // after -e '' the first operand is a file and not the pattern.
      case 'f': options.patterns.push_back({nOption == 'f', optarg}); break;
      case 'E':
      case 'F':
      case 'G':
      case 'P':
        if (!SetMatcher(nOption, nMatcher, options, error)) return ParseOutcome::kFatal;
        break;
      case 'H': options.fileNames = FileNames::kAlways; break;
      case 'h': options.fileNames = FileNames::kNever; break;
      case 'I': options.binaryFiles = BinaryFiles::kWithoutMatch; break;
      case 'i':
      case 'y': options.bIgnoreCase = true; break;
      case 'j':
        // 0 is refused because GrepOptions keeps it for the default, one thread for each CPU.
        if (!ParseCount(optarg, options.nThreads) || options.nThreads < 1) {
          error = std::string("invalid number of threads: '") + optarg + "'";
          return ParseOutcome::kFatal;
        }
        break;
      case 'L': options.listFiles = ListFiles::kNonMatching; break;
      case 'l': options.listFiles = ListFiles::kMatching; break;
      case 'm':
        // There is no sign check, in contrast to -A and -j, because a negative count means no
        // limit. 0 is kept as a real count of no records.
        if (!ParseCount(optarg, options.nMaxCount)) {
          error = "invalid max count";
          return ParseOutcome::kFatal;
        }
        break;
      case 'n': options.bLineNumber = true; break;
      case 'o': options.bOnlyMatching = true; break;
      case 'q': options.bQuiet = true; break;
      case 'R':
        // -R includes -r, and a later -r does not clear bDereference, so -R -r still follows every
        // link.
        options.bDereference = true;
        options.bRecursive = true;
        break;
      case 'r': options.bRecursive = true; break;
      case 's': options.bNoMessages = true; break;
      case 'V': options.bVersion = true; break;
      case 'v': options.bInvert = true; break;
      case 'w': options.bWord = true; break;
      case 'x': options.bLine = true; break;
      case 'Z': options.bNullAfterName = true; break;
      case 'z': options.bNullData = true; break;
      case kBinaryFilesOption:
        // These words must match exactly, case included, unlike those of --color.
        if (std::strcmp(optarg, "binary") == 0) {
          options.binaryFiles = BinaryFiles::kBinary;
        } else if (std::strcmp(optarg, "text") == 0) {
          options.binaryFiles = BinaryFiles::kText;
        } else if (std::strcmp(optarg, "without-match") == 0) {
          options.binaryFiles = BinaryFiles::kWithoutMatch;
        } else {
          error = "unknown binary-files type";
          return ParseOutcome::kFatal;
        }
        break;
      case kColorOption:
        // A bare --color has a null optarg. So has "--color never", since the value is not
        // attached with '='; the word "never" then remains as an operand.
        if (optarg == nullptr) {
          options.color = ColorWhen::kAuto;
        } else if (!ParseColorWhen(optarg, options.color)) {
          error = std::string("invalid argument '") + optarg +
                  "' for '--color': use always, never or auto";
          return ParseOutcome::kUsage;
        }
        break;
      case kExcludeOption:
      // The first argument tells the two apart, true for --include, and the globs reach the filter
      // in command-line order.
      case kIncludeOption: options.filter.AddFileGlob(nOption == kIncludeOption, optarg); break;
      case kExcludeDirOption: options.filter.AddDirectoryGlob(optarg); break;
      case kGroupSeparatorOption:
        // Switches separators on again after an earlier --no-group-separator, so the later of the
        // two decides.
        options.bGroupSeparator = true;
        options.groupSeparator = optarg;
        break;
      case kNoGroupSeparatorOption: options.bGroupSeparator = false; break;
      case kHelpOption: options.bHelp = true; break;
      case kLabelOption: options.label = optarg; break;
      case kLineBufferedOption: options.bLineBuffered = true; break;
      case kNoIgnoreCaseOption: options.bIgnoreCase = false; break;
      case kGroupsOption: options.bGroups = true; break;
      case kDumpOption: options.bDump = true; break;
      case kDumpPlanOption: options.bDumpPlan = true; break;
      case kMatchLimitOption:
        // A bad limit brings the usage with its message, while a bad -m, -j or context length
        // returns kFatal and the message alone.
        if (!ParseLimit("match-limit", optarg, options.steps, error)) return ParseOutcome::kUsage;
        break;
      case kStackLimitOption:
        if (!ParseLimit("stack-limit", optarg, options.stack, error)) return ParseOutcome::kUsage;
        break;
      // The '?' of getopt_long ends here, after its message has been written.
      default: return ParseOutcome::kUsage;
    }
  }
  // Only kAuto gives way, so --color=always colours even with NO_COLOR set. It waits for the end
  // of the loop because a later --color may still change the choice.
  if (options.color == ColorWhen::kAuto && NoColorAsked()) options.color = ColorWhen::kNever;
  if (options.bLine) options.bWord = false;
  // -C fills just the sides without a length of their own: -C 5 -A 2 gives 5 before and 2 after,
  // in either order. Without -C, nContext is still -1 and the sides stay unasked for.
  if (options.nBefore < 0) options.nBefore = nContext;
  if (options.nAfter < 0) options.nAfter = nContext;
  // Must come before the next line, which then has to test bQuiet itself: with -q -l -c, listFiles
  // is already kNone when bCount is decided.
  if (options.bQuiet) options.listFiles = ListFiles::kNone;
  if (options.bQuiet || options.listFiles != ListFiles::kNone) options.bCount = false;
  // Leaves before a pattern is demanded, so that --help works without operands. A bad option has
  // already ended the parse by now, wherever --help stood.
  if (options.bHelp || options.bVersion) return ParseOutcome::kRun;
  if (options.patterns.empty()) {
    // error stays empty, so the caller prints the usage without a message before it.
    if (optind >= argc) return ParseOutcome::kUsage;
    // Moving optind on keeps the pattern out of the files. For "foo -i bar" the words end up as
    // -i, foo, bar with optind 2: foo becomes the pattern and bar the one file.
    options.patterns.push_back({false, args[optind++]});
  }
  // Stops at argc and so leaves out the closing null, from which no string can be made. Without
  // operands the list is empty, and Run picks the input.
  options.files.assign(args.begin() + optind, args.begin() + argc);
  return ParseOutcome::kRun;
}

// Short options come first, in the order of kShortOptions, then the long ones in table order.
std::vector<std::string> OptionSpellings() {
  return Spellings(false);
}

std::vector<std::string> ValueOptionSpellings() {
  return Spellings(true);
}

// HelpText repeats this line in its own literal, so a change has to be made in both.
const char* UsageLine() {
  return "Usage: pattern-grep [OPTION]... PATTERNS [FILE]...\n";
}

// One literal, joined when compiled, and not derived from the option tables or from the code that
// applies the defaults. A new option or a changed default has to be entered here by hand. A
// backslash to be printed is written twice.
const char* HelpText() {
  return "Usage: pattern-grep [OPTION]... PATTERNS [FILE]...\n"
         "Search for PATTERNS in each FILE and print the records that match.\n"
         "PATTERNS are patterns of this engine's dialect, one per line (see below),\n"
         "or with -G, -E or -P grep's own, which are translated into it.\n"
         "Example: pattern-grep -i 'hello world' menu.h main.c\n"
         "\n"
         "Pattern selection and interpretation:\n"
         "  -E, --extended-regexp     PATTERNS are extended regular expressions\n"
         "  -F, --fixed-strings       PATTERNS are strings\n"
         "  -G, --basic-regexp        PATTERNS are basic regular expressions\n"
         "  -P, --perl-regexp         PATTERNS are Perl regular expressions\n"
         "  -e, --regexp=PATTERNS     use PATTERNS for matching\n"
         "  -f, --file=FILE           take PATTERNS from FILE\n"
         "  -i, --ignore-case         ignore the case of the letters A to Z\n"
         "  -y                        the same as -i\n"
         "      --no-ignore-case      do not ignore case (the default)\n"
         "  -w, --word-regexp         match only whole words\n"
         "  -x, --line-regexp         match only whole records\n"
         "  -z, --null-data           a record ends at a NUL byte, not a newline\n"
         "\n"
         "Miscellaneous:\n"
         "  -s, --no-messages         say nothing of files that cannot be read\n"
         "  -v, --invert-match        select the records that do not match\n"
         "  -V, --version             print the version and exit\n"
         "      --help                print this help and exit\n"
         "      --dump                print the compiled programs and exit\n"
         "      --dump-plan           print the programs that run, and how, and exit\n"
         "                            (with -G, -E or -P, both after each translation)\n"
         "      --match-limit=N       let one search run at most N instructions (0: no\n"
         "                            limit; default 100 million plus 1000 per byte)\n"
         "      --stack-limit=N       let one search take at most N bytes of stack (0:\n"
         "                            no limit; default 1 GiB plus 64 per byte)\n"
         "  -j, --threads=N           search with N threads (default: one for each CPU\n"
         "                            the process may run on, and one for standard\n"
         "                            input alone or --line-buffered)\n"
         "\n"
         "Output control:\n"
         "  -m, --max-count=NUM       stop after NUM selected records of each file\n"
         "  -b, --byte-offset         print the byte offset with output lines\n"
         "  -n, --line-number         print the record's number with output lines\n"
         "      --line-buffered       write out every line at once\n"
         "  -H, --with-filename       print the file name with output lines\n"
         "  -h, --no-filename         print no file name with output lines\n"
         "      --label=LABEL         use LABEL as the name of standard input\n"
         "  -o, --only-matching       print only the matched parts that are not empty\n"
         "  -q, --quiet, --silent     print nothing, and stop at the first selected record\n"
         "      --groups              after each selected record or part, print its\n"
         "                            capture groups as N:\"text\"\n"
         "      --binary-files=TYPE   assume that binary files are TYPE;\n"
         "                            TYPE is 'binary', 'text', or 'without-match'\n"
         "  -a, --text                equivalent to --binary-files=text\n"
         "  -I                        equivalent to --binary-files=without-match\n"
         "  -r, --recursive           search directories, following symbolic links\n"
         "                            only on the command line\n"
         "  -R, --dereference-recursive  likewise, but follow all symbolic links\n"
         "      --include=GLOB        search only files that match GLOB\n"
         "      --exclude=GLOB        skip files that match GLOB\n"
         "      --exclude-dir=GLOB    skip directories that match GLOB\n"
         "  -L, --files-without-match  print only names of FILEs with no selected record\n"
         "  -l, --files-with-matches  print only names of FILEs with selected records\n"
         "  -c, --count               print only a count of selected records per FILE\n"
         "  -Z, --null                print a NUL byte after each FILE name\n"
         "\n"
         "Context control:\n"
         "  -B, --before-context=NUM  print NUM records of leading context\n"
         "  -A, --after-context=NUM   print NUM records of trailing context\n"
         "  -C, --context=NUM         print NUM records of context on both sides\n"
         "      --group-separator=SEP  print SEP on the line between groups of records\n"
         "      --no-group-separator  print no line between them\n"
         "      --color[=WHEN],\n"
         "      --colour[=WHEN]       colour the matches, names, numbers and separators;\n"
         "                            WHEN is 'always', 'never', or 'auto', which\n"
         "                            NO_COLOR, set and not empty, turns off;\n"
         "                            GREP_COLORS sets the colours as for grep\n"
         "\n"
         "When FILE is '-', read standard input.  With no FILE, read '.' if\n"
         "recursive, '-' otherwise.  With fewer than two FILEs, assume -h.\n"
         "A record that exhausts a limit is reported, and neither selected nor counted.\n"
         "Exit status is 0 if any record is selected, 1 otherwise;\n"
         "if any error occurs and -q is not given, the exit status is 2.\n"
         "\n"
         "The dialect, from loosest to tightest: concatenation, then '|', then one\n"
         "quantifier per atom. Unlike grep, '|' binds tighter than concatenation:\n"
         "ab|cd is a, then b or c, then d; grep's ab|cd is (ab)|(cd) here.\n"
         "  ^ $          as the first or last byte of a pattern, the start or end of\n"
         "               the record; elsewhere themselves\n"
         "  .            any byte\n"
         "  X|Y          X, or else Y\n"
         "  * + ?        zero or more, one or more, zero or one, as many as possible\n"
         "  *? +? ??     the same, as few as possible\n"
         "  {X}          X as a capture group, numbered from 0; braces never repeat\n"
         "               as grep's do, and there are no counted repeats\n"
         "  (X)          X as a group that does not capture\n"
         "  \\0 \\1 ...    what that capture group matched\n"
         "  !X           nothing, where X does not match\n"
         "  [a-z] [^a-z] a byte of a set, or of its complement\n"
         "  \\a \\b \\c \\d  a letter or digit, a blank (space or tab, not grep's word\n"
         "               edge), a letter, a digit\n"
         "  \\h \\n \\q     a hex digit, a line break, quoted text\n"
         "  \\w \\z        a word of letters, a run of digits\n"
         "  \\X           any other byte X as itself: \\. \\\\ \\{\n"
         "A stray ')', ']' or '}', which would end a pattern early, is an error, and a\n"
         "pattern that looks written for grep, such as error|fail or \\s, gets a warning.\n"
         "A record holds no NUL byte for a pattern: each piece between NUL bytes is\n"
         "searched on its own, and '.' does not match a NUL even with -a.\n"
         "\n"
         "-G, -E and -P read grep's syntaxes in the C locale and translate each pattern\n"
         "into the dialect, which then selects the records that grep selects. -P's\n"
         "matches are grep -P's; with -G and -E, -o and the colours show the first\n"
         "path's match, where grep shows the longest. A leading (?i) ignores case.\n"
         "What the dialect cannot say is an error: word edges inside a pattern,\n"
         "look-behind, anchors in its middle, possessive quantifiers and atomic groups,\n"
         "[=a=] and [.a.], back-references to groups that may be unset or that repeat\n"
         "a varying number of times, and a few loops over what matches the empty text.\n";
}

}  // namespace pattern_grep
