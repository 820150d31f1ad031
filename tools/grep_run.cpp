#include "tools/grep_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pattern/listing.h"
#include "pattern/version.h"
#include "tools/file_mapping.h"
#include "tools/file_walk.h"
#include "tools/grep_options.h"
#include "tools/line_printer.h"
#include "tools/ordered_pool.h"
#include "tools/pattern_error.h"
#include "tools/record_matcher.h"
#include "tools/record_reader.h"
#include "tools/record_scanner.h"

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

// The output file, which is not searched: it could feed on itself for ever.
struct OutputFile {
  bool bRegular = false;
  std::pair<dev_t, ino_t> id;
};

// What a search wrote before its turn to go out came: the output, and the
// messages, each with where it stands in the output. A separator that the
// search wrote before its first group, not knowing whether any group went
// before it, lies in [nSeparatorStart, nSeparatorEnd).
struct KeptOutput {
  std::string text;
  std::vector<std::pair<std::size_t, std::string>> messages;
  std::size_t nSeparatorStart = 0;
  std::size_t nSeparatorEnd = 0;
  bool bPrinted = false;  // a group of records, for the separator of the next
  bool bSelected = false;
  bool bTrouble = false;

  // Writes it out, with the separator or without.
  void WriteTo(COutputBuffer& out, std::FILE* pErrors, bool bSeparator) const {
    const std::size_t a = nSeparatorStart;
    const std::size_t b = nSeparatorEnd;
    const auto emit = [&](std::size_t nFrom, std::size_t nTo) {
      if (bSeparator || nTo <= a || nFrom >= b) {
        out.Write(text.data() + nFrom, nTo - nFrom);
        return;
      }
      if (nFrom < a) out.Write(text.data() + nFrom, a - nFrom);
      if (nTo > b) out.Write(text.data() + b, nTo - b);
    };
    std::size_t nDone = 0;
    for (const auto& message : messages) {
      emit(nDone, message.first);
      nDone = message.first;
      out.Flush();
      std::fprintf(pErrors, "pattern-grep: %s\n", message.second.c_str());
    }
    emit(nDone, text.size());
  }
};

// Where a search's messages go: to the error stream at once, after the
// output before them, or kept with that output.
class CMessages {
 public:
  CMessages(COutputBuffer& out, std::FILE* pErrors) : m_Out(out), m_pErrors(pErrors) {}
  void Keep(KeptOutput* pKept) { m_pKept = pKept; }
  // A line of its own, behind the program's name.
  void Say(const std::string& message) {
    m_Out.Flush();
    if (m_pKept != nullptr)
      m_pKept->messages.emplace_back(m_pKept->text.size(), message);
    else
      std::fprintf(m_pErrors, "pattern-grep: %s\n", message.c_str());
  }

 private:
  COutputBuffer& m_Out;
  std::FILE* const m_pErrors;
  KeptOutput* m_pKept = nullptr;
};

// The count of records selected in an input so far, and whether a binary
// one was selected, which ends the input.
struct Tally {
  std::uint64_t nSelected = 0;
  bool bBinaryMatches = false;
};

// The records of a large file are searched in blocks, on several threads at
// once. A block can number its records only once it knows how many the
// blocks before it hold; each says how many it holds as soon as it has read
// them, before it searches them.
class CBlockCounts {
 public:
  explicit CBlockCounts(std::size_t nBlocks) : m_Counts(nBlocks), m_Known(nBlocks, false) {}

  void Set(std::size_t nBlock, std::uint64_t nCount) {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Counts[nBlock] = nCount;
      m_Known[nBlock] = true;
    }
    m_Changed.notify_all();
  }
  // Waits for the blocks before nBlock, which have all started.
  std::uint64_t Before(std::size_t nBlock) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait(lock, [&] {
      return std::all_of(m_Known.begin(), m_Known.begin() + static_cast<std::ptrdiff_t>(nBlock),
                         [](bool bKnown) { return bKnown; });
    });
    return std::accumulate(m_Counts.begin(), m_Counts.begin() + static_cast<std::ptrdiff_t>(nBlock),
                           std::uint64_t{0});
  }

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::vector<std::uint64_t> m_Counts;
  std::vector<bool> m_Known;
};

// What the search of one block found, for the file's tally.
struct BlockOutcome {
  std::uint64_t nSelected = 0;
  std::uint64_t nEnd = 0;  // behind its last record; 0 when it holds none
  bool bNul = false;       // it read a NUL byte: the file goes on in order from its start
  int nError = 0;
};

// The search of one input, or of a block of one, with what is printed for
// each record: the owner of the records, from the scanner that hands them
// out to the lines printed about them.
class CInputSearch {
 public:
  // pColors null: no colours.
  CInputSearch(const GrepOptions& options, CRecordMatcher& matcher, COutputBuffer& out,
               const GrepColors* pColors, CMessages& messages, const OutputFile& output)
      : m_Options(options),
        m_Matcher(matcher),
        m_Out(out),
        m_Printer(options, out, pColors),
        m_Messages(messages),
        m_Output(output),
        m_chEnd(options.bNullData ? '\0' : '\n'),
        m_bDetectBinary(!options.bNullData && options.binaryFiles != BinaryFiles::kText),
        m_bMayHoldNul(!m_bDetectBinary && !options.bNullData),
        m_nMaxCount(options.nMaxCount < 0 ? UINT64_MAX
                                          : static_cast<std::uint64_t>(options.nMaxCount)),
        m_bContext(options.nBefore >= 0 || options.nAfter >= 0),
        m_bNumbers(options.bLineNumber || m_bContext),
        m_nAfter(options.nAfter > 0 ? static_cast<std::uint64_t>(options.nAfter) : 0),
        m_Before(options.nBefore > 0 ? static_cast<std::uint64_t>(options.nBefore) : 0) {}

  // For a search whose groups of records may follow others that it cannot
  // see: it writes the separator before its first group as if one went
  // before, and the kept output says where.
  void KeepInto(KeptOutput* pKept) {
    m_pKept = pKept;
    m_bPrintedAny = pKept != nullptr;
    m_bFirstGroup = true;
  }

  // Whether a group of records went before, on this thread or others: the
  // separator goes only between groups.
  void ContinueGroups(bool bPrintedAny) { m_bPrintedAny = bPrintedAny; }
  bool PrintedAny() const { return m_bPrintedAny; }

  // Searches the open descriptor fd, named name; bOperand when the command
  // line names it, bPrefixName when its lines begin with its name. False
  // when the run is to stop: -q has selected a record, or the output failed.
  bool SearchDescriptor(int fd, const std::string& name, bool bOperand, bool bPrefixName);
  // Opens the file that a walk found, named name in the open directory
  // fdDirectory and path in output, and searches it.
  bool SearchFound(int fdDirectory, const std::string& name, const std::string& path,
                   bool bPrefixName);
  // Searches the records of fd that begin in [nBegin, nEnd), block nBlock
  // of its file, and prints no count or name for the file.
  BlockOutcome SearchBlock(int fd, const CFileMapping& mapping, std::uint64_t nBegin,
                           std::uint64_t nEnd, CBlockCounts& counts, std::size_t nBlock);
  // Searches fd in order from nOffset, where the records before it are
  // nRecordsBefore and tally holds what they selected, to the end of the
  // file and its count or name.
  bool SearchRest(int fd, const CFileMapping& mapping, std::uint64_t nOffset,
                  std::uint64_t nRecordsBefore, Tally& tally);
  // The lines after an input's records: its count, or its name for -l and
  // -L, and a binary file's message.
  void Conclude(const Tally& tally);

  // The input the next lines are about; for SearchBlock and Conclude.
  void SetInput(const std::string& name, bool bPrefixName) {
    m_name = name;
    m_Printer.SetInput(m_name, bPrefixName);
  }
  // Whether the file at status is the output, which is not searched.
  bool IsOutput(const struct stat& status) const;
  // A file that cannot be searched; -s keeps the message back, but not the
  // exit status.
  void ReportFile(const std::string& name, int nError);

  bool Selected() const { return m_bSelected; }
  bool Trouble() const { return m_bTrouble; }
  void ClearOutcome() { m_bSelected = m_bTrouble = false; }

 private:
  bool SearchInput(CRecordReader& reader, Tally& tally);
  bool SearchRecords(CRecordScanner& scanner, Tally& tally);
  // -v selects the records passed over, which match nothing. False when the
  // input needs no more records: -l or -L can tell, or -q, -m are done.
  bool SelectPassed(std::uint64_t nPassed, std::uint64_t& nSelected);
  std::uint64_t RecordNumber(CRecordScanner& scanner) {
    if (m_pBlockCounts != nullptr) {
      m_nRecordsBefore = m_pBlockCounts->Before(m_nBlock);
      m_pBlockCounts = nullptr;
    }
    return m_nRecordsBefore + scanner.Number();
  }
  void PrintSelected(const Record& record, std::uint64_t nRecord);
  void PrintRecord(const Record& record, std::uint64_t nRecord, bool bSelected);
  void PrintParts(const Record& record, std::uint64_t nRecord, bool bSelected);
  std::size_t WriteColoredParts(const Record& record, std::uint64_t nRecord, bool bSelected);
  void PrintGroups(const Record& record, std::uint64_t nRecord);
  void ReportMatchFailure(std::uint64_t nRecord);
  void Report(const std::string& message);

  const GrepOptions& m_Options;
  CRecordMatcher& m_Matcher;
  COutputBuffer& m_Out;
  CLinePrinter m_Printer;
  CMessages& m_Messages;
  const OutputFile& m_Output;
  const char m_chEnd;  // ends records and every output line about one
  const bool m_bDetectBinary;
  // Only with -a can a record hold a NUL byte: it ends records otherwise.
  const bool m_bMayHoldNul;
  const std::uint64_t m_nMaxCount;
  // Context: the records kept for -B, how many are still due after the
  // last selected one for -A, and the number of the last record printed,
  // 0 for none in this input.
  const bool m_bContext;
  const bool m_bNumbers;  // records need their numbers
  const std::uint64_t m_nAfter;
  CBeforeContext m_Before;
  std::uint64_t m_nPendingAfter = 0;
  std::uint64_t m_nLastPrinted = 0;
  bool m_bPrintedAny = false;  // a group separator goes only between groups
  KeptOutput* m_pKept = nullptr;
  bool m_bFirstGroup = false;
  // The records before those of the scanner: known, or those of the blocks
  // before, to be waited for once a number is needed.
  std::uint64_t m_nRecordsBefore = 0;
  CBlockCounts* m_pBlockCounts = nullptr;
  std::size_t m_nBlock = 0;
  std::string m_name;  // the current input, as its lines and messages name it
  bool m_bSelected = false;
  bool m_bTrouble = false;
};

bool CInputSearch::SearchFound(int fdDirectory, const std::string& name, const std::string& path,
                               bool bPrefixName) {
  const int nFollow = m_Options.bDereference ? 0 : O_NOFOLLOW;
  const int fd = openat(fdDirectory, name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | nFollow);
  if (fd < 0) {
    ReportFile(path, errno);
    return true;
  }
  const bool bGoOn = SearchDescriptor(fd, path, false, bPrefixName);
  close(fd);
  return bGoOn;
}

bool CInputSearch::IsOutput(const struct stat& status) const {
  // Searching the file the output goes to could feed on itself for ever.
  const bool bPrintsRecords = !m_Options.bCount && !m_Options.bQuiet &&
                              m_Options.listFiles == ListFiles::kNone && m_nMaxCount > 1;
  return m_Output.bRegular && bPrintsRecords && S_ISREG(status.st_mode) &&
         std::make_pair(status.st_dev, status.st_ino) == m_Output.id;
}

std::string OutputMessage(const std::string& name) {
  return name + ": input file is also the output";
}

bool CInputSearch::SearchDescriptor(int fd, const std::string& name, bool bOperand,
                                    bool bPrefixName) {
  SetInput(name, bPrefixName);
  struct stat status;
  if (fstat(fd, &status) != 0) {
    ReportFile(m_name, errno);
    return true;
  }
  // Devices, pipes and sockets are searched only where the command line
  // names them.
  if (!bOperand && !S_ISREG(status.st_mode)) return true;
  if (IsOutput(status)) {
    if (!m_Options.bNoMessages) Report(OutputMessage(m_name));
    m_bTrouble = true;
    return true;
  }
  CRecordReader reader(fd, m_chEnd);
  m_nRecordsBefore = 0;
  Tally tally;
  return SearchInput(reader, tally);
}

bool CInputSearch::SearchRest(int fd, const CFileMapping& mapping, std::uint64_t nOffset,
                              std::uint64_t nRecordsBefore, Tally& tally) {
  CRecordReader reader(fd, m_chEnd);
  reader.StartAt(nOffset);
  reader.UseMapping(mapping);
  m_nRecordsBefore = nRecordsBefore;
  return SearchInput(reader, tally);
}

bool CInputSearch::SearchInput(CRecordReader& reader, Tally& tally) {
  // With -z, NUL bytes end records and make no file binary.
  if (m_bDetectBinary) reader.DetectBinary();
  CRecordScanner scanner(reader, m_chEnd, &m_Matcher, m_bMayHoldNul);
  const bool bGoOn = SearchRecords(scanner, tally);
  if (bGoOn) Conclude(tally);
  if (reader.Error() != 0) ReportFile(m_name, reader.Error());
  return bGoOn && m_Out.Error() == 0;
}

BlockOutcome CInputSearch::SearchBlock(int fd, const CFileMapping& mapping, std::uint64_t nBegin,
                                       std::uint64_t nEnd, CBlockCounts& counts,
                                       std::size_t nBlock) {
  CRecordReader reader(fd, m_chEnd);
  reader.SetRange(nBegin, nEnd);
  reader.UseMapping(mapping);
  if (m_bDetectBinary) reader.DetectBinary();
  CRecordScanner scanner(reader, m_chEnd, &m_Matcher, m_bMayHoldNul);
  const std::uint64_t nRecords = scanner.ReadAhead();
  counts.Set(nBlock, nRecords);
  m_pBlockCounts = &counts;
  m_nBlock = nBlock;
  BlockOutcome outcome;
  Tally tally;
  if (!reader.RangeHeldNul()) SearchRecords(scanner, tally);
  m_pBlockCounts = nullptr;
  outcome.nSelected = tally.nSelected;
  outcome.nEnd = nRecords > 0 ? reader.Offset() : 0;
  outcome.bNul = reader.RangeHeldNul();
  outcome.nError = reader.Error();
  if (tally.nSelected > 0) m_bSelected = true;
  return outcome;
}

bool CInputSearch::SelectPassed(std::uint64_t nPassed, std::uint64_t& nSelected) {
  if (nPassed == 0) return true;
  if (m_Options.bQuiet) {
    m_bSelected = true;
    return false;
  }
  nSelected = nPassed < m_nMaxCount - nSelected ? nSelected + nPassed : m_nMaxCount;
  return m_Options.listFiles == ListFiles::kNone && nSelected < m_nMaxCount;
}

// False when the run is to stop: -q has selected a record, or the output
// failed.
bool CInputSearch::SearchRecords(CRecordScanner& scanner, Tally& tally) {
  m_nLastPrinted = 0;
  m_nPendingAfter = 0;
  m_Before.Clear();
  std::uint64_t& nSelected = tally.nSelected;
  const bool bPrintsRecords = !m_Options.bCount && m_Options.listFiles == ListFiles::kNone;
  const bool bInvert = m_Options.bInvert;
  const bool bBinaryWithoutMatch = m_Options.binaryFiles == BinaryFiles::kWithoutMatch;
  // Records are handed out one by one where each may be printed: with -v,
  // and with context before; the records that -v selects are otherwise
  // counted as they are passed over.
  const bool bEveryRecord =
      (bInvert && bPrintsRecords && !m_Options.bQuiet) || m_Options.nBefore > 0;
  // A record known to match is searched only for the parts that are
  // printed of it.
  const bool bPrintsParts =
      bPrintsRecords && !bInvert &&
      (m_Options.bOnlyMatching || m_Options.bGroups || m_Printer.ColorsMatches(true));
  Record record;
  bool bAtEnd = false;
  while (nSelected < m_nMaxCount) {
    if (!scanner.Next(record, bEveryRecord || m_nPendingAfter > 0)) {
      bAtEnd = true;
      break;
    }
    if (bInvert && !SelectPassed(scanner.Passed(), nSelected)) {
      if (m_Options.bQuiet) return false;
      break;
    }
    if (bBinaryWithoutMatch && scanner.IsBinary()) {
      nSelected = 0;
      break;
    }
    SearchResult nResult = SearchResult::kNone;
    if (scanner.IsKnownMatch() && !bPrintsParts) {
      nResult = SearchResult::kFound;
    } else if (scanner.IsCandidate()) {
      m_Matcher.SetRecord(record, m_bMayHoldNul);
      nResult = m_Matcher.Search(0);
    }
    const std::uint64_t nRecord = m_bNumbers ? RecordNumber(scanner) : 0;
    if (nResult == SearchResult::kFailed) {
      // Neither matched nor unmatched: -v must not select it either.
      ReportMatchFailure(RecordNumber(scanner));
      continue;
    }
    if ((nResult == SearchResult::kFound) == bInvert) {
      if (scanner.IsBinary()) continue;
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
    if (bPrintsRecords && scanner.IsBinary()) {
      tally.bBinaryMatches = true;
      break;
    }
    if (bPrintsRecords) PrintSelected(record, nRecord);
    if (m_Out.Error() != 0) return false;
  }
  // -v: the records passed over behind the last one handed out.
  if (bAtEnd && bInvert && !SelectPassed(scanner.Passed(), nSelected) && m_Options.bQuiet)
    return false;
  // The context after the last record that -m lets through, whatever the
  // records are.
  while (m_nPendingAfter > 0 && scanner.Next(record, true) && !scanner.IsBinary()) {
    --m_nPendingAfter;
    PrintRecord(record, RecordNumber(scanner), false);
  }
  return m_Out.Error() == 0;
}

void CInputSearch::Conclude(const Tally& tally) {
  if (m_Options.bCount) m_Printer.CountLine(tally.nSelected);
  if (m_Options.listFiles == (tally.nSelected > 0 ? ListFiles::kMatching : ListFiles::kNonMatching))
    m_Printer.FileNameLine();
  if (tally.bBinaryMatches) m_Messages.Say(m_name + ": binary file matches");
  if (tally.nSelected > 0) m_bSelected = true;
}

// The selected record with the context before it, after a separator where
// it begins a new group of lines. The matcher holds its first match.
void CInputSearch::PrintSelected(const Record& record, std::uint64_t nRecord) {
  if (m_bContext) {
    const std::uint64_t nFirst = m_Before.Count() > 0 ? m_Before.At(0).nRecord : nRecord;
    const bool bAdjacent = m_nLastPrinted != 0 && nFirst == m_nLastPrinted + 1;
    if (m_bPrintedAny && !bAdjacent && m_Options.bGroupSeparator) {
      const bool bGuess = m_pKept != nullptr && m_bFirstGroup;
      if (bGuess) m_pKept->nSeparatorStart = m_Out.KeptSize();
      m_Printer.GroupSeparator(m_Options.groupSeparator);
      if (bGuess) m_pKept->nSeparatorEnd = m_Out.KeptSize();
    }
    m_bFirstGroup = false;
    for (std::size_t i = 0; i < m_Before.Count(); ++i) {
      const CBeforeContext::Kept& kept = m_Before.At(i);
      PrintRecord(Record{kept.text.c_str(), kept.text.size(), kept.nOffset}, kept.nRecord, false);
    }
    m_Before.Clear();
    m_nPendingAfter = m_nAfter;
  }
  PrintRecord(record, nRecord, true);
  m_bPrintedAny = true;
  if (m_pKept != nullptr) m_pKept->bPrinted = true;
}

// A selected record, or one of context, as grep prints it: whole, with its
// matched parts in colour, or with -o only those parts. Only a record that
// matches has parts: a selected one without -v, which the matcher holds, or
// one of context with it, which is searched here.
void CInputSearch::PrintRecord(const Record& record, std::uint64_t nRecord, bool bSelected) {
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
void CInputSearch::PrintParts(const Record& record, std::uint64_t nRecord, bool bSelected) {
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
std::size_t CInputSearch::WriteColoredParts(const Record& record, std::uint64_t nRecord,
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
void CInputSearch::PrintGroups(const Record& record, std::uint64_t nRecord) {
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

void CInputSearch::ReportMatchFailure(std::uint64_t nRecord) {
  Report(m_name + ": record " + std::to_string(nRecord) + ": " +
         pattern::DescribeMatchStatus(m_Matcher.Status()));
}

void CInputSearch::ReportFile(const std::string& name, int nError) {
  if (m_Options.bNoMessages)
    m_bTrouble = true;
  else
    Report(name + ": " + std::strerror(nError));
}

// The lines already selected go out first, so that a message stands after
// them where both streams reach the same place.
void CInputSearch::Report(const std::string& message) {
  m_Messages.Say(message);
  m_bTrouble = true;
}

// A thread's own matcher and search, whose output is kept until its turn.
struct Worker {
  Worker(const GrepOptions& options, const CRecordMatcher& matcher, const GrepColors* pColors,
         std::FILE* pErrors, const OutputFile& output)
      : matcher(matcher),
        out(&unused),
        messages(out, pErrors),
        search(options, this->matcher, out, pColors, messages, output) {}

  // Points the search at kept, for one task.
  void Keep(KeptOutput& kept) {
    out.SetKept(&kept.text);
    messages.Keep(&kept);
    search.KeepInto(&kept);
    search.ClearOutcome();
  }
  // Ends a task: its output and its outcome in kept, which the search lets
  // go of.
  void Done(KeptOutput& kept) {
    out.SetKept(&unused);
    messages.Keep(nullptr);
    search.KeepInto(nullptr);
    kept.bSelected = search.Selected();
    kept.bTrouble = search.Trouble();
  }

  CRecordMatcher matcher;
  std::string unused;
  COutputBuffer out;
  CMessages messages;
  CInputSearch search;
};

// The search of the inputs, in order, from the command line's operands and
// the walks through directories: one thread searching each input in turn, or
// a pool of threads that search several at once, and large files in blocks,
// while this thread writes what each found in the order of the inputs.
class CRun : private CWalkEvents {
 public:
  CRun(const GrepOptions& options, CRecordMatcher& matcher, COutputBuffer& out,
       const GrepColors* pColors, std::FILE* pErrors, std::size_t nThreads);
  ~CRun() override;

  // Searches a file named on the command line, or standard input for "-";
  // with -r, a directory and everything below it; bImplicitDot for the "."
  // that -r searches when there is no operand. False when the run is to
  // stop: -q has selected a record, or the output failed.
  bool SearchOperand(const std::string& name, bool bImplicitDot = false);
  // Waits for every search still running.
  void Finish();

  int ExitStatus() const {
    // As grep's -q, a selected record outweighs an earlier error.
    if (m_bSelected && (m_Options.bQuiet || !m_bTrouble)) return kExitSelected;
    return m_bTrouble ? kExitTrouble : kExitNoneSelected;
  }

 private:
  class CFileTask;
  class CBlockTask;
  class CMessageTask;
  struct SplitFile;

  bool OnFile(const DirectoryRef& pDirectory, const std::string& name,
              const std::string& path) override;
  void OnProblem(const std::string& path, int nError) override;
  void OnLoop(const std::string& path) override;

  // A file named on the command line, open as fd, which is closed after
  // its search; standard input is not closed.
  bool SearchOpenOperand(int fd, const std::string& name, const struct stat& status);
  // A file's output, once its turn has come.
  void WriteKept(const KeptOutput& kept);
  // Keeps the outcome of the direct search, and says whether to go on.
  bool Direct(bool bGoOn);
  bool GoesOn() const { return !m_bStop.load(std::memory_order_relaxed); }

  const GrepOptions& m_Options;
  COutputBuffer& m_Out;
  std::FILE* const m_pErrors;
  OutputFile m_Output;
  CMessages m_Messages;
  // The search on this thread: of every input with one thread, and of what
  // goes on in order after a block that turns its file binary with several.
  CInputSearch m_Search;
  bool m_bPrefixName;  // turned on once -r goes into a directory
  std::vector<std::unique_ptr<Worker>> m_Workers;
  std::unique_ptr<COrderedPool> m_pPool;
  std::atomic<bool> m_bStop{false};           // -q has selected a record, or the output failed
  std::size_t m_nOpenDirectories = SIZE_MAX;  // that a walk and the tasks may hold
  bool m_bPrintedAny = false;
  bool m_bSelected = false;
  bool m_bTrouble = false;
};

// Files at least this long, named on the command line, are searched in
// blocks of this length; a multiple of the reader's blocks.
constexpr std::uint64_t kBlockSize = std::uint64_t{4} << 20;

CRun::CRun(const GrepOptions& options, CRecordMatcher& matcher, COutputBuffer& out,
           const GrepColors* pColors, std::FILE* pErrors, std::size_t nThreads)
    : m_Options(options),
      m_Out(out),
      m_pErrors(pErrors),
      m_Messages(out, pErrors),
      m_Search(options, matcher, out, pColors, m_Messages, m_Output),
      m_bPrefixName(options.fileNames == FileNames::kAlways ||
                    (options.fileNames == FileNames::kDefault && options.files.size() > 1)) {
  struct stat status;
  m_Output.bRegular = fstat(out.Descriptor(), &status) == 0 && S_ISREG(status.st_mode);
  if (m_Output.bRegular) m_Output.id = {status.st_dev, status.st_ino};
  if (nThreads <= 1) return;
  for (std::size_t i = 0; i < nThreads; ++i)
    m_Workers.push_back(std::make_unique<Worker>(options, matcher, pColors, pErrors, m_Output));
  m_pPool = std::make_unique<COrderedPool>(nThreads, COrderedPool::kLarge * nThreads);
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    m_nOpenDirectories = static_cast<std::size_t>(limit.rlim_cur / 2);
}

CRun::~CRun() = default;

void CRun::Finish() {
  if (m_pPool != nullptr) m_pPool->Drain();
}

bool CRun::Direct(bool bGoOn) {
  m_bSelected = m_bSelected || m_Search.Selected();
  m_bTrouble = m_bTrouble || m_Search.Trouble();
  m_Search.ClearOutcome();
  return bGoOn;
}

void CRun::WriteKept(const KeptOutput& kept) {
  kept.WriteTo(m_Out, m_pErrors, m_bPrintedAny);
  m_bPrintedAny = m_bPrintedAny || kept.bPrinted;
  m_bSelected = m_bSelected || kept.bSelected;
  m_bTrouble = m_bTrouble || kept.bTrouble;
  if ((kept.bSelected && m_Options.bQuiet) || m_Out.Error() != 0) m_bStop = true;
}

// A message in its place among the files' output.
class CRun::CMessageTask : public COrderedPool::CTask {
 public:
  CMessageTask(CRun& run, std::string message, bool bTrouble) : m_Run(run) {
    if (!message.empty()) m_Kept.messages.emplace_back(0, std::move(message));
    m_Kept.bTrouble = bTrouble;
  }
  void Run(std::size_t) override {}
  void Finish() override {
    if (m_Run.GoesOn()) m_Run.WriteKept(m_Kept);
  }

 private:
  CRun& m_Run;
  KeptOutput m_Kept;
};

// One whole input: a file that a walk found, by its name in its directory,
// or one named on the command line, open already.
class CRun::CFileTask : public COrderedPool::CTask {
 public:
  CFileTask(CRun& run, std::string name, int fd, bool bPrefixName)
      : m_Run(run), m_name(std::move(name)), m_fd(fd), m_bPrefixName(bPrefixName) {}
  CFileTask(CRun& run, DirectoryRef pDirectory, std::string entry, std::string path,
            bool bPrefixName)
      : m_Run(run),
        m_pDirectory(std::move(pDirectory)),
        m_entry(std::move(entry)),
        m_name(std::move(path)),
        m_fd(-1),
        m_bPrefixName(bPrefixName) {}
  void Run(std::size_t nThread) override {
    Worker& worker = *m_Run.m_Workers[nThread];
    if (m_Run.GoesOn()) {
      worker.Keep(m_Kept);
      if (m_fd < 0)
        worker.search.SearchFound(m_pDirectory->Descriptor(), m_entry, m_name, m_bPrefixName);
      else
        worker.search.SearchDescriptor(m_fd, m_name, true, m_bPrefixName);
      worker.Done(m_Kept);
    }
    if (m_fd >= 0 && m_fd != STDIN_FILENO) close(m_fd);
    m_pDirectory.reset();
  }
  void Finish() override {
    if (m_Run.GoesOn()) m_Run.WriteKept(m_Kept);
  }

 private:
  CRun& m_Run;
  DirectoryRef m_pDirectory;  // and m_entry in it, for a file found, until it is searched
  const std::string m_entry;
  const std::string m_name;
  const int m_fd;  // -1: open m_entry
  const bool m_bPrefixName;
  KeptOutput m_Kept;
};

// A large file searched in blocks: what its blocks share, and what this
// thread has written of it. The blocks read the file in place from one
// mapping, which costs less than reading each, where one thread reading a
// file gains nothing from it.
struct CRun::SplitFile {
  SplitFile(int fd, std::uint64_t nSize, std::string name, bool bPrefixName, std::size_t nBlocks)
      : fd(fd),
        mapping(fd, nSize),
        name(std::move(name)),
        bPrefixName(bPrefixName),
        counts(nBlocks),
        nBlocks(nBlocks) {}
  ~SplitFile() { close(fd); }

  const int fd;
  const CFileMapping mapping;
  const std::string name;
  const bool bPrefixName;
  CBlockCounts counts;
  const std::size_t nBlocks;
  std::atomic<bool> bDone{false};  // its blocks still to come matter no more
  // Written so far, on this thread.
  Tally tally;
  std::uint64_t nRecords = 0;  // in the blocks written
  std::uint64_t nEnd = 0;      // behind the last record written
};

class CRun::CBlockTask : public COrderedPool::CTask {
 public:
  CBlockTask(CRun& run, std::shared_ptr<SplitFile> pFile, std::size_t nBlock)
      : m_Run(run), m_pFile(std::move(pFile)), m_nBlock(nBlock) {}
  void Run(std::size_t nThread) override {
    SplitFile& file = *m_pFile;
    if (!m_Run.GoesOn() || file.bDone) {
      // The blocks behind may wait for this one's count.
      file.counts.Set(m_nBlock, 0);
      return;
    }
    Worker& worker = *m_Run.m_Workers[nThread];
    worker.Keep(m_Kept);
    worker.search.SetInput(file.name, file.bPrefixName);
    const std::uint64_t nBegin = m_nBlock * kBlockSize;
    m_Outcome = worker.search.SearchBlock(file.fd, file.mapping, nBegin, nBegin + kBlockSize,
                                          file.counts, m_nBlock);
    worker.Done(m_Kept);
  }
  void Finish() override;

 private:
  CRun& m_Run;
  const std::shared_ptr<SplitFile> m_pFile;
  const std::size_t m_nBlock;
  KeptOutput m_Kept;
  BlockOutcome m_Outcome;
};

// The file's tally grows block by block. A block that read a NUL byte hands
// the rest of the file to this thread, which searches it in order, as one
// thread would, from the block's first record.
void CRun::CBlockTask::Finish() {
  SplitFile& file = *m_pFile;
  if (!m_Run.GoesOn() || file.bDone) return;
  CInputSearch& search = m_Run.m_Search;
  search.SetInput(file.name, file.bPrefixName);
  const bool bLast = m_nBlock + 1 == file.nBlocks;
  if (m_Outcome.bNul) {
    file.bDone = true;
    const bool bGoOn =
        search.SearchRest(file.fd, file.mapping, file.nEnd, file.nRecords, file.tally);
    if (!m_Run.Direct(bGoOn) || m_Run.m_Out.Error() != 0) m_Run.m_bStop = true;
    return;
  }
  // Whether the file counts as selected is the file's tally's to say, as
  // -I may yet take it back, but -q ends the run at once.
  m_Kept.bSelected = m_Kept.bSelected && m_Run.m_Options.bQuiet;
  m_Run.WriteKept(m_Kept);
  if (!m_Run.GoesOn()) return;
  file.tally.nSelected += m_Outcome.nSelected;
  file.nRecords = file.counts.Before(m_nBlock + 1);
  if (m_Outcome.nEnd != 0) file.nEnd = m_Outcome.nEnd;
  const bool bListed = m_Run.m_Options.listFiles != ListFiles::kNone && file.tally.nSelected > 0;
  if (bLast || bListed || m_Outcome.nError != 0) {
    file.bDone = true;
    search.Conclude(file.tally);
    if (m_Outcome.nError != 0) search.ReportFile(file.name, m_Outcome.nError);
    m_Run.Direct(true);
  }
}

bool CRun::SearchOperand(const std::string& name, bool bImplicitDot) {
  if (name == "-") {
    struct stat status;
    if (fstat(STDIN_FILENO, &status) != 0) status.st_mode = 0;
    return SearchOpenOperand(STDIN_FILENO, m_Options.label, status);
  }
  const int fd = open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    OnProblem(name, errno);
    return GoesOn();
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    OnProblem(name, errno);
    close(fd);
    return GoesOn();
  }
  if (S_ISDIR(status.st_mode)) {
    if (!bImplicitDot && m_Options.filter.SkipsDirectory(name, true)) {
      close(fd);
      return true;
    }
    if (m_Options.bRecursive) {
      if (m_Options.fileNames == FileNames::kDefault) m_bPrefixName = true;
      CFileWalk walk(m_Options.filter, m_Options.bDereference, *this);
      return walk.Walk(fd, name, status.st_dev, status.st_ino, bImplicitDot) && GoesOn();
    }
  } else if (m_Options.filter.SkipsFile(name, true)) {
    close(fd);
    return true;
  }
  return SearchOpenOperand(fd, name, status);
}

// A file is split where each block's output depends on nothing before it
// but the number of records: not with -m or context, which carry from
// record to record, nor with --line-buffered, whose lines go out as found.
bool CRun::SearchOpenOperand(int fd, const std::string& name, const struct stat& status) {
  const bool bClose = fd != STDIN_FILENO;
  const bool bLarge =
      bClose && S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) > kBlockSize;
  const bool bSplit = bLarge && m_Options.nMaxCount < 0 && m_Options.nBefore < 0 &&
                      m_Options.nAfter < 0 && !m_Options.bLineBuffered;
  // A large file that is not split is searched on this thread, once the
  // files before it are written, so that its output is not kept whole.
  if (m_pPool == nullptr || (bLarge && !bSplit)) {
    if (m_pPool != nullptr) {
      m_pPool->Drain();
      m_Search.ContinueGroups(m_bPrintedAny);
    }
    const bool bGoOn = m_Search.SearchDescriptor(fd, name, true, m_bPrefixName);
    if (m_pPool != nullptr) m_bPrintedAny = m_Search.PrintedAny();
    if (bClose) close(fd);
    if (!Direct(bGoOn)) m_bStop = true;
    return GoesOn();
  }
  if (!bSplit) {
    m_pPool->Submit(std::make_unique<CFileTask>(*this, name, fd, m_bPrefixName),
                    COrderedPool::kSmall);
    return GoesOn();
  }
  if (m_Search.IsOutput(status)) {
    close(fd);
    const std::string message = m_Options.bNoMessages ? std::string() : OutputMessage(name);
    m_pPool->Submit(std::make_unique<CMessageTask>(*this, message, true), COrderedPool::kSmall);
    return GoesOn();
  }
  const std::uint64_t nSize = static_cast<std::uint64_t>(status.st_size);
  const std::size_t nBlocks = static_cast<std::size_t>((nSize + kBlockSize - 1) / kBlockSize);
  auto pFile = std::make_shared<SplitFile>(fd, nSize, name, m_bPrefixName, nBlocks);
  for (std::size_t i = 0; i < nBlocks && GoesOn(); ++i)
    m_pPool->Submit(std::make_unique<CBlockTask>(*this, pFile, i), COrderedPool::kLarge);
  return GoesOn();
}

bool CRun::OnFile(const DirectoryRef& pDirectory, const std::string& name,
                  const std::string& path) {
  if (m_pPool == nullptr)
    return Direct(m_Search.SearchFound(pDirectory->Descriptor(), name, path, m_bPrefixName));
  // The tasks still to run hold their directories open: no more of them
  // than the process may well open.
  if (CDirectory::OpenCount() > m_nOpenDirectories) m_pPool->Drain();
  m_pPool->Submit(std::make_unique<CFileTask>(*this, pDirectory, name, path, m_bPrefixName),
                  COrderedPool::kSmall);
  return GoesOn();
}

void CRun::OnProblem(const std::string& path, int nError) {
  if (m_pPool == nullptr) {
    m_Search.ReportFile(path, nError);
    Direct(true);
    return;
  }
  const std::string message =
      m_Options.bNoMessages ? std::string() : path + ": " + std::strerror(nError);
  m_pPool->Submit(std::make_unique<CMessageTask>(*this, message, true), COrderedPool::kSmall);
}

void CRun::OnLoop(const std::string& path) {
  if (m_Options.bNoMessages) return;
  const std::string message = path + ": warning: recursive directory loop";
  if (m_pPool == nullptr)
    m_Messages.Say(message);
  else
    m_pPool->Submit(std::make_unique<CMessageTask>(*this, message, false), COrderedPool::kSmall);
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

// -j, or one thread for each core; one where the only input is standard
// input, which one thread reads in order, and with --line-buffered, whose
// lines go out as they are found.
std::size_t ThreadCount(const GrepOptions& options) {
  if (options.nThreads > 0) return static_cast<std::size_t>(options.nThreads);
  const bool bOnlyStandardInput = (options.files.empty() && !options.bRecursive) ||
                                  (options.files.size() == 1 && options.files[0] == "-");
  if (bOnlyStandardInput || options.bLineBuffered) return 1;
  return std::max(1u, std::thread::hardware_concurrency());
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
  CRun run(options, matcher, out, bColor ? &colors : nullptr, pErrors, ThreadCount(options));
  if (options.files.empty()) {
    run.SearchOperand(options.bRecursive ? "." : "-", true);
  } else {
    for (const std::string& name : options.files)
      if (!run.SearchOperand(name)) break;
  }
  run.Finish();
  return run.ExitStatus();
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
