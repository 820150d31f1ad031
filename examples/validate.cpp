// Checks each line of standard input against an anchored pattern, a date
// written YYYY-MM-DD, and prints its parts when the whole line is one.
#include <pattern/match_context.h>
#include <pattern/pattern.h>

#include <cstdio>
#include <iostream>
#include <string>

int main() {
  // A leading ^ anchors the match at the start of the text and a final $
  // matches only its end, so nothing may stand before or after the date.
  // '|' binds tighter than concatenation, so each choice is in parentheses.
  pattern::CPattern date;
  if (date.Parse("^{\\d\\d\\d\\d}-{(0[1-9])|(1[0-2])}-{(0[1-9])|([12]\\d)|(3[01])}$", true) !=
      pattern::PARSE_OK)
    return 2;

  pattern::CMatchContext context;
  const auto group = [&context](std::uint32_t nIndex) {
    const char* szStart = nullptr;
    const char* szEnd = nullptr;
    context.GetGroup(nIndex, &szStart, &szEnd);
    return std::string(szStart, szEnd);
  };
  std::string line;
  while (std::getline(std::cin, line)) {
    if (date.Match(line.c_str(), &context)) {
      std::printf("%s: year %s, month %s, day %s\n", line.c_str(), group(0).c_str(),
                  group(1).c_str(), group(2).c_str());
    } else if (context.m_nStatus == pattern::MATCH_NONE) {
      std::printf("%s: not a date\n", line.c_str());
    } else {
      std::fprintf(stderr, "validate: out of memory\n");
      return 2;
    }
  }
  return 0;
}
