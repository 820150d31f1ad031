// The matcher: one loop over the program with the context's explicit
// stack. A failing instruction pops the top entry, which the program's
// stack discipline guarantees to be an instruction index, and goes on there.

#include <cassert>
#include <cstring>

#include "pattern/allocation.h"
#include "pattern/match_context.h"
#include "pattern/pattern.h"

namespace pattern {
namespace {

using Entry = CMatchContext::Entry;
using Byte = unsigned char;

Byte ToLower(Byte c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<Byte>(c - 'A' + 'a') : c;
}

Entry ToEntry(const Byte* p) {
  return reinterpret_cast<Entry>(p);
}
const Byte* ToPosition(Entry e) {
  return reinterpret_cast<const Byte*>(e);
}
Entry ToEntry(const char* p) {
  return reinterpret_cast<Entry>(p);
}
const char* ToBound(Entry e) {
  return reinterpret_cast<const char*>(e);
}
const char* ToBound(const Byte* p) {
  return reinterpret_cast<const char*>(p);
}

// Whether byte c is a member of the set whose instruction is at pSet.
bool InSetMap(const Instruction* pSet, Byte c) {
  const Byte* pRecord = reinterpret_cast<const Byte*>(pSet + 1 + (c >> 6));
  return (pRecord[(c >> 3) & 7] >> (c & 7)) & 1;
}

// The length of the text group g bounds: 0 when a bound is missing or the
// group is still open behind its start, as in a back-reference inside it.
std::size_t GroupLength(const MatchGroup& group) {
  if (group.szStart == nullptr || group.szEnd == nullptr || group.szEnd < group.szStart) return 0;
  return static_cast<std::size_t>(group.szEnd - group.szStart);
}

// Whether the n bytes at pos repeat those at szGroup. Group texts hold no
// terminator, so reaching the one at pos is a mismatch and nothing past it
// is read.
bool RepeatsGroup(const Byte* pos, const char* szGroup, std::size_t n, bool bFold) {
  const Byte* pGroup = reinterpret_cast<const Byte*>(szGroup);
  for (std::size_t i = 0; i < n; ++i) {
    if (pos[i] == 0) return false;
    if (bFold ? ToLower(pos[i]) != ToLower(pGroup[i]) : pos[i] != pGroup[i]) return false;
  }
  return true;
}

}  // namespace

Bool32 CPattern::Match(const char* szIn, CMatchContext* pContext, const char** ppszEnd) const {
  assert(szIn);
  assert(pContext);
  if (szIn == nullptr || pContext == nullptr) return false;
  if (ppszEnd != nullptr) *ppszEnd = nullptr;

  // With case ignored the program holds no capital letter, and it runs over
  // a lowercased copy of the text.
  char* szCopy = nullptr;
  if (!m_bCaseSensitive) {
    const std::size_t nLength = std::strlen(szIn);
    szCopy = static_cast<char*>(Allocate(nLength + 1));
    if (szCopy == nullptr) {
      pContext->m_nStatus = MATCH_OUT_OF_MEMORY;
      return false;
    }
    for (std::size_t i = 0; i <= nLength; ++i)
      szCopy[i] = static_cast<char>(ToLower(static_cast<Byte>(szIn[i])));
  }
  if (!pContext->Initialize(static_cast<std::uint32_t>(m_nSlots), m_nGroups)) {
    Free(szCopy);
    pContext->m_nStatus = MATCH_OUT_OF_MEMORY;
    return false;
  }

  const Byte* const pText = reinterpret_cast<const Byte*>(szCopy != nullptr ? szCopy : szIn);
  const Instruction* const pProgram = m_Instructions.GetData();
  Entry* const pSlots = pContext->m_pSlots;
  MatchGroup* const pGroups = pContext->m_pGroups;
  const bool bFold = !m_bCaseSensitive;
  const Byte* pos = pText;
  const Byte* pAttempt = pText;
  std::uint32_t ip = 0;
  MatchStatus nStatus = MATCH_NONE;
  pContext->m_Match.szStart = ToBound(pAttempt);

  for (;;) {
    assert(ip < m_Instructions.GetCount());
    const Instruction& instruction = pProgram[ip];
    const std::int32_t n = instruction.nArg;
    // Each case either goes on (continue), fails (break) or leaves the loop.
    switch (instruction.nType) {
      case OP_NOP:
        ++ip;
        continue;
      case OP_GROUP_START:
        pGroups[n].szStart = ToBound(pos);
        ++ip;
        continue;
      case OP_GROUP_END:
        pGroups[n].szEnd = ToBound(pos);
        ++ip;
        continue;
      case OP_CHAR:
        if (*pos != static_cast<Byte>(n)) break;
        ++pos;
        ++ip;
        continue;
      case OP_ANY:
        if (*pos == 0) break;
        ++pos;
        ++ip;
        continue;
      case OP_SET:
        if (*pos == 0 || !InSetMap(&instruction, *pos)) break;
        ++pos;
        ip += 1 + kSetMapRecords;
        continue;
      case OP_NOT_SET:
        if (*pos == 0 || InSetMap(&instruction, *pos)) break;
        ++pos;
        ip += 1 + kSetMapRecords;
        continue;
      case OP_JUMP:
        ip = static_cast<std::uint32_t>(n);
        continue;
      case OP_PUSH_POS:
        if (!pContext->Push(ToEntry(pos))) goto out_of_memory;
        ++ip;
        continue;
      case OP_POP_POS:
        pos = ToPosition(pContext->Pop());
        ++ip;
        continue;
      case OP_CALL:
        if (!pContext->Push(ip + 1)) goto out_of_memory;
        ip = static_cast<std::uint32_t>(n);
        continue;
      case OP_RETURN:
        break;
      case OP_PUSH_SLOT:
        if (!pContext->Push(pSlots[n])) goto out_of_memory;
        ++ip;
        continue;
      case OP_POP_SLOT:
        pSlots[n] = pContext->Pop();
        ++ip;
        continue;
      case OP_SAVE_POS:
        pSlots[n] = ToEntry(pos);
        ++ip;
        continue;
      case OP_SAVE_DEPTH:
        pSlots[n] = pContext->m_nTos;
        ++ip;
        continue;
      case OP_LOAD_POS:
        pos = ToPosition(pSlots[n]);
        ++ip;
        continue;
      case OP_LOAD_DEPTH:
        pContext->m_nTos = static_cast<std::uint32_t>(pSlots[n]);
        ++ip;
        continue;
      case OP_FAIL_IF_SAME:
        if (pSlots[n] == ToEntry(pos)) break;
        ++ip;
        continue;
      case OP_BACKREF: {
        const MatchGroup& group = pGroups[n];
        const std::size_t nLength = GroupLength(group);
        if (!RepeatsGroup(pos, group.szStart, nLength, bFold)) break;
        pos += nLength;
        ++ip;
        continue;
      }
      case OP_FAIL:
        goto done;
      case OP_ADVANCE:
        // No attempt starts at the terminator of a non-empty text.
        if (pAttempt[0] == 0 || pAttempt[1] == 0) {
          pos = pAttempt[0] == 0 ? pAttempt : pAttempt + 1;
          goto done;
        }
        pos = ++pAttempt;
        pContext->m_nTos = 0;
        pContext->m_Match.szStart = ToBound(pAttempt);
        ip = 0;
        continue;
      case OP_MATCH:
        nStatus = MATCH_FOUND;
        goto done;
      case OP_PUSH_GROUP:
        if (!pContext->Push(ToEntry(pGroups[n].szStart)) ||
            !pContext->Push(ToEntry(pGroups[n].szEnd)))
          goto out_of_memory;
        ++ip;
        continue;
      case OP_POP_GROUP:
        pGroups[n].szEnd = ToBound(pContext->Pop());
        pGroups[n].szStart = ToBound(pContext->Pop());
        ++ip;
        continue;
      default:
        assert(0);
        nStatus = MATCH_INTERNAL_FAULT;
        goto done;
    }
    // The fail step. The frame's first entry means a compiled program never
    // fails on an empty stack; a foreign one that does is a fault.
    if (pContext->m_nTos == 0) {
      assert(0);
      nStatus = MATCH_INTERNAL_FAULT;
      goto done;
    }
    ip = static_cast<std::uint32_t>(pContext->Pop());
  }

out_of_memory:
  nStatus = MATCH_OUT_OF_MEMORY;
done:
  pContext->m_Match.szEnd = ToBound(pos);
  if (szCopy != nullptr) Rebase(pContext, szIn, szCopy);
  if (ppszEnd != nullptr) *ppszEnd = szIn + (pos - pText);
  Free(szCopy);
  pContext->m_nStatus = nStatus;
  return nStatus == MATCH_FOUND;
}

void CPattern::Rebase(CMatchContext* pContext, const char* szOrig, const char* szNew) const {
  assert(pContext);
  assert(szOrig);
  assert(szNew);
  auto rebase = [szOrig, szNew](const char*& szBound) {
    if (szBound != nullptr) szBound = szOrig + (szBound - szNew);
  };
  rebase(pContext->m_Match.szStart);
  rebase(pContext->m_Match.szEnd);
  for (std::uint32_t i = 0; i < pContext->m_nGroups; ++i) {
    rebase(pContext->m_pGroups[i].szStart);
    rebase(pContext->m_pGroups[i].szEnd);
  }
}

}  // namespace pattern
