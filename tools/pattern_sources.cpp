#include "tools/pattern_sources.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pattern_grep {
namespace {

// All of a descriptor's bytes. False, with errno set, on a read error.
bool ReadWhole(int fd, std::string& content) {
  char block[64 * 1024];
  for (;;) {
    const ssize_t nRead = read(fd, block, sizeof block);
    if (nRead == 0) return true;
    if (nRead > 0)
      content.append(block, static_cast<std::size_t>(nRead));
    else if (errno != EINTR)
      return false;
  }
}

// Appends the patterns of text, one per line. A file's last line needs no
// newline, and a file with no bytes holds no pattern at all, while text
// given on the command line always holds one more pattern than newlines.
void SplitPatterns(const std::string& text, bool bFile, std::vector<std::string>& patterns) {
  if (bFile && text.empty()) return;
  const std::size_t nEnd = bFile && text.back() == '\n' ? text.size() - 1 : text.size();
  for (std::size_t nStart = 0;;) {
    const std::size_t nNewline = std::min(text.find('\n', nStart), nEnd);
    patterns.push_back(text.substr(nStart, nNewline - nStart));
    if (nNewline == nEnd) return;
    nStart = nNewline + 1;
  }
}

}  // namespace

bool CollectPatterns(const GrepOptions& options, std::vector<std::string>& patterns,
                     std::string& error) {
  for (const PatternSource& source : options.patterns) {
    if (!source.bFile) {
      SplitPatterns(source.text, false, patterns);
      continue;
    }
    const bool bStandardInput = source.text == "-";
    const int fd = bStandardInput ? STDIN_FILENO : open(source.text.c_str(), O_RDONLY | O_CLOEXEC);
    std::string content;
    const bool bRead = fd >= 0 && ReadWhole(fd, content);
    const int nError = errno;
    if (fd >= 0 && !bStandardInput) close(fd);
    if (!bRead) {
      error = source.text + ": " + std::strerror(nError);
      return false;
    }
    if (content.find('\0') != std::string::npos) {
      error = source.text + ": a pattern holds a NUL byte, which patterns cannot match";
      return false;
    }
    SplitPatterns(content, true, patterns);
  }
  return true;
}

}  // namespace pattern_grep
