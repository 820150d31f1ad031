// Listings of compiled patterns, index for index, and the compiler's errors.
#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace {

using namespace pattern;
using namespace pattern_test;

TEST(Listing, AlternationOfTwoLiterals) {
  EXPECT_EQ(CompileListing("a|b"),
            "0 OP_CALL 2\n1 OP_ADVANCE\n2 OP_PUSH_POS\n3 OP_CALL 6\n4 OP_POP_POS\n5 OP_JUMP 8\n"
            "6 OP_CHAR 97\n7 OP_JUMP 9\n8 OP_CHAR 98\n9 OP_MATCH\ngroups 0 slots 0\n");
}

}  // namespace
