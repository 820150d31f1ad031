// pattern-grep: prints the records of its inputs that a pattern of the
// engine's dialect matches, with grep's options and exit status.
#include <unistd.h>

#include <cstdio>

#include "tools/grep_run.h"
#include "tools/output_buffer.h"

int main(int argc, char** argv) {
  pattern_grep::COutputBuffer out(STDOUT_FILENO);
  return pattern_grep::RunGrep(argc, argv, out, stderr);
}
