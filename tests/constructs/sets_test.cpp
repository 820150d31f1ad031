// Sets, escapes inside sets and the abbreviations: their code and maps,
// their errors, and what they match.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "tests/test_cases.h"
#include "tests/test_support.h"

namespace {

using namespace pattern;
using namespace pattern_test;

using ByteRange = std::pair<unsigned, unsigned>;

std::string HexOf(const unsigned char (&map)[32]) {
  std::string hex;
  for (unsigned char byte : map) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(byte));
    hex += digits;
  }
  return hex;
}

// A map text from the values of its map bytes; bytes not named are 0.
std::string MapBytes(std::initializer_list<ByteRange> bytes) {
  unsigned char map[32] = {};
  for (const ByteRange& byte : bytes) map[byte.first] = static_cast<unsigned char>(byte.second);
  return HexOf(map);
}

// A map text holding every byte of the given ranges, both ends included.
std::string MapRanges(std::initializer_list<ByteRange> ranges) {
  unsigned char map[32] = {};
  for (const ByteRange& range : ranges)
    for (unsigned ch = range.first; ch <= range.second; ++ch)
      map[ch / 8] = static_cast<unsigned char>(map[ch / 8] | (1u << (ch % 8)));
  return HexOf(map);
}

std::string Set(const std::string& map) {
  return "OP_SET " + map;
}
std::string NotSet(const std::string& map) {
  return "OP_NOT_SET " + map;
}

// A set alone as the whole pattern.
std::string SetListing(const std::string& setLine) {
  return UnanchoredListing({setLine.c_str()}, 0, 0);
}

// An abbreviation whose body is one parenthesised set.
std::string ParenthesisedSetListing(const std::string& map) {
  const std::string set = Set(map);
  return UnanchoredListing({"OP_CALL 4", "OP_RETURN", set.c_str()}, 0, 0);
}

// An abbreviation whose body is a parenthesised set under a greedy plus.
std::string ParenthesisedPlusListing(const std::string& map) {
  const std::string set = Set(map);
  return UnanchoredListing(
      {"OP_CALL 4", "OP_RETURN", set.c_str(), "OP_PUSH_SLOT 0", "OP_SAVE_POS 0", "OP_PUSH_POS",
       "OP_CALL 16", "OP_POP_POS", "OP_POP_SLOT 0", "OP_JUMP 23", set.c_str(), "OP_FAIL_IF_SAME 0",
       "OP_JUMP 9"},
      0, 1);
}

const std::string kDigits = MapBytes({{6, 0xFF}, {7, 0x03}});
const std::string kLetters = MapRanges({{'a', 'z'}, {'A', 'Z'}});

TEST(SetListing, SetsAndNegatedSets) {
  ExpectListings({
      {"[a-c]", SetListing(Set(MapBytes({{12, 0x0E}})))},
      {"[^a]", SetListing(NotSet(MapBytes({{12, 0x02}})))},
      {"[\\t]", SetListing(Set(MapBytes({{1, 0x02}})))},
      {"[---]", SetListing(Set(MapBytes({{5, 0x20}})))},
      {"[\xE0-\xFF]", SetListing(Set(MapBytes({{28, 0xFF}, {29, 0xFF}, {30, 0xFF}, {31, 0xFF}})))},
      {"[a-\xE9]", SetListing(Set(MapRanges({{97, 0xE9}})))},
      // A set in a sequence takes five indices.
      {"x[a-c]y", UnanchoredListing(
                      {"OP_CHAR 120", Set(MapBytes({{12, 0x0E}})).c_str(), "OP_CHAR 121"}, 0, 0)},
  });
}

TEST(SetListing, Abbreviations) {
  const std::string dOptional = Set(kDigits);
  ExpectListings({
      {"\\d", ParenthesisedSetListing(kDigits)},
      {"\\b", ParenthesisedSetListing(MapBytes({{1, 0x02}, {4, 0x01}}))},
      {"\\a", ParenthesisedSetListing(MapRanges({{'a', 'z'}, {'A', 'Z'}, {'0', '9'}}))},
      {"\\c", ParenthesisedSetListing(kLetters)},
      // The bodies are compiled as stored, also when case is ignored.
      {"\\c", ParenthesisedSetListing(kLetters), false},
      {"\\h", ParenthesisedSetListing(MapRanges({{'0', '9'}, {'a', 'f'}, {'A', 'F'}}))},
      {"\\w", ParenthesisedPlusListing(kLetters)},
      {"\\z", ParenthesisedPlusListing(kDigits)},
      {"\\n", UnanchoredListing({"OP_CALL 4",   "OP_RETURN",  "OP_PUSH_POS",       "OP_CALL 8",
                                 "OP_POP_POS",  "OP_JUMP 10", "OP_CHAR 13",        "OP_JUMP 22",
                                 "OP_CALL 12",  "OP_RETURN",  "OP_PUSH_SLOT 0",    "OP_SAVE_POS 0",
                                 "OP_PUSH_POS", "OP_CALL 19", "OP_POP_POS",        "OP_POP_SLOT 0",
                                 "OP_JUMP 21",  "OP_CHAR 13", "OP_FAIL_IF_SAME 0", "OP_CHAR 10"},
                                0, 1)},
      {"\\q", UnanchoredListing(
                  {"OP_PUSH_POS",       "OP_CALL 6",      "OP_POP_POS",
                   "OP_JUMP 25",        "OP_CALL 8",      "OP_RETURN",
                   "OP_CHAR 34",        "OP_PUSH_SLOT 0", "OP_SAVE_POS 0",
                   "OP_PUSH_POS",       "OP_CALL 16",     "OP_POP_POS",
                   "OP_POP_SLOT 0",     "OP_JUMP 23",     NotSet(MapBytes({{4, 0x04}})).c_str(),
                   "OP_FAIL_IF_SAME 0", "OP_JUMP 9",      "OP_CHAR 34",
                   "OP_JUMP 43",        "OP_CALL 27",     "OP_RETURN",
                   "OP_CHAR 39",        "OP_PUSH_SLOT 1", "OP_SAVE_POS 1",
                   "OP_PUSH_POS",       "OP_CALL 35",     "OP_POP_POS",
                   "OP_POP_SLOT 1",     "OP_JUMP 42",     NotSet(MapBytes({{4, 0x80}})).c_str(),
                   "OP_FAIL_IF_SAME 1", "OP_JUMP 28",     "OP_CHAR 39"},
                  0, 2)},
      // The quantifier applies to the whole abbreviation, compiled inside
      // the optional's template.
      {"\\d?", UnanchoredListing({"OP_PUSH_SLOT 0", "OP_SAVE_POS 0", "OP_PUSH_POS", "OP_CALL 9",
                                  "OP_POP_POS", "OP_POP_SLOT 0", "OP_JUMP 17", "OP_CALL 11",
                                  "OP_RETURN", dOptional.c_str(), "OP_FAIL_IF_SAME 0"},
                                 0, 1)},
      // The letter is compared after the pattern has been lowercased.
      {"\\D", UnanchoredListing({"OP_CHAR 68"}, 0, 0)},
      {"\\D", ParenthesisedSetListing(kDigits), false},
      {"\\e", UnanchoredListing({"OP_CHAR 101"}, 0, 0)},
      {"\\E", UnanchoredListing({"OP_CHAR 101"}, 0, 0), false},
  });
}

// Byte values above 127 order above every ASCII byte and land in map bytes
// 16 to 31.
TEST(SetCompile, MapBytesOfHighBytes) {
  CPattern high;
  ASSERT_EQ(high.Parse("[\xE0-\xFF]", true), PARSE_OK);
  for (unsigned nByte = 0; nByte < 32; ++nByte)
    EXPECT_EQ(high.GetSetMapByte(2, nByte), nByte >= 28 ? 0xFF : 0x00) << "map byte " << nByte;
  CPattern upToE9;
  ASSERT_EQ(upToE9.Parse("[a-\xE9]", true), PARSE_OK);
  EXPECT_EQ(upToE9.GetSetMapByte(2, 12), 0xFE);
  EXPECT_EQ(upToE9.GetSetMapByte(2, 28), 0xFF);
  EXPECT_EQ(upToE9.GetSetMapByte(2, 29), 0x03);
  EXPECT_EQ(upToE9.GetSetMapByte(2, 30), 0x00);
}

// Each compilation of an abbreviation takes the slots of its body anew.
TEST(SetCompile, SlotsOfAbbreviations) {
  const struct {
    const char* szPattern;
    std::int32_t nSlots;
  } cases[] = {
      {"\\d", 0},  {"\\a", 0},  {"\\n", 1},  {"\\q", 2},  {"\\w", 1},    {"\\z", 1},    {"\\w+", 3},
      {"\\z+", 3}, {"\\q+", 5}, {"\\n+", 3}, {"\\n?", 2}, {"\\d\\d", 0}, {"\\w\\z", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szPattern);
    CPattern compiled;
    ASSERT_EQ(compiled.Parse(c.szPattern, true), PARSE_OK);
    EXPECT_EQ(compiled.m_nSlots, c.nSlots);
    EXPECT_EQ(compiled.m_nGroups, 0u);
  }
}

struct ItemsCase {
  std::string pattern;
  bool bNot;
  std::string map;
  bool bCaseSensitive = true;
};

// The members that the items of a set give, one set per pattern.
TEST(SetCompile, ItemsOfASet) {
  const ItemsCase cases[] = {
      // A backslash escapes the first byte of an item; only «\t» stands for
      // another byte, the tab.
      {"[\\t]", false, MapRanges({{9, 9}})},
      {"[\\n\\\\]", false, MapRanges({{'n', 'n'}, {'\\', '\\'}})},
      {"[\\d]", false, MapRanges({{'d', 'd'}})},
      {"[a\\]]", false, MapRanges({{'a', 'a'}, {']', ']'}})},
      {"[\\-]", false, MapRanges({{'-', '-'}})},
      {"[\\r]", false, MapRanges({{'r', 'r'}})},
      // «-» at either end of an item list, and after a range.
      {"[-a]", false, MapRanges({{'-', '-'}, {'a', 'a'}})},
      {"[-]", false, MapRanges({{'-', '-'}})},
      {"[a-c-e]", false, MapRanges({{'a', 'c'}, {'-', '-'}, {'e', 'e'}})},
      {"[a-c-]", false, MapRanges({{'a', 'c'}, {'-', '-'}})},
      {"[---]", false, MapRanges({{'-', '-'}})},
      // «^» negates only right behind «[».
      {"[^^]", true, MapRanges({{'^', '^'}})},
      {"[a^]", false, MapRanges({{'a', 'a'}, {'^', '^'}})},
      {"[\\^]", false, MapRanges({{'^', '^'}})},
      {"[^\\^a]", true, MapRanges({{'^', '^'}, {'a', 'a'}})},
      // Ranges go by byte value; no escape applies to a range's end.
      {"[!-\\]", false, MapRanges({{33, 92}})},
      {"[\\]-a]", false, MapRanges({{93, 97}})},
      {"[a-a]", false, MapRanges({{'a', 'a'}})},
      {"[a-cb-d]", false, MapRanges({{'a', 'd'}})},
      {"[0-9a-fA-F]", false, MapRanges({{'0', '9'}, {'a', 'f'}, {'A', 'F'}})},
      {"[\x80-\x81\xFF]", false, MapRanges({{0x80, 0x81}, {0xFF, 0xFF}})},
      {"[^\xE9]", true, MapRanges({{0xE9, 0xE9}})},
      // Ignoring case, the pattern has been lowercased before its sets are read.
      {"[A-Z]", false, MapRanges({{'a', 'z'}}), false},
      {"[A-Z]", false, MapRanges({{'A', 'Z'}})},
      {"[Z-a]", false, MapRanges({{90, 97}})},
      {"[\\T]", false, MapRanges({{9, 9}}), false},
      {"[\\T]", false, MapRanges({{'T', 'T'}})},
      {"[^Q]", true, MapRanges({{'q', 'q'}}), false},
  };
  for (const ItemsCase& c : cases) {
    SCOPED_TRACE(Title(c.pattern, c.bCaseSensitive));
    EXPECT_EQ(CompileListing(c.pattern, c.bCaseSensitive),
              SetListing(c.bNot ? NotSet(c.map) : Set(c.map)));
  }
}

TEST(SetCompile, Errors) {
  ExpectErrors({
      {"[]", PARSE_EMPTY_SET},
      {"[^]", PARSE_EMPTY_SET},
      {"[]a]", PARSE_EMPTY_SET},
      {"[^]a]", PARSE_EMPTY_SET},
      {"[", PARSE_BRACKET_EXPECTED},
      {"[^", PARSE_BRACKET_EXPECTED},
      {"[a", PARSE_BRACKET_EXPECTED},
      {"[a-c", PARSE_BRACKET_EXPECTED},
      // A backslash that ends the text inside a set leaves it unclosed.
      {"[\\", PARSE_BRACKET_EXPECTED},
      {"[a\\", PARSE_BRACKET_EXPECTED},
      {"[^\\", PARSE_BRACKET_EXPECTED},
      {"[a-", PARSE_BRACKET_EXPECTED},
      {"[a-]", PARSE_BRACKET_EXPECTED},
      {"[ab-]", PARSE_BRACKET_EXPECTED},
      {"[--]", PARSE_BRACKET_EXPECTED},
      {"[c-a]", PARSE_BAD_RANGE},
      {"[a-\\t]", PARSE_BAD_RANGE},
      {"[\xE9-a]", PARSE_BAD_RANGE},
      {"[\xFF-\x80]", PARSE_BAD_RANGE},
      {"[Z-a]", PARSE_BAD_RANGE, false},
      {"[Z-a]", PARSE_OK},
      {"[a-\xE9]", PARSE_OK},
      // Errors inside a group reach the caller unchanged.
      {"{[]}", PARSE_EMPTY_SET},
      {"([c-a])", PARSE_BAD_RANGE},
  });
}

// Sets and abbreviations always consume a byte, so loops over them compile.
TEST(SetCompile, LoopsOverSetsAndAbbreviations) {
  ExpectErrors({
      {"[a]*", PARSE_OK},
      {"[^a]+?", PARSE_OK},
      {"\\d*", PARSE_OK},
      {"\\n*", PARSE_OK},
      {"\\q+", PARSE_OK},
      {"\\w*?", PARSE_OK},
      {"(\\d?\\b)*", PARSE_OK},
      {"{[a]}+", PARSE_OK},
      {"(\\d?)*", PARSE_EMPTY_REPEAT},
  });
}

TEST(SetMatch, SetsAgainstTexts) {
  ExpectMatches({
      {"[a\\]]", "]", "match 0..1 end 1"},
      {"[a-c]+", "xbcad", "match 1..4 end 4"},
      {"[^a]", "aab", "match 2..3 end 3"},
      // A set never consumes the terminator, negated or not.
      {"[^a]", "", kNoMatch},
      {"a[^b]", "a", kNoMatch},
      {"[\\t]", "a\tb", "match 1..2 end 2"},
      // Inside a set «\n» is the letter, not a line feed.
      {"[\\n\\\\]", "x\\", "match 1..2 end 2"},
      {"[\\n\\\\]", "\nn", "match 1..2 end 2"},
      {"[\\d]", "5d", "match 1..2 end 2"},
      {"[---]", "a-", "match 1..2 end 2"},
      {"[^^]", "^^a", "match 2..3 end 3"},
      {"[Z-a]", "_", "match 0..1 end 1"},
      {"[Z-a]", "Yb", kNoMatch},
      // Bytes from 128 to 255 are looked up like all others.
      {"[\xE9]", "x\xE9", "match 1..2 end 2"},
      {"[a-\xE9]", "\xEA\xE9", "match 1..2 end 2"},
      {"[^\xE9]", "\xE9", kNoMatch},
      {"[\xE0-\xFF]+",
       "a\xE0\xFF"
       "b",
       "match 1..3 end 3"},
      {"[A-Z]+", "1aBc2", "match 1..4 end 4", false},
      {"[A-Z]+", "1aBc2", "match 2..3 end 3"},
      {"[^A]", "Aa", kNoMatch, false},
  });
}

TEST(SetMatch, AbbreviationsAgainstTexts) {
  ExpectMatches({
      // The double-quoted form is tried first; the quotes must agree.
      {"\\q", "x\"a\"y", "match 1..4 end 4"},
      {"\\q", "x'a'y", "match 1..4 end 4"},
      {"\\q", "\"\"", "match 0..2 end 2"},
      {"\\q", "'abc'", "match 0..5 end 5"},
      {"\\q", "\"abc'", kNoMatch},
      {"\\q", "'a\"b'", "match 0..5 end 5"},
      {"\\q+", "\"a\"'b'", "match 0..6 end 6"},
      // A carriage return alone is tried before one that a line feed follows.
      {"\\n", "a\r\nb", "match 1..2 end 2"},
      {"^\\nx", "\r\nx", "match 0..3 end 3"},
      {"\\n", "a\nb", "match 1..2 end 2"},
      {"\\n", "ab", kNoMatch},
      {"\\w+", "12abC3", "match 2..5 end 5"},
      {"\\w+", "123", kNoMatch},
      {"\\w", "_x", "match 1..2 end 2"},
      {"\\z+", "ab1234c", "match 2..6 end 6"},
      {"\\z+", "abc", kNoMatch},
      {"^\\z+4", "1234", "match 0..4 end 4"},
      {"\\h", "xyzF", "match 3..4 end 4"},
      {"\\h", "g0", "match 1..2 end 2"},
      {"\\h", "ghij", kNoMatch},
      {"\\a", "-_Z", "match 2..3 end 3"},
      {"\\a", "!9", "match 1..2 end 2"},
      {"\\a", "-_", kNoMatch},
      {"\\c", "1Q", "match 1..2 end 2"},
      {"\\c", "12", kNoMatch},
      {"\\b", "a\tb", "match 1..2 end 2"},
      {"\\b", "a b", "match 1..2 end 2"},
      {"\\b", "ab", kNoMatch},
      {"\\d", "x7", "match 1..2 end 2"},
      {"\\D", "5D", "match 1..2 end 2"},
      {"\\D", "5", kNoMatch},
      {"\\D", "x5", "match 1..2 end 2", false},
  });
}

}  // namespace
