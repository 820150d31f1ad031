// The search of a run's inputs, in order: the command line's operands and
// what the walks through its directories find, on this thread or on a pool
// of threads, with the output of each input written in the order of the
// inputs.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/file_walk.h"
#include "tools/grep_options.h"
#include "tools/grep_run.h"
#include "tools/input_search.h"
#include "tools/line_printer.h"
#include "tools/ordered_pool.h"
#include "tools/output_buffer.h"
#include "tools/record_matcher.h"

namespace pattern_grep {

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
  struct Worker;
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
  // Whether the next input, split or not, goes to the pool, which it may
  // start.
  bool Pooled(bool bSplit);
  void StartPool();
  // Runs search(), a search of the next input on this thread, and keeps
  // its outcome. False when the run is to stop.
  template <typename Search>
  bool SearchHere(const Search& search);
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
  const CRecordMatcher& m_Matcher;
  const GrepColors* const m_pColors;
  const std::size_t m_nThreads;
  bool m_bSearchedOne = false;  // an input went before
  std::vector<std::unique_ptr<Worker>> m_Workers;
  std::unique_ptr<COrderedPool> m_pPool;
  std::atomic<bool> m_bStop{false};           // -q has selected a record, or the output failed
  std::size_t m_nOpenDirectories = SIZE_MAX;  // that a walk and the tasks may hold
  bool m_bPrintedAny = false;
  bool m_bSelected = false;
  bool m_bTrouble = false;
};

// -j, or one thread for each CPU the process may run on; one where the
// only input is standard input, which one thread reads in order, and with
// --line-buffered, whose lines go out as they are found.
std::size_t ThreadCount(const GrepOptions& options);

}  // namespace pattern_grep
