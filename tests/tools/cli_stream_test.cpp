// The built pattern-grep on inputs larger than its buffers, on outputs that
// fail, and its help.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "tests/tools/temp_file.h"
#include "tests/tools/tool_process.h"

namespace {

using pattern_grep_test::CTempFile;
using pattern_grep_test::Invocation;
using pattern_grep_test::Outcome;
using pattern_grep_test::Output;
using pattern_grep_test::RunTool;

std::string Repeat(const std::string& text, std::size_t nTimes) {
  std::string repeated;
  repeated.reserve(text.size() * nTimes);
  for (std::size_t i = 0; i < nTimes; ++i) repeated += text;
  return repeated;
}

// Far more output than the tool buffers, so that it writes while it reads.
const std::string kManyLines = Repeat("a line that matches\n", 100000);

// A record many read blocks long, between short ones, and the last record
// without its newline.
TEST(GrepLargeInput, LongRecordsAcrossReadBlocks) {
  const std::string longRecord = Repeat("0123456789", 500000) + "end";
  const CTempFile file("short\n" + longRecord + "\nshort again\n" + longRecord);
  Outcome outcome = RunTool({"end$", file.Path()});
  EXPECT_EQ(outcome.nExit, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(outcome.out == longRecord + "\n" + longRecord + "\n")
      << outcome.out.size() << " bytes";

  outcome = RunTool({"-n", "^short", file.Path()});
  EXPECT_EQ(outcome.out, "1:short\n3:short again\n");
}

TEST(GrepLargeInput, ManyRecordsAcrossReadBlocks) {
  const CTempFile file(kManyLines + "the last one");
  const Outcome outcome = RunTool({"-c", "matches$", file.Path()});
  EXPECT_EQ(outcome.out, "100000\n");
  EXPECT_EQ(outcome.nExit, 0);

  const Outcome last = RunTool({"-n", "last", file.Path()});
  EXPECT_EQ(last.out, "100001:the last one\n");
}

// As when head closes the pipe: the tool ends at once and says nothing.
TEST(GrepClosedOutput, PipeWithSigpipeDefault) {
  const CTempFile file(kManyLines);
  Invocation invocation;
  invocation.args = {"line", file.Path()};
  invocation.output = Output::kClosedPipe;
  const Outcome outcome = RunTool(invocation);
  EXPECT_EQ(outcome.nSignal, SIGPIPE);
  EXPECT_EQ(outcome.err, "");
}

TEST(GrepClosedOutput, PipeWithSigpipeIgnored) {
  const CTempFile file(kManyLines);
  Invocation invocation;
  invocation.args = {"line", file.Path()};
  invocation.output = Output::kClosedPipe;
  invocation.bIgnoreSigpipe = true;
  const Outcome outcome = RunTool(invocation);
  EXPECT_EQ(outcome.nSignal, 0);
  EXPECT_EQ(outcome.nExit, 2);
  EXPECT_EQ(outcome.err, "");
}

// Any other failed write is an error worth a message.
TEST(GrepClosedOutput, FullDevice) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  Invocation invocation;
  invocation.args = {"apple", "fruits.txt"};
  invocation.output = Output::kDevFull;
  const Outcome outcome = RunTool(invocation);
  EXPECT_EQ(outcome.nExit, 2);
  EXPECT_EQ(outcome.err, std::string("pattern-grep: write error: ") + std::strerror(ENOSPC) + "\n");
}

// The lines that the tool writes to a pipe while its input is still open:
// each line it was fed, when it matches, must come out before the next is
// fed. The wait for a line is long; it ends at once when the line comes.
TEST(GrepLineBuffered, EachLineGoesOutAtOnce) {
  int fdsIn[2];
  int fdsOut[2];
  ASSERT_EQ(pipe(fdsIn), 0);
  ASSERT_EQ(pipe(fdsOut), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(fdsIn[0], STDIN_FILENO);
    dup2(fdsOut[1], STDOUT_FILENO);
    for (int fd : {fdsIn[0], fdsIn[1], fdsOut[0], fdsOut[1]}) close(fd);
    execl(PATTERN_GREP_PATH, "pattern-grep", "--line-buffered", "-n", "fox", nullptr);
    _exit(127);
  }
  close(fdsIn[0]);
  close(fdsOut[1]);
  const auto readLine = [&] {
    std::string line;
    pollfd ready = {fdsOut[0], POLLIN, 0};
    char ch = 0;
    while (ch != '\n' && poll(&ready, 1, 30000) == 1 && read(fdsOut[0], &ch, 1) == 1) line += ch;
    return line;
  };
  for (const char* szLine : {"a fox\n", "no\n", "a second fox\n"})
    ASSERT_EQ(write(fdsIn[1], szLine, std::strlen(szLine)),
              static_cast<ssize_t>(std::strlen(szLine)));
  EXPECT_EQ(readLine(), "1:a fox\n");
  EXPECT_EQ(readLine(), "3:a second fox\n");
  close(fdsIn[1]);
  EXPECT_EQ(readLine(), "");
  close(fdsOut[0]);
  int nStatus = 0;
  waitpid(pid, &nStatus, 0);
  EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
}

TEST(GrepHelp, NamesEveryOption) {
  const Outcome outcome = RunTool({"--help"});
  EXPECT_EQ(outcome.nExit, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out.rfind("Usage: pattern-grep [OPTION]... PATTERNS [FILE]...\n", 0), 0u);
  for (const char* szName : {"-i,", "-v,", "-c,", "-n,", "-o,", "-q,", "-z,", "--groups", "--dump",
                             "-h,", "-H,", "--help", "--version"})
    EXPECT_NE(outcome.out.find(szName), std::string::npos) << szName;
}

}  // namespace
