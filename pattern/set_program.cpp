#include "pattern/set_program.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pattern/allocation.h"
#include "pattern/bytes.h"
#include "pattern/control_flow.h"
#include "pattern/templates.h"

namespace pattern {
namespace {

// A pattern that needs backtracking is sought where its literal prefix
// occurs only where the prefix is this long; a shorter one occurs so often
// that the pattern's own search, which skips by its own scans, is faster.
constexpr std::size_t kMinSoughtPrefix = 2;

// A pattern whose match can begin with more bytes than this is a candidate
// at every start.
constexpr int kMaxIndexedStarts = 128;

// The first window of a record search by several parts.
constexpr std::size_t kFirstRecordWindow = std::size_t{64} << 10;

bool Append(GrowableArray<std::uint32_t>& array, std::uint32_t n) {
  const std::size_t nCount = array.GetCount();
  if (!array.SetCount(nCount + 1)) return false;
  array[nCount] = n;
  return true;
}

// Whether the way behind the OP_CALL at nCall only fails, as around a group
// or parentheses, so that the call offers no choice.
bool OtherWayFails(const Instruction* pProgram, std::size_t nCount, std::size_t nCall) {
  for (std::size_t i = nCall + 1; i < nCount; ++i) {
    const std::uint32_t nType = pProgram[i].nType;
    if (nType == OP_POP_GROUP || nType == OP_NOP) continue;
    return nType == OP_RETURN || nType == OP_FAIL;
  }
  return false;
}

// The bytes that every match of an unanchored program begins with, along
// the body while it offers no choice, and whether they are all of it, or
// all of it but a negation of one byte test behind them.
struct LeadingLiteral {
  GrowableArray<unsigned char> bytes;
  bool bWhole = false;
  const Instruction* pNotFollowedBy = nullptr;
};

// The byte test of a negation at ip whose operand is that test alone and
// behind which the program matches, as -w's edge is written; null for
// anything else.
const Instruction* NegatedTest(const Instruction* pProgram, std::size_t nCount, std::size_t ip) {
  using namespace negation;
  auto is = [&](std::size_t i, std::uint32_t nType) {
    return i < nCount && pProgram[i].nType == nType;
  };
  const std::size_t nTest = ip + kOperand;
  if (!is(ip + kSavePos, OP_SAVE_POS) || !is(ip + kSaveDepth, OP_SAVE_DEPTH) ||
      !is(ip + kCall, OP_CALL) || pProgram[ip + kCall].nArg != static_cast<std::int64_t>(nTest) ||
      !is(ip + kLoadPos, OP_LOAD_POS) || !is(ip + kLoadDepth, OP_LOAD_DEPTH) ||
      !is(ip + kExit, OP_JUMP) || nTest >= nCount || !IsByteTest(pProgram[nTest].nType) ||
      (pProgram[nTest].nType == OP_CHAR && pProgram[nTest].nArg == 0))
    return nullptr;
  const std::size_t nTail = nTest + static_cast<std::size_t>(GetRecordCount(pProgram[nTest].nType));
  const std::int64_t nExit = pProgram[ip + kExit].nArg;
  if (!is(nTail + kCutPos, OP_LOAD_POS) || !is(nTail + kCutDepth, OP_LOAD_DEPTH) ||
      !is(nTail + kReturn, OP_RETURN) || nExit != static_cast<std::int64_t>(nTail + kTail) ||
      !is(nTail + kTail, OP_MATCH))
    return nullptr;
  return &pProgram[nTest];
}

// False where memory runs out.
bool FindLeadingLiteral(const CPattern& compiled, LeadingLiteral& literal) {
  const Instruction* const pProgram = compiled.m_Instructions.GetData();
  const std::size_t nCount = compiled.m_Instructions.GetCount();
  std::size_t ip = frame::kBody;
  for (std::size_t nSteps = 0; nSteps < nCount && ip < nCount; ++nSteps) {
    const Instruction& instruction = pProgram[ip];
    switch (instruction.nType) {
      case OP_CHAR: {
        if (instruction.nArg <= 0 || instruction.nArg > 255) return true;
        const std::size_t nLength = literal.bytes.GetCount();
        if (!literal.bytes.SetCount(nLength + 1)) return false;
        literal.bytes[nLength] = static_cast<unsigned char>(instruction.nArg);
        ++ip;
        continue;
      }
      case OP_NOP:
      case OP_PUSH_GROUP:
      case OP_GROUP_START:
      case OP_GROUP_END: ++ip; continue;
      case OP_JUMP: ip = static_cast<std::uint32_t>(instruction.nArg); continue;
      case OP_CALL:
        if (!OtherWayFails(pProgram, nCount, ip)) return true;
        ip = static_cast<std::uint32_t>(instruction.nArg);
        continue;
      case OP_MATCH: literal.bWhole = true; return true;
      case OP_SAVE_POS: literal.pNotFollowedBy = NegatedTest(pProgram, nCount, ip); return true;
      default: return true;
    }
  }
  return true;
}

bool IsLetter(unsigned c) {
  return static_cast<unsigned>(FoldCase(static_cast<unsigned char>(c)) - 'a') < 26u;
}

// The records an instruction takes in the union: a letter's OP_CHAR in a
// program that folds case becomes a set of both cases.
int UnionRecords(const Instruction& instruction, bool bUnfold) {
  if (bUnfold && instruction.nType == OP_CHAR && IsLetter(static_cast<unsigned>(instruction.nArg)))
    return GetRecordCount(OP_SET);
  return GetRecordCount(instruction.nType);
}

void SetBit(Instruction* pSet, unsigned char c, bool bOn) {
  unsigned char* const pByte = SetMapByte(pSet, c >> 3u);
  const unsigned char nBit = static_cast<unsigned char>(1u << (c & 7u));
  *pByte = static_cast<unsigned char>(bOn ? *pByte | nBit : *pByte & ~nBit);
}

// Writes the instruction at pFrom as the union reads it into pTo. Where
// the program folds case and the union does not, a byte test takes a capital
// as its letter, as the program's matcher folds the text: a lowercase
// letter's OP_CHAR becomes a set of both cases, a capital's one that holds
// nothing, and each set's capitals follow their letters.
void WriteTest(const Instruction* pFrom, bool bUnfold, Instruction* pTo) {
  const int nRecords = GetRecordCount(pFrom->nType);
  std::memcpy(pTo, pFrom, static_cast<std::size_t>(nRecords) * sizeof(Instruction));
  if (!bUnfold) return;
  if (pFrom->nType == OP_CHAR && IsLetter(static_cast<unsigned>(pFrom->nArg))) {
    const unsigned char c = static_cast<unsigned char>(pFrom->nArg);
    pTo->nType = OP_SET;
    pTo->nArg = 0;
    std::memset(pTo + 1, 0, kSetMapRecords * sizeof(Instruction));
    if (FoldCase(c) == c) {
      SetBit(pTo, c, true);
      SetBit(pTo, static_cast<unsigned char>(c - ('a' - 'A')), true);
    }
    return;
  }
  if (pFrom->nType == OP_SET || pFrom->nType == OP_NOT_SET)
    for (unsigned c = 'A'; c <= 'Z'; ++c)
      SetBit(pTo, static_cast<unsigned char>(c),
             SetMapHolds(pFrom, static_cast<unsigned char>(c + ('a' - 'A'))));
}

// Appends the body of compiled, its records from frame::kBody on, to the
// union's program, its targets moved to where the records land. What only
// the backtracker reads (positions, slots, group bounds) becomes OP_NOP.
// False where the program holds what the union cannot take, or memory runs
// out.
bool AppendBody(const CPattern& compiled, bool bUnfold, GrowableArray<Instruction>& program) {
  const Instruction* const pFrom = compiled.m_Instructions.GetData();
  const std::size_t nCount = compiled.m_Instructions.GetCount();
  GrowableArray<std::uint32_t> placeOf;
  if (!placeOf.SetCount(nCount)) return false;
  for (std::size_t i = 0; i < nCount; ++i) placeOf[i] = UINT32_MAX;
  std::size_t nAt = program.GetCount();
  for (std::size_t i = frame::kBody; i < nCount; i += GetRecordCount(pFrom[i].nType)) {
    if (nAt >= static_cast<std::size_t>(INT32_MAX) / 2) return false;
    placeOf[i] = static_cast<std::uint32_t>(nAt);
    nAt += static_cast<std::size_t>(UnionRecords(pFrom[i], bUnfold));
  }
  std::size_t nTo = program.GetCount();
  if (!program.SetCount(nAt)) return false;
  for (std::size_t i = frame::kBody; i < nCount; i += GetRecordCount(pFrom[i].nType)) {
    const Instruction& instruction = pFrom[i];
    Instruction* const pTo = &program[nTo];
    nTo += static_cast<std::size_t>(UnionRecords(instruction, bUnfold));
    if (i + static_cast<std::size_t>(GetRecordCount(instruction.nType)) > nCount) return false;
    switch (instruction.nType) {
      case OP_CHAR:
      case OP_ANY:
      case OP_SET:
      case OP_NOT_SET: WriteTest(&instruction, bUnfold, pTo); break;
      case OP_JUMP:
      case OP_CALL: {
        const std::int64_t nTarget = instruction.nArg;
        if (nTarget < frame::kBody || nTarget >= static_cast<std::int64_t>(nCount) ||
            placeOf[static_cast<std::size_t>(nTarget)] == UINT32_MAX)
          return false;
        *pTo = {instruction.nType,
                static_cast<std::int32_t>(placeOf[static_cast<std::size_t>(nTarget)])};
        break;
      }
      case OP_RETURN:
      case OP_FAIL:
      case OP_MATCH: *pTo = {instruction.nType, 0}; break;
      case OP_NOP:
      case OP_GROUP_START:
      case OP_GROUP_END:
      case OP_PUSH_GROUP:
      case OP_POP_GROUP:
      case OP_PUSH_POS:
      case OP_POP_POS:
      case OP_PUSH_SLOT:
      case OP_POP_SLOT:
      case OP_SAVE_POS:
      case OP_FAIL_IF_SAME: *pTo = {OP_NOP, 0}; break;
      default: return false;
    }
  }
  return true;
}

// The bytes a match of compiled can begin with, as the text holds them;
// false where it can begin with most bytes or match the empty text.
bool StartsOf(const CPattern& compiled, bool* pStarts) {
  std::memset(pStarts, 0, 256 * sizeof(bool));
  const bool bFold = !compiled.m_bCaseSensitive;
  bool bEverywhere = false;
  auto reach = [&](std::uint32_t i) {
    const Instruction& instruction = compiled.m_Instructions[i];
    if (instruction.nType == OP_MATCH) {
      bEverywhere = true;
      return false;
    }
    if (IsByteTest(instruction.nType))
      for (unsigned c = 0; c < 256; ++c)
        if (automaton::TestAccepts(instruction, bFold ? FoldCase(static_cast<unsigned char>(c))
                                                      : static_cast<unsigned char>(c)))
          pStarts[c] = true;
    return true;
  };
  if (!WalkUntilConsumed(compiled.m_Instructions.GetData(), compiled.m_Instructions.GetCount(),
                         frame::kBody, reach) ||
      bEverywhere)
    return false;
  return std::count(pStarts, pStarts + 256, true) <= kMaxIndexedStarts;
}

// Two passes over the patterns, which count each byte's candidates, then
// place them.
bool BuildCandidates(const CPattern* const* pPatterns, const GrowableArray<std::uint32_t>& members,
                     CandidateIndex& index) {
  std::uint32_t counts[257] = {};
  bool starts[256];
  for (int nPass = 0; nPass < 2; ++nPass) {
    std::uint32_t places[256];
    if (nPass == 1) {
      for (unsigned c = 0; c < 256; ++c) {
        index.starts[c + 1] = index.starts[c] + counts[c];
        places[c] = index.starts[c];
      }
      if (!index.patterns.SetCount(index.starts[256])) return false;
    }
    for (std::size_t k = 0; k < members.GetCount(); ++k) {
      const bool bIndexed = StartsOf(*pPatterns[members[k]], starts);
      for (unsigned c = 0; c < 256; ++c) {
        if (bIndexed && !starts[c]) continue;
        if (nPass == 0)
          ++counts[c];
        else
          index.patterns[places[c]++] = members[k];
      }
    }
  }
  return true;
}

// The union of the members, the first of them tried first:
//   0    OP_CALL 2
//   1    OP_ADVANCE, or OP_FAIL for anchored members
//   2    OP_CALL b0      one for each member, to its body
//        ...
//   m+2  OP_RETURN
//   b0   the first member's body, to its OP_MATCH
//        ...
bool BuildUnion(const CPattern* const* pPatterns, const GrowableArray<std::uint32_t>& members,
                bool bAnchored, UnionPart& part) {
  const std::size_t nMembers = members.GetCount();
  bool bFold = true;
  for (std::size_t k = 0; k < nMembers; ++k)
    bFold = bFold && !pPatterns[members[k]]->m_bCaseSensitive;
  const std::size_t nHead = frame::kBody + nMembers + 1;
  if (!part.program.SetCount(nHead) || !part.bodyStarts.SetCount(nMembers) ||
      !part.patterns.SetCount(nMembers))
    return false;
  part.program[frame::kCall] = {OP_CALL, frame::kBody};
  part.program[frame::kEnd] = {bAnchored ? OP_FAIL : OP_ADVANCE, 0};
  part.program[nHead - 1] = {OP_RETURN, 0};
  for (std::size_t k = 0; k < nMembers; ++k) {
    const CPattern& compiled = *pPatterns[members[k]];
    const std::size_t nStart = part.program.GetCount();
    if (nStart >= static_cast<std::size_t>(INT32_MAX) / 2 ||
        !AppendBody(compiled, !bFold && !compiled.m_bCaseSensitive, part.program))
      return false;
    part.program[frame::kBody + k] = {OP_CALL, static_cast<std::int32_t>(nStart)};
    part.bodyStarts[k] = static_cast<std::uint32_t>(nStart);
    part.patterns[k] = members[k];
  }
  automaton::ProgramSource source;
  source.pProgram = part.program.GetData();
  source.nCount = part.program.GetCount();
  source.bFold = bFold;
  source.bAnchored = bAnchored;
  return part.view.Build(source) && BuildCandidates(pPatterns, members, part.candidates);
}

// The literals of the members, the pattern of each, and whether each is
// all of its pattern.
struct LiteralMembers {
  GrowableArray<unsigned char> bytes;
  GrowableArray<std::uint32_t> ends;
  GrowableArray<SetLiteral> literals;

  bool Add(const LeadingLiteral& literal, std::uint32_t nPattern, bool bWhole) {
    const Instruction* const pNotFollowedBy = bWhole ? literal.pNotFollowedBy : nullptr;
    const std::size_t nFrom = bytes.GetCount();
    const std::size_t nLength = literal.bytes.GetCount();
    const std::size_t nCount = literals.GetCount();
    if (!bytes.SetCount(nFrom + nLength) ||
        !Append(ends, static_cast<std::uint32_t>(nFrom + nLength)) ||
        !literals.SetCount(nCount + 1))
      return false;
    std::memcpy(bytes.GetData() + nFrom, literal.bytes.GetData(), nLength);
    literals[nCount] = {nPattern, bWhole, pNotFollowedBy};
    return true;
  }
};

bool BuildLiterals(LiteralMembers& members, bool bFold, LiteralPart& part) {
  const std::size_t nCount = members.literals.GetCount();
  if (nCount == 0) return true;
  GrowableArray<LiteralBytes> literals;
  if (!literals.SetCount(nCount)) return false;
  std::uint32_t nFrom = 0;
  for (std::size_t i = 0; i < nCount; ++i) {
    literals[i] = {members.bytes.GetData() + nFrom, members.ends[i] - nFrom};
    nFrom = members.ends[i];
  }
  part.bAllWhole = true;
  for (std::size_t i = 0; i < nCount; ++i)
    part.bAllWhole = part.bAllWhole && members.literals[i].bWhole &&
                     members.literals[i].pNotFollowedBy == nullptr;
  for (std::size_t i = 0; i < members.bytes.GetCount(); ++i) {
    const unsigned char c = members.bytes[i];
    part.holds[c] = true;
    if (bFold && IsLetter(c)) part.holds[c - ('a' - 'A')] = true;
  }
  part.literals = std::move(members.literals);
  part.nPatterns = nCount;
  return part.set.Build(literals.GetData(), nCount, bFold);
}

}  // namespace

std::uint32_t UnionPart::PatternAt(std::uint32_t nAt) const {
  const std::uint32_t* const pStarts = bodyStarts.GetData();
  const std::uint32_t* const pAfter =
      std::upper_bound(pStarts, pStarts + bodyStarts.GetCount(), nAt);
  return patterns[static_cast<std::size_t>(pAfter - pStarts) - 1];
}

bool BuildSetProgram(const CPattern* const* pPatterns, std::size_t nCount, SetProgram& set) {
  set.nPatterns = nCount;
  set.pPatterns = pPatterns;
  GrowableArray<std::uint32_t> unanchored;
  GrowableArray<std::uint32_t> anchored;
  LiteralMembers literals[2];
  for (std::size_t i = 0; i < nCount; ++i) {
    const CPattern& compiled = *pPatterns[i];
    const std::uint32_t nIndex = static_cast<std::uint32_t>(i);
    const bool bAutomaton = compiled.CanRunAsAutomaton();
    bool bAdded = false;
    if (compiled.IsAnchored()) {
      bAdded = bAutomaton && Append(anchored, nIndex);
    } else {
      LeadingLiteral literal;
      if (!FindLeadingLiteral(compiled, literal)) return false;
      const std::size_t nLength = literal.bytes.GetCount();
      LiteralMembers& members = literals[compiled.m_bCaseSensitive ? 0 : 1];
      const bool bWhole = (literal.bWhole || literal.pNotFollowedBy != nullptr) && nLength > 0;
      if (bWhole || (!bAutomaton && nLength >= kMinSoughtPrefix)) {
        if (!members.Add(literal, nIndex, bWhole && compiled.m_nGroups == 0)) return false;
        set.nLongestLiteral = std::max(set.nLongestLiteral, nLength);
        bAdded = true;
      } else if (bAutomaton) {
        bAdded = Append(unanchored, nIndex);
      }
    }
    if (!bAdded && !Append(set.alone, nIndex)) return false;
  }
  for (int nFold = 0; nFold < 2; ++nFold)
    if (!BuildLiterals(literals[nFold], nFold == 1, set.literals[nFold])) return false;
  // A union that cannot be had leaves its patterns to be matched alone.
  struct {
    GrowableArray<std::uint32_t>& members;
    UnionPart& part;
    bool bAnchored;
  } unions[] = {{unanchored, set.unanchored, false}, {anchored, set.anchored, true}};
  for (auto& one : unions) {
    if (one.members.GetCount() == 0 || BuildUnion(pPatterns, one.members, one.bAnchored, one.part))
      continue;
    one.part = UnionPart();
    for (std::size_t k = 0; k < one.members.GetCount(); ++k)
      if (!Append(set.alone, one.members[k])) return false;
  }
  std::sort(set.alone.GetData(), set.alone.GetData() + set.alone.GetCount());
  const auto bit = [](bool bHeld, unsigned nPart) { return bHeld ? nPart : 0u; };
  set.nParts = bit(!set.literals[0].Empty(), SetProgram::kLiterals) |
               bit(!set.literals[1].Empty(), SetProgram::kFoldedLiterals) |
               bit(!set.unanchored.Empty(), SetProgram::kUnanchored) |
               bit(!set.anchored.Empty(), SetProgram::kAnchored) |
               bit(set.alone.GetCount() != 0, SetProgram::kAlone);
  return true;
}

SetCache* SetCacheFor(const SetProgram& set, CMatchContext& context) {
  if (context.m_pSetCache == nullptr) {
    void* p = Allocate(sizeof(SetCache));
    if (p == nullptr) return nullptr;
    context.m_pSetCache = new (p) SetCache();
  }
  SetCache& cache = *context.m_pSetCache;
  if (cache.nGeneration == set.nGeneration && cache.nMaxDfaBytes == context.m_nMaxDfaBytes)
    return &cache;
  // The scratch first: a cache that could not have it serves no set.
  cache.nGeneration = 0;
  if (!cache.marks.SetCount(set.nPatterns + 1) ||
      !cache.aloneMatches.SetCount(set.alone.GetCount() + 1))
    return nullptr;
  cache.nGeneration = set.nGeneration;
  cache.nMaxDfaBytes = context.m_nMaxDfaBytes;
  cache.nRecordWindow = kFirstRecordWindow;
  // The forward scans read every byte; the reverse one only matches.
  const std::size_t nQuarter = cache.nMaxDfaBytes / 4;
  cache.nAnchoredBytes = set.anchored.Empty() ? 0 : nQuarter;
  cache.nForwardBytes = cache.nMaxDfaBytes - nQuarter - cache.nAnchoredBytes;
  if (!set.unanchored.Empty()) {
    cache.forward.Setup(&set.unanchored.view, automaton::LazyDfa::kForward, cache.nForwardBytes);
    cache.reverse.Setup(&set.unanchored.view, automaton::LazyDfa::kReverse, nQuarter);
  }
  if (!set.anchored.Empty())
    cache.anchored.Setup(&set.anchored.view, automaton::LazyDfa::kForward, cache.nAnchoredBytes);
  return &cache;
}

void FreeSetCache(SetCache* pCache) {
  if (pCache == nullptr) return;
  pCache->~SetCache();
  Free(pCache);
}

automaton::LazyDfa& ForwardDfa(const SetProgram& set, SetCache& cache, bool bAnchored,
                               bool bEveryMatch) {
  automaton::LazyDfa& dfa = bAnchored ? cache.anchored : cache.forward;
  if (dfa.EveryMatch() != bEveryMatch)
    dfa.Setup(bAnchored ? &set.anchored.view : &set.unanchored.view, automaton::LazyDfa::kForward,
              bAnchored ? cache.nAnchoredBytes : cache.nForwardBytes, bEveryMatch);
  return dfa;
}

}  // namespace pattern
