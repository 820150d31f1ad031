#include "tools/input_search.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "pattern/listing.h"

namespace pattern_grep {

std::string OutputMessage(const std::string& name) {
  return name + ": input file is also the output";
}

void KeptOutput::WriteTo(COutputBuffer& out, std::FILE* pErrors, bool bSeparator) const {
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

void CMessages::Say(const std::string& message) {
  m_Out.Flush();
  if (m_pKept != nullptr)
    m_pKept->messages.emplace_back(m_pKept->text.size(), message);
  else
    std::fprintf(m_pErrors, "pattern-grep: %s\n", message.c_str());
}

void CBlockCounts::Set(std::size_t nBlock, std::uint64_t nCount) {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Counts[nBlock] = nCount;
    m_Known[nBlock] = true;
  }
  m_Changed.notify_all();
}

std::uint64_t CBlockCounts::Before(std::size_t nBlock) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  m_Changed.wait(lock, [&] {
    return std::all_of(m_Known.begin(), m_Known.begin() + static_cast<std::ptrdiff_t>(nBlock),
                       [](bool bKnown) { return bKnown; });
  });
  return std::accumulate(m_Counts.begin(), m_Counts.begin() + static_cast<std::ptrdiff_t>(nBlock),
                         std::uint64_t{0});
}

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
  // Standard input from a regular file is left where -m stopped the search,
  // just behind the last record selected, for a reader of it after this one.
  const bool bResumable = bOperand && fd == STDIN_FILENO && S_ISREG(status.st_mode) &&
                          m_nMaxCount != UINT64_MAX && !m_Options.bQuiet &&
                          m_Options.listFiles == ListFiles::kNone;
  const off_t nStart = bResumable ? lseek(fd, 0, SEEK_CUR) : -1;
  m_bResumable = nStart >= 0;
  CRecordReader reader(fd, m_chEnd);
  m_nRecordsBefore = 0;
  Tally tally;
  const bool bGoOn = SearchInput(reader, tally);
  if (m_bResumable && tally.nSelected == m_nMaxCount) {
    const std::uint64_t nEnd = static_cast<std::uint64_t>(nStart) + m_nSelectedEnd;
    lseek(fd, static_cast<off_t>(std::min(nEnd, static_cast<std::uint64_t>(status.st_size))),
          SEEK_SET);
  }
  m_bResumable = false;
  return bGoOn;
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
  const bool bEveryRecord = (bInvert && bPrintsRecords && !m_Options.bQuiet) ||
                            m_Options.nBefore > 0 || (bInvert && m_bResumable);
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
    m_nSelectedEnd = record.nOffset + record.nLength + 1;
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
  if (tally.bBinaryMatches) {
    m_Messages.Say(m_name + ": binary file matches");
    // As in grep, the message stands for a group: the next is separated.
    m_bPrintedAny = true;
    if (m_pKept != nullptr) m_pKept->bPrinted = true;
  }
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

}  // namespace pattern_grep
