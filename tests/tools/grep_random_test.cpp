// pattern-grep -G, -E and -P beside GNU grep on random patterns of each
// syntax, both run as processes in the C locale on the same lines, each
// line a file of its own: for every pattern the translator accepts, the
// same records selected, which -c counts per file, also with -x and -w, and
// with -P the same parts printed by -o. The patterns it refuses are counted
// and listed, and so are the ones where grep's PCRE2 errs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/grep_syntax_patterns.h"
#include "tests/tools/temp_file.h"
#include "tests/tools/tool_process.h"

namespace {

namespace fs = std::filesystem;
using pattern::Syntax;
using pattern_grep_test::Invocation;
using pattern_grep_test::Outcome;
using pattern_grep_test::RunTool;

const char* SyntaxFlag(Syntax syntax) {
  return syntax == pattern::SYNTAX_BASIC ? "-G" : syntax == pattern::SYNTAX_EXTENDED ? "-E" : "-P";
}

// A folder of files that hold one line each, named l00, l01 and so on.
class CLineFiles {
 public:
  explicit CLineFiles(const std::vector<std::string>& lines) {
    std::string path = pattern_grep_test::TempPathTemplate();
    if (mkdtemp(path.data()) == nullptr) throw std::runtime_error("cannot make a folder");
    m_Folder = path;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string name = (i < 10 ? "l0" : "l") + std::to_string(i);
      std::ofstream(m_Folder / name, std::ios::binary) << lines[i] << '\n';
      m_Names.push_back(name);
    }
  }
  CLineFiles(const CLineFiles&) = delete;
  CLineFiles& operator=(const CLineFiles&) = delete;
  ~CLineFiles() { fs::remove_all(m_Folder); }

  std::string Folder() const { return m_Folder.string(); }
  const std::vector<std::string>& Names() const { return m_Names; }

 private:
  fs::path m_Folder;
  std::vector<std::string> m_Names;
};

bool HoldsBackReference(const std::string& pattern) {
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i)
    if (pattern[i] == '\\' && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') return true;
  return false;
}

// Word edges around the whole of every third pattern, in a group so that
// they begin and end every branch, where that group would not renumber
// the back-references.
std::string WithWordEdges(Syntax syntax, const std::string& pattern, unsigned nPick) {
  if (nPick % 3 != 0 || HoldsBackReference(pattern)) return pattern;
  const bool bPerl = syntax == pattern::SYNTAX_PERL;
  const std::string open = bPerl ? "(?:" : syntax == pattern::SYNTAX_BASIC ? "\\(" : "(";
  const std::string close = syntax == pattern::SYNTAX_BASIC ? "\\)" : ")";
  const char* const kStarts[] = {"\\<", "\\b", ""};
  const char* const kEnds[] = {"\\>", "\\b", ""};
  const char* szStart = bPerl ? (nPick % 2 == 0 ? "\\b" : "") : kStarts[(nPick / 3) % 3];
  const char* szEnd = bPerl ? (nPick % 4 < 2 ? "\\b" : "") : kEnds[(nPick / 9) % 3];
  return szStart + open + pattern + close + szEnd;
}

// What the comparison found besides differences.
struct Tally {
  int nCompared = 0;
  std::vector<std::string> refused;     // by the tool alone, with its message's first line
  std::vector<std::string> bothRefuse;  // not valid in the syntax
  std::vector<std::string> grepFaults;  // grep -P differs from its own reading with PCRE2's
                                        // start optimisations off, which the tool agrees with
};

class CComparer {
 public:
  CComparer(Syntax syntax, const CLineFiles& files) : m_nSyntax(syntax), m_Files(files) {}

  // Empty, or what differs.
  std::string Compare(const std::string& source, Tally& tally) {
    const Outcome tool = Run(true, {"-c"}, source);
    const Outcome grep = Run(false, {"-c"}, source);
    const std::string firstLine = tool.err.substr(0, tool.err.find('\n'));
    if (tool.nExit == 2 && grep.nExit == 2) {
      tally.bothRefuse.push_back(source);
      return "";
    }
    if (tool.nExit == 2) {
      tally.refused.push_back(source + "  " + firstLine);
      return "";
    }
    ++tally.nCompared;
    std::vector<std::vector<std::string>> modes = {{"-c"}, {"-x", "-c"}, {"-w", "-c"}};
    if (m_nSyntax == pattern::SYNTAX_PERL) modes.push_back({"-o"});
    for (const std::vector<std::string>& mode : modes) {
      const std::string difference = CompareMode(mode, source, tally);
      if (!difference.empty()) return difference;
    }
    return "";
  }

 private:
  Outcome Run(bool bTool, const std::vector<std::string>& mode, const std::string& source) const {
    Invocation invocation;
    if (!bTool) invocation.program = PATTERN_GNU_GREP;
    invocation.directory = m_Files.Folder();
    invocation.args = {SyntaxFlag(m_nSyntax)};
    if (bTool) invocation.args.push_back("-j1");
    invocation.args.insert(invocation.args.end(), mode.begin(), mode.end());
    invocation.args.insert(invocation.args.end(), {"-e", source});
    invocation.args.insert(invocation.args.end(), m_Files.Names().begin(), m_Files.Names().end());
    return RunTool(invocation);
  }

  std::string CompareMode(const std::vector<std::string>& mode, const std::string& source,
                          Tally& tally) const {
    const Outcome tool = Run(true, mode, source);
    const Outcome grep = Run(false, mode, source);
    if (tool.out == grep.out && tool.nExit == grep.nExit) return "";
    std::string words = SyntaxFlag(m_nSyntax);
    for (const std::string& word : mode) words += " " + word;
    if (m_nSyntax == pattern::SYNTAX_PERL) {
      const Outcome plain = Run(false, mode, "(*NO_START_OPT)" + source);
      if (tool.out == plain.out && tool.nExit == plain.nExit) {
        tally.grepFaults.push_back(words + " '" + source + "'");
        return "";
      }
    }
    return words + " '" + source + "': pattern-grep exits " + std::to_string(tool.nExit) +
           " with\n" + tool.out + tool.err + "grep exits " + std::to_string(grep.nExit) +
           " with\n" + grep.out;
  }

  Syntax m_nSyntax;
  const CLineFiles& m_Files;
};

void List(const char* szWhat, const std::vector<std::string>& items) {
  std::cout << items.size() << " " << szWhat << (items.empty() ? "\n" : ":\n");
  for (const std::string& item : items) std::cout << "  " << item << "\n";
}

class GrepRandomly : public ::testing::TestWithParam<Syntax> {};

TEST_P(GrepRandomly, SelectsWhatGrepSelects) {
  const Syntax syntax = GetParam();
  const unsigned nSeed = 20261221u + static_cast<unsigned>(syntax);
  pattern_test::PatternGenerator generator(syntax, nSeed);
  const CLineFiles files(pattern_test::RandomLines(nSeed, 24));
  CComparer comparer(syntax, files);
  std::set<std::string> seen;
  Tally tally;
  std::vector<std::string> differences;
  for (unsigned nPick = 0; seen.size() < 300; ++nPick) {
    const std::string source = WithWordEdges(syntax, generator.Pattern(), nPick);
    if (!seen.insert(source).second) continue;
    const std::string difference = comparer.Compare(source, tally);
    if (!difference.empty()) differences.push_back(difference);
  }
  std::cout << SyntaxFlag(syntax) << ": " << tally.nCompared << " of " << seen.size()
            << " patterns compared with grep\n";
  List("refused by pattern-grep alone", tally.refused);
  List("refused by both", tally.bothRefuse);
  List("where grep's PCRE2 errs", tally.grepFaults);
  for (const std::string& difference : differences) ADD_FAILURE() << difference;
}

INSTANTIATE_TEST_SUITE_P(Syntaxes, GrepRandomly,
                         ::testing::Values(pattern::SYNTAX_BASIC, pattern::SYNTAX_EXTENDED,
                                           pattern::SYNTAX_PERL),
                         [](const ::testing::TestParamInfo<Syntax>& info) {
                           return std::string(SyntaxFlag(info.param) + 1);
                         });

}  // namespace
