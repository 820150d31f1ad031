// The plan's rewrites: each row is a pattern and the run-time program it
// must give, with what the plan derives from it, as FormatPlan prints them.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "pattern/listing.h"
#include "pattern/pattern.h"
#include "tests/test_cases.h"
#include "tests/test_support.h"

namespace {

using namespace pattern;
using namespace pattern_test;

// FormatPlan's text but for the line that says which way a match runs,
// which the choice of a way owns, not the plan.
std::string PlanLines(const std::string& text) {
  // Each kept line gets its newline back, so the result ends in one as the raw strings of the
  // table do.
  std::istringstream lines(text);
  std::string kept;
  // rfind with position 0 looks only at the line's beginning, so a line that merely contains
  // "match" further on stays.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("match", 0) != 0 && line.rfind("records:", 0) != 0) kept += line + "\n";
  return kept;
}

// One row of the table below. The first field says which rule the row is about and serves only to
// name it when it fails.
struct Rewrite {
  const char* szRewrite;
  const char* szPattern;
  bool bCaseSensitive;
  // Compared as one string with its last newline, so the order of the lines and each instruction
  // number count.
  const char* szPlan;
};

// In a listing, OP_PUSH_POS, OP_CALL, OP_POP_POS, OP_JUMP form a choice: the called path goes
// first and the jump leads to the other. In "(ab)*c" the call at 3 enters the pass at 6, which
// ends by jumping back to 2, and the jump at 5 leaves for the 'c' at 9. OP_SET fills five places,
// so in "(a|b|[cd])x" the set stands at 2 and the 'x' at 7. A rewrite that adds or drops an
// instruction therefore shifts the numbers behind it and the targets that name them.
const Rewrite kRewrites[] = {
    {"parentheses lose their OP_CALL and OP_RETURN", "(a.)c", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_CHAR 97
3 OP_ANY
4 OP_CHAR 99
5 OP_MATCH
groups 0 slots 0
start: at byte 97
required: "a"
)"},
    {"a loop whose passes consume needs no slot", "(ab)*c", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_PUSH_POS
3 OP_CALL 6
4 OP_POP_POS
5 OP_JUMP 9
6 OP_CHAR 97
7 OP_CHAR 98
8 OP_JUMP 2
9 OP_CHAR 99
10 OP_MATCH
groups 0 slots 1
start: at one of 2 bytes
required: "c"
)"},
    {"and neither does such a '?'", "(ab)?c", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_PUSH_POS
3 OP_CALL 6
4 OP_POP_POS
5 OP_JUMP 8
6 OP_CHAR 97
7 OP_CHAR 98
8 OP_CHAR 99
9 OP_MATCH
groups 0 slots 1
start: at one of 2 bytes
required: "c"
)"},
    {"a pass that may consume nothing keeps the slot", "{a}(\\0)*x", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_PUSH_GROUP 0
3 OP_GROUP_START 0
4 OP_CALL 7
5 OP_POP_GROUP 0
6 OP_RETURN
7 OP_CHAR 97
8 OP_GROUP_END 0
9 OP_PUSH_SLOT 0
10 OP_SAVE_POS 0
11 OP_PUSH_POS
12 OP_CALL 16
13 OP_POP_POS
14 OP_POP_SLOT 0
15 OP_JUMP 19
16 OP_BACKREF 0
17 OP_FAIL_IF_SAME 0
18 OP_JUMP 9
19 OP_CHAR 120
20 OP_MATCH
groups 1 slots 1
start: at byte 97
required: "a"
)"},
    {"(S+)* becomes S*", "(a+)*b", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_PUSH_POS
3 OP_CALL 6
4 OP_POP_POS
5 OP_JUMP 8
6 OP_CHAR 97
7 OP_JUMP 2
8 OP_CHAR 98
9 OP_MATCH
groups 0 slots 2
one-byte loop at 2, left for byte 98
one-byte loop at 2 gives back nothing
start: at one of 2 bytes
required: "b"
skip: an attempt that fails begins the next behind the loop at 2
)"},
    {"(S+)+ becomes S S*", "(a+)+b", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_CHAR 97
3 OP_PUSH_POS
4 OP_CALL 7
5 OP_POP_POS
6 OP_JUMP 9
7 OP_CHAR 97
8 OP_JUMP 3
9 OP_CHAR 98
10 OP_MATCH
groups 0 slots 3
one-byte loop at 3, left for byte 98
one-byte loop at 3 gives back nothing
start: at byte 97
required: "a"
skip: an attempt that fails begins the next behind the loop at 3
)"},
    {"S* S* becomes S*", "a*a*b", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_PUSH_POS
3 OP_CALL 6
4 OP_POP_POS
5 OP_JUMP 8
6 OP_CHAR 97
7 OP_JUMP 2
8 OP_CHAR 98
9 OP_MATCH
groups 0 slots 2
one-byte loop at 2, left for byte 98
one-byte loop at 2 gives back nothing
start: at one of 2 bytes
required: "b"
skip: an attempt that fails begins the next behind the loop at 2
)"},
    {"no collapse beside a group inside a negation", "!{a}(a+)*b", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_SAVE_POS 0
3 OP_SAVE_DEPTH 1
4 OP_CALL 8
5 OP_LOAD_POS 0
6 OP_LOAD_DEPTH 1
7 OP_JUMP 18
8 OP_PUSH_GROUP 0
9 OP_GROUP_START 0
10 OP_CALL 13
11 OP_POP_GROUP 0
12 OP_RETURN
13 OP_CHAR 97
14 OP_GROUP_END 0
15 OP_LOAD_POS 0
16 OP_LOAD_DEPTH 1
17 OP_RETURN
18 OP_PUSH_POS
19 OP_CALL 22
20 OP_POP_POS
21 OP_JUMP 30
22 OP_CHAR 97
23 OP_PUSH_POS
24 OP_CALL 27
25 OP_POP_POS
26 OP_JUMP 29
27 OP_CHAR 97
28 OP_JUMP 23
29 OP_JUMP 18
30 OP_CHAR 98
31 OP_MATCH
groups 1 slots 4
one-byte loop at 23
start: at one of 2 bytes
required: "b"
)"},
    {"one-byte alternatives become one set", "(a|b|[cd])x", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_SET 0000000000000000000000001e00000000000000000000000000000000000000
7 OP_CHAR 120
8 OP_MATCH
groups 0 slots 0
start: at one of 4 bytes
held: byte 120 at offset 1
required: "x"
)"},
    {"overlapping ones too", "(b|[ab])c", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_SET 0000000000000000000000000600000000000000000000000000000000000000
7 OP_CHAR 99
8 OP_MATCH
groups 0 slots 0
start: at one of 2 bytes
held: byte 99 at offset 1
required: "c"
)"},
    {"beside a group inside a negation, only disjoint ones", "!{a}(a|b)c", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_SAVE_POS 0
3 OP_SAVE_DEPTH 1
4 OP_CALL 8
5 OP_LOAD_POS 0
6 OP_LOAD_DEPTH 1
7 OP_JUMP 18
8 OP_PUSH_GROUP 0
9 OP_GROUP_START 0
10 OP_CALL 13
11 OP_POP_GROUP 0
12 OP_RETURN
13 OP_CHAR 97
14 OP_GROUP_END 0
15 OP_LOAD_POS 0
16 OP_LOAD_DEPTH 1
17 OP_RETURN
18 OP_SET 0000000000000000000000000600000000000000000000000000000000000000
23 OP_CHAR 99
24 OP_MATCH
groups 1 slots 2
start: at one of 2 bytes
held: byte 99 at offset 1
required: "c"
)"},
    {"and overlapping ones do not become a set: the prefix tree shares the test and tries what "
     "follows for each",
     "!{a}(b|b)c", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_SAVE_POS 0
3 OP_SAVE_DEPTH 1
4 OP_CALL 8
5 OP_LOAD_POS 0
6 OP_LOAD_DEPTH 1
7 OP_JUMP 18
8 OP_PUSH_GROUP 0
9 OP_GROUP_START 0
10 OP_CALL 13
11 OP_POP_GROUP 0
12 OP_RETURN
13 OP_CHAR 97
14 OP_GROUP_END 0
15 OP_LOAD_POS 0
16 OP_LOAD_DEPTH 1
17 OP_RETURN
18 OP_CHAR 98
19 OP_PUSH_POS
20 OP_CALL 23
21 OP_POP_POS
22 OP_JUMP 24
23 OP_JUMP 24
24 OP_CHAR 99
25 OP_MATCH
groups 1 slots 2
start: at one of 2 bytes
held: byte 99 at offset 1
required: "b"
)"},
    {"a one-byte loop", "x[ab]*", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_CHAR 120
3 OP_PUSH_POS
4 OP_CALL 7
5 OP_POP_POS
6 OP_JUMP 13
7 OP_SET 0000000000000000000000000600000000000000000000000000000000000000
12 OP_JUMP 3
13 OP_MATCH
groups 0 slots 1
one-byte loop at 3
start: at byte 120
required: "x"
)"},
    {"a one-byte '?'", "xa?b", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_CHAR 120
3 OP_PUSH_POS
4 OP_CALL 7
5 OP_POP_POS
6 OP_JUMP 8
7 OP_CHAR 97
8 OP_CHAR 98
9 OP_MATCH
groups 0 slots 1
one-byte '?' at 3
start: at byte 120
required: "x"
)"},
    {"a loop left for a byte keeps a way back only where the text holds it", "ab.*cd", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_CHAR 97
3 OP_CHAR 98
4 OP_PUSH_POS
5 OP_CALL 8
6 OP_POP_POS
7 OP_JUMP 10
8 OP_ANY
9 OP_JUMP 4
10 OP_CHAR 99
11 OP_CHAR 100
12 OP_MATCH
groups 0 slots 1
one-byte loop at 4, left for byte 99
start: where "ab" occurs
required: "ab"
)"},
    {"the byte behind a group's end", "x{a*}b", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_CHAR 120
3 OP_PUSH_GROUP 0
4 OP_GROUP_START 0
5 OP_CALL 8
6 OP_POP_GROUP 0
7 OP_RETURN
8 OP_PUSH_POS
9 OP_CALL 12
10 OP_POP_POS
11 OP_JUMP 14
12 OP_CHAR 97
13 OP_JUMP 8
14 OP_GROUP_END 0
15 OP_CHAR 98
16 OP_MATCH
groups 1 slots 1
one-byte loop at 8, left for byte 98
one-byte loop at 8 gives back nothing
start: at byte 120
required: "x"
)"},
    {"a leading loop", "[a-z]+", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_SET 000000000000000000000000feffff0700000000000000000000000000000000
7 OP_PUSH_POS
8 OP_CALL 11
9 OP_POP_POS
10 OP_JUMP 17
11 OP_SET 000000000000000000000000feffff0700000000000000000000000000000000
16 OP_JUMP 7
17 OP_MATCH
groups 0 slots 1
one-byte loop at 7
start: at one of 26 bytes
skip: an attempt that fails begins the next behind the loop at 7
)"},
    {"a leading S+", "\\w+ing", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_SET 0000000000000000feffff07feffff0700000000000000000000000000000000
7 OP_PUSH_POS
8 OP_CALL 11
9 OP_POP_POS
10 OP_JUMP 17
11 OP_SET 0000000000000000feffff07feffff0700000000000000000000000000000000
16 OP_JUMP 7
17 OP_CHAR 105
18 OP_CHAR 110
19 OP_CHAR 103
20 OP_MATCH
groups 0 slots 3
one-byte loop at 7, left for byte 105
start: at one of 52 bytes
required: "ing"
skip: an attempt that fails begins the next behind the loop at 7
)"},
    {"case ignored: the program holds lowercase letters", "Ab*C", false,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_CHAR 97
3 OP_PUSH_POS
4 OP_CALL 7
5 OP_POP_POS
6 OP_JUMP 9
7 OP_CHAR 98
8 OP_JUMP 3
9 OP_CHAR 99
10 OP_MATCH
groups 0 slots 1
one-byte loop at 3, left for byte 99
one-byte loop at 3 gives back nothing
start: at one of 2 bytes
required: "a" ignoring case
)"},
    {"a literal prefix", "(ab)+c", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_CHAR 97
3 OP_CHAR 98
4 OP_PUSH_POS
5 OP_CALL 8
6 OP_POP_POS
7 OP_JUMP 11
8 OP_CHAR 97
9 OP_CHAR 98
10 OP_JUMP 4
11 OP_CHAR 99
12 OP_MATCH
groups 0 slots 1
start: where "ab" occurs
required: "ab"
)"},
    {"a pattern that is one literal", "(ab)c", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_CHAR 97
3 OP_CHAR 98
4 OP_CHAR 99
5 OP_MATCH
groups 0 slots 0
literal: "abc"
)"},
    {"literal bytes ignoring case", "abc", false,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_CHAR 97
3 OP_CHAR 98
4 OP_CHAR 99
5 OP_MATCH
groups 0 slots 0
literal: "abc" ignoring case
)"},
    {"an anchored pattern", "^abc", true,
     R"(0 OP_CALL 2
1 OP_FAIL
2 OP_CHAR 97
3 OP_CHAR 98
4 OP_CHAR 99
5 OP_MATCH
groups 0 slots 0
start: at the text's start only
required: "abc"
)"},
    // Alternatives that begin alike share their first bytes, a prefix tree.
    {"alternatives that begin alike share their bytes", "(alpha)|(alps)|(beta)", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_PUSH_POS
3 OP_CALL 6
4 OP_POP_POS
5 OP_JUMP 18
6 OP_CHAR 97
7 OP_CHAR 108
8 OP_CHAR 112
9 OP_PUSH_POS
10 OP_CALL 13
11 OP_POP_POS
12 OP_JUMP 16
13 OP_CHAR 104
14 OP_CHAR 97
15 OP_JUMP 17
16 OP_CHAR 115
17 OP_JUMP 22
18 OP_CHAR 98
19 OP_CHAR 101
20 OP_CHAR 116
21 OP_CHAR 97
22 OP_MATCH
groups 0 slots 0
start: at one of 2 bytes
)"},
    {"one moves up past alternatives that cannot begin with its byte", "(ab)|(c)|(ad)", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_PUSH_POS
3 OP_CALL 6
4 OP_POP_POS
5 OP_JUMP 13
6 OP_CHAR 97
7 OP_SET 0000000000000000000000001400000000000000000000000000000000000000
12 OP_JUMP 14
13 OP_CHAR 99
14 OP_MATCH
groups 0 slots 0
start: at one of 2 bytes
)"},
    {"but not past one that may match anywhere, which keeps the order", "(ab)|(a)|(abc)", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_CHAR 97
3 OP_PUSH_POS
4 OP_CALL 7
5 OP_POP_POS
6 OP_JUMP 9
7 OP_CHAR 98
8 OP_JUMP 16
9 OP_PUSH_POS
10 OP_CALL 13
11 OP_POP_POS
12 OP_JUMP 14
13 OP_JUMP 16
14 OP_CHAR 98
15 OP_CHAR 99
16 OP_MATCH
groups 0 slots 0
start: at byte 97
required: "a"
)"},
    {"nor past a set that holds its byte", "(ab)|([a-c]x)|(ad)", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_PUSH_POS
3 OP_CALL 6
4 OP_POP_POS
5 OP_JUMP 9
6 OP_CHAR 97
7 OP_CHAR 98
8 OP_JUMP 22
9 OP_PUSH_POS
10 OP_CALL 13
11 OP_POP_POS
12 OP_JUMP 20
13 OP_SET 0000000000000000000000000e00000000000000000000000000000000000000
18 OP_CHAR 120
19 OP_JUMP 22
20 OP_CHAR 97
21 OP_CHAR 100
22 OP_MATCH
groups 0 slots 0
start: at one of 3 bytes
)"},
    {"groups in what follows the shared bytes keep their numbers", "(a{b})|(a{c}d)", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_CHAR 97
3 OP_PUSH_POS
4 OP_CALL 7
5 OP_POP_POS
6 OP_JUMP 15
7 OP_PUSH_GROUP 0
8 OP_GROUP_START 0
9 OP_CALL 12
10 OP_POP_GROUP 0
11 OP_RETURN
12 OP_CHAR 98
13 OP_GROUP_END 0
14 OP_JUMP 23
15 OP_PUSH_GROUP 1
16 OP_GROUP_START 1
17 OP_CALL 20
18 OP_POP_GROUP 1
19 OP_RETURN
20 OP_CHAR 99
21 OP_GROUP_END 1
22 OP_CHAR 100
23 OP_MATCH
groups 2 slots 0
start: at byte 97
required: "a"
)"},
    {"the shared bytes begin every match", "(abc)|(abd)", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_CHAR 97
3 OP_CHAR 98
4 OP_SET 0000000000000000000000001800000000000000000000000000000000000000
9 OP_MATCH
groups 0 slots 0
start: where "ab" occurs
required: "ab"
)"},
    {"ignoring case", "(Ab)|(aC)", false,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_CHAR 97
3 OP_SET 0000000000000000000000000c00000000000000000000000000000000000000
8 OP_MATCH
groups 0 slots 0
start: at one of 2 bytes
required: "a" ignoring case
)"},
    // A loop gives back nothing where no path behind it can take a byte it
    // consumes: a pass given back could only fail.
    {"where what follows takes no byte the loop consumes", "\\d+[a-z]", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_SET 000000000000ff03000000000000000000000000000000000000000000000000
7 OP_PUSH_POS
8 OP_CALL 11
9 OP_POP_POS
10 OP_JUMP 17
11 OP_SET 000000000000ff03000000000000000000000000000000000000000000000000
16 OP_JUMP 7
17 OP_SET 000000000000000000000000feffff0700000000000000000000000000000000
22 OP_MATCH
groups 0 slots 1
one-byte loop at 7
one-byte loop at 7 gives back nothing
start: at one of 10 bytes
skip: an attempt that fails begins the next behind the loop at 7
)"},
    {"through choices, to the terminator that a final $ consumes", "[a-z]+((1)|(2x))?$", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_SET 000000000000000000000000feffff0700000000000000000000000000000000
7 OP_PUSH_POS
8 OP_CALL 11
9 OP_POP_POS
10 OP_JUMP 17
11 OP_SET 000000000000000000000000feffff0700000000000000000000000000000000
16 OP_JUMP 7
17 OP_PUSH_POS
18 OP_CALL 21
19 OP_POP_POS
20 OP_JUMP 29
21 OP_PUSH_POS
22 OP_CALL 25
23 OP_POP_POS
24 OP_JUMP 27
25 OP_CHAR 49
26 OP_JUMP 29
27 OP_CHAR 50
28 OP_CHAR 120
29 OP_CHAR 0
30 OP_MATCH
groups 0 slots 2
one-byte loop at 7
one-byte loop at 7 gives back nothing
start: at one of 26 bytes
skip: an attempt that fails begins the next behind the loop at 7
)"},
    {"through a negation, whose operand either fails or fails the path", "a+!bc", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_CHAR 97
3 OP_PUSH_POS
4 OP_CALL 7
5 OP_POP_POS
6 OP_JUMP 9
7 OP_CHAR 97
8 OP_JUMP 3
9 OP_SAVE_POS 1
10 OP_SAVE_DEPTH 2
11 OP_CALL 15
12 OP_LOAD_POS 1
13 OP_LOAD_DEPTH 2
14 OP_JUMP 19
15 OP_CHAR 98
16 OP_LOAD_POS 1
17 OP_LOAD_DEPTH 2
18 OP_RETURN
19 OP_CHAR 99
20 OP_MATCH
groups 0 slots 3
one-byte loop at 3
one-byte loop at 3 gives back nothing
start: at byte 97
required: "a"
skip: an attempt that fails begins the next behind the loop at 3
)"},
    {"but not where a group lies inside a negation, whose cut leaves its bounds", "a+!{b}c", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_CHAR 97
3 OP_PUSH_POS
4 OP_CALL 7
5 OP_POP_POS
6 OP_JUMP 9
7 OP_CHAR 97
8 OP_JUMP 3
9 OP_SAVE_POS 1
10 OP_SAVE_DEPTH 2
11 OP_CALL 15
12 OP_LOAD_POS 1
13 OP_LOAD_DEPTH 2
14 OP_JUMP 25
15 OP_PUSH_GROUP 0
16 OP_GROUP_START 0
17 OP_CALL 20
18 OP_POP_GROUP 0
19 OP_RETURN
20 OP_CHAR 98
21 OP_GROUP_END 0
22 OP_LOAD_POS 1
23 OP_LOAD_DEPTH 2
24 OP_RETURN
25 OP_CHAR 99
26 OP_MATCH
groups 1 slots 3
one-byte loop at 3
start: at byte 97
required: "a"
skip: an attempt that fails begins the next behind the loop at 3
)"},
    {"a byte the loop could take keeps every way back", "a*b*a", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_PUSH_POS
3 OP_CALL 6
4 OP_POP_POS
5 OP_JUMP 8
6 OP_CHAR 97
7 OP_JUMP 2
8 OP_PUSH_POS
9 OP_CALL 12
10 OP_POP_POS
11 OP_JUMP 14
12 OP_CHAR 98
13 OP_JUMP 8
14 OP_CHAR 97
15 OP_MATCH
groups 0 slots 2
one-byte loop at 2
one-byte loop at 8, left for byte 97
one-byte loop at 8 gives back nothing
start: at one of 2 bytes
required: "a"
skip: an attempt that fails begins the next behind the loop at 2
)"},
    {"ignoring case, a capital reads as its letter", "[a-z]*B", false,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_PUSH_POS
3 OP_CALL 6
4 OP_POP_POS
5 OP_JUMP 12
6 OP_SET 000000000000000000000000feffff0700000000000000000000000000000000
11 OP_JUMP 2
12 OP_CHAR 98
13 OP_MATCH
groups 0 slots 1
one-byte loop at 2, left for byte 98
start: at one of 52 bytes
required: "b" ignoring case
skip: an attempt that fails begins the next behind the loop at 2
)"},
    {"where case counts, it does not", "[a-z]*B", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_PUSH_POS
3 OP_CALL 6
4 OP_POP_POS
5 OP_JUMP 12
6 OP_SET 000000000000000000000000feffff0700000000000000000000000000000000
11 OP_JUMP 2
12 OP_CHAR 66
13 OP_MATCH
groups 0 slots 1
one-byte loop at 2, left for byte 66
one-byte loop at 2 gives back nothing
start: at one of 27 bytes
required: "B"
skip: an attempt that fails begins the next behind the loop at 2
)"},
    {"a back-reference behind the group reads bounds set again", "{\\c+} \\0", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_PUSH_GROUP 0
3 OP_GROUP_START 0
4 OP_CALL 7
5 OP_POP_GROUP 0
6 OP_RETURN
7 OP_SET 0000000000000000feffff07feffff0700000000000000000000000000000000
12 OP_PUSH_POS
13 OP_CALL 16
14 OP_POP_POS
15 OP_JUMP 22
16 OP_SET 0000000000000000feffff07feffff0700000000000000000000000000000000
21 OP_JUMP 12
22 OP_GROUP_END 0
23 OP_CHAR 32
24 OP_BACKREF 0
25 OP_MATCH
groups 1 slots 1
one-byte loop at 12, left for byte 32
one-byte loop at 12 gives back nothing
start: at one of 52 bytes
required: " "
skip: an attempt that fails at the loop's exit begins the next behind the loop at 12
)"},
    // Where a back-reference reads a group inside it, the bounds that paths
    // given up leave are part of the result: no rewrite drops or merges work
    // that may run the group's end.
    {"a back-reference inside its own group: the loop left through the group's end gives back "
     "every pass",
     "x{\\0+?.b*}a", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_CHAR 120
3 OP_PUSH_GROUP 0
4 OP_GROUP_START 0
5 OP_CALL 8
6 OP_POP_GROUP 0
7 OP_RETURN
8 OP_BACKREF 0
9 OP_PUSH_SLOT 0
10 OP_SAVE_POS 0
11 OP_PUSH_POS
12 OP_CALL 20
13 OP_POP_POS
14 OP_CALL 17
15 OP_POP_SLOT 0
16 OP_RETURN
17 OP_BACKREF 0
18 OP_FAIL_IF_SAME 0
19 OP_JUMP 9
20 OP_ANY
21 OP_PUSH_POS
22 OP_CALL 25
23 OP_POP_POS
24 OP_JUMP 27
25 OP_CHAR 98
26 OP_JUMP 21
27 OP_GROUP_END 0
28 OP_CHAR 97
29 OP_MATCH
groups 1 slots 2
one-byte loop at 21
start: at byte 120
required: "x"
)"},
    {"likewise, unanchored", "{\\0+?.b*}a", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_PUSH_GROUP 0
3 OP_GROUP_START 0
4 OP_CALL 7
5 OP_POP_GROUP 0
6 OP_RETURN
7 OP_BACKREF 0
8 OP_PUSH_SLOT 0
9 OP_SAVE_POS 0
10 OP_PUSH_POS
11 OP_CALL 19
12 OP_POP_POS
13 OP_CALL 16
14 OP_POP_SLOT 0
15 OP_RETURN
16 OP_BACKREF 0
17 OP_FAIL_IF_SAME 0
18 OP_JUMP 8
19 OP_ANY
20 OP_PUSH_POS
21 OP_CALL 24
22 OP_POP_POS
23 OP_JUMP 26
24 OP_CHAR 98
25 OP_JUMP 20
26 OP_GROUP_END 0
27 OP_CHAR 97
28 OP_MATCH
groups 1 slots 2
one-byte loop at 20
start: anywhere
required: "a"
)"},
    {"likewise, behind an alternation", "{??|(\\0.)D*}a", true,
     R"(0 OP_CALL 2
1 OP_ADVANCE
2 OP_PUSH_GROUP 0
3 OP_GROUP_START 0
4 OP_CALL 7
5 OP_POP_GROUP 0
6 OP_RETURN
7 OP_PUSH_POS
8 OP_CALL 11
9 OP_POP_POS
10 OP_JUMP 17
11 OP_PUSH_POS
12 OP_CALL 15
13 OP_POP_POS
14 OP_JUMP 16
15 OP_CHAR 63
16 OP_JUMP 19
17 OP_BACKREF 0
18 OP_ANY
19 OP_PUSH_POS
20 OP_CALL 23
21 OP_POP_POS
22 OP_JUMP 25
23 OP_CHAR 68
24 OP_JUMP 19
25 OP_GROUP_END 0
26 OP_CHAR 97
27 OP_MATCH
groups 1 slots 2
one-byte '?' at 11
one-byte loop at 19
start: anywhere
required: "a"
)"},
    {"overlapping tests do not become a set, but share the test as a prefix tree would",
     "^{a|a\\0}b", true,
     R"(0 OP_CALL 2
1 OP_FAIL
2 OP_PUSH_GROUP 0
3 OP_GROUP_START 0
4 OP_CALL 7
5 OP_POP_GROUP 0
6 OP_RETURN
7 OP_CHAR 97
8 OP_PUSH_POS
9 OP_CALL 12
10 OP_POP_POS
11 OP_JUMP 13
12 OP_JUMP 13
13 OP_BACKREF 0
14 OP_GROUP_END 0
15 OP_CHAR 98
16 OP_MATCH
groups 1 slots 0
start: at the text's start only
required: "a"
)"},
    {"loops stay apart; the second, before the group's end, is left for a byte and gives back "
     "nothing",
     "^{\\0a*a*b\\0}x", true,
     R"(0 OP_CALL 2
1 OP_FAIL
2 OP_PUSH_GROUP 0
3 OP_GROUP_START 0
4 OP_CALL 7
5 OP_POP_GROUP 0
6 OP_RETURN
7 OP_BACKREF 0
8 OP_PUSH_POS
9 OP_CALL 12
10 OP_POP_POS
11 OP_JUMP 14
12 OP_CHAR 97
13 OP_JUMP 8
14 OP_PUSH_POS
15 OP_CALL 18
16 OP_POP_POS
17 OP_JUMP 20
18 OP_CHAR 97
19 OP_JUMP 14
20 OP_CHAR 98
21 OP_BACKREF 0
22 OP_GROUP_END 0
23 OP_CHAR 120
24 OP_MATCH
groups 1 slots 2
one-byte loop at 8
one-byte loop at 14, left for byte 98
one-byte loop at 14 gives back nothing
start: at the text's start only
required: "b"
)"},
};

TEST(Plan, Rewrites) {
  for (const Rewrite& row : kRewrites) {
    // Names the row in each failure below, since all rows share the same two checks.
    SCOPED_TRACE(std::string(row.szRewrite) + ": «" + row.szPattern + "»" +
                 (row.bCaseSensitive ? "" : " ignoring case"));
    CPattern compiled;
    // FormatPlan has nothing to show for a pattern that did not parse, so a row that fails here
    // ends the test.
    ASSERT_EQ(compiled.Parse(row.szPattern, row.bCaseSensitive), PARSE_OK);
    // An EXPECT, so one changed plan does not hide the rows after it; a change to a rewrite then
    // shows all the rows it touches in one run.
    EXPECT_EQ(PlanLines(FormatPlan(compiled)), row.szPlan);
  }
}

// Loops that give back nothing, and loops that must give back, matched
// every way against the program as compiled.
TEST(Plan, LoopsGiveBackOnlyWhatALaterPathCanUse) {
  // In "xab ab" the attempt at 0 takes "xab" and fails at the back-reference; the one at 1 takes
  // "ab" and matches 1..6. In the last row "a*" first takes the 'a', and the negation's operand
  // matches the 'b', so that path fails. Given back to nothing, the loop leaves the operand to
  // match the 'a', which fails too but sets the group to 0..1. The second alternative then matches
  // 0..1, and the group still holds those bounds.
  ExpectMatches({
      {"{\\c+} \\0", "xab ab", "match 1..6 end 6 {1..3}"},
      {"[a-z]+((1)|(2x))?$", "ab2x", "match 0..5 end 5"},
      {"[a-z]+((1)|(2x))?$", "ab2", kNoMatch},
      // The 'B' the loop took must be given back.
      {"[a-z]*B", "abB", "match 0..3 end 3", false},
      // A negation's cut keeps the bounds its operand set on a path given
      // back, and the match reports them.
      {"^((a*!{.}b)|a)", "ab", "match 0..1 end 1 {0..1}"},
  });
}

// Patterns built around one-byte loops: what follows a loop may or may not
// take a byte the loop consumes, through groups, choices, lazy and optional
// steps, '$', negations and back-references, some inside their own group.
class LoopPatterns {
 public:
  // With a fixed seed a pattern that fails comes up again at the same place in the next run.
  explicit LoopPatterns(unsigned nSeed) : m_Random(nSeed) {}

  // Builds one pattern from a random start and a sequence nested at most two deep. It does not
  // promise a pattern that parses; the caller skips those that do not.
  std::string Next() {
    // Both fields describe the pattern being built, so they are reset first: group numbers begin
    // at 0 in each pattern.
    m_nGroups = 0;
    m_bReadsItself = false;
    // The empty string stands twice, so half the patterns begin directly with the sequence, and
    // its loop may then be the first thing a match tries.
    std::string re = Pick({"", "", "^", "x"});
    re += Sequence(2);
    return re;
  }
  // Whether the last pattern has a group that reads itself, whose bounds
  // left by paths given up are part of the result.
  bool ReadsItself() const { return m_bReadsItself; }
  // Draws from the same generator as the patterns, so a draw added or removed anywhere changes all
  // the patterns and texts that follow.
  bool Coin() { return m_Random() % 2 == 0; }
  // Hands out the generator itself, not a copy, so the texts a test draws advance the same
  // sequence.
  std::mt19937& Random() { return m_Random; }

 private:
  // A choice listed more than once is drawn that much more often. The list must not be empty,
  // since the draw is taken modulo its size.
  std::string Pick(std::initializer_list<const char*> choices) {
    return *(choices.begin() + m_Random() % choices.size());
  }
  // Each of these consumes exactly one byte, which is what makes a loop over it a one-byte loop.
  // They overlap on purpose: after "[a-c]*" an 'a' may be needed back, a '1' not.
  std::string Test() {
    return Pick({"a", "b", "A", "1", " ", ".", "[ab]", "[^a]", "\\d", "\\c", "[A-Z]", "[a-c]"});
  }
  // Four draws in five give a greedy loop, one a lazy one.
  std::string Loop() { return Test() + Pick({"*", "+", "*", "+", "+?"}); }
  // A loop, with something in front of it or not, then what follows it.
  std::string Sequence(int nDepth) {
    // The item in front is built at depth 0, so it brings no nesting; half the sequences have none
    // and begin with the loop.
    std::string re = Coin() ? Item(0) + Loop() : Loop();
    // Zero to two items follow the loop. They decide whether it must give back: in "a*b" nothing
    // behind it takes an 'a', in "a*a" something does.
    for (int i = static_cast<int>(m_Random() % 3); i > 0; --i) re += Item(nDepth);
    return re;
  }
  std::string Item(int nDepth) {
    // At depth 0 only the first five cases are drawn, and none of them calls Item or Sequence, so
    // the nesting ends. Above that all twelve are, with 11 falling to the default.
    switch (m_Random() % (nDepth > 0 ? 12 : 5)) {
      case 0:
      case 1: return Test();
      case 2: return Loop();
      // May land in the middle of a pattern, not only at its end, so it also meets the steps that
      // come behind it.
      case 3: return "$";
      case 4:
        // Without a group there is no number to refer to, so a plain test takes the place of the
        // back-reference.
        if (m_nGroups == 0) return Test();
        // Draws among the numbers handed out so far, which include those of groups still open
        // around this item.
        return "\\" + std::to_string(m_Random() % m_nGroups) + Pick({"", "", "+?", "*", "?"});
      case 5:
      case 6: {
        // Counted before the contents are built, so groups are numbered by their opening brace and
        // what is inside can already refer to this one.
        ++m_nGroups;
        return "{" + Sequence(nDepth - 1) + "}";
      }
      case 7: return "(" + Item(nDepth - 1) + "|" + Item(nDepth - 1) + ")";
      // These loops run over a whole sequence, so a pass may take several bytes or, as with
      // "(a*)*", none.
      case 8: return "(" + Sequence(nDepth - 1) + ")" + Pick({"?", "??", "*", "*?"});
      // The operand may itself hold a group, which matters for the plan: a negation's cut leaves
      // the bounds that its operand set.
      case 9: return "!" + Item(nDepth - 1);
      case 10: {
        // A group that reads itself before the loop inside it.
        const std::string self = "\\" + std::to_string(m_nGroups++);
        // The number in self is the one this group gets, as groups are counted at their opening
        // brace. As the first group of a pattern it begins "{\0", which makes the patterns of the
        // kind "x{\0+?.b*}a" in the table above.
        m_bReadsItself = true;
        return "{" + self + Pick({"+?", "*?", "??", ""}) + Sequence(nDepth - 1) + "}";
      }
      default: return "(" + Item(nDepth - 1) + Item(nDepth - 1) + ")";
    }
  }

  std::mt19937 m_Random;
  // The count so far, and so also the number the next group gets.
  int m_nGroups = 0;
  // Set while a pattern is built and kept until the next call of Next, so ReadsItself must be
  // asked before that.
  bool m_bReadsItself = false;
};

// A loop that gives back nothing matches as the program as compiled does,
// on result, bounds, groups and end, every way RunMatch runs it; enough of
// the patterns have such a loop, and enough have loops that must give back.
TEST(Plan, LoopsThatGiveBackNothingMatchAsCompiled) {
  // The expected result is not written anywhere: each case only asks that all the ways of running
  // a pattern agree.
  LoopPatterns patterns(2718);
  int nGivingNothing = 0;
  int nGivingBack = 0;
  for (int nCase = 0; nCase < 3000; ++nCase) {
    const std::string re = patterns.Next();
    const bool bCaseSensitive = patterns.Coin();
    CPattern compiled;
    // Some random patterns are not valid; they are passed over, and the counts at the end make
    // sure that enough remain.
    if (compiled.Parse(re, bCaseSensitive) != PARSE_OK) continue;
    const std::string plan = FormatPlan(compiled);
    // Reads the decision from the plan's own text, so this wording and the one that FormatPlan
    // prints have to stay the same.
    const bool bGivesNothing = plan.find("gives back nothing") != std::string::npos;
    nGivingNothing += bGivesNothing;
    // Counts a pattern only where it has a one-byte loop and none of its loops gives back nothing,
    // so no pattern lands in both counts.
    nGivingBack += !bGivesNothing && plan.find("one-byte loop") != std::string::npos;
    // Texts that make stale bounds show are rarer.
    const int nTexts = patterns.ReadsItself() ? 16 : 3;
    for (int nText = 0; nText < nTexts; ++nText) {
      std::string text;
      // Texts of 0 to 11 bytes. Their letters come in both cases, with a digit and a space, so
      // that the tests in the patterns hit often and the case flag makes a difference.
      for (int i = static_cast<int>(patterns.Random()() % 12); i > 0; --i)
        text += "aAbB1 cx"[patterns.Random()() % 8];
      // Runs the pattern on the text in the several ways and lists where they differ; an empty
      // list means that they all agree.
      const MatchOutcome outcome = RunMatch(re, text, bCaseSensitive);
      ASSERT_TRUE(outcome.differences.empty())
          << "«" << re << "»" << (bCaseSensitive ? "" : " ignoring case") << " against «" << text
          << "»: " << Describe(outcome);
    }
  }
  // A plan that stopped finding such loops would still agree with the compiled program. These two
  // bounds make that fail, as they do for a plan that marked every loop.
  EXPECT_GT(nGivingNothing, 500);
  EXPECT_GT(nGivingBack, 500);
}

// Attempts begin only where a rare byte that every match holds a fixed way
// in stands; the plan finds one only where no path ends, reads the
// terminator or moves back before it, and the searches find what the
// program as compiled finds, over texts that end anywhere near one.
TEST(Plan, HeldBytesMatchAsCompiled) {
  // The offset is the number of bytes in front of the held one. In "{\d\d}:\0" two digits precede
  // the colon, so it stands at offset 2, and what follows may vary. The negation in "!(x)\d\d:"
  // consumes nothing, so the offset is 2 there as well. Ignoring case, 'q' is held as either of 81
  // and 113.
  const struct {
    const char* szPattern;
    bool bCaseSensitive;
    const char* szHeld;  // the listing's line, or null for none
  } cases[] = {
      {"{\\d\\d}:\\0", true, "held: byte 58 at offset 2"},
      {"\\d\\dq", false, "held: one of 81 113 at offset 2"},
      {"\\d(-|/){x|\\d}", true, "held: one of 45 47 at offset 1"},
      {"\\d{\\d|x}\\0:", true, nullptr},  // the back-reference's length varies
      {"!(x)\\d\\d:", true, "held: byte 58 at offset 2"},
      {"\\d\\d:?$", true, nullptr},     // the terminator may be the third byte
      {"{\\d:}|{\\d}", true, nullptr},  // a match may end before the colon
  };
  // One generator for all rows, so a row added in the middle changes the texts of those after it.
  std::mt19937 random(4242);
  for (const auto& c : cases) {
    CPattern compiled;
    ASSERT_EQ(compiled.Parse(c.szPattern, c.bCaseSensitive), PARSE_OK) << c.szPattern;
    const std::string plan = FormatPlan(compiled);
    const std::size_t nHeld = plan.find("held: ");
    // Cuts the line out from "held: " to its newline. Where the plan has no such line the result
    // is empty, which is what a null in the table is compared as.
    EXPECT_EQ(nHeld == std::string::npos ? std::string()
                                         : plan.substr(nHeld, plan.find('\n', nHeld) - nHeld),
              c.szHeld != nullptr ? c.szHeld : "")
        << c.szPattern;
    // The plan's line alone would not show that searching by the held byte is right, so each
    // pattern is also run on texts, those without a held byte included.
    for (int nText = 0; nText < 300; ++nText) {
      std::string text;
      // Texts of 0 to 13 bytes from an alphabet that holds the held bytes and what stands around
      // them. Many end right before or behind a held byte, where a search that looks ahead by the
      // offset meets the text's end.
      for (int i = static_cast<int>(random() % 14); i > 0; --i) text += "12:-/xqQ "[random() % 9];
      const MatchOutcome outcome = RunMatch(c.szPattern, text, c.bCaseSensitive);
      ASSERT_TRUE(outcome.differences.empty())
          << "«" << c.szPattern << "» against «" << text << "»: " << Describe(outcome);
    }
  }
}

// Where the loop a match begins with stands in a group that a
// back-reference reads, an attempt that fails past the loop's exit may be
// followed by one inside the loop's bytes that matches, as «{\c+} \0»
// matches «ab ab» inside «xab ab»; one that fails at the exit may not.
TEST(Plan, LeadingLoopInsideGroupsSkipsOnlyPastAFailedExit) {
  // "{\d+}-\0" on "12-2" shows why the exit matters. The attempt at 0 takes "12", passes the '-'
  // and fails at the back-reference, and the one at 1 matches 1..4, so nothing may be skipped. On
  // "12x" the attempt fails at the exit itself, and a start at 1 would stop at the same 'x'.
  const struct {
    const char* szPattern;
    // Whether the plan's text holds the line that limits skipping to a failure at the loop's exit.
    bool bSkips;
  } cases[] = {
      {"{\\c+} \\0", true}, {"{{a+}b}\\1\\0", true},
      {"{\\d+}-\\0", true}, {"{a+}\\0", false},  // no byte leaves the loop
      {"{a*}\\0b", false},
  };
  std::mt19937 random(777);
  for (const auto& c : cases) {
    CPattern compiled;
    ASSERT_EQ(compiled.Parse(c.szPattern, true), PARSE_OK) << c.szPattern;
    // Compares presence with the flag in both directions: the line must be there for the first
    // three rows and must be missing for the last two.
    EXPECT_EQ(FormatPlan(compiled).find("fails at the loop's exit") != std::string::npos, c.bSkips)
        << c.szPattern;
    // These are chosen so that a match begins inside the loop's bytes or fails just behind them,
    // which random texts might hit too seldom.
    std::vector<std::string> texts = {"xab ab", "xab-ab", "aab aab", "aabaab", "12-2", "ab b"};
    for (int nText = 0; nText < 300; ++nText) {
      std::string text;
      // Texts of 0 to 15 bytes. The doubled 'a' favours runs, which the loops need, and the space
      // and '-' are the bytes that two of them are left for.
      for (int i = static_cast<int>(random() % 16); i > 0; --i) text += "aab -12x"[random() % 8];
      texts.push_back(text);
    }
    for (const std::string& text : texts) {
      // Each text is run in all the ways, so a skip that passes over a matching start shows as a
      // difference from the compiled program.
      const MatchOutcome outcome = RunMatch(c.szPattern, text);
      ASSERT_TRUE(outcome.differences.empty())
          << "«" << c.szPattern << "» against «" << text << "»: " << Describe(outcome);
    }
  }
}

// Alternations whose alternatives begin alike: words over a few letters,
// some a prefix of another or the same, with groups, sets, back-references
// and empty ones among them, and something behind the alternation that a
// shorter alternative may leave for.
class AlternationPatterns {
 public:
  // The patterns, the case flags and the texts all come from this one seed, so a failing case is
  // reached again by running the test again.
  explicit AlternationPatterns(unsigned nSeed) : m_Random(nSeed) {}

  std::string Next() {
    // Reset for each pattern, because the back-references below are only written where this one
    // has a group.
    m_nGroups = 0;
    std::string re = Pick({"", "", "^", "b"});
    const bool bGroup = m_Random() % 3 == 0;
    // When the whole alternation is a group it is number 0 and is counted before the alternatives
    // are built. A "\0" in one of them then reads the group it stands in.
    if (bGroup) re += "{", ++m_nGroups;
    std::string alternation;
    // Two to six alternatives, each in parentheses of its own, so that the '|' separates whole
    // alternatives.
    for (int i = 2 + static_cast<int>(m_Random() % 5); i > 0; --i)
      alternation += (alternation.empty() ? "(" : "|(") + Alternative() + ")";
    // Braces or parentheses close the alternation, so the tail added next follows every
    // alternative and not just the last.
    re += bGroup ? alternation + "}" : "(" + alternation + ")";
    // The tail is what makes the order matter. With "(a)|(ab)" and a "b" behind it, "ab" matches
    // through the first alternative, and a tree that tried the longer one first would take a
    // different path.
    re += Pick({"", "", "a", "b", "c", "a*", "$"});
    // Reads group 0 from behind the alternation, so a path that leaves other bounds gives another
    // result.
    if (m_nGroups > 0 && m_Random() % 3 == 0) re += "\\0";
    return re;
  }
  bool Coin() { return m_Random() % 2 == 0; }
  std::mt19937& Random() { return m_Random; }

 private:
  std::string Pick(std::initializer_list<const char*> choices) {
    return *(choices.begin() + m_Random() % choices.size());
  }
  std::string Word() {
    std::string word;
    // Zero to three letters, two in three of them 'a', so that words are often equal, empty or the
    // beginning of one another.
    for (int i = static_cast<int>(m_Random() % 4); i > 0; --i) word += "aab"[m_Random() % 3];
    return word;
  }
  std::string Alternative() {
    switch (m_Random() % 8) {
      // The comma expression counts the new group and adds an empty string. The words beside it do
      // not look at the count, so it does not matter when in the expression it rises.
      case 0: return Word() + "{" + Word() + "}" + Word() + (m_nGroups++, "");
      case 1: return Word() + Pick({"[ab]", "[^a]", "c", "A"}) + Word();
      // Falls back to a plain word until the pattern has a group.
      case 2: return m_nGroups > 0 ? Word() + "\\0" + Word() : Word();
      // Begins with something other than a fixed byte, or is a short word. A set or a loop that
      // can begin with the same byte is what another alternative may not be moved past.
      case 3: return Pick({"[ab]", "[bc]", "a*", ""}) + Word();
      // Half the draws end here, with up to six letters, so that enough alternatives share a
      // beginning.
      default: return Word() + Word();
    }
  }

  std::mt19937 m_Random;
  int m_nGroups = 0;
};

// How many OP_CHAR instructions a listing holds.
int CountChars(const std::string& listing) {
  int nChars = 0;
  // The spaces on both sides keep the search to the whole instruction name. Each search starts one
  // past the last hit, so none is counted twice.
  for (std::size_t i = listing.find(" OP_CHAR "); i != std::string::npos;
       i = listing.find(" OP_CHAR ", i + 1))
    ++nChars;
  return nChars;
}

// The prefix tree keeps the first path of the program as compiled on every
// text, with its groups; enough patterns share tests for it to show.
TEST(Plan, PrefixTreesMatchAsCompiled) {
  AlternationPatterns patterns(31415);
  int nShared = 0;
  for (int nCase = 0; nCase < 2500; ++nCase) {
    const std::string re = patterns.Next();
    const bool bCaseSensitive = patterns.Coin();
    CPattern compiled;
    if (compiled.Parse(re, bCaseSensitive) != PARSE_OK) continue;
    // Compares the program that runs with the one as compiled: fewer byte tests mean that
    // alternatives were merged. "(abc)|(abd)" goes from six to two, for its "ab", with the last
    // bytes in one set.
    nShared += CountChars(FormatPlan(compiled)) < CountChars(FormatListing(compiled));
    for (int nText = 0; nText < 4; ++nText) {
      // Texts of 0 to 9 bytes from the letters of the words, with a capital among them so that the
      // case flag matters.
      std::string text;
      for (int i = static_cast<int>(patterns.Random()() % 10); i > 0; --i)
        text += "aabAbc"[patterns.Random()() % 6];
      const MatchOutcome outcome = RunMatch(re, text, bCaseSensitive);
      // The groups are part of what is compared, so a tree that finds the same bounds by another
      // alternative is caught where that alternative sets a group.
      ASSERT_TRUE(outcome.differences.empty())
          << "«" << re << "»" << (bCaseSensitive ? "" : " ignoring case") << " against «" << text
          << "»: " << Describe(outcome);
    }
  }
  // Keeps the test from passing on patterns in which nothing was shared: at least 801 of them must
  // have lost a byte test.
  EXPECT_GT(nShared, 800);
}

}  // namespace
