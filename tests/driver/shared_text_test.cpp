// SharedText: copies share characters, appending builds new ones.
#include "driver/shared_text.h"

#include <gtest/gtest.h>

namespace {

// A null pointer is accepted as a source and gives the same state as default construction, which
// the append cases with null sides rely on.
TEST(SharedText, EmptyValuesReadBackAsNull) {
  EXPECT_EQ(SharedText().Get(), nullptr);
  EXPECT_EQ(SharedText(nullptr).Get(), nullptr);
}

TEST(SharedText, BuildingCopiesTheText) {
  char source[] = "abc";
  const SharedText text(source);
  source[0] = 'x';
  EXPECT_NE(text.Get(), source);
  EXPECT_STREQ(text.Get(), "abc");
}

TEST(SharedText, CopiesShareTheCharacters) {
  const SharedText original("abc");
  const SharedText copy(original);
  // It starts with characters of its own, so the assignment has to replace a text and not merely
  // fill an empty value.
  SharedText assigned("other");
  assigned = original;
  EXPECT_EQ(copy.Get(), original.Get());
  EXPECT_EQ(assigned.Get(), original.Get());
}

TEST(SharedText, CharactersLiveWhileAnyCopyHoldsThem) {
  SharedText survivor;
  {
    // This value is destroyed at the closing brace, which leaves survivor as the only holder when
    // the text is read.
    const SharedText original("abc");
    survivor = original;
  }
  EXPECT_STREQ(survivor.Get(), "abc");
}

TEST(SharedText, AppendingLeavesOtherHoldersUntouched) {
  SharedText text("ab");
  const SharedText holder = text;
  // While holder keeps these characters alive their address cannot be reused, so a different
  // pointer after the append proves a new block.
  const char* szShared = holder.Get();
  text.Append(SharedText("cd"));
  EXPECT_STREQ(text.Get(), "abcd");
  EXPECT_NE(text.Get(), szShared);
  EXPECT_EQ(holder.Get(), szShared);
  EXPECT_STREQ(holder.Get(), "ab");
}

TEST(SharedText, AppendingToItselfDoublesTheText) {
  SharedText text("ab");
  // The argument is the object being changed, so the old characters must last until both halves
  // have been copied.
  text.Append(text);
  EXPECT_STREQ(text.Get(), "abab");
}

struct AppendCase {
  const char* szFirst;
  const char* szSecond;
  const char* szExpected;
};

class SharedTextAppend : public ::testing::TestWithParam<AppendCase> {};

// Appending always builds characters, so the result is never a null text.
TEST_P(SharedTextAppend, HoldsFirstThenSecond) {
  const AppendCase& c = GetParam();
  SharedText text(c.szFirst);
  text.Append(SharedText(c.szSecond));
  ASSERT_NE(text.Get(), nullptr);
  EXPECT_STREQ(text.Get(), c.szExpected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedTextAppend,
                         ::testing::Values(AppendCase{nullptr, nullptr, ""},
                                           AppendCase{nullptr, "x", "x"},
                                           AppendCase{"x", nullptr, "x"}, AppendCase{"", "", ""},
                                           AppendCase{"ab", "cd", "abcd"}));

}  // namespace
