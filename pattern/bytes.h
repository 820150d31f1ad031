// Byte helpers the compiler and the matcher share: the case folding of the
// letters A to Z, and the bit of a byte in a set's map.
#pragma once

#include "pattern/pattern.h"

namespace pattern {

// The "C" locale's lowercasing: A to Z become a to z, every other byte stays.
inline unsigned char FoldCase(unsigned char c) {
  return static_cast<unsigned char>(static_cast<unsigned>(c - 'A') < 26u ? c + ('a' - 'A') : c);
}

// Map byte nByte (0 to 31) of the set instruction at pSet: byte nByte % 8
// of record nByte / 8 behind it, read through the record's own bytes.
inline const unsigned char* SetMapByte(const Instruction* pSet, unsigned nByte) {
  return reinterpret_cast<const unsigned char*>(pSet + 1 + (nByte >> 3)) + (nByte & 7);
}
inline unsigned char* SetMapByte(Instruction* pSet, unsigned nByte) {
  return reinterpret_cast<unsigned char*>(pSet + 1 + (nByte >> 3)) + (nByte & 7);
}

// Whether byte c's bit, bit c % 8 of map byte c / 8, is set.
inline bool SetMapHolds(const Instruction* pSet, unsigned char c) {
  return (*SetMapByte(pSet, c >> 3u) >> (c & 7u)) & 1u;
}

}  // namespace pattern
