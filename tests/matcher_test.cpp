// The matcher: leftmost-first search, attempts, bounds and the stack.
#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace {

using namespace pattern;
using namespace pattern_test;

TEST(Match, UnanchoredLiteralFindsLaterStart) {
  const MatchOutcome outcome = RunMatch("b", "ab");
  EXPECT_EQ(Describe(outcome), "match 1..2 end 2");
}

}  // namespace
