// Scans over a NUL-terminated text for where an attempt may begin: the
// first byte of a set, or the first occurrence of a literal. Both stop at
// the terminator. Vector forms read only aligned blocks that hold a byte of
// the text, chosen at run time (AVX-512, AVX2, else SSE2); a plain loop
// serves other processors and sanitizer builds, and is what the vector forms
// must equal.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pattern {

// A set of bytes, the terminator always among them so that a scan stops.
struct ByteSet {
  bool bMember[256] = {};
  // The members as ranges of byte values, for the vector test; 0 ranges
  // when there are too many, and then the test is a table lookup.
  static constexpr int kMaxRanges = 4;
  int nRanges = 0;
  std::uint8_t ranges[kMaxRanges][2] = {};
  int nOnly = -1;  // the one member other than the terminator, if there is one
  // The members by nibbles, for the vector test of any set: row n of
  // lowRows has bit h set when the byte 16 h + n is a member, for h below
  // 8; highRows the same for h from 8 on, in bit h - 8.
  std::uint8_t lowRows[16] = {};
  std::uint8_t highRows[16] = {};

  // Fills the vector forms from bMember; call after changing it.
  void Prepare();
};

// The first position from p on whose byte is in the set; the plain loop is
// the oracle of the fastest form.
const unsigned char* FindInSet(const ByteSet& set, const unsigned char* p);
const unsigned char* FindInSetPlain(const ByteSet& set, const unsigned char* p);

// The first position in [p, pEnd) whose byte is in the set, or pEnd; the
// bytes from pEnd on are not read.
const unsigned char* FindInSetIn(const ByteSet& set, const unsigned char* p,
                                 const unsigned char* pEnd);
const unsigned char* FindInSetInPlain(const ByteSet& set, const unsigned char* p,
                                      const unsigned char* pEnd);

// How often a byte turns up in ordinary text, roughly: higher is commoner.
int ByteCommonness(unsigned char c);

// Bytes to find in a text, compared with case ignored for A to Z when
// bFold is set (the bytes are then lowercase).
struct Literal {
  static constexpr std::size_t kMaxLength = 64;
  unsigned char bytes[kMaxLength] = {};
  std::size_t nLength = 0;
  bool bFold = false;
  // The offset of the byte, other than the first, that is least likely to
  // occur in text, and for a literal of up to kMaxThirdLength bytes, of the
  // next least likely (else the same); the scan looks for them and the first
  // byte together.
  static constexpr std::size_t kMaxThirdLength = 4;
  std::size_t nRareOffset = 0;
  std::size_t nRareOffset2 = 0;
  ByteSet first;  // the first byte in either case, for a literal of one byte

  void Prepare();
  // Whether the literal occurs at p, reading no further than its first
  // difference or the terminator; or with OccursIn, than pEnd, before which
  // any byte may stand.
  bool OccursAt(const unsigned char* p) const;
  bool OccursIn(const unsigned char* p, const unsigned char* pEnd) const;
};

// The first position from p on where the literal occurs, or null when it
// does not occur before the terminator, which *ppEnd then receives.
const unsigned char* FindLiteral(const Literal& literal, const unsigned char* p,
                                 const unsigned char** ppEnd);
const unsigned char* FindLiteralPlain(const Literal& literal, const unsigned char* p,
                                      const unsigned char** ppEnd);

// The first position in [p, pEnd) where the literal occurs whole before
// pEnd, or pEnd; NUL bytes are bytes like others, and nothing at or past
// pEnd is taken for the text's.
const unsigned char* FindLiteralIn(const Literal& literal, const unsigned char* p,
                                   const unsigned char* pEnd);
const unsigned char* FindLiteralInPlain(const Literal& literal, const unsigned char* p,
                                        const unsigned char* pEnd);

// The instruction sets the fastest forms come in. The Find functions above
// use the best one the processor has; the tests hold each to the plain loops.
enum class ScanLevel { kPlain, kSse2, kAvx2, kAvx512 };

struct ScanForms {
  const unsigned char* (*pfnFindInSet)(const ByteSet&, const unsigned char*);
  const unsigned char* (*pfnFindInSetIn)(const ByteSet&, const unsigned char*,
                                         const unsigned char*);
  const unsigned char* (*pfnFindLiteral)(const Literal&, const unsigned char*,
                                         const unsigned char**);
  const unsigned char* (*pfnFindLiteralIn)(const Literal&, const unsigned char*,
                                           const unsigned char*);
};

// Whether this build and this processor have the level's forms.
bool HasScanLevel(ScanLevel level);
// The level's forms, or the plain loops where it is not had.
const ScanForms& ScanFormsOf(ScanLevel level);

}  // namespace pattern
