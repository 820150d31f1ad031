#include "driver/pattern_checks.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "pattern/match_context.h"
#include "pattern/pattern.h"

namespace {

constexpr std::uint32_t kInitStackSize = 256;
constexpr int kNoMatch = 10;
constexpr char kGroupLine[] = "%d:\"%.*s\"\n";

// What "%s" shows for a null text, passed as text so that no null pointer
// reaches the formatter.
const char* Printable(const char* sz) {
  return sz ? sz : "(null)";
}

// A group line that did not fit the working buffer, formatted again into
// storage of its full length nLine.
SharedText FormatLongLine(int nLine, int nIndex, int nLength, const char* szText) {
  std::vector<char> line(static_cast<std::size_t>(nLine) + 1);
  std::snprintf(line.data(), line.size(), kGroupLine, nIndex, nLength, szText);
  return SharedText(line.data());
}

}  // namespace

// The received texts move into locals so that, on every way out, they are
// released after the engine objects and in a fixed order: pattern, then input.
int PatternMatches(SharedText re, SharedText in) {
  const SharedText strIn = std::move(in);
  const SharedText strRE = std::move(re);
  pattern::CPattern reUrl;
  if (reUrl.Parse(strRE.Get(), true) != pattern::PARSE_OK) return 0;
  pattern::CMatchContext mcUrl(kInitStackSize);
  return reUrl.Match(strIn.Get(), &mcUrl, nullptr) ? 1 : 0;
}

int PatternGroups(SharedText re, SharedText in, SharedText& output) {
  const SharedText strIn = std::move(in);
  const SharedText strRE = std::move(re);
  pattern::CPattern reUrl;
  const pattern::ParseError nError = reUrl.Parse(strRE.Get(), true);
  if (nError != pattern::PARSE_OK) return nError;
  pattern::CMatchContext mcUrl(kInitStackSize);
  if (!reUrl.Match(strIn.Get(), &mcUrl, nullptr)) return kNoMatch;

  for (std::uint32_t i = 0; i < mcUrl.m_nGroups; ++i) {
    const char* szStart = nullptr;
    const char* szEnd = nullptr;
    mcUrl.GetGroup(i, &szStart, &szEnd);
    const int nIndex = static_cast<int>(i);
    const int nLength = static_cast<int>(szEnd - szStart);
    // A group without bounds has length 0, and still gets a text to point at.
    const char* szText = szStart ? szStart : "";
    char buffer[200];
    const int nLine = std::snprintf(buffer, sizeof buffer, kGroupLine, nIndex, nLength, szText);
    const SharedText cur = nLine < static_cast<int>(sizeof buffer)
                               ? SharedText(buffer)
                               : FormatLongLine(nLine, nIndex, nLength, szText);
    output.Append(cur);
  }
  return 0;
}

void PrintMatchesMessage(std::FILE* out, const SharedText& str, const char* p) {
  std::fprintf(out, "String %s agree with \n %s \n", Printable(str.Get()), Printable(p));
}

void PrintGroupsMessage(std::FILE* out, const SharedText& str, const char* p, const SharedText& r) {
  std::fprintf(out, "String %s agree with \n %s \nfinding some match group \n%s ",
               Printable(str.Get()), Printable(p), Printable(r.Get()));
}
