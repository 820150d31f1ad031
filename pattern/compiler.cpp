// The compiler: a recursive-descent parser that emits instructions straight
// into the program while it reads the pattern, with no syntax tree. Where
// code must stand in front of an operand, a step compiles the operand,
// looks at what follows, and moves or copies the operand's records behind
// that code; with m_bReparseOperands it rolls the program back and
// compiles the operand's text again instead.
//
// The templates above each step show what it emits, indexed from the
// step's first instruction; e is the index behind the construct. Their
// offsets are named in templates.h.

#include "pattern/compiler.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "pattern/abbreviations.h"
#include "pattern/allocation.h"
#include "pattern/bytes.h"
#include "pattern/pattern.h"
#include "pattern/templates.h"

namespace pattern {
namespace {

bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

unsigned char ByteAt(const char* sz) {
  return static_cast<unsigned char>(*sz);
}

enum Quantifier { QUANTIFIER_STAR, QUANTIFIER_PLUS, QUANTIFIER_OPTIONAL };

// One compile of one pattern text. It writes the program, the group and
// slot counts and the error into the pattern, and what it learns about
// the program into the facts; its own bookkeeping ends with it.
class Compiler {
 public:
  Compiler(CPattern& pattern, ProgramFacts& facts) : m_Pattern(pattern), m_Facts(facts) {}

  // Compiles sz, already lowercased when case is ignored, into the frame.
  void Compile(const char* sz);

 private:
  // The checkpoint: rolling back truncates the program.
  struct ParseState {
    std::int32_t nInstructions;
    std::uint32_t nGroups;
    std::int32_t nSlots;
  };

  // A quantifier's operand as its first compilation left it.
  struct CompiledOperand {
    std::int32_t nFirst;   // index of its first record
    std::int32_t nLength;  // records
    std::int32_t nFirstSlot;
    std::int32_t nSlots;  // slots it took
    bool bInPlace;        // the construct's code goes in front of it, where it stands
  };

  // Counts the nesting of groups, parentheses and negations. Leaving the
  // scope, on success or not, steps back out.
  class NestingScope {
   public:
    explicit NestingScope(Compiler& compiler)
        : m_Compiler(compiler), m_bCounted(!compiler.m_bInAbbreviation) {
      if (m_bCounted) m_bTooDeep = ++m_Compiler.m_nDepth > m_Compiler.m_Pattern.m_nMaxDepth;
    }
    ~NestingScope() {
      if (m_bCounted) --m_Compiler.m_nDepth;
    }
    bool TooDeep() const { return m_bTooDeep; }

   private:
    Compiler& m_Compiler;
    bool m_bCounted;
    bool m_bTooDeep = false;
  };

  GrowableArray<Instruction>& Program() { return m_Pattern.m_Instructions; }
  std::int32_t Count() const {
    return static_cast<std::int32_t>(m_Pattern.m_Instructions.GetCount());
  }
  void SetArg(std::int32_t nIndex, std::int32_t nArg) { Program()[nIndex].nArg = nArg; }
  bool Failed() const { return m_Pattern.m_nLastError != PARSE_OK; }
  // Sets the error, found at szAt in the pattern text; without szAt, or
  // inside an abbreviation's body, the position comes from the caller.
  std::int32_t Fail(ParseError nError, const char* szAt = nullptr) {
    m_Pattern.m_nLastError = nError;
    if (szAt != nullptr && !m_bInAbbreviation) m_szErrorAt = szAt;
    return -1;
  }

  ParseState SaveState() const { return {Count(), m_Pattern.m_nGroups, m_Pattern.m_nSlots}; }
  // Shrinking never reallocates, so restoring cannot fail.
  void RestoreState(const ParseState& state) {
    Program().SetCount(static_cast<std::size_t>(state.nInstructions));
    m_Pattern.m_nGroups = state.nGroups;
    m_Pattern.m_nSlots = state.nSlots;
  }

  bool Grow(std::int32_t n);
  // Appends n records whose contents are not set, and returns the first
  // one's index: the records of a set's map, or of a whole template.
  std::int32_t ReserveSlots(std::int32_t n) {
    const std::int32_t nFirst = Count();
    return Grow(n) ? nFirst : -1;
  }
  std::int32_t Emit(std::uint32_t nType, std::int32_t nArg = 0) {
    return EmitBlock(Records<1>{{{nType, nArg}}});
  }
  // Appends a template's records in one growth; returns the first index.
  std::int32_t EmitBlock(RecordSpan records);
  // Puts a template's records at r, in front of what was compiled from r on,
  // whose slot numbers then grow by nSlotShift.
  bool InsertBlock(std::int32_t r, RecordSpan records, std::int32_t nSlotShift = 0);
  void RelocateRecords(std::int32_t nFrom, std::int32_t nTo, std::int32_t nCount,
                       std::int32_t nTargetShift, std::int32_t nSlotShift);
  // Adds the shifts to the targets and slot numbers of [nFrom, nFrom + nCount).
  void ShiftOperands(std::int32_t nFrom, std::int32_t nCount, std::int32_t nTargetShift,
                     std::int32_t nSlotShift);
  void SetMapBit(std::int32_t nSet, unsigned chValue);

  static bool PeekToken(const char* sz, char ch) { return *sz == ch; }
  static bool MatchToken(const char*& sz, char ch) {
    if (*sz != ch) return false;
    ++sz;
    return true;
  }

  // Each step returns the index of its first instruction, or -1: with
  // m_nLastError set when compiling failed, otherwise because the text at
  // the cursor does not begin such a construct.
  std::int32_t ParseSequence(const char*& sz, bool& bEmpty);
  std::int32_t ParseAlternation(const char*& sz, bool& bEmpty);
  bool InsertAlternationHead(std::int32_t r);
  std::int32_t ParseRepeat(const char*& sz, bool& bEmpty);
  std::int32_t ParseGreedyRepeat(const char*& sz, const CompiledOperand& operand, bool bLoop);
  std::int32_t ParseLazyLoop(const char*& sz, const CompiledOperand& operand);
  std::int32_t ParseLazyOptional(const char*& sz, const CompiledOperand& operand);
  std::int32_t PlaceOperand(const char*& sz, const CompiledOperand& operand, bool bLoop);
  std::int32_t HeadIndex(const CompiledOperand& operand) const;
  std::int32_t TemplateSlot(const CompiledOperand& operand) const;
  bool PlaceHead(const char*& sz, const CompiledOperand& operand, bool bLoop, RecordSpan head,
                 std::int32_t nSlots);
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

  // An abbreviation's body as its first compilation in this compile left it,
  // to be copied at its later uses; nLength 0 until then.
  struct CompiledBody {
    std::size_t nAt = 0;  // where its records begin in m_Bodies
    std::int32_t nLength = 0;
    std::int32_t nOrigin = 0;  // where it was compiled
    std::int32_t nFirstSlot = 0;
    std::int32_t nSlots = 0;
    bool bEmpty = false;
  };
  std::int32_t PlaceBody(const CompiledBody& body, bool& bEmpty);
  void KeepBody(CompiledBody& body, std::int32_t r, std::int32_t nFirstSlot, bool bEmpty);

  CPattern& m_Pattern;
  ProgramFacts& m_Facts;
  CompiledBody m_BodyOf[kAbbreviations];  // by the abbreviation's place in the table
  GrowableArray<Instruction> m_Bodies;
  const char* m_szErrorAt = nullptr;
  std::uint32_t m_nDepth = 0;
  bool m_bInAbbreviation = false;
};

//   0  OP_CALL 2      pushes 1, so that a failed body lands on index 1
//   1  OP_FAIL        anchored by a leading '^', else OP_ADVANCE
//   2  the body
//      OP_MATCH
// Where compiling stopped goes into the pattern: on an error, where it was
// found, or where the cursor stood when the program could not grow.
void Compiler::Compile(const char* szText) {
  const char* sz = szText;
  // Most patterns take a few records a byte: room for them up front saves
  // the reallocations, each a copy, of growing by doubling.
  constexpr std::size_t kMaxReserved = 4096;
  const std::size_t nGuess = 8 + 4 * std::strlen(szText);
  if (!Program().Reserve(nGuess < kMaxReserved ? nGuess : kMaxReserved)) {
    Fail(PARSE_OUT_OF_MEMORY);
  } else if (Emit(OP_CALL) >= 0) {
    m_Facts.bAnchored = MatchToken(sz, '^');
    if (Emit(m_Facts.bAnchored ? OP_FAIL : OP_ADVANCE) >= 0) {
      bool bEmpty = true;
      ParseSequence(sz, bEmpty);
      if (!Failed()) {
        SetArg(frame::kCall, frame::kBody);
        Emit(OP_MATCH);
      }
    }
  }
  if (Failed() && m_szErrorAt != nullptr) sz = m_szErrorAt;
  m_Pattern.m_nParsedLength = sz - szText;
  m_Pattern.m_nErrorOffset = Failed() ? sz - szText : -1;
}

// Adds n records. Holding more than m_nMaxInstructions fails as not getting
// the memory does.
bool Compiler::Grow(std::int32_t n) {
  const std::size_t nCount = Program().GetCount();
  const std::size_t nLimit =
      m_Pattern.m_nMaxInstructions < INT32_MAX ? m_Pattern.m_nMaxInstructions : INT32_MAX;
  if (nCount > nLimit || static_cast<std::size_t>(n) > nLimit - nCount ||
      !Program().SetCount(nCount + static_cast<std::size_t>(n))) {
    Fail(PARSE_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

std::int32_t Compiler::EmitBlock(RecordSpan records) {
  const std::int32_t n = ReserveSlots(static_cast<std::int32_t>(records.nCount));
  if (n < 0) return -1;
  std::memcpy(Program().GetData() + n, records.pRecords, records.nCount * sizeof(Instruction));
  return n;
}

bool Compiler::InsertBlock(std::int32_t r, RecordSpan records, std::int32_t nSlotShift) {
  const std::int32_t nBlock = static_cast<std::int32_t>(records.nCount);
  const std::int32_t nOperand = Count() - r;
  if (!Grow(nBlock)) return false;
  RelocateRecords(r, r + nBlock, nOperand, nBlock, nSlotShift);
  std::memcpy(Program().GetData() + r, records.pRecords, records.nCount * sizeof(Instruction));
  return true;
}

// Moves the records [nFrom, nFrom + nCount) to nTo, which may overlap
// them, adding nTargetShift to every jump and call target and nSlotShift to
// every slot number. Compiled code only refers to itself and to the index
// behind it, so a moved construct runs as if it had been compiled there.
void Compiler::RelocateRecords(std::int32_t nFrom, std::int32_t nTo, std::int32_t nCount,
                               std::int32_t nTargetShift, std::int32_t nSlotShift) {
  Instruction* pRecords = Program().GetData();
  std::memmove(pRecords + nTo, pRecords + nFrom,
               static_cast<std::size_t>(nCount) * sizeof(Instruction));
  ShiftOperands(nTo, nCount, nTargetShift, nSlotShift);
}

void Compiler::ShiftOperands(std::int32_t nFrom, std::int32_t nCount, std::int32_t nTargetShift,
                             std::int32_t nSlotShift) {
  Instruction* pRecords = Program().GetData();
  for (std::int32_t i = nFrom; i < nFrom + nCount; i += GetRecordCount(pRecords[i].nType)) {
    Instruction& instruction = pRecords[i];
    const OperandKind nOperand = GetOperandKind(instruction.nType);
    if (nOperand == OPERAND_TARGET) instruction.nArg += nTargetShift;
    if (nOperand == OPERAND_SLOT) instruction.nArg += nSlotShift;
  }
}

// A sequence is the code of its elements laid end to end. It can match
// the empty text only when every element can, the element that ended it
// without compiling included: an alternation whose right side came to
// nothing still reports its left operand's flag.
std::int32_t Compiler::ParseSequence(const char*& sz, bool& bEmpty) {
  if (*sz == '\0') return -1;
  const std::int32_t nFirst = ParseAlternation(sz, bEmpty);
  if (nFirst < 0) return -1;
  bool bEmptyRest = true;
  while (*sz != '\0') {
    bool bEmptyElement = true;
    const std::int32_t nElement = ParseAlternation(sz, bEmptyElement);
    if (nElement < 0 && Failed()) return -1;
    bEmptyRest = bEmptyRest && bEmptyElement;
    if (nElement < 0) break;
  }
  bEmpty = bEmpty && bEmptyRest;
  return nFirst;
}

// X|Y, where X is one repeat and Y an alternation:
//   r    OP_PUSH_POS
//   r+1  OP_CALL r+4     try X first
//   r+2  OP_POP_POS      X, or what followed, failed: back to the start
//   r+3  OP_JUMP j+1     and try Y
//   r+4  X
//   j    OP_JUMP e       X matched: pass over Y
//   j+1  Y
// Y nests to the right, so a chain X1|X2|...|Xn is compiled in one loop,
// one level per '|'; every level's jump at j goes to the end of the whole
// chain. The last level, without a '|', is its repeat alone. A level whose
// repeat comes to nothing drops the whole chain.
std::int32_t Compiler::ParseAlternation(const char*& sz, bool& bEmpty) {
  const ParseState chainState = SaveState();
  // Until the chain's end is known, each jump at j holds the index of the
  // previous level's jump, -1 for the first.
  std::int32_t nLastJump = -1;
  // The first level's flag is the caller's, also when the chain comes to
  // nothing; the chain can match empty when any of its operands can.
  bool* pbEmptyLevel = &bEmpty;
  bool bEmptyRight = true;
  bool bEmptyChain = false;
  const bool bReparse = m_Pattern.m_bReparseOperands;
  for (;;) {
    const ParseState state = SaveState();
    const char* szStart = sz;
    // The head goes in front of X once a '|' shows that X has a right
    // side; the reparsing compiler emits it first.
    const std::int32_t r = Count();
    if (bReparse && !InsertAlternationHead(r)) return -1;
    if (ParseRepeat(sz, *pbEmptyLevel) < 0) {
      if (!Failed()) RestoreState(chainState);
      return -1;
    }
    bEmptyChain = bEmptyChain || *pbEmptyLevel;

    if (!MatchToken(sz, '|')) {
      // X alone, at r.
      if (bReparse) {
        RestoreState(state);
        sz = szStart;
        if (ParseRepeat(sz, *pbEmptyLevel) < 0) {
          if (!Failed()) RestoreState(chainState);
          return -1;
        }
      }
      break;
    }
    if (!bReparse && !InsertAlternationHead(r)) return -1;
    const std::int32_t j = Emit(OP_JUMP, nLastJump);
    if (j < 0) return -1;
    SetArg(r + alternation::kToRight, j + 1);  // X failed: on to Y
    nLastJump = j;
    pbEmptyLevel = &bEmptyRight;
    bEmptyRight = true;
  }

  for (std::int32_t j = nLastJump; j >= 0;) {
    const std::int32_t nPrevious = Program()[j].nArg;
    SetArg(j, Count());  // the jump behind X passes over the rest of the chain
    j = nPrevious;
  }
  bEmpty = bEmptyChain;
  return chainState.nInstructions;
}

// The head of X|Y, in front of what has been compiled from r on; the jump
// to Y is set once Y's place is known.
bool Compiler::InsertAlternationHead(std::int32_t r) {
  return InsertBlock(r, alternation::Head(r));
}

// An atom and at most one quantifier. A star or optional drops the
// operand's first compilation and places the operand behind the loop's
// leading instructions; a plus keeps it as the required first occurrence
// and places a second copy, which records the same groups. Placing either
// copies the compiled records or, with m_bReparseOperands, compiles the
// operand's text once more.
std::int32_t Compiler::ParseRepeat(const char*& sz, bool& bEmpty) {
  const ParseState state = SaveState();
  const char* szOperand = sz;
  const std::uint32_t nNegationsBefore = m_Facts.nNegations;
  const std::int32_t a = ParseAtom(sz, bEmpty);
  if (a < 0) return -1;
  const char* szQuantifier = sz;

  Quantifier nQuantifier;
  if (MatchToken(sz, '*'))
    nQuantifier = QUANTIFIER_STAR;
  else if (MatchToken(sz, '+'))
    nQuantifier = QUANTIFIER_PLUS;
  else if (MatchToken(sz, '?'))
    nQuantifier = QUANTIFIER_OPTIONAL;
  else
    return a;
  const bool bLazy = MatchToken(sz, '?');
  const bool bLoop = nQuantifier != QUANTIFIER_OPTIONAL;
  const bool bPlus = nQuantifier == QUANTIFIER_PLUS;
  if (m_Facts.nNegations != nNegationsBefore) m_Facts.bNegationInRepeat = true;
  if (!bLoop && !bLazy && bEmpty) m_Facts.bOptionalOverEmpty = true;

  // A star's or optional's code goes in front of the operand's first
  // compilation, which stays where it is; a plus keeps that one as the
  // first occurrence and places a copy behind its code. The reparsing
  // compiler drops it and compiles the text again instead.
  const CompiledOperand operand = {a, Count() - a, state.nSlots, m_Pattern.m_nSlots - state.nSlots,
                                   !bPlus && !m_Pattern.m_bReparseOperands};
  if (m_Pattern.m_bReparseOperands) {
    // The operand's groups are numbered again from the same number, and a
    // star's slot comes before the operand's own.
    if (bPlus)
      m_Pattern.m_nGroups = state.nGroups;
    else
      RestoreState(state);
    sz = szOperand;
  } else if (bLoop && bEmpty) {
    return Fail(PARSE_EMPTY_REPEAT, szQuantifier);
  }

  std::int32_t nFirst;
  if (!bLazy)
    nFirst = ParseGreedyRepeat(sz, operand, bLoop);
  else if (bLoop)
    nFirst = ParseLazyLoop(sz, operand);
  else
    nFirst = ParseLazyOptional(sz, operand);
  if (nFirst < 0) return -1;
  if (m_Pattern.m_bReparseOperands) sz += bLazy ? 2 : 1;  // over the quantifier
  // A loop's operand cannot match the empty text, so only a plus, with its
  // required first occurrence, always consumes.
  bEmpty = !bPlus;
  return bPlus ? a : nFirst;
}

// Where a template that must precede its operand begins: at the operand's
// first compilation, or behind everything compiled so far.
std::int32_t Compiler::HeadIndex(const CompiledOperand& operand) const {
  return operand.bInPlace ? operand.nFirst : Count();
}

// The slot a template takes: the operand's first, whose own slots then come
// after it, or the next one free.
std::int32_t Compiler::TemplateSlot(const CompiledOperand& operand) const {
  return operand.bInPlace ? operand.nFirstSlot : m_Pattern.m_nSlots;
}

// Puts a template's head, taking nSlots slots, in front of the operand: in
// place, moving the operand behind it, or at the end with the operand placed
// behind it.
bool Compiler::PlaceHead(const char*& sz, const CompiledOperand& operand, bool bLoop,
                         RecordSpan head, std::int32_t nSlots) {
  if (operand.bInPlace) {
    if (!InsertBlock(operand.nFirst, head, nSlots)) return false;
    m_Pattern.m_nSlots += nSlots;
    return true;
  }
  if (EmitBlock(head) < 0) return false;
  m_Pattern.m_nSlots += nSlots;
  return PlaceOperand(sz, operand, bLoop) >= 0;
}

// Places the operand of a quantifier behind the code that must precede it.
// A loop refuses an operand that can match the empty text.
std::int32_t Compiler::PlaceOperand(const char*& sz, const CompiledOperand& operand, bool bLoop) {
  if (m_Pattern.m_bReparseOperands) {
    bool bEmpty = false;
    const std::int32_t x = ParseAtom(sz, bEmpty);
    if (x < 0) return -1;
    if (bLoop && bEmpty) return Fail(PARSE_EMPTY_REPEAT, sz);  // at the quantifier
    return x;
  }
  const std::int32_t nTo = Count();
  if (!Grow(operand.nLength)) return -1;
  RelocateRecords(operand.nFirst, nTo, operand.nLength, nTo - operand.nFirst,
                  m_Pattern.m_nSlots - operand.nFirstSlot);
  m_Pattern.m_nSlots += operand.nSlots;
  return nTo;
}

// X* and X? (X+ is X followed by X*), with a fresh slot k:
//   s    OP_PUSH_SLOT k     keep the slot of an outer pass
//   s+1  OP_SAVE_POS k      this pass begins here
//   s+2  OP_PUSH_POS
//   s+3  OP_CALL s+7        try one more pass
//   s+4  OP_POP_POS         the pass, or what followed, failed:
//   s+5  OP_POP_SLOT k      back to where it began
//   s+6  OP_JUMP e          and leave the loop
//   s+7  X
//   f    OP_FAIL_IF_SAME k  a pass that consumed nothing does not count
//   f+1  OP_JUMP s          the back edge; X? has none
// Slot k keeps the start of the pass until the pass is left: the next
// pass pushes it and gets it back on failure. So a pass that X matches
// again after backtracking is measured from where the pass began, not from
// where its first match of X ended.
std::int32_t Compiler::ParseGreedyRepeat(const char*& sz, const CompiledOperand& operand,
                                         bool bLoop) {
  const std::int32_t k = TemplateSlot(operand);
  const std::int32_t s = HeadIndex(operand);
  if (!PlaceHead(sz, operand, bLoop, greedy::Head(s, k), 1)) return -1;
  if (bLoop) m_Facts.bHasGreedyLoop = true;
  const std::int32_t nTail =
      bLoop ? EmitBlock(greedy::LoopTail(s, k)) : EmitBlock(greedy::OptionalTail(k));
  if (nTail < 0) return -1;
  SetArg(s + greedy::kExit, Count());  // the way out of the loop
  return s;
}

// X*? (X+? is X followed by X*?), with a fresh slot k:
//   s    OP_PUSH_SLOT k     keep the slot of an outer pass
//   s+1  OP_SAVE_POS k      this pass begins here
//   s+2  OP_PUSH_POS
//   s+3  OP_CALL e          first try what follows the loop
//   s+4  OP_POP_POS         that failed: back to where the loop stopped
//   s+5  OP_CALL s+8        one more pass
//   s+6  OP_POP_SLOT k      the pass failed: the outer slot comes back
//   s+7  OP_RETURN          and the failure goes on
//   s+8  X
//   f    OP_FAIL_IF_SAME k  a pass that consumed nothing does not count
//   f+1  OP_JUMP s
std::int32_t Compiler::ParseLazyLoop(const char*& sz, const CompiledOperand& operand) {
  const std::int32_t k = TemplateSlot(operand);
  const std::int32_t s = HeadIndex(operand);
  if (!PlaceHead(sz, operand, true, lazy_loop::Head(s, k), 1)) return -1;
  if (EmitBlock(lazy_loop::Tail(s, k)) < 0) return -1;
  SetArg(s + lazy_loop::kCallRest, Count());  // what follows the loop
  return s;
}

// X??:
//   q    OP_PUSH_POS
//   q+1  OP_CALL e    first try what follows
//   q+2  OP_POP_POS   that failed: back, and take X once
//   q+3  X
std::int32_t Compiler::ParseLazyOptional(const char*& sz, const CompiledOperand& operand) {
  const std::int32_t q = HeadIndex(operand);
  if (!PlaceHead(sz, operand, false, lazy_optional::Head(), 0)) return -1;
  SetArg(q + lazy_optional::kCallRest, Count());  // what follows the operand
  return q;
}

// Dispatches on the byte that begins an atom, and itself compiles the
// atoms of one instruction: a literal or escaped byte, '.', a final '$'.
std::int32_t Compiler::ParseAtom(const char*& sz, bool& bEmpty) {
  if (MatchToken(sz, '{')) return ParseCapture(sz, bEmpty);
  if (MatchToken(sz, '(')) return ParseParens(sz, bEmpty);
  if (MatchToken(sz, '[')) return ParseSet(sz, bEmpty);
  if (MatchToken(sz, '\\')) {
    if (IsDigit(ByteAt(sz))) return ParseBackReference(sz, bEmpty);
    const std::int32_t r = ParseAbbreviation(sz, bEmpty);
    if (r >= 0 || Failed()) return r;
    // Any other byte stands for itself. A backslash that ends the pattern
    // escapes the terminator: OP_CHAR 0 matches the end of the text, and
    // the cursor stays on the terminator, so compiling stops there.
    const std::int32_t n = Emit(OP_CHAR, ByteAt(sz));
    if (n < 0) return -1;
    bEmpty = false;
    if (*sz != '\0') ++sz;
    return n;
  }
  if (MatchToken(sz, '!')) return ParseNot(sz, bEmpty);

  const unsigned char c = ByteAt(sz);
  if (c == '}' || c == ']' || c == ')' || c == '\0') return -1;
  std::int32_t n;
  if (c == '.')
    n = Emit(OP_ANY);
  else if (c == '$' && sz[1] == '\0')
    n = Emit(OP_CHAR, 0);
  else
    n = Emit(OP_CHAR, c);
  if (n < 0) return -1;
  bEmpty = false;
  ++sz;
  return n;
}

// Compiles the sequence inside a group up to its closing byte, which it
// consumes. Contents that compile to nothing become one OP_NOP.
std::int32_t Compiler::ParseGroupContents(const char*& sz, bool& bEmpty, char chClose,
                                          ParseError nUnclosed) {
  std::int32_t nBody = ParseSequence(sz, bEmpty);
  if (nBody < 0) {
    if (Failed()) return -1;
    if (!PeekToken(sz, chClose)) return Fail(nUnclosed, sz);
    nBody = Emit(OP_NOP);
    if (nBody < 0) return -1;
    bEmpty = true;
  }
  if (!MatchToken(sz, chClose)) return Fail(nUnclosed, sz);
  return nBody;
}

// {X}, capture group g:
//   n    OP_PUSH_GROUP g   keep the bounds of an earlier pass
//   n+1  OP_GROUP_START g
//   n+2  OP_CALL n+5       run X, leaving a choice point
//   n+3  OP_POP_GROUP g    X, or what followed, failed: old bounds back
//   n+4  OP_RETURN         and the failure goes on
//   n+5  X
//   e-1  OP_GROUP_END g
std::int32_t Compiler::ParseCapture(const char*& sz, bool& bEmpty) {
  const NestingScope scope(*this);
  if (scope.TooDeep()) return Fail(PARSE_TOO_DEEP, sz - 1);  // at the opening byte
  const std::int32_t g = static_cast<std::int32_t>(m_Pattern.m_nGroups);
  const std::int32_t n = Count();
  if (EmitBlock(capture::Head(n, g)) < 0) return -1;
  ++m_Pattern.m_nGroups;

  if (ParseGroupContents(sz, bEmpty, '}', PARSE_BRACE_EXPECTED) < 0) return -1;
  if (EmitBlock(capture::Tail(g)) < 0) return -1;
  return n;
}

// (X):
//   n    OP_CALL n+2   run X, leaving a choice point
//   n+1  OP_RETURN     that passes any failure on
//   n+2  X
std::int32_t Compiler::ParseParens(const char*& sz, bool& bEmpty) {
  const NestingScope scope(*this);
  if (scope.TooDeep()) return Fail(PARSE_TOO_DEEP, sz - 1);  // at the opening byte
  const std::int32_t n = Count();
  if (EmitBlock(parens::Head(n)) < 0) return -1;
  if (ParseGroupContents(sz, bEmpty, ')', PARSE_PAREN_EXPECTED) < 0) return -1;
  return n;
}

// !X, with fresh slots s and s+1:
//   n    OP_SAVE_POS s
//   n+1  OP_SAVE_DEPTH s+1
//   n+2  OP_CALL n+6       try X
//   n+3  OP_LOAD_POS s     X failed: the negation holds,
//   n+4  OP_LOAD_DEPTH s+1
//   n+5  OP_JUMP e         consuming nothing
//   n+6  X
//   m    OP_LOAD_POS s     X matched: cut every choice point since n,
//   m+1  OP_LOAD_DEPTH s+1
//   m+2  OP_RETURN         and fail
std::int32_t Compiler::ParseNot(const char*& sz, bool& bEmpty) {
  const NestingScope scope(*this);
  if (scope.TooDeep()) return Fail(PARSE_TOO_DEEP, sz - 1);  // at the opening byte
  const std::int32_t s = m_Pattern.m_nSlots;
  const std::int32_t n = Count();
  if (EmitBlock(negation::Head(n, s)) < 0) return -1;
  m_Pattern.m_nSlots += 2;

  // With no operand, the enclosing alternation drops all of this.
  ++m_Facts.nNegations;
  const std::uint32_t nGroupsBefore = m_Pattern.m_nGroups;
  if (ParseAtom(sz, bEmpty) < 0) return -1;
  if (m_Pattern.m_nGroups != nGroupsBefore) m_Facts.bGroupInNegation = true;
  if (EmitBlock(negation::Tail(s)) < 0) return -1;
  SetArg(n + negation::kExit, Count());  // the way out when X failed
  return n;
}

// A backslash and decimal digits: all the digits make one group number.
// A number past the range of nArg names no group.
std::int32_t Compiler::ParseBackReference(const char*& sz, bool& bEmpty) {
  const char* szBackslash = sz - 1;
  bEmpty = false;
  m_Facts.bHasBackReference = true;
  const std::int32_t n = Emit(OP_BACKREF);
  if (n < 0) return -1;
  std::int64_t nGroup = 0;
  for (; IsDigit(ByteAt(sz)); ++sz) {
    if (nGroup <= INT32_MAX) nGroup = nGroup * 10 + (ByteAt(sz) - '0');
  }
  if (nGroup > INT32_MAX || nGroup >= static_cast<std::int64_t>(m_Pattern.m_nGroups))
    return Fail(PARSE_BAD_GROUP, szBackslash);
  SetArg(n, static_cast<std::int32_t>(nGroup));
  return n;
}

// [items] or [^items]; the set always consumes one byte.
std::int32_t Compiler::ParseSet(const char*& sz, bool& bEmpty) {
  const char* szOpen = sz - 1;
  bEmpty = false;
  if (MatchToken(sz, ']')) return Fail(PARSE_EMPTY_SET, szOpen);
  const bool bNot = MatchToken(sz, '^');
  if (MatchToken(sz, ']')) return Fail(PARSE_EMPTY_SET, szOpen);
  const std::int32_t r = ParseSetBody(sz, bNot);
  if (r < 0) return -1;
  if (!MatchToken(sz, ']')) return Fail(PARSE_BRACKET_EXPECTED, sz);
  return r;
}

//   r        OP_SET, or OP_NOT_SET for a negated set
//   r+1..r+4 the map: bit (x mod 8) of map byte (x div 8) for each member x
std::int32_t Compiler::ParseSetBody(const char*& sz, Bool32 bNot) {
  const std::uint32_t nType = bNot ? OP_NOT_SET : OP_SET;
  const std::int32_t r = ReserveSlots(GetRecordCount(nType));
  if (r < 0) return -1;
  Program()[r] = {nType, 0};
  std::memset(Program().GetData() + r + 1, 0, kSetMapRecords * sizeof(Instruction));

  while (*sz != '\0' && *sz != ']') {
    unsigned chStart, chEnd;
    if (ParseSetItem(sz, chStart, chEnd) < 0) return -1;
    for (unsigned ch = chStart; ch <= chEnd; ++ch) SetMapBit(r, ch);
  }
  return r;
}

// One byte or one range. A backslash escapes the first byte of an item
// ("\t" is the tab); the end of a range is taken as it stands.
std::int32_t Compiler::ParseSetItem(const char*& sz, unsigned& chStart, unsigned& chEnd) {
  const char* szItem = sz;
  if (MatchToken(sz, '\\')) {
    if (*sz == '\0') return Fail(PARSE_BRACKET_EXPECTED, sz);
    chStart = *sz == 't' ? '\t' : ByteAt(sz);
  } else {
    chStart = ByteAt(sz);
  }
  ++sz;
  if (!MatchToken(sz, '-')) {
    chEnd = chStart;
    return 0;
  }
  if (*sz == '\0' || *sz == ']') return Fail(PARSE_BRACKET_EXPECTED, sz);
  chEnd = ByteAt(sz);
  ++sz;
  if (chEnd < chStart) return Fail(PARSE_BAD_RANGE, szItem);
  return 0;
}

void Compiler::SetMapBit(std::int32_t nSet, unsigned chValue) {
  unsigned char* pByte = SetMapByte(&Program()[nSet], chValue >> 3);
  *pByte = static_cast<unsigned char>(*pByte | (1u << (chValue & 7)));
}

// A backslash and a letter of the table: the letter's body is compiled in
// its place as one alternation, read from the table, not the pattern. Its
// later uses copy the first compilation, as compiling it again would give
// the same records but for their targets and slots; the reparsing compiler
// compiles every use.
std::int32_t Compiler::ParseAbbreviation(const char*& sz, bool& bEmpty) {
  const char* const* ppTable = GetAbbreviations();
  for (const char* const* ppEntry = ppTable; *ppEntry != nullptr; ++ppEntry) {
    if ((*ppEntry)[0] != *sz) continue;
    CompiledBody& body = m_BodyOf[ppEntry - ppTable];
    std::int32_t r;
    if (body.nLength > 0 && !m_Pattern.m_bReparseOperands) {
      r = PlaceBody(body, bEmpty);
    } else {
      const char* szAbbrev = *ppEntry + 1;
      const std::int32_t nFirstSlot = m_Pattern.m_nSlots;
      m_bInAbbreviation = true;
      r = ParseAlternation(szAbbrev, bEmpty);
      m_bInAbbreviation = false;
      if (r >= 0) KeepBody(body, r, nFirstSlot, bEmpty);
    }
    if (r < 0) return Fail(PARSE_UNEXPECTED, sz - 1);  // at the backslash
    ++sz;
    return r;
  }
  return -1;
}

// Without the memory to keep it, the body is compiled again next time.
void Compiler::KeepBody(CompiledBody& body, std::int32_t r, std::int32_t nFirstSlot, bool bEmpty) {
  const std::int32_t nLength = Count() - r;
  const std::size_t nAt = m_Bodies.GetCount();
  if (!m_Bodies.SetCount(nAt + static_cast<std::size_t>(nLength))) return;
  std::memcpy(m_Bodies.GetData() + nAt, Program().GetData() + r,
              static_cast<std::size_t>(nLength) * sizeof(Instruction));
  body = {nAt, nLength, r, nFirstSlot, m_Pattern.m_nSlots - nFirstSlot, bEmpty};
}

std::int32_t Compiler::PlaceBody(const CompiledBody& body, bool& bEmpty) {
  const std::int32_t r = Count();
  m_bInAbbreviation = true;
  const bool bGrown = Grow(body.nLength);
  m_bInAbbreviation = false;
  if (!bGrown) return -1;
  std::memcpy(Program().GetData() + r, m_Bodies.GetData() + body.nAt,
              static_cast<std::size_t>(body.nLength) * sizeof(Instruction));
  ShiftOperands(r, body.nLength, r - body.nOrigin, m_Pattern.m_nSlots - body.nFirstSlot);
  m_Pattern.m_nSlots += body.nSlots;
  bEmpty = body.bEmpty;
  return r;
}

}  // namespace

void Compile(CPattern& pattern, ProgramFacts& facts, const char* szText) {
  Compiler(pattern, facts).Compile(szText);
}

}  // namespace pattern
