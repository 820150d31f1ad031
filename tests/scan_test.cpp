// The scans for where attempts may begin: their fastest forms, at each level
// the processor has, find what the plain loops find, at every alignment of
// the text and its terminator.
#include "pattern/scan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace pattern;

// A text at each offset into a buffer aligned to 64 bytes, with the bytes
// around it set to what a scan must not take for the text's: members of
// the set, the literal, and terminators.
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

  static constexpr std::size_t kSize = 512;

 private:
  unsigned char* m_pBuffer;
  const unsigned char* m_pText;
};

// The forms the Find functions use, and those of every level this build
// and processor have.
struct Forms {
  const char* szName;
  ScanForms forms;
};

const std::vector<Forms>& FormsToCheck() {
  static const std::vector<Forms> all = [] {
    std::vector<Forms> forms = {{"best", {FindInSet, FindInSetIn, FindLiteral, FindLiteralIn}}};
    const struct {
      const char* szName;
      ScanLevel level;
    } levels[] = {
        {"SSE2", ScanLevel::kSse2}, {"AVX2", ScanLevel::kAvx2}, {"AVX-512", ScanLevel::kAvx512}};
    for (const auto& level : levels)
      if (HasScanLevel(level.level)) forms.push_back({level.szName, ScanFormsOf(level.level)});
    return forms;
  }();
  return all;
}

TEST(Scan, LevelsNotHadGiveThePlainLoops) {
  EXPECT_TRUE(HasScanLevel(ScanLevel::kPlain));
  // A level not had gives the plain loops, never forms the processor lacks.
  for (ScanLevel level : {ScanLevel::kSse2, ScanLevel::kAvx2, ScanLevel::kAvx512}) {
    if (!HasScanLevel(level)) {
      EXPECT_EQ(ScanFormsOf(level).pfnFindInSet, &FindInSetPlain);
    }
  }
}

TEST(Scan, SetsFindWhatThePlainLoopFinds) {
  const struct {
    const char* szMembers;
  } cases[] = {{"x"},
               {"0123456789"},
               {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
               {"AFGL"},
               {"acegikmoqsuwy\xE9\xFF"},
               // Too many ranges: by the nibble tables, a row and a bit of each.
               {"\x01\x13\x25\x37\x49\x5B\x6D\x7F\x80\x92\xA4\xB6\xC8\xDA\xEC\xFE"}};
  std::mt19937 random(31);
  for (const auto& c : cases) {
    ByteSet set;
    for (const char* p = c.szMembers; *p != 0; ++p)
      set.bMember[static_cast<unsigned char>(*p)] = true;
    set.Prepare();
    for (int nCase = 0; nCase < 300; ++nCase) {
      std::string text;
      const std::size_t nLength = random() % 200;
      for (std::size_t i = 0; i < nLength; ++i)
        text +=
            static_cast<char>(random() % 5 == 0 ? c.szMembers[random() % std::strlen(c.szMembers)]
                                                : 'a' + static_cast<char>(random() % 26));
      for (std::size_t nOffset = 0; nOffset < 64; nOffset += 1 + random() % 7) {
        const PlacedText placed(text, nOffset, static_cast<unsigned char>(c.szMembers[0]));
        for (std::size_t nFrom = 0; nFrom <= text.size(); nFrom += 1 + random() % 23) {
          const unsigned char* p = placed.Text() + nFrom;
          for (const Forms& forms : FormsToCheck()) {
            ASSERT_EQ(forms.forms.pfnFindInSet(set, p), FindInSetPlain(set, p))
                << forms.szName << " members «" << c.szMembers << "» text «" << text << "» from "
                << nFrom;
            // Bounded, the bytes from the end on, members among them, are
            // not the text's.
            for (std::size_t nTo = nFrom; nTo <= text.size(); nTo += 1 + random() % 29) {
              const unsigned char* pEnd = placed.Text() + nTo;
              ASSERT_EQ(forms.forms.pfnFindInSetIn(set, p, pEnd), FindInSetInPlain(set, p, pEnd))
                  << forms.szName << " members «" << c.szMembers << "» text «" << text << "» from "
                  << nFrom << " to " << nTo;
            }
          }
        }
      }
    }
  }
}

Literal LiteralOf(const char* szBytes, bool bFold) {
  Literal literal;
  literal.nLength = std::strlen(szBytes);
  std::memcpy(literal.bytes, szBytes, literal.nLength);
  literal.bFold = bFold;
  literal.Prepare();
  return literal;
}

// The literal, whole or cut short; where case is ignored, with bit 5 of
// some bytes flipped: a letter's other case, or for another byte one that
// must not match ('@' and '`').
std::string PieceOf(const Literal& literal, std::mt19937& random) {
  std::string piece(reinterpret_cast<const char*>(literal.bytes), random() % (literal.nLength + 1));
  for (char& ch : piece)
    if (literal.bFold && random() % 2 == 0) ch = static_cast<char>(ch ^ 0x20);
  return piece;
}

TEST(Scan, LiteralsFindWhatThePlainLoopFinds) {
  const struct {
    const char* szLiteral;
    bool bFold;
  } cases[] = {{"the", false},      {"adversely", false},
               {"software", true},  {"ab", false},
               {"a", false},        {"q", true},
               {"{ab}", false},     {"xxxxxxxxxxxxxxxxxxxxy", false},
               {"\xE9\xE9", false}, {"a@b", true},
               {"@1-x_y", true}};
  std::mt19937 random(57);
  for (const auto& c : cases) {
    const Literal literal = LiteralOf(c.szLiteral, c.bFold);
    for (int nCase = 0; nCase < 300; ++nCase) {
      std::string text;
      while (text.size() < random() % 200)
        text += PieceOf(literal, random) + static_cast<char>('a' + random() % 26);
      for (std::size_t nOffset = 0; nOffset < 64; nOffset += 1 + random() % 7) {
        const PlacedText placed(text, nOffset, literal.bytes[0]);
        for (std::size_t nFrom = 0; nFrom <= text.size(); nFrom += 1 + random() % 23) {
          const unsigned char* p = placed.Text() + nFrom;
          const unsigned char* pPlainEnd = nullptr;
          const unsigned char* pPlainFound = FindLiteralPlain(literal, p, &pPlainEnd);
          for (const Forms& forms : FormsToCheck()) {
            const unsigned char* pEnd = nullptr;
            const unsigned char* pFound = forms.forms.pfnFindLiteral(literal, p, &pEnd);
            ASSERT_EQ(pFound, pPlainFound) << forms.szName << " literal «" << c.szLiteral
                                           << "» text «" << text << "» from " << nFrom;
            if (pFound == nullptr) {
              ASSERT_EQ(pEnd, pPlainEnd) << forms.szName;
            }
          }
        }
      }
    }
  }
}

// Within a buffer's bounds, with NUL bytes among the others and every end
// at every alignment, the bounded scan finds what the plain loop finds.
TEST(Scan, LiteralsWithinBoundsFindWhatThePlainLoopFinds) {
  const struct {
    const char* szLiteral;
    bool bFold;
  } cases[] = {{"the", false}, {"ing", true},        {"q", false},  {"Q", false},
               {"x", true},    {"adversely", false}, {"a@b", true}, {"software!", true}};
  std::mt19937 random(91);
  for (const auto& c : cases) {
    const Literal literal = LiteralOf(c.szLiteral, c.bFold);
    for (int nCase = 0; nCase < 200; ++nCase) {
      std::string text;
      while (text.size() < 150)
        text += PieceOf(literal, random) +
                (random() % 4 == 0 ? '\0' : static_cast<char>('a' + random() % 26));
      const std::size_t nOffset = random() % 64;
      const PlacedText placed(text, nOffset, literal.bytes[0]);
      for (std::size_t nFrom = 0; nFrom < text.size(); nFrom += 1 + random() % 19) {
        for (std::size_t nTo = nFrom; nTo <= text.size(); nTo += 1 + random() % 13) {
          const unsigned char* p = placed.Text() + nFrom;
          const unsigned char* pEnd = placed.Text() + nTo;
          for (const Forms& forms : FormsToCheck())
            ASSERT_EQ(forms.forms.pfnFindLiteralIn(literal, p, pEnd),
                      FindLiteralInPlain(literal, p, pEnd))
                << forms.szName << " literal «" << c.szLiteral << "» from " << nFrom << " to "
                << nTo;
        }
      }
    }
  }
}

}  // namespace
