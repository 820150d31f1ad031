#include "pattern/control_flow.h"

#include <cstring>

namespace pattern {

// A pass begins at the loop's OP_SAVE_POS k and ends at its
// OP_FAIL_IF_SAME k; code outside a construct enters it only at its start,
// so a path between the two that consumes nothing stays between them.
bool CanPassEmpty(const Instruction* pProgram, std::size_t nCount, std::int32_t nSlotCount,
                  bool* pbKnown) {
  if (pbKnown != nullptr) *pbKnown = true;
  const std::size_t nSlots = static_cast<std::size_t>(nSlotCount);
  if (nSlots == 0) return false;
  GrowableArray<std::int64_t> saves;
  GrowableArray<std::int64_t> tests;
  GrowableArray<std::uint32_t> visited;
  GrowableArray<std::uint32_t> pending;
  if (!saves.SetCount(nSlots) || !tests.SetCount(nSlots) || !visited.SetCount(nCount) ||
      !pending.SetCount(nCount)) {
    if (pbKnown != nullptr) *pbKnown = false;
    return true;
  }
  for (std::size_t k = 0; k < nSlots; ++k) saves[k] = tests[k] = -1;
  std::memset(visited.GetData(), 0, nCount * sizeof(std::uint32_t));
  for (std::size_t i = 0; i < nCount; i += GetRecordCount(pProgram[i].nType)) {
    const Instruction& instruction = pProgram[i];
    if (instruction.nArg < 0 || static_cast<std::size_t>(instruction.nArg) >= nSlots) continue;
    const std::size_t k = static_cast<std::size_t>(instruction.nArg);
    if (instruction.nType == OP_SAVE_POS) saves[k] = static_cast<std::int64_t>(i);
    if (instruction.nType == OP_FAIL_IF_SAME) tests[k] = static_cast<std::int64_t>(i);
  }
  for (std::size_t k = 0; k < nSlots; ++k) {
    if (saves[k] < 0 || tests[k] <= saves[k]) continue;
    const std::uint32_t nStamp = static_cast<std::uint32_t>(k + 1);
    std::size_t nPending = 0;
    auto queue = [&](std::int64_t n) {
      if (n <= saves[k] || n > tests[k]) return;
      const std::size_t i = static_cast<std::size_t>(n);
      if (visited[i] == nStamp) return;
      visited[i] = nStamp;
      pending[nPending++] = static_cast<std::uint32_t>(i);
    };
    queue(saves[k] + 1);
    while (nPending > 0) {
      const std::uint32_t i = pending[--nPending];
      if (i == static_cast<std::size_t>(tests[k])) return true;
      const Successors next = SuccessorsOf(pProgram, i);
      for (int e = 0; e < next.nCount; ++e)
        if (next.edges[e].nKind != EdgeKind::kConsume) queue(next.edges[e].nTo);
    }
  }
  return false;
}

}  // namespace pattern
