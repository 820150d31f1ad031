/* The engine from C, and through C from other languages: compile a pattern,
 * search texts held by length, and read the bounds of the match and its
 * groups. No function throws or aborts: bad arguments give an error code.
 *
 * Threads: once compiled, and once its limits are set, a pattern may be
 * searched by any number of threads at once. A match data object belongs
 * to one thread at a time. Setting a limit, like freeing, needs the
 * pattern alone. */
#ifndef PATTERN_PATTERN_C_H
#define PATTERN_PATTERN_C_H

#include <stddef.h>
#include <stdint.h>

#include "pattern/export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct pattern_compiled pattern_t;
typedef struct pattern_match_data pattern_match_data_t;

/* pattern_compile's flags. */
#define PATTERN_IGNORE_CASE 0x1 /* the letters A to Z match either case */
/* The pattern's syntax, at most one; without one, the dialect. A pattern of
 * another syntax is translated into the dialect (pattern/translate.h), and
 * its groups are the source's: the first group's bounds (entries 2 and 3)
 * are those of the source's group 1. */
#define PATTERN_SYNTAX_BASIC 0x10    /* POSIX basic, as GNU grep reads it */
#define PATTERN_SYNTAX_EXTENDED 0x20 /* POSIX extended, as grep -E reads it */
#define PATTERN_SYNTAX_PERL 0x30     /* Perl's, the subset the dialect can say */

/* What pattern_compile leaves in *perror: 0, or one of these, all positive. */
#define PATTERN_OK 0
#define PATTERN_ERROR_OUT_OF_MEMORY 1
#define PATTERN_ERROR_BRACE_EXPECTED 2
#define PATTERN_ERROR_PAREN_EXPECTED 3
#define PATTERN_ERROR_BRACKET_EXPECTED 4
#define PATTERN_ERROR_UNEXPECTED 5
#define PATTERN_ERROR_EMPTY_SET 6
#define PATTERN_ERROR_BAD_GROUP 7
#define PATTERN_ERROR_BAD_RANGE 8
#define PATTERN_ERROR_EMPTY_REPEAT 9
#define PATTERN_ERROR_BAD_INPUT 10
#define PATTERN_ERROR_TOO_DEEP 11
#define PATTERN_ERROR_NUL_IN_PATTERN 12
#define PATTERN_ERROR_BAD_FLAGS 13
/* Above this, the translator's refusal of a pattern of another syntax:
 * PATTERN_ERROR_TRANSLATION + its TranslateError, offset in the source. */
#define PATTERN_ERROR_TRANSLATION 100

/* What the searches return: 1 or 0, or one of these, all negative. */
#define PATTERN_MATCH 1
#define PATTERN_NO_MATCH 0
#define PATTERN_ERROR_MATCH_OUT_OF_MEMORY (-3)
#define PATTERN_ERROR_INTERNAL_FAULT (-4)
#define PATTERN_ERROR_STEP_LIMIT (-5)
#define PATTERN_ERROR_STACK_LIMIT (-6)
#define PATTERN_ERROR_MEMO_LIMIT (-8)
#define PATTERN_ERROR_BAD_ARGUMENT (-20)
#define PATTERN_ERROR_BAD_ESCAPE (-21)
#define PATTERN_ERROR_BAD_GROUP_REFERENCE (-22)

/* What pattern_search_with looks for, from start on. */
#define PATTERN_SEARCH 0 /* the leftmost match that starts at start or after it */
#define PATTERN_AT 1     /* a match that starts at start */
#define PATTERN_WHOLE 2  /* a match that starts at start and ends at the text's end */

/* Compiles the len bytes at re, which may hold any byte but NUL, in the
 * syntax that flags name. Returns the pattern, or NULL with the error in
 * *perror and, where the pattern text was at fault, the byte offset where
 * it was found in *perror_offset (0 for other faults). On success *perror
 * is PATTERN_OK and *perror_offset is (size_t)-1. A stray ')', ']' or '}'
 * ends a pattern of the dialect without an error: pattern_parsed_length
 * says where. Either pointer may be NULL. */
PATTERN_EXPORT pattern_t* pattern_compile(const char* re, size_t len, int flags, int* perror,
                                          size_t* perror_offset);
PATTERN_EXPORT void pattern_free(pattern_t* p);

/* The bytes of the pattern text that were compiled: its length, or less
 * where a stray ')', ']' or '}' ended a pattern of the dialect; 0 for a NULL
 * pattern. */
PATTERN_EXPORT size_t pattern_parsed_length(const pattern_t* p);
/* The capture groups: each {...} of a pattern of the dialect, the source's
 * groups of a translated one; 0 for a NULL pattern. */
PATTERN_EXPORT size_t pattern_group_count(const pattern_t* p);

/* Searches the text of len bytes at text, which ends there or at its first
 * NUL, and nothing past it is read. Attempts start at offset start and after
 * it, and a leading '^' holds only at offset 0. Returns PATTERN_MATCH,
 * PATTERN_NO_MATCH, or a negative error: a limit, memory, or a bad argument
 * (a NULL pattern, a NULL text with len above 0, a NULL bounds with nbounds
 * above 0, start past len).
 *
 * After a match, bounds receives up to nbounds entries: the match's start and
 * end offsets, then each group's, with (size_t)-1 for a group that took no
 * part; 2 + 2 * pattern_group_count(p) entries hold them all, and fewer hold
 * the first ones. Otherwise bounds is left as it was. */
PATTERN_EXPORT int pattern_search(const pattern_t* p, const char* text, size_t len, size_t start,
                                  size_t* bounds, size_t nbounds);

/* What a search needs besides the pattern and the text, kept for the next
 * search, so that one need not set it up again: the stack, the group arrays
 * and the automaton's states. Made for p, it serves any pattern, one search
 * at a time. NULL when memory runs out or p is NULL. */
PATTERN_EXPORT pattern_match_data_t* pattern_match_data_create(const pattern_t* p);
PATTERN_EXPORT void pattern_match_data_free(pattern_match_data_t* md);

/* pattern_search with the match data md, which may be NULL, and mode
 * PATTERN_SEARCH, PATTERN_AT or PATTERN_WHOLE (another mode is a bad
 * argument). PATTERN_AT makes one attempt, at start, also where start is
 * len; PATTERN_WHOLE takes the first path, in the order the pattern tries
 * them, that spans the text from start to its end. */
PATTERN_EXPORT int pattern_search_with(const pattern_t* p, pattern_match_data_t* md, int mode,
                                       const char* text, size_t len, size_t start, size_t* bounds,
                                       size_t nbounds);

/* *pout := the text, up to len or its first NUL, with each match that a
 * loop of searches finds replaced by the rlen bytes at replacement, or only
 * the first where all is 0; *poutlen := its length. A text without a match
 * is copied. The result is NUL-terminated, allocated with malloc and
 * released with free. In the replacement, \N (N being every digit that
 * follows) inserts group N counted from 0, a group that took no part
 * nothing; \& inserts the whole match, \\ a backslash, and every other byte
 * itself. Returns 0, or a negative error: PATTERN_ERROR_BAD_ESCAPE or
 * PATTERN_ERROR_BAD_GROUP_REFERENCE, checked before any search, with the
 * offset of the replacement's faulty backslash in *perror_offset where
 * given; a search's error; PATTERN_ERROR_MATCH_OUT_OF_MEMORY for the result;
 * or PATTERN_ERROR_BAD_ARGUMENT, also for a pattern of another syntax,
 * whose groups the replacement's numbers would not name. md may be NULL.
 * Any error leaves *pout and *poutlen as they were. */
PATTERN_EXPORT int pattern_replace(const pattern_t* p, pattern_match_data_t* md, const char* text,
                                   size_t len, const char* replacement, size_t rlen, int all,
                                   char** pout, size_t* poutlen, size_t* perror_offset);

/* A sentence that says what code means, for any code these functions give;
 * never NULL. */
PATTERN_EXPORT const char* pattern_error_message(int code);

/* The library's version, as "MAJOR.MINOR.PATCH". */
PATTERN_EXPORT const char* pattern_version(void);

/* The limits on each search of p, as CMatchContext holds them: the
 * instructions one search may run and the bytes its backtrack stack may
 * take, 0 for no limit (the default); the bytes of its memo bits (256 MiB),
 * past which a search without a step limit ends with
 * PATTERN_ERROR_MEMO_LIMIT; and the bytes of the automaton's states
 * (8 MiB), past which a slower automaton with bounded memory takes over.
 * Each returns 0, or PATTERN_ERROR_BAD_ARGUMENT for a NULL pattern. */
PATTERN_EXPORT int pattern_set_max_steps(pattern_t* p, uint64_t n);
PATTERN_EXPORT int pattern_set_max_stack_bytes(pattern_t* p, uint64_t n);
PATTERN_EXPORT int pattern_set_max_memo_bytes(pattern_t* p, uint64_t n);
PATTERN_EXPORT int pattern_set_max_dfa_bytes(pattern_t* p, uint64_t n);

#ifdef __cplusplus
}
#endif

#endif
