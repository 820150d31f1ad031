// Literal sets: the automaton and the fingerprint scans, at each level the
// processor has, find what the plain loops find, in NUL-terminated texts
// and in bounded buffers, at every alignment and beside unreadable pages;
// and a position's literals and every occurrence are those the literals
// tried one by one give.
#include "pattern/literal_set.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pattern/allocation.h"
#include "pattern/fault_injection.h"

namespace {

using namespace pattern;

std::unique_ptr<LiteralSet> SetOf(const std::vector<std::string>& literals, bool bFold) {
  std::vector<LiteralBytes> bytes;
  for (const std::string& literal : literals)
    bytes.push_back({reinterpret_cast<const unsigned char*>(literal.data()), literal.size()});
  auto pSet = std::make_unique<LiteralSet>();
  EXPECT_TRUE(pSet->Build(bytes.data(), bytes.size(), bFold));
  return pSet;
}

// The forms the set's own Find and FindIn use, the automaton's, and those
// of every level this build and processor have.
struct Forms {
  const char* szName;
  LiteralSetForms forms;
};

const std::vector<Forms>& FormsToCheck() {
  static const std::vector<Forms> all = [] {
    std::vector<Forms> forms = {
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
    const struct {
      const char* szName;
      ScanLevel level;
    } levels[] = {
        {"SSE2", ScanLevel::kSse2}, {"AVX2", ScanLevel::kAvx2}, {"AVX-512", ScanLevel::kAvx512}};
    for (const auto& level : levels)
      if (HasScanLevel(level.level))
        forms.push_back({level.szName, LiteralSetFormsOf(level.level)});
    return forms;
  }();
  return all;
}

// The literals at p as the plain loop finds them: shortest first, equal
// lengths by index.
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

// Every occurrence, as offsets from p and indexes.
using Occurrences = std::vector<std::pair<std::ptrdiff_t, std::uint32_t>>;

Occurrences PlainOccurrences(const LiteralSet& set, const unsigned char* p,
                             const unsigned char* pEnd) {
  Occurrences all;
  for (const unsigned char* q = p; pEnd != nullptr ? q < pEnd : *q != 0; ++q)
    for (std::uint32_t nIndex : PlainLiteralsAt(set, q, pEnd)) all.push_back({q - p, nIndex});
  return all;
}

Occurrences OccurrencesOf(LiteralOccurrences occurrences, const unsigned char* p) {
  Occurrences all;
  const unsigned char* pStart = nullptr;
  for (std::uint32_t nIndex = 0; occurrences.Next(pStart, nIndex);)
    all.push_back({pStart - p, nIndex});
  return all;
}

// Every occurrence that the pass by ends finds, in the order of
// OccurrencesOf: by start, the shortest first, then by index.
Occurrences EndsOf(const LiteralSet& set, const unsigned char* p, const unsigned char* pEnd) {
  Occurrences all;
  set.ForEachEnd(p, pEnd, [&](std::uint32_t nIndex, const unsigned char* pAt) {
    all.push_back({pAt - static_cast<std::ptrdiff_t>(set.Length(nIndex)) - p, nIndex});
    return false;
  });
  std::sort(all.begin(), all.end(), [&](const auto& a, const auto& b) {
    const std::size_t nA = set.Length(a.second);
    const std::size_t nB = set.Length(b.second);
    return a.first != b.first ? a.first < b.first : nA != nB ? nA < nB : a.second < b.second;
  });
  return all;
}

// Every form finds, from p, what the plain loops find: to the terminator,
// and bounded by pEnd.
void ExpectFormsFindPlainly(const LiteralSet& set, const unsigned char* p,
                            const unsigned char* pEnd, const std::string& context) {
  const unsigned char* pPlainEnd = nullptr;
  const unsigned char* pPlain = set.FindPlain(p, &pPlainEnd);
  const unsigned char* pPlainIn = set.FindInPlain(p, pEnd);
  for (const Forms& forms : FormsToCheck()) {
    const unsigned char* pStop = nullptr;
    const unsigned char* pFound = forms.forms.pfnFind(set, p, &pStop);
    ASSERT_EQ(pFound, pPlain) << forms.szName << " " << context;
    if (pFound == nullptr) {
      ASSERT_EQ(pStop, pPlainEnd) << forms.szName << " " << context;
    }
    ASSERT_EQ(forms.forms.pfnFindIn(set, p, pEnd), pPlainIn)
        << forms.szName << " bounded, " << context;
  }
}

// A text at an offset into a buffer aligned to 64 bytes, with the bytes
// around it set to what a scan must not take for the text's.
class PlacedText {
 public:
  PlacedText(const std::string& text, std::size_t nOffset, unsigned char chAround) {
    m_pBuffer = static_cast<unsigned char*>(std::aligned_alloc(64, kSize));
    std::memset(m_pBuffer, chAround, kSize);
    std::memcpy(m_pBuffer + nOffset, text.c_str(), text.size() + 1);
    m_pText = m_pBuffer + nOffset;
  }
  ~PlacedText() { std::free(m_pBuffer); }
  PlacedText(const PlacedText&) = delete;
  PlacedText& operator=(const PlacedText&) = delete;
  const unsigned char* Text() const { return m_pText; }

  static constexpr std::size_t kSize = 1024;

 private:
  unsigned char* m_pBuffer;
  const unsigned char* m_pText;
};

// A page between two that cannot be read, with the text at its start or at
// its end, so that a read before or after the text's blocks faults.
class GuardedText {
 public:
  GuardedText(const std::string& text, bool bAtEnd) {
    m_nPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* p =
        mmap(nullptr, 3 * m_nPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(p, MAP_FAILED);
    m_pPages = static_cast<unsigned char*>(p);
    mprotect(m_pPages, m_nPage, PROT_NONE);
    mprotect(m_pPages + 2 * m_nPage, m_nPage, PROT_NONE);
    unsigned char* pPage = m_pPages + m_nPage;
    m_pText = bAtEnd ? pPage + m_nPage - text.size() : pPage;
    std::memcpy(m_pText, text.data(), text.size());
  }
  ~GuardedText() { munmap(m_pPages, 3 * m_nPage); }
  GuardedText(const GuardedText&) = delete;
  GuardedText& operator=(const GuardedText&) = delete;
  const unsigned char* Text() const { return m_pText; }

 private:
  std::size_t m_nPage = 0;
  unsigned char* m_pPages = nullptr;
  unsigned char* m_pText = nullptr;
};

TEST(LiteralSet, CasesFindTheLeftmostStartAndItsLiterals) {
  const struct {
    std::vector<std::string> literals;
    bool bFold;
    std::string text;
    int nStart;  // -1: none, in the text or bounded by its end
    std::vector<std::uint32_t> at;
    const char* szWhy;
  } cases[] = {
      {{"he", "she", "his", "hers"}, false, "ushers", 1, {1}, "the classic overlaps"},
      {{"abcd", "bc"}, false, "xabcd", 1, {0}, "a later end with an earlier start"},
      {{"bc", "abcd"}, false, "xabce", 2, {0}, "the longer one broken off"},
      {{"a", "ab", "abc", "ab"}, false, "zabc", 1, {0, 1, 3, 2}, "prefixes and a repeat"},
      {{"software"}, true, "free SoFtWaRe", 5, {0}, "case folded"},
      {{"Soft"}, false, "soft SOFT Soft", 10, {0}, "case kept"},
      {{"q@", "[x"}, true, "Q` {X q@", 6, {0}, "bit 5 flipped is no letter's case"},
      {{"end"}, false, "the en", -1, {}, "the text ends before the literal does"},
      {{"\xE9t\xE9", "\xFF"}, false, "\xC9t\xE9 \xE9t\xE9", 4, {0}, "bytes above 127"},
      {{"x", "y", "z"}, false, "", -1, {}, "an empty text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szWhy);
    const auto pSet = SetOf(c.literals, c.bFold);
    const auto* p = reinterpret_cast<const unsigned char*>(c.text.c_str());
    const unsigned char* pEnd = p + c.text.size();
    for (const Forms& forms : FormsToCheck()) {
      const unsigned char* pStop = nullptr;
      const unsigned char* pFound = forms.forms.pfnFind(*pSet, p, &pStop);
      EXPECT_EQ(pFound == nullptr ? -1 : pFound - p, c.nStart) << forms.szName;
      if (pFound == nullptr) {
        EXPECT_EQ(pStop, pEnd) << forms.szName;
      }
      const unsigned char* pFoundIn = forms.forms.pfnFindIn(*pSet, p, pEnd);
      EXPECT_EQ(pFoundIn == pEnd ? -1 : pFoundIn - p, c.nStart) << forms.szName;
    }
    if (c.nStart >= 0) {
      EXPECT_EQ(LiteralsAtOf(LiteralsAt(*pSet, p + c.nStart)), c.at);
      EXPECT_EQ(LiteralsAtOf(LiteralsAt(*pSet, p + c.nStart, pEnd)), c.at);
    }
  }
}

// In a bounded buffer a NUL is a byte like others, in the text and in a
// literal; to the terminator it ends the text.
TEST(LiteralSet, NulBytesAreBytesWithinBounds) {
  const std::string text("ab\0cd\0\0ef", 9);
  const auto pSet = SetOf({std::string("d\0", 2), std::string("\0e", 2), "f"}, false);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (const Forms& forms : FormsToCheck()) {
    EXPECT_EQ(forms.forms.pfnFindIn(*pSet, p, p + text.size()), p + 4) << forms.szName;
    EXPECT_EQ(forms.forms.pfnFindIn(*pSet, p + 5, p + text.size()), p + 6) << forms.szName;
    // Cut just before "d\0" completes.
    EXPECT_EQ(forms.forms.pfnFindIn(*pSet, p, p + 5), p + 5) << forms.szName;
    const unsigned char* pStop = nullptr;
    EXPECT_EQ(forms.forms.pfnFind(*pSet, p, &pStop), nullptr) << forms.szName;
    EXPECT_EQ(pStop, p + 2) << forms.szName;
  }
  EXPECT_EQ(OccurrencesOf(LiteralOccurrences(*pSet, p, p + text.size()), p),
            (Occurrences{{4, 0}, {6, 1}, {8, 2}}));
}

TEST(LiteralSet, BuildRefusesAnEmptyLiteralAndAnEmptySetFindsNothing) {
  const unsigned char bytes[] = "ab";
  const LiteralBytes literals[] = {{bytes, 2}, {bytes, 0}};
  LiteralSet set;
  EXPECT_FALSE(set.Build(literals, 2, false));
  EXPECT_EQ(set.Count(), 0u);
  ASSERT_TRUE(set.Build(literals, 0, false));
  const unsigned char* pStop = nullptr;
  EXPECT_EQ(set.Find(bytes, &pStop), nullptr);
  EXPECT_EQ(pStop, bytes + 2);
  EXPECT_EQ(set.FindIn(bytes, bytes + 2), bytes + 2);
}

// Short words over few letters, so that they overlap and begin one
// another often; now and then a longer one, a NUL, a byte above 127.
std::string RandomLiteral(std::mt19937& random, bool bFold) {
  static const char kLetters[] = "abcdeABCDE";
  std::string literal;
  const std::size_t nLength = random() % 16 == 0 ? 7 + random() % 30 : 1 + random() % 5;
  for (std::size_t i = 0; i < nLength; ++i) {
    const unsigned nPick = random() % 40;
    literal += nPick == 0 ? '\0' : nPick == 1 ? '\xE1' : kLetters[random() % 10];
  }
  if (bFold)
    for (char& ch : literal)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 'a' - 'A');
  return literal;
}

// Pieces of the literals, whole or cut, in either case, between bytes of
// their alphabet.
std::string RandomText(const std::vector<std::string>& literals, std::size_t nLength, bool bNul,
                       std::mt19937& random) {
  std::string text;
  while (text.size() < nLength) {
    const std::string& literal = literals[random() % literals.size()];
    std::string piece =
        literal.substr(0, random() % 4 == 0 ? random() % literal.size() : literal.size());
    for (char& ch : piece) {
      if (!bNul && ch == '\0') ch = 'a';
      if (random() % 3 == 0 && ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z'))
        ch = static_cast<char>(ch ^ 0x20);
    }
    text += piece;
    const unsigned nPick = random() % 8;
    text += nPick == 0 && bNul ? '\0' : "abcdexyzAB"[random() % 10];
  }
  return text;
}

// Sets small enough for the fingerprint scans and larger ones for the
// automaton, each against texts at every alignment, from many starts and
// to many ends; NUL bytes in bounded texts only.
TEST(LiteralSet, RandomSetsFindWhatThePlainLoopsFind) {
  std::mt19937 random(2718);
  for (int nSet = 0; nSet < 120; ++nSet) {
    const bool bFold = random() % 2 == 0;
    const std::size_t nCount = nSet % 3 == 2 ? 33 + random() % 200 : 1 + random() % 32;
    std::vector<std::string> literals;
    for (std::size_t i = 0; i < nCount; ++i) literals.push_back(RandomLiteral(random, bFold));
    const auto pSet = SetOf(literals, bFold);
    ASSERT_EQ(pSet->IsFingerprinted(),
              nCount <= LiteralSet::kMaxFingerprinted && HasScanLevel(ScanLevel::kAvx2));
    for (int nText = 0; nText < 4; ++nText) {
      const bool bNul = nText % 2 == 1;
      const std::string text = RandomText(literals, random() % 300, bNul, random);
      const std::size_t nOffset = random() % 64;
      const PlacedText placed(text, nOffset, static_cast<unsigned char>(literals[0][0]));
      for (std::size_t nFrom = 0; nFrom <= text.size(); nFrom += 1 + random() % 17) {
        const unsigned char* p = placed.Text() + nFrom;
        const unsigned char* pEnd = placed.Text() + nFrom + random() % (text.size() - nFrom + 1);
        ExpectFormsFindPlainly(*pSet, p, pEnd,
                               "set " + std::to_string(nSet) + " text " + std::to_string(nText) +
                                   " from " + std::to_string(nFrom));
        if (HasFatalFailure()) return;
      }
      const unsigned char* p = placed.Text();
      const unsigned char* pEnd = p + text.size();
      const Occurrences plain = PlainOccurrences(*pSet, p, pEnd);
      ASSERT_EQ(OccurrencesOf(LiteralOccurrences(*pSet, p, pEnd), p), plain) << "set " << nSet;
      ASSERT_EQ(EndsOf(*pSet, p, pEnd), plain) << "set " << nSet << ", by ends";
      if (!bNul) {
        const Occurrences terminated = PlainOccurrences(*pSet, p, nullptr);
        ASSERT_EQ(OccurrencesOf(LiteralOccurrences(*pSet, p), p), terminated) << "set " << nSet;
        ASSERT_EQ(EndsOf(*pSet, p, nullptr), terminated) << "set " << nSet << ", by ends";
      }
    }
  }
}

// Texts that begin or end a page, the next page unreadable: the scans read
// only the blocks that hold the text's bytes, whether the text ends at a
// terminator on the page's last byte or at the page's end itself.
TEST(LiteralSet, ScansStayWithinTheTextsPages) {
  std::mt19937 random(1414);
  for (int nSet = 0; nSet < 40; ++nSet) {
    const bool bFold = random() % 2 == 0;
    std::vector<std::string> literals;
    const std::size_t nCount = nSet % 2 == 0 ? 1 + random() % 32 : 40 + random() % 100;
    for (std::size_t i = 0; i < nCount; ++i) literals.push_back(RandomLiteral(random, bFold));
    const auto pSet = SetOf(literals, bFold);
    for (std::size_t nLength :
         {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{200}}) {
      const std::string text = RandomText(literals, nLength, true, random).substr(0, nLength);
      for (bool bAtEnd : {false, true}) {
        // Bounded by the page's end, or ended by a terminator on its last byte.
        const GuardedText bounded(text, bAtEnd);
        const GuardedText terminated(text.substr(0, nLength - 1) + '\0', bAtEnd);
        for (std::size_t nFrom = 0; nFrom < nLength; nFrom += 1 + random() % 13) {
          const std::string context = "set " + std::to_string(nSet) + " length " +
                                      std::to_string(nLength) + " from " + std::to_string(nFrom);
          const unsigned char* pText = terminated.Text();
          ExpectFormsFindPlainly(*pSet, pText + nFrom,
                                 pText + std::strlen(reinterpret_cast<const char*>(pText)),
                                 context);
          const unsigned char* pBounded = bounded.Text();
          for (const Forms& forms : FormsToCheck())
            ASSERT_EQ(forms.forms.pfnFindIn(*pSet, pBounded + nFrom, pBounded + nLength),
                      pSet->FindInPlain(pBounded + nFrom, pBounded + nLength))
                << forms.szName << " " << context;
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// Each allocation of a build failing in turn: the build says so and leaves
// the set empty, and the next build succeeds.
TEST(LiteralSet, BuildReportsAFailedAllocation) {
  const std::vector<std::string> words = {"alpha", "beta", "gamma", "al", "b"};
  std::vector<LiteralBytes> bytes;
  for (const std::string& word : words)
    bytes.push_back({reinterpret_cast<const unsigned char*>(word.data()), word.size()});
  const auto* p = reinterpret_cast<const unsigned char*>("the alphabet");
  unsigned nFailed = 0;
  for (unsigned n = 0;; ++n) {
    LiteralSet set;
    InjectAllocationFailures(n, 1);
    const bool bBuilt = set.Build(bytes.data(), bytes.size(), false);
    InjectAllocationFailures(0, 0);
    if (bBuilt) break;
    ++nFailed;
    EXPECT_EQ(set.Count(), 0u);
    ASSERT_TRUE(set.Build(bytes.data(), bytes.size(), false));
    const unsigned char* pStop = nullptr;
    EXPECT_EQ(set.Find(p, &pStop), p + 4);
  }
  EXPECT_GT(nFailed, 0u);
}

// Ten thousand words of a word list in a few MB, found as their plain
// loop finds them.
TEST(LiteralSet, LargeSetsStaySmall) {
  std::mt19937 random(4242);
  std::vector<std::string> words;
  for (int i = 0; i < 10000; ++i) {
    std::string word;
    for (std::size_t n = 3 + random() % 8; word.size() < n;)
      word += static_cast<char>('a' + random() % 26);
    words.push_back(word);
  }
  const auto pSet = SetOf(words, true);
  EXPECT_FALSE(pSet->IsFingerprinted());
  EXPECT_LT(pSet->Bytes(), std::size_t{4} << 20);
  std::string text;
  for (int i = 0; i < 300; ++i) text += words[random() % words.size()].substr(1) + ' ';
  const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
  for (std::size_t nFrom = 0; nFrom < text.size(); nFrom += 1 + random() % 97) {
    const unsigned char* pStop = nullptr;
    ASSERT_EQ(pSet->Find(p + nFrom, &pStop), pSet->FindPlain(p + nFrom, &pStop)) << nFrom;
  }
}

}  // namespace
