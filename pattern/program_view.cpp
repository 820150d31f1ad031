#include "pattern/program_view.h"

#include <cstring>

#include "pattern/control_flow.h"
#include "pattern/templates.h"

namespace pattern {
namespace automaton {
namespace {

bool IsCapital(unsigned c) {
  return c - 'A' < 26u;
}

// Above this many bytes that can begin a match, skipping to the next one
// costs more than it saves.
constexpr int kMaxSkippedStartBytes = 32;

// Above this many instructions, looking for held bytes costs a fresh
// context more than it is likely to save.
constexpr std::uint32_t kMaxHeldLook = 4096;

}  // namespace

bool ProgramView::Build(const CPattern& compiled, const GrowableArray<Instruction>* pProgram) {
  if (!compiled.HasProgram()) return false;
  const GrowableArray<Instruction>& program =
      pProgram != nullptr ? *pProgram : compiled.m_Instructions;
  ProgramSource source;
  source.pProgram = program.GetData();
  source.nCount = program.GetCount();
  source.nSlots = compiled.m_nSlots;
  source.nGroups = compiled.m_nGroups;
  source.bFold = !compiled.m_bCaseSensitive;
  source.bAnchored = compiled.IsAnchored();
  return Build(source);
}

bool ProgramView::Build(const ProgramSource& source) {
  const std::size_t nCount = source.nCount;
  if (source.pProgram == nullptr || nCount < 3 || nCount > static_cast<std::size_t>(INT32_MAX) / 2)
    return false;
  m_pProgram = source.pProgram;
  m_nCount = static_cast<std::uint32_t>(nCount);
  m_bFold = source.bFold;
  m_bAnchored = source.bAnchored;
  m_nGroups = source.nGroups;

  GrowableArray<bool> isStart;
  if (!isStart.SetCount(nCount)) return false;
  std::memset(isStart.GetData(), 0, nCount * sizeof(bool));
  for (std::size_t i = 0; i < nCount; i += GetRecordCount(m_pProgram[i].nType)) {
    if (i + GetRecordCount(m_pProgram[i].nType) > nCount) return false;
    isStart[i] = true;
  }
  if (!Check(isStart) || CanPassEmpty(m_pProgram, nCount, source.nSlots) || !ComputeClasses() ||
      !ReverseEdges() || !ComputeSkips())
    return false;
  ComputeStartBytes();
  ComputeHeldBytes();
  ComputeFixedLength();
  return true;
}

// The frame is the compiler's, every instruction is one the automata
// know, every target and every next instruction lies inside the program
// at the start of a record, and the frame holds the only OP_ADVANCE.
bool ProgramView::Check(const GrowableArray<bool>& isStart) {
  auto isTarget = [&](std::int64_t n) {
    return n >= 0 && n < std::int64_t{m_nCount} && isStart[static_cast<std::size_t>(n)];
  };
  const Instruction& first = m_pProgram[frame::kCall];
  if (first.nType != OP_CALL || first.nArg != frame::kBody ||
      m_pProgram[frame::kEnd].nType != (m_bAnchored ? OP_FAIL : OP_ADVANCE))
    return false;
  m_nThreadHolders = 0;
  m_Matches.SetCount(0);
  for (std::uint32_t i = 0; i < m_nCount; i += GetRecordCount(m_pProgram[i].nType)) {
    const Instruction& instruction = m_pProgram[i];
    const std::int64_t nNext = std::int64_t{i} + GetRecordCount(instruction.nType);
    switch (instruction.nType) {
      case OP_GROUP_START:
      case OP_GROUP_END:
      case OP_PUSH_GROUP:
      case OP_POP_GROUP:
        if (instruction.nArg < 0 || static_cast<std::uint32_t>(instruction.nArg) >= m_nGroups)
          return false;
        if (!isTarget(nNext)) return false;
        break;
      case OP_NOP:
      case OP_PUSH_POS:
      case OP_POP_POS:
      case OP_PUSH_SLOT:
      case OP_POP_SLOT:
      case OP_SAVE_POS:
      case OP_FAIL_IF_SAME:
        if (!isTarget(nNext)) return false;
        break;
      case OP_CHAR:
        if (instruction.nArg < 0 || instruction.nArg > 255) return false;
        [[fallthrough]];
      case OP_ANY:
      case OP_SET:
      case OP_NOT_SET:
        if (!isTarget(nNext)) return false;
        ++m_nThreadHolders;
        break;
      case OP_JUMP:
        if (!isTarget(instruction.nArg)) return false;
        break;
      case OP_CALL:
        if (!isTarget(instruction.nArg) || !isTarget(nNext)) return false;
        break;
      case OP_RETURN:
      case OP_FAIL: break;
      case OP_ADVANCE:
        if (i != frame::kEnd) return false;
        ++m_nThreadHolders;
        break;
      case OP_MATCH: {
        const std::size_t nMatches = m_Matches.GetCount();
        if (!m_Matches.SetCount(nMatches + 1)) return false;
        m_Matches[nMatches] = i;
        ++m_nThreadHolders;
        break;
      }
      default: return false;  // negations, back-references, reserved numbers
    }
  }
  return true;
}

// Splits the bytes into classes by every distinct byte test: each test's
// members and the rest part every class they cut. Bytes are compared as
// the program sees them, so capitals count only where case is respected.
bool ProgramView::ComputeClasses() {
  std::uint16_t id[256];
  for (unsigned c = 0; c < 256; ++c) id[c] = c == 0 ? 0 : 1;
  std::uint32_t nIds = 2;
  auto refine = [&](auto holds) {
    std::uint16_t renumbered[2][256];
    std::memset(renumbered, 0xff, sizeof renumbered);
    std::uint32_t nNext = 0;
    for (unsigned c = 0; c < 256; ++c) {
      if (m_bFold && IsCapital(c)) continue;
      std::uint16_t& nNew = renumbered[holds(static_cast<Byte>(c)) ? 1 : 0][id[c]];
      if (nNew == 0xffff) nNew = static_cast<std::uint16_t>(nNext++);
      id[c] = nNew;
    }
    nIds = nNext;
  };

  // A set's map splits the classes once however often it occurs.
  bool bSingle[256] = {};
  GrowableArray<std::uint32_t> seen;
  std::size_t nSeen = 0;
  for (std::uint32_t i = 0; i < m_nCount; i += GetRecordCount(m_pProgram[i].nType)) {
    const Instruction& test = m_pProgram[i];
    if (test.nType == OP_CHAR) bSingle[static_cast<Byte>(test.nArg)] = true;
    if (test.nType != OP_SET && test.nType != OP_NOT_SET) continue;
    bool bKnown = false;
    for (std::size_t k = 0; k < nSeen && !bKnown; ++k)
      bKnown = std::memcmp(&m_pProgram[seen[k] + 1], &test + 1,
                           kSetMapRecords * sizeof(Instruction)) == 0;
    if (bKnown) continue;
    // Past a few hundred distinct maps the classes are as fine as they get.
    if (nSeen < 256) {
      if (!seen.SetCount(nSeen + 1)) return false;
      seen[nSeen++] = i;
    }
    refine([&](Byte c) { return SetMapHolds(&test, c); });
  }
  for (unsigned c = 1; c < 256; ++c)
    if (bSingle[c]) refine([c](Byte b) { return b == c; });

  for (unsigned c = 0; c < 256; ++c) {
    const unsigned nSeenAs = m_bFold ? FoldCase(static_cast<Byte>(c)) : c;
    m_Classes[c] = static_cast<std::uint8_t>(id[nSeenAs]);
  }
  m_nClasses = nIds;
  bool bNamed[256] = {};
  for (unsigned c = 0; c < 256; ++c) {
    if (m_bFold && IsCapital(c)) continue;
    if (!bNamed[m_Classes[c]]) {
      bNamed[m_Classes[c]] = true;
      m_Representatives[m_Classes[c]] = static_cast<Byte>(c);
    }
  }
  assert(m_Classes[0] == 0 && m_nClasses <= 256);
  return true;
}

// The steps that consume nothing, reversed, and for each instruction the
// byte test that stands right in front of it.
bool ProgramView::ReverseEdges() {
  if (!m_PredecessorStart.SetCount(std::size_t{m_nCount} + 1) || !m_TestBefore.SetCount(m_nCount))
    return false;
  for (std::uint32_t i = 0; i <= m_nCount; ++i) m_PredecessorStart[i] = 0;
  for (std::uint32_t i = 0; i < m_nCount; ++i) m_TestBefore[i] = -1;
  // Two passes over the edges: count them per target, then place them.
  for (int nPass = 0; nPass < 2; ++nPass) {
    for (std::uint32_t i = 0; i < m_nCount; i += GetRecordCount(m_pProgram[i].nType)) {
      const Successors next = SuccessorsOf(m_pProgram, i);
      for (int k = 0; k < next.nCount; ++k) {
        const std::uint32_t nTo = next.edges[k].nTo;
        if (next.edges[k].nKind == EdgeKind::kConsume) {
          if (nPass == 0) m_TestBefore[nTo] = static_cast<std::int32_t>(i);
        } else if (nPass == 0) {
          ++m_PredecessorStart[nTo + 1];
        } else {
          m_Predecessors[m_PredecessorStart[nTo]++] = i;
        }
      }
    }
    if (nPass == 0) {
      for (std::uint32_t i = 0; i < m_nCount; ++i)
        m_PredecessorStart[i + 1] += m_PredecessorStart[i];
      if (!m_Predecessors.SetCount(m_PredecessorStart[m_nCount] + std::size_t{1})) return false;
    }
  }
  // Placing moved each start to the next one's; shift them back.
  for (std::uint32_t i = m_nCount; i > 0; --i) m_PredecessorStart[i] = m_PredecessorStart[i - 1];
  m_PredecessorStart[0] = 0;
  return true;
}

namespace {

// Whether a walk over the program must stop at an instruction of this type.
bool Stops(std::uint32_t nType) {
  switch (nType) {
    case OP_CALL:
    case OP_GROUP_START:
    case OP_GROUP_END:
    case OP_RETURN:
    case OP_FAIL:
    case OP_ADVANCE:
    case OP_MATCH: return true;
    default: return IsByteTest(nType);
  }
}

}  // namespace

// Resolves each chain of jumps and instructions that do nothing once,
// giving every instruction on it the chain's end. A chain that runs in a
// circle would never end; no compiled program holds one.
bool ProgramView::ComputeSkips() {
  constexpr std::uint32_t kOpen = UINT32_MAX;
  constexpr std::uint32_t kOnChain = UINT32_MAX - 1;
  GrowableArray<std::uint32_t> chain;
  if (!m_Skips.SetCount(m_nCount) || !chain.SetCount(m_nCount)) return false;
  for (std::uint32_t i = 0; i < m_nCount; ++i) m_Skips[i] = kOpen;
  for (std::uint32_t i = 0; i < m_nCount; i += GetRecordCount(m_pProgram[i].nType)) {
    std::uint32_t nChain = 0;
    std::uint32_t x = i;
    std::uint32_t nEnd;
    for (;;) {
      if (m_Skips[x] == kOnChain) return false;
      if (m_Skips[x] != kOpen) {
        nEnd = m_Skips[x];
        break;
      }
      const Instruction& instruction = m_pProgram[x];
      if (Stops(instruction.nType)) {
        nEnd = x;
        break;
      }
      m_Skips[x] = kOnChain;
      chain[nChain++] = x;
      x = SuccessorsOf(m_pProgram, x).edges[0].nTo;
    }
    m_Skips[x] = nEnd;
    for (std::uint32_t k = 0; k < nChain; ++k) m_Skips[chain[k]] = nEnd;
  }
  return true;
}

// Follows the body while it offers no choice: an OP_CALL whose other way
// only fails, as around a group or parentheses, is none.
void ProgramView::ComputeFixedLength() {
  m_nFixedLength = -1;
  std::int64_t nLength = 0;
  std::uint32_t ip = m_Skips[frame::kBody];
  for (std::uint32_t nSteps = 0; nSteps < m_nCount; ++nSteps) {
    const Instruction& instruction = m_pProgram[ip];
    const std::uint32_t nType = instruction.nType;
    if (IsByteTest(nType)) {
      ++nLength;
      ip = m_Skips[ip + GetRecordCount(nType)];
    } else if (nType == OP_GROUP_START || nType == OP_GROUP_END) {
      ip = m_Skips[ip + 1];
    } else if (nType == OP_CALL) {
      const Successors next = SuccessorsOf(m_pProgram, ip);
      const std::uint32_t nOther = m_pProgram[m_Skips[next.edges[1].nTo]].nType;
      if (nOther != OP_RETURN && nOther != OP_FAIL) return;
      ip = m_Skips[next.edges[0].nTo];
    } else {
      if (nType == OP_MATCH) m_nFixedLength = nLength;
      return;
    }
  }
}

// The bytes that the first byte test of an attempt can consume, found along
// every path from the frame's first instruction; a path that reaches
// OP_MATCH first leaves every byte a possible start.
void ProgramView::ComputeStartBytes() {
  m_bSkipsStarts = false;
  if (m_bAnchored) return;
  bool bClassStarts[256] = {};
  auto reach = [&](std::uint32_t i) {
    const Instruction& instruction = m_pProgram[i];
    if (instruction.nType == OP_MATCH) return false;
    if (IsByteTest(instruction.nType))
      for (std::uint32_t c = 1; c < m_nClasses; ++c)
        if (TestAccepts(instruction, m_Representatives[c])) bClassStarts[c] = true;
    return true;
  };
  if (!WalkUntilConsumed(m_pProgram, m_nCount, frame::kBody, reach)) return;
  int nStarts = 0;
  for (unsigned c = 1; c < 256; ++c) {
    m_StartBytes[c] = bClassStarts[m_Classes[c]];
    if (m_StartBytes[c]) ++nStarts;
  }
  m_StartBytes[0] = true;
  m_bSkipsStarts = nStarts <= kMaxSkippedStartBytes;
}

// Along the offsets into a match, the classes each offset's tests accept,
// up to one where a test may consume the terminator.
void ProgramView::ComputeHeldBytes() {
  m_Held = HeldBytes();
  if (!m_bSkipsStarts || m_nCount > kMaxHeldLook) return;
  auto onOffset = [&](std::uint32_t k, const std::uint32_t* pTests, std::uint32_t nTests) {
    bool bClasses[256] = {};
    for (std::uint32_t t = 0; t < nTests; ++t)
      for (std::uint32_t c = 0; c < m_nClasses; ++c)
        if (TestAccepts(m_pProgram[pTests[t]], m_Representatives[c])) bClasses[c] = true;
    if (bClasses[0]) return false;
    bool bBytes[256] = {};
    for (unsigned c = 1; c < 256; ++c) bBytes[c] = bClasses[m_Classes[c]];
    ConsiderHeld(k, bBytes, m_StartBytes, m_Held);
    return true;
  };
  WalkOffsets(m_pProgram, m_nCount, frame::kBody, HeldBytes::kMaxOffset, onOffset);
}

}  // namespace automaton
}  // namespace pattern
