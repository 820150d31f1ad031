#include "tools/parallel_run.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "tools/file_mapping.h"
#include "tools/record_reader.h"

namespace pattern_grep {

namespace {

// Files longer than this, named on the command line, are searched in blocks
// of this length, about 4 MiB; a multiple of the reader's blocks.
constexpr std::uint64_t kBlockSize = 43 * std::uint64_t{CRecordReader::kReadSize};

}  // namespace

// A thread's own matcher and search, whose output is kept until its turn.
struct CRun::Worker {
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

CRun::CRun(const GrepOptions& options, CRecordMatcher& matcher, COutputBuffer& out,
           const GrepColors* pColors, std::FILE* pErrors, std::size_t nThreads)
    : m_Options(options),
      m_Out(out),
      m_pErrors(pErrors),
      m_Messages(out, pErrors),
      m_Search(options, matcher, out, pColors, m_Messages, m_Output),
      m_bPrefixName(options.fileNames == FileNames::kAlways ||
                    (options.fileNames == FileNames::kDefault && options.files.size() > 1)),
      m_Matcher(matcher),
      m_pColors(pColors),
      m_nThreads(nThreads) {
  struct stat status;
  m_Output.bRegular = fstat(out.Descriptor(), &status) == 0 && S_ISREG(status.st_mode);
  if (m_Output.bRegular) m_Output.id = {status.st_dev, status.st_ino};
}

// Threads cost more to start than a small input costs to search: they
// start with the second input, or with a first one that is split.
bool CRun::Pooled(bool bSplit) {
  if (m_pPool == nullptr && m_nThreads > 1 && (m_bSearchedOne || bSplit)) StartPool();
  m_bSearchedOne = true;
  return m_pPool != nullptr;
}

void CRun::StartPool() {
  for (std::size_t i = 0; i < m_nThreads; ++i)
    m_Workers.push_back(
        std::make_unique<Worker>(m_Options, m_Matcher, m_pColors, m_pErrors, m_Output));
  m_pPool = std::make_unique<COrderedPool>(m_nThreads, COrderedPool::kLarge * m_nThreads);
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    m_nOpenDirectories = static_cast<std::size_t>(limit.rlim_cur / 2);
}

// Once the inputs before it are written, whether a group went before is
// known to the search here, and what it printed is known after it.
template <typename Search>
bool CRun::SearchHere(const Search& search) {
  if (m_pPool != nullptr) m_pPool->Drain();
  m_Search.ContinueGroups(m_bPrintedAny);
  const bool bGoOn = search();
  m_bPrintedAny = m_Search.PrintedAny();
  return Direct(bGoOn);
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
  if (!Pooled(bSplit) || (bLarge && !bSplit)) {
    const bool bGoOn =
        SearchHere([&] { return m_Search.SearchDescriptor(fd, name, true, m_bPrefixName); });
    if (bClose) close(fd);
    if (!bGoOn) m_bStop = true;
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
  if (!Pooled(false)) {
    return SearchHere(
        [&] { return m_Search.SearchFound(pDirectory->Descriptor(), name, path, m_bPrefixName); });
  }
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

namespace {

// The CPUs the process may run on, or where the system cannot say, the
// machine's.
std::size_t UsableCpus() {
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0)
    return static_cast<std::size_t>(CPU_COUNT(&cpus));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

std::size_t ThreadCount(const GrepOptions& options) {
  if (options.nThreads > 0) return static_cast<std::size_t>(options.nThreads);
  const bool bOnlyStandardInput = (options.files.empty() && !options.bRecursive) ||
                                  (options.files.size() == 1 && options.files[0] == "-");
  if (bOnlyStandardInput || options.bLineBuffered) return 1;
  return UsableCpus();
}

}  // namespace pattern_grep
