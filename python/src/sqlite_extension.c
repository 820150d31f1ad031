/* A SQLite loadable extension on the engine's C API:
 *   x REGEXP p                  1 where the pattern p matches somewhere in x, else 0
 *   pattern_group(x, p)         the text of p's first match in x
 *   pattern_group(x, p, n)      the text of group n of that match, n counted from 0
 *   pattern_replace(x, p, r)    x with each match of p replaced by r, where \N is group
 *                               N, \& the whole match and \\ a backslash
 * An SQL NULL argument gives NULL, and so do a missing match and a group that
 * took no part. A pattern that does not compile is an SQL error that says why
 * and where. Each statement keeps its compiled pattern for its later rows. */
#include <sqlite3ext.h>
#include <stdlib.h>

#include "pattern/pattern_c.h"

SQLITE_EXTENSION_INIT1

/* What a statement keeps for a pattern argument: the pattern, its match
 * data, and room for the bounds of a match and all its groups. */
struct Compiled {
  pattern_t* p;
  pattern_match_data_t* md;
  size_t* bounds;
  int bKept; /* whether the statement holds it, or the call that made it */
};

static void FreeCompiled(void* pData) {
  struct Compiled* pCompiled = pData;
  sqlite3_free(pCompiled->bounds);
  pattern_match_data_free(pCompiled->md);
  pattern_free(pCompiled->p);
  sqlite3_free(pCompiled);
}

static void ReportCompileError(sqlite3_context* pContext, int nError, size_t nOffset) {
  char* szMessage = sqlite3_mprintf("pattern error at offset %llu: %s", (unsigned long long)nOffset,
                                    pattern_error_message(nError));
  sqlite3_result_error(pContext, szMessage != NULL ? szMessage : "pattern error", -1);
  sqlite3_free(szMessage);
}

/* The compiled pattern of argument nArg: the one the statement kept, or a
 * new one, which Release hands to the statement. NULL with an error set on
 * the context where it does not compile or memory runs out. */
static struct Compiled* CompiledPattern(sqlite3_context* pContext, sqlite3_value** argv, int nArg) {
  struct Compiled* pCompiled = sqlite3_get_auxdata(pContext, nArg);
  const char* szPattern;
  int nError = PATTERN_ERROR_OUT_OF_MEMORY;
  size_t nOffset = 0;
  if (pCompiled != NULL) return pCompiled;
  szPattern = (const char*)sqlite3_value_text(argv[nArg]);
  pCompiled = sqlite3_malloc(sizeof *pCompiled);
  if (pCompiled == NULL || szPattern == NULL) {
    sqlite3_free(pCompiled);
    sqlite3_result_error_nomem(pContext);
    return NULL;
  }
  pCompiled->bKept = 0;
  pCompiled->p =
      pattern_compile(szPattern, (size_t)sqlite3_value_bytes(argv[nArg]), 0, &nError, &nOffset);
  pCompiled->md = pCompiled->p != NULL ? pattern_match_data_create(pCompiled->p) : NULL;
  pCompiled->bounds =
      pCompiled->md != NULL
          ? sqlite3_malloc64((2 + 2 * pattern_group_count(pCompiled->p)) * sizeof(size_t))
          : NULL;
  if (pCompiled->bounds == NULL) {
    if (pCompiled->p == NULL && nError != PATTERN_ERROR_OUT_OF_MEMORY)
      ReportCompileError(pContext, nError, nOffset);
    else
      sqlite3_result_error_nomem(pContext);
    FreeCompiled(pCompiled);
    return NULL;
  }
  return pCompiled;
}

/* Ends a call's use of a compiled pattern: a new one goes to the statement,
 * which frees it when the pattern argument changes or the statement ends,
 * at once where it cannot keep it; so this comes last in a call. */
static void Release(sqlite3_context* pContext, int nArg, struct Compiled* pCompiled) {
  if (pCompiled->bKept) return;
  pCompiled->bKept = 1;
  sqlite3_set_auxdata(pContext, nArg, pCompiled, FreeCompiled);
}

static int AnyNull(int argc, sqlite3_value** argv) {
  int i;
  for (i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return 1;
  return 0;
}

/* Reports a search's negative code as an SQL error. */
static void SearchError(sqlite3_context* pContext, int nCode) {
  if (nCode == PATTERN_ERROR_MATCH_OUT_OF_MEMORY) {
    sqlite3_result_error_nomem(pContext);
    return;
  }
  sqlite3_result_error(pContext, pattern_error_message(nCode), -1);
}

/* regexp(pattern, text), which SQLite calls for text REGEXP pattern. */
static void Regexp(sqlite3_context* pContext, int argc, sqlite3_value** argv) {
  struct Compiled* pCompiled;
  const char* szText;
  int nResult;
  if (AnyNull(argc, argv)) return;
  pCompiled = CompiledPattern(pContext, argv, 0);
  if (pCompiled == NULL) return;
  szText = (const char*)sqlite3_value_text(argv[1]);
  if (szText == NULL) {
    sqlite3_result_error_nomem(pContext);
  } else {
    nResult = pattern_search_with(pCompiled->p, pCompiled->md, PATTERN_SEARCH, szText,
                                  (size_t)sqlite3_value_bytes(argv[1]), 0, NULL, 0);
    if (nResult < 0)
      SearchError(pContext, nResult);
    else
      sqlite3_result_int(pContext, nResult);
  }
  Release(pContext, 0, pCompiled);
}

/* pattern_group(text, pattern[, n]): the match, or group n of it. */
static void Group(sqlite3_context* pContext, int argc, sqlite3_value** argv) {
  struct Compiled* pCompiled;
  const char* szText;
  size_t nEntry = 0; /* the bounds' first entry for what is asked */
  int nResult;
  if (AnyNull(argc, argv)) return;
  pCompiled = CompiledPattern(pContext, argv, 1);
  if (pCompiled == NULL) return;
  if (argc == 3) {
    const sqlite3_int64 nGroup = sqlite3_value_int64(argv[2]);
    if (nGroup < 0 || (sqlite3_uint64)nGroup >= pattern_group_count(pCompiled->p)) {
      sqlite3_result_error(pContext, "pattern_group: the pattern has no such group", -1);
      Release(pContext, 1, pCompiled);
      return;
    }
    nEntry = 2 + 2 * (size_t)nGroup;
  }
  szText = (const char*)sqlite3_value_text(argv[0]);
  if (szText == NULL) {
    sqlite3_result_error_nomem(pContext);
  } else {
    nResult =
        pattern_search_with(pCompiled->p, pCompiled->md, PATTERN_SEARCH, szText,
                            (size_t)sqlite3_value_bytes(argv[0]), 0, pCompiled->bounds, nEntry + 2);
    if (nResult < 0) {
      SearchError(pContext, nResult);
    } else if (nResult == PATTERN_MATCH && pCompiled->bounds[nEntry] != (size_t)-1) {
      const size_t nStart = pCompiled->bounds[nEntry];
      sqlite3_result_text64(pContext, szText + nStart, pCompiled->bounds[nEntry + 1] - nStart,
                            SQLITE_TRANSIENT, SQLITE_UTF8);
    }
  }
  Release(pContext, 1, pCompiled);
}

/* pattern_replace(text, pattern, replacement). */
static void Replace(sqlite3_context* pContext, int argc, sqlite3_value** argv) {
  struct Compiled* pCompiled;
  const char* szText;
  const char* szReplacement;
  char* szOut = NULL;
  size_t nOut = 0;
  size_t nOffset = 0;
  int nResult;
  if (AnyNull(argc, argv)) return;
  pCompiled = CompiledPattern(pContext, argv, 1);
  if (pCompiled == NULL) return;
  szText = (const char*)sqlite3_value_text(argv[0]);
  szReplacement = (const char*)sqlite3_value_text(argv[2]);
  nResult = szText == NULL || szReplacement == NULL
                ? PATTERN_ERROR_MATCH_OUT_OF_MEMORY
                : pattern_replace(pCompiled->p, pCompiled->md, szText,
                                  (size_t)sqlite3_value_bytes(argv[0]), szReplacement,
                                  (size_t)sqlite3_value_bytes(argv[2]), 1, &szOut, &nOut, &nOffset);
  if (nResult == PATTERN_ERROR_BAD_ESCAPE || nResult == PATTERN_ERROR_BAD_GROUP_REFERENCE) {
    char* szMessage = sqlite3_mprintf("replacement error at offset %llu: %s",
                                      (unsigned long long)nOffset, pattern_error_message(nResult));
    sqlite3_result_error(pContext, szMessage != NULL ? szMessage : "replacement error", -1);
    sqlite3_free(szMessage);
  } else if (nResult < 0) {
    SearchError(pContext, nResult);
  } else {
    sqlite3_result_text64(pContext, szOut, nOut, free, SQLITE_UTF8);
  }
  Release(pContext, 1, pCompiled);
}

__attribute__((visibility("default"))) int sqlite3_patternsqlite_init(
    sqlite3* db, char** pzErrMsg, const sqlite3_api_routines* pApi) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  int rc;
  SQLITE_EXTENSION_INIT2(pApi);
  (void)pzErrMsg;
  rc = sqlite3_create_function(db, "regexp", 2, flags, NULL, Regexp, NULL, NULL);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "pattern_group", 2, flags, NULL, Group, NULL, NULL);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "pattern_group", 3, flags, NULL, Group, NULL, NULL);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "pattern_replace", 3, flags, NULL, Replace, NULL, NULL);
  return rc;
}
