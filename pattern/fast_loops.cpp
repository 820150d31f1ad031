// Greedy loops whose every pass consumes exactly one byte through one
// instruction, with or without parentheses around it:
//   s    OP_PUSH_SLOT k ... s+3 OP_CALL s+7 ... s+6 OP_JUMP e
//   s+7  one byte test           or  s+7 OP_CALL s+9, s+8 OP_RETURN, s+9 one byte test
//   f    OP_FAIL_IF_SAME k, f+1 OP_JUMP s
// The matcher runs the passes of such a loop without dispatching each of
// their instructions, pushing what they would push.

#include <cstring>

#include "pattern/pattern.h"
#include "pattern/templates.h"

namespace pattern {
namespace {

// Whether the instruction consumes one byte and nothing else; the
// terminator ends a text, not a pass.
bool IsByteTest(const Instruction& instruction) {
  switch (instruction.nType) {
    case OP_CHAR: return instruction.nArg != 0;
    case OP_ANY:
    case OP_SET:
    case OP_NOT_SET: return true;
    default: return false;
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
  auto isWith = [&](std::size_t i, std::uint32_t nType, std::int32_t nArg) {
    return is(i, nType) && m_Instructions[i].nArg == nArg;
  };
  for (std::size_t s = 0; s < nCount; s += GetRecordCount(m_Instructions[s].nType)) {
    const std::int32_t k = m_Instructions[s].nArg;
    const std::int32_t nSelf = static_cast<std::int32_t>(s);
    if (!is(s, OP_PUSH_SLOT) || !isWith(s + greedy::kSavePos, OP_SAVE_POS, k) ||
        !is(s + greedy::kPushPos, OP_PUSH_POS) ||
        !isWith(s + greedy::kCall, OP_CALL, nSelf + greedy::kBody) ||
        !is(s + greedy::kPopPos, OP_POP_POS) || !isWith(s + greedy::kPopSlot, OP_POP_SLOT, k) ||
        !is(s + greedy::kExit, OP_JUMP))
      continue;
    std::size_t nTest = s + greedy::kBody;
    if (isWith(nTest + parens::kCall, OP_CALL, nSelf + greedy::kBody + parens::kBody) &&
        is(nTest + parens::kReturn, OP_RETURN))
      nTest += parens::kBody;
    if (nTest >= nCount || !IsByteTest(m_Instructions[nTest])) continue;
    const std::size_t f = nTest + GetRecordCount(m_Instructions[nTest].nType);
    if (isWith(f + greedy::kFailIfSame, OP_FAIL_IF_SAME, k) &&
        isWith(f + greedy::kBackEdge, OP_JUMP, nSelf))
      m_FastLoops[s] = static_cast<std::uint8_t>(nTest - s);
  }
}

}  // namespace pattern
