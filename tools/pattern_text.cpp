#include "tools/pattern_text.h"

namespace pattern_grep {

namespace {

// The backslashes that stand right before offset nEnd.
std::size_t BackslashesBefore(const std::string& text, std::size_t nEnd) {
  std::size_t n = 0;
  while (n < nEnd && text[nEnd - n - 1] == '\\') ++n;
  return n;
}

// "(" body ")" where body is pattern without its anchor at the start and
// with its match of the end spelt "!.". bAnchored receives whether there
// was such an anchor.
std::string Parenthesized(const std::string& pattern, bool& bAnchored) {
  bAnchored = !pattern.empty() && pattern[0] == '^';
  std::string body = pattern.substr(bAnchored ? 1 : 0);
  const std::size_t n = body.size();
  // A '$' is escaped by an odd run of backslashes before it; a run that is
  // odd by itself ends in a backslash that escapes the terminator.
  const bool bDollarAtEnd = n > 0 && body[n - 1] == '$' && BackslashesBefore(body, n - 1) % 2 == 0;
  const bool bBackslashAtEnd = BackslashesBefore(body, n) % 2 == 1;
  if (bDollarAtEnd || bBackslashAtEnd) body.replace(n - 1, 1, "!.");
  return "(" + body + ")";
}

}  // namespace

std::string WholeTextPattern(const std::string& pattern) {
  bool bAnchored = false;
  return "^" + Parenthesized(pattern, bAnchored) + "$";
}

std::string WordEndPattern(const std::string& pattern) {
  bool bAnchored = false;
  const std::string inner = Parenthesized(pattern, bAnchored);
  return (bAnchored ? "^" : "") + inner + "![0-9A-Za-z_]";
}

}  // namespace pattern_grep
