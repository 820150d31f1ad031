#include "tests/tools/tool_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>

#include "tests/tools/temp_file.h"

namespace pattern_grep_test {
namespace {

std::string ReadAll(int fd) {
  std::string text;
  char block[4096];
  lseek(fd, 0, SEEK_SET);
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n <= 0) return text;
    text.append(block, static_cast<std::size_t>(n));
  }
}

// An unnamed file, gone once its descriptor is closed.
int OpenScratchFile() {
  std::string path = TempPathTemplate();
  const int fd = mkstemp(path.data());
  if (fd >= 0) unlink(path.c_str());
  return fd;
}

int OpenStdout(Output output) {
  if (output == Output::kDevFull) return open("/dev/full", O_WRONLY);
  if (output == Output::kCapture) return OpenScratchFile();
  // With the read end closed before the tool starts, its first write to
  // the pipe already fails.
  int fds[2];
  if (pipe(fds) != 0) return -1;
  close(fds[0]);
  return fds[1];
}

}  // namespace

Outcome RunTool(const Invocation& invocation) {
  std::vector<std::string> args = {PATTERN_GREP_PATH};
  args.insert(args.end(), invocation.args.begin(), invocation.args.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string stdinPath = invocation.stdinPath.empty() ? "/dev/null" : invocation.stdinPath;

  const int fdOut = OpenStdout(invocation.output);
  const int fdErr = OpenScratchFile();
  if (fdOut < 0 || fdErr < 0) throw std::runtime_error("cannot make the tool's output files");
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start the tool");
  if (pid == 0) {
    const int fdIn = chdir(PATTERN_GREP_FIXTURES) == 0 ? open(stdinPath.c_str(), O_RDONLY) : -1;
    if (fdIn < 0 || dup2(fdIn, STDIN_FILENO) < 0 || dup2(fdOut, STDOUT_FILENO) < 0 ||
        dup2(fdErr, STDERR_FILENO) < 0)
      _exit(127);
    std::signal(SIGPIPE, invocation.bIgnoreSigpipe ? SIG_IGN : SIG_DFL);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int nStatus = 0;
  waitpid(pid, &nStatus, 0);
  Outcome outcome;
  if (invocation.output == Output::kCapture) outcome.out = ReadAll(fdOut);
  outcome.err = ReadAll(fdErr);
  close(fdOut);
  close(fdErr);
  if (WIFEXITED(nStatus)) outcome.nExit = WEXITSTATUS(nStatus);
  if (WIFSIGNALED(nStatus)) outcome.nSignal = WTERMSIG(nStatus);
  return outcome;
}

Outcome RunTool(const std::vector<std::string>& args) {
  Invocation invocation;
  invocation.args = args;
  return RunTool(invocation);
}

}  // namespace pattern_grep_test
