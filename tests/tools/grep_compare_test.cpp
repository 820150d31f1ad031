// The built pattern-grep beside GNU grep, in the C locale, on one small
// tree of files: for each command line, the same bytes on standard output,
// the same exit status, and the same messages on standard error with the
// program's name put in. The patterns mean the same in both syntaxes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tools/temp_file.h"
#include "tests/tools/tool_process.h"

namespace {

namespace fs = std::filesystem;
using pattern_grep_test::Invocation;
using pattern_grep_test::Outcome;
using pattern_grep_test::Output;
using pattern_grep_test::RunTool;

using namespace std::string_literals;

// Writes content byte for byte: binary mode, and a string that carries its own length, so NUL
// bytes inside it reach the file. An existing file is emptied first. A failed open leaves the
// stream in its failed state, so the one test after the insertion catches that as well and throws,
// which keeps a case from running against a missing file.
void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary);
  file << content;
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

// Word lists of a few hundred patterns, and a text of their words among
// others, with the edges that -w and -x look at: in words that run on, in
// other case, at the ends of lines, and whole lines.
void WriteWordLists(const fs::path& folder) {
  fs::create_directory(folder);
  // Every stem goes in three times: bare, with an ending and behind a prefix, as in fox, foxes and
  // firefox. One pattern is then a part of another, at its start or at its end, so a search for
  // many at once has to choose between matches that overlap, and -w has to turn down fox inside
  // foxes yet still take foxes whole.
  static const char* const kStems[] = {"fox", "dog", "the", "cat", "ant", "bee", "owl", "elk",
                                       "yak", "gnu", "emu", "hen", "ram", "ewe", "cod", "eel"};
  std::vector<std::string> words;
  for (const char* szStem : kStems) {
    words.push_back(szStem);
    words.push_back(std::string(szStem) + "es");
    words.push_back(std::string("fire") + szStem);
  }
  // The 16 stems gave 48 words, so i runs from 0 to 251 here: w0x, w7, w14, w21x and so on, with
  // an x on every third. 7 and 1000 share no factor, so no number comes twice before i reaches
  // 1000, and the words stay distinct. Numbers past 999 wrap: i = 143 gives 1001 % 1000, the word
  // w1.
  for (int i = 0; words.size() < 300; ++i)
    words.push_back("w" + std::to_string(i * 7 % 1000) + (i % 3 == 0 ? "x" : ""));
  // An underscore counts as part of a word and a hyphen does not, so under -w these two put a word
  // character and a word edge inside a pattern. They bring the list to 302 words.
  words.push_back("The_End");
  words.push_back("a-b");
  std::string list;
  for (const std::string& word : words) list += word + "\n";
  WriteFile(folder / "list.txt", list);
  // Strings that mean more than themselves as patterns, for -F only.
  WriteFile(folder / "fixed.txt", list + "a.c\nx*y\n(paren)\n[x]\n^dog\ncat$\n\\n\n");
  // Patterns that mean the same in both syntaxes.
  WriteFile(folder / "regexes.txt",
            "fox\n[a-z]+ing\n^the\nend$\nf.x\n(owl)|(elk)\nw[0-9]+x\nqu?ick\nye+s\n"
            "[A-Z][a-z]+\n");
  // A fixed seed, and plain remainders in place of a library distribution: the standard lays down
  // the numbers this engine gives but leaves a distribution's results to the implementation. The
  // text is so the same on every run and a failing line can be found again. Each draw moves all
  // later ones, so one added or taken away changes the rest of the text.
  std::mt19937 random(25);
  // Words that are not in the list but come near it. w7x and w12 run on from the list's w7 and w1,
  // so a plain search selects them and -w must not. Dog and FOX differ from a stem by case alone.
  // a.c, x*y and (paren) are lines of fixed.txt, and sing, quick and yes are there for
  // regexes.txt.
  static const char* const kOthers[] = {"and", "sing",    "quick", "yes", "end",
                                        "a.c", "x*y",     "Dog",   "FOX", "w12",
                                        "w7x", "(paren)", "_",     "9",   "-"};
  // The blank stands three times among nine entries so that it is drawn a third of the time. The
  // empty gap glues two words into one, and the underscore joins them without a word edge; a
  // comma, full stop, hyphen, tab or blank leaves an edge that -w accepts.
  static const char* const kGaps[] = {" ", " ", " ", ", ", ".", "_", "-", "", "\t"};
  std::string text;
  for (int nLine = 0; nLine < 2000; ++nLine) {
    // From 0 to 6 words; with 0 the line comes out empty. The number is drawn before the test for
    // a whole-line word, so those lines use up a draw too.
    const unsigned nWords = random() % 7;
    if (nLine % 97 == 0) {
      text += words[random() % words.size()] + "\n";
      continue;
    }
    for (unsigned i = 0; i < nWords; ++i) {
      // A gap goes between two words and never before the first or after the last, so the ends of
      // the line are themselves edges of words.
      if (i > 0) text += kGaps[random() % (sizeof kGaps / sizeof *kGaps)];
      // About one word in three comes from kOthers and the rest from the list. The sizeof quotient
      // is the number of entries, which holds because kOthers is an array here and not a pointer.
      text += random() % 3 == 0 ? kOthers[random() % (sizeof kOthers / sizeof *kOthers)]
                                : words[random() % words.size()];
    }
    text += "\n";
  }
  WriteFile(folder / "text.txt", text);
}

// A copy of fixtures/tree in a folder of its own, with the files that git
// keeps poorly added: symbolic links, binary files whose bytes are plain to
// see here, and word lists.
class CTree : public ::testing::Environment {
 public:
  // Empty until SetUp has run, so it is for the bodies of tests. The tables of cases are built
  // before that and therefore name their files relative to this folder, which each test hands over
  // as the working directory.
  static const std::string& Path() { return s_path; }

  // Runs once, before the first test, and everything made here is shared by all the cases. They
  // only read it: a case that writes needs a folder outside the tree, or it would change what the
  // recursive cases after it see.
  void SetUp() override {
    std::string path = pattern_grep_test::TempPathTemplate();
    // mkdtemp writes the name it chose over the template in place, which is why path is not const
    // and s_path is put together only after the call.
    if (mkdtemp(path.data()) == nullptr) throw std::runtime_error("cannot make the tree's folder");
    // The tree lies one level below the temporary folder. That leaves room beside it for output
    // that no walk of the tree may meet, and TearDown removes both with the parent.
    s_path = path + "/tree";
    fs::copy(fs::path(PATTERN_GREP_FIXTURES) / "tree", s_path, fs::copy_options::recursive);
    const fs::path links = fs::path(s_path) / "links";
    fs::create_directory(links);
    // The targets are relative and are resolved from the links folder, so they stay inside this
    // copy wherever the temporary folder lies. Together the four links are one to a file, one to a
    // directory, one to nothing, and one to the folder it lies in, which is an endless loop for a
    // walk that follows links without noticing.
    fs::create_symlink("../poem.txt", links / "to_poem");
    fs::create_directory_symlink("../src", links / "to_src");
    fs::create_symlink("missing", links / "nowhere");
    fs::create_directory_symlink(".", links / "self");
    const fs::path bin = fs::path(s_path) / "bin";
    fs::create_directory(bin);
    // The s suffix gives the literal its full length; made from a plain char pointer, the string
    // would end at the first NUL. Split at NUL bytes and newlines the pieces are "text line with
    // fox", "a", "fox", "", "after" and "fox at end", so three of the six hold fox and three do
    // not.
    WriteFile(bin / "binary.dat", "text line with fox\na\0fox\0\0after\nfox at end\n"s);
    // Pieces: "ab", "cd", "", "", "xy", "", "fox"; a NUL that ends the
    // input ends its last piece.
    WriteFile(bin / "pieces.dat", "ab\0cd\n\0\0xy\0\nfox\0"s);
    // A NUL byte far behind the first line, past the first block that
    // either program reads.
    std::string late = "fox at the start\n";
    // 25000 lines of 12 bytes behind a first line of 17 put the NUL byte at offset 300017. With
    // reads of 96 KiB, or 98304 bytes, that is in the fourth, so the match in the first line is
    // met long before anything shows that the file is binary.
    for (int i = 0; i < 25000; ++i) late += "filler line\n";
    WriteFile(bin / "late.dat", late + "\0 fox after the nul\nmore fox\n"s);
    // Lines of up to 60 bytes with a NUL byte at one of these offsets, in
    // and around the ends of grep's first reads of 96 KiB.
    std::string lines;
    for (int i = 0; lines.size() < 230000; ++i)
      lines += "line " + std::to_string(i) + std::string(i % 50, 'x') + "\n";
    // The same lines with no NUL byte, outside bin, for the case that resumes standard input
    // behind the first read.
    WriteFile(fs::path(s_path) / "lines.txt", lines);
    // 98304 is 96 KiB, so 98303 is the last byte of the first read, 98304 the first of the second,
    // and 196608, twice as much, the first of the third. 50000 and 104000 lie well inside the
    // first and the second.
    for (std::size_t nNul : {50000, 98303, 98304, 104000, 196608}) {
      std::string text = lines;
      text[nNul] = '\0';
      WriteFile(bin / ("nul_" + std::to_string(nNul) + ".dat"), text);
    }

    // -r passes pipes by. grep -R would open one and wait for ever, so no
    // case walks this folder with -R, nor names the pipe.
    const fs::path pipes = fs::path(s_path) / "pipes";
    fs::create_directory(pipes);
    // An ordinary file next to the pipe, with a match in it: the walk has to pass over the pipe
    // and still search the rest of the folder, which an empty result would not show.
    WriteFile(pipes / "beside.txt", "a fox beside a pipe\n");
    if (mkfifo((pipes / "pipe").c_str(), 0600) != 0)
      throw std::runtime_error("cannot make the tree's pipe");
    WriteWordLists(fs::path(s_path) / "words");
  }

  // Removes the parent, and with it whatever a test left beside the tree. remove_all deletes
  // symbolic links themselves and does not follow them, so the link to its own folder does not
  // send it round in circles.
  void TearDown() override { fs::remove_all(fs::path(s_path).parent_path()); }

 private:
  static std::string s_path;
};

std::string CTree::s_path;

// The variable exists for the sake of its initializer, which registers the environment before main
// starts the tests. GoogleTest takes ownership of the object and deletes it, so nothing here may.
// The constructor does not touch s_path; the work waits for SetUp.
[[maybe_unused]] const ::testing::Environment* const kTree =
    ::testing::AddGlobalTestEnvironment(new CTree);

// One command line for both programs. It leaves out what the test adds by itself: the thread count
// for the tool, and -E for grep where the case names no syntax.
struct CompareCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // and underscores, which is all GoogleTest accepts there.
  const char* szName;
  std::vector<std::string> args;
  const char* szStdin = nullptr;  // a file of the tree
  // Settings written NAME=value, given to both programs alike. The colour cases use them for TERM,
  // GREP_COLOR and GREP_COLORS.
  std::vector<std::string> env = {};
  // kTerminal is for the cases where colour depends on whether standard output is a terminal; with
  // captured output, --color=auto would not be put to the test.
  Output output = Output::kCapture;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CompareCase. Without it a failure would show the bytes of the struct in place of the name of the
// case.
void PrintTo(const CompareCase& c, std::ostream* os) {
  *os << c.szName;
}

// grep's messages as this tool gives them.
std::string Renamed(const std::string& messages) {
  // Each entry is a beginning of a line and what takes its place. The trailing blanks and the
  // quotation mark are part of the match, so a line that merely starts with a longer word is left
  // alone.
  static const char* const kNamings[][2] = {
      {"grep: ", "pattern-grep: "},
      {"Usage: grep ", "Usage: pattern-grep "},
      {"Try 'grep --help'", "Try 'pattern-grep --help'"},
  };
  std::string renamed;
  for (std::size_t nLine = 0; nLine < messages.size();) {
    // The end of the line with its newline counted in, or the end of the text if the last line has
    // none. For "ab\ncd" the first round gives min(2, 4) + 1 = 3 and the second, where find
    // returns npos, min(npos, 4) + 1 = 5. The loop is not entered for empty text, so size() - 1
    // cannot wrap around.
    const std::size_t nEnd = std::min(messages.find('\n', nLine), messages.size() - 1) + 1;
    std::string line = messages.substr(nLine, nEnd - nLine);
    for (const auto& naming : kNamings) {
      // rfind with position 0 can match only at the very start, which makes this a test for a
      // prefix. A "grep: " further along, in a file name for instance, stays as it is.
      if (line.rfind(naming[0], 0) == 0) {
        line = naming[1] + line.substr(std::string(naming[0]).size());
        // At most one naming applies to a line, so text that has just been put in is not looked at
        // again.
        break;
      }
    }
    renamed += line;
    nLine = nEnd;
  }
  return renamed;
}

const CompareCase kCases[] = {
    // Selection, and what is printed for it.
    {"Plain", {"fox", "poem.txt"}},
    {"NoneSelected", {"zebra", "poem.txt"}},
    {"IgnoreCase", {"-i", "^the", "poem.txt"}},
    {"Invert", {"-v", "o", "poem.txt"}},
    {"Count", {"-c", "fox", "poem.txt"}},
    {"CountSeveral", {"-c", "fox", "poem.txt", "notes.txt", "empty.txt"}},
    {"LineNumber", {"-n", "fox", "poem.txt"}},
    {"OnlyMatching", {"-o", "fox[a-z]*", "poem.txt"}},
    {"OnlyMatchingNumbered", {"-on", "[0-9]+", "numbers.txt"}},
    {"Quiet", {"-q", "fox", "poem.txt"}},
    {"QuietNone", {"-q", "zebra", "poem.txt"}},
    {"NullData", {"-z", "fox", "poem.txt"}},
    {"NoNewlineAtEnd", {"fox", "noeol.txt"}},
    {"EmptyPattern", {"-c", "", "poem.txt"}},
    {"StandardInput", {"-n", "fox"}, "poem.txt"},
    {"StandardInputByDash", {"fox", "notes.txt", "-"}, "poem.txt"},

    // File names on output lines.
    {"SeveralFiles", {"fox", "poem.txt", "noeol.txt"}},
    {"WithFilename", {"-H", "fox", "noeol.txt"}},
    {"WithFilenameStandardInput", {"-H", "fox"}, "noeol.txt"},
    {"NoFilename", {"-h", "fox", "poem.txt", "noeol.txt"}},
    {"NoFilenameLong", {"--no-filename", "-n", "fox", "poem.txt", "noeol.txt"}},
    {"LastOfHAndHWins", {"-h", "-H", "fox", "noeol.txt"}},
    {"MissingFile", {"fox", "missing.txt", "noeol.txt"}},
    {"DirectoryWithoutRecursion", {"fox", "src", "noeol.txt"}},

    // Patterns from -e and -f; -F, -w and -x.
    {"Regexps", {"-e", "fox", "-e", "dog", "poem.txt"}},
    {"RegexpsLong", {"--regexp=bar", "--regexp", "the", "poem.txt"}},
    {"RegexpWithNewline", {"-e", "fox\nbeta", "poem.txt", "notes.txt"}},
    {"OperandWithNewline", {"-c", "dog\nalpha", "poem.txt", "notes.txt"}},
    {"RegexpEmptyAmongOthers", {"-c", "-e", "zebra", "-e", "", "poem.txt"}},
    {"RegexpsInvertedEmpty", {"-v", "-e", "", "-e", "", "poem.txt"}},
    {"RegexpMissingArgument", {"fox", "poem.txt", "-e"}},
    {"PatternFile", {"-f", "patterns.txt", "poem.txt"}},
    {"PatternFileLong", {"--file=patterns.txt", "-c", "poem.txt"}},
    {"PatternFileAndRegexp", {"-f", "patterns.txt", "-e", "dance", "-n", "poem.txt"}},
    {"PatternFileWithoutNewline", {"-f", "noeol.txt", "poem.txt", "noeol.txt"}},
    {"PatternFileFromStandardInput", {"-f", "-", "poem.txt"}, "patterns.txt"},
    {"PatternFileMissing", {"-f", "missing.txt", "poem.txt"}},
    {"PatternFileEmpty", {"-f", "empty.txt", "poem.txt", "missing.txt"}},
    {"PatternFileEmptyCounted", {"-c", "-f", "empty.txt", "poem.txt"}},
    {"PatternFileEmptyListed", {"-L", "-f", "empty.txt", "poem.txt"}},
    {"PatternFileEmptyInverted", {"-v", "-f", "empty.txt", "-c", "poem.txt"}},
    {"PatternFileEmptyInvertedWhole", {"-vx", "-f", "empty.txt", "-c", "poem.txt"}},
    {"OnlyMatchingLongestOfPatterns",
     {"-o", "-e", "fox", "-e", "foxhound", "-e", "[a-z]+ound", "poem.txt"}},
    {"OnlyMatchingPatternsInTurn", {"-on", "-e", "a", "-e", "[0-9]+", "numbers.txt", "notes.txt"}},
    {"Fixed", {"-F", "a.c", "symbols.txt"}},
    {"FixedSeveral", {"-F", "-e", "(paren)", "-e", "x*y", "symbols.txt"}},
    {"FixedFile", {"-F", "-n", "-f", "fixed_patterns.txt", "symbols.txt"}},
    {"FixedLong", {"--fixed-strings", "1+1", "symbols.txt"}},
    {"FixedBackslash", {"-F", "\\n", "src/main.c"}},
    {"FixedIgnoreCase", {"-F", "-i", "THE", "poem.txt"}},
    {"FixedOnlyMatching", {"-F", "-o", "-b", "a", "notes.txt"}},
    {"FixedWord", {"-F", "-w", "fox", "poem.txt"}},
    {"FixedWhole", {"-F", "-x", "a.c", "symbols.txt"}},
    {"Word", {"-w", "fox", "poem.txt"}},
    {"WordLong", {"--word-regexp", "-n", "the", "poem.txt"}},
    {"WordIgnoreCase", {"-wi", "the", "poem.txt"}},
    {"WordOnlyMatching", {"-ow", "[a-z]+", "notes.txt"}},
    {"WordShorterEnd", {"-ow", "fox[a-z]*", "poem.txt"}},
    {"WordLaterStart", {"-ow", "[a-z]+ound", "poem.txt"}},
    {"WordDigits", {"-ow", "[0-9]+", "numbers.txt"}},
    {"WordAnchored", {"-w", "^fox", "poem.txt"}},
    {"WordAtEnd", {"-w", "fox$", "poem.txt", "noeol.txt"}},
    {"WordSeveral", {"-ow", "-e", "fox", "-e", "foxes", "-e", "a", "poem.txt"}},

    // Hundreds of patterns, which are searched together.
    {"ManyFixed", {"-c", "-F", "-f", "words/fixed.txt", "words/text.txt"}},
    {"ManyFixedNumbered", {"-n", "-F", "-f", "words/fixed.txt", "words/text.txt"}},
    {"ManyFixedWord", {"-n", "-w", "-F", "-f", "words/list.txt", "words/text.txt"}},
    {"ManyFixedWordCounted", {"-cw", "-F", "-f", "words/fixed.txt", "words/text.txt"}},
    {"ManyFixedWhole", {"-n", "-x", "-F", "-f", "words/fixed.txt", "words/text.txt"}},
    {"ManyFixedInverted", {"-v", "-F", "-f", "words/list.txt", "words/text.txt"}},
    {"ManyFixedWordInverted", {"-cvw", "-F", "-f", "words/list.txt", "words/text.txt"}},
    {"ManyFixedIgnoreCase", {"-c", "-i", "-F", "-f", "words/fixed.txt", "words/text.txt"}},
    {"ManyFixedOnlyMatching", {"-o", "-b", "-F", "-f", "words/fixed.txt", "words/text.txt"}},
    {"ManyFixedOnlyMatchingIgnoreCase", {"-oi", "-F", "-f", "words/list.txt", "words/text.txt"}},
    {"ManyFixedOnlyMatchingWord", {"-on", "-w", "-F", "-f", "words/list.txt", "words/text.txt"}},
    {"ManyFixedColor", {"--color=always", "-F", "-f", "words/fixed.txt", "words/text.txt"}},
    {"ManyFixedWithRegexp", {"-c", "-F", "-f", "words/list.txt", "-e", "sing", "words/text.txt"}},
    {"ManyWords", {"-n", "-f", "words/list.txt", "words/text.txt"}},
    {"ManyWordsWhole", {"-c", "-x", "-f", "words/list.txt", "words/text.txt"}},
    {"ManyWordsWholeIgnoreCase", {"-n", "-xi", "-f", "words/list.txt", "words/text.txt"}},
    {"ManyRegexes", {"-n", "-f", "words/regexes.txt", "-f", "words/list.txt", "words/text.txt"}},
    {"ManyRegexesOnlyMatching", {"-o", "-f", "words/regexes.txt", "words/text.txt"}},
    {"ManyRegexesWord", {"-c", "-w", "-f", "words/regexes.txt", "words/text.txt"}},
    {"ManyRegexesInverted", {"-vn", "-f", "words/regexes.txt", "words/text.txt"}},
    {"ManyRegexesWhole", {"-x", "-i", "-f", "words/regexes.txt", "words/text.txt"}},
    {"Line", {"-x", "fox", "poem.txt"}},
    {"LineLong", {"--line-regexp", "-c", "", "poem.txt"}},
    {"LineAlternatives", {"-xi", "(fox)|(foxtrot is a dance)", "poem.txt"}},
    {"LineShorterPathFirst", {"-x", "(a)|(a.c)", "symbols.txt"}},
    {"LineAnchors", {"-x", "^fox$", "poem.txt"}},
    {"LineFinalDollar", {"-xn", "[a-z ]+$", "poem.txt"}},
    {"LineInverted", {"-xv", "fox", "poem.txt"}},
    {"LineOnlyMatching", {"-xo", "[a-z]+", "poem.txt"}},
    {"LineOutweighsWord", {"-x", "-w", "fox", "poem.txt"}},
    {"LineSeveral", {"-x", "-e", "fox", "-e", "the end", "poem.txt"}},
    {"NoIgnoreCase", {"-i", "--no-ignore-case", "the", "poem.txt"}},
    {"IgnoreCaseY", {"-y", "-n", "^the", "poem.txt"}},
    {"NoIgnoreCaseAfterY", {"-y", "--no-ignore-case", "The", "poem.txt"}},
    {"AmbiguousPrefix", {"--line", "fox", "poem.txt"}},

    // Colours, grep's by default, or from GREP_COLORS.
    {"ColorAlways", {"--color=always", "fox", "poem.txt"}},
    {"ColorAlwaysPrefixes", {"--colour=always", "-Hnb", "fox", "poem.txt"}},
    {"ColorContext", {"--color=always", "-n", "-C1", "fox", "poem.txt", "noeol.txt"}},
    {"ColorInvertedContext", {"--color=always", "-v", "-C1", "o", "poem.txt"}},
    {"ColorOnlyMatching", {"--color=always", "-on", "fox[a-z]*", "poem.txt"}},
    {"ColorCount", {"--color=always", "-c", "fox", "poem.txt", "notes.txt"}},
    {"ColorList", {"--color=always", "-l", "fox", "poem.txt", "notes.txt"}},
    {"ColorListNull", {"--color=always", "-lZ", "fox", "poem.txt"}},
    {"ColorNullAfterName", {"--color=always", "-HZ", "fox", "poem.txt"}},
    {"ColorSeveralPatterns", {"--color=always", "-e", "fox", "-e", "o", "poem.txt"}},
    {"ColorWord", {"--color=always", "-w", "a", "poem.txt"}},
    {"ColorWholeLine", {"--color=always", "-x", "fox", "poem.txt"}},
    {"ColorEmptyMatches", {"--color=always", "a*", "notes.txt"}},
    {"ColorAtRecordEnd", {"--color=always", "[a-z]+$", "notes.txt", "noeol.txt"}},
    {"ColorGroupSeparator", {"--color=always", "-A0", "fox", "poem.txt"}},
    {"ColorNullData", {"--color=always", "-z", "fox", "poem.txt"}},
    {"ColorRecursive", {"--color=always", "-r", "fox", "src"}},
    {"ColorYes", {"--color=yes", "dog", "poem.txt"}},
    {"ColorForceUpperCase", {"--color=FORCE", "dog", "poem.txt"}},
    {"ColorNever", {"--color=never", "dog", "poem.txt"}},
    {"ColorNone", {"--colour=none", "dog", "poem.txt"}},
    {"ColorAutoNotTerminal", {"--color=auto", "dog", "poem.txt"}},
    {"ColorNoValueNotTerminal", {"--color", "dog", "poem.txt"}},
    {"ColorAutoOnTerminal",
     {"--color=auto", "-n", "fox", "poem.txt"},
     nullptr,
     {"TERM=xterm"},
     Output::kTerminal},
    {"ColorNoValueOnTerminal",
     {"--color", "-H", "fox", "poem.txt"},
     nullptr,
     {"TERM=xterm"},
     Output::kTerminal},
    {"ColorIfTtyOnDumbTerminal",
     {"--color=if-tty", "fox", "poem.txt"},
     nullptr,
     {"TERM=dumb"},
     Output::kTerminal},
    {"ColorTtyWithoutTerm", {"--color=tty", "fox", "poem.txt"}, nullptr, {}, Output::kTerminal},
    {"NoColorOnTerminal", {"fox", "poem.txt"}, nullptr, {"TERM=xterm"}, Output::kTerminal},
    {"GrepColors",
     {"--color=always", "-v", "-C1", "-Hnb", "o", "poem.txt"},
     nullptr,
     {"GREP_COLORS=ms=4:mc=5:fn=1;34:ln=33:bn=36:se=35"}},
    {"GrepColorsMatchesBoth",
     {"--color=always", "-v", "-C1", "o", "poem.txt"},
     nullptr,
     {"GREP_COLORS=mt=7"}},
    {"GrepColorsBothFromSelected",
     {"--color=always", "-v", "-C1", "o", "poem.txt"},
     nullptr,
     {"GREP_COLORS=ms=4:mt"}},
    {"GrepColorsNoErase", {"--color=always", "-n", "fox", "poem.txt"}, nullptr, {"GREP_COLORS=ne"}},
    {"GrepColorsEmpty",
     {"--color=always", "-Hn", "fox", "poem.txt"},
     nullptr,
     {"GREP_COLORS=ms=:fn="}},
    {"GrepColorsStopAtBadByte",
     {"--color=always", "-Hn", "fox", "poem.txt"},
     nullptr,
     {"GREP_COLORS=ms=4:fn=x:ln=1"}},
    {"GrepColorsStopAtSecondEquals",
     {"--color=always", "-Hn", "fox", "poem.txt"},
     nullptr,
     {"GREP_COLORS=ms=4=5:ln=1"}},
    {"GrepColorsUnknownPassed",
     {"--color=always", "-Hn", "fox", "poem.txt"},
     nullptr,
     {"GREP_COLORS=zz=1:qq:ms=4"}},
    {"GrepColorsEmptyString", {"--color=always", "fox", "poem.txt"}, nullptr, {"GREP_COLORS="}},
    {"GrepColorsWithoutColor", {"-Hn", "fox", "poem.txt"}, nullptr, {"GREP_COLORS=ms=4"}},
    {"GrepColorLegacy", {"--color=always", "fox", "poem.txt"}, nullptr, {"GREP_COLOR=32"}},
    {"GrepColorLegacyOutweighed",
     {"--color=always", "fox", "poem.txt"},
     nullptr,
     {"GREP_COLOR=32", "GREP_COLORS=mt=33"}},
    {"GrepColorLegacyHalfOutweighed",
     {"--color=always", "-v", "-C1", "o", "poem.txt"},
     nullptr,
     {"GREP_COLOR=32", "GREP_COLORS=ms=33"}},
    {"GrepColorLegacyNotANumber",
     {"--color=always", "fox", "poem.txt"},
     nullptr,
     {"GREP_COLOR=3x"}},
    {"GrepColorLegacyWithoutColor", {"fox", "poem.txt"}, nullptr, {"GREP_COLOR=32"}},

    // Binary files: a NUL byte read makes one, whose records are the pieces
    // between NUL bytes and newlines.
    {"BinaryMatches", {"fox", "bin/binary.dat"}},
    {"BinaryAmongText", {"fox", "poem.txt", "bin/binary.dat", "noeol.txt"}},
    {"BinaryNoneSelected", {"zebra", "bin/binary.dat"}},
    {"BinaryCounted", {"-c", "fox", "bin/binary.dat"}},
    {"BinaryCountedInverted", {"-cv", "fox", "bin/binary.dat"}},
    {"BinaryListed", {"-l", "fox", "bin/binary.dat", "notes.txt"}},
    {"BinaryNotListed", {"-L", "fox", "bin/binary.dat", "notes.txt"}},
    {"BinaryQuiet", {"-q", "after", "bin/binary.dat"}},
    {"BinaryOnlyMatching", {"-ob", "fox", "bin/binary.dat"}},
    {"BinaryInverted", {"-v", "fox", "bin/binary.dat"}},
    {"BinaryContext", {"-C2", "-n", "fox", "bin/binary.dat"}},
    {"BinaryMaxCount", {"-m1", "-c", "fox", "bin/binary.dat"}},
    {"BinaryRecursive", {"-r", "fox", "bin"}},
    {"BinaryStandardInput", {"fox"}, "bin/binary.dat"},
    {"BinaryNoMessages", {"-s", "fox", "bin/binary.dat"}},
    {"BinaryColor", {"--color=always", "-H", "fox", "bin/binary.dat"}},
    {"BinaryNullData", {"-z", "fox", "bin/binary.dat"}},
    {"BinaryFilesBinary", {"--binary-files=binary", "after", "bin/binary.dat"}},
    {"BinaryFilesBad", {"--binary-files=maybe", "fox", "poem.txt"}},
    {"PiecesAnchoredAtStart", {"-c", "^c", "bin/pieces.dat"}},
    {"PiecesAnchoredAtEnd", {"-c", "b$", "bin/pieces.dat"}},
    {"PiecesEmpty", {"-c", "^$", "bin/pieces.dat"}},
    {"PiecesEveryOne", {"-cv", "zebra", "bin/pieces.dat"}},
    {"PiecesWhole", {"-cx", "xy", "bin/pieces.dat"}},
    {"PiecesWord", {"-cw", "cd", "bin/pieces.dat"}},
    {"PiecesBehindNul", {"-l", "xy", "bin/pieces.dat"}},
    {"PiecesSeveralPatterns", {"-c", "-e", "^a", "-e", "y$", "bin/pieces.dat"}},
    {"WithoutMatch", {"-I", "fox", "bin/binary.dat", "poem.txt"}},
    {"WithoutMatchCounted", {"-Ic", "fox", "bin/binary.dat", "poem.txt"}},
    {"WithoutMatchNotListed", {"-IL", "fox", "bin/binary.dat", "poem.txt"}},
    {"WithoutMatchLong", {"--binary-files=without-match", "-l", "fox", "bin/binary.dat"}},
    {"BinaryLate", {"fox", "bin/late.dat"}},
    // The lines before the read that holds the first NUL byte are printed.
    {"BinaryNulInFirstRead", {"-n", "line", "bin/nul_50000.dat"}},
    {"BinaryNulEndsFirstRead", {"line", "bin/nul_98303.dat"}},
    {"BinaryNulBeginsSecondRead", {"line", "bin/nul_98304.dat"}},
    {"BinaryNulAt104KB", {"-n", "line", "bin/nul_104000.dat"}},
    {"BinaryNulAt104KBCounted", {"-c", "line", "bin/nul_104000.dat"}},
    {"BinaryNulAt104KBContext", {"-b", "-A3", "line 288[5-9]", "bin/nul_104000.dat"}},
    {"BinaryNulAt104KBStandardInput", {"line"}, "bin/nul_104000.dat"},
    {"BinaryNulBeginsThirdRead", {"-o", "line 1[0-9]+", "bin/nul_196608.dat"}},
    {"BinaryLateNumbered", {"-n", "-A1", "fox", "bin/late.dat"}},
    {"BinaryLateCounted", {"-c", "fox", "bin/late.dat"}},
    {"BinaryLateWithoutMatch", {"-I", "fox", "bin/late.dat"}},
    {"BinaryLateWithoutMatchCounted", {"-Ic", "fox", "bin/late.dat"}},
    {"Text", {"-a", "-n", "fox", "poem.txt"}},
    {"TextLong", {"--text", "-c", "o", "notes.txt"}},
    {"BinaryFilesText", {"--binary-files=text", "-o", "fox", "poem.txt"}},
    {"BinaryFilesLastWins", {"-a", "-I", "--binary-files=binary", "fox", "bin/binary.dat"}},

    // Which output: names of files, counts, offsets, limits.
    {"FilesWithMatches", {"-l", "fox", "poem.txt", "notes.txt", "noeol.txt"}},
    {"FilesWithMatchesRecursive", {"-rl", "fox", "src"}},
    {"FilesWithMatchesInverted", {"-l", "-v", "fox", "poem.txt", "patterns.txt", "src/util.h"}},
    {"FilesWithMatchesNotCounted", {"-lc", "fox", "poem.txt", "notes.txt"}},
    {"FilesWithMatchesNull", {"-lZ", "fox", "poem.txt", "noeol.txt"}},
    {"FilesWithoutMatch", {"-L", "fox", "poem.txt", "notes.txt", "empty.txt"}},
    {"FilesWithoutMatchNoneListed", {"-L", "e", "poem.txt", "notes.txt"}},
    {"FilesWithoutMatchInverted", {"-L", "-v", "fox", "poem.txt", "patterns.txt"}},
    {"FilesWithoutMatchLong", {"--files-without-match", "--null", "fox", "notes.txt"}},
    {"ListLastWins", {"-l", "-L", "fox", "poem.txt", "notes.txt"}},
    {"QuietOutweighsList", {"-ql", "fox", "poem.txt"}},
    {"CountNull", {"-cZ", "fox", "poem.txt", "notes.txt"}},
    {"NullOnLines", {"-Zn", "fox", "poem.txt", "noeol.txt"}},
    {"NullWithoutNames", {"-Z", "fox", "poem.txt"}},
    {"MaxCount", {"-m2", "fox", "poem.txt"}},
    {"MaxCountPerFile", {"-m", "1", "fox", "poem.txt", "noeol.txt"}},
    {"MaxCountLong", {"--max-count=3", "-n", "fox", "poem.txt"}},
    {"MaxCountCounted", {"-c", "-m2", "fox", "poem.txt"}},
    {"MaxCountInverted", {"-v", "-m2", "fox", "poem.txt"}},
    {"MaxCountOnlyMatching", {"-o", "-m1", "fox[a-z]*", "poem.txt"}},
    {"MaxCountZero", {"-m0", "fox", "poem.txt", "missing.txt"}},
    {"MaxCountZeroListed", {"-m0", "-L", "fox", "poem.txt"}},
    {"MaxCountNegative", {"-m", "-1", "-c", "fox", "poem.txt"}},
    {"MaxCountHuge", {"-m", "99999999999999999999", "-c", "fox", "poem.txt"}},
    {"MaxCountBlanks", {"-m", " +2", "fox", "poem.txt"}},
    {"MaxCountBad", {"-m", "2x", "fox", "poem.txt"}},
    {"MaxCountEmpty", {"-m", "", "fox", "poem.txt"}},
    {"ByteOffset", {"-b", "fox", "poem.txt"}},
    {"ByteOffsetNumbered", {"-nb", "fox", "poem.txt", "noeol.txt"}},
    {"ByteOffsetOnlyMatching", {"-ob", "fox", "poem.txt"}},
    {"ByteOffsetNullData", {"-zb", "o", "poem.txt"}},
    {"Label", {"--label=input", "-H", "fox"}, "poem.txt"},
    {"LabelCounted", {"--label=in", "-c", "fox", "-", "notes.txt"}, "poem.txt"},
    {"LineBuffered", {"--line-buffered", "-n", "fox", "poem.txt"}},
    {"InvertedEmptyPatternReadsNothing", {"-v", "", "missing.txt"}},
    {"InvertedEmptyPatternCounted", {"-vc", "", "poem.txt"}},

    // Context, with its separators.
    {"AfterContext", {"-A1", "fox", "poem.txt"}},
    {"BeforeContext", {"-B2", "-n", "fox", "poem.txt"}},
    {"Context", {"-C1", "-nb", "the", "poem.txt"}},
    {"ContextLong", {"--context=1", "dog", "poem.txt"}},
    {"ContextSidesApart", {"-C2", "-A0", "dance", "poem.txt"}},
    {"AfterContextLongSeparate", {"--after-context", "2", "--before-context=1", "bar", "poem.txt"}},
    {"ContextZeroStillSeparates", {"-A0", "fox", "poem.txt"}},
    {"ContextOverlapping", {"-C3", "o", "notes.txt"}},
    {"ContextAtEdges", {"-C5", "end", "poem.txt"}},
    {"ContextBetweenFiles", {"-A1", "fox", "poem.txt", "noeol.txt", "src/main.c"}},
    {"ContextInverted", {"-v", "-C1", "o", "poem.txt"}},
    {"ContextWithMaxCount", {"-A", "2", "-m", "2", "fox", "poem.txt"}},
    {"ContextWithMaxCountRunsOn", {"-A3", "-m1", "-n", "quick", "poem.txt"}},
    {"BeforeContextWithMaxCount", {"-B1", "-m2", "fox", "poem.txt"}},
    {"ContextOnlyMatching", {"-o", "-C1", "fox[a-z]*", "poem.txt"}},
    {"ContextOnlyMatchingInverted", {"-o", "-v", "-n", "-C1", "fox", "poem.txt"}},
    {"ContextNullData", {"-z", "-A1", "fox", "poem.txt"}},
    {"ContextNullNames", {"-Z", "-B1", "fox", "poem.txt", "noeol.txt"}},
    {"ContextCountIgnored", {"-c", "-C2", "fox", "poem.txt"}},
    {"ContextListIgnored", {"-l", "-C2", "fox", "poem.txt"}},
    {"GroupSeparator", {"--group-separator=::", "-A1", "fox", "poem.txt"}},
    {"GroupSeparatorEmpty", {"--group-separator=", "-B1", "fox", "poem.txt"}},
    {"NoGroupSeparator", {"--no-group-separator", "-A1", "fox", "poem.txt"}},
    {"GroupSeparatorLastWins",
     {"--no-group-separator", "--group-separator", "##", "-A0", "fox", "poem.txt"}},
    {"ContextRecursive", {"-r", "-B1", "fox", "src"}},
    // A binary file's message counts as a group: a separator follows it.
    {"ContextAfterBinary", {"-A1", "fox", "bin/binary.dat", "poem.txt"}},
    {"ContextBinaryBetween", {"-B1", "-n", "fox", "poem.txt", "bin/binary.dat", "noeol.txt"}},
    {"ContextBinaryRecursive", {"-r", "-C1", "fox", "bin", "src"}},
    {"GroupSeparatorAfterBinary",
     {"--group-separator=##", "-A0", "fox", "bin/binary.dat", "poem.txt"}},
    {"NoGroupSeparatorAfterBinary",
     {"--no-group-separator", "-A0", "fox", "bin/binary.dat", "poem.txt"}},
    {"ContextBadLength", {"-A", "x", "fox", "poem.txt"}},
    {"ContextNegative", {"-C", "-1", "fox", "poem.txt"}},
    {"ContextEmptyLength", {"-B", "", "fox", "poem.txt"}},
    {"ContextHuge", {"-B", "99999999999999999999", "end", "poem.txt"}},

    // Directories: -r walks them in the order they list their entries.
    {"RecursiveDot", {"-r", "fox", "."}},
    {"RecursiveNoOperand", {"-rn", "fox"}},
    {"RecursiveDirectory", {"-r", "fox", "src"}},
    {"RecursiveTrailingSlash", {"-r", "fox", "src/"}},
    {"RecursiveTrailingSlashes", {"-r", "fox", "src//"}},
    {"RecursiveFileOnly", {"-r", "fox", "poem.txt"}},
    {"RecursiveFileWithFilename", {"-rH", "fox", "poem.txt"}},
    {"RecursiveNoFilename", {"-rh", "fox", "src"}},
    {"RecursiveCounted", {"-rc", "fox", "src", "docs"}},
    {"RecursiveStandardInput", {"-r", "fox", "-", "docs"}, "noeol.txt"},
    {"RecursiveLong", {"--recursive", "int", "src"}},
    {"RecursiveSkipsLinks", {"-r", "fox", "links"}},
    {"RecursiveSkipsPipes", {"-r", "fox", "pipes"}},
    {"RecursiveFollowsOperandLink", {"-r", "fox", "links/to_src", "links/to_poem"}},
    {"RecursiveOperandLinkToNowhere", {"-r", "fox", "links/nowhere"}},
    {"DereferenceRecursive", {"-R", "fox", "links"}},
    {"DereferenceRecursiveLong", {"--dereference-recursive", "-c", "fox", "links"}},
    {"DereferenceNoMessages", {"-Rs", "fox", "links"}},
    {"NoMessages", {"-s", "fox", "missing.txt", "src", "noeol.txt"}},
    {"NoMessagesLong", {"--no-messages", "fox", "missing.txt"}},

    // Which files: globs on base names in a walk, and on operands whole or
    // after any '/'.
    {"Include", {"-r", "--include=*.c", "fox", "."}},
    {"IncludeSeparateValue", {"-r", "--include", "*.h", "int", "src"}},
    {"IncludeTwo", {"-r", "--include=*.c", "--include=*.md", "fox"}},
    {"Exclude", {"-r", "--exclude=*.c", "fox"}},
    {"ExcludeThenInclude", {"-r", "--exclude=*.txt", "--include=poem*", "fox"}},
    {"IncludeThenExclude", {"-r", "--include=*.c", "--exclude=m*", "fox", "src"}},
    {"ExcludeHidden", {"-r", "--exclude=.*", "fox"}},
    {"IncludeOperands", {"--include=*.c", "fox", "poem.txt", "src/main.c"}},
    {"IncludeOperandSuffix", {"--include=lib/*", "fox", "src/lib/deep.c", "poem.txt"}},
    {"ExcludeOperandSuffix", {"--exclude=lib/*", "fox", "src/lib/deep.c", "poem.txt"}},
    {"ExcludeDir", {"-r", "--exclude-dir=lib", "fox", "src"}},
    {"ExcludeDirOperand", {"-r", "--exclude-dir=src", "fox", "src", "docs"}},
    {"ExcludeDirTrailingSlash", {"-r", "--exclude-dir=src/", "fox", "."}},
    {"ExcludeDirEverything", {"-r", "--exclude-dir=*", "fox"}},
    {"ExcludeDirDot", {"-r", "--exclude-dir=.", "fox", "."}},
    {"ExcludeDirWithoutRecursion", {"--exclude-dir=src", "fox", "src", "noeol.txt"}},

    // grep's own syntaxes, translated: the same records, and for -P the
    // same parts; with -G and -E the parts where the first path is the
    // longest.
    {"BasicAlternation", {"-G", "error\\|fail", "syntax.txt"}},
    {"BasicAlternationLong", {"--basic-regexp", "-c", "error\\|fail", "syntax.txt"}},
    {"BasicIgnoreCase", {"-G", "-i", "-n", "error\\|fail", "syntax.txt"}},
    {"BasicGroupBackReference", {"-G", "-o", "\\(ab\\)\\1", "syntax.txt"}},
    {"BasicInterval", {"-G", "-o", "[0-9]\\{3,\\}", "syntax.txt"}},
    {"BasicPlusIsLiteral", {"-G", "C++", "syntax.txt"}},
    {"BasicGnuPlusAndQuestion", {"-G", "-c", "l\\+o\\?", "syntax.txt"}},
    {"BasicStarFirstIsLiteral", {"-G", "-c", "*", "syntax.txt", "symbols.txt"}},
    {"BasicPosixClass", {"-G", "-o", "[[:digit:]]\\+", "syntax.txt"}},
    {"BasicWordCount", {"-G", "-w", "-c", "foo", "syntax.txt"}},
    {"BasicWholeCount", {"-G", "-x", "-c", "end\\.", "syntax.txt"}},
    {"BasicWordEdges", {"-G", "-o", "\\<GNU\\>", "syntax.txt"}},
    {"Extended", {"-E", "error|fail", "syntax.txt"}},
    {"ExtendedLong", {"--extended-regexp", "-c", "C\\+\\+", "syntax.txt"}},
    {"ExtendedCount", {"-E", "-c", "error|fail", "syntax.txt", "poem.txt"}},
    {"ExtendedIgnoreCase", {"-E", "-i", "-c", "^(error|fail)", "syntax.txt"}},
    {"ExtendedCountedRepeat", {"-E", "-o", "[a-z]{2,}", "syntax.txt"}},
    {"ExtendedWholeCount", {"-E", "-x", "-c", "[a-z .]+", "syntax.txt"}},
    {"ExtendedWordCount", {"-E", "-w", "-c", "fo+", "syntax.txt", "poem.txt"}},
    {"ExtendedWordMatchesEmptyAtEnd", {"-E", "-w", "-c", "x*", "syntax.txt", "symbols.txt"}},
    {"ExtendedOnlyMatching", {"-E", "-o", "-b", "[0-9]+", "syntax.txt"}},
    {"ExtendedBackReference", {"-E", "-o", "(hello) \\1", "syntax.txt"}},
    {"ExtendedWordEdgesIgnoringCase", {"-E", "-n", "\\<gnu\\>", "-i", "syntax.txt"}},
    {"ExtendedWordEdgesOnly", {"-E", "-o", "\\<[a-z]+_[a-z]+\\>", "syntax.txt"}},
    {"ExtendedSpace", {"-E", "-c", "\\s", "syntax.txt"}},
    {"ExtendedNotEqual", {"-E", "!= NULL", "syntax.txt"}},
    {"ExtendedParenthesis", {"-E", "-c", "memcpy \\(", "syntax.txt"}},
    {"ExtendedSeveral", {"-E", "-n", "-e", "^GNU", "-e", "c\\+\\+", "syntax.txt"}},
    {"ExtendedColor", {"-E", "--color=always", "(foo|bar)+", "syntax.txt"}},
    {"ExtendedPatternFile", {"-E", "-c", "-f", "patterns.txt", "poem.txt"}},
    {"ExtendedInverted", {"-E", "-v", "-c", "[[:space:]]", "syntax.txt"}},
    {"Perl", {"-P", "\\d+", "syntax.txt"}},
    {"PerlLong", {"--perl-regexp", "-c", "\\bfail\\b", "syntax.txt"}},
    {"PerlOnlyMatchingLazy", {"-P", "-o", "\\w+?o", "syntax.txt"}},
    {"PerlFirstAlternativeWins", {"-P", "-o", "fo|foo", "syntax.txt"}},
    {"PerlLookAhead", {"-P", "-o", "foo(?=bar)", "syntax.txt"}},
    {"PerlNegativeLookAhead", {"-P", "-o", "foo(?!bar)\\w*", "syntax.txt"}},
    {"PerlNonCapturing", {"-P", "-o", "(?:ab)+", "syntax.txt"}},
    {"PerlIgnoreCaseFlag", {"-P", "-o", "(?i)error|fail", "syntax.txt"}},
    {"PerlIgnoreCase", {"-P", "-i", "-o", "gnu\\w*", "syntax.txt"}},
    {"PerlWordCount", {"-P", "-w", "-c", "foo", "syntax.txt"}},
    {"PerlWordOnlyMatching", {"-P", "-w", "-o", "\\w+", "syntax.txt"}},
    {"PerlWholeCount", {"-P", "-x", "-c", "\\S+", "syntax.txt"}},
    {"PerlBoundaries", {"-P", "-o", "\\b\\w{3}\\b", "syntax.txt"}},
    {"PerlQuoted", {"-P", "-c", "\\Q(p\\E", "syntax.txt"}},
    {"PerlColor", {"-P", "--color=always", "\\d{2}", "syntax.txt"}},
    {"MatchersConflict", {"-E", "-F", "x", "syntax.txt"}},
    {"MatchersConflictLong", {"--basic-regexp", "--perl-regexp", "x", "syntax.txt"}},
    {"MatcherRepeated", {"-E", "-E", "-c", "a|b", "syntax.txt"}},
    {"FixedRepeated", {"-F", "--fixed-strings", "-c", "a|b", "syntax.txt"}},

    // Option syntax, as getopt_long reads it.
    {"CombinedShortOptions", {"-inH", "THE", "poem.txt"}},
    {"OptionsAfterOperands", {"fox", "poem.txt", "-n", "-c"}},
    {"EndOfOptions", {"-n", "--", "-v", "poem.txt"}},
    {"DashIsAnOperand", {"-c", "fox", "-"}, "poem.txt"},
    {"LongPrefix", {"--coun", "--line-n", "fox", "poem.txt"}},
    {"LongSilent", {"--silent", "fox", "poem.txt"}},
    {"UnknownShort", {"-k", "fox", "poem.txt"}},
    {"UnknownLong", {"--frobnicate", "fox", "poem.txt"}},
    {"LongWithUnwantedValue", {"--count=3", "fox", "poem.txt"}},
    {"NoPattern", {}},
    {"OnlyOptions", {"-n", "-c"}},
};

// grep reads the patterns as extended regular expressions, the nearer of
// its syntaxes, unless a case names how to read them, which the table
// always does with an argument of its own.
bool NamesSyntax(const std::vector<std::string>& args) {
  // Arguments are compared whole, so a row has to write its syntax option apart from others: "-F",
  // "-n" is recognised and "-Fn" is not. In the second form grep would be given -E as well, and so
  // two syntaxes at once.
  static const char* const kSyntaxOptions[] = {"-F", "--fixed-strings",   "-G", "--basic-regexp",
                                               "-E", "--extended-regexp", "-P", "--perl-regexp"};
  return std::any_of(args.begin(), args.end(), [](const std::string& arg) {
    // Each comparison is between a char pointer and a std::string, which compares the text and not
    // the addresses.
    return std::find(std::begin(kSyntaxOptions), std::end(kSyntaxOptions), arg) !=
           std::end(kSyntaxOptions);
  });
}

// Every case runs with one thread and with several, which must print the
// same bytes as grep.
struct ThreadedCase {
  // Points into kCases, which lives as long as the program, so copies of this struct are cheap and
  // remain valid.
  const CompareCase* pCase;
  const char* szThreads;
};

void PrintTo(const ThreadedCase& c, std::ostream* os) {
  PrintTo(*c.pCase, os);
  *os << " " << c.szThreads;
}

// Two entries for each row, one after the other, so a fault that shows only with several threads
// fails under a name of its own while the entry for one thread still passes.
std::vector<ThreadedCase> ThreadedCases() {
  std::vector<ThreadedCase> cases;
  // c has to be a reference: its address is kept in the result, and the address of a copy would be
  // dead after each round of the loop.
  for (const CompareCase& c : kCases)
    for (const char* szThreads : {"-j1", "-j4"}) cases.push_back({&c, szThreads});
  return cases;
}

class CompareWithGrep : public ::testing::TestWithParam<ThreadedCase> {};

// Runs the tool and then grep from one Invocation, so that folder, input, environment and kind of
// output are certain to be equal. Only the program and the arguments change between the two runs.
TEST_P(CompareWithGrep, SameOutput) {
  const CompareCase& c = *GetParam().pCase;
  Invocation invocation;
  invocation.args = c.args;
  // The option goes in front because some rows depend on how they end: one closes with an -e that
  // lacks its argument, which would swallow anything appended, and behind a "--" an option would
  // be taken for an operand.
  invocation.args.insert(invocation.args.begin(), GetParam().szThreads);
  invocation.directory = CTree::Path();
  if (c.szStdin != nullptr) invocation.stdinPath = c.szStdin;
  invocation.env = c.env;
  invocation.output = c.output;
  const Outcome tool = RunTool(invocation);
  invocation.program = PATTERN_GNU_GREP;
  // Starts again from the row's own arguments, which drops the thread count meant for the tool
  // alone.
  invocation.args = c.args;
  // In front for the same reason as the thread count. Rows with a syntax option get nothing, as a
  // second syntax beside their own would make grep's run a different case.
  if (!NamesSyntax(c.args)) invocation.args.insert(invocation.args.begin(), "-E");
  const Outcome grep = RunTool(invocation);
  // EXPECT and not ASSERT, so a failing case reports output, status and messages together. Only
  // grep's messages are renamed; the tool's are compared just as it wrote them.
  EXPECT_EQ(tool.out, grep.out);
  EXPECT_EQ(tool.nExit, grep.nExit);
  EXPECT_EQ(tool.err, Renamed(grep.err));
}

INSTANTIATE_TEST_SUITE_P(Grep, CompareWithGrep, ::testing::ValuesIn(ThreadedCases()),
                         [](const ::testing::TestParamInfo<ThreadedCase>& info) {
                           // The + 1 skips the dash of "-j1", which GoogleTest does not allow in a
                           // name. The row Plain gives Plain_j1 and Plain_j4.
                           return std::string(info.param.pCase->szName) + "_" +
                                  (info.param.szThreads + 1);
                         });

// A file that the output goes to is not searched, where it could feed on
// itself for ever; both programs say so. The output lands in the tree, so
// this case has a folder of its own.
TEST(CompareWithGrepOutput, OutputFileIsNotSearched) {
  // A neighbour of the tree, not a folder in it, so the recursive cases do not come across out.txt
  // whatever order the tests run in. If this test stops early, TearDown still removes the folder
  // with its parent.
  const fs::path folder = fs::path(CTree::Path()).parent_path() / "output";
  fs::create_directory(folder);
  WriteFile(folder / "in.txt", "a fox\n");
  Invocation invocation;
  // The output file is not named as an operand: the walk of "." has to come upon it by itself. The
  // pattern is plain letters, so grep needs no option for the syntax.
  invocation.args = {"-r", "fox", "."};
  invocation.directory = folder.string();
  invocation.output = Output::kFile;
  // The same name serves for both runs, so the messages about it can be compared word for word.
  invocation.stdoutPath = "out.txt";
  const Outcome tool = RunTool(invocation);
  invocation.program = PATTERN_GNU_GREP;
  const Outcome grep = RunTool(invocation);
  EXPECT_EQ(tool.out, grep.out);
  EXPECT_EQ(tool.nExit, grep.nExit);
  EXPECT_EQ(tool.err, Renamed(grep.err));
  // The comparisons above would also pass if neither program noticed the file. This makes sure
  // that the message was really given.
  EXPECT_NE(tool.err.find("out.txt: input file is also the output"), std::string::npos);
  fs::remove_all(folder);
}

// With -m, standard input from a regular file is left just behind the last
// record selected, where the next reader of it resumes:
// (grep -m1 a; cat) < file.
struct ResumeCase {
  const char* szName;
  // Without thread count or syntax option. Here grep gets no -E, so the patterns have to mean the
  // same in its basic syntax too, as fox[a-z]* does.
  std::vector<std::string> args;
  const char* szStdin;
};

void PrintTo(const ResumeCase& c, std::ostream* os) {
  *os << c.szName;
}

const ResumeCase kResumeCases[] = {
    {"MaxCount", {"-m1", "fox"}, "poem.txt"},
    {"MaxCountSeveral", {"-m2", "-n", "fox"}, "poem.txt"},
    {"AfterContextNotKept", {"-m2", "-A2", "fox"}, "poem.txt"},
    {"BeforeContext", {"-m1", "-B1", "dog"}, "poem.txt"},
    {"Counted", {"-m1", "-c", "fox"}, "poem.txt"},
    {"Inverted", {"-m2", "-v", "fox"}, "poem.txt"},
    {"InvertedCounted", {"-m2", "-cv", "fox"}, "poem.txt"},
    {"OnlyMatching", {"-m1", "-o", "fox[a-z]*"}, "poem.txt"},
    {"NotReached", {"-m9", "fox"}, "poem.txt"},
    {"Listed", {"-m1", "-l", "fox"}, "poem.txt"},
    {"Quiet", {"-m1", "-q", "fox"}, "poem.txt"},
    {"PastTheFirstRead", {"-m5000", "-c", "line"}, "lines.txt"},
    {"LastRecordWithoutNewline", {"-m2", "fox"}, "noeol.txt"},
    {"BinaryPiece", {"-m1", "fox"}, "bin/binary.dat"},
    {"AmongOperands", {"-m1", "fox", "notes.txt", "-"}, "poem.txt"},
};

// grep's messages as this tool gives them, from grep named by its path.
std::string RenamedFromPath(const std::string& messages) {
  std::string renamed = messages;
  // Started by the shell under its path, grep begins its messages with that path, where Renamed
  // looks for a plain "grep: ". The path is shortened first, and the usual renaming then does the
  // rest.
  const std::string from = std::string(PATTERN_GNU_GREP) + ": ";
  // n stays where the replacement went in, and the search goes on from there. The loop ends
  // because "grep: " does not itself contain a path with its folders, so text already replaced is
  // not found again.
  for (std::size_t n = 0; (n = renamed.find(from, n)) != std::string::npos;)
    renamed.replace(n, from.size(), "grep: ");
  return Renamed(renamed);
}

class ResumeLikeGrep : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(ResumeLikeGrep, SameRest) {
  const ResumeCase& c = GetParam();
  // Runs one program through the shell and returns what it printed, then the marker, then what it
  // left of its input. A null szThreads means no such option, as for grep.
  const auto run = [&](const std::string& program, const char* szThreads) {
    Invocation invocation;
    invocation.program = "/bin/sh";
    // The word sh after the script becomes $0, and the program with its arguments becomes "$@",
    // quoted so that each argument stays whole. The program and cat inherit the same open standard
    // input and share its position, so cat prints from where the program left off. The marker
    // divides the two outputs: without it, a record printed by the wrong one of them could go
    // unseen.
    invocation.args = {"-c", "\"$@\"; echo \"[rest]\"; cat", "sh", program};
    if (szThreads != nullptr) invocation.args.push_back(szThreads);
    invocation.args.insert(invocation.args.end(), c.args.begin(), c.args.end());
    invocation.directory = CTree::Path();
    invocation.stdinPath = c.szStdin;
    // The exit status is that of cat, the script's last command, and not the program's. That is
    // why the test compares only output and messages.
    return RunTool(invocation);
  };
  // Once is enough: the tool must match this same result with either number of threads.
  const Outcome grep = run(PATTERN_GNU_GREP, nullptr);
  // If the shell had not got as far as the echo, both sides could be equally empty and pass.
  // ASSERT stops here, as the comparisons below would then mean nothing.
  ASSERT_NE(grep.out.find("[rest]"), std::string::npos);
  for (const char* szThreads : {"-j1", "-j4"}) {
    // The program has to be named in full, because here the shell starts it and the Invocation's
    // own program is the shell.
    const Outcome tool = run(PATTERN_GREP_PATH, szThreads);
    EXPECT_EQ(tool.out, grep.out) << szThreads;
    EXPECT_EQ(tool.err, RenamedFromPath(grep.err)) << szThreads;
  }
}

INSTANTIATE_TEST_SUITE_P(Grep, ResumeLikeGrep, ::testing::ValuesIn(kResumeCases),
                         [](const ::testing::TestParamInfo<ResumeCase>& info) {
                           // The name of the row is enough, as both thread counts run inside one
                           // test; the text after each EXPECT says which of them failed.
                           return std::string(info.param.szName);
                         });

// The reference is GNU grep; another grep would make every case above
// compare against the wrong thing.
TEST(CompareWithGrepReference, IsGnuGrep) {
  Invocation invocation;
  invocation.program = PATTERN_GNU_GREP;
  invocation.args = {"--version"};
  const Outcome grep = RunTool(invocation);
  // The path is added to the failure so that a wrong setting of the build can be told from a grep
  // that misbehaves.
  EXPECT_EQ(grep.nExit, 0) << PATTERN_GNU_GREP;
  // A test for a prefix: the first line has to start with this text, so any release of the 3
  // series is accepted and another grep, or another major version, is not.
  EXPECT_EQ(grep.out.rfind("grep (GNU grep) 3.", 0), 0u) << grep.out;
}

}  // namespace
