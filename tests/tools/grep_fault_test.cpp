// A whole run over the engine whose allocations fail on request: a match
// that fails is an error, and never counts as a record that does not match.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "pattern/allocation.h"
#include "pattern/fault_injection.h"
#include "tests/tools/temp_file.h"
#include "tools/grep_run.h"
#include "tools/output_buffer.h"

namespace {

using pattern_grep_test::CTempFile;

struct RunResult {
  int nStatus;
  std::string out;
  std::string err;
};

std::string ReadBack(std::FILE* pFile) {
  std::string text;
  std::rewind(pFile);
  for (int ch; (ch = std::fgetc(pFile)) != EOF;) text += static_cast<char>(ch);
  return text;
}

RunResult RunInProcess(std::initializer_list<const char*> args) {
  std::vector<const char*> argv = {"pattern-grep"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::FILE* pOut = std::tmpfile();
  std::FILE* pErr = std::tmpfile();
  pattern_grep::COutputBuffer out(fileno(pOut));
  RunResult result;
  result.nStatus = pattern_grep::RunGrep(static_cast<int>(argv.size()), argv.data(), out, pErr);
  result.out = ReadBack(pOut);
  result.err = ReadBack(pErr);
  std::fclose(pOut);
  std::fclose(pErr);
  return result;
}

class GrepFailedAllocation : public ::testing::Test {
 protected:
  void TearDown() override { pattern::InjectAllocationFailures(0, 0); }
};

// Whether the failure that InjectAllocationFailures(n, 1) set up before a
// run is still to come, because the run made no more than n allocations.
bool FailureStillPending(unsigned n) {
  for (unsigned i = 0; i <= n; ++i) {
    void* p = pattern::Allocate(1);
    if (p == nullptr) return true;
    pattern::Free(p);
  }
  return false;
}

// Fails the n-th allocation of the engine, for every n until a run makes
// fewer allocations. A failure the engine cannot absorb must read as an
// error with status 2, and no line of the record that lost its match may
// be printed.
TEST_F(GrepFailedAllocation, EveryFailureIsAnError) {
  const CTempFile input("keep\nkeep too\n");
  const std::string name = input.Path();
  const std::string badPattern = "pattern-grep: bad pattern: out of memory (PARSE_OUT_OF_MEMORY)";
  const std::string failedRecord = "pattern-grep: " + name + ": record ";
  for (const bool bOnlyMatching : {false, true}) {
    SCOPED_TRACE(bOnlyMatching ? "-o" : "-v");
    const auto run = [&] {
      // The failures are injected on this thread, which must be the one
      // that searches. Neither pattern needs a byte that the records lack,
      // so the engine searches every record; the back-reference keeps the
      // record search from telling which match, so each is matched.
      return bOnlyMatching ? RunInProcess({"-j1", "-o", "k|e", name.c_str()})
                           : RunInProcess({"-j1", "-v", "{[xz]}\\0", name.c_str()});
    };
    const RunResult normal = run();
    ASSERT_EQ(normal.nStatus, 0);
    bool bMatchFailed = false;
    for (unsigned n = 0;; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      pattern::InjectAllocationFailures(n, 1);
      const RunResult result = run();
      const bool bPending = FailureStillPending(n);
      pattern::InjectAllocationFailures(0, 0);
      if (bPending || result.err.empty()) {
        EXPECT_EQ(result.nStatus, 0);
        EXPECT_EQ(result.out, normal.out);
        if (bPending) break;
        continue;
      }
      EXPECT_EQ(result.nStatus, 2);
      if (result.err.rfind(badPattern, 0) == 0) {
        EXPECT_EQ(result.out, "");
        continue;
      }
      bMatchFailed = true;
      ASSERT_EQ(result.err.rfind(failedRecord, 0), 0u) << result.err;
      const char chRecord = result.err[failedRecord.size()];
      EXPECT_EQ(result.err.substr(failedRecord.size() + 1), ": out of memory while matching\n");
      if (bOnlyMatching) {
        // The parts found before the failure stay printed.
        EXPECT_EQ(normal.out.rfind(result.out, 0), 0u) << result.out;
      } else {
        EXPECT_EQ(result.out, chRecord == '1' ? "keep too\n" : "keep\n");
      }
    }
    EXPECT_TRUE(bMatchFailed);
  }
}

// The search across records that loses its memory anywhere leaves the
// records to be matched one by one: the count stays right, or an error
// says why it cannot be had.
TEST_F(GrepFailedAllocation, RecordSearchFallsBackOrFails) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += i % 3 == 0 ? "keep\n" : "skip this one\n";
  const CTempFile input(text);
  const std::string name = input.Path();
  const auto run = [&] { return RunInProcess({"-j1", "-c", "e+p", name.c_str()}); };
  const RunResult normal = run();
  ASSERT_EQ(normal.out, "100\n");
  for (unsigned n = 0;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    pattern::InjectAllocationFailures(n, 1);
    const RunResult result = run();
    const bool bPending = FailureStillPending(n);
    pattern::InjectAllocationFailures(0, 0);
    if (result.err.empty()) {
      EXPECT_EQ(result.nStatus, 0);
      EXPECT_EQ(result.out, normal.out);
    } else {
      EXPECT_EQ(result.nStatus, 2);
    }
    if (bPending) break;
  }
}

}  // namespace
