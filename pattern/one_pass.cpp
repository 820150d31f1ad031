#include "pattern/one_pass.h"

#include <cassert>
#include <cstring>

#include "pattern/templates.h"

namespace pattern {
namespace automaton {
namespace {

// An array with a count of its own, so that emptying it keeps the storage.
template <typename T>
class List {
 public:
  bool Push(const T& value) {
    if (m_nCount == m_Items.GetCount() && !m_Items.SetCount(m_nCount + 1)) return false;
    m_Items[m_nCount++] = value;
    return true;
  }
  void Clear() { m_nCount = 0; }
  void Truncate(std::size_t nCount) { m_nCount = nCount; }
  std::size_t Count() const { return m_nCount; }
  T& operator[](std::size_t i) {
    assert(i < m_nCount);
    return m_Items[i];
  }
  const T& operator[](std::size_t i) const {
    assert(i < m_nCount);
    return m_Items[i];
  }

 private:
  GrowableArray<T> m_Items;
  std::size_t m_nCount = 0;
};

// A stack entry of the walk that drops bounds from the path, down to the
// count in its low bits, rather than an instruction to visit.
constexpr std::uint32_t kTruncatePath = 0x80000000u;

// A state's key: the count of its candidates, then each candidate's
// instruction, the thread it belongs to, the count of the bounds its way
// sets and those bounds.
constexpr std::size_t kCandidatesWord = 0;
constexpr std::size_t kFirstCandidate = 1;

// The instructions visited in all the walks of one build, at most: large
// programs with many states are refused rather than built slowly.
constexpr std::size_t kMaxBuildSteps = std::size_t{1} << 21;

// Whether a thread's bound nBound is in the mask of those it may still
// report; the mask covers the first 64.
bool IsNeeded(std::uint64_t nNeeded, std::uint32_t nBound) {
  return nBound >= 64 || ((nNeeded >> nBound) & 1) != 0;
}

// Where a thread that consumed at ip goes on.
std::uint32_t Behind(const Instruction* pProgram, std::uint32_t ip) {
  return ip + static_cast<std::uint32_t>(GetRecordCount(pProgram[ip].nType));
}

}  // namespace

// Builds a OnePass's tables by the thread list's own steps, taken once for
// each state and byte class rather than for each byte of a text.
class OnePassBuilder {
 public:
  OnePassBuilder(const ProgramView& view, Ending nEnding, OnePass& tables)
      : m_View(view),
        m_pProgram(view.Program()),
        m_pSkips(view.Skips()),
        m_nEnding(nEnding),
        m_Tables(tables) {}

  bool Build();

 private:
  // A thread that goes on in a step: the one it was, and where its
  // candidate's bounds stand in the current key.
  struct Commit {
    std::uint32_t nFrom;
    std::size_t nFirstBound;
    std::uint32_t nBounds;
  };
  // A candidate as its key holds it.
  struct Candidate {
    std::uint32_t ip;
    std::uint32_t nThread;
    std::size_t nFirstBound;
    std::uint32_t nBounds;
  };

  bool Prepare();
  void NextStamp();
  bool Follow(std::uint32_t ip, std::uint32_t nThread, List<std::uint32_t>& key, bool& bCut);
  bool AddCandidate(std::uint32_t ip, std::uint32_t nThread, List<std::uint32_t>& key);
  bool Intern(const List<std::uint32_t>& key, std::uint32_t& nState);
  bool FindOutcomes(std::uint32_t nState);
  bool Step(std::uint32_t nState, std::uint32_t nClass);
  bool PushOutcomeBounds(const List<std::uint32_t>& key, std::size_t nFirst, std::uint32_t nCount);
  bool TakeOutcome(OnePass::Outcome& outcome, const Candidate& candidate, const Candidate* pBehind);
  bool PushMove(std::uint32_t nTo, std::uint32_t nFrom);
  bool FindBoundsSetAhead();
  std::uint64_t DeadBounds(const Candidate& candidate, const List<std::uint32_t>& key) const;
  bool FindNeeded();
  bool PushCommits();
  bool PushThreadMoves(std::uint32_t k);
  bool AddDeadAction(std::uint32_t nState);
  bool WithinBounds() const;

  // The candidates of key in order: calls visit(candidate) until it
  // returns false.
  template <typename Visit>
  static void ForEachCandidate(const List<std::uint32_t>& key, Visit visit) {
    std::size_t nAt = kFirstCandidate;
    for (std::uint32_t j = 0; j < key[kCandidatesWord]; ++j) {
      const Candidate candidate = {key[nAt], key[nAt + 1], nAt + 3, key[nAt + 2]};
      nAt += 3 + candidate.nBounds;
      if (!visit(candidate)) return;
    }
  }

  const ProgramView& m_View;
  const Instruction* const m_pProgram;
  const std::uint32_t* const m_pSkips;
  const Ending m_nEnding;
  OnePass& m_Tables;

  List<std::uint32_t> m_Keys;            // every state's key, one after another
  List<std::size_t> m_KeyStarts;         // where each begins, and one behind the last
  GrowableArray<std::uint32_t> m_Slots;  // a hash table of states, 1 + the state or 0
  List<std::uint32_t> m_Current;         // the key of the state whose steps are being found
  List<std::uint32_t> m_Next;            // the key being made
  List<Commit> m_Commits;
  List<std::uint32_t> m_Readers;            // by new thread, the others still to read its old slot
  List<std::uint32_t> m_Free;               // the new threads whose slots no one waits on
  List<std::uint64_t> m_Needed;             // by new thread, the bounds it may still report
  GrowableArray<std::uint64_t> m_SetAhead;  // by instruction, the bounds every way to a match sets
  List<std::uint32_t> m_Starts;             // where each instruction starts
  std::uint32_t m_nDeadAction = 0;          // the current state's action where no thread goes on
  GrowableArray<std::uint32_t> m_Visited;
  std::uint32_t m_nStamp = 0;
  List<std::uint32_t> m_Stack;
  List<std::uint32_t> m_Path;  // the bounds set on the way being walked
  std::size_t m_nBuildSteps = 0;
};

bool OnePassBuilder::Prepare() {
  const std::size_t nCount = m_View.Count();
  if (!m_Visited.SetCount(nCount) || !m_Slots.SetCount(std::size_t{2} * OnePass::kMaxStates))
    return false;
  std::memset(m_Visited.GetData(), 0, nCount * sizeof(std::uint32_t));
  std::memset(m_Slots.GetData(), 0, m_Slots.GetCount() * sizeof(std::uint32_t));
  for (std::uint32_t ip = 0; ip < nCount; ip += GetRecordCount(m_pProgram[ip].nType))
    if (!m_Starts.Push(ip)) return false;
  if (!FindBoundsSetAhead()) return false;
  // Action 0 stands for none.
  if (!m_Tables.m_Actions.SetCount(1)) return false;
  m_Tables.m_Actions[0] = OnePass::Action();
  return m_KeyStarts.Push(0);
}

void OnePassBuilder::NextStamp() {
  if (++m_nStamp == 0) {
    std::memset(m_Visited.GetData(), 0, m_Visited.GetCount() * sizeof(std::uint32_t));
    m_nStamp = 1;
  }
}

// Appends to key the candidate ip, a byte test or OP_MATCH, of thread
// nThread, with the bounds the path sets, each once and in order.
bool OnePassBuilder::AddCandidate(std::uint32_t ip, std::uint32_t nThread,
                                  List<std::uint32_t>& key) {
  const std::size_t nCountAt = key.Count() + 2;
  if (!key.Push(ip) || !key.Push(nThread) || !key.Push(0)) return false;
  const std::size_t nFirst = key.Count();
  for (std::size_t k = 0; k < m_Path.Count(); ++k) {
    const std::uint32_t nBound = m_Path[k];
    std::size_t i = nFirst;
    while (i < key.Count() && key[i] < nBound) ++i;
    if (i < key.Count() && key[i] == nBound) continue;
    if (!key.Push(0)) return false;
    for (std::size_t n = key.Count() - 1; n > i; --n) key[n] = key[n - 1];
    key[i] = nBound;
  }
  key[nCountAt] = static_cast<std::uint32_t>(key.Count() - nFirst);
  ++key[kCandidatesWord];
  return true;
}

// Adds to key the candidates that ip leads to before consuming anything,
// in the order the backtracker tries them, for thread nThread, as the
// thread list's own walk does: an instruction visited earlier in the step
// is passed over, and with Ending::kFirst OP_MATCH cuts the rest (bCut).
bool OnePassBuilder::Follow(std::uint32_t ip0, std::uint32_t nThread, List<std::uint32_t>& key,
                            bool& bCut) {
  bCut = false;
  m_Stack.Clear();
  m_Path.Clear();
  if (!m_Stack.Push(ip0)) return false;
  std::uint32_t* const pVisited = m_Visited.GetData();
  while (m_Stack.Count() > 0) {
    const std::uint32_t nEntry = m_Stack[m_Stack.Count() - 1];
    m_Stack.Truncate(m_Stack.Count() - 1);
    if (nEntry & kTruncatePath) {
      m_Path.Truncate(nEntry & ~kTruncatePath);
      continue;
    }
    std::uint32_t ip = m_pSkips[nEntry];
    while (pVisited[ip] != m_nStamp) {
      pVisited[ip] = m_nStamp;
      if (++m_nBuildSteps > kMaxBuildSteps) return false;
      const Instruction& instruction = m_pProgram[ip];
      switch (instruction.nType) {
        case OP_GROUP_START:
        case OP_GROUP_END: {
          const std::uint32_t nBound = 2 * static_cast<std::uint32_t>(instruction.nArg) +
                                       (instruction.nType == OP_GROUP_END ? 1 : 0);
          if (!m_Stack.Push(kTruncatePath | static_cast<std::uint32_t>(m_Path.Count())) ||
              !m_Path.Push(nBound))
            return false;
          ip = m_pSkips[ip + 1];
          continue;
        }
        case OP_CALL:
          if (!m_Stack.Push(ip + 1)) return false;
          ip = m_pSkips[instruction.nArg];
          continue;
        case OP_MATCH:
          if (!AddCandidate(ip, nThread, key)) return false;
          if (m_nEnding == Ending::kFirst) {
            bCut = true;
            return true;
          }
          break;
        case OP_RETURN:
        case OP_FAIL:
        case OP_ADVANCE: break;  // one attempt only
        default:
          if (!AddCandidate(ip, nThread, key)) return false;
          break;
      }
      break;
    }
  }
  return true;
}

bool OnePassBuilder::Intern(const List<std::uint32_t>& key, std::uint32_t& nState) {
  std::uint32_t nHash = 2166136261u;
  for (std::size_t i = 0; i < key.Count(); ++i) nHash = (nHash ^ key[i]) * 16777619u;
  const std::size_t nMask = m_Slots.GetCount() - 1;
  for (std::size_t nSlot = nHash & nMask;; nSlot = (nSlot + 1) & nMask) {
    const std::uint32_t nHeld = m_Slots[nSlot];
    if (nHeld == 0) break;
    const std::size_t nStart = m_KeyStarts[nHeld - 1];
    if (m_KeyStarts[nHeld] - nStart != key.Count()) continue;
    std::size_t i = 0;
    while (i < key.Count() && m_Keys[nStart + i] == key[i]) ++i;
    if (i == key.Count()) {
      nState = nHeld - 1;
      return true;
    }
  }
  // Half the slots stay free, so a probe always ends.
  const std::size_t nStates = m_KeyStarts.Count() - 1;
  if (nStates == OnePass::kMaxStates ||
      (m_Keys.Count() + key.Count()) * sizeof(std::uint32_t) > 4 * OnePass::kMaxTableBytes)
    return false;
  for (std::size_t i = 0; i < key.Count(); ++i)
    if (!m_Keys.Push(key[i])) return false;
  if (!m_KeyStarts.Push(m_Keys.Count())) return false;
  std::size_t nSlot = nHash & nMask;
  while (m_Slots[nSlot] != 0) nSlot = (nSlot + 1) & nMask;
  m_Slots[nSlot] = static_cast<std::uint32_t>(nStates + 1);
  nState = static_cast<std::uint32_t>(nStates);
  return true;
}

// The key's bounds [nFirst, nFirst + nCount), for an outcome.
bool OnePassBuilder::PushOutcomeBounds(const List<std::uint32_t>& key, std::size_t nFirst,
                                       std::uint32_t nCount) {
  GrowableArray<std::uint32_t>& bounds = m_Tables.m_OutcomeBounds;
  const std::size_t nAt = bounds.GetCount();
  if (nCount == 0) return true;
  if (!bounds.SetCount(nAt + nCount)) return false;
  for (std::uint32_t k = 0; k < nCount; ++k) bounds[nAt + k] = key[nFirst + k];
  return true;
}

// The outcome of a thread at OP_MATCH, or, with pBehind, of one that
// consumes the end on its way to the OP_MATCH behind it, with the bounds
// each way sets.
bool OnePassBuilder::TakeOutcome(OnePass::Outcome& outcome, const Candidate& candidate,
                                 const Candidate* pBehind) {
  outcome = {true,
             pBehind != nullptr,
             candidate.nThread,
             static_cast<std::uint32_t>(m_Tables.m_OutcomeBounds.GetCount()),
             candidate.nBounds,
             pBehind != nullptr ? pBehind->nBounds : 0};
  return PushOutcomeBounds(m_Current, candidate.nFirstBound, candidate.nBounds) &&
         (pBehind == nullptr || PushOutcomeBounds(m_Next, pBehind->nFirstBound, pBehind->nBounds));
}

bool OnePassBuilder::PushMove(std::uint32_t nTo, std::uint32_t nFrom) {
  GrowableArray<OnePass::Move>& moves = m_Tables.m_Moves;
  if (!moves.SetCount(moves.GetCount() + 1)) return false;
  moves[moves.GetCount() - 1] = {nTo, nFrom};
  return true;
}

// The matches a state holds: with Ending::kFirst, its OP_MATCH, which
// comes last; and at the end of the text, the first candidate in order
// that is OP_MATCH or consumes the end on its way to one, as the thread
// list's last step finds it.
bool OnePassBuilder::FindOutcomes(std::uint32_t nState) {
  OnePass::State& state = m_Tables.m_States[nState];
  state = OnePass::State();
  bool bFine = true;
  ForEachCandidate(m_Current, [&](const Candidate& candidate) {
    if (m_nEnding != Ending::kFirst || m_pProgram[candidate.ip].nType != OP_MATCH) return true;
    bFine = TakeOutcome(state.before, candidate, nullptr);
    return false;
  });
  if (!bFine) return false;

  NextStamp();
  ForEachCandidate(m_Current, [&](const Candidate& candidate) {
    const Instruction& instruction = m_pProgram[candidate.ip];
    if (instruction.nType == OP_MATCH) {
      bFine = TakeOutcome(state.atEnd, candidate, nullptr);
      return false;
    }
    if (!TestAccepts(instruction, 0)) return true;
    m_Next.Clear();
    bool bCut = false;
    if (!m_Next.Push(0) || !Follow(Behind(m_pProgram, candidate.ip), 0, m_Next, bCut)) {
      bFine = false;
      return false;
    }
    bool bMatched = false;
    ForEachCandidate(m_Next, [&](const Candidate& behind) {
      if (m_pProgram[behind.ip].nType != OP_MATCH) return true;
      bFine = TakeOutcome(state.atEnd, candidate, &behind);
      bMatched = true;
      return false;
    });
    return !bMatched && bFine;
  });
  return bFine;
}

// The transition of a state on a byte class: the thread list's step over
// the class's representative byte, with the moves that carry the bounds.
bool OnePassBuilder::Step(std::uint32_t nState, std::uint32_t nClass) {
  const Byte c = m_View.Representative(nClass);
  m_Next.Clear();
  m_Commits.Clear();
  if (!m_Next.Push(0)) return false;
  NextStamp();
  bool bFine = true;
  ForEachCandidate(m_Current, [&](const Candidate& candidate) {
    const Instruction& instruction = m_pProgram[candidate.ip];
    if (instruction.nType == OP_MATCH || !TestAccepts(instruction, c)) return true;
    const std::uint32_t nThread = static_cast<std::uint32_t>(m_Commits.Count());
    const std::uint32_t nBefore = m_Next[kCandidatesWord];
    bool bCut = false;
    if (!Follow(Behind(m_pProgram, candidate.ip), nThread, m_Next, bCut)) {
      bFine = false;
      return false;
    }
    // A thread that leads to no candidate is carried no further.
    if (m_Next[kCandidatesWord] != nBefore &&
        !m_Commits.Push({candidate.nThread, candidate.nFirstBound, candidate.nBounds})) {
      bFine = false;
      return false;
    }
    return !bCut;
  });
  if (!bFine) return false;
  const std::uint32_t nThreads = static_cast<std::uint32_t>(m_Commits.Count());

  OnePass::Transition& transition =
      m_Tables.m_Transitions[std::size_t{nState} * m_Tables.m_nClasses + nClass];
  transition = {0, m_nDeadAction};
  if (nThreads == 0) return true;
  std::uint32_t nNext = 0;
  if (!Intern(m_Next, nNext)) return false;
  transition = {nNext * m_Tables.m_nClasses, 0};
  if (nThreads > m_Tables.m_nMaxThreads) m_Tables.m_nMaxThreads = nThreads;
  if (1 + (std::size_t{nThreads} + 1) * m_Tables.m_nBounds > OnePass::kMaxBankSlots) return false;
  const std::size_t nFirst = m_Tables.m_Moves.GetCount();
  if (m_Tables.m_nBounds != 0 && (!FindNeeded() || !PushCommits())) return false;
  const bool bMatchBefore = m_Tables.m_States[nState].before.bAny;
  const std::size_t nMoves = m_Tables.m_Moves.GetCount() - nFirst;
  if (nMoves == 0 && !bMatchBefore) return true;
  GrowableArray<OnePass::Action>& actions = m_Tables.m_Actions;
  if (!actions.SetCount(actions.GetCount() + 1)) return false;
  OnePass::Action& action = actions[actions.GetCount() - 1];
  action = OnePass::Action();
  action.nFirstMove = static_cast<std::uint32_t>(nFirst);
  action.nMoves = static_cast<std::uint32_t>(nMoves);
  action.nState = nState;
  action.bMatchBefore = bMatchBefore;
  transition.nAction = static_cast<std::uint32_t>(actions.GetCount() - 1);
  return true;
}

// The moves that carry each thread that goes on, in one bank: a slot is
// written once no other thread still to be written reads it. Threads read
// old ones in a non-decreasing order, so no two wait on each other, and the
// slots no one waits on come free one after another. Only the bounds a
// thread may still report are moved.
bool OnePassBuilder::PushCommits() {
  const std::uint32_t nThreads = static_cast<std::uint32_t>(m_Commits.Count());
  m_Readers.Clear();
  m_Free.Clear();
  for (std::uint32_t k = 0; k < nThreads; ++k)
    if (!m_Readers.Push(0)) return false;
  for (std::uint32_t k = 0; k < nThreads; ++k) {
    const std::uint32_t nFrom = m_Commits[k].nFrom;
    if (nFrom != k && nFrom < nThreads) ++m_Readers[nFrom];
  }
  for (std::uint32_t k = nThreads; k > 0; --k)
    if (m_Readers[k - 1] == 0 && !m_Free.Push(k - 1)) return false;
  for (std::uint32_t nWritten = 0; nWritten < nThreads; ++nWritten) {
    assert(m_Free.Count() > 0);
    if (m_Free.Count() == 0) return false;
    const std::uint32_t k = m_Free[m_Free.Count() - 1];
    m_Free.Truncate(m_Free.Count() - 1);
    if (!PushThreadMoves(k)) return false;
    const std::uint32_t nFrom = m_Commits[k].nFrom;
    if (nFrom != k && nFrom < nThreads && --m_Readers[nFrom] == 0 && !m_Free.Push(nFrom))
      return false;
  }
  return true;
}

// Thread k's moves: the bounds its step sets, then those it takes from the
// thread it was.
bool OnePassBuilder::PushThreadMoves(std::uint32_t k) {
  const Commit& commit = m_Commits[k];
  const std::uint32_t nBounds = m_Tables.m_nBounds;
  const std::uint32_t nTo = 1 + k * nBounds;
  const std::uint32_t nFrom = 1 + commit.nFrom * nBounds;
  std::uint64_t nSet = 0;
  for (std::uint32_t i = 0; i < commit.nBounds; ++i) {
    const std::uint32_t nBound = m_Current[commit.nFirstBound + i];
    if (!IsNeeded(m_Needed[k], nBound)) continue;
    if (nBound < 64) nSet |= std::uint64_t{1} << nBound;
    if (!PushMove(nTo + nBound, 0)) return false;
  }
  if (nTo == nFrom) return true;
  for (std::uint32_t nBound = 0; nBound < nBounds; ++nBound) {
    if (!IsNeeded(m_Needed[k], nBound) || (nBound < 64 && (nSet >> nBound) & 1)) continue;
    if (!PushMove(nTo + nBound, nFrom + nBound)) return false;
  }
  return true;
}

// The bounds that every way from a candidate to OP_MATCH sets before it
// gets there, its own pending ones included: their value now cannot be
// reported. None are known where the bounds are too many for a mask.
std::uint64_t OnePassBuilder::DeadBounds(const Candidate& candidate,
                                         const List<std::uint32_t>& key) const {
  if (m_Tables.m_nBounds > 64) return 0;
  std::uint64_t nDead = m_SetAhead[candidate.ip];
  for (std::uint32_t i = 0; i < candidate.nBounds; ++i)
    nDead |= std::uint64_t{1} << key[candidate.nFirstBound + i];
  return nDead;
}

// The bounds each new thread may still report: those not dead for some
// candidate of the new key that it leads to.
bool OnePassBuilder::FindNeeded() {
  m_Needed.Clear();
  for (std::size_t k = 0; k < m_Commits.Count(); ++k)
    if (!m_Needed.Push(0)) return false;
  ForEachCandidate(m_Next, [&](const Candidate& candidate) {
    m_Needed[candidate.nThread] |= ~DeadBounds(candidate, m_Next);
    return true;
  });
  return true;
}

// For each instruction, the bounds that every way from it to OP_MATCH
// sets: a greatest fixed point, from all bounds down, where a way that
// ends without a match sets all.
bool OnePassBuilder::FindBoundsSetAhead() {
  const std::uint32_t nCount = m_View.Count();
  if (!m_SetAhead.SetCount(nCount)) return false;
  const std::uint32_t nBounds = m_Tables.m_nBounds;
  if (nBounds > 64) return true;
  const std::uint64_t nAll = nBounds == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << nBounds) - 1;
  for (std::uint32_t i = 0; i < nCount; ++i) m_SetAhead[i] = nAll;
  for (bool bChanged = true; bChanged;) {
    bChanged = false;
    m_nBuildSteps += m_Starts.Count();
    if (m_nBuildSteps > kMaxBuildSteps) return false;
    // Most edges lead forward, so walking back settles most at once.
    for (std::size_t n = m_Starts.Count(); n > 0; --n) {
      const std::uint32_t ip = m_Starts[n - 1];
      const Instruction& instruction = m_pProgram[ip];
      std::uint64_t nSet = nAll;
      switch (instruction.nType) {
        case OP_MATCH: nSet = 0; break;
        case OP_RETURN:
        case OP_FAIL:
        case OP_ADVANCE: break;
        case OP_JUMP: nSet = m_SetAhead[static_cast<std::uint32_t>(instruction.nArg)]; break;
        case OP_CALL:
          nSet = m_SetAhead[static_cast<std::uint32_t>(instruction.nArg)] & m_SetAhead[ip + 1];
          break;
        case OP_GROUP_START:
        case OP_GROUP_END:
          nSet = m_SetAhead[ip + 1] | std::uint64_t{1}
                                          << (2 * static_cast<std::uint32_t>(instruction.nArg) +
                                              (instruction.nType == OP_GROUP_END ? 1 : 0));
          break;
        default: nSet = m_SetAhead[Behind(m_pProgram, ip)]; break;
      }
      if (nSet != m_SetAhead[ip]) {
        m_SetAhead[ip] = nSet;
        bChanged = true;
      }
    }
  }
  return true;
}

// The action of the state's steps where no thread goes on, which may still
// take the match in front of the byte.
bool OnePassBuilder::AddDeadAction(std::uint32_t nState) {
  GrowableArray<OnePass::Action>& actions = m_Tables.m_Actions;
  if (!actions.SetCount(actions.GetCount() + 1)) return false;
  OnePass::Action& action = actions[actions.GetCount() - 1];
  action = OnePass::Action();
  action.nState = nState;
  action.bMatchBefore = m_Tables.m_States[nState].before.bAny;
  action.bDead = true;
  m_nDeadAction = static_cast<std::uint32_t>(actions.GetCount() - 1);
  return true;
}

bool OnePassBuilder::WithinBounds() const {
  const std::size_t nStates = m_KeyStarts.Count() - 1;
  return nStates * m_Tables.m_nClasses * sizeof(OnePass::Transition) +
             nStates * sizeof(OnePass::State) +
             m_Tables.m_Actions.GetCount() * sizeof(OnePass::Action) +
             m_Tables.m_Moves.GetCount() * sizeof(OnePass::Move) +
             m_Tables.m_OutcomeBounds.GetCount() * sizeof(std::uint32_t) <=
         OnePass::kMaxTableBytes;
}

bool OnePassBuilder::Build() {
  if (!Prepare()) return false;
  // The start state: the one thread of the attempt, with no bound set.
  NextStamp();
  bool bCut = false;
  std::uint32_t nStart = 0;
  if (!m_Next.Push(0) || !Follow(frame::kCall, 0, m_Next, bCut) || !Intern(m_Next, nStart))
    return false;
  const std::uint32_t nClasses = m_Tables.m_nClasses;
  for (std::uint32_t nState = 0; nState < m_KeyStarts.Count() - 1; ++nState) {
    m_Current.Clear();
    for (std::size_t i = m_KeyStarts[nState]; i < m_KeyStarts[nState + 1]; ++i)
      if (!m_Current.Push(m_Keys[i])) return false;
    if (!m_Tables.m_States.SetCount(std::size_t{nState} + 1) ||
        !m_Tables.m_Transitions.SetCount((std::size_t{nState} + 1) * nClasses) ||
        !FindOutcomes(nState) || !AddDeadAction(nState))
      return false;
    for (std::uint32_t nClass = 1; nClass < nClasses; ++nClass)
      if (!Step(nState, nClass)) return false;
    if (!WithinBounds()) return false;
  }
  m_Tables.m_nStates = static_cast<std::uint32_t>(m_KeyStarts.Count() - 1);
  return true;
}

bool OnePass::Build(const ProgramView& view, Ending nEnding) {
  m_bBuilt = false;
  m_Transitions.SetCount(0);
  m_States.SetCount(0);
  m_Actions.SetCount(0);
  m_Moves.SetCount(0);
  m_OutcomeBounds.SetCount(0);
  m_nStates = 0;
  m_nMaxThreads = 1;
  // Each thread's bounds are indexed by 32 bits, with a bit to spare.
  if (view.Groups() >= (std::uint32_t{1} << 29)) return false;
  m_bAnchored = view.Anchored();
  m_nEnding = nEnding;
  std::memcpy(m_Classes, view.Classes(), sizeof m_Classes);
  m_nClasses = view.ClassCount();
  m_nGroups = view.Groups();
  m_nBounds = 2 * m_nGroups;
  OnePassBuilder builder(view, nEnding, *this);
  if (!builder.Build()) {
    m_Transitions.SetCount(0);
    m_States.SetCount(0);
    m_Actions.SetCount(0);
    m_Moves.SetCount(0);
    m_OutcomeBounds.SetCount(0);
    return false;
  }
  m_bBuilt = true;
  return true;
}

std::size_t OnePass::Bytes() const {
  return m_Transitions.GetCount() * sizeof(Transition) + m_States.GetCount() * sizeof(State) +
         m_Actions.GetCount() * sizeof(Action) + m_Moves.GetCount() * sizeof(Move) +
         m_OutcomeBounds.GetCount() * sizeof(std::uint32_t);
}

// Thread pThread's bounds, with the outcome's sets, into pTo.
void OnePass::Take(const Byte* const* pThread, const Outcome& outcome, const Byte* p,
                   const Byte* pBehind, const Byte** pTo) const {
  for (std::uint32_t k = 0; k < m_nBounds; ++k) pTo[k] = pThread[k];
  const std::uint32_t* const pSets = m_OutcomeBounds.GetData() + outcome.nFirstBound;
  for (std::uint32_t k = 0; k < outcome.nHere; ++k) pTo[pSets[k]] = p;
  for (std::uint32_t k = outcome.nHere; k < outcome.nHere + outcome.nAfter; ++k)
    pTo[pSets[k]] = pBehind;
}

void OnePass::Report(const Byte* const* pBounds, const Byte* pAt, const Byte* pMatchEnd,
                     MatchGroup* pMatch, MatchGroup* pGroups) const {
  *pMatch = {reinterpret_cast<const char*>(pAt), reinterpret_cast<const char*>(pMatchEnd)};
  for (std::uint32_t i = 0; i < m_nGroups; ++i)
    pGroups[i] = {reinterpret_cast<const char*>(pBounds[2 * i]),
                  reinterpret_cast<const char*>(pBounds[2 * i + 1])};
}

// With kView the text ends at pEnd, which is never read, or at a NUL
// before it. pBank holds the step's position, the threads' bounds, then
// the best match's.
template <bool kView>
EngineResult OnePass::Walk(const Byte** pBank, const Byte* pAt, const Byte* pEnd,
                           MatchGroup* pMatch, MatchGroup* pGroups) const {
  const std::size_t nBounds = m_nBounds;
  const Byte** const pThreads = pBank + 1;
  const Byte** const pBest = pThreads + std::size_t{m_nMaxThreads} * nBounds;
  // Every slot holds a bound, null at first, so that a slot not moved for
  // a thread, as its value cannot be reported, is still a pointer.
  const std::size_t nSlots = std::size_t{m_nMaxThreads} * nBounds;
  for (std::size_t k = 0; k < nSlots; ++k) pThreads[k] = nullptr;
  const std::uint8_t* const pClasses = m_Classes;
  const Transition* const pTransitions = m_Transitions.GetData();
  const Action* const pActions = m_Actions.GetData();
  const Move* const pMoves = m_Moves.GetData();
  const Byte* pBestEnd = nullptr;
  std::uint32_t nRow = 0;
  const Byte* p = pAt;
  for (;;) {
    const std::uint32_t nClass = kView && p == pEnd ? 0 : pClasses[*p];
    if (nClass == 0) break;
    const Transition transition = pTransitions[nRow + nClass];
    if (transition.nAction != 0) {
      const Action& action = pActions[transition.nAction];
      if (action.bMatchBefore) {
        // A thread of higher priority may still match further on.
        const Outcome& before = m_States[action.nState].before;
        Take(pThreads + before.nThread * nBounds, before, p, p, pBest);
        pBestEnd = p;
      }
      if (action.bDead) goto stopped;
      pBank[0] = p;
      const Move* const pFirst = pMoves + action.nFirstMove;
      for (const Move* pMove = pFirst; pMove != pFirst + action.nMoves; ++pMove)
        pBank[pMove->nTo] = pBank[pMove->nFrom];
    }
    nRow = transition.nNext;
    ++p;
  }
  {
    // The end of the text, which a later match overrides as it comes from
    // a thread of higher priority.
    const Outcome& atEnd = m_States[nRow / m_nClasses].atEnd;
    if (atEnd.bAny) {
      const bool bPast = atEnd.bThroughEnd && !kView && m_nEnding == Ending::kFirst;
      const Byte* const pBehind = bPast ? p + 1 : p;
      Take(pThreads + atEnd.nThread * nBounds, atEnd, p, pBehind, pBest);
      Report(pBest, pAt, pBehind, pMatch, pGroups);
      return EngineResult::kFound;
    }
  }
stopped:
  if (pBestEnd == nullptr) return EngineResult::kNone;
  Report(pBest, pAt, pBestEnd, pMatch, pGroups);
  return EngineResult::kFound;
}

bool OnePass::Build(const CPattern& compiled, Ending nEnding) {
  if (compiled.m_Instructions.GetCount() > kMaxBuiltRecords) return false;
  ProgramView view;
  return view.Build(compiled) && Build(view, nEnding);
}

EngineResult OnePass::Run(OnePassScratch* pScratch, const char* szText, const char* pEnd,
                          const char* szAt, MatchGroup* pMatch, MatchGroup* pGroups) const {
  assert(m_bBuilt && szText && szAt && szAt >= szText && (pEnd == nullptr || szAt <= pEnd));
  assert(pMatch && (pGroups || m_nGroups == 0));
  if (!m_bBuilt || szText == nullptr || szAt == nullptr || szAt < szText ||
      (pEnd != nullptr && szAt > pEnd) || pMatch == nullptr || (pGroups == nullptr && m_nGroups))
    return EngineResult::kNotRun;
  if (m_bAnchored && szAt != szText) return EngineResult::kNone;
  const Byte* local[kLocalBankSlots];
  const Byte** pBank = local;
  if (NeedsScratch()) {
    if (pScratch == nullptr || !pScratch->m_Bounds.Reserve(BankSlots()))
      return EngineResult::kNotRun;
    pBank = pScratch->m_Bounds.Data();
  }
  const Byte* const pAt = reinterpret_cast<const Byte*>(szAt);
  if (pEnd != nullptr)
    return Walk<true>(pBank, pAt, reinterpret_cast<const Byte*>(pEnd), pMatch, pGroups);
  return Walk<false>(pBank, pAt, nullptr, pMatch, pGroups);
}

}  // namespace automaton
}  // namespace pattern
