/*
 * Runs a program through fork and execv and gathers its output, its errors and how it ended. The
 * parent opens the output descriptors before the fork, and the child puts them in place of its
 * standard ones, then sets up environment, limit and signal before execv. Files are read back
 * after waitpid, since only then are they complete, while a terminal is drained before it.
 */
#include "tests/tools/tool_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tests/tools/temp_file.h"

namespace pattern_grep_test {
namespace {

std::string ReadAll(int fd) {
  std::string text;
  char block[4096];
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    // A terminal's master side reads EIO once every slave side is closed.
    if (n <= 0) return text;
    text.append(block, static_cast<std::size_t>(n));
  }
}

std::string ReadBack(int fd) {
  // The child's duplicates share this file offset, which its writes have left at the end.
  lseek(fd, 0, SEEK_SET);
  return ReadAll(fd);
}

// An unnamed file, gone once its descriptor is closed.
int OpenScratchFile() {
  std::string path = TempPathTemplate();
  const int fd = mkstemp(path.data());
  if (fd >= 0) unlink(path.c_str());
  return fd;
}

// The descriptor the program writes to, and for a terminal the master
// side that the test reads from.
struct StdoutEnds {
  // A failed open leaves -1 here, which RunTool turns into an exception before it forks.
  int fdChild = -1;
  int fdMaster = -1;
};

StdoutEnds OpenStdout(Output output, const std::string& path) {
  StdoutEnds ends;
  switch (output) {
    case Output::kFile: ends.fdChild = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644); break;
    case Output::kDevFull: ends.fdChild = open("/dev/full", O_WRONLY); break;
    case Output::kCapture: ends.fdChild = OpenScratchFile(); break;
    case Output::kClosedPipe: {
      // With the read end closed before the program starts, its first write
      // to the pipe already fails.
      int fds[2];
      if (pipe(fds) != 0) break;
      close(fds[0]);
      ends.fdChild = fds[1];
      break;
    }
    case Output::kTerminal: {
      // O_NOCTTY, here and for the slave, keeps the terminal from becoming the controlling one of
      // the test process.
      ends.fdMaster = posix_openpt(O_RDWR | O_NOCTTY);
      if (ends.fdMaster < 0 || grantpt(ends.fdMaster) != 0 || unlockpt(ends.fdMaster) != 0) break;
      const char* szSlave = ptsname(ends.fdMaster);
      ends.fdChild = szSlave != nullptr ? open(szSlave, O_RDWR | O_NOCTTY) : -1;
      termios settings;
      if (ends.fdChild >= 0 && tcgetattr(ends.fdChild, &settings) == 0) {
        // Bytes pass as they are: no newline becomes a carriage return.
        cfmakeraw(&settings);
        tcsetattr(ends.fdChild, TCSANOW, &settings);
      }
      break;
    }
  }
  return ends;
}

// Called in the child alone, so the test's own environment stays as it is. The caller's settings
// come last and can override LC_ALL or bring back a name removed here.
void SetEnvironment(const std::vector<std::string>& env) {
  for (const char* szName : {"GREP_COLOR", "GREP_COLORS", "NO_COLOR", "TERM", "POSIXLY_CORRECT"})
    unsetenv(szName);
  setenv("LC_ALL", "C", 1);
  for (const std::string& setting : env) {
    // The first equals sign splits, so a value may hold more of them: A=b=c sets A to b=c.
    const std::size_t nEquals = setting.find('=');
    setenv(setting.substr(0, nEquals).c_str(), setting.substr(nEquals + 1).c_str(), 1);
  }
}

}  // namespace

Outcome RunTool(const Invocation& invocation) {
  std::string program = invocation.program.empty() ? PATTERN_GREP_PATH : invocation.program;
  // Programs name themselves in messages by argv[0], as from a shell.
  std::vector<std::string> args = {program.substr(program.rfind('/') + 1)};
  args.insert(args.end(), invocation.args.begin(), invocation.args.end());
  // These pointers lead into the strings of args, which must not change before execv; the null
  // pointer ends the list.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string directory =
      invocation.directory.empty() ? PATTERN_GREP_FIXTURES : invocation.directory;
  const std::string stdinPath = invocation.stdinPath.empty() ? "/dev/null" : invocation.stdinPath;

  // The parent opens this path without changing folder, so the folder is put in front.
  const StdoutEnds out = OpenStdout(invocation.output, directory + "/" + invocation.stdoutPath);
  const int fdErr = OpenScratchFile();
  if (out.fdChild < 0 || fdErr < 0) throw std::runtime_error("cannot make the program's outputs");
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start the program");
  if (pid == 0) {
    // The folder changes first, so a relative stdinPath, and later a relative program path, start
    // from it.
    const int fdIn = chdir(directory.c_str()) == 0 ? open(stdinPath.c_str(), O_RDONLY) : -1;
    if (fdIn < 0 || dup2(fdIn, STDIN_FILENO) < 0 || dup2(out.fdChild, STDOUT_FILENO) < 0 ||
        dup2(fdErr, STDERR_FILENO) < 0)
      _exit(127);
    if (out.fdMaster >= 0) close(out.fdMaster);
    SetEnvironment(invocation.env);
    // Lowered only once the descriptors are in place, as dup2 and open are bound by it too.
    const rlimit limit = {invocation.nMaxOpenFiles, invocation.nMaxOpenFiles};
    if (invocation.nMaxOpenFiles != 0 && setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(127);
    // An ignored signal stays ignored across execv, and so does a default one, whatever the test
    // process had set.
    std::signal(SIGPIPE, invocation.bIgnoreSigpipe ? SIG_IGN : SIG_DFL);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  Outcome outcome;
  if (invocation.output == Output::kTerminal) {
    // Read while the program runs, so that it never waits for room.
    close(out.fdChild);
    // The read ends once no slave side is open, which is why the parent has given up its own
    // first.
    outcome.out = ReadAll(out.fdMaster);
    close(out.fdMaster);
  }
  int nStatus = 0;
  waitpid(pid, &nStatus, 0);
  if (invocation.output == Output::kCapture || invocation.output == Output::kFile)
    outcome.out = ReadBack(out.fdChild);
  outcome.err = ReadBack(fdErr);
  if (invocation.output != Output::kTerminal) close(out.fdChild);
  close(fdErr);
  // A status of 127 may also come from the child's setup or a failed execv. After a signal nExit
  // keeps its -1.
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
