// pattern-check: runs both checks over the built-in pattern and input.
#include "driver/pattern_checks.h"
#include "driver/shared_text.h"

int main(int, char**, char**) {
  char p[] = "^{(+|-)?}{\\d?\\d?\\d?}{((.|,)\\d\\d?\\d?)?}$";
  static_assert(sizeof p == 40, "the pattern is 39 characters and its terminator");
  SharedText str("+123.21");

  if (PatternMatches(SharedText(p), str)) PrintMatchesMessage(stdout, str, p);

  SharedText r;
  if (PatternGroups(SharedText(p), str, r) == 0) PrintGroupsMessage(stdout, str, p, r);
  return 0;
}
