// The compiler: a recursive-descent parser that emits instructions straight
// into the program while it reads the pattern, with no syntax tree. Where
// code must stand in front of an operand, a step compiles the operand,
// looks at what follows, and moves or copies the operand's records behind
// that code; with m_bReparseOperands it rolls the program back and
// compiles the operand's text again instead.
//
// The templates above each step show what it emits, indexed from the
// step's first instruction; e is the index behind the construct.

#include <cassert>
#include <cstdint>
#include <cstring>

#include "pattern/abbreviations.h"
#include "pattern/allocation.h"
#include "pattern/bytes.h"
#include "pattern/pattern.h"

namespace pattern {
namespace {

bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

unsigned char ByteAt(const char* sz) {
  return static_cast<unsigned char>(*sz);
}

}  // namespace

ParseError CPattern::Parse(const char* szRE, Bool32 bCaseSensitive) {
  assert(szRE);
  if (szRE == nullptr) return PARSE_BAD_INPUT;

  Reset();
  m_bCaseSensitive = bCaseSensitive;
  const char* sz = szRE;
  char* szLower = nullptr;
  if (!bCaseSensitive) {
    const std::size_t nLength = std::strlen(szRE);
    szLower = static_cast<char*>(Allocate(nLength + 1));
    if (szLower == nullptr) return m_nLastError = PARSE_OUT_OF_MEMORY;
    for (std::size_t i = 0; i <= nLength; ++i)
      szLower[i] = static_cast<char>(FoldCase(ByteAt(szRE + i)));
    sz = szLower;
  }

  // 0  OP_CALL 2      pushes 1, so that a failed body lands on index 1
  // 1  OP_FAIL        anchored by a leading '^', else OP_ADVANCE
  // 2  the body
  //    OP_MATCH
  if (Emit(OP_CALL) >= 0) {
    const bool bAnchored = MatchToken(sz, '^');
    if (Emit(bAnchored ? OP_FAIL : OP_ADVANCE) >= 0) {
      bool bEmpty = true;
      ParseSequence(sz, bEmpty);
      if (!Failed()) {
        SetArg(0, 2);
        if (Emit(OP_MATCH) >= 0) {
          ComputeStartFilter();
          if (m_bHasGreedyLoop) ComputeFastLoops();
        }
      }
    }
  }
  Free(szLower);
  return m_nLastError;
}

void CPattern::Reset() {
  m_Instructions.SetCount(0);
  m_nDepth = 0;
  m_bInAbbreviation = false;
  m_bGroupInNegation = false;
  m_bHasBackReference = false;
  m_bOptionalOverEmpty = false;
  m_bNegationInRepeat = false;
  m_nNegations = 0;
  m_bHasGreedyLoop = false;
  m_FastLoops.SetCount(0);
  m_bStartFilter = false;
  m_nStartByte = -1;
  m_nSlots = 0;
  m_bCaseSensitive = 1;
  m_nGroups = 0;
  m_nLastError = PARSE_OK;
}

CPattern::ParseState CPattern::SaveState() const {
  return {Count(), m_nGroups, m_nSlots};
}

// Shrinking never reallocates, so restoring cannot fail.
void CPattern::RestoreState(const ParseState& state) {
  m_Instructions.SetCount(static_cast<std::size_t>(state.nInstructions));
  m_nGroups = state.nGroups;
  m_nSlots = state.nSlots;
}

std::int32_t CPattern::Fail(ParseError nError) {
  m_nLastError = nError;
  return -1;
}

std::int32_t CPattern::Emit(std::uint32_t nType) {
  return Emit(nType, 0);
}

std::int32_t CPattern::Emit(std::uint32_t nType, std::int32_t nArg) {
  const std::int32_t n = Count();
  if (!Grow(1)) return -1;
  m_Instructions[n] = {nType, nArg};
  return n;
}

// Adds n records where the storage has no room or the cap is near.
// Holding more than m_nMaxInstructions fails as not getting the memory does.
bool CPattern::GrowSlowly(std::int32_t n) {
  const std::size_t nCount = m_Instructions.GetCount();
  const std::size_t nLimit = m_nMaxInstructions < INT32_MAX ? m_nMaxInstructions : INT32_MAX;
  if (nCount > nLimit || static_cast<std::size_t>(n) > nLimit - nCount ||
      !m_Instructions.SetCount(nCount + static_cast<std::size_t>(n))) {
    Fail(PARSE_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

std::int32_t CPattern::EmitWithSlot(std::uint32_t nType) {
  const std::int32_t n = Emit(nType, m_nSlots);
  if (n >= 0) ++m_nSlots;
  return n;
}

std::int32_t CPattern::ReserveSlots(std::int32_t n) {
  const std::int32_t nFirst = Count();
  return Grow(n) ? nFirst : -1;
}

// Moves the records [nFrom, nFrom + nCount) to nTo, which may overlap
// them, adding nTargetShift to every jump and call target and nSlotShift to
// every slot number. Compiled code only refers to itself and to the index
// behind it, so a moved construct runs as if it had been compiled there.
void CPattern::RelocateRecords(std::int32_t nFrom, std::int32_t nTo, std::int32_t nCount,
                               std::int32_t nTargetShift, std::int32_t nSlotShift) {
  Instruction* pRecords = m_Instructions.GetData();
  std::memmove(pRecords + nTo, pRecords + nFrom,
               static_cast<std::size_t>(nCount) * sizeof(Instruction));
  for (std::int32_t i = nTo; i < nTo + nCount;) {
    Instruction& instruction = pRecords[i];
    if (instruction.nType == OP_SET || instruction.nType == OP_NOT_SET) {
      i += 1 + kSetMapRecords;  // the map is data, not code
      continue;
    }
    const OperandKind nOperand = GetOperandKind(instruction.nType);
    if (nOperand == OPERAND_TARGET) instruction.nArg += nTargetShift;
    if (nOperand == OPERAND_SLOT) instruction.nArg += nSlotShift;
    ++i;
  }
}

CPattern::NestingScope::NestingScope(CPattern& pattern)
    : m_Pattern(pattern), m_bCounted(!pattern.m_bInAbbreviation), m_bTooDeep(false) {
  if (m_bCounted) m_bTooDeep = ++m_Pattern.m_nDepth > m_Pattern.m_nMaxDepth;
}

CPattern::NestingScope::~NestingScope() {
  if (m_bCounted) --m_Pattern.m_nDepth;
}

bool CPattern::MatchToken(const char*& sz, char ch) {
  if (*sz != ch) return false;
  ++sz;
  return true;
}

// A sequence is the code of its elements laid end to end. It can match
// the empty text only when every element can, the element that ended it
// without compiling included: an alternation whose right side came to
// nothing still reports its left operand's flag.
std::int32_t CPattern::ParseSequence(const char*& sz, bool& bEmpty) {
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
std::int32_t CPattern::ParseAlternation(const char*& sz, bool& bEmpty) {
  const ParseState chainState = SaveState();
  // Until the chain's end is known, each jump at j holds the index of the
  // previous level's jump, -1 for the first.
  std::int32_t nLastJump = -1;
  // The first level's flag is the caller's, also when the chain comes to
  // nothing; the chain can match empty when any of its operands can.
  bool* pbEmptyLevel = &bEmpty;
  bool bEmptyRight = true;
  bool bEmptyChain = false;
  for (;;) {
    const ParseState state = SaveState();
    const char* szStart = sz;
    // The four leading instructions go in front of X once a '|' shows that
    // X has a right side; the reparsing compiler emits them first.
    const std::int32_t r = Count();
    if (m_bReparseOperands && !InsertAlternationHead(r)) return -1;
    if (ParseRepeat(sz, *pbEmptyLevel) < 0) {
      if (!Failed()) RestoreState(chainState);
      return -1;
    }
    bEmptyChain = bEmptyChain || *pbEmptyLevel;

    if (!MatchToken(sz, '|')) {
      // X alone, at r.
      if (m_bReparseOperands) {
        RestoreState(state);
        sz = szStart;
        if (ParseRepeat(sz, *pbEmptyLevel) < 0) {
          if (!Failed()) RestoreState(chainState);
          return -1;
        }
      }
      break;
    }
    if (!m_bReparseOperands && !InsertAlternationHead(r)) return -1;
    const std::int32_t j = Emit(OP_JUMP, nLastJump);
    if (j < 0) return -1;
    SetArg(r + 3, j + 1);  // X failed: on to Y
    nLastJump = j;
    pbEmptyLevel = &bEmptyRight;
    bEmptyRight = true;
  }

  for (std::int32_t j = nLastJump; j >= 0;) {
    const std::int32_t nPrevious = m_Instructions[j].nArg;
    SetArg(j, Count());  // the jump behind X passes over the rest of the chain
    j = nPrevious;
  }
  bEmpty = bEmptyChain;
  return chainState.nInstructions;
}

// Puts r: OP_PUSH_POS, r+1: OP_CALL r+4, r+2: OP_POP_POS, r+3: OP_JUMP in
// front of what has been compiled from r on.
bool CPattern::InsertAlternationHead(std::int32_t r) {
  const std::int32_t nOperand = Count() - r;
  if (!Grow(4)) return false;
  RelocateRecords(r, r + 4, nOperand, 4, 0);
  m_Instructions[r] = {OP_PUSH_POS, 0};
  m_Instructions[r + 1] = {OP_CALL, r + 4};
  m_Instructions[r + 2] = {OP_POP_POS, 0};
  m_Instructions[r + 3] = {OP_JUMP, 0};
  return true;
}

namespace {

enum Quantifier { QUANTIFIER_STAR, QUANTIFIER_PLUS, QUANTIFIER_OPTIONAL };

}  // namespace

// An atom and at most one quantifier. A star or optional drops the
// operand's first compilation and places the operand behind the loop's
// leading instructions; a plus keeps it as the required first occurrence
// and places a second copy, which records the same groups. Placing either
// copies the compiled records or, with m_bReparseOperands, compiles the
// operand's text once more.
std::int32_t CPattern::ParseRepeat(const char*& sz, bool& bEmpty) {
  const ParseState state = SaveState();
  const char* szOperand = sz;
  const std::uint32_t nNegationsBefore = m_nNegations;
  const std::int32_t a = ParseAtom(sz, bEmpty);
  if (a < 0) return -1;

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
  if (m_nNegations != nNegationsBefore) m_bNegationInRepeat = true;
  if (!bLoop && !bLazy && bEmpty) m_bOptionalOverEmpty = true;

  const CompiledOperand operand = {a, Count() - a, state.nSlots, m_nSlots - state.nSlots,
                                   m_nGroups};
  // The operand's groups are numbered again from the same number, and a
  // star's slot comes before the operand's own.
  if (m_bReparseOperands) {
    if (bPlus)
      m_nGroups = state.nGroups;
    else
      RestoreState(state);
    sz = szOperand;
  } else {
    if (bLoop && bEmpty) return Fail(PARSE_EMPTY_REPEAT);
    m_nGroups = state.nGroups;
    if (!bPlus) m_nSlots = state.nSlots;
  }

  std::int32_t nFirst;
  if (!bLazy)
    nFirst = ParseGreedyRepeat(sz, operand, bLoop);
  else if (bLoop)
    nFirst = ParseLazyLoop(sz, operand);
  else
    nFirst = ParseLazyOptional(sz, operand);
  if (nFirst < 0) return -1;

  if (m_bReparseOperands) {
    sz += bLazy ? 2 : 1;  // over the quantifier
  } else if (!bPlus) {
    // Drop the first compilation, which stands in front of the construct.
    RelocateRecords(a + operand.nLength, a, Count() - (a + operand.nLength), -operand.nLength, 0);
    m_Instructions.SetCount(static_cast<std::size_t>(Count() - operand.nLength));
    nFirst = a;
  }
  // A loop's operand cannot match the empty text, so only a plus, with its
  // required first occurrence, always consumes.
  bEmpty = !bPlus;
  return bPlus ? a : nFirst;
}

// Places the operand of a quantifier behind the code that must precede it.
// A loop refuses an operand that can match the empty text.
std::int32_t CPattern::PlaceOperand(const char*& sz, const CompiledOperand& operand, bool bLoop) {
  if (m_bReparseOperands) {
    bool bEmpty = false;
    const std::int32_t x = ParseAtom(sz, bEmpty);
    if (x < 0) return -1;
    if (bLoop && bEmpty) return Fail(PARSE_EMPTY_REPEAT);
    return x;
  }
  const std::int32_t nTo = Count();
  if (!Grow(operand.nLength)) return -1;
  RelocateRecords(operand.nFirst, nTo, operand.nLength, nTo - operand.nFirst,
                  m_nSlots - operand.nFirstSlot);
  m_nSlots += operand.nSlots;
  m_nGroups = operand.nGroupsAfter;
  return nTo;
}

// X* and X? (X+ is X followed by X*):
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
std::int32_t CPattern::ParseGreedyRepeat(const char*& sz, const CompiledOperand& operand,
                                         bool bLoop) {
  const std::int32_t k = m_nSlots;
  const std::int32_t s = Emit(OP_PUSH_SLOT, k);
  if (s < 0 || Emit(OP_SAVE_POS, k) < 0 || Emit(OP_PUSH_POS) < 0 || Emit(OP_CALL, s + 7) < 0 ||
      Emit(OP_POP_POS) < 0 || Emit(OP_POP_SLOT, k) < 0 || Emit(OP_JUMP) < 0)
    return -1;
  ++m_nSlots;
  if (bLoop) m_bHasGreedyLoop = true;

  if (PlaceOperand(sz, operand, bLoop) < 0) return -1;
  if (Emit(OP_FAIL_IF_SAME, k) < 0) return -1;
  if (bLoop && Emit(OP_JUMP, s) < 0) return -1;
  SetArg(s + 6, Count());  // the way out of the loop
  return s;
}

// X*? (X+? is X followed by X*?):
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
std::int32_t CPattern::ParseLazyLoop(const char*& sz, const CompiledOperand& operand) {
  const std::int32_t k = m_nSlots;
  const std::int32_t s = Emit(OP_PUSH_SLOT, k);
  if (s < 0 || Emit(OP_SAVE_POS, k) < 0 || Emit(OP_PUSH_POS) < 0 || Emit(OP_CALL) < 0 ||
      Emit(OP_POP_POS) < 0 || Emit(OP_CALL, s + 8) < 0 || Emit(OP_POP_SLOT, k) < 0 ||
      Emit(OP_RETURN) < 0)
    return -1;
  ++m_nSlots;

  if (PlaceOperand(sz, operand, true) < 0) return -1;
  if (Emit(OP_FAIL_IF_SAME, k) < 0 || Emit(OP_JUMP, s) < 0) return -1;
  SetArg(s + 3, Count());  // what follows the loop
  return s;
}

// X??:
//   q    OP_PUSH_POS
//   q+1  OP_CALL e    first try what follows
//   q+2  OP_POP_POS   that failed: back, and take X once
//   q+3  X
std::int32_t CPattern::ParseLazyOptional(const char*& sz, const CompiledOperand& operand) {
  const std::int32_t q = Emit(OP_PUSH_POS);
  if (q < 0 || Emit(OP_CALL) < 0 || Emit(OP_POP_POS) < 0) return -1;
  if (PlaceOperand(sz, operand, false) < 0) return -1;
  SetArg(q + 1, Count());  // what follows the operand
  return q;
}

// Dispatches on the byte that begins an atom, and itself compiles the
// atoms of one instruction: a literal or escaped byte, '.', a final '$'.
std::int32_t CPattern::ParseAtom(const char*& sz, bool& bEmpty) {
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
std::int32_t CPattern::ParseGroupContents(const char*& sz, bool& bEmpty, char chClose,
                                          ParseError nUnclosed) {
  std::int32_t nBody = ParseSequence(sz, bEmpty);
  if (nBody < 0) {
    if (Failed()) return -1;
    if (!PeekToken(sz, chClose)) return Fail(nUnclosed);
    nBody = Emit(OP_NOP);
    if (nBody < 0) return -1;
    bEmpty = true;
  }
  if (!MatchToken(sz, chClose)) return Fail(nUnclosed);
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
std::int32_t CPattern::ParseCapture(const char*& sz, bool& bEmpty) {
  const NestingScope scope(*this);
  if (scope.TooDeep()) return Fail(PARSE_TOO_DEEP);
  const std::uint32_t g = m_nGroups;
  const std::int32_t nGroup = static_cast<std::int32_t>(g);
  const std::int32_t n = Emit(OP_PUSH_GROUP, nGroup);
  if (n < 0 || Emit(OP_GROUP_START, nGroup) < 0) return -1;
  ++m_nGroups;
  if (Emit(OP_CALL) < 0 || Emit(OP_POP_GROUP, nGroup) < 0 || Emit(OP_RETURN) < 0) return -1;

  const std::int32_t nBody = ParseGroupContents(sz, bEmpty, '}', PARSE_BRACE_EXPECTED);
  if (nBody < 0) return -1;
  SetArg(n + 2, nBody);
  if (Emit(OP_GROUP_END, nGroup) < 0) return -1;
  return n;
}

// (X):
//   n    OP_CALL n+2   run X, leaving a choice point
//   n+1  OP_RETURN     that passes any failure on
//   n+2  X
std::int32_t CPattern::ParseParens(const char*& sz, bool& bEmpty) {
  const NestingScope scope(*this);
  if (scope.TooDeep()) return Fail(PARSE_TOO_DEEP);
  const std::int32_t n = Emit(OP_CALL);
  if (n < 0 || Emit(OP_RETURN) < 0) return -1;
  const std::int32_t nBody = ParseGroupContents(sz, bEmpty, ')', PARSE_PAREN_EXPECTED);
  if (nBody < 0) return -1;
  SetArg(n, nBody);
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
std::int32_t CPattern::ParseNot(const char*& sz, bool& bEmpty) {
  const NestingScope scope(*this);
  if (scope.TooDeep()) return Fail(PARSE_TOO_DEEP);
  const std::int32_t n = EmitWithSlot(OP_SAVE_POS);
  if (n < 0 || EmitWithSlot(OP_SAVE_DEPTH) < 0) return -1;
  const std::int32_t s = m_Instructions[n].nArg;
  if (Emit(OP_CALL) < 0 || Emit(OP_LOAD_POS, s) < 0 || Emit(OP_LOAD_DEPTH, s + 1) < 0 ||
      Emit(OP_JUMP) < 0)
    return -1;

  // With no operand, the enclosing alternation drops all of this.
  ++m_nNegations;
  const std::uint32_t nGroupsBefore = m_nGroups;
  const std::int32_t x = ParseAtom(sz, bEmpty);
  if (x < 0) return -1;
  if (m_nGroups != nGroupsBefore) m_bGroupInNegation = true;
  SetArg(n + 2, x);
  const std::int32_t m = Emit(OP_LOAD_POS, s);
  if (m < 0 || Emit(OP_LOAD_DEPTH, s + 1) < 0 || Emit(OP_RETURN) < 0) return -1;
  SetArg(n + 5, m + 3);  // the way out when X failed
  return n;
}

// A backslash and decimal digits: all the digits make one group number.
// A number past the range of nArg names no group.
std::int32_t CPattern::ParseBackReference(const char*& sz, bool& bEmpty) {
  bEmpty = false;
  m_bHasBackReference = true;
  const std::int32_t n = Emit(OP_BACKREF);
  if (n < 0) return -1;
  std::int64_t nGroup = 0;
  for (; IsDigit(ByteAt(sz)); ++sz) {
    if (nGroup <= INT32_MAX) nGroup = nGroup * 10 + (ByteAt(sz) - '0');
  }
  if (nGroup > INT32_MAX || nGroup >= static_cast<std::int64_t>(m_nGroups))
    return Fail(PARSE_BAD_GROUP);
  SetArg(n, static_cast<std::int32_t>(nGroup));
  return n;
}

// [items] or [^items]; the set always consumes one byte.
std::int32_t CPattern::ParseSet(const char*& sz, bool& bEmpty) {
  bEmpty = false;
  if (MatchToken(sz, ']')) return Fail(PARSE_EMPTY_SET);
  const bool bNot = MatchToken(sz, '^');
  if (MatchToken(sz, ']')) return Fail(PARSE_EMPTY_SET);
  const std::int32_t r = ParseSetBody(sz, bNot);
  if (r < 0) return -1;
  if (!MatchToken(sz, ']')) return Fail(PARSE_BRACKET_EXPECTED);
  return r;
}

//   r        OP_SET, or OP_NOT_SET for a negated set
//   r+1..r+4 the map: bit (x mod 8) of map byte (x div 8) for each member x
std::int32_t CPattern::ParseSetBody(const char*& sz, Bool32 bNot) {
  const std::int32_t r = Emit(bNot ? OP_NOT_SET : OP_SET);
  if (r < 0 || ReserveSlots(kSetMapRecords) < 0) return -1;
  for (int i = 1; i <= kSetMapRecords; ++i) m_Instructions[r + i] = {0, 0};

  while (*sz != '\0' && *sz != ']') {
    unsigned chStart, chEnd;
    if (ParseSetItem(sz, chStart, chEnd) < 0) return -1;
    for (unsigned ch = chStart; ch <= chEnd; ++ch) SetMapBit(r, ch);
  }
  return r;
}

// One byte or one range. A backslash escapes the first byte of an item
// ("\t" is the tab); the end of a range is taken as it stands.
std::int32_t CPattern::ParseSetItem(const char*& sz, unsigned& chStart, unsigned& chEnd) {
  if (MatchToken(sz, '\\')) {
    if (*sz == '\0') return Fail(PARSE_BRACKET_EXPECTED);
    chStart = *sz == 't' ? '\t' : ByteAt(sz);
  } else {
    chStart = ByteAt(sz);
  }
  ++sz;
  if (!MatchToken(sz, '-')) {
    chEnd = chStart;
    return 0;
  }
  if (*sz == '\0' || *sz == ']') return Fail(PARSE_BRACKET_EXPECTED);
  chEnd = ByteAt(sz);
  ++sz;
  if (chEnd < chStart) return Fail(PARSE_BAD_RANGE);
  return 0;
}

void CPattern::SetMapBit(std::int32_t nSet, unsigned chValue) {
  unsigned char* pByte = SetMapByte(&m_Instructions[nSet], chValue >> 3);
  *pByte = static_cast<unsigned char>(*pByte | (1u << (chValue & 7)));
}

std::uint8_t CPattern::GetSetMapByte(std::size_t nSet, unsigned nByte) const {
  assert(nByte < 32);
  assert(nSet + kSetMapRecords < m_Instructions.GetCount());
  return *SetMapByte(&m_Instructions[nSet], nByte);
}

// A backslash and a letter of the table: the letter's body is compiled in
// its place as one alternation, read from the table, not the pattern.
std::int32_t CPattern::ParseAbbreviation(const char*& sz, bool& bEmpty) {
  for (const char* const* ppEntry = GetAbbreviations(); *ppEntry != nullptr; ++ppEntry) {
    if ((*ppEntry)[0] != *sz) continue;
    const char* szAbbrev = *ppEntry + 1;
    m_bInAbbreviation = true;
    const std::int32_t r = ParseAlternation(szAbbrev, bEmpty);
    m_bInAbbreviation = false;
    if (r < 0) return Fail(PARSE_UNEXPECTED);
    ++sz;
    return r;
  }
  return -1;
}

}  // namespace pattern
