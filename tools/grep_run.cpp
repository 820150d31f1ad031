/*
 * Runs the tool from its arguments to its exit status. RunGrep parses the command line, reports
 * what was wrong with it, and otherwise hands the options to Run. Run collects the pattern texts,
 * translates them, compiles them into one matcher and then either prints the programs or searches
 * the operands with a CRun. Results go through the caller's output buffer and messages to pErrors,
 * so RunGrep flushes the buffer before it settles the status.
 */
#include "tools/grep_run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "pattern/listing.h"
#include "pattern/version.h"
#include "tools/grep_options.h"
#include "tools/line_printer.h"
#include "tools/parallel_run.h"
#include "tools/pattern_error.h"
#include "tools/pattern_sources.h"
#include "tools/pattern_warnings.h"
#include "tools/record_matcher.h"

namespace pattern_grep {
namespace {

// What --dump and --dump-plan print before the program of a translated
// pattern: the text it compiles to, and what else the translation asks.
std::string TranslationLine(const DialectPattern& pattern) {
  std::string line = "translation: " + pattern.text;
  if (pattern.bIgnoreCase) line += " (ignoring case)";
  if (pattern.bWordStart) line += " (after no word byte)";
  return line + "\n";
}

// Compiles every pattern into the matcher, with the warnings for the
// dialect's own. False, with the message written, for the first that does
// not compile.
bool AddPatterns(const GrepOptions& options, const std::vector<DialectPattern>& patterns,
                 CRecordMatcher& matcher, std::FILE* pErrors) {
  // -F leaves the syntax at SYNTAX_DIALECT as well, so bFixed has to be tested too. Otherwise
  // plain strings would get hints and warnings meant for patterns.
  const bool bDialect = options.syntax == pattern::SYNTAX_DIALECT && !options.bFixed;
  for (const DialectPattern& pattern : patterns) {
    PatternError error;
    if (!matcher.AddPattern(pattern.text, &error, {pattern.bIgnoreCase, pattern.bTranslated})) {
      const std::string mend = bDialect ? PatternMend(pattern.text, error) : "";
      std::fprintf(pErrors, "pattern-grep: %s",
                   FormatPatternError(pattern.text, error, mend).c_str());
      return false;
    }
    if (!bDialect) continue;
    for (const std::string& warning : PatternWarnings(pattern.text, options.bIgnoreCase))
      std::fprintf(pErrors, "pattern-grep: warning: %s\n", warning.c_str());
  }
  return true;
}

int Run(const GrepOptions& options, COutputBuffer& out, std::FILE* pErrors) {
  if (options.bVersion) {
    out.Write(std::string("pattern-grep ") + PATTERN_VERSION_STRING + "\n");
    return kExitSelected;
  }
  if (options.bHelp) {
    out.Write(HelpText(), std::strlen(HelpText()));
    return kExitSelected;
  }
  std::vector<std::string> sources;
  std::string error;
  if (!CollectPatterns(options, sources, error)) {
    std::fprintf(pErrors, "pattern-grep: %s\n", error.c_str());
    return kExitTrouble;
  }
  std::vector<DialectPattern> patterns;
  if (!TranslatePatterns(options, sources, patterns, error)) {
    std::fprintf(pErrors, "pattern-grep: %s", error.c_str());
    return kExitTrouble;
  }
  // The word-start demand is a setting of the whole matcher: one pattern that makes it is enough.
  // Translation must therefore be finished before the matcher is built.
  const bool bWordStart = std::any_of(patterns.begin(), patterns.end(),
                                      [](const DialectPattern& p) { return p.bWordStart; });
  CRecordMatcher matcher(
      {options.bIgnoreCase, options.bFixed, options.bWord, options.bLine, bWordStart});
  matcher.SetLimits(options.steps, options.stack);
  if (!AddPatterns(options, patterns, matcher, pErrors)) return kExitTrouble;
  // Failure here is raised as an exception so that it ends in RunGrep's out-of-memory message like
  // a failed allocation.
  if (!matcher.CompilePatterns()) throw std::bad_alloc();
  if (options.bDump || options.bDumpPlan) {
    // Program i belongs to patterns[i] because AddPatterns adds them in order and gives up at the
    // first failure. With both dump options, --dump decides the format.
    for (std::size_t i = 0; i < matcher.PatternCount(); ++i) {
      if (i > 0) out.Put('\n');
      if (patterns[i].bTranslated) out.Write(TranslationLine(patterns[i]));
      out.Write(options.bDump ? pattern::FormatListing(matcher.Program(i))
                              : pattern::FormatPlan(matcher.Program(i)));
    }
    return kExitSelected;
  }
  // As in grep, no input is read where no record can be selected: with
  // -m 0, with no pattern at all, and with one empty pattern inverted.
  const bool bOneEmpty = sources.size() == 1 && sources[0].empty();
  const bool bNothingSelectable =
      options.nMaxCount == 0 || (sources.empty() && !options.bInvert) ||
      (bOneEmpty && options.bInvert && !options.bLine && !options.bWord);
  // -L still has to go on, because files without a selected record are what it lists.
  if (bNothingSelectable && options.listFiles != ListFiles::kNonMatching) return kExitNoneSelected;
  const char* szTerm = std::getenv("TERM");
  // kAlways skips the terminal and TERM tests. kAuto asks about the descriptor that out writes to,
  // and an unset TERM counts like "dumb".
  const bool bColor = options.color == ColorWhen::kAlways ||
                      (options.color == ColorWhen::kAuto && isatty(out.Descriptor()) &&
                       szTerm != nullptr && std::strcmp(szTerm, "dumb") != 0);
  GrepColors colors;
  const char* szLegacy = std::getenv("GREP_COLOR");
  if (bColor && ReadGrepColors(szLegacy, std::getenv("GREP_COLORS"), colors))
    std::fprintf(pErrors,
                 "pattern-grep: warning: GREP_COLOR='%s' is deprecated; use GREP_COLORS='mt=%s'\n",
                 szLegacy, szLegacy);
  // Takes a pointer to colors, which is declared earlier and so outlives run; null means no
  // colour.
  CRun run(options, matcher, out, bColor ? &colors : nullptr, pErrors, ThreadCount(options));
  if (options.files.empty()) {
    run.SearchOperand(options.bRecursive ? "." : "-", true);
  } else {
    for (const std::string& name : options.files)
      if (!run.SearchOperand(name)) break;
  }
  // Reached even when an operand broke off the loop, and the status is read after it.
  run.Finish();
  return run.ExitStatus();
}

}  // namespace

int RunGrep(int argc, const char* const* argv, COutputBuffer& out, std::FILE* pErrors) {
  GrepOptions options;
  std::string error;
  const ParseOutcome nOutcome = ParseArguments(argc, argv, options, error);
  if (nOutcome != ParseOutcome::kRun) {
    // error is empty when getopt_long has already written its message, or when just the pattern is
    // missing.
    if (!error.empty()) std::fprintf(pErrors, "pattern-grep: %s\n", error.c_str());
    if (nOutcome == ParseOutcome::kUsage)
      std::fprintf(pErrors, "%sTry 'pattern-grep --help' for more information.\n", UsageLine());
    return kExitTrouble;
  }
  int nStatus = kExitTrouble;
  try {
    nStatus = Run(options, out, pErrors);
  } catch (const std::bad_alloc&) {
    // Puts the output gathered so far ahead of the message.
    out.Flush();
    std::fputs("pattern-grep: out of memory\n", pErrors);
    nStatus = kExitTrouble;
  }
  // A failed write replaces the status, even if records were selected, and a closed pipe does so
  // without a message.
  if (!out.Flush()) {
    // A reader that has gone away, as head does, wants no more output and
    // no message either.
    if (out.Error() != EPIPE)
      std::fprintf(pErrors, "pattern-grep: write error: %s\n", std::strerror(out.Error()));
    return kExitTrouble;
  }
  return nStatus;
}

}  // namespace pattern_grep
