// A program that needs no backtracking, as the automata see it. Its states
// are the byte tests (OP_CHAR, OP_ANY, OP_SET, OP_NOT_SET); between them a
// thread follows OP_JUMP, takes an OP_CALL's target before the instruction
// behind the call, ends at OP_RETURN and OP_FAIL, and passes over every
// instruction that only keeps positions, slots or old group bounds for the
// backtracker. OP_ADVANCE starts the next attempt; OP_MATCH ends one.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "pattern/allocation.h"
#include "pattern/bytes.h"
#include "pattern/control_flow.h"
#include "pattern/growable_array.h"
#include "pattern/pattern.h"

namespace pattern {
namespace automaton {

using Byte = unsigned char;

// Storage whose capacity its owner sets, so that a cache can count every
// byte it holds. Never throws; a failed Reserve leaves it unchanged.
template <typename T>
class Block {
  static_assert(std::is_trivially_copyable<T>::value, "a block moves its elements as raw bytes");

 public:
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { Free(m_pData); }

  bool Reserve(std::size_t n) {
    if (n <= m_nCapacity) return true;
    if (n > SIZE_MAX / sizeof(T)) return false;
    void* p = Reallocate(m_pData, n * sizeof(T));
    if (p == nullptr) return false;
    m_pData = static_cast<T*>(p);
    m_nCapacity = n;
    return true;
  }
  void Release() {
    Free(m_pData);
    m_pData = nullptr;
    m_nCapacity = 0;
  }
  std::size_t Capacity() const { return m_nCapacity; }
  std::size_t Bytes() const { return m_nCapacity * sizeof(T); }
  T* Data() { return m_pData; }
  const T* Data() const { return m_pData; }
  T& operator[](std::size_t i) {
    assert(i < m_nCapacity);
    return m_pData[i];
  }
  const T& operator[](std::size_t i) const {
    assert(i < m_nCapacity);
    return m_pData[i];
  }

 private:
  T* m_pData = nullptr;
  std::size_t m_nCapacity = 0;
};

// Whether a byte test consumes c: a text byte already folded where case is
// ignored, and 0 for the end of the text.
inline bool TestAccepts(const Instruction& test, Byte c) {
  switch (test.nType) {
    case OP_CHAR: return c == static_cast<Byte>(test.nArg);
    case OP_ANY: return c != 0;
    case OP_SET: return c != 0 && SetMapHolds(&test, c);
    default: return c != 0 && !SetMapHolds(&test, c);
  }
}

// A program as the automata read it: a compiled pattern's, or one derived
// from several, which lives as long as the view.
struct ProgramSource {
  const Instruction* pProgram = nullptr;
  std::size_t nCount = 0;
  std::int32_t nSlots = 0;
  std::uint32_t nGroups = 0;
  bool bFold = false;      // the text's capitals are read as their lowercase letters
  bool bAnchored = false;  // the frame's end is OP_FAIL: one attempt only
};

// What an automaton needs of one program, derived once per compile: the
// checked instructions, byte classes, and the program's edges reversed for
// the backward search.
class ProgramView {
 public:
  // False when the program cannot run as an automaton: it holds what the
  // automata do not know (a back-reference, a negation) or a pass that can
  // consume nothing, which CPattern::CanRunAsAutomaton also tells; or an
  // instruction out of place or a target outside the program; or when
  // memory runs out.
  bool Build(const ProgramSource& source);
  // pProgram, where given, is the plan's run-time program, which runs as
  // the compiled one does and stands in for it.
  bool Build(const CPattern& compiled, const GrowableArray<Instruction>* pProgram = nullptr);

  const Instruction* Program() const { return m_pProgram; }
  std::uint32_t Count() const { return m_nCount; }
  bool Folds() const { return m_bFold; }
  bool Anchored() const { return m_bAnchored; }
  std::uint32_t Groups() const { return m_nGroups; }
  // The instructions that can hold a thread: byte tests, OP_MATCH, OP_ADVANCE.
  std::uint32_t ThreadHolders() const { return m_nThreadHolders; }

  // Bytes that every byte test treats alike share a class. Class 0 is the
  // terminator alone; a capital has its lowercase letter's class where case
  // is ignored.
  const std::uint8_t* Classes() const { return m_Classes; }
  std::uint32_t ClassCount() const { return m_nClasses; }
  Byte Representative(std::uint32_t nClass) const { return m_Representatives[nClass]; }

  // The instructions from which one step that consumes nothing leads to i.
  const std::uint32_t* PredecessorsBegin(std::uint32_t i) const {
    return m_Predecessors.GetData() + m_PredecessorStart[i];
  }
  const std::uint32_t* PredecessorsEnd(std::uint32_t i) const {
    return m_Predecessors.GetData() + m_PredecessorStart[i + 1];
  }
  // The byte test whose next instruction is i, or -1.
  std::int32_t TestBefore(std::uint32_t i) const { return m_TestBefore[i]; }

  // The first instruction from i on, following OP_JUMP and passing over
  // what does nothing here, that chooses, records a bound, consumes or ends
  // a thread. Threads that meet on the way meet there too, in the same
  // order, so walks may start there.
  std::uint32_t Skip(std::uint32_t i) const { return m_Skips[i]; }
  const std::uint32_t* Skips() const { return m_Skips.GetData(); }
  const GrowableArray<std::uint32_t>& Matches() const { return m_Matches; }

  // The bytes every match consumes where that is one number, as for a
  // literal; -1 where matches can differ in length.
  std::int64_t FixedLength() const { return m_nFixedLength; }

  // Where an unanchored search may skip bytes that cannot begin a match:
  // the bytes that can, and the terminator. Off where a match can be empty
  // or most bytes can begin one.
  bool SkipsStarts() const { return m_bSkipsStarts; }
  const bool* StartBytes() const { return m_StartBytes; }
  // Where starts are skipped: the rare bytes every match holds a fixed way
  // into it, if any.
  const HeldBytes& Held() const { return m_Held; }

 private:
  bool Check(const GrowableArray<bool>& isStart);
  bool ComputeClasses();
  bool ReverseEdges();
  bool ComputeSkips();
  void ComputeStartBytes();
  void ComputeHeldBytes();
  void ComputeFixedLength();

  const Instruction* m_pProgram = nullptr;
  std::uint32_t m_nCount = 0;
  bool m_bFold = false;
  bool m_bAnchored = false;
  std::uint32_t m_nGroups = 0;
  std::uint32_t m_nThreadHolders = 0;
  std::uint8_t m_Classes[256] = {};
  Byte m_Representatives[256] = {};
  std::uint32_t m_nClasses = 0;
  GrowableArray<std::uint32_t> m_PredecessorStart;
  GrowableArray<std::uint32_t> m_Predecessors;
  GrowableArray<std::int32_t> m_TestBefore;
  GrowableArray<std::uint32_t> m_Skips;
  GrowableArray<std::uint32_t> m_Matches;
  std::int64_t m_nFixedLength = -1;
  bool m_bSkipsStarts = false;
  bool m_StartBytes[256] = {};
  HeldBytes m_Held;
};

}  // namespace automaton
}  // namespace pattern
