// Each way the engine can run out of memory, reached by failing chosen
// allocations.
#include <gtest/gtest.h>

#include "pattern/allocation.h"
#include "tests/test_support.h"

namespace {

using namespace pattern;

TEST(OutOfMemory, ParseReportsFailedEmit) {
  CPattern compiled;
  InjectAllocationFailures(0, 1);
  EXPECT_EQ(compiled.Parse("a", true), PARSE_OUT_OF_MEMORY);
  InjectAllocationFailures(0, 0);
}

}  // namespace
