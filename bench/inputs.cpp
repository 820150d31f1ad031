#include "bench/inputs.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace bench {

std::string LoadCorpus(const std::string& path, std::size_t nMinBytes) {
  std::ifstream file(path, std::ios::binary);
  const std::string contents((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
  if (!file.good() && !file.eof()) throw std::runtime_error("cannot read " + path);
  if (contents.empty()) throw std::runtime_error(path + " is missing or empty");
  if (contents.find('\0') != std::string::npos) throw std::runtime_error(path + " holds a NUL");
  std::string corpus;
  corpus.reserve(nMinBytes + contents.size());
  while (corpus.size() < nMinBytes) corpus += contents;
  return corpus;
}

void StringList::Add(const std::string& s) {
  m_Offsets.push_back(m_Buffer.size());
  m_Lengths.push_back(s.size());
  m_Buffer += s;
  m_Buffer += '\0';
}

namespace {

bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

// The console program's pattern written out by hand, to sort the generated
// strings without asking any of the engines under test: an optional «+» or
// «-», up to three digits, then optionally any one byte and one to three
// digits, and nothing after.
bool ConformsToConsolePattern(const std::string& s) {
  for (std::size_t nSign = 0; nSign <= 1; ++nSign) {
    if (nSign == 1 && (s.empty() || (s[0] != '+' && s[0] != '-'))) break;
    for (std::size_t nDigits = 0; nDigits <= 3; ++nDigits) {
      const std::size_t nRest = nSign + nDigits;
      if (nRest > s.size()) break;
      if (nDigits > 0 && !IsDigit(s[nRest - 1])) break;
      if (nRest == s.size()) return true;
      const std::size_t nFraction = s.size() - nRest - 1;
      bool bDigits = nFraction >= 1 && nFraction <= 3;
      for (std::size_t i = nRest + 1; bDigits && i < s.size(); ++i) bDigits = IsDigit(s[i]);
      if (bDigits) return true;
    }
  }
  return false;
}

}  // namespace

StringList MakeNumberStrings(std::size_t nCount, unsigned nSeed) {
  // Only the generator's raw output is used: the standard fixes it, while
  // the distributions may differ between library versions.
  std::mt19937 random(nSeed);
  auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  auto digits = [&](std::uint32_t n) {
    std::string s;
    for (std::uint32_t i = 0; i < n; ++i) s += static_cast<char>('0' + below(10));
    return s;
  };
  static const char kSigns[] = "+-";
  static const char kSeparators[] = ".,.,x/ ";
  static const char kJunk[] = "+-.,e ";

  StringList list;
  for (std::size_t i = 0; i < nCount; ++i) {
    const bool bWanted = i % 2 == 0;
    std::string s;
    do {
      s.clear();
      if (below(3) == 0) s += kSigns[below(2)];
      s += digits(below(6));
      if (below(3) != 0) {
        s += kSeparators[below(sizeof kSeparators - 1)];
        s += digits(below(5));
      }
      if (below(6) == 0) {
        const std::uint32_t nAt = below(static_cast<std::uint32_t>(s.size()) + 1);
        s.insert(nAt, 1, kJunk[below(sizeof kJunk - 1)]);
      }
    } while (ConformsToConsolePattern(s) != bWanted);
    list.Add(s);
  }
  return list;
}

}  // namespace bench
