// The compiler's templates: the records of each, and the offsets inside
// them, named once for the code that emits them and for every reader that
// recognises one in a program. Offsets count from the template's first
// record; a tail's offsets count from the first record behind its operand.
// A target that is not known when the records are made is 0, for the
// emitter to set.
#pragma once

#include <array>
#include <cstdint>

#include "pattern/pattern.h"

namespace pattern {

template <std::size_t kCount>
using Records = std::array<Instruction, kCount>;

// A template's records, of any count, as the emitters take them.
struct RecordSpan {
  template <std::size_t kCount>
  RecordSpan(const Records<kCount>& records) : pRecords(records.data()), nCount(kCount) {}
  const Instruction* pRecords;
  std::size_t nCount;
};

// The frame of every program.
namespace frame {
constexpr std::int32_t kCall = 0;  // OP_CALL 2: every attempt's first entry
constexpr std::int32_t kEnd = 1;   // OP_FAIL when anchored, else OP_ADVANCE
constexpr std::int32_t kBody = 2;
}  // namespace frame

// X|Y: the head in front of X, the jump over Y behind it.
namespace alternation {
constexpr std::int32_t kPushPos = 0;
constexpr std::int32_t kCall = 1;     // tries X first
constexpr std::int32_t kPopPos = 2;   // X, or what followed, failed
constexpr std::int32_t kToRight = 3;  // OP_JUMP to Y
constexpr std::int32_t kLeft = 4;     // X; also the head's length
// The jump to Y is set once Y's place is known.
inline Records<4> Head(std::int32_t r) {
  return {{{OP_PUSH_POS, 0}, {OP_CALL, r + kLeft}, {OP_POP_POS, 0}, {OP_JUMP, 0}}};
}
}  // namespace alternation

// X* and X? (X+ is X followed by X*).
namespace greedy {
constexpr std::int32_t kPushSlot = 0;
constexpr std::int32_t kSavePos = 1;
constexpr std::int32_t kPushPos = 2;
constexpr std::int32_t kCall = 3;    // tries one more pass
constexpr std::int32_t kPopPos = 4;  // the way back when a pass fails
constexpr std::int32_t kPopSlot = 5;
constexpr std::int32_t kExit = 6;  // OP_JUMP out of the loop
constexpr std::int32_t kBody = 7;
// Behind X:
constexpr std::int32_t kFailIfSame = 0;
constexpr std::int32_t kBackEdge = 1;  // OP_JUMP to the head; X? has none
inline Records<7> Head(std::int32_t s, std::int32_t k) {
  return {{{OP_PUSH_SLOT, k},
           {OP_SAVE_POS, k},
           {OP_PUSH_POS, 0},
           {OP_CALL, s + kBody},
           {OP_POP_POS, 0},
           {OP_POP_SLOT, k},
           {OP_JUMP, 0}}};
}
inline Records<2> LoopTail(std::int32_t s, std::int32_t k) {
  return {{{OP_FAIL_IF_SAME, k}, {OP_JUMP, s}}};
}
inline Records<1> OptionalTail(std::int32_t k) {
  return {{{OP_FAIL_IF_SAME, k}}};
}
}  // namespace greedy

// The run-time program's X* and X? where every pass consumes a byte: no
// slot, and no OP_FAIL_IF_SAME.
namespace short_loop {
constexpr std::int32_t kPushPos = 0;
constexpr std::int32_t kCall = 1;    // tries one more pass
constexpr std::int32_t kPopPos = 2;  // the way back when a pass fails
constexpr std::int32_t kExit = 3;    // OP_JUMP out of the loop
constexpr std::int32_t kBody = 4;
// Behind X, for a loop:
constexpr std::int32_t kBackEdge = 0;
inline Records<4> Head(std::int32_t s) {
  return {{{OP_PUSH_POS, 0}, {OP_CALL, s + kBody}, {OP_POP_POS, 0}, {OP_JUMP, 0}}};
}
inline Records<1> BackEdge(std::int32_t s) {
  return {{{OP_JUMP, s}}};
}
}  // namespace short_loop

// X*? (X+? is X followed by X*?).
namespace lazy_loop {
constexpr std::int32_t kPushSlot = 0;
constexpr std::int32_t kSavePos = 1;
constexpr std::int32_t kPushPos = 2;
constexpr std::int32_t kCallRest = 3;  // first tries what follows the loop
constexpr std::int32_t kPopPos = 4;
constexpr std::int32_t kCallPass = 5;  // then one more pass
constexpr std::int32_t kPopSlot = 6;
constexpr std::int32_t kReturn = 7;
constexpr std::int32_t kBody = 8;
// Behind X:
constexpr std::int32_t kFailIfSame = 0;
constexpr std::int32_t kBackEdge = 1;
inline Records<8> Head(std::int32_t s, std::int32_t k) {
  return {{{OP_PUSH_SLOT, k},
           {OP_SAVE_POS, k},
           {OP_PUSH_POS, 0},
           {OP_CALL, 0},
           {OP_POP_POS, 0},
           {OP_CALL, s + kBody},
           {OP_POP_SLOT, k},
           {OP_RETURN, 0}}};
}
inline Records<2> Tail(std::int32_t s, std::int32_t k) {
  return {{{OP_FAIL_IF_SAME, k}, {OP_JUMP, s}}};
}
}  // namespace lazy_loop

// X??
namespace lazy_optional {
constexpr std::int32_t kPushPos = 0;
constexpr std::int32_t kCallRest = 1;  // first tries what follows
constexpr std::int32_t kPopPos = 2;
constexpr std::int32_t kBody = 3;
inline Records<3> Head() {
  return {{{OP_PUSH_POS, 0}, {OP_CALL, 0}, {OP_POP_POS, 0}}};
}
}  // namespace lazy_optional

// {X}; OP_GROUP_END stands behind X.
namespace capture {
constexpr std::int32_t kPushGroup = 0;
constexpr std::int32_t kGroupStart = 1;
constexpr std::int32_t kCall = 2;
constexpr std::int32_t kPopGroup = 3;  // the way back: old bounds
constexpr std::int32_t kReturn = 4;
constexpr std::int32_t kBody = 5;
inline Records<5> Head(std::int32_t n, std::int32_t g) {
  return {{{OP_PUSH_GROUP, g},
           {OP_GROUP_START, g},
           {OP_CALL, n + kBody},
           {OP_POP_GROUP, g},
           {OP_RETURN, 0}}};
}
inline Records<1> Tail(std::int32_t g) {
  return {{{OP_GROUP_END, g}}};
}
}  // namespace capture

// (X)
namespace parens {
constexpr std::int32_t kCall = 0;
constexpr std::int32_t kReturn = 1;  // the way back passes the failure on
constexpr std::int32_t kBody = 2;
inline Records<2> Head(std::int32_t n) {
  return {{{OP_CALL, n + kBody}, {OP_RETURN, 0}}};
}
}  // namespace parens

// !X
namespace negation {
constexpr std::int32_t kSavePos = 0;
constexpr std::int32_t kSaveDepth = 1;
constexpr std::int32_t kCall = 2;
constexpr std::int32_t kLoadPos = 3;  // X failed: the negation holds
constexpr std::int32_t kLoadDepth = 4;
constexpr std::int32_t kExit = 5;  // OP_JUMP behind the construct
constexpr std::int32_t kOperand = 6;
// Behind X, which matched: cut and fail.
constexpr std::int32_t kCutPos = 0;
constexpr std::int32_t kCutDepth = 1;
constexpr std::int32_t kReturn = 2;
constexpr std::int32_t kTail = 3;  // the tail's length
inline Records<6> Head(std::int32_t n, std::int32_t s) {
  return {{{OP_SAVE_POS, s},
           {OP_SAVE_DEPTH, s + 1},
           {OP_CALL, n + kOperand},
           {OP_LOAD_POS, s},
           {OP_LOAD_DEPTH, s + 1},
           {OP_JUMP, 0}}};
}
inline Records<kTail> Tail(std::int32_t s) {
  return {{{OP_LOAD_POS, s}, {OP_LOAD_DEPTH, s + 1}, {OP_RETURN, 0}}};
}
}  // namespace negation

}  // namespace pattern
