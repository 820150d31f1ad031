// The translator from grep's syntaxes: the texts it writes, the constructs it
// refuses and where, the map of groups, and above all what the translations
// select beside GNU grep itself, run on the same lines in the C locale.
#include "pattern/translate.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pattern/match_context.h"
#include "pattern/matches.h"
#include "pattern/pattern.h"
#include "tests/grep_syntax_patterns.h"

// Every allocation of the program goes through these, so that a test can
// make the ones a call makes fail: while g_nAllocationsLeft is at or above
// zero it counts down, and an allocation past it throws.
namespace {
thread_local long g_nAllocationsLeft = -1;
}  // namespace

void* operator new(std::size_t nBytes) {
  if (g_nAllocationsLeft == 0) throw std::bad_alloc();
  if (g_nAllocationsLeft > 0) --g_nAllocationsLeft;
  void* p = std::malloc(nBytes == 0 ? 1 : nBytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
// g++ pairs the free here with the new expressions it inlines it behind,
// unaware that the replacement above allocates with malloc.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

using pattern::Syntax;
using pattern::SYNTAX_BASIC;
using pattern::SYNTAX_EXTENDED;
using pattern::SYNTAX_PERL;
using pattern::TranslateError;
using pattern::TranslateResult;
using pattern_test::PatternGenerator;
using pattern_test::RandomLines;

const char* GrepFlag(Syntax syntax) {
  return syntax == SYNTAX_BASIC ? "-G" : syntax == SYNTAX_EXTENDED ? "-E" : "-P";
}

std::string Quote(const std::string& text) {
  std::string quoted;
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    if (c < 32 || c > 126) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      quoted += hex;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return "\"" + quoted + "\"";
}

// ---------------------------------------------------------------------------
// GNU grep, run as a process

struct GrepOutcome {
  int nExit = -1;
  std::string out;
};

// GNU grep with args and then the name of a file that holds lines, each
// ended by a newline, in the C locale.
GrepOutcome RunGrep(std::vector<std::string> args, const std::vector<std::string>& lines) {
  const char* szDir = std::getenv("TMPDIR");
  std::string path = std::string(szDir != nullptr ? szDir : "/tmp") + "/translate-test-XXXXXX";
  const int fdFile = mkstemp(path.data());
  if (fdFile < 0) return {};
  std::string content;
  for (const std::string& line : lines) content += line + '\n';
  const bool bWritten =
      write(fdFile, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  close(fdFile);
  args.insert(args.begin(), "grep");
  args.push_back(path);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int fds[2];
  GrepOutcome outcome;
  if (!bWritten || pipe(fds) != 0) {
    unlink(path.c_str());
    return outcome;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    const int fdNull = open("/dev/null", O_WRONLY);
    dup2(fdNull, STDERR_FILENO);
    close(fds[0]);
    setenv("LC_ALL", "C", 1);
    execv(PATTERN_GNU_GREP, argv.data());
    _exit(127);
  }
  close(fds[1]);
  char block[4096];
  ssize_t n;
  while ((n = read(fds[0], block, sizeof block)) > 0)
    outcome.out.append(block, static_cast<std::size_t>(n));
  close(fds[0]);
  int nStatus = 0;
  waitpid(pid, &nStatus, 0);
  unlink(path.c_str());
  if (WIFEXITED(nStatus)) outcome.nExit = WEXITSTATUS(nStatus);
  return outcome;
}

// The lines grep selects, by their indices; {-1} where grep refused the
// pattern.
std::vector<int> GrepSelects(Syntax syntax, const std::string& source,
                             const std::vector<std::string>& lines, bool bIgnoreCase) {
  std::vector<std::string> args = {GrepFlag(syntax), "-n"};
  if (bIgnoreCase) args.push_back("-i");
  args.insert(args.end(), {"-e", source});
  const GrepOutcome outcome = RunGrep(args, lines);
  if (outcome.nExit > 1 || outcome.nExit < 0) return {-1};
  std::vector<int> selected;
  std::istringstream out(outcome.out);
  std::string line;
  while (std::getline(out, line)) selected.push_back(std::stoi(line) - 1);
  return selected;
}

// A match as line index and byte offsets within the line.
struct Bounds {
  int nLine;
  long nStart;
  long nEnd;
  bool operator==(const Bounds& other) const {
    return nLine == other.nLine && nStart == other.nStart && nEnd == other.nEnd;
  }
};

std::string Describe(const std::vector<Bounds>& matches) {
  std::string text;
  for (const Bounds& match : matches)
    text += " " + std::to_string(match.nLine) + ":" + std::to_string(match.nStart) + "-" +
            std::to_string(match.nEnd);
  return text;
}

// What grep -P -o prints, as bounds: the non-empty matches of each line.
std::vector<Bounds> GrepMatches(const std::string& source, const std::vector<std::string>& lines) {
  const GrepOutcome outcome = RunGrep({"-P", "-o", "-b", "-e", source}, lines);
  std::vector<long> lineStarts;
  long nOffset = 0;
  for (const std::string& line : lines) {
    lineStarts.push_back(nOffset);
    nOffset += static_cast<long>(line.size()) + 1;
  }
  std::vector<Bounds> matches;
  std::istringstream out(outcome.out);
  std::string entry;
  while (std::getline(out, entry)) {
    const std::size_t nColon = entry.find(':');
    const long nAt = std::stol(entry.substr(0, nColon));
    int nLine = 0;
    while (nLine + 1 < static_cast<int>(lineStarts.size()) && lineStarts[nLine + 1] <= nAt) ++nLine;
    const long nStart = nAt - lineStarts[nLine];
    matches.push_back({nLine, nStart, nStart + static_cast<long>(entry.size() - nColon - 1)});
  }
  return matches;
}

// ---------------------------------------------------------------------------
// The translation, compiled and matched

// The lines the translation selects, each matched as a text; {-2} where it
// does not compile, {-3} where the record search, as pattern-grep runs it
// over all the lines at once, selects others.
std::vector<int> DialectSelects(const TranslateResult& result,
                                const std::vector<std::string>& lines, bool bIgnoreCase) {
  pattern::CPattern compiled;
  if (compiled.Parse(result.m_Text, !(bIgnoreCase || result.m_bIgnoreCase)) != pattern::PARSE_OK)
    return {-2};
  std::vector<int> selected;
  pattern::CMatchContext context;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (compiled.Match(lines[i], &context)) selected.push_back(static_cast<int>(i));
  std::string buffer;
  std::vector<std::size_t> starts;
  for (const std::string& line : lines) {
    starts.push_back(buffer.size());
    buffer += line + '\n';
  }
  std::vector<int> found;
  const char* pFrom = buffer.data();
  const char* pEnd = buffer.data() + buffer.size();
  const char* pRecord = nullptr;
  std::size_t nLength = 0;
  while (pFrom < pEnd && compiled.FindRecord(pFrom, pEnd, '\n', &context, &pRecord, &nLength)) {
    const std::size_t nStart = static_cast<std::size_t>(pRecord - buffer.data());
    for (std::size_t i = 0; i < starts.size(); ++i)
      if (starts[i] == nStart) found.push_back(static_cast<int>(i));
    pFrom = pRecord + nLength + 1;
  }
  // Programs the record search cannot run are matched line by line, as above.
  if (context.m_nStatus != pattern::MATCH_NOT_RUN && found != selected) return {-3};
  return selected;
}

// The non-empty matches of each line, one after another, as grep -o finds
// them; a final '$' ends a match past the line's end, which is cut off.
std::vector<Bounds> DialectMatches(const TranslateResult& result,
                                   const std::vector<std::string>& lines) {
  pattern::CPattern compiled;
  std::vector<Bounds> matches;
  if (compiled.Parse(result.m_Text, !result.m_bIgnoreCase) != pattern::PARSE_OK) return matches;
  pattern::CMatchContext context;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const char* szLine = lines[i].c_str();
    const long nLength = static_cast<long>(lines[i].size());
    pattern::ForEachMatch(compiled, szLine, context, [&](const pattern::CMatchContext& match) {
      const long nStart = match.m_Match.szStart - szLine;
      const long nEnd = std::min(nLength, static_cast<long>(match.m_Match.szEnd - szLine));
      if (nEnd > nStart) matches.push_back({static_cast<int>(i), nStart, nEnd});
      return true;
    });
  }
  return matches;
}

// What a comparison with grep found besides differences.
struct Tally {
  std::vector<std::string> refused;  // patterns the translator refused, with why
  // Patterns where grep -P differs from its own reading with PCRE2's start
  // optimisations off, and the translation agrees with the latter: faults of
  // the PCRE2 that grep runs, not differences of the translation.
  std::vector<std::string> grepFaults;
};

// Compares the records selected, and for Perl's syntax the matches -o
// prints: what differs, or empty.
std::string CompareRun(Syntax syntax, const std::string& source, const TranslateResult& result,
                       const std::vector<std::string>& lines, bool bIgnoreCase) {
  const std::string context = std::string(GrepFlag(syntax)) + (bIgnoreCase ? " -i " : " ") +
                              Quote(source) + " as " + Quote(result.m_Text);
  const std::vector<int> expected = GrepSelects(syntax, source, lines, bIgnoreCase);
  const std::vector<int> actual = DialectSelects(result, lines, bIgnoreCase);
  if (expected != actual) {
    std::string text = context + " selects lines";
    for (int n : actual) text += " " + std::to_string(n);
    text += "; grep selects";
    for (int n : expected) text += " " + std::to_string(n);
    for (int n : expected)
      text += n >= 0 && n < static_cast<int>(lines.size()) ? " " + Quote(lines[n]) : "";
    return text;
  }
  if (syntax != SYNTAX_PERL || bIgnoreCase) return "";
  const std::vector<Bounds> expectedMatches = GrepMatches(source, lines);
  const std::vector<Bounds> actualMatches = DialectMatches(result, lines);
  if (expectedMatches == actualMatches) return "";
  return context + " -o finds" + Describe(actualMatches) + "; grep -o finds" +
         Describe(expectedMatches);
}

// Compares source's translation with grep on lines. A refused pattern is
// recorded in the tally, when one is given, and else is a difference.
std::string CompareWithGrep(Syntax syntax, const std::string& source,
                            const std::vector<std::string>& lines, bool bIgnoreCase,
                            Tally* pTally = nullptr) {
  TranslateResult result;
  if (pattern::Translate(source, syntax, &result) != pattern::TRANSLATE_OK) {
    const std::string refusal = Quote(source) + ": " + pattern::FormatTranslateError(result);
    if (pTally == nullptr) return "refused " + refusal;
    pTally->refused.push_back(refusal);
    return "";
  }
  const std::string difference = CompareRun(syntax, source, result, lines, bIgnoreCase);
  if (difference.empty() || syntax != SYNTAX_PERL) return difference;
  if (!CompareRun(syntax, "(*NO_START_OPT)" + source, result, lines, bIgnoreCase).empty())
    return difference;
  if (pTally != nullptr) pTally->grepFaults.push_back(difference);
  return "";
}

// ---------------------------------------------------------------------------
// Texts

struct TextCase {
  Syntax syntax;
  const char* szSource;
  const char* szText;
};

class TranslateText : public ::testing::TestWithParam<TextCase> {};

TEST_P(TranslateText, WritesTheDialect) {
  const TextCase& c = GetParam();
  TranslateResult result;
  ASSERT_EQ(pattern::Translate(c.szSource, c.syntax, &result), pattern::TRANSLATE_OK)
      << pattern::FormatTranslateError(result);
  EXPECT_EQ(result.m_Text, c.szText) << c.szSource;
}

const TextCase kTextCases[] = {
    // Alternation binds tighter than concatenation in the dialect.
    {SYNTAX_EXTENDED, "ab|cd", "(ab)|(cd)"},
    {SYNTAX_EXTENDED, "a|b|c", "a|b|c"},
    {SYNTAX_BASIC, "error\\|fail", "(error)|(fail)"},
    {SYNTAX_EXTENDED, "x(ab|c)y", "x{(ab)|c}y"},
    {SYNTAX_PERL, "x(?:ab|c)y", "x(ab)|cy"},
    // Empty branches become options, greedy or lazy by where they stand.
    {SYNTAX_EXTENDED, "(a|)", "{a?}"},
    {SYNTAX_PERL, "(|a)", "{a??}"},
    {SYNTAX_PERL, "(a||b)", "{a|b??}"},
    {SYNTAX_EXTENDED, "a||", "a?"},
    // Groups become braces, back-references are renumbered; a digit behind
    // one goes in a set.
    {SYNTAX_BASIC, "\\(a\\)\\1", "{a}\\0"},
    {SYNTAX_EXTENDED, "(a)(b)\\2\\1", "{a}{b}\\1\\0"},
    {SYNTAX_PERL, "(a)\\1 1", "{a}\\0 1"},
    {SYNTAX_PERL, "(a)\\1[1]", "{a}\\0[1]"},
    {SYNTAX_EXTENDED, "(a)\\11", "{a}\\0[1]"},
    {SYNTAX_PERL, "(?<name>a)b", "{a}b"},
    // Counted repeats are copied out; the last copy of a group holds it.
    {SYNTAX_EXTENDED, "a{3}", "aaa"},
    {SYNTAX_EXTENDED, "a{2,4}", "aa(aa?)?"},
    {SYNTAX_PERL, "a{2,4}?",
     "aa(aa?"
     "?)?"
     "?"},
    {SYNTAX_EXTENDED, "a{2,}", "aaa*"},
    {SYNTAX_EXTENDED, "a{,2}", "(aa?)?"},
    {SYNTAX_BASIC, "a\\{2\\}", "aa"},
    {SYNTAX_PERL, "(a){2}\\1", "{a}{a}\\1"},
    {SYNTAX_EXTENDED, "x{0}y", "y"},
    // Stacked quantifiers nest in the POSIX syntaxes; only Perl's +? is lazy.
    {SYNTAX_EXTENDED, "a+?", "(a+)?"},
    {SYNTAX_PERL, "a+?", "a+?"},
    {SYNTAX_EXTENDED, "a**", "(a+)*"},
    {SYNTAX_BASIC, "a\\+", "a+"},
    {SYNTAX_BASIC, "a+?", "a\\+\\?"},
    // Loops and options over what can match empty.
    {SYNTAX_EXTENDED, "(a*)*", "{a+}*"},
    {SYNTAX_EXTENDED, "(a*)+b", "{a*}{a+}*b"},
    {SYNTAX_PERL, "(?:a?b?)*", "((ab?)|b)*"},
    {SYNTAX_EXTENDED, "(a*)?", "{a*}"},
    {SYNTAX_PERL, "(?:a|(?=b))*", "(a|!!b)*"},
    {SYNTAX_PERL, "(?:|a)*", "a*?"},
    {SYNTAX_PERL, "(|a)+", "{a??}{a}*?"},
    {SYNTAX_PERL, "()*", "{}"},
    {SYNTAX_PERL, "(?=a)+b", "!!ab"},
    // Anchors on every branch come off; the empty text at a record's end.
    {SYNTAX_EXTENDED, "^a|^b", "^a|b"},
    {SYNTAX_EXTENDED, "(^a|^b)c", "^{a|b}c"},
    {SYNTAX_EXTENDED, "a$|b$", "a|b$"},
    {SYNTAX_BASIC, "a^b$c", "a\\^b\\$c"},
    {SYNTAX_BASIC, "^*", "^\\*"},
    {SYNTAX_EXTENDED, "^$", "^$"},
    {SYNTAX_EXTENDED, "a*$", "(a*!.)|!!(.!.)"},
    {SYNTAX_PERL, "(?!a)", "!a|!!(.!.)"},
    {SYNTAX_EXTENDED, "a*", "a*"},
    // Sets in the C locale, written to mean the same lowercased.
    {SYNTAX_EXTENDED, "[A-z]", "[A-Z[-`a-z]"},
    {SYNTAX_EXTENDED, "[]a]", "[\\]a]"},
    {SYNTAX_EXTENDED, "[^]a]", "[^\\]a]"},
    {SYNTAX_EXTENDED, "[a-]", "[\\-a]"},
    {SYNTAX_EXTENDED, "[\\^]", "[\\\\\\^]"},
    {SYNTAX_EXTENDED, "[X-a]", "[X-Z[-`a]"},
    {SYNTAX_EXTENDED, "[Z-a]", "[Z[-`a]"},
    {SYNTAX_EXTENDED, "[[:digit:]]", "[0-9]"},
    {SYNTAX_EXTENDED, "[[:alpha:][:digit:]]", "[0-9A-Za-z]"},
    {SYNTAX_EXTENDED, "[[:xdigit:]]", "[0-9A-Fa-f]"},
    {SYNTAX_EXTENDED, "[[:punct:]]", "[!-/:-@[-`{-~]"},
    {SYNTAX_EXTENDED, "\\w\\W", "[0-9A-Z_a-z][^0-9A-Z_a-z]"},
    {SYNTAX_PERL, "\\d\\D", "[0-9][^0-9]"},
    {SYNTAX_PERL, "[\\d_]", "[0-9_]"},
    {SYNTAX_PERL, "[^\\W]", "[^\x01-/:-@[-^`{-\xff]"},
    {SYNTAX_PERL, "\\x41\\t\\x{7e}", "A\t~"},
    {SYNTAX_PERL, "[\\x5d]", "\\]"},
    {SYNTAX_PERL, "\\Qa.b\\E+", "a\\.b+"},
    // Every special byte of the dialect stands behind a backslash; letters
    // and digits never do.
    {SYNTAX_EXTENDED, "\\{\\}!\\|\\(\\)\\[]\\.\\*\\+\\?\\\\",
     "\\{\\}\\!\\|\\(\\)\\[\\]\\.\\*\\+\\?\\\\"},
    {SYNTAX_BASIC, "{}|()+?", "\\{\\}\\|\\(\\)\\+\\?"},
    {SYNTAX_EXTENDED, "a)", "a\\)"},
    {SYNTAX_EXTENDED, "a{x}", "a\\{x\\}"},
    {SYNTAX_PERL, "a{,2}", "a\\{,2\\}"},
    {SYNTAX_PERL, "\\$\\^", "\\$\\^"},
    // Perl's look-aheads are negations; a leading (?i) is reported.
    {SYNTAX_PERL, "a(?=b)", "a!!b"},
    {SYNTAX_PERL, "a(?!bc)", "a!(bc)"},
    {SYNTAX_PERL, "(?i)Ab", "Ab"},
    {SYNTAX_PERL, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, TranslateText, ::testing::ValuesIn(kTextCases));

TEST(Translate, ReportsALeadingIgnoreCase) {
  TranslateResult result;
  ASSERT_EQ(pattern::Translate("(?i)ab", SYNTAX_PERL, &result), pattern::TRANSLATE_OK);
  EXPECT_TRUE(result.m_bIgnoreCase);
  ASSERT_EQ(pattern::Translate("ab", SYNTAX_PERL, &result), pattern::TRANSLATE_OK);
  EXPECT_FALSE(result.m_bIgnoreCase);
}

TEST(Translate, PassesTheDialectOn) {
  TranslateResult result;
  ASSERT_EQ(pattern::Translate("{a|b}\\0", pattern::SYNTAX_DIALECT, &result),
            pattern::TRANSLATE_OK);
  EXPECT_EQ(result.m_Text, "{a|b}\\0");
}

// ---------------------------------------------------------------------------
// Refusals

struct ErrorCase {
  Syntax syntax;
  const char* szSource;
  TranslateError nError;
  std::int64_t nOffset;
  const char* szConstruct;
};

class TranslateError_ : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(TranslateError_, NamesTheConstructAndWhere) {
  const ErrorCase& c = GetParam();
  TranslateResult result;
  EXPECT_EQ(pattern::Translate(c.szSource, c.syntax, &result), c.nError)
      << c.szSource << " gave " << result.m_Text << " " << pattern::FormatTranslateError(result);
  EXPECT_EQ(result.m_nError, c.nError);
  EXPECT_EQ(result.m_nErrorOffset, c.nOffset) << c.szSource;
  EXPECT_EQ(result.m_Construct, c.szConstruct) << c.szSource;
  EXPECT_TRUE(result.m_Text.empty());
}

const ErrorCase kErrorCases[] = {
    // What the dialect cannot say.
    {SYNTAX_EXTENDED, "\\<GNU\\>", pattern::TRANSLATE_WORD_EDGE, 0, "\\<"},
    {SYNTAX_BASIC, "a\\bc", pattern::TRANSLATE_WORD_EDGE, 1, "\\b"},
    {SYNTAX_PERL, "a\\B", pattern::TRANSLATE_WORD_EDGE, 1, "\\B"},
    {SYNTAX_PERL, "(?<=a)b", pattern::TRANSLATE_LOOK_BEHIND, 0, "(?<="},
    {SYNTAX_PERL, "x(?<!a)b", pattern::TRANSLATE_LOOK_BEHIND, 1, "(?<!"},
    {SYNTAX_PERL, "a++", pattern::TRANSLATE_POSSESSIVE, 1, "++"},
    {SYNTAX_PERL, "a{2}+", pattern::TRANSLATE_POSSESSIVE, 1, "{2}+"},
    {SYNTAX_PERL, "(?>a)", pattern::TRANSLATE_POSSESSIVE, 0, "(?>"},
    {SYNTAX_EXTENDED, "[[=a=]]", pattern::TRANSLATE_COLLATING, 1, "[="},
    {SYNTAX_BASIC, "[[.-.]]", pattern::TRANSLATE_COLLATING, 1, "[."},
    {SYNTAX_EXTENDED, "^a|b", pattern::TRANSLATE_INNER_ANCHOR, 0, "^"},
    {SYNTAX_EXTENDED, "a^b", pattern::TRANSLATE_INNER_ANCHOR, 1, "^"},
    {SYNTAX_EXTENDED, "(^|x)a", pattern::TRANSLATE_INNER_ANCHOR, 1, "^"},
    {SYNTAX_EXTENDED, "a$b", pattern::TRANSLATE_INNER_ANCHOR, 1, "$"},
    {SYNTAX_PERL, "a(?=$)", pattern::TRANSLATE_INNER_ANCHOR, 4, "$"},
    {SYNTAX_EXTENDED, "x^*", pattern::TRANSLATE_INNER_ANCHOR, 1, "^"},
    {SYNTAX_PERL, "\\Ga", pattern::TRANSLATE_UNSUPPORTED, 0, "\\G"},
    {SYNTAX_PERL, "a(?i)b", pattern::TRANSLATE_UNSUPPORTED, 1, "(?i)"},
    {SYNTAX_PERL, "\\p{L}", pattern::TRANSLATE_UNSUPPORTED, 0, "\\p"},
    {SYNTAX_PERL, "\\x00", pattern::TRANSLATE_NUL_BYTE, 0, "\\x00"},
    {SYNTAX_BASIC, "a\\`", pattern::TRANSLATE_UNSUPPORTED, 1, "\\`"},
    // Back-references the dialect would read differently.
    {SYNTAX_PERL, "(a)|b\\1", pattern::TRANSLATE_UNSET_BACKREF, 5, "\\1"},
    {SYNTAX_EXTENDED, "(a)?\\1", pattern::TRANSLATE_UNSET_BACKREF, 4, "\\1"},
    {SYNTAX_EXTENDED, "(a|b)*\\1", pattern::TRANSLATE_UNSET_BACKREF, 6, "\\1"},
    {SYNTAX_PERL, "(a){1,3}\\1", pattern::TRANSLATE_VARYING_BACKREF, 8, "\\1"},
    {SYNTAX_PERL, "(a\\1)", pattern::TRANSLATE_UNSET_BACKREF, 2, "\\1"},
    {SYNTAX_PERL, "\\1(a)", pattern::TRANSLATE_UNSET_BACKREF, 0, "\\1"},
    {SYNTAX_PERL, "(?!(a))\\1", pattern::TRANSLATE_UNSET_BACKREF, 7, "\\1"},
    {SYNTAX_PERL, "(?=(a))\\1", pattern::TRANSLATE_UNSET_BACKREF, 7, "\\1"},
    {SYNTAX_PERL, "(a){0}\\1", pattern::TRANSLATE_UNSET_BACKREF, 6, "\\1"},
    // GNU's matcher misreads back-references beside these repeats.
    {SYNTAX_EXTENDED, "(a|b){2}\\1", pattern::TRANSLATE_GNU_BACKREF, 8, "\\1"},
    {SYNTAX_BASIC, "\\(a*\\)*x\\|\\(b\\)\\2", pattern::TRANSLATE_GNU_BACKREF, 15, "\\2"},
    {SYNTAX_PERL, "(a)\\2", pattern::TRANSLATE_NO_SUCH_GROUP, 3, "\\2"},
    {SYNTAX_EXTENDED, "\\1(a)", pattern::TRANSLATE_NO_SUCH_GROUP, 0, "\\1"},
    {SYNTAX_EXTENDED, "(a)|b\\1", pattern::TRANSLATE_NO_SUCH_GROUP, 5, "\\1"},
    {SYNTAX_BASIC, "\\(a\\1\\)", pattern::TRANSLATE_NO_SUCH_GROUP, 3, "\\1"},
    // Perl tries a path that matches empty before one that consumes.
    {SYNTAX_PERL, "(?:a|(?=b)|c)*", pattern::TRANSLATE_EMPTY_FIRST, 13, "*"},
    {SYNTAX_PERL, "(?:(?=b)|a)?", pattern::TRANSLATE_EMPTY_FIRST, 11, "?"},
    {SYNTAX_PERL, "(a*)\\1*?", pattern::TRANSLATE_EMPTY_LOOP, 6, "*?"},
    // Not valid in the source syntax, or past the limits.
    {SYNTAX_EXTENDED, "(a", pattern::TRANSLATE_UNCLOSED_GROUP, 0, "("},
    {SYNTAX_BASIC, "a\\)", pattern::TRANSLATE_BAD_SYNTAX, 1, "\\)"},
    {SYNTAX_PERL, "a)", pattern::TRANSLATE_BAD_SYNTAX, 1, ")"},
    {SYNTAX_EXTENDED, "[a", pattern::TRANSLATE_UNCLOSED_SET, 0, "["},
    {SYNTAX_EXTENDED, "[z-a]", pattern::TRANSLATE_BAD_RANGE, 1, "z-a"},
    {SYNTAX_EXTENDED, "[a-c-e]", pattern::TRANSLATE_BAD_RANGE, 4, "-"},
    {SYNTAX_PERL, "[\\d-z]", pattern::TRANSLATE_BAD_RANGE, 1, "\\d-"},
    {SYNTAX_EXTENDED, "[[:foo:]]", pattern::TRANSLATE_BAD_SYNTAX, 1, "[:foo:]"},
    {SYNTAX_EXTENDED, "a{2,1}", pattern::TRANSLATE_BAD_COUNT, 1, "{2,1}"},
    {SYNTAX_EXTENDED, "a{32768}", pattern::TRANSLATE_BAD_COUNT, 1, "{32768}"},
    {SYNTAX_BASIC, "a\\{1", pattern::TRANSLATE_BAD_COUNT, 1, "\\{"},
    {SYNTAX_EXTENDED, "*a", pattern::TRANSLATE_BAD_REPEAT, 0, "*"},
    {SYNTAX_PERL, "a**", pattern::TRANSLATE_BAD_REPEAT, 2, "*"},
    {SYNTAX_BASIC, "\\{1\\}a", pattern::TRANSLATE_BAD_REPEAT, 0, "\\{"},
    {SYNTAX_EXTENDED, "\\d", pattern::TRANSLATE_BAD_ESCAPE, 0, "\\d"},
    {SYNTAX_PERL, "\\i", pattern::TRANSLATE_BAD_ESCAPE, 0, "\\i"},
    {SYNTAX_PERL, "a\\", pattern::TRANSLATE_BAD_ESCAPE, 1, "\\"},
    {SYNTAX_EXTENDED, "((a{1000}){1000}){1000}", pattern::TRANSLATE_TOO_LARGE, 10, "{1000}"},
    {SYNTAX_EXTENDED, "a{1,1002}", pattern::TRANSLATE_TOO_DEEP, 1, "{1,1002}"},
    // Within the translator's own limits, past the compiler's.
    {SYNTAX_EXTENDED, "((((a{1,999}))))", pattern::TRANSLATE_TOO_DEEP, 0, "((((a{1,999}))))"},
};

INSTANTIATE_TEST_SUITE_P(Table, TranslateError_, ::testing::ValuesIn(kErrorCases));

TEST(Translate, RefusesNestingPastTheCompilersDepth) {
  const std::string deep = std::string(1200, '(') + "a" + std::string(1200, ')');
  TranslateResult result;
  EXPECT_EQ(pattern::Translate(deep, SYNTAX_EXTENDED, &result), pattern::TRANSLATE_TOO_DEEP);
  // Within the source's nesting limit, the written parentheses still pass
  // the compiler's.
  const std::string nested = std::string(600, '(') + "a|b" + std::string(600, ')') + "+";
  EXPECT_EQ(pattern::Translate(nested, SYNTAX_PERL, &result), pattern::TRANSLATE_OK);
  const std::string quantified = "a" + std::string(2000, '*');
  EXPECT_EQ(pattern::Translate(quantified, SYNTAX_EXTENDED, &result), pattern::TRANSLATE_TOO_DEEP);
}

TEST(Translate, FormatsAnError) {
  TranslateResult result;
  pattern::Translate("ab\\bc", SYNTAX_PERL, &result);
  EXPECT_EQ(pattern::FormatTranslateError(result),
            "'\\b' at byte 2: word edges have no form in the dialect");
  EXPECT_STREQ(pattern::GetTranslateErrorName(result.m_nError), "TRANSLATE_WORD_EDGE");
}

TEST(Translate, LeavesEdgesAtTheEndsToACallerThatAsks) {
  TranslateResult result;
  ASSERT_EQ(pattern::Translate("\\<foo\\>|\\<bar\\>", SYNTAX_EXTENDED, &result,
                               pattern::TRANSLATE_EDGES_TO_CALLER),
            pattern::TRANSLATE_OK);
  EXPECT_EQ(result.m_Text, "(foo)|(bar)");
  EXPECT_EQ(result.m_nLeadingEdge, pattern::EDGE_WORD_START);
  EXPECT_EQ(result.m_nTrailingEdge, pattern::EDGE_WORD_END);
  ASSERT_EQ(pattern::Translate("^\\bfoo", SYNTAX_PERL, &result, pattern::TRANSLATE_EDGES_TO_CALLER),
            pattern::TRANSLATE_OK);
  EXPECT_EQ(result.m_Text, "^foo");
  EXPECT_EQ(result.m_nLeadingEdge, pattern::EDGE_BOUNDARY);
  EXPECT_EQ(result.m_nTrailingEdge, pattern::EDGE_NONE);
  // Edges that do not stand at both ends of every branch are still refused.
  EXPECT_EQ(
      pattern::Translate("\\bfoo|bar", SYNTAX_PERL, &result, pattern::TRANSLATE_EDGES_TO_CALLER),
      pattern::TRANSLATE_WORD_EDGE);
  EXPECT_EQ(pattern::Translate("a\\bb", SYNTAX_PERL, &result, pattern::TRANSLATE_EDGES_TO_CALLER),
            pattern::TRANSLATE_WORD_EDGE);
  EXPECT_EQ(pattern::Translate("\\Bfoo", SYNTAX_PERL, &result, pattern::TRANSLATE_EDGES_TO_CALLER),
            pattern::TRANSLATE_WORD_EDGE);
}

TEST(Translate, RunsOutOfMemoryWithAStatus) {
  // Each allocation the call makes fails in turn; the call then reports it
  // and throws nothing.
  bool bSucceeded = false;
  for (long nAllowed = 0; !bSucceeded; ++nAllowed) {
    TranslateResult result;
    g_nAllocationsLeft = nAllowed;
    const TranslateError nError =
        pattern::Translate("((a|b){2}[[:alpha:]]+\\2|x*)$", SYNTAX_PERL, &result);
    g_nAllocationsLeft = -1;
    bSucceeded = nError == pattern::TRANSLATE_OK;
    if (!bSucceeded) {
      ASSERT_EQ(nError, pattern::TRANSLATE_OUT_OF_MEMORY) << nAllowed;
      EXPECT_TRUE(result.m_Text.empty());
    }
    ASSERT_LT(nAllowed, 100000);
  }
}

// ---------------------------------------------------------------------------
// Groups

// The bounds of source group nGroup after matching result's text with text,
// as "start-end", or "unset".
std::string SourceGroup(const TranslateResult& result, const std::string& text,
                        std::uint32_t nGroup) {
  pattern::CPattern compiled;
  if (compiled.Parse(result.m_Text, true) != pattern::PARSE_OK) return "no program";
  pattern::CMatchContext context;
  if (!compiled.Match(text, &context)) return "no match";
  const char* szStart = nullptr;
  const char* szEnd = nullptr;
  if (!pattern::GetSourceGroup(result, context, nGroup, &szStart, &szEnd)) return "unset";
  return std::to_string(szStart - text.c_str()) + "-" + std::to_string(szEnd - text.c_str());
}

TEST(TranslateGroups, MapsEachSourceGroupToItsCopies) {
  TranslateResult result;
  ASSERT_EQ(pattern::Translate("(a)(b(c)){2}", SYNTAX_EXTENDED, &result), pattern::TRANSLATE_OK);
  ASSERT_EQ(result.m_Groups.size(), 3u);
  EXPECT_EQ(result.m_Groups[0], (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(result.m_Groups[1], (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(result.m_Groups[2], (std::vector<std::uint32_t>{2, 4}));
  EXPECT_EQ(SourceGroup(result, "xabcbc", 2), "4-6");
  EXPECT_EQ(SourceGroup(result, "xabcbc", 3), "5-6");
}

TEST(TranslateGroups, ReportsTheLastCopyThatTookPart) {
  TranslateResult result;
  ASSERT_EQ(pattern::Translate("(a|b){1,3}c", SYNTAX_PERL, &result), pattern::TRANSLATE_OK);
  EXPECT_EQ(result.m_Groups[0].size(), 3u);
  EXPECT_EQ(SourceGroup(result, "abc", 1), "1-2");
  EXPECT_EQ(SourceGroup(result, "bac", 1), "1-2");
  EXPECT_EQ(SourceGroup(result, "ac", 1), "0-1");
  EXPECT_EQ(SourceGroup(result, "abac", 1), "2-3");
  ASSERT_EQ(pattern::Translate("(x)|(y)", SYNTAX_PERL, &result), pattern::TRANSLATE_OK);
  EXPECT_EQ(SourceGroup(result, "y", 1), "unset");
  EXPECT_EQ(SourceGroup(result, "y", 2), "0-1");
}

TEST(TranslateGroups, LeavesANegativeLookAheadsGroupsUnset) {
  // (?!(a)b) fails its operand after (a) matched; PCRE then has group 1
  // unset, and so does the translation.
  TranslateResult result;
  ASSERT_EQ(pattern::Translate("(?!(a)b)(a)", SYNTAX_PERL, &result), pattern::TRANSLATE_OK);
  EXPECT_EQ(result.m_Groups[0].size(), 0u);
  EXPECT_EQ(SourceGroup(result, "ac", 1), "unset");
  EXPECT_EQ(SourceGroup(result, "ac", 2), "0-1");
  // A back-reference inside the look-ahead still finds its group.
  ASSERT_EQ(pattern::Translate("(?!(a)\\1)(a)", SYNTAX_PERL, &result), pattern::TRANSLATE_OK);
  EXPECT_EQ(result.m_Text, "!({a}\\0){a}");
  EXPECT_EQ(SourceGroup(result, "aa", 1), "unset");
  EXPECT_EQ(SourceGroup(result, "aa", 2), "1-2");
  // A path that the negation's failure ended leaves no bounds behind either.
  ASSERT_EQ(pattern::Translate("(?:(?!(a)\\1)x|a)", SYNTAX_PERL, &result), pattern::TRANSLATE_OK);
  EXPECT_EQ(SourceGroup(result, "aa", 1), "unset");
}

// ---------------------------------------------------------------------------
// Beside grep: the harness

TEST(GrepHarness, ReadsWhatGrepSelectsAndFinds) {
  const std::vector<std::string> lines = {"a", "b", "ab", "bab"};
  EXPECT_EQ(GrepSelects(SYNTAX_EXTENDED, "b", lines, false), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(GrepSelects(SYNTAX_EXTENDED, "B", lines, true), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(GrepSelects(SYNTAX_EXTENDED, "(", lines, false), (std::vector<int>{-1}));
  EXPECT_EQ(GrepMatches("b", lines),
            (std::vector<Bounds>{{1, 0, 1}, {2, 1, 2}, {3, 0, 1}, {3, 2, 3}}));
  TranslateResult result;
  ASSERT_EQ(pattern::Translate("b", SYNTAX_PERL, &result), pattern::TRANSLATE_OK);
  EXPECT_EQ(DialectMatches(result, lines), GrepMatches("b", lines));
}

// ---------------------------------------------------------------------------
// Beside grep: tables

// Lines for the tables: each pattern is run over all of them.
const std::vector<std::string>& TableLines() {
  static const std::vector<std::string> lines = {
      "",           "a",         "b",    "ab",          "ba",   "abc",
      "aab",        "abab",      "aaa",  "bbb",         "caab", "abcabc",
      "xyz",        "foo bar",   "Foo",  "FOO BAR",     "a-b",  "a.b",
      "a*b",        "[x]",       "a{2}", "tab\there",   "1234", "a1b2",
      "error fail", "errorfail", "_w_",  "AbC",         "a\\b", "x^y",
      "$5",         "((a))",     "end.", "zZ[\\]^_`aA", "C++",  "!= NULL",
      "memcpy (",   "x+y=z",     "q?",   "a|b",         "   ",  "\x7f\x80\xe9\xff",
  };
  return lines;
}

struct CompareCase {
  Syntax syntax;
  const char* szSource;
};

class TranslateBesideGrep : public ::testing::TestWithParam<CompareCase> {};

// The table's comparisons, with and without case; grep's own faults are
// told, not failed.
void ExpectSameAsGrep(const CompareCase& c, bool bIgnoreCase) {
  Tally tally;
  EXPECT_EQ(CompareWithGrep(c.syntax, c.szSource, TableLines(), bIgnoreCase, &tally), "");
  for (const std::string& refusal : tally.refused) ADD_FAILURE() << "refused " << refusal;
  for (const std::string& fault : tally.grepFaults)
    std::cout << "grep's PCRE2 errs: " << fault << "\n";
}

TEST_P(TranslateBesideGrep, SelectsWhatGrepSelects) {
  ExpectSameAsGrep(GetParam(), false);
}

TEST_P(TranslateBesideGrep, SelectsWhatGrepSelectsIgnoringCase) {
  ExpectSameAsGrep(GetParam(), true);
}

const CompareCase kCompareCases[] = {
    {SYNTAX_BASIC, "ab"},
    {SYNTAX_BASIC, "error\\|fail"},
    {SYNTAX_BASIC, "a\\(b\\|c\\)"},
    {SYNTAX_BASIC, "\\(a\\)\\1"},
    {SYNTAX_BASIC, "\\(ab\\)\\1\\{2\\}"},
    {SYNTAX_BASIC, "a\\{2\\}"},
    {SYNTAX_BASIC, "a\\{1,2\\}b"},
    {SYNTAX_BASIC, "^a*b"},
    {SYNTAX_BASIC, "*a"},
    {SYNTAX_BASIC, "^*"},
    {SYNTAX_BASIC, "a\\+b\\?"},
    {SYNTAX_BASIC, "C++"},
    {SYNTAX_BASIC, "x^y"},
    {SYNTAX_BASIC, "$5"},
    {SYNTAX_BASIC, "a$"},
    {SYNTAX_BASIC, "\\(^a\\|^b\\)c"},
    {SYNTAX_BASIC, "[[:upper:]][[:lower:]]"},
    {SYNTAX_BASIC, "[^[:alnum:] ]"},
    {SYNTAX_BASIC, "a\\.b"},
    {SYNTAX_BASIC, "[]x[]"},
    {SYNTAX_BASIC, "\\w\\W"},
    {SYNTAX_BASIC, "\\s"},
    {SYNTAX_BASIC, "x*$"},
    {SYNTAX_EXTENDED, "error|fail"},
    {SYNTAX_EXTENDED, "[a-z]{2,}"},
    {SYNTAX_EXTENDED, "(a|b)+c"},
    {SYNTAX_EXTENDED, "(a|ab)(c|bcd)"},
    {SYNTAX_EXTENDED, "(a|b)\\1"},
    {SYNTAX_EXTENDED, "(a|b)+\\1"},
    {SYNTAX_EXTENDED, "(a*)+$"},
    {SYNTAX_EXTENDED, "(a*)*b"},
    {SYNTAX_EXTENDED, "(a?b?)+c"},
    {SYNTAX_EXTENDED, "a+?"},
    {SYNTAX_EXTENDED, "(|a)b"},
    {SYNTAX_EXTENDED, "(a|)+b"},
    {SYNTAX_EXTENDED, "a{0}b"},
    {SYNTAX_EXTENDED, "a{,2}b"},
    {SYNTAX_EXTENDED, "^(ab|a)$"},
    {SYNTAX_EXTENDED, "^a|^b"},
    {SYNTAX_EXTENDED, "a$|c$"},
    {SYNTAX_EXTENDED, "[A-z]"},
    {SYNTAX_EXTENDED, "[^a-z]"},
    {SYNTAX_EXTENDED, "[]a-]"},
    {SYNTAX_EXTENDED, "[\\]"},
    {SYNTAX_EXTENDED, "[[:punct:]]+"},
    {SYNTAX_EXTENDED, "[[:space:]]"},
    {SYNTAX_EXTENDED, "[[:cntrl:][:digit:]]"},
    {SYNTAX_EXTENDED, "[\x80-\xff]"},
    {SYNTAX_EXTENDED, "\\{\\}\\(\\)"},
    {SYNTAX_EXTENDED, "a)"},
    {SYNTAX_EXTENDED, "a{x"},
    {SYNTAX_EXTENDED, "!= NULL"},
    {SYNTAX_EXTENDED, "C\\+\\+"},
    {SYNTAX_EXTENDED, "x*"},
    {SYNTAX_EXTENDED, "$"},
    {SYNTAX_EXTENDED, "()"},
    {SYNTAX_PERL, "error|fail"},
    {SYNTAX_PERL, "\\d+"},
    {SYNTAX_PERL, "\\w+\\s\\w+"},
    {SYNTAX_PERL, "[\\w.]+"},
    {SYNTAX_PERL, "(a|ab)(c|bcd)"},
    {SYNTAX_PERL, "a+?b"},
    {SYNTAX_PERL, "(a|b)*?c"},
    {SYNTAX_PERL, "a{2,3}?"},
    {SYNTAX_PERL, "(?:ab)+"},
    {SYNTAX_PERL, "(\\w)\\1"},
    {SYNTAX_PERL, "(a)(?:b\\1)+"},
    {SYNTAX_PERL, "a(?=b)"},
    {SYNTAX_PERL, "a(?!b)"},
    {SYNTAX_PERL, "(?!a)\\w"},
    {SYNTAX_PERL, "(?!.)"},
    {SYNTAX_PERL, "(?=a)*b"},
    // PCRE2 10.42's start optimisations miss "ab" here.
    {SYNTAX_PERL, "(?=a)(.)?a"},
    {SYNTAX_PERL, "(a?)?b"},
    {SYNTAX_PERL, "(a|)*b"},
    {SYNTAX_PERL, "(?:a?b?)*c"},
    {SYNTAX_PERL, "(a?|b)?"},
    {SYNTAX_PERL, "^(a?|b)?"},
    {SYNTAX_PERL, "(|a)b"},
    // A greedy loop whose operand tries the empty text first leaves at once.
    {SYNTAX_PERL, "(?:|a)*b"},
    {SYNTAX_PERL, "(|a)+b"},
    {SYNTAX_PERL, "c(|ab|)*"},
    {SYNTAX_PERL, "()*\\1a"},
    {SYNTAX_PERL, "(?!b)+?a"},
    {SYNTAX_PERL, "(a||b)c"},
    {SYNTAX_PERL, "(?i)foo"},
    {SYNTAX_PERL, "[^\\W\\d]+"},
    {SYNTAX_PERL, "[[:^alpha:]]"},
    {SYNTAX_PERL, "\\x41|\\x{62}"},
    {SYNTAX_PERL, "\\t"},
    {SYNTAX_PERL, "\\Q.*\\E"},
    {SYNTAX_PERL, "a{,2}"},
    {SYNTAX_PERL, "x*$"},
    {SYNTAX_PERL, "\\Aa|\\Ab"},
    {SYNTAX_PERL, "^$"},
    {SYNTAX_PERL, "\\$\\d"},
};

INSTANTIATE_TEST_SUITE_P(Table, TranslateBesideGrep, ::testing::ValuesIn(kCompareCases));

// ---------------------------------------------------------------------------
// Beside grep: random patterns

class TranslateRandomly : public ::testing::TestWithParam<Syntax> {};

TEST_P(TranslateRandomly, AcceptedPatternsSelectWhatGrepSelects) {
  const Syntax syntax = GetParam();
  PatternGenerator generator(syntax, 20240601u + static_cast<unsigned>(syntax));
  const std::vector<std::string> lines = RandomLines(7u + static_cast<unsigned>(syntax), 30);
  std::set<std::string> seen;
  Tally tally;
  std::vector<std::string> differences;
  int nCompared = 0;
  while (seen.size() < 300) {
    const std::string source = generator.Pattern();
    if (!seen.insert(source).second) continue;
    const std::size_t nRefused = tally.refused.size();
    const std::string difference = CompareWithGrep(syntax, source, lines, false, &tally);
    if (!difference.empty()) differences.push_back(difference);
    nCompared += tally.refused.size() == nRefused;
  }
  std::cout << GrepFlag(syntax) << ": " << nCompared << " of " << seen.size()
            << " patterns compared with grep, " << tally.refused.size() << " refused:\n";
  for (const std::string& refusal : tally.refused) std::cout << "  " << refusal << "\n";
  std::cout << tally.grepFaults.size() << " where grep's PCRE2 errs:\n";
  for (const std::string& fault : tally.grepFaults) std::cout << "  " << fault << "\n";
  for (const std::string& difference : differences) ADD_FAILURE() << difference;
}

INSTANTIATE_TEST_SUITE_P(Syntaxes, TranslateRandomly,
                         ::testing::Values(SYNTAX_BASIC, SYNTAX_EXTENDED, SYNTAX_PERL),
                         [](const ::testing::TestParamInfo<Syntax>& info) {
                           return std::string(GrepFlag(info.param) + 1);
                         });

}  // namespace
