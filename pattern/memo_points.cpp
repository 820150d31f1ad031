// Which patterns may be matched with memoized backtracking, and where.
//
// The search that starts when the machine arrives at an instruction with a
// position depends only on that pair, as long as no back-reference reads
// group bounds, no OP_FAIL_IF_SAME can see a pass that consumed nothing,
// and no failed path leaves group bounds behind through a negation's cut.
// Then a second arrival can only fail as the first did, and may fail at
// once. Inside a negation's operand a "success" is the cut that makes the
// negation fail, so arrivals there are never pruned.

#include "pattern/memo_points.h"

#include "pattern/templates.h"

namespace pattern {

std::int32_t NumberMemoPoints(const Instruction* pProgram, std::size_t nCount, bool bNegations,
                              GrowableArray<std::int32_t>& memoPointOf) {
  if (!memoPointOf.SetCount(nCount)) return -1;
  constexpr std::int32_t kNone = -1;
  constexpr std::int32_t kInNegation = -2;
  for (std::size_t i = 0; i < nCount; ++i) memoPointOf[i] = kNone;

  // Only negations emit OP_SAVE_DEPTH. Operands nest, so one already
  // marked holds every operand inside it.
  auto next = [pProgram](std::size_t i) { return i + GetRecordCount(pProgram[i].nType); };
  if (bNegations) {
    for (std::size_t i = 0; i < nCount; i = next(i)) {
      if (pProgram[i].nType != OP_SAVE_DEPTH) continue;
      const std::size_t n = i - negation::kSaveDepth;
      if (memoPointOf[n + negation::kOperand] == kInNegation) continue;
      const std::size_t nEnd = static_cast<std::size_t>(pProgram[n + negation::kExit].nArg);
      for (std::size_t j = n + negation::kOperand; j < nEnd; ++j) memoPointOf[j] = kInNegation;
    }
  }
  std::int32_t nPoints = 0;
  for (std::size_t i = 0; i < nCount; i = next(i)) {
    if (pProgram[i].nType != OP_JUMP) continue;
    std::int32_t& nPoint = memoPointOf[static_cast<std::size_t>(pProgram[i].nArg)];
    if (nPoint == kNone) nPoint = nPoints++;
  }
  if (bNegations)
    for (std::size_t i = 0; i < nCount; ++i)
      if (memoPointOf[i] == kInNegation) memoPointOf[i] = kNone;
  return nPoints;
}

}  // namespace pattern
