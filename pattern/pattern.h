// The compiled pattern: a flat list of instructions for a small
// backtracking machine, the compiler that builds it from the pattern
// dialect, and the matcher that runs it over a NUL-terminated text.
#pragma once

#include <cstdint>

#include "pattern/export.h"
#include "pattern/growable_array.h"

namespace pattern {

class CMatchContext;
class MatchStack;

using Bool32 = std::int32_t;

// What an instruction's nArg holds.
enum OperandKind : std::uint8_t {
  OPERAND_NONE,
  OPERAND_BYTE,    // a byte value, 0 to 255
  OPERAND_TARGET,  // an instruction index
  OPERAND_GROUP,   // a capture group number
  OPERAND_SLOT,    // a memory slot number
};

// The instruction set, one line each: number, name, operand, effect.
// "Fail" pops the top stack entry and continues at the index it holds.
// The numbers 7 to 12, 18, 19 and everything above 32 are reserved.
#define PATTERN_INSTRUCTIONS(X)                                                       \
  X(0, OP_NOP, OPERAND_NONE, "nothing")                                               \
  X(1, OP_GROUP_START, OPERAND_GROUP, "group n's szStart := position")                \
  X(2, OP_GROUP_END, OPERAND_GROUP, "group n's szEnd := position")                    \
  X(3, OP_CHAR, OPERAND_BYTE, "consumes byte n (0 is the terminator), else fails")    \
  X(4, OP_ANY, OPERAND_NONE, "consumes any byte but the terminator, else fails")      \
  X(5, OP_SET, OPERAND_NONE, "consumes a byte whose bit is set in the map behind")    \
  X(6, OP_NOT_SET, OPERAND_NONE, "consumes a byte whose bit is clear in the map")     \
  X(13, OP_JUMP, OPERAND_TARGET, "continues at n")                                    \
  X(14, OP_PUSH_POS, OPERAND_NONE, "pushes the position")                             \
  X(15, OP_POP_POS, OPERAND_NONE, "position := pop")                                  \
  X(16, OP_CALL, OPERAND_TARGET, "pushes ip + 1, continues at n: a choice point")     \
  X(17, OP_RETURN, OPERAND_NONE, "fails")                                             \
  X(20, OP_PUSH_SLOT, OPERAND_SLOT, "pushes slot n")                                  \
  X(21, OP_POP_SLOT, OPERAND_SLOT, "slot n := pop")                                   \
  X(22, OP_SAVE_POS, OPERAND_SLOT, "slot n := position")                              \
  X(23, OP_SAVE_DEPTH, OPERAND_SLOT, "slot n := stack depth")                         \
  X(24, OP_LOAD_POS, OPERAND_SLOT, "position := slot n")                              \
  X(25, OP_LOAD_DEPTH, OPERAND_SLOT, "stack depth := slot n, dropping what is above") \
  X(26, OP_FAIL_IF_SAME, OPERAND_SLOT, "fails when slot n equals the position")       \
  X(27, OP_BACKREF, OPERAND_GROUP, "consumes the text group n matched, else fails")   \
  X(28, OP_FAIL, OPERAND_NONE, "ends the match with no match")                        \
  X(29, OP_ADVANCE, OPERAND_NONE, "starts the next attempt one byte further on")      \
  X(30, OP_MATCH, OPERAND_NONE, "ends the match successfully")                        \
  X(31, OP_PUSH_GROUP, OPERAND_GROUP, "pushes group n's szStart, then its szEnd")     \
  X(32, OP_POP_GROUP, OPERAND_GROUP, "group n's szEnd := pop, then szStart := pop")

enum InstructionType : std::uint32_t {
#define PATTERN_ENUM_ENTRY(number, name, operand, effect) name = number,
  PATTERN_INSTRUCTIONS(PATTERN_ENUM_ENTRY)
#undef PATTERN_ENUM_ENTRY
};

// The records behind OP_SET and OP_NOT_SET that hold the set's 256-bit map.
constexpr int kSetMapRecords = 4;

struct InstructionInfo {
  const char* szName;
  OperandKind nOperand;
  const char* szEffect;
};

// The table entry for an instruction type, or null for a reserved number.
PATTERN_EXPORT const InstructionInfo* GetInstructionInfo(std::uint32_t nType);

// What nArg holds for an instruction type; nothing for a reserved number.
inline OperandKind GetOperandKind(std::uint32_t nType) {
  switch (nType) {
#define PATTERN_OPERAND_CASE(number, name, operand, effect) \
  case number:                                              \
    return operand;
    PATTERN_INSTRUCTIONS(PATTERN_OPERAND_CASE)
#undef PATTERN_OPERAND_CASE
    default:
      return OPERAND_NONE;
  }
}

struct Instruction {
  std::uint32_t nType;
  std::int32_t nArg;
};
static_assert(sizeof(Instruction) == 8, "a set's map fills exactly four records");

enum ParseError : std::int32_t {
  PARSE_OK = 0,
  PARSE_OUT_OF_MEMORY = 1,
  PARSE_BRACE_EXPECTED = 2,
  PARSE_PAREN_EXPECTED = 3,
  PARSE_BRACKET_EXPECTED = 4,
  PARSE_UNEXPECTED = 5,
  PARSE_EMPTY_SET = 6,
  PARSE_BAD_GROUP = 7,
  PARSE_BAD_RANGE = 8,
  PARSE_EMPTY_REPEAT = 9,
  PARSE_BAD_INPUT = 10,
  PARSE_TOO_DEEP = 11,
};

// The PARSE_ name of a code, and a sentence that says what it means.
PATTERN_EXPORT const char* GetParseErrorName(std::int32_t nError);
PATTERN_EXPORT const char* DescribeParseError(std::int32_t nError);

// Threads may Match with one at once, each with its own context; Parse and Reset need it alone.
class PATTERN_EXPORT CPattern {
 public:
  CPattern() = default;
  CPattern(const CPattern&) = delete;
  CPattern& operator=(const CPattern&) = delete;

  // Compiles szRE. With bCaseSensitive false, the letters A to Z match
  // either case. Returns PARSE_OK or the first error, also kept in
  // m_nLastError. A failed compile leaves a program that must not be matched.
  ParseError Parse(const char* szRE, Bool32 bCaseSensitive);

  // Runs the program over the NUL-terminated szIn, leftmost first. On
  // return, pContext holds the match and group bounds and why the call
  // returned what it did; *ppszEnd, when given, where matching stopped.
  Bool32 Match(const char* szIn, CMatchContext* pContext, const char** ppszEnd = nullptr) const;

  // Moves every bound recorded in pContext from szNew to the same offset
  // in szOrig.
  void Rebase(CMatchContext* pContext, const char* szOrig, const char* szNew) const;

  // Back to the state of a new pattern, with the program's storage freed.
  void Reset();

  // Whether matching may remember failed searches, which makes it linear
  // in the text: no back-references, no negation under a quantifier, no
  // group inside a negation, no greedy '?' over what can match empty.
  bool IsMemoizable() const { return QualifiesForMemos(); }

  // The map byte nByte (0 to 31) of the set instruction at nSet.
  std::uint8_t GetSetMapByte(std::size_t nSet, unsigned nByte) const;

  ParseError m_nLastError = PARSE_OK;
  GrowableArray<Instruction> m_Instructions;
  std::uint32_t m_nGroups = 0;
  std::int32_t m_nSlots = 0;
  Bool32 m_bCaseSensitive = 1;

  // Settings, kept across Parse and Reset.
  // Groups, parentheses and negations nested deeper than this fail with
  // PARSE_TOO_DEEP; the abbreviations' own bodies do not count.
  std::uint32_t m_nMaxDepth = 1000;
  // Compiling that would hold more than this many records at once fails
  // with PARSE_OUT_OF_MEMORY (PARSE_UNEXPECTED inside an abbreviation's body).
  std::size_t m_nMaxInstructions = std::size_t{16} * 1024 * 1024;
  // Compiles a quantified or alternated operand again from its text
  // instead of copying its records. The program is the same; the time
  // doubles with every level of nesting. For cross-checking only.
  bool m_bReparseOperands = false;

 private:
  struct MatchState;
  template <bool kFold>
  Bool32 Run(const char* szIn, CMatchContext& context, const char** ppszEnd) const;
  template <bool kFold, bool kMemo, bool kLimited>
  bool Loop(MatchState& state, CMatchContext& context, MatchStack& stack) const;
  Bool32 Finish(const MatchState& state, CMatchContext& context, const MatchStack& stack,
                const char** ppszEnd) const;
  const unsigned char* NextCandidate(const unsigned char* p) const;
  std::uint64_t* StartMemo(CMatchContext& context, const unsigned char* pText,
                           std::size_t& nPositions) const;
  void ComputeStartFilter();
  bool QualifiesForMemos() const;
  // Numbers the memo points, the targets of OP_JUMP outside negations'
  // operands, from 0 in memoPointOf, one entry per record and -1 where
  // there is none. Returns how many there are, or -1 without the memory.
  std::int32_t NumberMemoPoints(GrowableArray<std::int32_t>& memoPointOf) const;
  void ComputeFastLoops();

  // The compiler's checkpoint: rolling back truncates the program.
  struct ParseState {
    std::int32_t nInstructions;
    std::uint32_t nGroups;
    std::int32_t nSlots;
  };

  ParseState SaveState() const;
  void RestoreState(const ParseState& state);

  // Adds n records, failing with PARSE_OUT_OF_MEMORY past the cap.
  bool Grow(std::int32_t n) {
    const std::size_t nCount = m_Instructions.GetCount() + static_cast<std::size_t>(n);
    if (nCount > m_Instructions.GetCapacity() || nCount > m_nMaxInstructions) return GrowSlowly(n);
    m_Instructions.SetCount(nCount);
    return true;
  }
  bool GrowSlowly(std::int32_t n);
  bool InsertAlternationHead(std::int32_t r);
  void RelocateRecords(std::int32_t nFrom, std::int32_t nTo, std::int32_t nCount,
                       std::int32_t nTargetShift, std::int32_t nSlotShift);
  std::int32_t Emit(std::uint32_t nType);
  std::int32_t Emit(std::uint32_t nType, std::int32_t nArg);
  std::int32_t EmitWithSlot(std::uint32_t nType);
  std::int32_t ReserveSlots(std::int32_t n);
  std::int32_t Count() const { return static_cast<std::int32_t>(m_Instructions.GetCount()); }
  void SetArg(std::int32_t nIndex, std::int32_t nArg) { m_Instructions[nIndex].nArg = nArg; }
  bool Failed() const { return m_nLastError != PARSE_OK; }
  std::int32_t Fail(ParseError nError);

  static bool PeekToken(const char* sz, char ch) { return *sz == ch; }
  static bool MatchToken(const char*& sz, char ch);

  // Each step returns the index of its first instruction, or -1: with
  // m_nLastError set when compiling failed, otherwise because the text at
  // the cursor does not begin such a construct.
  std::int32_t ParseSequence(const char*& sz, bool& bEmpty);
  std::int32_t ParseAlternation(const char*& sz, bool& bEmpty);
  std::int32_t ParseRepeat(const char*& sz, bool& bEmpty);
  // A quantifier's operand as its first compilation left it.
  struct CompiledOperand {
    std::int32_t nFirst;   // index of its first record
    std::int32_t nLength;  // records
    std::int32_t nFirstSlot;
    std::int32_t nSlots;  // slots it took
    std::uint32_t nGroupsAfter;
  };
  std::int32_t ParseGreedyRepeat(const char*& sz, const CompiledOperand& operand, bool bLoop);
  std::int32_t ParseLazyLoop(const char*& sz, const CompiledOperand& operand);
  std::int32_t ParseLazyOptional(const char*& sz, const CompiledOperand& operand);
  std::int32_t PlaceOperand(const char*& sz, const CompiledOperand& operand, bool bLoop);
  std::int32_t ParseAtom(const char*& sz, bool& bEmpty);
  std::int32_t ParseGroupContents(const char*& sz, bool& bEmpty, char chClose,
                                  ParseError nUnclosed);
  std::int32_t ParseCapture(const char*& sz, bool& bEmpty);
  std::int32_t ParseParens(const char*& sz, bool& bEmpty);
  std::int32_t ParseNot(const char*& sz, bool& bEmpty);
  std::int32_t ParseBackReference(const char*& sz, bool& bEmpty);
  std::int32_t ParseSet(const char*& sz, bool& bEmpty);
  std::int32_t ParseSetBody(const char*& sz, Bool32 bNot);
  std::int32_t ParseSetItem(const char*& sz, unsigned& chStart, unsigned& chEnd);
  std::int32_t ParseAbbreviation(const char*& sz, bool& bEmpty);

  void SetMapBit(std::int32_t nSet, unsigned chValue);

  // Counts the nesting of groups, parentheses and negations. Leaving the
  // scope, on success or not, steps back out.
  class NestingScope {
   public:
    explicit NestingScope(CPattern& pattern);
    ~NestingScope();
    bool TooDeep() const { return m_bTooDeep; }

   private:
    CPattern& m_Pattern;
    bool m_bCounted;
    bool m_bTooDeep;
  };

  std::uint32_t m_nDepth = 0;
  bool m_bInAbbreviation = false;
  // A negation's operand took a group number: a failed attempt can then
  // leave group bounds behind, so every start position must be tried.
  bool m_bGroupInNegation = false;

  // Where an unanchored match must begin with one of a few bytes, attempts
  // start only at those: at m_nStartByte when it is the only one, else
  // where m_StartBytes holds the byte (and the terminator, to stop a scan).
  bool m_bStartFilter = false;
  int m_nStartByte = -1;
  bool m_StartBytes[256] = {};

  // What decides whether a failed search from an instruction and position
  // can only fail again, so that the matcher may remember and prune it.
  bool m_bHasBackReference = false;
  bool m_bOptionalOverEmpty = false;  // a greedy '?' whose operand can match empty
  bool m_bNegationInRepeat = false;
  std::uint32_t m_nNegations = 0;
  bool m_bHasGreedyLoop = false;

  // For the head of a greedy loop whose passes each consume one byte, the
  // distance to that byte's test; 0 for every other instruction. Empty when
  // it could not be had, and then no loop runs the fast way.
  GrowableArray<std::uint8_t> m_FastLoops;
};

}  // namespace pattern
