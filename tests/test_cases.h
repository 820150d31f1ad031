// Tables of listing, error and match cases shared by the engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace pattern_test {

struct ListingCase {
  std::string pattern;
  std::string expected;
  bool bCaseSensitive = true;
};

inline std::string Title(const std::string& pattern, bool bCaseSensitive) {
  return "pattern «" + pattern + "»" + (bCaseSensitive ? "" : " ignoring case");
}

inline void ExpectListings(const std::vector<ListingCase>& cases) {
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(Title(c.pattern, c.bCaseSensitive));
    EXPECT_EQ(CompileListing(c.pattern, c.bCaseSensitive), c.expected);
  }
}

// Compiles from a heap buffer of exactly the pattern's size, so that a read
// behind the terminator shows under AddressSanitizer.
inline pattern::ParseError ParseExact(const std::string& re, bool bCaseSensitive) {
  std::unique_ptr<char[]> copy(new char[re.size() + 1]);
  std::memcpy(copy.get(), re.c_str(), re.size() + 1);
  pattern::CPattern compiled;
  const pattern::ParseError nError = compiled.Parse(copy.get(), bCaseSensitive);
  EXPECT_EQ(compiled.m_nLastError, nError);
  return nError;
}

struct ErrorCase {
  std::string pattern;
  pattern::ParseError nExpected;
  bool bCaseSensitive = true;
};

inline void ExpectErrors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(Title(c.pattern, c.bCaseSensitive));
    EXPECT_STREQ(pattern::GetParseErrorName(ParseExact(c.pattern, c.bCaseSensitive)),
                 pattern::GetParseErrorName(c.nExpected));
  }
}

// Any outcome without a match; where the failed attempts stopped is not
// what such a case is about.
constexpr const char* kNoMatch = "no match";

struct MatchCase {
  std::string pattern;
  std::string text;
  const char* szExpected;  // Describe() of the outcome, or kNoMatch
  bool bCaseSensitive = true;
};

inline void ExpectMatches(const std::vector<MatchCase>& cases) {
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(Title(c.pattern, c.bCaseSensitive) + " against «" + c.text + "»");
    const MatchOutcome outcome = RunMatch(c.pattern, c.text, c.bCaseSensitive);
    EXPECT_TRUE(outcome.bCompiled);
    if (!outcome.bCompiled) continue;
    if (std::strcmp(c.szExpected, kNoMatch) == 0) {
      EXPECT_FALSE(outcome.bMatched) << Describe(outcome);
    } else {
      EXPECT_EQ(Describe(outcome), c.szExpected);
    }
  }
}

}  // namespace pattern_test
