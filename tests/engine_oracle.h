// What the tests of the leaf engines share: a view whose end touches a page
// that may not be read, the backtracker's outcome of one attempt or one
// search as their oracle, and random patterns and texts.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "pattern/match_context.h"
#include "pattern/pattern.h"

namespace pattern_test {

// A copy of a text with no terminator, ending where a page that may not be
// read begins, so that a read past the view's end faults.
class GuardedView {
 public:
  explicit GuardedView(const std::string& text) {
    const std::size_t nPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t nPages = (text.size() + nPage - 1) / nPage;
    m_nBytes = (nPages + 1) * nPage;
    void* p = mmap(nullptr, m_nBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    m_pMapping = static_cast<char*>(p);
    mprotect(m_pMapping + nPages * nPage, nPage, PROT_NONE);
    m_pEnd = m_pMapping + nPages * nPage;
    m_pBegin = m_pEnd - text.size();
    if (!text.empty()) std::memcpy(m_pBegin, text.data(), text.size());
  }
  GuardedView(const GuardedView&) = delete;
  GuardedView& operator=(const GuardedView&) = delete;
  ~GuardedView() {
    if (m_pMapping != nullptr) munmap(m_pMapping, m_nBytes);
  }
  bool Ready() const { return m_pMapping != nullptr; }
  const char* Begin() const { return m_pBegin; }
  const char* End() const { return m_pEnd; }

 private:
  char* m_pMapping = nullptr;
  std::size_t m_nBytes = 0;
  char* m_pBegin = nullptr;
  char* m_pEnd = nullptr;
};

// A match as text: "none", or the offsets from pBase of the match and of
// each group, "-" for a null bound. Where nEndInPlace is not negative, an
// offset one past it shows as nEndInPlace: a view's match that consumed
// the end ends there, where the same NUL-terminated text's ends one past.
inline std::string DescribeFound(bool bMatched, const pattern::MatchGroup& match,
                                 const pattern::MatchGroup* pGroups, std::uint32_t nGroups,
                                 const char* pBase, long nEndInPlace = -1) {
  if (!bMatched) return "none";
  auto offset = [&](const char* p) {
    if (p == nullptr) return std::string("-");
    long n = static_cast<long>(p - pBase);
    if (nEndInPlace >= 0 && n == nEndInPlace + 1) n = nEndInPlace;
    return std::to_string(n);
  };
  std::string text = offset(match.szStart) + ".." + offset(match.szEnd);
  for (std::uint32_t i = 0; i < nGroups; ++i)
    text += " {" + offset(pGroups[i].szStart) + ".." + offset(pGroups[i].szEnd) + "}";
  return text;
}

// The oracle: the backtracker over the program as compiled, with no plan
// and no automaton.
class Backtracker {
 public:
  Backtracker() {
    m_Context.m_bRunPlan = false;
    m_Context.m_bAutomaton = false;
  }

  // The search of szText from szFrom on, as MatchFrom gives it.
  std::string Search(const pattern::CPattern& compiled, const char* szText, const char* szFrom,
                     long nEndInPlace = -1) {
    const bool bMatched = compiled.MatchFrom(szText, szFrom, &m_Context);
    return DescribeFound(bMatched, m_Context.m_Match, m_Context.m_pGroups, m_Context.m_nGroups,
                         szText, nEndInPlace);
  }

  // The one attempt at offset nAt of the NUL-terminated szText: the search
  // from there, where its match begins there. At the end of a non-empty
  // text, where no search makes an attempt, that of an empty text, whose
  // offsets are then moved to nAt.
  std::string Attempt(const pattern::CPattern& compiled, const char* szText, std::size_t nAt,
                      long nEndInPlace = -1) {
    const std::size_t nLength = std::strlen(szText);
    if (nAt == nLength && nAt != 0) {
      if (compiled.IsAnchored()) return "none";
      const bool bMatched = compiled.Match("", &m_Context);
      if (!bMatched) return "none";
      return DescribeFound(true, m_Context.m_Match, m_Context.m_pGroups, m_Context.m_nGroups,
                           m_Context.m_Match.szStart - nAt, nEndInPlace);
    }
    const bool bMatched = compiled.MatchFrom(szText, szText + nAt, &m_Context);
    if (!bMatched || m_Context.m_Match.szStart != szText + nAt) return "none";
    return DescribeFound(true, m_Context.m_Match, m_Context.m_pGroups, m_Context.m_nGroups, szText,
                         nEndInPlace);
  }

 private:
  pattern::CMatchContext m_Context;
};

// A random pattern over a few bytes, with every construct the automata
// run: groups, parentheses, '|', the greedy and lazy quantifiers, sets,
// '.', '\d', and a leading '^' and a final '$' now and then. The body
// comes apart in *pBody, so that a whole-text oracle can wrap it.
inline std::string RandomPattern(std::mt19937& random, std::string* pBody = nullptr) {
  struct Maker {
    std::mt19937& random;
    int nBudget;
    std::string Atom(int nDepth) {
      static const char* const kAtoms[] = {"a", "b", "c", ".", "[ab]", "[^a]", "\\d", "1"};
      const unsigned nPick = random() % (nDepth < 3 && nBudget > 0 ? 11 : 8);
      if (nPick < 8) return kAtoms[nPick];
      --nBudget;
      const std::string inner = Sequence(nDepth + 1);
      return nPick == 10 ? "(" + inner + ")" : "{" + inner + "}";
    }
    std::string Item(int nDepth) {
      static const char* const kQuantifiers[] = {"", "", "", "*", "+", "?", "*?", "+?", "??"};
      std::string item = Atom(nDepth) + kQuantifiers[random() % 9];
      if (random() % 5 == 0) item += "|" + Item(nDepth);
      return item;
    }
    std::string Sequence(int nDepth) {
      std::string sequence;
      const unsigned nItems = 1 + random() % 3;
      for (unsigned i = 0; i < nItems; ++i) sequence += Item(nDepth);
      return sequence;
    }
  } maker{random, 4};
  const std::string body = maker.Sequence(0);
  if (pBody != nullptr) *pBody = body;
  return (random() % 2 ? "^" : "") + body + (random() % 4 == 0 ? "$" : "");
}

inline std::string RandomText(std::mt19937& random, const char* szBytes, std::size_t nMaxLength) {
  const std::size_t nLength = random() % (nMaxLength + 1);
  const std::size_t nBytes = std::strlen(szBytes);
  std::string text;
  for (std::size_t i = 0; i < nLength; ++i) text += szBytes[random() % nBytes];
  return text;
}

}  // namespace pattern_test
