// The warnings for dialect patterns that look written for grep: each case
// and what it says, and none for the patterns of the README, the construct
// tests and the examples, which are the dialect's own.
#include "tools/pattern_warnings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pattern/pattern.h"
#include "tools/grep_options.h"

namespace {

using Lines = std::vector<std::string>;

struct WarningCase {
  const char* szPattern;
  bool bIgnoreCase;
  Lines warnings;
};

class PatternWarningsCase : public ::testing::TestWithParam<WarningCase> {};

TEST_P(PatternWarningsCase, SaysWhatTheDialectReads) {
  const WarningCase& c = GetParam();
  EXPECT_EQ(pattern_grep::PatternWarnings(c.szPattern, c.bIgnoreCase), c.warnings) << c.szPattern;
}

const WarningCase kWarningCases[] = {
    // '|' between runs of three letters or more, also in a chain and in a
    // group; not where parentheses or other bytes stand between.
    {"error|fail",
     false,
     {"error|fail is erro(r|f)ail here, as '|' binds tighter than concatenation; write "
      "(error)|(fail), or use -E"}},
    {"foo|bar|baz",
     false,
     {"foo|bar|baz is fo(o|b)a(r|b)az here, as '|' binds tighter than concatenation; write "
      "(foo)|(bar)|(baz), or use -E"}},
    {"{err|fail}",
     false,
     {"err|fail is er(r|f)ail here, as '|' binds tighter than concatenation; write "
      "(err)|(fail), or use -E"}},
    {"(error)|(fail)", false, {}},
    {"ab|cd", false, {}},
    {"error|\\bfail",
     false,
     {"\\b is a space or tab here, not a word's edge; use -w for whole words, or -E"}},
    {"a|b|c", false, {}},
    // Digits and commas in braces.
    {"[a-z]{2,}",
     false,
     {"{2,} captures the text '2,' here, as braces make groups, not counts; use -E for a counted "
      "repeat, or write \\{2,\\} for the braces"}},
    {"x{,3}",
     false,
     {"{,3} captures the text ',3' here, as braces make groups, not counts; use "
      "-E for a counted repeat, or write \\{,3\\} for the braces"}},
    {"{,}", false, {}},
    {"{1a}", false, {}},
    {"(2,)", false, {}},
    // Escapes of other syntaxes, as read with case respected or ignored.
    {"\\s", false, {"\\s is the letter 's' here; write \\b for a space or tab, or use -E"}},
    {"\\S",
     false,
     {"\\S is the letter 'S' here; write [^ \\t] for a byte that is not a space or tab, or use "
      "-E"}},
    {"\\S",
     true,
     {"\\S is the letter 's' here (-i lowercases the pattern); write [^ \\t] for a byte that is "
      "not a space or tab, or use -E"}},
    {"\\W",
     false,
     {"\\W is the letter 'W' here; write [^0-9A-Za-z_] for a byte outside words, or use -E"}},
    {"\\W",
     true,
     {"\\W is \\w, a word of letters, here (-i lowercases the pattern); write [^0-9A-Za-z_] for "
      "a byte outside words, or use -E"}},
    {"\\<GNU\\>",
     false,
     {"\\< is the byte '<' here, not a word's start; use -w for whole words, or -E",
      "\\> is the byte '>' here, not a word's end; use -w for whole words, or -E"}},
    {"a\\B", false, {"\\B is the letter 'B' here, not a place inside a word; use -E"}},
    {"a\\B",
     true,
     {"\\B is \\b, a space or tab, here, not a place inside a word (-i lowercases the pattern); "
      "use -E"}},
    {"\\bfoo\\b",
     false,
     {"\\b is a space or tab here, not a word's edge; use -w for whole words, or -E"}},
    {"7\\b",
     false,
     {"\\b is a space or tab here, not a word's edge; use -w for whole words, or -E"}},
    {"{\\w+}\\b{\\w+}", false, {}},
    {",\\b*", false, {}},
    {"\\w\\d\\.\\\\s", false, {}},
    // POSIX classes, which compile where no ']' follows.
    {"[[:alpha:]",
     false,
     {"[[:alpha:] is a set of the bytes written in it here; POSIX classes are -G/-E syntax: use "
      "-E, or a set of bytes such as [0-9]"}},
    {"[^[:space:]x",
     false,
     {"[^[:space:] is a set of the bytes written in it here; POSIX classes are -G/-E syntax: use "
      "-E, or a set of bytes such as [0-9]"}},
    {"[:[]", false, {}},
    // A negation of '='.
    {"x != NULL",
     false,
     {"!= is a test that no '=' comes next here; write \\!= for the text, or use -F"}},
    {"x \\!= NULL", false, {}},
    {"!a=", false, {}},
    // A quantifier character behind a quantifier; a lazy '?' is none.
    {"C++",
     false,
     {"++ is the quantifier + and then the byte '+' here; write \\+ for the byte, or use -F"}},
    {"a*?*",
     false,
     {"*?* is the quantifier *? and then the byte '*' here; write \\* for the byte, or use -F"}},
    {"a???",
     false,
     {"??? is the quantifier ?? and then the byte '?' here; write \\? for the byte, or use -F"}},
    {"a*? b+? c??", false, {}},
    {"*a", false, {}},
    // Several cases in one pattern, in its order.
    {"\\s+error|fail",
     false,
     {"\\s is the letter 's' here; write \\b for a space or tab, or use -E",
      "error|fail is erro(r|f)ail here, as '|' binds tighter than concatenation; write "
      "(error)|(fail), or use -E"}},
};

INSTANTIATE_TEST_SUITE_P(Table, PatternWarningsCase, ::testing::ValuesIn(kWarningCases));

// ---------------------------------------------------------------------------
// The dialect's own patterns

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// The string literals of C or C++ source, their escapes read and those that
// stand next to each other joined, as the compiler joins them; comments and
// character literals passed by. With szCall, only those that follow it, as
// the first argument of a call: "Parse(".
Lines StringLiterals(const std::string& source, const char* szCall = nullptr) {
  Lines literals;
  bool bJoin = false;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char ch = source[i];
    if (source.compare(i, 2, "//") == 0) {
      i = source.find('\n', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (source.compare(i, 2, "/*") == 0) {
      i = source.find("*/", i) + 1;
      continue;
    }
    if (ch == '\'') {
      i = source.find('\'', i + (source[i + 1] == '\\' ? 3 : 2));
      continue;
    }
    if (ch != '"') {
      if (ch != ' ' && ch != '\n' && ch != '\t') bJoin = false;
      continue;
    }
    const std::size_t nCall = szCall == nullptr ? 0 : std::string(szCall).size();
    const bool bWanted =
        bJoin || nCall == 0 || (i >= nCall && source.compare(i - nCall, nCall, szCall) == 0);
    std::string literal;
    for (++i; i < source.size() && source[i] != '"'; ++i) {
      if (source[i] != '\\') {
        literal += source[i];
        continue;
      }
      const char chEscaped = source[++i];
      literal += chEscaped == 'n' ? '\n' : chEscaped == 't' ? '\t' : chEscaped;
    }
    if (!bWanted) continue;
    if (bJoin)
      literals.back() += literal;
    else
      literals.push_back(literal);
    bJoin = true;
  }
  return literals;
}

// The code spans of markdown text, a table's "\|" read as the '|' it
// stands for.
Lines CodeSpans(const std::string& text) {
  Lines spans;
  for (std::size_t n = text.find('`'); n != std::string::npos; n = text.find('`', n + 1)) {
    const std::size_t nEnd = text.find('`', n + 1);
    if (nEnd == std::string::npos) break;
    std::string span = text.substr(n + 1, nEnd - n - 1);
    for (std::size_t nBar; (nBar = span.find("\\|")) != std::string::npos;) span.erase(nBar, 1);
    spans.push_back(span);
    n = nEnd;
  }
  return spans;
}

// The words of a shell command line, bare or in single quotes, up to a
// comment or to the end of the command: a pipe, a ';' or a redirection.
Lines ShellWords(const std::string& line) {
  Lines words;
  std::string word;
  bool bWord = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    if (ch == '\'') {
      const std::size_t nEnd = line.find('\'', i + 1);
      word += line.substr(i + 1, nEnd - i - 1);
      bWord = true;
      i = nEnd;
      continue;
    }
    const bool bEnd = std::string("|;<>&").find(ch) != std::string::npos || (ch == '#' && !bWord);
    if (ch != ' ' && !bEnd) {
      word += ch;
      bWord = true;
      continue;
    }
    if (bWord) words.push_back(word);
    word.clear();
    bWord = false;
    if (bEnd) return words;
  }
  if (bWord) words.push_back(word);
  return words;
}

// What the README offers as patterns of the dialect: the code spans of
// its section on the dialect, the patterns its C and C++ examples compile,
// and the patterns of its pattern-grep command lines that read the dialect.
Lines ReadmePatterns() {
  const std::string readme = FileText(PATTERN_SOURCE_DIR "/README.md");
  const std::size_t nDialect = readme.find("\n## The dialect\n");
  const std::size_t nNext = readme.find("\n## ", nDialect + 1);
  Lines patterns = CodeSpans(readme.substr(nDialect, nNext - nDialect));
  std::istringstream lines(readme);
  std::string block;
  bool bCode = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("```", 0) == 0) {
      for (const char* szCall : {"Parse(", "pattern_compile("}) {
        const Lines literals = StringLiterals(block, szCall);
        patterns.insert(patterns.end(), literals.begin(), literals.end());
      }
      bCode = line == "```cpp" || line == "```c";
      block.clear();
      continue;
    }
    if (bCode) block += line + "\n";
    const std::size_t nPrompt = line.find_first_not_of(' ');
    const std::size_t nCommand = line.find("pattern-grep ");
    if (nPrompt == std::string::npos || line.compare(nPrompt, 2, "$ ") != 0 ||
        nCommand == std::string::npos)
      continue;
    Lines words = ShellWords(line.substr(nCommand));
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    pattern_grep::GrepOptions options;
    std::string error;
    pattern_grep::ParseArguments(static_cast<int>(argv.size()), argv.data(), options, error);
    if (options.bFixed || options.syntax != pattern::SYNTAX_DIALECT) continue;
    for (const pattern_grep::PatternSource& source : options.patterns)
      if (!source.bFile) patterns.push_back(source.text);
  }
  return patterns;
}

// The literals of the construct tests and the examples, and the patterns
// of the example that reads them from its input.
Lines SourcePatterns() {
  Lines patterns;
  for (const char* szFile : {"tests/constructs/groups_test.cpp", "tests/constructs/sets_test.cpp",
                             "examples/find_all.cpp", "examples/rewrite.cpp",
                             "examples/safe_search.cpp", "examples/validate.cpp"}) {
    const Lines literals = StringLiterals(FileText(std::string(PATTERN_SOURCE_DIR "/") + szFile));
    patterns.insert(patterns.end(), literals.begin(), literals.end());
  }
  std::istringstream input(FileText(PATTERN_SOURCE_DIR "/examples/safe_search.input"));
  for (std::string line; std::getline(input, line);)
    patterns.push_back(line.substr(0, line.find('\t')));
  return patterns;
}

// Only what compiles whole is a pattern; the rest are texts, listings and
// patterns that show an error, none of which the tool would warn about.
void ExpectNoWarnings(const Lines& candidates, std::size_t nAtLeast) {
  std::size_t nPatterns = 0;
  for (const std::string& text : candidates) {
    pattern::CPattern compiled;
    if (compiled.Parse(text, true) != pattern::PARSE_OK ||
        compiled.m_nParsedLength != static_cast<std::int64_t>(text.size()))
      continue;
    ++nPatterns;
    EXPECT_EQ(pattern_grep::PatternWarnings(text, false), Lines{}) << text;
  }
  EXPECT_GE(nPatterns, nAtLeast);
}

TEST(PatternWarnings, NoneForTheReadmesPatterns) {
  const Lines patterns = ReadmePatterns();
  for (const char* szKnown : {"ab|cd", "{\\w+}@{\\w+}", "{\\c+}={\\z}", "x)q", "\\w+ing"})
    EXPECT_NE(std::find(patterns.begin(), patterns.end(), szKnown), patterns.end()) << szKnown;
  ExpectNoWarnings(patterns, 80);
}

TEST(PatternWarnings, NoneForTheConstructTestsAndExamples) {
  const Lines patterns = SourcePatterns();
  for (const char* szKnown : {"{a}|{b}", "!a*?", ",\\b*", "{\\w}={[^ ,;]*}", "(a+)+b"})
    EXPECT_NE(std::find(patterns.begin(), patterns.end(), szKnown), patterns.end()) << szKnown;
  ExpectNoWarnings(patterns, 500);
}

// The readers the two tests above depend on.
TEST(PatternWarnings, ReadsLiteralsSpansAndCommandLines) {
  EXPECT_EQ(
      StringLiterals("f(\"a\\\\b\", 'x', '\"' /* \"no\" */, \"c\" \"d\"); // \"no\"\n\"e\\n\""),
      (Lines{"a\\b", "cd", "e\n"}));
  EXPECT_EQ(StringLiterals("p.Parse(\"a\" \"b\", true); q(\"c\"); Parse(\"d\")", "Parse("),
            (Lines{"ab", "d"}));
  EXPECT_EQ(CodeSpans("| `X\\|Y` | or `a` |"), (Lines{"X|Y", "a"}));
  EXPECT_EQ(ShellWords("pattern-grep -o '{\\w+} x' a.txt   # note"),
            (Lines{"pattern-grep", "-o", "{\\w+} x", "a.txt"}));
  EXPECT_EQ(ShellWords("pattern-grep -z 'a|b' x#y | od -c"),
            (Lines{"pattern-grep", "-z", "a|b", "x#y"}));
}

}  // namespace
