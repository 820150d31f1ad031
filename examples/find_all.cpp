// Prints every key=value pair in each line of standard input, with the key
// and the value from the pattern's two capture groups.
#include <pattern/match_context.h>
#include <pattern/matches.h>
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
    const pattern::MatchStatus nStatus =
        pattern::ForEachMatch(pair, szLine, context, [&](const pattern::CMatchContext& match) {
          std::printf("%d:%ld-%ld", nLine, static_cast<long>(match.m_Match.szStart - szLine),
                      static_cast<long>(match.m_Match.szEnd - szLine));
          for (std::uint32_t i = 0; i < match.m_nGroups; ++i) {
            const char* szStart = nullptr;
            const char* szEnd = nullptr;
            match.GetGroup(i, &szStart, &szEnd);
            if (szStart == nullptr || szEnd == nullptr) continue;  // the group took no part
            std::printf(" %u:\"%.*s\"", i, static_cast<int>(szEnd - szStart), szStart);
          }
          std::printf("\n");
          return true;
        });
    if (nStatus != pattern::MATCH_NONE) {
      std::fprintf(stderr, "find_all: line %d: %s\n", nLine, pattern::DescribeMatchStatus(nStatus));
      return 2;
    }
  }
  return 0;
}
