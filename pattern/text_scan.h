// The scans over a text that ends at its first NUL or, where pEnd is not
// null, at pEnd, whichever comes first: nothing at or past pEnd is read.
#pragma once

#include <cstddef>
#include <cstring>

#include "pattern/scan.h"

namespace pattern {

// The first occurrence of the literal from p on; null where there is none,
// with the text's end in *ppStop.
inline const unsigned char* FindInText(const Literal& literal, const unsigned char* p,
                                       const unsigned char* pEnd, const unsigned char** ppStop) {
  if (pEnd == nullptr) return FindLiteral(literal, p, ppStop);
  const unsigned char* const pFound = FindLiteralIn(literal, p, pEnd);
  // The scan took a NUL for a byte like others; one before the literal
  // ends the text there. A search reads each stretch once.
  const void* const pNul = std::memchr(p, 0, static_cast<std::size_t>(pFound - p));
  if (pNul != nullptr || pFound == pEnd) {
    *ppStop = pNul != nullptr ? static_cast<const unsigned char*>(pNul) : pEnd;
    return nullptr;
  }
  return pFound;
}

// The first position from p on whose byte is in the set, or the text's end.
inline const unsigned char* FindInText(const ByteSet& set, const unsigned char* p,
                                       const unsigned char* pEnd) {
  return pEnd == nullptr ? FindInSet(set, p) : FindInSetIn(set, p, pEnd);
}

// The first position from p on whose byte is in start and whose byte
// nOffset further on is in held, or the text's end: where a match may
// begin when every match holds one of held's bytes nOffset bytes in. No
// match begins within nOffset bytes of the end, and held, which holds the
// terminator, ends its scan at the end.
inline const unsigned char* FindHeldStart(const ByteSet& start, const ByteSet& held,
                                          std::size_t nOffset, const unsigned char* p,
                                          const unsigned char* pEnd) {
  for (std::size_t k = 0; k < nOffset; ++k)
    if (p + k == pEnd || p[k] == 0) return p + k;
  for (const unsigned char* pHeld = p + nOffset;; ++pHeld) {
    pHeld = FindInText(held, pHeld, pEnd);
    if (pHeld == pEnd || *pHeld == 0) return pHeld;
    if (start.bMember[pHeld[-static_cast<std::ptrdiff_t>(nOffset)]]) return pHeld - nOffset;
  }
}

// The byte at p, the text's end reading as the terminator.
inline unsigned char ByteOf(const unsigned char* p, const unsigned char* pEnd) {
  return pEnd != nullptr && p >= pEnd ? 0 : *p;
}

}  // namespace pattern
