#include "tools/grep_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "pattern/listing.h"
#include "pattern/version.h"
#include "tools/grep_options.h"
#include "tools/record_matcher.h"
#include "tools/record_reader.h"

namespace pattern_grep {
namespace {

// The search of the inputs one after another, with what is printed for
// each record and what the exit status will be.
class CSearch {
 public:
  CSearch(const GrepOptions& options, CRecordMatcher& matcher, COutputBuffer& out,
          std::FILE* pErrors)
      : m_Options(options),
        m_Matcher(matcher),
        m_Out(out),
        m_pErrors(pErrors),
        m_chEnd(options.bNullData ? '\0' : '\n'),
        m_bPrefixName(options.fileNames == FileNames::kAlways ||
                      (options.fileNames == FileNames::kDefault && options.files.size() > 1)) {}

  // Searches the file name, or standard input for "-". False when the run
  // is to stop: -q has selected a record, or the output failed.
  bool SearchInput(const std::string& name);

  int ExitStatus() const {
    // As grep's -q, a selected record outweighs an earlier error.
    if (m_bSelected && (m_Options.bQuiet || !m_bTrouble)) return kExitSelected;
    return m_bTrouble ? kExitTrouble : kExitNoneSelected;
  }

 private:
  bool SearchRecords(CRecordReader& reader);
  void PrintSelected(const Record& record);
  void PrintLine(const char* p, std::size_t n);
  void PrintGroups(const Record& record);
  void PrintPrefix();
  void ReportMatchFailure();
  void Report(const std::string& message);

  const GrepOptions& m_Options;
  CRecordMatcher& m_Matcher;
  COutputBuffer& m_Out;
  std::FILE* const m_pErrors;
  const char m_chEnd;  // ends records and every output line about one
  const bool m_bPrefixName;
  std::string m_name;  // the current input, as its lines and messages name it
  std::uint64_t m_nRecord = 0;
  bool m_bSelected = false;
  bool m_bTrouble = false;
};

bool CSearch::SearchInput(const std::string& name) {
  const bool bStandardInput = name == "-";
  m_name = bStandardInput ? "(standard input)" : name;
  const int fd = bStandardInput ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Report(m_name + ": " + std::strerror(errno));
    return true;
  }
  CRecordReader reader(fd, m_chEnd);
  const bool bGoOn = SearchRecords(reader);
  if (reader.Error() != 0) Report(m_name + ": " + std::strerror(reader.Error()));
  if (!bStandardInput) close(fd);
  return bGoOn;
}

bool CSearch::SearchRecords(CRecordReader& reader) {
  m_nRecord = 0;
  std::uint64_t nSelected = 0;
  Record record;
  while (reader.Next(record)) {
    ++m_nRecord;
    m_Matcher.SetRecord(record);
    const SearchResult nResult = m_Matcher.Search(0);
    if (nResult == SearchResult::kFailed) {
      // Neither matched nor unmatched: -v must not select it either.
      ReportMatchFailure();
      continue;
    }
    if ((nResult == SearchResult::kFound) == m_Options.bInvert) continue;
    ++nSelected;
    m_bSelected = true;
    if (m_Options.bQuiet) return false;
    if (!m_Options.bCount) PrintSelected(record);
    if (m_Out.Error() != 0) return false;
  }
  if (m_Options.bCount) {
    if (m_bPrefixName) {
      m_Out.Write(m_name);
      m_Out.Put(':');
    }
    m_Out.WriteNumber(nSelected);
    m_Out.Put('\n');
  }
  return m_Out.Error() == 0;
}

void CSearch::PrintSelected(const Record& record) {
  if (!m_Options.bOnlyMatching) {
    PrintLine(record.pText, record.nLength);
    if (m_Options.bGroups && !m_Options.bInvert) PrintGroups(record);
    return;
  }
  // The records that -v selects hold no matched part to print.
  if (m_Options.bInvert) return;
  const SearchResult nResult = ForEachPart(m_Matcher, [&](std::size_t nStart, std::size_t nEnd) {
    PrintLine(record.pText + nStart, nEnd - nStart);
    if (m_Options.bGroups) PrintGroups(record);
  });
  if (nResult == SearchResult::kFailed) ReportMatchFailure();
}

void CSearch::PrintLine(const char* p, std::size_t n) {
  PrintPrefix();
  m_Out.Write(p, n);
  m_Out.Put(m_chEnd);
}

// The lines of the console program, N:"text", for the groups of the match
// that the matcher holds; a group that took no part in it has no text.
void CSearch::PrintGroups(const Record& record) {
  for (std::uint32_t i = 0; i < m_Matcher.GroupCount(); ++i) {
    std::size_t nStart = 0;
    std::size_t nEnd = 0;
    m_Matcher.GetGroup(i, nStart, nEnd);
    PrintPrefix();
    m_Out.WriteNumber(i);
    m_Out.Write(":\"", 2);
    m_Out.Write(record.pText + nStart, nEnd - nStart);
    m_Out.Put('"');
    m_Out.Put(m_chEnd);
  }
}

void CSearch::PrintPrefix() {
  if (m_bPrefixName) {
    m_Out.Write(m_name);
    m_Out.Put(':');
  }
  if (m_Options.bLineNumber) {
    m_Out.WriteNumber(m_nRecord);
    m_Out.Put(':');
  }
}

void CSearch::ReportMatchFailure() {
  Report(m_name + ": record " + std::to_string(m_nRecord) + ": " +
         pattern::DescribeMatchStatus(m_Matcher.Status()));
}

// The lines already selected go out first, so that a message stands after
// them where both streams reach the same place.
void CSearch::Report(const std::string& message) {
  m_Out.Flush();
  std::fprintf(m_pErrors, "pattern-grep: %s\n", message.c_str());
  m_bTrouble = true;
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
  CRecordMatcher matcher;
  matcher.SetLimits(options.steps, options.stack);
  const pattern::ParseError nError = matcher.Compile(options.pattern.c_str(), options.bIgnoreCase);
  if (nError != pattern::PARSE_OK) {
    std::fprintf(pErrors, "pattern-grep: bad pattern: %s (%s)\n",
                 pattern::DescribeParseError(nError), pattern::GetParseErrorName(nError));
    return kExitTrouble;
  }
  if (options.bDump) {
    out.Write(pattern::FormatListing(matcher.Pattern()));
    return kExitSelected;
  }
  CSearch search(options, matcher, out, pErrors);
  if (options.files.empty()) {
    search.SearchInput("-");
  } else {
    for (const std::string& name : options.files)
      if (!search.SearchInput(name)) break;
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
