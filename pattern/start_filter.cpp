// The bytes an unanchored match can begin with, found by walking the
// program from the body's start along every path that consumes nothing
// yet. A path that reaches a consuming instruction adds the bytes it can
// consume; one that can match without consuming, or a back-reference,
// leaves the pattern without a filter.

#include <cstring>

#include "pattern/bytes.h"
#include "pattern/pattern.h"
#include "pattern/templates.h"

namespace pattern {

void CPattern::ComputeStartFilter() {
  m_StartFilter = StartFilter();
  if (m_Facts.bAnchored) return;

  const std::size_t nCount = m_Instructions.GetCount();
  GrowableArray<bool> visited;
  GrowableArray<std::int32_t> pending;
  if (!visited.SetCount(nCount) || !pending.SetCount(nCount)) return;
  for (std::size_t i = 0; i < nCount; ++i) visited[i] = false;
  std::size_t nPending = 0;
  // Every index is queued at most once, so nCount entries suffice.
  auto queue = [&](std::int32_t i) {
    if (!visited[static_cast<std::size_t>(i)]) {
      visited[static_cast<std::size_t>(i)] = true;
      pending[nPending++] = i;
    }
  };
  bool bMember[256] = {};
  queue(frame::kBody);
  while (nPending > 0) {
    const std::int32_t i = pending[--nPending];
    const Instruction& instruction = m_Instructions[static_cast<std::size_t>(i)];
    switch (instruction.nType) {
      case OP_CHAR:
        if (instruction.nArg == 0) return;  // a match at the end of the text
        bMember[instruction.nArg] = true;
        break;
      case OP_ANY:
        for (unsigned c = 1; c < 256; ++c) bMember[c] = true;
        break;
      case OP_SET:
      case OP_NOT_SET:
        for (unsigned c = 1; c < 256; ++c)
          if (SetMapHolds(&instruction, static_cast<unsigned char>(c)) ==
              (instruction.nType == OP_SET))
            bMember[c] = true;
        break;
      case OP_MATCH:
      case OP_BACKREF: return;
      case OP_JUMP: queue(instruction.nArg); break;
      case OP_CALL:
        // The target runs first; the instruction behind it runs when
        // everything after the target has failed, from the same position.
        queue(instruction.nArg);
        queue(i + 1);
        break;
      case OP_RETURN:
      case OP_FAIL:
      case OP_ADVANCE: break;
      default: queue(i + 1); break;
    }
  }

  // With case ignored, the program sees each capital as its lowercase
  // letter, so a capital can begin a match exactly where that letter can.
  if (!m_bCaseSensitive)
    for (unsigned c = 'A'; c <= 'Z'; ++c) bMember[c] = bMember[c - 'A' + 'a'];
  int nMembers = 0;
  int nOnly = -1;
  for (unsigned c = 1; c < 256; ++c) {
    if (!bMember[c]) continue;
    ++nMembers;
    nOnly = static_cast<int>(c);
  }
  if (nMembers == 0 || nMembers == 255) return;
  m_StartFilter.bOn = true;
  m_StartFilter.nByte = nMembers == 1 ? nOnly : -1;
  std::memcpy(m_StartFilter.bytes, bMember, sizeof m_StartFilter.bytes);
  m_StartFilter.bytes[0] = true;
}

}  // namespace pattern
