// The built pattern-grep run on the fixture files: standard output,
// standard error and exit status of each case, byte for byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/tools/temp_file.h"
#include "tests/tools/tool_process.h"

namespace {

using namespace std::string_literals;
using pattern_grep_test::Invocation;
using pattern_grep_test::Outcome;
using pattern_grep_test::RunTool;

struct CliCase {
  const char* szName;
  std::vector<std::string> args;
  const char* szStdin;  // a fixture file, or null for an empty standard input
  std::string out;
  std::string err;
  int nExit;
};

void PrintTo(const CliCase& c, std::ostream* os) {
  *os << c.szName;
}

// The message for a pattern that does not compile, with the pattern and a
// caret under the byte at nOffset.
// The message for a bad pattern, with the mend, where one is given, on
// the last line.
std::string BadPattern(const char* szWhat, const std::string& pattern, std::size_t nOffset,
                       const std::string& mend = "") {
  return "pattern-grep: bad pattern: "s + szWhat + ", at offset " + std::to_string(nOffset) +
         ":\n  " + pattern + "\n  " + std::string(nOffset, ' ') + "^\n" +
         (mend.empty() ? "" : "  " + mend + "\n");
}

std::string CannotRead(const char* szName, int nError) {
  return "pattern-grep: "s + szName + ": " + std::strerror(nError) + "\n";
}

const std::string kUsage =
    "Usage: pattern-grep [OPTION]... PATTERNS [FILE]...\n"
    "Try 'pattern-grep --help' for more information.\n";

const std::string kApples = "apple pie\napple juice\n";

// fruits.txt: "apple pie", "banana split", "Cherry tart", "apple juice",
// "grape". more.txt: "pineapple", "kiwi", "-v flag".
const CliCase kCases[] = {
    // Selection and the options that change it.
    {"Plain", {"apple", "fruits.txt"}, nullptr, kApples, "", 0},
    {"NoneSelected", {"zebra", "fruits.txt"}, nullptr, "", "", 1},
    {"CaseRespected", {"cherry", "fruits.txt"}, nullptr, "", "", 1},
    {"IgnoreCase", {"-i", "cherry", "fruits.txt"}, nullptr, "Cherry tart\n", "", 0},
    {"IgnoreCaseInSet",
     {"-i", "^[B-C]", "fruits.txt"},
     nullptr,
     "banana split\nCherry tart\n",
     "",
     0},
    {"Invert", {"-v", "apple", "fruits.txt"}, nullptr, "banana split\nCherry tart\ngrape\n", "", 0},
    {"InvertNoneSelected", {"-v", "", "fruits.txt"}, nullptr, "", "", 1},

    // What is printed for the selected records.
    {"Count", {"-c", "apple", "fruits.txt"}, nullptr, "2\n", "", 0},
    {"CountNone", {"-c", "zebra", "fruits.txt"}, nullptr, "0\n", "", 1},
    {"CountInverted", {"-cv", "apple", "fruits.txt"}, nullptr, "3\n", "", 0},
    {"CountIgnoresOnlyMatching", {"-co", "an", "fruits.txt"}, nullptr, "1\n", "", 0},
    {"LineNumber", {"-n", "apple", "fruits.txt"}, nullptr, "1:apple pie\n4:apple juice\n", "", 0},
    {"OnlyMatching", {"-o", "an", "fruits.txt"}, nullptr, "an\nan\n", "", 0},
    {"OnlyMatchingNumbered", {"-on", "an", "fruits.txt"}, nullptr, "2:an\n2:an\n", "", 0},
    // Empty matches print nothing, yet select their records.
    {"OnlyMatchingSkipsEmpty", {"-o", "p*", "fruits.txt"}, nullptr, "pp\np\np\npp\np\n", "", 0},
    {"OnlyMatchingEmptyOnly", {"-o", "x*", "fruits.txt"}, nullptr, "", "", 0},
    {"OnlyMatchingAnchored", {"-o", "^[a-z]", "fruits.txt"}, nullptr, "a\nb\na\ng\n", "", 0},
    {"OnlyMatchingFinalDollar",
     {"-o", "[a-z]+$", "fruits.txt"},
     nullptr,
     "pie\nsplit\ntart\njuice\ngrape\n",
     "",
     0},
    {"OnlyMatchingInverted", {"-ov", "apple", "fruits.txt"}, nullptr, "", "", 0},
    {"Quiet", {"-q", "apple", "fruits.txt"}, nullptr, "", "", 0},
    {"QuietNoneSelected", {"-q", "zebra", "fruits.txt"}, nullptr, "", "", 1},
    // -q stops at the first selected record, before the missing file.
    {"QuietStopsAtFirst", {"-q", "apple", "fruits.txt", "missing.txt"}, nullptr, "", "", 0},
    // As grep's -q, a selected record outweighs an error before it.
    {"QuietAfterError",
     {"-q", "apple", "missing.txt", "fruits.txt"},
     nullptr,
     "",
     CannotRead("missing.txt", ENOENT),
     0},

    // Capture groups, with the prefixes of their record's line.
    {"Groups",
     {"--groups", "^{[a-z]+} {[a-z]*}", "fruits.txt"},
     nullptr,
     "apple pie\n0:\"apple\"\n1:\"pie\"\n"
     "banana split\n0:\"banana\"\n1:\"split\"\n"
     "apple juice\n0:\"apple\"\n1:\"juice\"\n",
     "",
     0},
    {"GroupsNotTakingPart",
     {"--groups", "{apple}|{grape}", "fruits.txt"},
     nullptr,
     "apple pie\n0:\"apple\"\n1:\"\"\n"
     "apple juice\n0:\"apple\"\n1:\"\"\n"
     "grape\n0:\"\"\n1:\"grape\"\n",
     "",
     0},
    {"GroupsPrefixed",
     {"-n", "--groups", "{ap+}", "fruits.txt", "more.txt"},
     nullptr,
     "fruits.txt:1:apple pie\nfruits.txt:1:0:\"app\"\n"
     "fruits.txt:4:apple juice\nfruits.txt:4:0:\"app\"\n"
     "fruits.txt:5:grape\nfruits.txt:5:0:\"ap\"\n"
     "more.txt:1:pineapple\nmore.txt:1:0:\"app\"\n",
     "",
     0},
    {"GroupsOfEachPart",
     {"-o", "--groups", "{a}{n}", "fruits.txt"},
     nullptr,
     "an\n0:\"a\"\n1:\"n\"\nan\n0:\"a\"\n1:\"n\"\n",
     "",
     0},
    {"GroupsInverted",
     {"-v", "--groups", "{apple}", "more.txt"},
     nullptr,
     "kiwi\n-v flag\n",
     "",
     0},
    {"GroupsNone", {"--groups", "grape", "fruits.txt"}, nullptr, "grape\n", "", 0},

    // Several files and standard input.
    {"SeveralFiles",
     {"apple", "fruits.txt", "more.txt"},
     nullptr,
     "fruits.txt:apple pie\nfruits.txt:apple juice\nmore.txt:pineapple\n",
     "",
     0},
    {"SeveralFilesCounted",
     {"-c", "apple", "fruits.txt", "more.txt", "empty.txt"},
     nullptr,
     "fruits.txt:2\nmore.txt:1\nempty.txt:0\n",
     "",
     0},
    {"StandardInput", {"apple"}, "fruits.txt", kApples, "", 0},
    {"StandardInputByDash", {"apple", "-"}, "fruits.txt", kApples, "", 0},
    {"StandardInputAmongFiles",
     {"apple", "more.txt", "-"},
     "fruits.txt",
     "more.txt:pineapple\n(standard input):apple pie\n(standard input):apple juice\n",
     "",
     0},

    // NUL-terminated records, which may hold newlines.
    {"NullData", {"-z", "beta", "records.bin"}, nullptr, "beta one\nbeta two\0"s, "", 0},
    {"NullDataNewlineInRecord",
     {"-z", "one.beta", "records.bin"},
     nullptr,
     "beta one\nbeta two\0"s,
     "",
     0},
    {"NullDataNumbered",
     {"-zn", "a$", "records.bin"},
     nullptr,
     "1:alpha\0"
     "3:gamma\0"
     "4:delta\0"s,
     "",
     0},
    {"NullDataCounted", {"-zc", "a", "records.bin"}, nullptr, "4\n", "", 0},
    {"NullDataOnlyMatching",
     {"-zo", "[a-z]+a", "records.bin"},
     nullptr,
     "alpha\0beta\0beta\0gamma\0delta\0"s,
     "",
     0},
    {"NullDataGroups",
     {"-z", "--groups", "{[a-z]+} {[a-z]+}", "records.bin"},
     nullptr,
     "beta one\nbeta two\0"
     "0:\"beta\"\0"
     "1:\"one\"\0"s,
     "",
     0},
    {"NullDataFromStandardInput", {"-z", "^g"}, "records.bin", "gamma\0"s, "", 0},

    // Awkward input: none at all, no last newline, high bytes, NUL bytes.
    {"EmptyFile", {"x", "empty.txt"}, nullptr, "", "", 1},
    {"EmptyFileInverted", {"-v", "x", "empty.txt"}, nullptr, "", "", 1},
    {"EmptyFileCounted", {"-c", "", "empty.txt"}, nullptr, "0\n", "", 1},
    {"EmptyStandardInput", {"-c", ""}, nullptr, "0\n", "", 1},
    {"LastLineWithoutNewline", {"last", "no_newline.txt"}, nullptr, "last line\n", "", 0},
    {"LastLineCounted", {"-c", "line$", "no_newline.txt"}, nullptr, "2\n", "", 0},
    {"LastLineOnlyMatching", {"-o", "e$", "no_newline.txt"}, nullptr, "e\ne\n", "", 0},
    {"HighBytes", {"caf\xE9", "high_bytes.txt"}, nullptr, "caf\xE9 au lait\n", "", 0},
    {"HighBytesInSet",
     {"-o", "[\x80-\xFF]+", "high_bytes.txt"},
     nullptr,
     "\xE9\n\xC0\xFF\n",
     "",
     0},
    {"HighBytesNegatedSet",
     {"-n", "[^\x01-\x7F]", "high_bytes.txt"},
     nullptr,
     "1:caf\xE9 au lait\n2:\xC0\xFF\n",
     "",
     0},
    {"HighBytesAny", {"-o", "^..", "high_bytes.txt"}, nullptr, "ca\n\xC0\xFF\npl\n", "", 0},
    // Only the letters A to Z have a case.
    {"HighBytesCaseKept", {"-i", "CAF\xC9", "high_bytes.txt"}, nullptr, "", "", 1},
    {"HighBytesIgnoreCase",
     {"-i", "CAF\xE9", "high_bytes.txt"},
     nullptr,
     "caf\xE9 au lait\n",
     "",
     0},
    // With -a, a line that holds NUL bytes is a record like any other: each
    // piece between them is searched on its own, with anchors at its edges,
    // and the line is printed whole. No path spans a NUL, so -x selects no
    // such line, where grep lets '.' match a NUL.
    {"NulInLineEachPieceSearched",
     {"-a", "value", "nul_in_line.txt"},
     nullptr,
     "key\0value\nplain value\n"s,
     "",
     0},
    {"NulInLinePrintedWhole", {"-a", "key", "nul_in_line.txt"}, nullptr, "key\0value\n"s, "", 0},
    {"NulInLineAnchoredPiece", {"-a", "^v", "nul_in_line.txt"}, nullptr, "key\0value\n"s, "", 0},
    {"NulInLineInverted",
     {"-a", "-v", "plain", "nul_in_line.txt"},
     nullptr,
     "key\0value\n"s,
     "",
     0},
    {"NulInLineCounted", {"-ac", "e", "nul_in_line.txt"}, nullptr, "2\n", "", 0},
    {"NulInLineOnlyMatching",
     {"-a", "-ob", "e", "nul_in_line.txt"},
     nullptr,
     "1:e\n8:e\n20:e\n",
     "",
     0},
    {"NulInLineFinalDollar", {"-a", "-o", "y$", "nul_in_line.txt"}, nullptr, "y\n", "", 0},
    {"NulInLineColored",
     {"-a", "--color=always", "e", "nul_in_line.txt"},
     nullptr,
     "k\33[01;31m\33[Ke\33[m\33[Ky\0valu\33[01;31m\33[Ke\33[m\33[K\n"
     "plain valu\33[01;31m\33[Ke\33[m\33[K\n"s,
     "",
     0},
    {"NulInLineWord", {"-a", "-w", "key", "nul_in_line.txt"}, nullptr, "key\0value\n"s, "", 0},
    {"NulInLineWholeRecord", {"-a", "-x", "value", "nul_in_line.txt"}, nullptr, "", "", 1},
    {"NulInLineWholeRecordInverted",
     {"-a", "-xvc", "value", "nul_in_line.txt"},
     nullptr,
     "2\n",
     "",
     0},
    // Without -a the file is binary: its records are the pieces.
    {"NulInLineBinary", {"-c", "^value$", "nul_in_line.txt"}, nullptr, "1\n", "", 0},

    // Errors.
    {"BadPattern",
     {"(", "fruits.txt"},
     nullptr,
     "",
     BadPattern("'(' is not closed by ')' (PARSE_PAREN_EXPECTED)", "(", 1, "write \\( or use -F"),
     2},
    {"BadPatternBrace",
     {"{a"},
     nullptr,
     "",
     BadPattern("'{' is not closed by '}' (PARSE_BRACE_EXPECTED)", "{a", 2, "write \\{ or use -F"),
     2},
    {"BadPatternBracket",
     {"[a"},
     nullptr,
     "",
     BadPattern("'[' is not closed by ']' (PARSE_BRACKET_EXPECTED)", "[a", 2,
                "write \\[ or use -F"),
     2},
    {"BadPatternEmptySet",
     {"[]"},
     nullptr,
     "",
     BadPattern("a set has no members (PARSE_EMPTY_SET)", "[]", 0),
     2},
    {"BadPatternGroup",
     {"\\1"},
     nullptr,
     "",
     BadPattern("a back-reference names no group opened before it (PARSE_BAD_GROUP)", "\\1", 0),
     2},
    {"BadPatternRange",
     {"[c-a]"},
     nullptr,
     "",
     BadPattern("a range in a set ends below its start (PARSE_BAD_RANGE)", "[c-a]", 1),
     2},
    {"BadPatternRepeat",
     {"(a*)*"},
     nullptr,
     "",
     BadPattern("'*' or '+' repeats something that can match the empty text (PARSE_EMPTY_REPEAT)",
                "(a*)*", 4),
     2},
    // Text that a stray closer would leave out is an error too, with the
    // caret on the closer; so is the first bad one of several patterns.
    {"StrayParenthesis",
     {"x)q", "fruits.txt"},
     nullptr,
     "",
     "pattern-grep: bad pattern: a stray ')' ends the pattern early, at offset 1:\n"
     "  x)q\n"
     "   ^\n"
     "  write \\) or use -F\n",
     2},
    {"StrayBracketAtEnd",
     {"-w", "ap]"},
     nullptr,
     "",
     "pattern-grep: bad pattern: a stray ']' ends the pattern early, at offset 2:\n"
     "  ap]\n"
     "    ^\n"
     "  write \\] or use -F\n",
     2},
    {"StrayBraceAmongPatterns",
     {"-e", "apple", "-e", "pie}", "fruits.txt"},
     nullptr,
     "",
     "pattern-grep: bad pattern: a stray '}' ends the pattern early, at offset 3:\n"
     "  pie}\n"
     "     ^\n"
     "  write \\} or use -F\n",
     2},
    // With -x, as with -w, the offset is in the pattern as written.
    {"BadPatternWithWholeRecord",
     {"-x", "ab\\q(("},
     nullptr,
     "",
     BadPattern("'(' is not closed by ')' (PARSE_PAREN_EXPECTED)", "ab\\q((", 6,
                "write \\( or use -F"),
     2},
    {"PatternFileWithNul",
     {"-f", "nul_in_line.txt", "fruits.txt"},
     nullptr,
     "",
     "pattern-grep: nul_in_line.txt: a pattern holds a NUL byte, which patterns cannot match\n",
     2},
    // The other files are still searched, and the status is still 2.
    {"MissingFile",
     {"apple", "missing.txt", "fruits.txt"},
     nullptr,
     "fruits.txt:apple pie\nfruits.txt:apple juice\n",
     CannotRead("missing.txt", ENOENT),
     2},
    {"Directory",
     {"apple", ".", "more.txt"},
     nullptr,
     "more.txt:pineapple\n",
     CannotRead(".", EISDIR),
     2},
    {"InvalidOption",
     {"-k", "apple"},
     nullptr,
     "",
     "pattern-grep: invalid option -- 'k'\n" + kUsage,
     2},
    {"UnrecognizedOption",
     {"--frobnicate", "apple"},
     nullptr,
     "",
     "pattern-grep: unrecognized option '--frobnicate'\n" + kUsage,
     2},
    // grep prints its help and exits 0 here; a bad value is an error.
    {"ColorBadWhen",
     {"--color=sometimes", "apple", "fruits.txt"},
     nullptr,
     "",
     "pattern-grep: invalid argument 'sometimes' for '--color': use always, never or auto\n" +
         kUsage,
     2},
    {"NoPattern", {}, nullptr, "", kUsage, 2},
    {"OnlyOptions", {"-n", "-i"}, nullptr, "", kUsage, 2},

    // Command-line conventions.
    {"CombinedOptions", {"-in", "CHERRY", "fruits.txt"}, nullptr, "3:Cherry tart\n", "", 0},
    {"OptionAfterOperands",
     {"apple", "fruits.txt", "-n"},
     nullptr,
     "1:apple pie\n4:apple juice\n",
     "",
     0},
    {"EndOfOptions", {"--", "-v", "more.txt"}, nullptr, "-v flag\n", "", 0},
    {"LongOptions",
     {"--count", "--ignore-case", "--invert-match", "APPLE", "fruits.txt"},
     nullptr,
     "3\n",
     "",
     0},
    {"LongOptionsForOutput",
     {"--line-number", "--only-matching", "--null-data", "gamma", "records.bin"},
     nullptr,
     "3:gamma\0"s,
     "",
     0},
    {"LongQuiet", {"--quiet", "kiwi", "more.txt"}, nullptr, "", "", 0},
    {"Version", {"--version"}, nullptr, "pattern-grep " PATTERN_GREP_VERSION "\n", "", 0},
    // -j, which each case also gets first: the last one given counts.
    {"Threads",
     {"--threads=3", "-c", "apple", "fruits.txt", "more.txt"},
     nullptr,
     "fruits.txt:2\nmore.txt:1\n",
     "",
     0},
    {"ThreadsZero",
     {"-j0", "apple", "fruits.txt"},
     nullptr,
     "",
     "pattern-grep: invalid number of threads: '0'\n",
     2},
    {"ThreadsNotANumber",
     {"--threads=many", "apple", "fruits.txt"},
     nullptr,
     "",
     "pattern-grep: invalid number of threads: 'many'\n",
     2},

    // The compiled program, without reading any input.
    {"Dump",
     {"--dump", "a|b"},
     nullptr,
     "0 OP_CALL 2\n"
     "1 OP_ADVANCE\n"
     "2 OP_PUSH_POS\n"
     "3 OP_CALL 6\n"
     "4 OP_POP_POS\n"
     "5 OP_JUMP 8\n"
     "6 OP_CHAR 97\n"
     "7 OP_JUMP 9\n"
     "8 OP_CHAR 98\n"
     "9 OP_MATCH\n"
     "groups 0 slots 0\n",
     "",
     0},
    {"DumpReadsNoFile",
     {"--dump", "^a", "missing.txt"},
     nullptr,
     "0 OP_CALL 2\n1 OP_FAIL\n2 OP_CHAR 97\n3 OP_MATCH\ngroups 0 slots 0\n",
     "",
     0},
    {"DumpIgnoringCase",
     {"--dump", "-i", "{A}"},
     nullptr,
     "0 OP_CALL 2\n1 OP_ADVANCE\n2 OP_PUSH_GROUP 0\n3 OP_GROUP_START 0\n4 OP_CALL 7\n"
     "5 OP_POP_GROUP 0\n6 OP_RETURN\n7 OP_CHAR 97\n8 OP_GROUP_END 0\n9 OP_MATCH\n"
     "groups 1 slots 0\n",
     "",
     0},
    // Each pattern's program as it runs: with -x, in parentheses behind an
    // anchor and before the end, where a leading '^' adds nothing.
    {"DumpSeveral",
     {"--dump", "-e", "a", "-x", "-e", "^b"},
     nullptr,
     "0 OP_CALL 2\n1 OP_FAIL\n2 OP_CALL 4\n3 OP_RETURN\n4 OP_CHAR 97\n5 OP_CHAR 0\n6 OP_MATCH\n"
     "groups 0 slots 0\n\n"
     "0 OP_CALL 2\n1 OP_FAIL\n2 OP_CALL 4\n3 OP_RETURN\n4 OP_CHAR 98\n5 OP_CHAR 0\n6 OP_MATCH\n"
     "groups 0 slots 0\n",
     "",
     0},
    // The run-time program: the parentheses' call and the loop's slot are
    // gone, and the loop runs without dispatch, left for 'i'.
    {"DumpPlan",
     {"--dump-plan", "(a)+ing"},
     nullptr,
     "0 OP_CALL 2\n1 OP_ADVANCE\n2 OP_CHAR 97\n3 OP_PUSH_POS\n4 OP_CALL 7\n5 OP_POP_POS\n"
     "6 OP_JUMP 9\n7 OP_CHAR 97\n8 OP_JUMP 3\n9 OP_CHAR 105\n10 OP_CHAR 110\n11 OP_CHAR 103\n"
     "12 OP_MATCH\ngroups 0 slots 1\n"
     "one-byte loop at 3, left for byte 105\n"
     "one-byte loop at 3 gives back nothing\n"
     "match: by the lazy DFA for a text of 256 bytes or more, and of 16 or more once the "
     "context's automaton serves the program, with the groups of its match by the one-pass "
     "matcher; where the DFA's cache is too small for the text, or was lately: bit-state "
     "backtracking for a short text, else backtracking memoized from the start where its "
     "memos fit, else the thread list\n"
     "match: else backtracking, memoized once it backtracks much, or by the DFA first once "
     "about a quarter of the short texts lately held no match\n"
     "match at a place: by the one-pass matcher\n"
     "match of the whole text: by the one-pass matcher\n"
     "records: those that hold the required bytes, each by the forward DFA\n"
     "start: at byte 97\n"
     "required: \"ing\"\n"
     "skip: an attempt that fails begins the next behind the loop at 3\n",
     "",
     0},
    {"DumpUnclosed",
     {"--dump", "[a-"},
     nullptr,
     "",
     BadPattern("'[' is not closed by ']' (PARSE_BRACKET_EXPECTED)", "[a-", 3,
                "write \\[ or use -F"),
     2},
    // grep's syntaxes: what the translator refuses is named with its
    // construct and offset, and so is a word edge the tool cannot check,
    // with what it can.
    {"ExtendedWordEdgeInside",
     {"-E", "a\\bb", "fruits.txt"},
     nullptr,
     "",
     BadPattern("'\\b': word edges have no form in the dialect (TRANSLATE_WORD_EDGE)", "a\\bb", 1),
     2},
    {"PerlLookBehind",
     {"-P", "(?<=a)p", "fruits.txt"},
     nullptr,
     "",
     BadPattern("'(?<=': look-behind has no form in the dialect (TRANSLATE_LOOK_BEHIND)", "(?<=a)p",
                0),
     2},
    {"BasicUnclosedGroup",
     {"-G", "\\(a", "fruits.txt"},
     nullptr,
     "",
     BadPattern("'\\(': a group is not closed (TRANSLATE_UNCLOSED_GROUP)", "\\(a", 0),
     2},
    {"ExtendedTrailingEdgeAfterBlank",
     {"-E", "[a-z]+ \\>", "fruits.txt"},
     nullptr,
     "",
     BadPattern("'\\>': word edges have no form in the dialect (TRANSLATE_WORD_EDGE)", "[a-z]+ \\>",
                7,
                "a word edge that ends a pattern is taken where every match ends with a letter, "
                "digit or '_'"),
     2},
    {"ExtendedLeadingEdgeOnOnePattern",
     {"-E", "-e", "kiwi", "-e", "\\<app", "fruits.txt"},
     nullptr,
     "",
     BadPattern("'\\<': word edges have no form in the dialect (TRANSLATE_WORD_EDGE)", "\\<app", 0,
                "a word edge that begins a pattern is taken where every pattern begins with one, "
                "or with -w or -x"),
     2},
    // Under -x every match begins the record, where the edge's test of the
    // byte before it holds for every pattern.
    {"ExtendedLeadingEdgeOnOnePatternWhole",
     {"-E", "-x", "-e", "\\<apple pie", "-e", "grape", "fruits.txt"},
     nullptr,
     "apple pie\ngrape\n",
     "",
     0},
    {"PerlDumpTranslation",
     {"--dump", "-P", "(?i)\\bX"},
     nullptr,
     "translation: X (ignoring case) (after no word byte)\n"
     "0 OP_CALL 2\n1 OP_ADVANCE\n2 OP_CHAR 120\n3 OP_MATCH\ngroups 0 slots 0\n",
     "",
     0},
    // A dialect pattern that looks written for grep gets a warning, with
    // the same output and status; no other reading of a pattern does.
    {"WarnsOfGrepAlternation",
     {"-c", "apple|grape", "fruits.txt"},
     nullptr,
     "0\n",
     "pattern-grep: warning: apple|grape is appl(e|g)rape here, as '|' binds tighter than "
     "concatenation; write (apple)|(grape), or use -E\n",
     1},
    {"WarnsOnceOfEachConstruct",
     {"\\bapple\\b", "fruits.txt"},
     nullptr,
     "",
     "pattern-grep: warning: \\b is a space or tab here, not a word's edge; use -w for whole "
     "words, or -E\n",
     1},
    {"WarnsOfEachPattern",
     {"-e", "p{2}", "-e", "pie!=", "fruits.txt"},
     nullptr,
     "apple pie\n",
     "pattern-grep: warning: {2} captures the text '2' here, as braces make groups, not counts; "
     "use -E for a counted repeat, or write \\{2\\} for the braces\n"
     "pattern-grep: warning: != is a test that no '=' comes next here; write \\!= for the text, "
     "or use -F\n",
     0},
    {"FixedDoesNotWarn", {"-F", "-c", "apple|grape", "fruits.txt"}, nullptr, "0\n", "", 1},
    {"ExtendedDoesNotWarn", {"-E", "-c", "apple|grape", "fruits.txt"}, nullptr, "3\n", "", 0},

    // Limits. «\0» keeps the pattern from memoized matching, so a line of
    // «a» takes exponential time; each record gets its own budget.
    {"MatchLimitExhausted",
     {"--match-limit", "10000", "((a)|(aa))+(b|c){}\\0", "limits.txt"},
     nullptr,
     "aab\n",
     "pattern-grep: limits.txt: record 1: match step limit exhausted\n"
     "pattern-grep: limits.txt: record 3: match step limit exhausted\n",
     2},
    {"MatchLimitCountsOnlyFinishedRecords",
     {"-c", "--match-limit=10000", "((a)|(aa))+(b|c){}\\0", "limits.txt"},
     nullptr,
     "1\n",
     "pattern-grep: limits.txt: record 1: match step limit exhausted\n"
     "pattern-grep: limits.txt: record 3: match step limit exhausted\n",
     2},
    {"MatchLimitQuietStopsAtSelection",
     {"-q", "--match-limit", "10000", "((a)|(aa))+(b|c){}\\0", "limits.txt"},
     nullptr,
     "",
     "pattern-grep: limits.txt: record 1: match step limit exhausted\n",
     0},
    {"MatchLimitInvertedSelectsNoExhaustedRecord",
     {"-v", "--match-limit", "10000", "((a)|(aa))+(x|y){}\\0", "limits.txt"},
     nullptr,
     "aab\n",
     "pattern-grep: limits.txt: record 1: match step limit exhausted\n"
     "pattern-grep: limits.txt: record 3: match step limit exhausted\n",
     2},
    // Memoized matching keeps the same pattern without «\0» linear, within
    // the default limits.
    {"DefaultLimitsWithMemoizedMatching", {"(a+)+b", "limits.txt"}, nullptr, "aab\n", "", 0},
    // The back-reference keeps the pattern on the backtracker, whose stack
    // grows with the run of «a»; the automaton needs none.
    {"StackLimitExhausted",
     {"-n", "--stack-limit", "4096", "^{}a*\\0$", "limits.txt"},
     nullptr,
     "1:" + std::string(30, 'a') + "\n",
     "pattern-grep: limits.txt: record 3: match stack limit exhausted\n",
     2},
    {"NoStackLimit", {"-c", "--stack-limit=0", "^a*$", "limits.txt"}, nullptr, "2\n", "", 0},
    {"BadLimitNumber",
     {"--match-limit", "12x", "a", "limits.txt"},
     nullptr,
     "",
     "pattern-grep: invalid number for --match-limit: '12x'\n" + kUsage,
     2},
    {"LimitWithoutNumber",
     {"a", "limits.txt", "--stack-limit"},
     nullptr,
     "",
     "pattern-grep: option '--stack-limit' requires an argument\n" + kUsage,
     2},
};

// Every case runs with one thread and with several, which must print the
// same bytes.
struct ThreadedCase {
  const CliCase* pCase;
  const char* szThreads;
};

void PrintTo(const ThreadedCase& c, std::ostream* os) {
  PrintTo(*c.pCase, os);
  *os << " " << c.szThreads;
}

std::vector<ThreadedCase> ThreadedCases() {
  std::vector<ThreadedCase> cases;
  for (const CliCase& c : kCases)
    for (const char* szThreads : {"-j1", "-j4"}) cases.push_back({&c, szThreads});
  return cases;
}

class Cli : public ::testing::TestWithParam<ThreadedCase> {};

TEST_P(Cli, Runs) {
  const CliCase& c = *GetParam().pCase;
  Invocation invocation;
  invocation.args = c.args;
  invocation.args.insert(invocation.args.begin(), GetParam().szThreads);
  if (c.szStdin != nullptr) invocation.stdinPath = c.szStdin;
  const Outcome outcome = RunTool(invocation);
  EXPECT_EQ(outcome.out, c.out);
  EXPECT_EQ(outcome.err, c.err);
  EXPECT_EQ(outcome.nExit, c.nExit);
}

INSTANTIATE_TEST_SUITE_P(Grep, Cli, ::testing::ValuesIn(ThreadedCases()),
                         [](const ::testing::TestParamInfo<ThreadedCase>& info) {
                           return std::string(info.param.pCase->szName) + "_" +
                                  (info.param.szThreads + 1);
                         });

// On a terminal, NO_COLOR set and not empty turns --color=auto and a bare
// --color off; --color=always still colours.
TEST(CliColor, NoColorTurnsAutomaticColoursOff) {
  const struct {
    const char* szName;
    const char* szColor;
    std::vector<std::string> env;
    bool bColored;
  } cases[] = {
      {"AutoOnTerminal", "--color=auto", {"TERM=xterm"}, true},
      {"AutoWithNoColor", "--color=auto", {"TERM=xterm", "NO_COLOR=1"}, false},
      {"BareWithNoColor", "--color", {"TERM=xterm", "NO_COLOR=no"}, false},
      {"AutoWithEmptyNoColor", "--color=auto", {"TERM=xterm", "NO_COLOR="}, true},
      {"AlwaysWithNoColor", "--color=always", {"TERM=xterm", "NO_COLOR=1"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    Invocation invocation;
    invocation.args = {c.szColor, "apple", "fruits.txt"};
    invocation.env = c.env;
    invocation.output = pattern_grep_test::Output::kTerminal;
    const Outcome outcome = RunTool(invocation);
    EXPECT_EQ(outcome.nExit, 0) << outcome.err;
    EXPECT_EQ(outcome.out.find("\033["s) != std::string::npos, c.bColored) << outcome.out;
    EXPECT_NE(outcome.out.find("pie"), std::string::npos) << outcome.out;
  }
}

// Under -w, a translation that matches the empty text also matches at the
// end of a record after a byte outside words, as grep's empty match there
// does; that costs one look per record, not one per start, so a long
// record stays within the default limits.
TEST(CliSyntaxes, WordMatchOfTheEmptyTextAtTheEnd) {
  const pattern_grep_test::CTempFile file(std::string(300000, 'a') + "\n" +
                                          std::string(300000, 'a') + "-\nb\n-\n");
  const Outcome outcome = RunTool({"-E", "-w", "-c", "x*", file.Path()});
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, "2\n");
  EXPECT_EQ(outcome.nExit, 0);
}

}  // namespace
