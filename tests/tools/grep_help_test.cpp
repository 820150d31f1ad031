// --help and the manual page name every option that the command line
// takes, so that neither falls behind the other or the tool.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tools/grep_options.h"

namespace {

// Whether text holds spelling as a word of its own: not inside a longer
// option, as "--exclude" is inside "--exclude-dir".
bool NamesOption(const std::string& text, const std::string& spelling) {
  const auto isPartOfName = [](char ch) {
    return ch == '-' || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
  };
  for (std::size_t nAt = text.find(spelling); nAt != std::string::npos;
       nAt = text.find(spelling, nAt + 1)) {
    const std::size_t nEnd = nAt + spelling.size();
    if ((nAt == 0 || !isPartOfName(text[nAt - 1])) &&
        (nEnd == text.size() || !isPartOfName(text[nEnd])))
      return true;
  }
  return false;
}

// The page's text with troff's escaped hyphens and font changes read as
// what they print.
std::string ManualText() {
  std::ifstream file(PATTERN_GREP_MANUAL);
  std::stringstream content;
  content << file.rdbuf();
  std::string text = content.str();
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\\-") == 0) {
      plain += '-';
      ++i;
    } else if (text.compare(i, 3, "\\fB") == 0 || text.compare(i, 3, "\\fI") == 0 ||
               text.compare(i, 3, "\\fP") == 0 || text.compare(i, 3, "\\fR") == 0) {
      i += 2;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

TEST(GrepHelpAndManual, NameEveryOption) {
  const std::string help = pattern_grep::HelpText();
  const std::string manual = ManualText();
  ASSERT_NE(manual.find(".SH OPTIONS"), std::string::npos) << PATTERN_GREP_MANUAL;
  for (const std::string& spelling : pattern_grep::OptionSpellings()) {
    EXPECT_TRUE(NamesOption(help, spelling)) << spelling << " is not in --help";
    EXPECT_TRUE(NamesOption(manual, spelling)) << spelling << " is not in the manual";
  }
}

// The check itself: an option that is named only inside a longer one, or
// not at all, does not count.
TEST(GrepHelpAndManual, NamesOptionWholeOnly) {
  EXPECT_TRUE(NamesOption("  -e, --exclude-dir=GLOB", "-e"));
  EXPECT_FALSE(NamesOption("  --exclude-dir=GLOB", "--exclude"));
  EXPECT_TRUE(NamesOption("--exclude=GLOB", "--exclude"));
  EXPECT_FALSE(NamesOption("--null-data", "--null"));
  EXPECT_FALSE(NamesOption("-in", "-i"));
}

}  // namespace
