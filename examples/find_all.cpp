// Prints every key=value pair in each line of standard input, with the key
// and the value from the pattern's two capture groups.
#include <pattern/match_context.h>
#include <pattern/pattern.h>

#include <cstdio>
#include <iostream>
#include <string>

int main() {
  pattern::CPattern pair;
  if (pair.Parse("{\\w}={[^ ,;]*}", true) != pattern::PARSE_OK) return 2;

  pattern::CMatchContext context;
  std::string line;
  for (int nLine = 1; std::getline(std::cin, line); ++nLine) {
    const char* const szLine = line.c_str();
    const char* const szTerminator = szLine + line.size();
    // Each search starts behind the last match, and one byte further after
    // an empty one; a match may end past the terminator (a final $ does).
    const char* szFrom = szLine;
    while (szFrom <= szTerminator && pair.Match(szFrom, &context)) {
      const pattern::MatchGroup& match = context.m_Match;
      std::printf("%d:%ld-%ld", nLine, static_cast<long>(match.szStart - szLine),
                  static_cast<long>(match.szEnd - szLine));
      for (std::uint32_t i = 0; i < context.m_nGroups; ++i) {
        const char* szStart = nullptr;
        const char* szEnd = nullptr;
        context.GetGroup(i, &szStart, &szEnd);
        if (szStart == nullptr || szEnd == nullptr) continue;  // the group took no part
        std::printf(" %u:\"%.*s\"", i, static_cast<int>(szEnd - szStart), szStart);
      }
      std::printf("\n");
      szFrom = match.szEnd > match.szStart ? match.szEnd : match.szEnd + 1;
    }
    if (context.m_nStatus != pattern::MATCH_FOUND && context.m_nStatus != pattern::MATCH_NONE) {
      std::fprintf(stderr, "find_all: line %d: the search failed\n", nLine);
      return 2;
    }
  }
  return 0;
}
