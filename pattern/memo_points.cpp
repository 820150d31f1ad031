// Which patterns may be matched with memoized backtracking, and where.
//
// The search that starts when the machine arrives at an instruction with a
// position depends only on that pair, as long as no back-reference reads
// group bounds, no OP_FAIL_IF_SAME can see a pass that consumed nothing,
// and no failed path leaves group bounds behind through a negation's cut.
// Then a second arrival can only fail as the first did, and may fail at
// once. Inside a negation's operand a "success" is the cut that makes the
// negation fail, so arrivals there are never pruned.

#include "pattern/pattern.h"

namespace pattern {

void CPattern::ComputeMemoPoints() {
  m_bMemoizable = false;
  m_nMemoPoints = 0;
  if (m_bHasBackReference || m_bOptionalOverEmpty || m_bNegationInRepeat || m_bGroupInNegation)
    return;
  const std::size_t nCount = m_Instructions.GetCount();
  if (!m_MemoPointOf.SetCount(nCount)) return;
  for (std::size_t i = 0; i < nCount; ++i) m_MemoPointOf[i] = -1;

  // A negation is OP_SAVE_POS, OP_SAVE_DEPTH (only negations emit it), an
  // OP_CALL to its operand, two loads and the OP_JUMP past the operand.
  GrowableArray<bool> inNegation;
  if (!inNegation.SetCount(nCount)) return;
  for (std::size_t i = 0; i < nCount; ++i) inNegation[i] = false;
  for (std::size_t i = 0; i < nCount;) {
    const std::uint32_t nType = m_Instructions[i].nType;
    if (nType == OP_SAVE_DEPTH) {
      const std::size_t nEnd = static_cast<std::size_t>(m_Instructions[i + 4].nArg);
      for (std::size_t j = i + 5; j < nEnd; ++j) inNegation[j] = true;
    }
    i += nType == OP_SET || nType == OP_NOT_SET ? 1 + kSetMapRecords : 1;
  }
  for (std::size_t i = 0; i < nCount;) {
    const Instruction& instruction = m_Instructions[i];
    if (instruction.nType == OP_JUMP) {
      const std::size_t nTarget = static_cast<std::size_t>(instruction.nArg);
      if (!inNegation[nTarget] && m_MemoPointOf[nTarget] < 0)
        m_MemoPointOf[nTarget] = m_nMemoPoints++;
    }
    i += instruction.nType == OP_SET || instruction.nType == OP_NOT_SET ? 1 + kSetMapRecords : 1;
  }
  m_bMemoizable = m_nMemoPoints > 0;
}

}  // namespace pattern
