// The run-time plan: what searches derive, once, from the compiled
// program so that matching finds the same results sooner. The compiled
// program stays as it is; the plan holds a run-time program rewritten from
// it where no result can change, and what the matcher may skip.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pattern/growable_array.h"
#include "pattern/one_pass.h"
#include "pattern/pattern.h"
#include "pattern/scan.h"

namespace pattern {

// What the matcher knows of a record of the run-time program beyond its
// instruction: at the head of a greedy loop or '?' over one byte test, in
// the short form
//   s    OP_PUSH_POS
//   s+1  OP_CALL s+4
//   s+2  OP_POP_POS
//   s+3  OP_JUMP e
//   s+4  the test
//   f    OP_JUMP s, for a loop
// the passes run without dispatch. Where a loop is left for an OP_CHAR, a
// pass given back leaves a choice point only where the text holds that
// byte; where nothing the loop is left for can take a byte the loop
// consumes, it leaves none.
struct RecordHint {
  enum Kind : std::uint8_t { kNone, kOneByteLoop, kOneByteOptional };
  Kind nKind = kNone;
  std::int16_t nExitByte = -1;  // -1: the loop is not left for a byte test
  bool bGivesBackNothing = false;
};

struct Plan {
  GrowableArray<Instruction> program;
  GrowableArray<RecordHint> hints;  // one for each record of program

  // Attempts begin only where start holds the byte, or with a prefix, only
  // where the prefix occurs; neither for an anchored pattern.
  bool bStartScan = false;
  ByteSet start;
  Literal prefix;  // nLength 0 when matches need not begin with one
  // With the start's scan and no prefix: where every match holds one of a
  // few rare bytes nHeldOffset bytes in (0 for none), attempts begin only
  // where held holds that byte too.
  std::uint32_t nHeldOffset = 0;
  ByteSet held;
  // Bytes every match holds, which a search looks for once and ends
  // without where they do not occur; nLength 0 when there are none.
  Literal required;
  // The whole pattern is the prefix: finding it is the match.
  bool bLiteralOnly = false;
  // The head of the one-byte loop a match begins with, where an attempt that
  // fails lets the next begin behind what the loop consumed; 0 for none.
  std::uint32_t nLeadingLoop = 0;
  // Where the loop stands inside the groups a match begins with and a
  // back-reference may read them, only an attempt that fails at the loop's
  // exit, for a byte other than the one that leaves the loop, does so: the
  // loop gives back nothing, so every attempt inside what it consumed fails
  // there too.
  bool bLeadingLoopSkipsAtExitOnly = false;
  // The one-pass matcher's tables, where they serve the program: for a
  // search that makes one attempt, and for the groups of a match whose
  // start is known; onePassWhole for a match of the whole text.
  automaton::OnePass onePass;
  automaton::OnePass onePassWhole;
};

// Derives the plan from pattern's compiled program. False when memory runs
// out or the program holds what the plan does not know, and then pattern
// is matched as compiled.
bool BuildPlan(const CPattern& pattern, Plan& plan);

}  // namespace pattern
