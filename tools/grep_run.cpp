#include "tools/grep_run.h"

#include <unistd.h>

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
#include "tools/record_matcher.h"

namespace pattern_grep {
namespace {

int Run(const GrepOptions& options, COutputBuffer& out, std::FILE* pErrors) {
  if (options.bVersion) {
    out.Write(std::string("pattern-grep ") + PATTERN_VERSION_STRING + "\n");
    return kExitSelected;
  }
  if (options.bHelp) {
    out.Write(HelpText(), std::strlen(HelpText()));
    return kExitSelected;
  }
  std::vector<std::string> patterns;
  std::string error;
  if (!CollectPatterns(options, patterns, error)) {
    std::fprintf(pErrors, "pattern-grep: %s\n", error.c_str());
    return kExitTrouble;
  }
  CRecordMatcher matcher({options.bIgnoreCase, options.bFixed, options.bWord, options.bLine});
  matcher.SetLimits(options.steps, options.stack);
  for (const std::string& text : patterns) {
    PatternError error;
    if (!matcher.AddPattern(text, &error)) {
      std::fprintf(pErrors, "pattern-grep: %s", FormatPatternError(text, error).c_str());
      return kExitTrouble;
    }
  }
  if (options.bDump || options.bDumpPlan) {
    for (std::size_t i = 0; i < matcher.PatternCount(); ++i) {
      if (i > 0) out.Put('\n');
      out.Write(options.bDump ? pattern::FormatListing(matcher.Program(i))
                              : pattern::FormatPlan(matcher.Program(i)));
    }
    return kExitSelected;
  }
  // As in grep, no input is read where no record can be selected: with
  // -m 0, with no pattern at all, and with one empty pattern inverted.
  const bool bOneEmpty = patterns.size() == 1 && patterns[0].empty();
  const bool bNothingSelectable =
      options.nMaxCount == 0 || (patterns.empty() && !options.bInvert) ||
      (bOneEmpty && options.bInvert && !options.bLine && !options.bWord);
  if (bNothingSelectable && options.listFiles != ListFiles::kNonMatching) return kExitNoneSelected;
  const char* szTerm = std::getenv("TERM");
  const bool bColor = options.color == ColorWhen::kAlways ||
                      (options.color == ColorWhen::kAuto && isatty(out.Descriptor()) &&
                       szTerm != nullptr && std::strcmp(szTerm, "dumb") != 0);
  GrepColors colors;
  const char* szLegacy = std::getenv("GREP_COLOR");
  if (bColor && ReadGrepColors(szLegacy, std::getenv("GREP_COLORS"), colors))
    std::fprintf(pErrors,
                 "pattern-grep: warning: GREP_COLOR='%s' is deprecated; use GREP_COLORS='mt=%s'\n",
                 szLegacy, szLegacy);
  // Parts are found where they are printed or coloured; each record's first
  // one must then be the leftmost and longest.
  matcher.SetSearch(options.bOnlyMatching || bColor || options.bGroups, options.bGroups);
  CRun run(options, matcher, out, bColor ? &colors : nullptr, pErrors, ThreadCount(options));
  if (options.files.empty()) {
    run.SearchOperand(options.bRecursive ? "." : "-", true);
  } else {
    for (const std::string& name : options.files)
      if (!run.SearchOperand(name)) break;
  }
  run.Finish();
  return run.ExitStatus();
}

}  // namespace

int RunGrep(int argc, const char* const* argv, COutputBuffer& out, std::FILE* pErrors) {
  GrepOptions options;
  std::string error;
  const ParseOutcome nOutcome = ParseArguments(argc, argv, options, error);
  if (nOutcome != ParseOutcome::kRun) {
    if (!error.empty()) std::fprintf(pErrors, "pattern-grep: %s\n", error.c_str());
    if (nOutcome == ParseOutcome::kUsage)
      std::fprintf(pErrors, "%sTry 'pattern-grep --help' for more information.\n", UsageLine());
    return kExitTrouble;
  }
  int nStatus = kExitTrouble;
  try {
    nStatus = Run(options, out, pErrors);
  } catch (const std::bad_alloc&) {
    out.Flush();
    std::fputs("pattern-grep: out of memory\n", pErrors);
    nStatus = kExitTrouble;
  }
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
