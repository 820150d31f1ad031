#include "pattern/scan.h"

#include <cstring>

#include "pattern/bytes.h"
#include "pattern/vector_scans.h"

#ifdef PATTERN_VECTOR_SCANS
#include "pattern/blocks_sse2.h"
#include "pattern/scan_blocks.h"
#endif

namespace pattern {
namespace {

#ifndef PATTERN_VECTOR_SCANS
bool IsLowerLetter(unsigned char c) {
  return c >= 'a' && c <= 'z';
}
#endif

}  // namespace

int ByteCommonness(unsigned char c) {
  static const char kLetters[] = "etaoinshrdlcumwfgypbvkjxqz";  // by English frequency
  if (c == ' ') return 255;
  if (IsLowerLetter(c)) return 250 - 4 * static_cast<int>(std::strchr(kLetters, c) - kLetters);
  if (c >= 'A' && c <= 'Z') return ByteCommonness(static_cast<unsigned char>(c + 'a' - 'A')) - 90;
  if (c >= '0' && c <= '9') return 150;
  if (c == '\n' || c == ',' || c == '.') return 190;
  return c < 128 ? 100 : 50;
}

void ByteSet::Prepare() {
  bMember[0] = true;
  int nFound = 0;
  int nMembers = 0;
  for (unsigned c = 1; c < 256;) {
    if (!bMember[c]) {
      ++c;
      continue;
    }
    unsigned e = c;
    while (e < 255 && bMember[e + 1]) ++e;
    if (nFound < kMaxRanges) {
      ranges[nFound][0] = static_cast<std::uint8_t>(c);
      ranges[nFound][1] = static_cast<std::uint8_t>(e);
    }
    ++nFound;
    nMembers += static_cast<int>(e - c + 1);
    c = e + 1;
  }
  nRanges = nFound <= kMaxRanges ? nFound : 0;
  nOnly = nMembers == 1 ? ranges[0][0] : -1;
  for (unsigned n = 0; n < 16; ++n) {
    lowRows[n] = highRows[n] = 0;
    for (unsigned h = 0; h < 16; ++h) {
      if (!bMember[16 * h + n]) continue;
      std::uint8_t& nRow = h < 8 ? lowRows[n] : highRows[n];
      nRow = static_cast<std::uint8_t>(nRow | 1u << (h & 7));
    }
  }
}

void Literal::Prepare() {
  nRareOffset = nRareOffset2 = 0;
  if (nLength == 1) {
    first.bMember[bytes[0]] = true;
    if (bFold && IsLowerLetter(bytes[0])) first.bMember[bytes[0] - 'a' + 'A'] = true;
    first.Prepare();
  }
  const std::size_t nLast = nLength < 16 ? nLength : 16;  // within one SSE2 block of the first
  auto commonness = [&](std::size_t i) {
    // A letter is met in both cases where case is ignored.
    return ByteCommonness(bytes[i]) + (bFold && IsLowerLetter(bytes[i]) ? 10 : 0);
  };
  for (std::size_t i = 1; i < nLast; ++i) {
    if (nRareOffset == 0 || commonness(i) < commonness(nRareOffset)) {
      nRareOffset2 = nRareOffset;
      nRareOffset = i;
    } else if (nRareOffset2 == 0 || commonness(i) < commonness(nRareOffset2)) {
      nRareOffset2 = i;
    }
  }
  // A short literal's rarest pair of bytes is still common ("th" of "the");
  // a longer one has rarer bytes to pick from, and a third test costs more
  // than the candidates it turns down.
  if (nRareOffset2 == 0 || nLength > kMaxThirdLength) nRareOffset2 = nRareOffset;
}

bool Literal::OccursAt(const unsigned char* p) const {
  for (std::size_t i = 0; i < nLength; ++i) {
    const unsigned char c = p[i];
    if (c == 0 || (bFold ? FoldCase(c) : c) != bytes[i]) return false;
  }
  return true;
}

bool Literal::OccursIn(const unsigned char* p, const unsigned char* pEnd) const {
  if (pEnd - p < static_cast<std::ptrdiff_t>(nLength)) return false;
  for (std::size_t i = 0; i < nLength; ++i)
    if ((bFold ? FoldCase(p[i]) : p[i]) != bytes[i]) return false;
  return true;
}

const unsigned char* FindInSetPlain(const ByteSet& set, const unsigned char* p) {
  while (!set.bMember[*p]) ++p;
  return p;
}

const unsigned char* FindInSetInPlain(const ByteSet& set, const unsigned char* p,
                                      const unsigned char* pEnd) {
  while (p < pEnd && !set.bMember[*p]) ++p;
  return p;
}

const unsigned char* FindLiteralPlain(const Literal& literal, const unsigned char* p,
                                      const unsigned char** ppEnd) {
  for (;; ++p) {
    if (literal.OccursAt(p)) return p;
    if (*p == 0) {
      *ppEnd = p;
      return nullptr;
    }
  }
}

const unsigned char* FindLiteralInPlain(const Literal& literal, const unsigned char* p,
                                        const unsigned char* pEnd) {
  for (; p < pEnd; ++p)
    if (literal.OccursIn(p, pEnd)) return p;
  return pEnd;
}

namespace {

// A literal of one byte, in either case where it is a letter and case is
// ignored.
const unsigned char* FindByteIn(const Literal& literal, const unsigned char* p,
                                const unsigned char* pEnd) {
  const unsigned char c = literal.bytes[0];
  const void* pFound = std::memchr(p, c, static_cast<std::size_t>(pEnd - p));
  if (literal.bFold && IsLowerLetter(c)) {
    const std::size_t nBefore = static_cast<std::size_t>(
        (pFound != nullptr ? static_cast<const unsigned char*>(pFound) : pEnd) - p);
    const void* pCapital = std::memchr(p, c - 'a' + 'A', nBefore);
    if (pCapital != nullptr) pFound = pCapital;
  }
  return pFound != nullptr ? static_cast<const unsigned char*>(pFound) : pEnd;
}

using FindInSetFn = const unsigned char* (*)(const ByteSet&, const unsigned char*);
using FindInSetInFn = const unsigned char* (*)(const ByteSet&, const unsigned char*,
                                               const unsigned char*);
using FindPairFn = const unsigned char* (*)(const Literal&, const unsigned char*,
                                            const unsigned char**);
using FindPairInFn = const unsigned char* (*)(const Literal&, const unsigned char*,
                                              const unsigned char*);

// How many bytes a scan of a set by its tables first looks up one by one.
constexpr std::ptrdiff_t kPlainLead = 16;

// A level's forms, from its scans of ranges, of any set, and of pairs; the
// one byte of a set or a literal goes to the C library, whose scans are fast
// on every processor.
template <FindInSetFn kRanges, FindInSetInFn kRangesIn, FindInSetFn kTable, FindInSetInFn kTableIn,
          FindPairFn kPair, FindPairInFn kPairIn>
struct Forms {
  static const unsigned char* FindInSet(const ByteSet& set, const unsigned char* p) {
#ifdef __GLIBC__
    if (set.nOnly >= 0)
      return reinterpret_cast<const unsigned char*>(
          strchrnul(reinterpret_cast<const char*>(p), set.nOnly));
#endif
    if (set.nRanges > 0) return kRanges(set, p);
    // A set of many ranges often holds common bytes, which the table scan,
    // dearer to begin, would stop at every few bytes; the first bytes are
    // looked up one by one. The terminator is a member.
    for (std::ptrdiff_t i = 0; i < kPlainLead; ++i, ++p)
      if (set.bMember[*p]) return p;
    return kTable(set, p);
  }
  static const unsigned char* FindInSetIn(const ByteSet& set, const unsigned char* p,
                                          const unsigned char* pEnd) {
    if (p >= pEnd) return p;
    if (set.nRanges > 0) return kRangesIn(set, p, pEnd);
    for (const unsigned char* pLead = pEnd - p > kPlainLead ? p + kPlainLead : pEnd; p < pLead; ++p)
      if (set.bMember[*p]) return p;
    return p < pEnd ? kTableIn(set, p, pEnd) : pEnd;
  }
  static const unsigned char* FindLiteral(const Literal& literal, const unsigned char* p,
                                          const unsigned char** ppEnd) {
    if (literal.nLength == 0) return p;
    if (literal.nLength == 1) {
      const unsigned char* pFound = FindInSet(literal.first, p);
      if (*pFound != 0) return pFound;
      *ppEnd = pFound;
      return nullptr;
    }
    return kPair(literal, p, ppEnd);
  }
  static const unsigned char* FindLiteralIn(const Literal& literal, const unsigned char* p,
                                            const unsigned char* pEnd) {
    if (literal.nLength == 0 || p >= pEnd) return p < pEnd ? p : pEnd;
    if (literal.nLength == 1) return FindByteIn(literal, p, pEnd);
    return kPairIn(literal, p, pEnd);
  }
  static constexpr ScanForms kForms = {FindInSet, FindInSetIn, FindLiteral, FindLiteralIn};
};

constexpr ScanForms kPlainForms = {FindInSetPlain, FindInSetInPlain, FindLiteralPlain,
                                   FindLiteralInPlain};

// Where there are no vector forms of our own.
using PortableForms = Forms<FindInSetPlain, FindInSetInPlain, FindInSetPlain, FindInSetInPlain,
                            FindLiteralPlain, FindLiteralInPlain>;

}  // namespace

#ifdef PATTERN_VECTOR_SCANS
namespace {

// The SSE2 forms, by the same templates as the wider ones.
const unsigned char* FindInRangesSse2(const ByteSet& set, const unsigned char* p) {
  return FindInRangesOf<Sse2, false>(set, p, nullptr);
}
const unsigned char* FindInRangesInSse2(const ByteSet& set, const unsigned char* p,
                                        const unsigned char* pEnd) {
  return FindInRangesOf<Sse2, true>(set, p, pEnd);
}
const unsigned char* FindPairSse2(const Literal& literal, const unsigned char* p,
                                  const unsigned char** ppEnd) {
  return FindPair<Sse2, false>(literal, p, nullptr, ppEnd);
}
const unsigned char* FindPairInSse2(const Literal& literal, const unsigned char* p,
                                    const unsigned char* pEnd) {
  const unsigned char* pStop = pEnd;
  const unsigned char* pFound = FindPair<Sse2, true>(literal, p, pEnd, &pStop);
  return pFound != nullptr ? pFound : pEnd;
}

// SSE2 has no byte shuffle, so other sets take the plain loops there.
using Sse2Forms = Forms<FindInRangesSse2, FindInRangesInSse2, FindInSetPlain, FindInSetInPlain,
                        FindPairSse2, FindPairInSse2>;
using Avx2Forms = Forms<FindInRangesAvx2, FindInRangesInAvx2, FindInTableAvx2, FindInTableInAvx2,
                        FindPairAvx2, FindPairInAvx2>;
using Avx512Forms = Forms<FindInRangesAvx512, FindInRangesInAvx512, FindInTableAvx512,
                          FindInTableInAvx512, FindPairAvx512, FindPairInAvx512>;

}  // namespace

bool HasScanLevel(ScanLevel level) {
  switch (level) {
    case ScanLevel::kPlain:
    case ScanLevel::kSse2: return true;
    case ScanLevel::kAvx2: return __builtin_cpu_supports("avx2");
    case ScanLevel::kAvx512:
      return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2");
  }
  return false;
}

const ScanForms& ScanFormsOf(ScanLevel level) {
  if (!HasScanLevel(level)) return kPlainForms;
  switch (level) {
    case ScanLevel::kPlain: return kPlainForms;
    case ScanLevel::kSse2: return Sse2Forms::kForms;
    case ScanLevel::kAvx2: return Avx2Forms::kForms;
    case ScanLevel::kAvx512: return Avx512Forms::kForms;
  }
  return kPlainForms;
}

#else

bool HasScanLevel(ScanLevel level) {
  return level == ScanLevel::kPlain;
}

const ScanForms& ScanFormsOf(ScanLevel) {
  return kPlainForms;
}

#endif

namespace {

const ScanForms& BestForms() {
  static const ScanForms& forms = []() -> const ScanForms& {
    for (ScanLevel level : {ScanLevel::kAvx512, ScanLevel::kAvx2, ScanLevel::kSse2})
      if (HasScanLevel(level)) return ScanFormsOf(level);
    return PortableForms::kForms;
  }();
  return forms;
}

}  // namespace

// Where starts are dense, the byte at p is often the one sought: it is
// looked at before a vector scan is set up.
const unsigned char* FindInSet(const ByteSet& set, const unsigned char* p) {
  return set.bMember[*p] ? p : BestForms().pfnFindInSet(set, p);
}

const unsigned char* FindInSetIn(const ByteSet& set, const unsigned char* p,
                                 const unsigned char* pEnd) {
  return p < pEnd && set.bMember[*p] ? p : BestForms().pfnFindInSetIn(set, p, pEnd);
}

const unsigned char* FindLiteral(const Literal& literal, const unsigned char* p,
                                 const unsigned char** ppEnd) {
  return BestForms().pfnFindLiteral(literal, p, ppEnd);
}

const unsigned char* FindLiteralIn(const Literal& literal, const unsigned char* p,
                                   const unsigned char* pEnd) {
  return BestForms().pfnFindLiteralIn(literal, p, pEnd);
}

}  // namespace pattern
