/*
 * Compiles a fixed pattern on each call and returns the first user name before an '@', or a fixed
 * text on failure.
 */
#include "mail.h"

#include <pattern/match_context.h>
#include <pattern/pattern.h>

std::string FirstUser(const char* szText) {
  pattern::CPattern re;
  if (re.Parse("{\\w+}@\\w+", true) != pattern::PARSE_OK) return "does not compile";
  pattern::CMatchContext context;
  if (!re.Match(szText, &context)) return "no match";
  const char* szStart = nullptr;
  const char* szEnd = nullptr;
  context.GetGroup(0, &szStart, &szEnd);
  return std::string(szStart, szEnd);
}
