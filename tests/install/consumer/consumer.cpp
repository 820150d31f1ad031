#include <pattern/match_context.h>
#include <pattern/pattern.h>
#include <pattern/version.h>

#include <cstdio>

int main() {
  pattern::CPattern re;
  if (re.Parse("{\\w+}@{\\w+}", true) != pattern::PARSE_OK) return 1;
  pattern::CMatchContext context;
  const char* szText = "mail bob@example now";
  if (!re.Match(szText, &context)) return 2;
  const char* szStart = nullptr;
  const char* szEnd = nullptr;
  context.GetGroup(0, &szStart, &szEnd);
  // The version compiled against, the one the library gives, and the match.
  std::printf("%s %s %.*s\n", PATTERN_VERSION_STRING, pattern::Version(),
              static_cast<int>(szEnd - szStart), szStart);
  return 0;
}
