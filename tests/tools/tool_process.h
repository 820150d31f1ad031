// Runs the built pattern-grep as a separate process in the fixture folder,
// with standard input from a file, and collects what it writes and how it
// ends.
#pragma once

#include <string>
#include <vector>

namespace pattern_grep_test {

// Where the tool's standard output goes.
enum class Output {
  kCapture,     // a file that is read back afterwards
  kClosedPipe,  // a pipe that nothing reads from
  kDevFull,     // a device on which every write fails
};

struct Invocation {
  std::vector<std::string> args;  // behind the program name
  std::string stdinPath;          // relative to the fixture folder; empty: /dev/null
  Output output = Output::kCapture;
  bool bIgnoreSigpipe = false;  // else SIGPIPE keeps its default action
};

struct Outcome {
  std::string out;
  std::string err;
  int nExit = -1;   // -1 when a signal ended the tool
  int nSignal = 0;  // that signal
};

Outcome RunTool(const Invocation& invocation);

// The tool with these arguments, an empty standard input and its output
// captured.
Outcome RunTool(const std::vector<std::string>& args);

}  // namespace pattern_grep_test
