// Greedy loops whose every pass consumes exactly one byte through one
// instruction, with or without parentheses around it:
//   s    OP_PUSH_SLOT k ... s+3 OP_CALL s+7 ... s+6 OP_JUMP e
//   s+7  one byte test           or  s+7 OP_CALL s+9, s+8 OP_RETURN, s+9 one byte test
//   f    OP_FAIL_IF_SAME k, f+1 OP_JUMP s
// The matcher runs the passes of such a loop without dispatching each of
// their instructions, pushing what they would push.

#include <cstring>

#include "pattern/pattern.h"

namespace pattern {
namespace {

// The records a one-byte test takes, or 0 when the instruction is none.
int ByteTestLength(const Instruction& instruction) {
  switch (instruction.nType) {
    case OP_CHAR:
      return instruction.nArg != 0 ? 1 : 0;  // the terminator ends a text, not a pass
    case OP_ANY:
      return 1;
    case OP_SET:
    case OP_NOT_SET:
      return 1 + kSetMapRecords;
    default:
      return 0;
  }
}

}  // namespace

void CPattern::ComputeFastLoops() {
  const std::size_t nCount = m_Instructions.GetCount();
  if (!m_FastLoops.SetCount(nCount)) {
    m_FastLoops.SetCount(0);
    return;
  }
  std::memset(m_FastLoops.GetData(), 0, nCount);
  auto is = [&](std::size_t i, std::uint32_t nType) {
    return i < nCount && m_Instructions[i].nType == nType;
  };
  for (std::size_t s = 0; s + 9 < nCount;) {
    const Instruction& head = m_Instructions[s];
    const std::int32_t k = head.nArg;
    const std::int32_t nSelf = static_cast<std::int32_t>(s);
    if (head.nType == OP_PUSH_SLOT && is(s + 1, OP_SAVE_POS) && is(s + 2, OP_PUSH_POS) &&
        is(s + 3, OP_CALL) && m_Instructions[s + 3].nArg == nSelf + 7 && is(s + 4, OP_POP_POS) &&
        is(s + 5, OP_POP_SLOT) && is(s + 6, OP_JUMP)) {
      std::size_t nTest = s + 7;
      if (is(s + 7, OP_CALL) && m_Instructions[s + 7].nArg == nSelf + 9 && is(s + 8, OP_RETURN))
        nTest = s + 9;
      const int nLength = nTest < nCount ? ByteTestLength(m_Instructions[nTest]) : 0;
      const std::size_t f = nTest + static_cast<std::size_t>(nLength);
      if (nLength != 0 && is(f, OP_FAIL_IF_SAME) && m_Instructions[f].nArg == k &&
          is(f + 1, OP_JUMP) && m_Instructions[f + 1].nArg == nSelf)
        m_FastLoops[s] = static_cast<std::uint8_t>(nTest - s);
    }
    const std::uint32_t nType = head.nType;
    s += nType == OP_SET || nType == OP_NOT_SET ? 1 + kSetMapRecords : 1;
  }
}

}  // namespace pattern
