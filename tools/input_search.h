// The search of one input, or of a block of one, and what is printed about
// it: its records, their context and separators, its count or name, and its
// messages, written out at once or kept until its turn comes.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/file_mapping.h"
#include "tools/grep_options.h"
#include "tools/line_printer.h"
#include "tools/output_buffer.h"
#include "tools/record_matcher.h"
#include "tools/record_reader.h"
#include "tools/record_scanner.h"

namespace pattern_grep {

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

// The message for a file that is the output.
std::string OutputMessage(const std::string& name);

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
  void WriteTo(COutputBuffer& out, std::FILE* pErrors, bool bSeparator) const;
};

// Where a search's messages go: to the error stream at once, after the
// output before them, or kept with that output.
class CMessages {
 public:
  CMessages(COutputBuffer& out, std::FILE* pErrors) : m_Out(out), m_pErrors(pErrors) {}
  void Keep(KeptOutput* pKept) { m_pKept = pKept; }
  // A line of its own, behind the program's name.
  void Say(const std::string& message);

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

  void Set(std::size_t nBlock, std::uint64_t nCount);
  // Waits for the blocks before nBlock, which have all started.
  std::uint64_t Before(std::size_t nBlock);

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
  // Whether the input is to be left behind the last record selected, which
  // ends at m_nSelectedEnd, once -m stops its search; every record that -v
  // selects is then handed out, to be known.
  bool m_bResumable = false;
  std::uint64_t m_nSelectedEnd = 0;
};

}  // namespace pattern_grep
