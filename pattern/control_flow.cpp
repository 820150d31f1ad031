/*
 * Judges byte sets and loops of a compiled program. One part keeps, across repeated calls, the
 * rarest small byte set seen at a nonzero offset, with held carrying the best so far. The other
 * pairs each slot's save with its test, then walks the edges from SuccessorsOf between the two,
 * looking for a path that consumes nothing.
 */
#include "pattern/control_flow.h"

#include <cstring>

#include "pattern/scan.h"

namespace pattern {

void ConsiderHeld(std::uint32_t k, const bool* pBytes, const bool* pStartBytes, HeldBytes& held) {
  constexpr int kMaxHeldBytes = 4;
  auto commonness = [](const bool* pMembers) {
    int n = 0;
    for (unsigned c = 1; c < 256; ++c)
      if (pMembers[c]) n += ByteCommonness(static_cast<unsigned char>(c));
    return n;
  };
  // Offset 0 marks an empty held, so it can't be stored as a find.
  if (k == 0 || pBytes[0]) return;
  int nBytes = 0;
  for (unsigned c = 1; c < 256; ++c) nBytes += pBytes[c] ? 1 : 0;
  if (nBytes == 0 || nBytes > kMaxHeldBytes) return;
  // The first set must beat half the start bytes' sum: with a sum of 100, 49 is taken and 50
  // refused. Later sets must beat the held one, and a tie keeps the earlier.
  const int nBest = held.nOffset != 0 ? commonness(held.bMember) : commonness(pStartBytes) / 2;
  if (commonness(pBytes) >= nBest) return;
  held.nOffset = k;
  std::memcpy(held.bMember, pBytes, sizeof held.bMember);
}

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
  // -1 marks a slot whose save or test was not met, since 0 is a valid index.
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
    // Stamps start at 1 because 0 means unvisited; a new stamp for each slot spares clearing
    // visited between walks.
    const std::uint32_t nStamp = static_cast<std::uint32_t>(k + 1);
    std::size_t nPending = 0;
    auto queue = [&](std::int64_t n) {
      // Keeps the walk inside the pass: the save is shut out, the test let in as the goal.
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
      // Back-reference edges are followed too, as they may consume nothing.
      for (int e = 0; e < next.nCount; ++e)
        if (next.edges[e].nKind != EdgeKind::kConsume) queue(next.edges[e].nTo);
    }
  }
  return false;
}

}  // namespace pattern
