// The one-pass matcher: one attempt at a given position, taken in a single
// pass forward over the text with no backtracking, giving whether it
// matches, where the match ends and every group's bounds, exactly as the
// backtracker gives them for that attempt: leftmost-first, a group never
// entered null and null, a group in a loop bounding its last pass.
//
// Programs served: those a ProgramView accepts whose table, built once per
// program, keeps within kMaxStates states, kMaxTableBytes and
// kMaxBankSlots; Build refuses any other, so a run never falls back. A
// state is what the thread list would hold after a step, in its order: the
// byte tests and OP_MATCH its threads stand at, each with the thread it
// came from and the bounds its way there sets. A byte gives the next state
// and the few moves of bounds that carry the threads along, and a run does
// nothing else per byte. Where at every byte at most one thread goes on, as
// in «^{[a-z0-9._]+}@{[a-z0-9]+}{(\.[a-z]+)+}$», a step only sets bounds
// (OnePath() is then true); where several may, as the «\d?\d?\d?» of
// «^{(+|-)?}{\d?\d?\d?}{((.|,)\d\d?\d?)?}$» lets them, a step also copies
// the bounds that those going on may still report. Case folding is in the
// byte classes.
//
// A text ends at its first NUL, or for a view [szText, pEnd) at pEnd if
// that comes first; nothing behind that end is read. OP_CHAR 0 consumes the
// end; a match that did so ends one past a NUL terminator, at the end of a
// view. With Ending::kWhole a path counts only where it reaches the text's
// end, and a match that consumed the end ends at the end in either text.
//
// The tables are read-only once built: any number of threads may run one
// OnePass at once, each with its own OnePassScratch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pattern/engine_run.h"
#include "pattern/match_context.h"
#include "pattern/program_view.h"

namespace pattern {
namespace automaton {

// A run's memory where a program needs more than a run keeps on its own
// stack: the step's position, the threads' bounds, then the best match's.
// Kept by whoever runs, as a match context can, so that runs allocate only
// when a program needs more than the last.
class OnePassScratch {
 public:
  OnePassScratch() = default;
  OnePassScratch(const OnePassScratch&) = delete;
  OnePassScratch& operator=(const OnePassScratch&) = delete;

 private:
  friend class OnePass;
  Block<const Byte*> m_Bounds;
};

class OnePass {
 public:
  static constexpr std::uint32_t kMaxStates = 1024;
  static constexpr std::size_t kMaxTableBytes = std::size_t{1} << 20;
  // A run's bounds, those of every thread and the best match's, at most.
  static constexpr std::size_t kMaxBankSlots = std::size_t{1} << 16;

  OnePass() = default;
  OnePass(const OnePass&) = delete;
  OnePass& operator=(const OnePass&) = delete;

  // The bounds a run keeps on its own stack, without a scratch.
  static constexpr std::size_t kLocalBankSlots = 64;

  // Builds the tables for view's program, which the OnePass does not keep:
  // it may go once this returns. False, with nothing built, where the
  // tables would exceed their bounds or memory runs out.
  bool Build(const ProgramView& view, Ending nEnding);
  // The same for a compiled program that can run as an automaton, over a
  // view of its own that goes once the tables are built; programs of more
  // than kMaxBuiltRecords are not tried, since refusing one costs its size.
  static constexpr std::size_t kMaxBuiltRecords = 1024;
  bool Build(const CPattern& compiled, Ending nEnding);
  bool Built() const { return m_bBuilt; }

  // Whether at every byte at most one thread goes on, so that a step only
  // sets bounds and copies none.
  bool OnePath() const { return m_nMaxThreads <= 1; }
  std::uint32_t States() const { return m_nStates; }
  std::size_t Bytes() const;
  // Whether a run needs a scratch: more bounds than it keeps on its stack.
  bool NeedsScratch() const { return BankSlots() > kLocalBankSlots; }

  // The attempt at szAt over the text from szText, which ends at its NUL
  // or, where pEnd is not null, at pEnd if that comes first; szAt lies in
  // it, at its end too. A leading '^' holds only at szText, and nothing
  // before szAt is read. kFound fills *pMatch and the program's groups in
  // pGroups; kNone and kNotRun leave them as they were.
  // pScratch may be null where NeedsScratch() is false.
  EngineResult Run(OnePassScratch* pScratch, const char* szText, const char* pEnd, const char* szAt,
                   MatchGroup* pMatch, MatchGroup* pGroups) const;

 private:
  friend class OnePassBuilder;

  // A bound a step sets or copies, by slots of the bank: the slot of
  // thread k's bound b is 1 + k * m_nBounds + b, and slot 0 holds the
  // position of the step, from which a bound is set.
  struct Move {
    std::uint32_t nTo;
    std::uint32_t nFrom;
  };

  // A state's row of transitions begins at the state's number times the
  // classes. nAction 0 says the step only moves to the next row; any other
  // names the work the step does besides.
  struct Transition {
    std::uint32_t nNext;  // the next state's row
    std::uint32_t nAction;
  };
  struct Action {
    std::uint32_t nFirstMove = 0;
    std::uint32_t nMoves = 0;
    std::uint32_t nState = 0;   // the state the step leaves
    bool bMatchBefore = false;  // which holds a match in front of the byte
    bool bDead = false;         // no thread goes on
  };

  // A match a state holds: thread nThread's bounds with nHere of the
  // bounds listed from nFirstBound set at the position, then, where it
  // consumed the end, nAfter more set behind it.
  struct Outcome {
    bool bAny = false;
    bool bThroughEnd = false;
    std::uint32_t nThread = 0;
    std::uint32_t nFirstBound = 0;
    std::uint32_t nHere = 0;
    std::uint32_t nAfter = 0;
  };
  struct State {
    Outcome before;  // a match in front of the next byte, which later ones override
    Outcome atEnd;   // the match when the text ends here
  };

  std::size_t BankSlots() const { return 1 + (std::size_t{m_nMaxThreads} + 1) * m_nBounds; }
  template <bool kView>
  EngineResult Walk(const Byte** pBank, const Byte* pAt, const Byte* pEnd, MatchGroup* pMatch,
                    MatchGroup* pGroups) const;
  void Take(const Byte* const* pThread, const Outcome& outcome, const Byte* p, const Byte* pBehind,
            const Byte** pTo) const;
  void Report(const Byte* const* pBounds, const Byte* pAt, const Byte* pMatchEnd,
              MatchGroup* pMatch, MatchGroup* pGroups) const;

  bool m_bBuilt = false;
  bool m_bAnchored = false;
  Ending m_nEnding = Ending::kFirst;
  std::uint8_t m_Classes[256] = {};
  std::uint32_t m_nClasses = 0;
  std::uint32_t m_nGroups = 0;
  std::uint32_t m_nBounds = 0;  // per thread: each group's start and end
  std::uint32_t m_nStates = 0;
  std::uint32_t m_nMaxThreads = 0;
  GrowableArray<Transition> m_Transitions;  // by state, then class; class 0 unused
  GrowableArray<Action> m_Actions;          // the first unused
  GrowableArray<State> m_States;
  GrowableArray<Move> m_Moves;
  GrowableArray<std::uint32_t> m_OutcomeBounds;
};

}  // namespace automaton
}  // namespace pattern
