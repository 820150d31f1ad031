/* The C API as a C99 program sees it: compiling, searching in each mode,
 * the bounds it reports, limits, replacing, and the errors of bad calls. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pattern/pattern_c.h"
#include "pattern/version.h"

static int g_nFailed = 0;
static int g_nPassed = 0;

#define CHECK(condition)                                                      \
  do {                                                                        \
    if (condition) {                                                          \
      ++g_nPassed;                                                            \
    } else {                                                                  \
      ++g_nFailed;                                                            \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
    }                                                                         \
  } while (0)

#define UNSET ((size_t)-1)
#define MAX_BOUNDS 8

static pattern_t* Compile(const char* szPattern, int flags) {
  int nError = -1;
  size_t nOffset = 0;
  pattern_t* p = pattern_compile(szPattern, strlen(szPattern), flags, &nError, &nOffset);
  if (p == NULL) fprintf(stderr, "'%s' does not compile: %d at %zu\n", szPattern, nError, nOffset);
  return p;
}

/* A search of the first len bytes of text, in every bound the case
 * expects: the result, then the bounds written, the unset ones as -1. */
struct SearchCase {
  const char* szPattern;
  int flags;
  int mode;
  const char* szText;
  size_t nLength;
  size_t nStart;
  int nExpected;
  long expectedBounds[MAX_BOUNDS];
  size_t nBounds;
};

static void CheckSearch(const struct SearchCase* c, pattern_match_data_t* md, const pattern_t* p) {
  size_t bounds[MAX_BOUNDS];
  size_t i;
  int nResult;
  for (i = 0; i < MAX_BOUNDS; ++i) bounds[i] = 12345;
  nResult =
      pattern_search_with(p, md, c->mode, c->szText, c->nLength, c->nStart, bounds, c->nBounds);
  if (nResult != c->nExpected) {
    fprintf(stderr, "'%s' on '%.*s' from %zu, mode %d: %d, expected %d\n", c->szPattern,
            (int)c->nLength, c->szText, c->nStart, c->mode, nResult, c->nExpected);
    ++g_nFailed;
    return;
  }
  for (i = 0; i < MAX_BOUNDS; ++i) {
    /* Past nBounds, and after anything but a match, bounds stay as they were. */
    const long nWanted = nResult == PATTERN_MATCH && i < c->nBounds ? c->expectedBounds[i] : 12345;
    const long nGot = bounds[i] == UNSET ? -1 : (long)bounds[i];
    if (nGot != nWanted) {
      fprintf(stderr, "'%s' on '%.*s' from %zu, mode %d: bound %zu is %ld, expected %ld\n",
              c->szPattern, (int)c->nLength, c->szText, c->nStart, c->mode, i, nGot, nWanted);
      ++g_nFailed;
      return;
    }
  }
  ++g_nPassed;
}

static void TestSearches(void) {
  static const struct SearchCase cases[] = {
      /* The match, then each group; a group that took no part is unset. */
      {"{\\w+}@{\\w+}",
       0,
       PATTERN_SEARCH,
       "mail bob@example now",
       20,
       0,
       1,
       {5, 16, 5, 8, 9, 16},
       6},
      {"{a}|{b}", 0, PATTERN_SEARCH, "xb", 2, 0, 1, {1, 2, -1, -1, 1, 2}, 6},
      /* Fewer entries get the first ones; none leaves the array alone. */
      {"{a}|{b}", 0, PATTERN_SEARCH, "xb", 2, 0, 1, {1, 2, -1}, 3},
      {"{a}|{b}", 0, PATTERN_SEARCH, "xb", 2, 0, 1, {0}, 0},
      {"x", 0, PATTERN_SEARCH, "abc", 3, 0, 0, {0}, 2},
      /* The text ends at its length: nothing past it is seen. */
      {"secret", 0, PATTERN_SEARCH, "abc;secret", 3, 0, 0, {0}, 2},
      {"c$", 0, PATTERN_SEARCH, "abc;secret", 3, 0, 1, {2, 3}, 2},
      {"c\\", 0, PATTERN_SEARCH, "abc;secret", 3, 0, 1, {2, 3}, 2},
      /* A start: attempts begin there, and '^' holds only at 0. */
      {"b", 0, PATTERN_SEARCH, "abab", 4, 2, 1, {3, 4}, 2},
      {"^a", 0, PATTERN_SEARCH, "aaa", 3, 1, 0, {0}, 2},
      {"^a", 0, PATTERN_SEARCH, "aaa", 3, 0, 1, {0, 1}, 2},
      {"", 0, PATTERN_SEARCH, "", 0, 0, 1, {0, 0}, 2},
      /* No search starts at the end of a non-empty text. */
      {"x*", 0, PATTERN_SEARCH, "ab", 2, 2, 0, {0}, 2},
      {"HELLO", PATTERN_IGNORE_CASE, PATTERN_SEARCH, "say hello", 9, 0, 1, {4, 9}, 2},
      {"HELLO", 0, PATTERN_SEARCH, "say hello", 9, 0, 0, {0}, 2},
      /* One attempt, where asked, also at the end of the text. */
      {"b", 0, PATTERN_AT, "abab", 4, 1, 1, {1, 2}, 2},
      {"b", 0, PATTERN_AT, "abab", 4, 0, 0, {0}, 2},
      {"x*", 0, PATTERN_AT, "ab", 2, 2, 1, {2, 2}, 2},
      {"^a", 0, PATTERN_AT, "aa", 2, 1, 0, {0}, 2},
      /* The first path that spans the text from start to end. */
      {"{a}|{ab}", 0, PATTERN_WHOLE, "ab", 2, 0, 1, {0, 2, -1, -1, 0, 2}, 6},
      {"{a}|{ab}", 0, PATTERN_WHOLE, "xab", 3, 1, 1, {1, 3, -1, -1, 1, 3}, 6},
      {"a", 0, PATTERN_WHOLE, "ab", 2, 0, 0, {0}, 2},
      {"b$", 0, PATTERN_WHOLE, "ab", 2, 1, 1, {1, 2}, 2},
      {"^b", 0, PATTERN_WHOLE, "ab", 2, 1, 0, {0}, 2},
      {"x)q", 0, PATTERN_WHOLE, "x", 1, 0, 1, {0, 1}, 2},
      /* Other syntaxes, translated, with groups numbered as the source's. */
      {"(\\w+)@(\\w+)",
       PATTERN_SYNTAX_PERL,
       PATTERN_SEARCH,
       "to bob@example",
       14,
       0,
       1,
       {3, 14, 3, 6, 7, 14},
       6},
      {"(?:x)(a|(b))+c",
       PATTERN_SYNTAX_PERL,
       PATTERN_SEARCH,
       "xbac",
       4,
       0,
       1,
       {0, 4, 2, 3, 1, 2},
       6},
      {"(?i)ab", PATTERN_SYNTAX_PERL, PATTERN_SEARCH, "xAB", 3, 0, 1, {1, 3}, 2},
      /* A group in a counted repeat is its last copy that took part. */
      {"(a|b){2}", PATTERN_SYNTAX_EXTENDED, PATTERN_WHOLE, "ab", 2, 0, 1, {0, 2, 1, 2}, 4},
      {"\\(ab\\)*c\\{2\\}",
       PATTERN_SYNTAX_BASIC,
       PATTERN_SEARCH,
       "xababcc",
       7,
       0,
       1,
       {1, 7, 3, 5},
       4},
      {"a|b", PATTERN_SYNTAX_BASIC, PATTERN_SEARCH, "xa|b", 4, 0, 1, {1, 4}, 2},
  };
  pattern_match_data_t* md = NULL;
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    pattern_t* p = Compile(cases[i].szPattern, cases[i].flags);
    CHECK(p != NULL);
    if (p == NULL) continue;
    /* Once without match data, once with one made for another pattern. */
    CheckSearch(&cases[i], NULL, p);
    if (md == NULL) md = pattern_match_data_create(p);
    CHECK(md != NULL);
    CheckSearch(&cases[i], md, p);
    if (cases[i].mode == PATTERN_SEARCH) {
      size_t bounds[MAX_BOUNDS];
      size_t j;
      const int nResult = pattern_search(p, cases[i].szText, cases[i].nLength, cases[i].nStart,
                                         bounds, cases[i].nBounds);
      CHECK(nResult == cases[i].nExpected);
      for (j = 0; nResult == PATTERN_MATCH && j < cases[i].nBounds; ++j)
        CHECK((bounds[j] == UNSET ? -1 : (long)bounds[j]) == cases[i].expectedBounds[j]);
    }
    pattern_free(p);
  }
  pattern_match_data_free(md);
}

static void TestCompileErrors(void) {
  static const struct {
    const char* szPattern;
    size_t nLength;
    int flags;
    int nError;
    size_t nOffset;
  } cases[] = {
      {"ab{c", 4, 0, PATTERN_ERROR_BRACE_EXPECTED, 4},
      {"[z-a]", 5, 0, PATTERN_ERROR_BAD_RANGE, 1},
      {"a*\\0", 4, 0, PATTERN_ERROR_BAD_GROUP, 2},
      {"(a?)*", 5, 0, PATTERN_ERROR_EMPTY_REPEAT, 4},
      /* A pattern cannot hold a NUL: it would end the compiled text early. */
      {"a\\\0b", 4, 0, PATTERN_ERROR_NUL_IN_PATTERN, 2},
      {"a", 1, 0x100, PATTERN_ERROR_BAD_FLAGS, 0},
      {NULL, 1, 0, PATTERN_ERROR_BAD_INPUT, 0},
      /* What the dialect cannot say is refused, with the construct's offset in
       * the source: here a word edge and an unclosed group. */
      {"ab\\b", 4, PATTERN_SYNTAX_PERL, PATTERN_ERROR_TRANSLATION + 10, 2},
      {"a(b", 3, PATTERN_SYNTAX_EXTENDED, PATTERN_ERROR_TRANSLATION + 3, 1},
  };
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    int nError = -1;
    size_t nOffset = 99;
    pattern_t* p =
        pattern_compile(cases[i].szPattern, cases[i].nLength, cases[i].flags, &nError, &nOffset);
    CHECK(p == NULL);
    CHECK(nError == cases[i].nError);
    CHECK(nOffset == cases[i].nOffset);
    if (nError != cases[i].nError || nOffset != cases[i].nOffset)
      fprintf(stderr, "case %zu: error %d at %zu\n", i, nError, nOffset);
    CHECK(strcmp(pattern_error_message(nError), "unknown error code") != 0);
  }
  /* Neither out-pointer is needed. */
  CHECK(pattern_compile("(", 1, 0, NULL, NULL) == NULL);
}

static void TestCompiled(void) {
  int nError = -1;
  size_t nOffset = 0;
  pattern_t* p = pattern_compile("x)q", 3, 0, &nError, &nOffset);
  CHECK(p != NULL);
  CHECK(nError == PATTERN_OK);
  CHECK(nOffset == UNSET);
  /* A stray ')' ends the pattern without an error. */
  CHECK(pattern_parsed_length(p) == 1);
  CHECK(pattern_group_count(p) == 0);
  pattern_free(p);
  p = pattern_compile("{a}(b){{c}}", 11, 0, NULL, NULL);
  CHECK(pattern_parsed_length(p) == 11);
  CHECK(pattern_group_count(p) == 3);
  pattern_free(p);
  /* An empty pattern may come without text. */
  p = pattern_compile(NULL, 0, 0, &nError, NULL);
  CHECK(p != NULL);
  CHECK(pattern_search(p, NULL, 0, 0, NULL, 0) == PATTERN_MATCH);
  pattern_free(p);
  pattern_free(NULL);
  pattern_match_data_free(NULL);
  CHECK(pattern_parsed_length(NULL) == 0);
  CHECK(pattern_group_count(NULL) == 0);
}

static void TestBadArguments(void) {
  pattern_t* p = Compile("a", 0);
  size_t bounds[2];
  char* szOut = NULL;
  size_t nOut = 0;
  CHECK(pattern_search(NULL, "a", 1, 0, bounds, 2) == PATTERN_ERROR_BAD_ARGUMENT);
  CHECK(pattern_search(p, NULL, 1, 0, bounds, 2) == PATTERN_ERROR_BAD_ARGUMENT);
  CHECK(pattern_search(p, "a", 1, 0, NULL, 2) == PATTERN_ERROR_BAD_ARGUMENT);
  CHECK(pattern_search(p, "a", 1, 2, bounds, 2) == PATTERN_ERROR_BAD_ARGUMENT);
  CHECK(pattern_search_with(p, NULL, 3, "a", 1, 0, bounds, 2) == PATTERN_ERROR_BAD_ARGUMENT);
  CHECK(pattern_search_with(p, NULL, -1, "a", 1, 0, bounds, 2) == PATTERN_ERROR_BAD_ARGUMENT);
  CHECK(pattern_match_data_create(NULL) == NULL);
  CHECK(pattern_replace(p, NULL, "a", 1, "b", 1, 1, NULL, &nOut, NULL) ==
        PATTERN_ERROR_BAD_ARGUMENT);
  CHECK(pattern_replace(p, NULL, "a", 1, NULL, 1, 1, &szOut, &nOut, NULL) ==
        PATTERN_ERROR_BAD_ARGUMENT);
  CHECK(pattern_replace(NULL, NULL, "a", 1, "b", 1, 1, &szOut, &nOut, NULL) ==
        PATTERN_ERROR_BAD_ARGUMENT);
  {
    /* Its replacement's group numbers would not name a translated pattern's
     * groups. */
    pattern_t* pTranslated = pattern_compile("(a)", 3, PATTERN_SYNTAX_PERL, NULL, NULL);
    CHECK(pattern_group_count(pTranslated) == 1 && pattern_parsed_length(pTranslated) == 3);
    CHECK(pattern_replace(pTranslated, NULL, "a", 1, "\\0", 2, 1, &szOut, &nOut, NULL) ==
          PATTERN_ERROR_BAD_ARGUMENT);
    pattern_free(pTranslated);
  }
  CHECK(szOut == NULL);
  CHECK(pattern_set_max_steps(NULL, 1) == PATTERN_ERROR_BAD_ARGUMENT);
  CHECK(pattern_set_max_stack_bytes(NULL, 1) == PATTERN_ERROR_BAD_ARGUMENT);
  CHECK(pattern_set_max_memo_bytes(NULL, 1) == PATTERN_ERROR_BAD_ARGUMENT);
  CHECK(pattern_set_max_dfa_bytes(NULL, 1) == PATTERN_ERROR_BAD_ARGUMENT);
  pattern_free(p);
}

/* A run of n copies of ch then a tail, for the searches that limits end. */
static char* Run(char ch, size_t n, const char* szTail) {
  char* sz = malloc(n + strlen(szTail) + 1);
  if (sz == NULL) return NULL;
  memset(sz, ch, n);
  strcpy(sz + n, szTail);
  return sz;
}

static void TestLimits(void) {
  static const struct {
    const char* szPattern;
    int (*setLimit)(pattern_t*, uint64_t);
    uint64_t nLimit;
    int nExpected;
  } cases[] = {
      /* A back-reference keeps the automaton off, and backtracking counts. */
      {"{a+}\\0\\0b", pattern_set_max_steps, 1000, PATTERN_ERROR_STEP_LIMIT},
      {"{a+}\\0\\0b", pattern_set_max_stack_bytes, 256, PATTERN_ERROR_STACK_LIMIT},
      /* A negation keeps the automaton off, and the group keeps the nest of
       * loops from folding; with no room for memos, a search that needs them
       * ends. */
      {"!x({a}+)+b", pattern_set_max_memo_bytes, 0, PATTERN_ERROR_MEMO_LIMIT},
      /* The automaton without room for its states gives the same answer. */
      {"(a|b)*b", pattern_set_max_dfa_bytes, 0, PATTERN_NO_MATCH},
  };
  char* szText = Run('a', 5000, "");
  size_t i;
  CHECK(szText != NULL);
  for (i = 0; szText != NULL && i < sizeof cases / sizeof cases[0]; ++i) {
    pattern_t* p = Compile(cases[i].szPattern, 0);
    pattern_match_data_t* md = pattern_match_data_create(p);
    size_t bounds[2] = {7, 7};
    CHECK(cases[i].setLimit(p, cases[i].nLimit) == 0);
    CHECK(pattern_search_with(p, md, PATTERN_SEARCH, szText, 5000, 0, bounds, 2) ==
          cases[i].nExpected);
    CHECK(pattern_search(p, szText, 5000, 0, bounds, 2) == cases[i].nExpected);
    CHECK(bounds[0] == 7 && bounds[1] == 7);
    /* A short text stays within the limit. */
    CHECK(pattern_search_with(p, md, PATTERN_SEARCH, "aaab", 4, 0, bounds, 2) == PATTERN_MATCH);
    pattern_match_data_free(md);
    pattern_free(p);
  }
  free(szText);
}

static void TestReplace(void) {
  static const struct {
    const char* szPattern;
    const char* szText;
    const char* szReplacement;
    int all;
    int nExpected;
    const char* szOut;
    size_t nErrorOffset;
  } cases[] = {
      {"{\\d\\d\\d\\d}-{\\d\\d}-{\\d\\d}", "from 2024-03-01 to 2024-03-09", "\\2.\\1.\\0", 1, 0,
       "from 01.03.2024 to 09.03.2024", UNSET},
      {"{\\d\\d\\d\\d}-{\\d\\d}-{\\d\\d}", "from 2024-03-01 to 2024-03-09", "\\2.\\1.\\0", 0, 0,
       "from 01.03.2024 to 2024-03-09", UNSET},
      {"b+", "abbcb", "<\\&\\\\>", 1, 0, "a<bb\\>c<b\\>", UNSET},
      {"x*", "axbc", "-", 1, 0, "-a--b-c", UNSET},
      {"z", "abc", "-", 1, 0, "abc", UNSET},
      {"{a}|{b}", "ab", "[\\1]", 1, 0, "[][b]", UNSET},
      {"b", "abc", "x\\q", 1, PATTERN_ERROR_BAD_ESCAPE, NULL, 1},
      {"{b}", "abc", "\\0\\1", 1, PATTERN_ERROR_BAD_GROUP_REFERENCE, NULL, 2},
  };
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    pattern_t* p = Compile(cases[i].szPattern, 0);
    char* szOut = NULL;
    size_t nOut = 0;
    size_t nOffset = UNSET;
    const int nResult =
        pattern_replace(p, NULL, cases[i].szText, strlen(cases[i].szText), cases[i].szReplacement,
                        strlen(cases[i].szReplacement), cases[i].all, &szOut, &nOut, &nOffset);
    CHECK(nResult == cases[i].nExpected);
    CHECK(nOffset == cases[i].nErrorOffset);
    if (cases[i].szOut == NULL) {
      CHECK(szOut == NULL);
    } else {
      CHECK(szOut != NULL && nOut == strlen(cases[i].szOut) && strcmp(szOut, cases[i].szOut) == 0);
      if (szOut != NULL && strcmp(szOut, cases[i].szOut) != 0)
        fprintf(stderr, "'%s' gave '%s'\n", cases[i].szPattern, szOut);
    }
    free(szOut);
    pattern_free(p);
  }
}

/* A limit that ends a search of the replacement leaves the result alone. */
static void TestReplaceUnderALimit(void) {
  pattern_t* p = Compile("{a+}\\0\\0b", 0);
  char* szText = Run('a', 5000, "");
  char* szOut = NULL;
  size_t nOut = 0;
  pattern_match_data_t* md = pattern_match_data_create(p);
  CHECK(pattern_set_max_steps(p, 1000) == 0);
  CHECK(pattern_replace(p, md, szText, 5000, "x", 1, 1, &szOut, &nOut, NULL) ==
        PATTERN_ERROR_STEP_LIMIT);
  CHECK(szOut == NULL && nOut == 0);
  pattern_match_data_free(md);
  pattern_free(p);
  free(szText);
}

static void TestMessagesAndVersion(void) {
  static const int codes[] = {PATTERN_ERROR_OUT_OF_MEMORY,   PATTERN_ERROR_PAREN_EXPECTED,
                              PATTERN_ERROR_TOO_DEEP,        PATTERN_ERROR_NUL_IN_PATTERN,
                              PATTERN_ERROR_BAD_FLAGS,       PATTERN_ERROR_MATCH_OUT_OF_MEMORY,
                              PATTERN_ERROR_STEP_LIMIT,      PATTERN_ERROR_STACK_LIMIT,
                              PATTERN_ERROR_MEMO_LIMIT,      PATTERN_ERROR_BAD_ARGUMENT,
                              PATTERN_ERROR_BAD_ESCAPE,      PATTERN_ERROR_BAD_GROUP_REFERENCE,
                              PATTERN_ERROR_TRANSLATION + 2, PATTERN_ERROR_TRANSLATION + 23};
  size_t i, j;
  for (i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
    CHECK(strcmp(pattern_error_message(codes[i]), "unknown error code") != 0);
    for (j = 0; j < i; ++j)
      CHECK(strcmp(pattern_error_message(codes[i]), pattern_error_message(codes[j])) != 0);
  }
  CHECK(strcmp(pattern_error_message(PATTERN_ERROR_STEP_LIMIT), "match step limit exhausted") == 0);
  CHECK(strcmp(pattern_error_message(PATTERN_OK), "no error") == 0);
  CHECK(strcmp(pattern_error_message(-99), "unknown error code") == 0);
  CHECK(strcmp(pattern_error_message(99), "unknown error code") == 0);
  CHECK(strcmp(pattern_error_message(PATTERN_ERROR_TRANSLATION + 24), "unknown error code") == 0);
  CHECK(strcmp(pattern_version(), PATTERN_VERSION_STRING) == 0);
}

int main(void) {
  TestSearches();
  TestCompileErrors();
  TestCompiled();
  TestBadArguments();
  TestLimits();
  TestReplace();
  TestReplaceUnderALimit();
  TestMessagesAndVersion();
  printf("%d passed, %d failed\n", g_nPassed, g_nFailed);
  return g_nFailed == 0 ? 0 : 1;
}
