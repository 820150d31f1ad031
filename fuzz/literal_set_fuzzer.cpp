// Builds a set of literals and requires every form of its scans, at each
// level this build and processor have, to find what the plain loops find,
// and a position's literals and every occurrence to be those the literals
// tried one by one give; to the terminator, and bounded, where a NUL is a
// byte like others.
// Input: one byte of flags (1 folds case), one byte whose value modulo 64,
// plus one, is the number of literals, then each literal as a byte of its
// length (modulo 24, plus one) and its bytes; the rest is the text.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/program_checks.h"
#include "pattern/literal_set.h"

using namespace pattern;
using namespace pattern_fuzz;

namespace {

struct Form {
  const char* szName;
  LiteralSetForms forms;
};

std::vector<Form> FormsToCheck() {
  std::vector<Form> forms = {
      {"best",
       {[](const LiteralSet& set, const unsigned char* p, const unsigned char** ppEnd) {
          return set.Find(p, ppEnd);
        },
        [](const LiteralSet& set, const unsigned char* p, const unsigned char* pEnd) {
          return set.FindIn(p, pEnd);
        }}},
      {"automaton",
       {[](const LiteralSet& set, const unsigned char* p, const unsigned char** ppEnd) {
          return set.FindByAutomaton(p, ppEnd);
        },
        [](const LiteralSet& set, const unsigned char* p, const unsigned char* pEnd) {
          return set.FindInByAutomaton(p, pEnd);
        }}}};
  for (ScanLevel level : {ScanLevel::kSse2, ScanLevel::kAvx2, ScanLevel::kAvx512})
    if (HasScanLevel(level)) forms.push_back({"level", LiteralSetFormsOf(level)});
  return forms;
}

// The literals at p, shortest first, equal lengths by index; pEnd null for
// the terminated text.
std::vector<std::uint32_t> PlainLiteralsAt(const LiteralSet& set, const unsigned char* p,
                                           const unsigned char* pEnd) {
  std::vector<std::pair<std::size_t, std::uint32_t>> found;
  for (std::uint32_t i = 0; i < set.Count(); ++i)
    if (pEnd != nullptr ? set.OccursIn(i, p, pEnd) : set.OccursAt(i, p))
      found.push_back({set.Length(i), i});
  std::sort(found.begin(), found.end());
  std::vector<std::uint32_t> indexes;
  for (const auto& f : found) indexes.push_back(f.second);
  return indexes;
}

std::vector<std::uint32_t> LiteralsAtOf(LiteralsAt at) {
  std::vector<std::uint32_t> indexes;
  for (std::uint32_t nIndex = 0; at.Next(nIndex);) indexes.push_back(nIndex);
  return indexes;
}

// Every start the plain loops find, each form from there, then on from the
// byte behind it; and at each, its literals. With bTerminated, the text
// also ends at a terminator, at pEnd.
void CheckScans(const LiteralSet& set, const unsigned char* pText, const unsigned char* pEnd,
                bool bTerminated, const std::vector<Form>& forms) {
  const std::string what = "the literal set's scans";
  for (const unsigned char* p = pText;; ++p) {
    const unsigned char* pPlainIn = set.FindInPlain(p, pEnd);
    const unsigned char* pNext = pPlainIn;
    for (const Form& form : forms)
      Require(form.forms.pfnFindIn(set, p, pEnd) == pPlainIn, form.szName, what);
    if (pPlainIn != pEnd)
      Require(LiteralsAtOf(LiteralsAt(set, pPlainIn, pEnd)) == PlainLiteralsAt(set, pPlainIn, pEnd),
              "the literals at a start, bounded", what);
    if (bTerminated) {
      const unsigned char* pPlainStop = nullptr;
      const unsigned char* pPlain = set.FindPlain(p, &pPlainStop);
      for (const Form& form : forms) {
        const unsigned char* pStop = nullptr;
        const unsigned char* pFound = form.forms.pfnFind(set, p, &pStop);
        Require(pFound == pPlain, form.szName, what);
        Require(pFound != nullptr || pStop == pPlainStop, form.szName, what);
      }
      if (pPlain != nullptr) {
        Require(LiteralsAtOf(LiteralsAt(set, pPlain)) == PlainLiteralsAt(set, pPlain, nullptr),
                "the literals at a start", what);
        pNext = std::min(pNext, pPlain);
      }
    }
    if (pNext >= pEnd) return;
    p = pNext;
  }
}

void CheckOccurrences(const LiteralSet& set, const unsigned char* pText,
                      const unsigned char* pEnd) {
  LiteralOccurrences occurrences(set, pText, pEnd);
  const unsigned char* pStart = nullptr;
  std::uint32_t nIndex = 0;
  for (const unsigned char* p = pText; p < pEnd; ++p)
    for (std::uint32_t nExpected : PlainLiteralsAt(set, p, pEnd))
      Require(occurrences.Next(pStart, nIndex) && pStart == p && nIndex == nExpected,
              "every occurrence, in order", "the literal set's occurrences");
  Require(!occurrences.Next(pStart, nIndex), "no occurrence more", "the literal set's occurrences");
  // The pass by ends finds each occurrence once, and no other.
  std::vector<std::pair<const unsigned char*, std::uint32_t>> ends;
  set.ForEachEnd(pText, pEnd, [&](std::uint32_t nEnded, const unsigned char* pAt) {
    ends.push_back({pAt - set.Length(nEnded), nEnded});
    return false;
  });
  std::size_t nExpected = 0;
  for (const unsigned char* p = pText; p < pEnd; ++p)
    for (std::uint32_t nAt : PlainLiteralsAt(set, p, pEnd)) {
      ++nExpected;
      Require(std::find(ends.begin(), ends.end(), std::make_pair(p, nAt)) != ends.end(),
              "the pass by ends finds every occurrence", "the literal set's ends");
    }
  Require(ends.size() == nExpected, "the pass by ends finds no occurrence more",
          "the literal set's ends");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  if (nSize < 2) return 0;
  const bool bFold = (pData[0] & 1) != 0;
  const std::size_t nCount = pData[1] % 64 + 1;
  std::size_t nAt = 2;
  std::vector<LiteralBytes> literals;
  while (literals.size() < nCount && nAt < nSize) {
    const std::size_t nLength = std::min<std::size_t>(pData[nAt] % 24 + 1, nSize - nAt - 1);
    ++nAt;
    if (nLength == 0) break;
    literals.push_back({pData + nAt, nLength});
    nAt += nLength;
  }
  LiteralSet set;
  Require(set.Build(literals.data(), literals.size(), bFold), "the set builds", "the literal set");

  // The text in a buffer of its own size, so that a read past it is caught,
  // and with a terminator.
  const std::size_t nText = nSize - nAt;
  const auto pBounded = std::make_unique<unsigned char[]>(nText);
  std::memcpy(pBounded.get(), pData + nAt, nText);
  const std::vector<Form> forms = FormsToCheck();
  CheckScans(set, pBounded.get(), pBounded.get() + nText, false, forms);
  CheckOccurrences(set, pBounded.get(), pBounded.get() + nText);
  const auto pTerminated = std::make_unique<unsigned char[]>(nText + 1);
  std::memcpy(pTerminated.get(), pData + nAt, nText);
  pTerminated[nText] = 0;
  const std::size_t nLength = std::strlen(reinterpret_cast<const char*>(pTerminated.get()));
  CheckScans(set, pTerminated.get(), pTerminated.get() + nLength, true, forms);
  return 0;
}
