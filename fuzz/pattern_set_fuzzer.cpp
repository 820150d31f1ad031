// Searches a set of patterns and requires what each pattern alone gives:
// the leftmost match over all of them from every start, with the longest
// at that start winning and then the lowest index; which of them match;
// and the records that hold a match.
// Input: one byte of flags, then up to 16 patterns, each ended by a NUL,
// then the text. A pattern that begins with byte 1 ignores case. Flags: the
// low four bits are the number of patterns less one; 16 gives the DFAs a
// small cache, so that it fills and the thread list takes over.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/program_checks.h"
#include "pattern/match_context.h"
#include "pattern/pattern.h"
#include "pattern/pattern_set.h"

using namespace pattern;
using namespace pattern_fuzz;

namespace {

// A search that runs longer than this is no outcome to compare.
constexpr std::uint64_t kMaxSteps = 100000;
// The starts searched from, at most.
constexpr std::size_t kMaxStarts = 48;

struct Input {
  std::vector<std::string> patterns;
  std::vector<bool> caseSensitive;
  std::string text;
  bool bSmallCache = false;
};

Input InputOf(const std::uint8_t* pData, std::size_t nSize) {
  Input input;
  if (nSize == 0) return input;
  const std::size_t nCount = (pData[0] & 15) + 1;
  input.bSmallCache = (pData[0] & 16) != 0;
  std::size_t nAt = 1;
  while (input.patterns.size() < nCount && nAt < nSize) {
    const void* pNul = std::memchr(pData + nAt, 0, nSize - nAt);
    const std::size_t nEnd =
        pNul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(pNul) - pData)
                        : nSize;
    std::string pattern(reinterpret_cast<const char*>(pData + nAt), nEnd - nAt);
    const bool bFold = !pattern.empty() && pattern[0] == '\1';
    input.patterns.push_back(bFold ? pattern.substr(1) : pattern);
    input.caseSensitive.push_back(!bFold);
    nAt = nEnd + 1;
  }
  if (nAt < nSize) input.text.assign(reinterpret_cast<const char*>(pData + nAt), nSize - nAt);
  return input;
}

// A search's outcome, or "" where a limit ended it.
std::string Found(bool bFound, const CMatchContext& context, std::uint32_t nPattern,
                  const char* pText) {
  if (!bFound) return context.m_nStatus == MATCH_NONE ? "none" : "";
  std::string found = std::to_string(nPattern) + ":" +
                      std::to_string(context.m_Match.szStart - pText) + "-" +
                      std::to_string(context.m_Match.szEnd - pText);
  for (std::uint32_t i = 0; i < context.m_nGroups; ++i) {
    const MatchGroup& group = context.m_pGroups[i];
    found += group.szStart == nullptr ? " -" : " " + std::to_string(group.szStart - pText);
    found += group.szEnd == nullptr ? "/-" : "/" + std::to_string(group.szEnd - pText);
  }
  return found;
}

class CCheck {
 public:
  CCheck(const std::vector<CPattern>& alone, const CPatternSet& set, const std::string& listed)
      : m_Alone(alone), m_Set(set), m_listed(listed) {
    m_Context.m_nMaxSteps = kMaxSteps;
  }

  CMatchContext& Context() { return m_Context; }

  void Leftmost(std::string_view text, bool bView) {
    for (std::size_t nFrom = 0; nFrom <= text.size() && nFrom < kMaxStarts; ++nFrom) {
      std::uint32_t nPattern = UINT32_MAX;
      const bool bFound =
          bView ? m_Set.MatchFrom(text, nFrom, &m_Context, &nPattern)
                : m_Set.MatchFrom(text.data(), text.data() + nFrom, &m_Context, &nPattern);
      const std::string found = Found(bFound, m_Context, nPattern, text.data());
      const std::string expected = AloneLeftmost(text, nFrom, bView);
      if (!found.empty() && !expected.empty())
        Require(found == expected, "the set's leftmost match is the patterns' alone", m_listed);
    }
  }

  void Matches(std::string_view text, bool bView) {
    GrowableArray<std::uint32_t> found;
    const bool bAny = bView ? m_Set.Matches(text, &m_Context, &found)
                            : m_Set.Matches(text.data(), &m_Context, &found);
    if (!bAny && m_Context.m_nStatus != MATCH_NONE) return;
    std::vector<std::uint32_t> expected;
    CMatchContext context;
    context.m_nMaxSteps = kMaxSteps;
    for (std::size_t i = 0; i < m_Alone.size(); ++i) {
      if (bView ? m_Alone[i].Match(text, &context) : m_Alone[i].Match(text.data(), &context))
        expected.push_back(static_cast<std::uint32_t>(i));
      else if (context.m_nStatus != MATCH_NONE)
        return;
    }
    Require(
        std::vector<std::uint32_t>(found.GetData(), found.GetData() + found.GetCount()) == expected,
        "the set tells which patterns match", m_listed);
  }

  // The records of the text, as FindRecord finds them one after another,
  // each where some pattern matches the record alone.
  void Records(const std::string& buffer) {
    const char* const pBuffer = buffer.data();
    const char* const pEnd = pBuffer + buffer.size();
    std::string found;
    for (const char* p = pBuffer; p < pEnd;) {
      const char* pRecord = nullptr;
      std::size_t nLength = 0;
      if (!m_Set.FindRecord(p, pEnd, '\n', &m_Context, &pRecord, &nLength)) {
        if (m_Context.m_nStatus != MATCH_NONE) return;
        break;
      }
      found += std::to_string(pRecord - pBuffer) + "+" + std::to_string(nLength) + ";";
      p = pRecord + nLength + 1;
    }
    std::string expected;
    CMatchContext context;
    context.m_nMaxSteps = kMaxSteps;
    for (std::size_t nStart = 0; nStart < buffer.size();) {
      std::size_t nEnd = buffer.find('\n', nStart);
      if (nEnd == std::string::npos) nEnd = buffer.size();
      const std::string record = buffer.substr(nStart, nEnd - nStart);
      for (const CPattern& compiled : m_Alone) {
        if (compiled.Match(record.c_str(), &context)) {
          expected += std::to_string(nStart) + "+" + std::to_string(record.size()) + ";";
          break;
        }
        if (context.m_nStatus != MATCH_NONE) return;
      }
      nStart = nEnd + 1;
    }
    Require(found == expected, "the set's records are those a pattern matches", m_listed);
  }

 private:
  std::string AloneLeftmost(std::string_view text, std::size_t nFrom, bool bView) const {
    CMatchContext context;
    context.m_nMaxSteps = kMaxSteps;
    auto search = [&](const CPattern& compiled, std::size_t nAt, bool bAt) {
      if (bView)
        return bAt ? compiled.MatchAt(text, nAt, &context)
                   : compiled.MatchFrom(text, nAt, &context);
      return bAt ? compiled.MatchAt(text.data(), text.data() + nAt, &context)
                 : compiled.MatchFrom(text.data(), text.data() + nAt, &context);
    };
    const std::size_t nTextEnd = bView ? text.size() : std::strlen(text.data());
    std::size_t nBest = SIZE_MAX;
    std::size_t nBestLength = 0;
    std::uint32_t nWinner = 0;
    for (std::size_t i = 0; i < m_Alone.size(); ++i) {
      if (!search(m_Alone[i], nFrom, false)) {
        if (context.m_nStatus != MATCH_NONE) return "";
        continue;
      }
      const std::size_t nStart = static_cast<std::size_t>(context.m_Match.szStart - text.data());
      std::size_t nEnd = static_cast<std::size_t>(context.m_Match.szEnd - text.data());
      if (nEnd > nTextEnd) nEnd = nTextEnd;
      if (nStart > nBest || (nStart == nBest && nEnd - nStart <= nBestLength)) continue;
      nBest = nStart;
      nBestLength = nEnd - nStart;
      nWinner = static_cast<std::uint32_t>(i);
    }
    if (nBest == SIZE_MAX) return "none";
    const bool bFound = search(m_Alone[nWinner], nBest, true);
    return Found(bFound, context, nWinner, text.data());
  }

  const std::vector<CPattern>& m_Alone;
  const CPatternSet& m_Set;
  const std::string& m_listed;
  CMatchContext m_Context;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  const Input input = InputOf(pData, nSize);
  if (input.patterns.empty()) return 0;
  std::vector<CPattern> alone;
  CPatternSet set;
  std::string listed;
  for (std::size_t i = 0; i < input.patterns.size(); ++i) {
    CPattern compiled;
    if (compiled.Parse(input.patterns[i].c_str(), input.caseSensitive[i]) != PARSE_OK) return 0;
    CPattern added;
    added.Parse(input.patterns[i].c_str(), input.caseSensitive[i]);
    alone.push_back(std::move(compiled));
    Require(set.Add(std::move(added)), "a compiled pattern is added", input.patterns[i]);
    listed += "\"" + input.patterns[i] + (input.caseSensitive[i] ? "\" " : "\"/i ");
  }
  Require(set.Compile(), "the set compiles", listed);

  CCheck check(alone, set, listed);
  if (input.bSmallCache) check.Context().m_nMaxDfaBytes = 256;
  // The text up to its first NUL, terminated, and the whole of it in a
  // buffer of its own size, which a view ends at its first NUL.
  const std::string terminated = input.text.c_str();
  const auto pBounded = std::make_unique<char[]>(input.text.size() + 1);
  std::memcpy(pBounded.get(), input.text.data(), input.text.size());
  const std::string_view view(pBounded.get(), input.text.size());
  check.Leftmost(terminated, false);
  check.Leftmost(view, true);
  check.Matches(terminated, false);
  check.Matches(view, true);
  check.Records(input.text);
  return 0;
}
