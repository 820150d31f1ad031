// --help, the manual page and the bash completion name every option that
// the command line takes, so that none falls behind the others or the tool;
// the page carries the project's version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pattern/version.h"
#include "tests/tools/temp_file.h"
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

std::string FileText(const char* szPath) {
  std::ifstream file(szPath);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// The page's text with troff's escaped hyphens and font changes read as
// what they print.
std::string ManualText() {
  const std::string text = FileText(PATTERN_GREP_MANUAL);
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

// What the completion offers for the words of a command line, the last
// one being completed, one word a line, sorted.
std::vector<std::string> Completions(const std::vector<std::string>& words) {
  std::string script = "source '" PATTERN_GREP_COMPLETION "'\nCOMP_WORDS=(";
  for (const std::string& word : words) script += " '" + word + "'";
  script += ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
            "\n_pattern_grep\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
  const pattern_grep_test::CTempFile file(script);
  const std::string command = "bash --norc --noprofile " + file.Path() + " 2>&1";
  std::FILE* pOutput = popen(command.c_str(), "r");
  if (pOutput == nullptr) return {"cannot run bash"};
  std::vector<std::string> offered;
  std::string line;
  for (int ch; (ch = std::fgetc(pOutput)) != EOF;) {
    if (ch != '\n') {
      line += static_cast<char>(ch);
    } else if (!line.empty()) {
      offered.push_back(line);
      line.clear();
    }
  }
  if (pclose(pOutput) != 0) offered.push_back("bash failed");
  std::sort(offered.begin(), offered.end());
  return offered;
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

TEST(GrepHelpAndManual, ManualCarriesTheVersion) {
  const std::string title = FileText(PATTERN_GREP_MANUAL).substr(0, 80);
  EXPECT_NE(title.find("\"pattern " PATTERN_VERSION_STRING "\""), std::string::npos) << title;
}

// A word that begins with '-' completes to the options, all of them for a
// lone '-'; the words of --color and --binary-files complete whether '='
// breaks words (bash's default) or not.
TEST(GrepCompletion, OffersTheOptionsAndTheirWords) {
  std::vector<std::string> every = pattern_grep::OptionSpellings();
  std::sort(every.begin(), every.end());
  EXPECT_EQ(Completions({"pattern-grep", "-"}), every);
  using Words = std::vector<std::string>;
  EXPECT_EQ(Completions({"pattern-grep", "-i", "--col"}), (Words{"--color", "--colour"}));
  EXPECT_EQ(Completions({"pattern-grep", "--color", "="}), (Words{"always", "auto", "never"}));
  EXPECT_EQ(Completions({"pattern-grep", "--colour", "=", "n"}), Words{"never"});
  EXPECT_EQ(Completions({"pattern-grep", "--color=a"}), (Words{"--color=always", "--color=auto"}));
  EXPECT_EQ(Completions({"pattern-grep", "--binary-files", "w"}), Words{"without-match"});
  // A value that cannot be guessed, such as a pattern, gets nothing.
  EXPECT_EQ(Completions({"pattern-grep", "-e", "-"}), Words{});
  EXPECT_EQ(Completions({"pattern-grep", "--max-count", "="}), Words{});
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
