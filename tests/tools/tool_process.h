// Runs the built pattern-grep, or GNU grep beside it, as a separate process
// in a folder of fixtures, with standard input from a file, and collects what
// it writes and how it ends.
#pragma once

#include <string>
#include <vector>

namespace pattern_grep_test {

// Where the program's standard output goes.
enum class Output {
  kCapture,     // a file that is read back afterwards
  kClosedPipe,  // a pipe that nothing reads from
  kDevFull,     // a device on which every write fails
  kTerminal,    // a pseudo-terminal in raw mode, read back afterwards
  kFile,        // Invocation::stdoutPath, made empty first and read back afterwards
};

struct Invocation {
  std::vector<std::string> args;  // behind the program name
  std::string program;            // empty: the built pattern-grep
  std::string directory;          // where it runs; empty: the fixture folder
  std::string stdinPath;          // relative to that folder; empty: /dev/null
  std::string stdoutPath;         // for Output::kFile, relative to that folder
  // NAME=VALUE settings on top of an environment in which LC_ALL is C and
  // no GREP_COLOR, GREP_COLORS, NO_COLOR or TERM is set.
  std::vector<std::string> env;
  Output output = Output::kCapture;
  bool bIgnoreSigpipe = false;  // else SIGPIPE keeps its default action
  // How many files the program may have open at once; 0 leaves the limit.
  unsigned nMaxOpenFiles = 0;
};

struct Outcome {
  std::string out;
  std::string err;
  int nExit = -1;   // -1 when a signal ended the program
  int nSignal = 0;  // that signal
};

Outcome RunTool(const Invocation& invocation);

// The tool with these arguments, an empty standard input and its output
// captured.
Outcome RunTool(const std::vector<std::string>& args);

}  // namespace pattern_grep_test
