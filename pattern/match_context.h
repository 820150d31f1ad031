// The state of one match: the bounds of the whole match and of every
// capture group, the memory slots the program uses, and the backtrack stack.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "pattern/export.h"
#include "pattern/growable_array.h"
#include "pattern/pattern.h"

namespace pattern {

struct AutomatonCache;
struct SetCache;

// The bounds of a group or of the whole match; null when not set.
struct MatchGroup {
  const char* szStart;
  const char* szEnd;
};

// Why the last Match returned what it did: code, name, what it means. The
// step limit is m_nMaxSteps, the stack limit m_nMaxStackBytes; the memo
// limit, a search without a step limit that outgrew m_nMaxMemoBytes and
// then the steps allowed for its length. An internal fault means the
// program holds an instruction the matcher lacks.
#define PATTERN_MATCH_STATUSES(X)                                  \
  X(0, MATCH_NOT_RUN, "no match has run, or it was given no text") \
  X(1, MATCH_FOUND, "the text matches")                            \
  X(2, MATCH_NONE, "the text does not match")                      \
  X(3, MATCH_OUT_OF_MEMORY, "out of memory while matching")        \
  X(4, MATCH_INTERNAL_FAULT, "internal fault in the matcher")      \
  X(5, MATCH_STEP_LIMIT, "match step limit exhausted")             \
  X(6, MATCH_STACK_LIMIT, "match stack limit exhausted")           \
  X(7, MATCH_NO_PROGRAM, "the pattern holds no compiled program")  \
  X(8, MATCH_MEMO_LIMIT, "match memo limit exhausted")

enum MatchStatus : std::int32_t {
#define PATTERN_STATUS_ENTRY(code, name, text) name = code,
  PATTERN_MATCH_STATUSES(PATTERN_STATUS_ENTRY)
#undef PATTERN_STATUS_ENTRY
};

// The MATCH_ name of a status, and a sentence that says what it means.
PATTERN_EXPORT const char* GetMatchStatusName(std::int32_t nStatus);
PATTERN_EXPORT const char* DescribeMatchStatus(std::int32_t nStatus);

class PATTERN_EXPORT CMatchContext {
 public:
  // A stack entry holds a position, an instruction index, a slot value or
  // a group bound; the instruction that pops it knows which.
  using Entry = std::uintptr_t;

  // A context takes memory only as its searches need it: the stack's first
  // growth takes nInitStackSize entries, or as many as its top needs.
  explicit CMatchContext(std::uint32_t nInitStackSize = 256);
  CMatchContext(const CMatchContext&) = delete;
  CMatchContext& operator=(const CMatchContext&) = delete;
  // Moving hands the arrays, the stack and the settings over; the source is
  // left as a context constructed with no stack storage.
  CMatchContext(CMatchContext&& other) noexcept;
  CMatchContext& operator=(CMatchContext&& other) noexcept;
  ~CMatchContext();

  // Empties the stack and clears nSlots slots and nGroups groups, keeping
  // the arrays of an earlier match where they are large enough and
  // allocating them afresh, in one block, where not. False, with neither
  // array, when memory runs out.
  Bool32 Initialize(std::uint32_t nSlots, std::uint32_t nGroups);

  // False, with the stack unchanged, when the stack cannot grow or would
  // hold more than m_nMaxStackBytes.
  Bool32 Push(Entry entry) {
    if (UsableEntries() <= std::size_t{m_nTos} + 1 && GrowForPush() != MATCH_FOUND) return false;
    m_Stack[++m_nTos] = entry;
    return true;
  }

  // The entries up to the top, unused entry 0 included, that pushes may
  // fill without asking GrowForPush: those of the storage, and no more than
  // m_nMaxStackBytes allows in use.
  std::size_t UsableEntries() const {
    const std::size_t nStorage = m_Stack.GetCount();
    if (m_nMaxStackBytes == 0) return nStorage;
    const std::uint64_t nAllowed = m_nMaxStackBytes / sizeof(Entry);
    return nAllowed < nStorage ? static_cast<std::size_t>(nAllowed) : nStorage;
  }

  // Makes room for one more entry above m_nTos: MATCH_FOUND when there is
  // room, otherwise why there is none. The stack grows to twice the new top
  // plus two entries, and never holds more in use than m_nMaxStackBytes.
  MatchStatus GrowForPush();

  Entry Pop() {
    if (m_nTos == 0) {
      assert(0);
      return 0;
    }
    return m_Stack[m_nTos--];
  }

  // The bounds of group nIndex, which must be below m_nGroups.
  void GetGroup(std::uint32_t nIndex, const char** szStart, const char** szEnd) const {
    assert(szStart != 0);
    assert(szEnd != 0);
    assert(nIndex < m_nGroups);
    *szStart = m_pGroups[nIndex].szStart;
    *szEnd = m_pGroups[nIndex].szEnd;
  }

  std::uint32_t m_nGroups = 0;
  MatchGroup m_Match = {nullptr, nullptr};
  Entry* m_pSlots = nullptr;
  MatchGroup* m_pGroups = nullptr;
  GrowableArray<Entry> m_Stack;
  std::uint32_t m_nTos = 0;
  MatchStatus m_nStatus = MATCH_NOT_RUN;

  // Limits for matching untrusted patterns or texts, 0 for none: the
  // instructions one Match may execute, and the bytes the stack may take.
  // A back-reference counts one step more for each byte it compares, so
  // that the steps bound the time a search takes, however long its text.
  std::uint64_t m_nMaxSteps = 0;
  std::uint64_t m_nMaxStackBytes = 0;

  // Matching runs the pattern's plan, a faster program with the same
  // results; false runs the program exactly as compiled, as their oracle.
  bool m_bRunPlan = true;

  // Memoized backtracking, for patterns that qualify: once an attempt has
  // backtracked more than m_nMemoAfterBacktracks plus
  // m_nMemoBacktracksPerByte for each byte it has reached (from the start
  // where m_nMemoAfterBacktracks is 0), it remembers each arrival at a loop head or join with a
  // position, and fails a second one at once. The bits take one for each
  // memo point and position the search reaches, and no more than
  // m_nMaxMemoBytes; past that, positions go without. A search without a
  // step limit then ends with MATCH_MEMO_LIMIT after steps in proportion
  // to the memo points and the text's length.
  bool m_bMemoize = true;
  std::uint64_t m_nMemoAfterBacktracks = 64;
  std::uint64_t m_nMemoBacktracksPerByte = 8;
  std::uint64_t m_nMaxMemoBytes = std::uint64_t{256} << 20;
  GrowableArray<std::uint64_t> m_MemoBits;
  // By position / 64, the page of m_MemoBits that holds its bits.
  GrowableArray<std::uint32_t> m_MemoPages;
  // The memo point number of each instruction of the program last matched
  // with memos, and what it was numbered for: the program's generation and
  // records, and how many points it has; a search of the same program again
  // numbers nothing.
  GrowableArray<std::int32_t> m_MemoPointOf;
  std::uint64_t m_nMemoPointsGeneration = 0;
  const void* m_pMemoPointsProgram = nullptr;
  std::int32_t m_nMemoPoints = 0;

  // Matching without backtracking, for patterns that qualify
  // (CPattern::CanRunAsAutomaton): on by default, off to make the
  // backtracker run alone. The DFAs' states take at most m_nMaxDfaBytes;
  // the cache belongs to the last program run this way.
  bool m_bAutomaton = true;
  std::size_t m_nMaxDfaBytes = std::size_t{8} << 20;
  AutomatonCache* m_pAutomaton = nullptr;
  // How the short texts of the program last scored fared: how often they
  // held no match lately, out of 1024, which makes ruling them out by the
  // DFA first worth its cost.
  std::uint64_t m_nScoredGeneration = 0;
  std::uint32_t m_nMissScore = 0;
  // What the last pattern set searched with the context keeps: its
  // automata's caches, within m_nMaxDfaBytes too.
  SetCache* m_pSetCache = nullptr;

 private:
  // The groups, then the slots, in one block.
  void* m_pArrays = nullptr;
  std::uint32_t m_nSlotCapacity = 0;
  std::uint32_t m_nGroupCapacity = 0;
  std::uint32_t m_nFirstStack = 0;
};

}  // namespace pattern
