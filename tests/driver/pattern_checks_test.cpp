// The two checks over patterns and inputs other than the built-in pair, and
// the messages printed for them.
#include "driver/pattern_checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "pattern/pattern.h"

namespace {

// Three groups stand between '^' and '$': an optional sign, up to three digits, and an optional
// separator followed by one to three digits. The '.' beside the comma is not escaped, so it takes
// other characters too, which is how "x21" ends up in group 2 of the LetterSeparator case.
const char kBuiltIn[] = "^{(+|-)?}{\\d?\\d?\\d?}{((.|,)\\d\\d?\\d?)?}$";

// The pattern and input are strings, so a case can hold text built at run time. The name and the
// listing are only borrowed pointers and must outlive the case.
struct CheckCase {
  const char* szName;
  std::string re;
  std::string in;
  int nMatches;           // what PatternMatches returns
  int nGroups;            // what PatternGroups returns
  const char* szListing;  // what the output holds afterwards; null when it stays empty
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CheckCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.szName;
}

// The result becomes part of the test's name, so names must be unique within one instantiation and
// hold only letters, digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<CheckCase>& info) {
  return info.param.szName;
}

void ExpectChecks(const CheckCase& c) {
  EXPECT_EQ(PatternMatches(SharedText(c.re.c_str()), SharedText(c.in.c_str())), c.nMatches);
  SharedText r;
  // The two results run in opposite senses: a match is 1 from PatternMatches but 0 from
  // PatternGroups, which gives 10 when nothing matches.
  EXPECT_EQ(PatternGroups(SharedText(c.re.c_str()), SharedText(c.in.c_str()), r), c.nGroups);
  if (c.szListing) {
    // The assertion leaves this function on a null text, because building a std::string from a
    // null pointer is undefined.
    ASSERT_NE(r.Get(), nullptr);
    EXPECT_EQ(std::string(r.Get()), c.szListing);
  } else {
    EXPECT_EQ(r.Get(), nullptr);
  }
}

class DriverChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(DriverChecks, ReturnAndListAsExpected) {
  ExpectChecks(GetParam());
}

// In FourDigits group 1 first takes "123", but "4" as separator has no digit behind it, so the
// group gives back the 3 and the split becomes "12" and "34". FractionTooLong has no such way out:
// with "1" in group 1 the separator is "2", and the '.' behind it is no digit.
INSTANTIATE_TEST_SUITE_P(
    BuiltInPattern, DriverChecks,
    ::testing::Values(
        CheckCase{"BuiltInInput", kBuiltIn, "+123.21", 1, 0, "0:\"+\"\n1:\"123\"\n2:\".21\"\n"},
        CheckCase{"LetterSeparator", kBuiltIn, "+123x21", 1, 0, "0:\"+\"\n1:\"123\"\n2:\"x21\"\n"},
        CheckCase{"EmptyInput", kBuiltIn, "", 1, 0, "0:\"\"\n1:\"\"\n2:\"\"\n"},
        CheckCase{"MinusAndComma", kBuiltIn, "-7,5", 1, 0, "0:\"-\"\n1:\"7\"\n2:\",5\"\n"},
        CheckCase{"FractionOnly", kBuiltIn, ".5", 1, 0, "0:\"\"\n1:\"\"\n2:\".5\"\n"},
        // The fourth digit cannot join group 1, so a digit serves as separator.
        CheckCase{"FourDigits", kBuiltIn, "1234", 1, 0, "0:\"\"\n1:\"12\"\n2:\"34\"\n"},
        CheckCase{"FractionTooLong", kBuiltIn, "12.3456", 0, 10, nullptr},
        CheckCase{"TrailingLetter", kBuiltIn, "12a", 0, 10, nullptr}),
    CaseName);

// CaseRespected and NoGroups both leave the output null, so only the return value, 10 or 0, tells
// them apart. A group that took no part is listed as an empty text, which keeps the later indices
// in step.
INSTANTIATE_TEST_SUITE_P(
    OtherPatterns, DriverChecks,
    ::testing::Values(
        CheckCase{"CaseRespected", "^a$", "A", 0, 10, nullptr},
        CheckCase{"NoGroups", "^a+$", "aaa", 1, 0, nullptr},
        CheckCase{"GroupTookNoPart", "{a}|{b}", "b", 1, 0, "0:\"\"\n1:\"b\"\n"},
        CheckCase{"UnanchoredGroup", "{b+}", "abbc", 1, 0, "0:\"bb\"\n"},
        CheckCase{"TwoDigitIndices", "{a}{b}{c}{d}{e}{f}{g}{h}{i}{j}{k}{l}", "abcdefghijkl", 1, 0,
                  "0:\"a\"\n1:\"b\"\n2:\"c\"\n3:\"d\"\n4:\"e\"\n5:\"f\"\n6:\"g\"\n7:\"h\"\n"
                  "8:\"i\"\n9:\"j\"\n10:\"k\"\n11:\"l\"\n"}),
    CaseName);

// Every compile failure is reported by PatternGroups as the parse error itself.
INSTANTIATE_TEST_SUITE_P(
    CompileFailures, DriverChecks,
    ::testing::Values(
        CheckCase{"BraceExpected", "{a", "a", 0, pattern::PARSE_BRACE_EXPECTED, nullptr},
        CheckCase{"ParenExpected", "(a", "a", 0, pattern::PARSE_PAREN_EXPECTED, nullptr},
        CheckCase{"BracketExpected", "[a", "a", 0, pattern::PARSE_BRACKET_EXPECTED, nullptr},
        CheckCase{"EmptySet", "[]", "a", 0, pattern::PARSE_EMPTY_SET, nullptr},
        CheckCase{"BadGroup", "\\1{a}", "a", 0, pattern::PARSE_BAD_GROUP, nullptr},
        CheckCase{"BadRange", "[z-a]", "a", 0, pattern::PARSE_BAD_RANGE, nullptr},
        CheckCase{"EmptyRepeat", "{}*", "a", 0, pattern::PARSE_EMPTY_REPEAT, nullptr}),
    CaseName);

// A line is the group's length plus 5 characters here, and lines of 200 or
// more do not fit the working buffer of 200 characters with its terminator.
// A line here is the group's length plus 5 characters, so from a length of
// 195 on it does not fit the working buffer of 200 with its terminator.
class DriverLongGroup : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DriverLongGroup, LineIsWhole) {
  const std::string text(GetParam(), 'a');
  const std::string listing = "0:\"\"\n1:\"" + text + "\"\n";
  // The case borrows the characters of the local listing, which therefore has to live until
  // ExpectChecks returns.
  ExpectChecks({"", "^{b*}{a*}$", text, 1, 0, listing.c_str()});
}

// A length of 194 gives a line of 199 characters, the longest that fits with its terminator; 195
// gives 200 and is the first that does not.
INSTANTIATE_TEST_SUITE_P(AroundTheBuffer, DriverLongGroup,
                         ::testing::Values(194u, 195u, 196u, 300u, 5000u));

// An empty szAppended is not the same as a null one: the check succeeds and adds nothing, as in
// NoGroups.
struct KeptOutputCase {
  const char* szName;
  const char* szRE;
  const char* szIn;
  const char* szAppended;  // null when the check fails
};

class DriverKeptOutput : public ::testing::TestWithParam<KeptOutputCase> {};

TEST_P(DriverKeptOutput, ListingGoesBehindEarlierText) {
  const KeptOutputCase& c = GetParam();
  SharedText r("earlier\n");
  // Kept so that the failure branch can show that r still holds the very same characters, not just
  // an equal copy.
  const char* szEarlier = r.Get();
  const int nResult = PatternGroups(SharedText(c.szRE), SharedText(c.szIn), r);
  if (c.szAppended) {
    EXPECT_EQ(nResult, 0);
    EXPECT_EQ(std::string(r.Get()), std::string("earlier\n") + c.szAppended);
  } else {
    EXPECT_NE(nResult, 0);
    EXPECT_EQ(r.Get(), szEarlier);
    EXPECT_STREQ(r.Get(), "earlier\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriverKeptOutput,
    ::testing::Values(KeptOutputCase{"Match", kBuiltIn, "-1", "0:\"-\"\n1:\"1\"\n2:\"\"\n"},
                      KeptOutputCase{"NoGroups", "a", "a", ""},
                      KeptOutputCase{"NoMatch", kBuiltIn, "x", nullptr},
                      KeptOutputCase{"CompileFailure", "{", "x", nullptr}),
    [](const ::testing::TestParamInfo<KeptOutputCase>& info) { return info.param.szName; });

// Both calls write to the same r, so the second listing follows the first, and its groups are
// numbered from 0 again.
TEST(DriverCheckCalls, EachCallStartsAfresh) {
  SharedText r;
  EXPECT_EQ(PatternGroups(SharedText(kBuiltIn), SharedText("1"), r), 0);
  EXPECT_EQ(PatternGroups(SharedText(kBuiltIn), SharedText("2"), r), 0);
  EXPECT_STREQ(r.Get(), "0:\"\"\n1:\"1\"\n2:\"\"\n0:\"\"\n1:\"2\"\n2:\"\"\n");
}

// What print writes to a stream.
std::string Printed(const std::function<void(std::FILE*)>& print) {
  // The deleter closes the file on every way out, and unique_ptr does not call it for the null
  // pointer that a failed tmpfile returns.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
  if (!file) {
    // ADD_FAILURE is used because the ASSERT macros return no value and so do not compile in a
    // function that returns a string.
    ADD_FAILURE() << "no temporary file";
    return {};
  }
  print(file.get());
  // A stream that was written to must be repositioned before it is read, and the reading has to
  // start at the first byte.
  std::rewind(file.get());
  std::string text;
  // The character is kept as an int so that EOF stays distinct from each byte value.
  for (int ch; (ch = std::fgetc(file.get())) != EOF;) text.push_back(static_cast<char>(ch));
  return text;
}

// "+1" does not match "^a$", yet the message says it does: the function prints what it is given
// and runs no check.
TEST(DriverMessages, MatchesMessage) {
  EXPECT_EQ(Printed([](std::FILE* out) { PrintMatchesMessage(out, SharedText("+1"), "^a$"); }),
            "String +1 agree with \n ^a$ \n");
}

TEST(DriverMessages, GroupsMessageCarriesTheListing) {
  SharedText r;
  ASSERT_EQ(PatternGroups(SharedText(kBuiltIn), SharedText("+1"), r), 0);
  EXPECT_EQ(Printed([&](std::FILE* out) { PrintGroupsMessage(out, SharedText("+1"), "p", r); }),
            "String +1 agree with \n p \nfinding some match group \n"
            "0:\"+\"\n1:\"1\"\n2:\"\"\n ");
}

TEST(DriverMessages, EmptyListingShowsAsNull) {
  SharedText r;
  ASSERT_EQ(PatternGroups(SharedText("^a+$"), SharedText("aa"), r), 0);
  EXPECT_EQ(Printed([&](std::FILE* out) { PrintGroupsMessage(out, SharedText("aa"), "^a+$", r); }),
            "String aa agree with \n ^a+$ \nfinding some match group \n(null) ");
}

TEST(DriverMessages, EmptyInputValueShowsAsNull) {
  EXPECT_EQ(Printed([](std::FILE* out) { PrintMatchesMessage(out, SharedText(), "a"); }),
            "String (null) agree with \n a \n");
}

// Texts reach the output verbatim, never as formats of their own.
TEST(DriverMessages, PercentSignsArePrintedAsTheyAre) {
  // Taken as formats, these texts would fetch arguments nobody passed, and "%n" would even write
  // through one.
  EXPECT_EQ(Printed([](std::FILE* out) {
              PrintGroupsMessage(out, SharedText("%d"), "%s", SharedText("%n"));
            }),
            "String %d agree with \n %s \nfinding some match group \n%n ");
}

}  // namespace
