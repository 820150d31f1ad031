// Searches texts with patterns from an untrusted source. Each line of
// standard input holds a pattern, a tab and a text. Every limit is set, so
// that no pattern or text can take more than a bounded time and memory,
// and each line's outcome says which limit, if any, ended the search.
#include <pattern/match_context.h>
#include <pattern/pattern.h>

#include <cstdio>
#include <iostream>
#include <string>

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::size_t nTab = line.find('\t');
    if (nTab == std::string::npos) continue;
    const std::string re = line.substr(0, nTab);
    const std::string text = line.substr(nTab + 1);

    // Compiling: a bounded nesting depth and program size.
    pattern::CPattern compiled;
    compiled.m_nMaxDepth = 20;
    compiled.m_nMaxInstructions = 10000;
    const pattern::ParseError nError = compiled.Parse(re.c_str(), true);
    if (nError != pattern::PARSE_OK) {
      std::printf("%s: rejected: %s (%s)\n", re.c_str(), pattern::DescribeParseError(nError),
                  pattern::GetParseErrorName(nError));
      continue;
    }

    // Matching: bounded steps, stack and memo bits. Memos start after a few
    // backtracks, so that a pattern that qualifies for them is matched in
    // time linear in the text, well within the steps.
    pattern::CMatchContext context;
    context.m_nMaxSteps = 100000;
    context.m_nMemoAfterBacktracks = 1000;
    context.m_nMaxStackBytes = 4096;
    context.m_nMaxMemoBytes = 64 * 1024;
    if (compiled.Match(text.c_str(), &context)) {
      const pattern::MatchGroup& match = context.m_Match;
      std::printf("%s: match at %ld-%ld%s\n", re.c_str(),
                  static_cast<long>(match.szStart - text.c_str()),
                  static_cast<long>(match.szEnd - text.c_str()),
                  compiled.IsMemoizable() ? "" : " (not memoizable)");
    } else if (context.m_nStatus == pattern::MATCH_NONE) {
      std::printf("%s: no match%s\n", re.c_str(),
                  compiled.IsMemoizable() ? "" : " (not memoizable)");
    } else {
      std::printf("%s: gave up: %s (%s)%s\n", re.c_str(),
                  pattern::DescribeMatchStatus(context.m_nStatus),
                  pattern::GetMatchStatusName(context.m_nStatus),
                  compiled.IsMemoizable() ? "" : " (not memoizable)");
    }
  }
  return 0;
}
