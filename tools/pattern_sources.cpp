#include "tools/pattern_sources.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pattern/translate.h"
#include "tools/pattern_error.h"
#include "tools/word_edges.h"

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

// The message for a word edge that the translator would leave to the tool
// but the tool cannot check: the translator's refusal without the flag,
// which names the first edge, and what the tool does take.
std::string EdgeRefusalMessage(const std::string& source, pattern::Syntax syntax,
                               const char* szWhy) {
  pattern::TranslateResult plain;
  pattern::Translate(source, syntax, &plain);
  return FormatTranslateRefusal(source, plain, szWhy);
}

// The translation of source into *pPattern, with the word edges at its
// ends taken over. False, with the message in error, where either cannot be.
bool TranslateSource(const std::string& source, const GrepOptions& options,
                     DialectPattern* pPattern, std::string& error) {
  pattern::TranslateResult result;
  if (pattern::Translate(source, options.syntax, &result, pattern::TRANSLATE_EDGES_TO_CALLER) !=
      pattern::TRANSLATE_OK) {
    error = FormatTranslateRefusal(source, result);
    return false;
  }
  EdgeChecks checks;
  const EdgeRefusal nRefusal = TakeWordEdges(result, options.bIgnoreCase, &checks);
  if (nRefusal != EdgeRefusal::kNone) {
    error = EdgeRefusalMessage(source, options.syntax, DescribeEdgeRefusal(nRefusal));
    return false;
  }
  *pPattern = {checks.text, true, static_cast<bool>(result.m_bIgnoreCase), checks.bWordStart};
  return true;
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

bool TranslatePatterns(const GrepOptions& options, const std::vector<std::string>& sources,
                       std::vector<DialectPattern>& patterns, std::string& error) {
  patterns.assign(sources.size(), DialectPattern());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (options.syntax == pattern::SYNTAX_DIALECT)
      patterns[i].text = sources[i];
    else if (!TranslateSource(sources[i], options, &patterns[i], error))
      return false;
  }
  // -w checks the byte before every match already, and under -x every
  // match begins the record.
  if (options.bWord || options.bLine) return true;
  const auto beginsWithEdge = [](const DialectPattern& p) { return p.bWordStart; };
  const auto pEdged = std::find_if(patterns.begin(), patterns.end(), beginsWithEdge);
  if (pEdged == patterns.end() || std::all_of(patterns.begin(), patterns.end(), beginsWithEdge))
    return true;
  error = EdgeRefusalMessage(sources[static_cast<std::size_t>(pEdged - patterns.begin())],
                             options.syntax,
                             "a word edge that begins a pattern is taken where every pattern "
                             "begins with one, or with -w or -x");
  return false;
}

}  // namespace pattern_grep
