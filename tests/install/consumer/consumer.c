/* A C program of someone else's that builds with the flags pkg-config gives
 * and searches through the C API. */
#include <pattern/pattern_c.h>
#include <pattern/version.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  static const char szPattern[] = "{\\w+}@{\\w+}";
  static const char szText[] = "mail bob@example now";
  size_t bounds[6];
  int nError = 0;
  pattern_t* p = pattern_compile(szPattern, strlen(szPattern), 0, &nError, NULL);
  if (p == NULL) return 1;
  if (pattern_search(p, szText, strlen(szText), 0, bounds, 6) != PATTERN_MATCH) return 2;
  /* The version compiled against, the one the library gives, and group 0. */
  printf("%s %s %.*s\n", PATTERN_VERSION_STRING, pattern_version(), (int)(bounds[3] - bounds[2]),
         szText + bounds[2]);
  pattern_free(p);
  return 0;
}
