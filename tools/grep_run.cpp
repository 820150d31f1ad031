#include "tools/grep_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "pattern/listing.h"
#include "pattern/version.h"
#include "tools/file_walk.h"
#include "tools/grep_options.h"
#include "tools/line_printer.h"
#include "tools/pattern_error.h"
#include "tools/record_matcher.h"
#include "tools/record_reader.h"

namespace pattern_grep {
namespace {

// The last records that were neither selected nor printed, for -B: a ring
// that grows as far as it must, and whose strings keep their storage from
// record to record.
class CBeforeContext {
 public:
  struct Kept {
    std::string text;
    std::uint64_t nRecord;
    std::uint64_t nOffset;
  };

  explicit CBeforeContext(std::uint64_t nLimit) : m_nLimit(nLimit) {}

  void Clear() { m_nFirst = m_nCount = 0; }
  void Add(const Record& record, std::uint64_t nRecord) {
    if (m_nLimit == 0) return;
    // The ring turns only once it is full; until then it begins at 0.
    if (m_nCount == m_Kept.size() && m_Kept.size() < m_nLimit) m_Kept.emplace_back();
    Kept& kept = m_Kept[(m_nFirst + m_nCount) % m_Kept.size()];
    kept.text.assign(record.pText, record.nLength);
    kept.nRecord = nRecord;
    kept.nOffset = record.nOffset;
    if (m_nCount < m_Kept.size())
      ++m_nCount;
    else
      m_nFirst = (m_nFirst + 1) % m_Kept.size();
  }
  std::size_t Count() const { return m_nCount; }
  // The i-th oldest.
  const Kept& At(std::size_t i) const { return m_Kept[(m_nFirst + i) % m_Kept.size()]; }

 private:
  const std::uint64_t m_nLimit;
  std::vector<Kept> m_Kept;
  std::size_t m_nFirst = 0;
  std::size_t m_nCount = 0;
};

// The search of the inputs one after another, with what is printed for
// each record and what the exit status will be.
class CSearch : private CWalkEvents {
 public:
  // pColors null: no colours.
  CSearch(const GrepOptions& options, CRecordMatcher& matcher, COutputBuffer& out,
          const GrepColors* pColors, std::FILE* pErrors)
      : m_Options(options),
        m_Matcher(matcher),
        m_Out(out),
        m_Printer(options, out, pColors),
        m_pErrors(pErrors),
        m_chEnd(options.bNullData ? '\0' : '\n'),
        m_nMaxCount(options.nMaxCount < 0 ? UINT64_MAX
                                          : static_cast<std::uint64_t>(options.nMaxCount)),
        m_bPrefixName(options.fileNames == FileNames::kAlways ||
                      (options.fileNames == FileNames::kDefault && options.files.size() > 1)),
        m_bContext(options.nBefore >= 0 || options.nAfter >= 0),
        m_nAfter(options.nAfter > 0 ? static_cast<std::uint64_t>(options.nAfter) : 0),
        m_Before(options.nBefore > 0 ? static_cast<std::uint64_t>(options.nBefore) : 0) {
    struct stat status;
    m_bOutputIsFile = fstat(out.Descriptor(), &status) == 0 && S_ISREG(status.st_mode);
    if (m_bOutputIsFile) m_Output = {status.st_dev, status.st_ino};
  }

  // Searches a file named on the command line, or standard input for "-";
  // with -r, a directory and everything below it; bImplicitDot for the "."
  // that -r searches when there is no operand. False when the run is to
  // stop: -q has selected a record, or the output failed.
  bool SearchOperand(const std::string& name, bool bImplicitDot = false);

  int ExitStatus() const {
    // As grep's -q, a selected record outweighs an earlier error.
    if (m_bSelected && (m_Options.bQuiet || !m_bTrouble)) return kExitSelected;
    return m_bTrouble ? kExitTrouble : kExitNoneSelected;
  }

 private:
  bool OnFile(const std::string& path) override;
  void OnProblem(const std::string& path, int nError) override;
  void OnLoop(const std::string& path) override;

  // Searches the open descriptor fd, named name; bOperand when the command
  // line names it.
  bool SearchDescriptor(int fd, const std::string& name, bool bOperand);
  bool SearchRecords(CRecordReader& reader);
  void PrintSelected(const Record& record, std::uint64_t nRecord);
  void PrintRecord(const Record& record, std::uint64_t nRecord, bool bSelected);
  void PrintParts(const Record& record, std::uint64_t nRecord, bool bSelected);
  std::size_t WriteColoredParts(const Record& record, std::uint64_t nRecord, bool bSelected);
  void PrintGroups(const Record& record, std::uint64_t nRecord);
  void ReportMatchFailure(std::uint64_t nRecord);
  // A file that cannot be searched; -s keeps the message back, but not the
  // exit status.
  void ReportFile(const std::string& name, int nError);
  void Report(const std::string& message);

  const GrepOptions& m_Options;
  CRecordMatcher& m_Matcher;
  COutputBuffer& m_Out;
  CLinePrinter m_Printer;
  std::FILE* const m_pErrors;
  const char m_chEnd;  // ends records and every output line about one
  const std::uint64_t m_nMaxCount;
  bool m_bPrefixName;  // turned on once -r goes into a directory
  // Context: the records kept for -B, how many are still due after the
  // last selected one for -A, and the number of the last record printed,
  // 0 for none in this input.
  const bool m_bContext;
  const std::uint64_t m_nAfter;
  CBeforeContext m_Before;
  std::uint64_t m_nPendingAfter = 0;
  std::uint64_t m_nLastPrinted = 0;
  bool m_bPrintedAny = false;  // a group separator goes only between groups
  bool m_bOutputIsFile = false;
  std::pair<dev_t, ino_t> m_Output;  // the output's file, which is not searched
  std::string m_name;                // the current input, as its lines and messages name it
  bool m_bSelected = false;
  bool m_bTrouble = false;
};

bool CSearch::SearchOperand(const std::string& name, bool bImplicitDot) {
  if (name == "-") return SearchDescriptor(STDIN_FILENO, m_Options.label, true);
  const int fd = open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    ReportFile(name, errno);
    return true;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    ReportFile(name, errno);
    close(fd);
    return true;
  }
  if (S_ISDIR(status.st_mode)) {
    if (!bImplicitDot && m_Options.filter.SkipsDirectory(name, true)) {
      close(fd);
      return true;
    }
    if (m_Options.bRecursive) {
      close(fd);
      if (m_Options.fileNames == FileNames::kDefault) m_bPrefixName = true;
      CFileWalk walk(m_Options.filter, m_Options.bDereference, *this);
      return walk.Walk(name, status.st_dev, status.st_ino, bImplicitDot);
    }
  } else if (m_Options.filter.SkipsFile(name, true)) {
    close(fd);
    return true;
  }
  const bool bGoOn = SearchDescriptor(fd, name, true);
  close(fd);
  return bGoOn;
}

bool CSearch::OnFile(const std::string& path) {
  const int nFollow = m_Options.bDereference ? 0 : O_NOFOLLOW;
  const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | nFollow);
  if (fd < 0) {
    ReportFile(path, errno);
    return true;
  }
  const bool bGoOn = SearchDescriptor(fd, path, false);
  close(fd);
  return bGoOn;
}

void CSearch::OnProblem(const std::string& path, int nError) {
  ReportFile(path, nError);
}

void CSearch::OnLoop(const std::string& path) {
  if (m_Options.bNoMessages) return;
  m_Out.Flush();
  std::fprintf(m_pErrors, "pattern-grep: %s: warning: recursive directory loop\n", path.c_str());
}

bool CSearch::SearchDescriptor(int fd, const std::string& name, bool bOperand) {
  m_name = name;
  struct stat status;
  if (fstat(fd, &status) != 0) {
    ReportFile(m_name, errno);
    return true;
  }
  // Devices, pipes and sockets are searched only where the command line
  // names them.
  if (!bOperand && !S_ISREG(status.st_mode)) return true;
  // Searching the file the output goes to could feed on itself for ever.
  const bool bPrintsRecords = !m_Options.bCount && !m_Options.bQuiet &&
                              m_Options.listFiles == ListFiles::kNone && m_nMaxCount > 1;
  if (m_bOutputIsFile && bPrintsRecords && S_ISREG(status.st_mode) &&
      std::make_pair(status.st_dev, status.st_ino) == m_Output) {
    if (!m_Options.bNoMessages) Report(m_name + ": input file is also the output");
    m_bTrouble = true;
    return true;
  }
  CRecordReader reader(fd, m_chEnd);
  // With -z, NUL bytes end records and make no file binary.
  if (!m_Options.bNullData && m_Options.binaryFiles != BinaryFiles::kText) reader.DetectBinary();
  const bool bGoOn = SearchRecords(reader);
  if (reader.Error() != 0) ReportFile(m_name, reader.Error());
  return bGoOn;
}

bool CSearch::SearchRecords(CRecordReader& reader) {
  m_Printer.SetInput(m_name, m_bPrefixName);
  m_nLastPrinted = 0;
  m_nPendingAfter = 0;
  m_Before.Clear();
  std::uint64_t nRecord = 0;
  std::uint64_t nSelected = 0;
  bool bBinaryMatches = false;
  const bool bPrintsRecords = !m_Options.bCount && m_Options.listFiles == ListFiles::kNone;
  const bool bInvert = m_Options.bInvert;
  const bool bBinaryWithoutMatch = m_Options.binaryFiles == BinaryFiles::kWithoutMatch;
  Record record;
  while (nSelected < m_nMaxCount && reader.Next(record)) {
    ++nRecord;
    if (bBinaryWithoutMatch && reader.IsBinary()) {
      nSelected = 0;
      break;
    }
    m_Matcher.SetRecord(record);
    const SearchResult nResult = m_Matcher.Search(0);
    if (nResult == SearchResult::kFailed) {
      // Neither matched nor unmatched: -v must not select it either.
      ReportMatchFailure(nRecord);
      continue;
    }
    if ((nResult == SearchResult::kFound) == bInvert) {
      if (reader.IsBinary()) continue;
      if (m_nPendingAfter > 0) {
        --m_nPendingAfter;
        PrintRecord(record, nRecord, false);
      } else {
        m_Before.Add(record, nRecord);
      }
      continue;
    }
    ++nSelected;
    if (m_Options.bQuiet) {
      m_bSelected = true;
      return false;
    }
    // A file that is listed, or not, needs no more reading, and nor does a
    // binary one once the message is due.
    if (m_Options.listFiles != ListFiles::kNone) break;
    if (bPrintsRecords && reader.IsBinary()) {
      bBinaryMatches = true;
      break;
    }
    if (bPrintsRecords) PrintSelected(record, nRecord);
    if (m_Out.Error() != 0) return false;
  }
  // The context after the last record that -m lets through, whatever the
  // records are.
  while (m_nPendingAfter > 0 && reader.Next(record) && !reader.IsBinary()) {
    --m_nPendingAfter;
    PrintRecord(record, ++nRecord, false);
  }
  if (m_Options.bCount) m_Printer.CountLine(nSelected);
  if (m_Options.listFiles == (nSelected > 0 ? ListFiles::kMatching : ListFiles::kNonMatching))
    m_Printer.FileNameLine();
  if (bBinaryMatches) {
    m_Out.Flush();
    std::fprintf(m_pErrors, "pattern-grep: %s: binary file matches\n", m_name.c_str());
  }
  if (nSelected > 0) m_bSelected = true;
  return m_Out.Error() == 0;
}

// The selected record with the context before it, after a separator where
// it begins a new group of lines. The matcher holds its first match.
void CSearch::PrintSelected(const Record& record, std::uint64_t nRecord) {
  if (m_bContext) {
    const std::uint64_t nFirst = m_Before.Count() > 0 ? m_Before.At(0).nRecord : nRecord;
    const bool bAdjacent = m_nLastPrinted != 0 && nFirst == m_nLastPrinted + 1;
    if (m_bPrintedAny && !bAdjacent && m_Options.bGroupSeparator)
      m_Printer.GroupSeparator(m_Options.groupSeparator);
    for (std::size_t i = 0; i < m_Before.Count(); ++i) {
      const CBeforeContext::Kept& kept = m_Before.At(i);
      PrintRecord(Record{kept.text.c_str(), kept.text.size(), kept.nOffset}, kept.nRecord, false);
    }
    m_Before.Clear();
    m_nPendingAfter = m_nAfter;
  }
  PrintRecord(record, nRecord, true);
  m_bPrintedAny = true;
}

// A selected record, or one of context, as grep prints it: whole, with its
// matched parts in colour, or with -o only those parts. Only a record that
// matches has parts: a selected one without -v, which the matcher holds, or
// one of context with it, which is searched here.
void CSearch::PrintRecord(const Record& record, std::uint64_t nRecord, bool bSelected) {
  m_nLastPrinted = nRecord;
  const char chSeparator = bSelected ? kSelectedSeparator : kContextSeparator;
  const bool bOnlyMatching = m_Options.bOnlyMatching;
  const bool bMatches = bSelected != m_Options.bInvert;
  bool bParts = bMatches && (bOnlyMatching || m_Printer.ColorsMatches(bSelected));
  if (bParts && !bSelected) {
    m_Matcher.SetRecord(record);
    bParts = m_Matcher.Search(0) == SearchResult::kFound;
  }
  if (bOnlyMatching) {
    if (bParts) PrintParts(record, nRecord, bSelected);
    return;
  }
  m_Printer.Head(nRecord, record.nOffset, chSeparator);
  const std::size_t nPrinted = bParts ? WriteColoredParts(record, nRecord, bSelected) : 0;
  m_Printer.Text(record.pText + nPrinted, record.nLength - nPrinted);
  m_Printer.EndRecordLine();
  if (bSelected && m_Options.bGroups && !m_Options.bInvert) {
    // The colours took the matcher through every part; the groups are
    // those of the first.
    if (bParts && m_Matcher.Search(0) != SearchResult::kFound) return;
    PrintGroups(record, nRecord);
  }
}

// The lines of -o, one for each part, with the groups of each.
void CSearch::PrintParts(const Record& record, std::uint64_t nRecord, bool bSelected) {
  const char chSeparator = bSelected ? kSelectedSeparator : kContextSeparator;
  const SearchResult nResult = ForEachPart(m_Matcher, [&](std::size_t nStart, std::size_t nEnd) {
    m_Printer.Head(nRecord, record.nOffset + nStart, chSeparator);
    m_Printer.Match(record.pText + nStart, nEnd - nStart, bSelected);
    m_Printer.EndRecordLine();
    if (bSelected && m_Options.bGroups) PrintGroups(record, nRecord);
  });
  if (nResult == SearchResult::kFailed) ReportMatchFailure(nRecord);
}

// The record's text up to the end of its last part, with the parts in
// colour; returns how far it has written.
std::size_t CSearch::WriteColoredParts(const Record& record, std::uint64_t nRecord,
                                       bool bSelected) {
  std::size_t nPrinted = 0;
  const SearchResult nResult = ForEachPart(m_Matcher, [&](std::size_t nStart, std::size_t nEnd) {
    m_Printer.Text(record.pText + nPrinted, nStart - nPrinted);
    m_Printer.Match(record.pText + nStart, nEnd - nStart, bSelected);
    nPrinted = nEnd;
  });
  if (nResult == SearchResult::kFailed) ReportMatchFailure(nRecord);
  return nPrinted;
}

// The lines of the console program, N:"text", for the groups of the match
// that the matcher holds, with the prefixes of the line before them; a
// group that took no part in the match has no text.
void CSearch::PrintGroups(const Record& record, std::uint64_t nRecord) {
  const std::uint64_t nOffset = record.nOffset + m_Matcher.MatchStart();
  for (std::uint32_t i = 0; i < m_Matcher.GroupCount(); ++i) {
    std::size_t nStart = 0;
    std::size_t nEnd = 0;
    m_Matcher.GetGroup(i, nStart, nEnd);
    m_Printer.Head(nRecord, m_Options.bOnlyMatching ? nOffset : record.nOffset, kSelectedSeparator);
    m_Printer.Number(i);
    m_Printer.Text(":\"", 2);
    m_Printer.Text(record.pText + nStart, nEnd - nStart);
    m_Printer.Text("\"", 1);
    m_Printer.EndRecordLine();
  }
}

void CSearch::ReportMatchFailure(std::uint64_t nRecord) {
  Report(m_name + ": record " + std::to_string(nRecord) + ": " +
         pattern::DescribeMatchStatus(m_Matcher.Status()));
}

void CSearch::ReportFile(const std::string& name, int nError) {
  if (m_Options.bNoMessages)
    m_bTrouble = true;
  else
    Report(name + ": " + std::strerror(nError));
}

// The lines already selected go out first, so that a message stands after
// them where both streams reach the same place.
void CSearch::Report(const std::string& message) {
  m_Out.Flush();
  std::fprintf(m_pErrors, "pattern-grep: %s\n", message.c_str());
  m_bTrouble = true;
}

// All of a descriptor's bytes. False, with errno set, on a read error.
bool ReadWhole(int fd, std::string& content) {
  char block[64 * 1024];
  for (;;) {
    const ssize_t nRead = read(fd, block, sizeof block);
    if (nRead == 0) return true;
    if (nRead > 0)
      content.append(block, static_cast<std::size_t>(nRead));
    else if (errno != EINTR)
      return false;
  }
}

// Appends the patterns of text, one per line. A file's last line needs no
// newline, and a file with no bytes holds no pattern at all, while text
// given on the command line always holds one more pattern than newlines.
void SplitPatterns(const std::string& text, bool bFile, std::vector<std::string>& patterns) {
  if (bFile && text.empty()) return;
  const std::size_t nEnd = bFile && text.back() == '\n' ? text.size() - 1 : text.size();
  for (std::size_t nStart = 0;;) {
    const std::size_t nNewline = std::min(text.find('\n', nStart), nEnd);
    patterns.push_back(text.substr(nStart, nNewline - nStart));
    if (nNewline == nEnd) return;
    nStart = nNewline + 1;
  }
}

// The patterns of every source, in the order given. False, with error set,
// when a file cannot be read or a pattern holds a NUL byte, which the
// engine reads as the end of the pattern.
bool CollectPatterns(const GrepOptions& options, std::vector<std::string>& patterns,
                     std::string& error) {
  for (const PatternSource& source : options.patterns) {
    if (!source.bFile) {
      SplitPatterns(source.text, false, patterns);
      continue;
    }
    const bool bStandardInput = source.text == "-";
    const int fd = bStandardInput ? STDIN_FILENO : open(source.text.c_str(), O_RDONLY | O_CLOEXEC);
    std::string content;
    const bool bRead = fd >= 0 && ReadWhole(fd, content);
    const int nError = errno;
    if (fd >= 0 && !bStandardInput) close(fd);
    if (!bRead) {
      error = source.text + ": " + std::strerror(nError);
      return false;
    }
    if (content.find('\0') != std::string::npos) {
      error = source.text + ": a pattern holds a NUL byte, which patterns cannot match";
      return false;
    }
    SplitPatterns(content, true, patterns);
  }
  return true;
}

int Run(const GrepOptions& options, COutputBuffer& out, std::FILE* pErrors) {
  if (options.bVersion) {
    out.Write(std::string("pattern-grep ") + PATTERN_VERSION_STRING + "\n");
    return kExitSelected;
  }
  if (options.bHelp) {
    out.Write(HelpText(), std::strlen(HelpText()));
    return kExitSelected;
  }
  std::vector<std::string> patterns;
  std::string error;
  if (!CollectPatterns(options, patterns, error)) {
    std::fprintf(pErrors, "pattern-grep: %s\n", error.c_str());
    return kExitTrouble;
  }
  CRecordMatcher matcher({options.bIgnoreCase, options.bFixed, options.bWord, options.bLine});
  matcher.SetLimits(options.steps, options.stack);
  for (const std::string& text : patterns) {
    PatternError error;
    if (!matcher.AddPattern(text, &error)) {
      std::fprintf(pErrors, "pattern-grep: %s", FormatPatternError(text, error).c_str());
      return kExitTrouble;
    }
  }
  if (options.bDump || options.bDumpPlan) {
    for (std::size_t i = 0; i < matcher.PatternCount(); ++i) {
      if (i > 0) out.Put('\n');
      out.Write(options.bDump ? pattern::FormatListing(matcher.Program(i))
                              : pattern::FormatPlan(matcher.Program(i)));
    }
    return kExitSelected;
  }
  // As in grep, no input is read where no record can be selected: with
  // -m 0, with no pattern at all, and with one empty pattern inverted.
  const bool bOneEmpty = patterns.size() == 1 && patterns[0].empty();
  const bool bNothingSelectable =
      options.nMaxCount == 0 || (patterns.empty() && !options.bInvert) ||
      (bOneEmpty && options.bInvert && !options.bLine && !options.bWord);
  if (bNothingSelectable && options.listFiles != ListFiles::kNonMatching) return kExitNoneSelected;
  const char* szTerm = std::getenv("TERM");
  const bool bColor = options.color == ColorWhen::kAlways ||
                      (options.color == ColorWhen::kAuto && isatty(out.Descriptor()) &&
                       szTerm != nullptr && std::strcmp(szTerm, "dumb") != 0);
  GrepColors colors;
  const char* szLegacy = std::getenv("GREP_COLOR");
  if (bColor && ReadGrepColors(szLegacy, std::getenv("GREP_COLORS"), colors))
    std::fprintf(pErrors,
                 "pattern-grep: warning: GREP_COLOR='%s' is deprecated; use GREP_COLORS='mt=%s'\n",
                 szLegacy, szLegacy);
  // Parts are found where they are printed or coloured; each record's first
  // one must then be the leftmost and longest.
  matcher.SetSearch(options.bOnlyMatching || bColor || options.bGroups, options.bGroups);
  CSearch search(options, matcher, out, bColor ? &colors : nullptr, pErrors);
  if (options.files.empty()) {
    search.SearchOperand(options.bRecursive ? "." : "-", true);
  } else {
    for (const std::string& name : options.files)
      if (!search.SearchOperand(name)) break;
  }
  return search.ExitStatus();
}

}  // namespace

int RunGrep(int argc, const char* const* argv, COutputBuffer& out, std::FILE* pErrors) {
  GrepOptions options;
  std::string error;
  const ParseOutcome nOutcome = ParseArguments(argc, argv, options, error);
  if (nOutcome != ParseOutcome::kRun) {
    if (!error.empty()) std::fprintf(pErrors, "pattern-grep: %s\n", error.c_str());
    if (nOutcome == ParseOutcome::kUsage)
      std::fprintf(pErrors, "%sTry 'pattern-grep --help' for more information.\n", UsageLine());
    return kExitTrouble;
  }
  int nStatus = kExitTrouble;
  try {
    nStatus = Run(options, out, pErrors);
  } catch (const std::bad_alloc&) {
    out.Flush();
    std::fputs("pattern-grep: out of memory\n", pErrors);
    nStatus = kExitTrouble;
  }
  if (!out.Flush()) {
    // A reader that has gone away, as head does, wants no more output and
    // no message either.
    if (out.Error() != EPIPE)
      std::fprintf(pErrors, "pattern-grep: write error: %s\n", std::strerror(out.Error()));
    return kExitTrouble;
  }
  return nStatus;
}

}  // namespace pattern_grep
