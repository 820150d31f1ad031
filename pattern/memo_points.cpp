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

bool CPattern::QualifiesForMemos() const {
  return !m_bHasBackReference && !m_bOptionalOverEmpty && !m_bNegationInRepeat &&
         !m_bGroupInNegation;
}

std::int32_t CPattern::NumberMemoPoints(GrowableArray<std::int32_t>& memoPointOf) const {
  const std::size_t nCount = m_Instructions.GetCount();
  if (!memoPointOf.SetCount(nCount)) return -1;
  constexpr std::int32_t kNone = -1;
  constexpr std::int32_t kInNegation = -2;
  for (std::size_t i = 0; i < nCount; ++i) memoPointOf[i] = kNone;

  // A negation is OP_SAVE_POS, OP_SAVE_DEPTH (only negations emit it), an
  // OP_CALL to its operand, two loads and the OP_JUMP past the operand.
  // Operands nest, so one already marked holds every operand inside it.
  auto next = [this](std::size_t i) {
    const std::uint32_t nType = m_Instructions[i].nType;
    return i + (nType == OP_SET || nType == OP_NOT_SET ? 1 + kSetMapRecords : 1);
  };
  if (m_nNegations != 0) {
    for (std::size_t i = 0; i < nCount; i = next(i)) {
      if (m_Instructions[i].nType != OP_SAVE_DEPTH || memoPointOf[i + 5] == kInNegation) continue;
      const std::size_t nEnd = static_cast<std::size_t>(m_Instructions[i + 4].nArg);
      for (std::size_t j = i + 5; j < nEnd; ++j) memoPointOf[j] = kInNegation;
    }
  }
  std::int32_t nPoints = 0;
  for (std::size_t i = 0; i < nCount; i = next(i)) {
    if (m_Instructions[i].nType != OP_JUMP) continue;
    std::int32_t& nPoint = memoPointOf[static_cast<std::size_t>(m_Instructions[i].nArg)];
    if (nPoint == kNone) nPoint = nPoints++;
  }
  if (m_nNegations != 0)
    for (std::size_t i = 0; i < nCount; ++i)
      if (memoPointOf[i] == kInNegation) memoPointOf[i] = kNone;
  return nPoints;
}

}  // namespace pattern
