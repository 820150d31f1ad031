// The default number of threads: one for each CPU that the process may run
// on, which taskset or a container's limits make fewer than the machine's.
#include <gtest/gtest.h>
#include <sched.h>

#include <vector>

#include "tools/grep_options.h"
#include "tools/parallel_run.h"

namespace {

// Runs the calling thread on the first nCpus CPUs of its mask while it
// lives, as a process started under taskset would.
class CAffinity {
 public:
  explicit CAffinity(int nCpus) {
    m_bSet = sched_getaffinity(0, sizeof m_saved, &m_saved) == 0;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    for (int i = 0, nTaken = 0; i < CPU_SETSIZE && nTaken < nCpus; ++i) {
      if (!CPU_ISSET(i, &m_saved)) continue;
      CPU_SET(i, &cpus);
      ++nTaken;
    }
    m_bSet = m_bSet && sched_setaffinity(0, sizeof cpus, &cpus) == 0;
  }
  ~CAffinity() {
    if (m_bSet) sched_setaffinity(0, sizeof m_saved, &m_saved);
  }
  bool IsSet() const { return m_bSet; }

 private:
  cpu_set_t m_saved;
  bool m_bSet = false;
};

pattern_grep::GrepOptions TwoFiles() {
  pattern_grep::GrepOptions options;
  options.files = {"a.txt", "b.txt"};
  return options;
}

TEST(ThreadCount, OneForEachCpuOfTheProcess) {
  cpu_set_t cpus;
  ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
  const int nAll = CPU_COUNT(&cpus);
  EXPECT_EQ(pattern_grep::ThreadCount(TwoFiles()), static_cast<std::size_t>(nAll));
  for (int nCpus : {1, 2}) {
    if (nCpus > nAll) continue;
    const CAffinity affinity(nCpus);
    ASSERT_TRUE(affinity.IsSet());
    EXPECT_EQ(pattern_grep::ThreadCount(TwoFiles()), static_cast<std::size_t>(nCpus));
  }
}

TEST(ThreadCount, GivenOrOneWhereOneThreadReads) {
  pattern_grep::GrepOptions options = TwoFiles();
  options.nThreads = 3;
  EXPECT_EQ(pattern_grep::ThreadCount(options), 3u);
  options = TwoFiles();
  options.bLineBuffered = true;
  EXPECT_EQ(pattern_grep::ThreadCount(options), 1u);
  options = pattern_grep::GrepOptions();
  EXPECT_EQ(pattern_grep::ThreadCount(options), 1u) << "standard input alone";
}

}  // namespace
