// The groups of a match whose start and end are known, taken along the one
// path the backtracker would find, with no thread list and no backtracking
// over bytes: at each position the reverse DFA's state there says which
// byte tests lie on some path to the end, and the first of them in the
// backtracker's order is the path's next step. That path is the
// backtracker's: any path to the end with higher priority would be a match
// it found first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pattern/lazy_dfa.h"
#include "pattern/program_view.h"

namespace pattern {
namespace automaton {

class PathFollower {
 public:
  PathFollower() = default;
  PathFollower(const PathFollower&) = delete;
  PathFollower& operator=(const PathFollower&) = delete;

  // Forgets what it learnt of an earlier program.
  void Setup(const ProgramView* pView);

  // Follows the path from an attempt at pStart to a match at pEnd, where
  // pStates[pEnd - q] is the reverse DFA's state at each q in between, as
  // LazyDfa::RecordReverse leaves them. False when the memory cannot be
  // had.
  bool Follow(const LazyDfa& reverse, const std::int32_t* pStates, const Byte* pStart,
              const Byte* pEnd);

  // After Follow: the attempt's start, then each group's start and end.
  const Byte* const* Bounds() const { return m_Bounds.Data(); }

  // The steps from all instructions take at most this many entries and
  // bounds in all.
  static constexpr std::size_t kMaxSteps = std::size_t{1} << 20;

 private:
  // Where a thread standing at an instruction can go before it consumes:
  // a byte test or OP_MATCH, with the bounds set on the way, in the
  // backtracker's order, each reached by its first path only.
  struct Step {
    std::uint32_t nTo;
    std::uint32_t nFirstBound;  // into m_SetBounds
    std::uint32_t nBounds;
  };

  std::int32_t Steps(std::uint32_t ip) {
    const std::int32_t nFirst = m_FirstStep[ip];
    return nFirst >= 0 ? nFirst : FindSteps(ip);
  }
  std::int32_t FindSteps(std::uint32_t ip);

  const ProgramView* m_pView = nullptr;
  GrowableArray<std::int32_t> m_FirstStep;  // per instruction, -1 until its steps are known
  GrowableArray<std::uint32_t> m_StepCount;
  GrowableArray<Step> m_Steps;
  std::size_t m_nSteps = 0;
  GrowableArray<std::uint32_t> m_SetBounds;
  std::size_t m_nSetBounds = 0;

  // Scratch for finding steps.
  GrowableArray<std::uint32_t> m_Stack;  // instructions to visit, or a bound to drop from the path
  GrowableArray<std::uint32_t> m_Path;   // the bounds set on the current path
  GrowableArray<std::uint32_t> m_Visited;
  std::uint32_t m_nStamp = 0;

  Block<const Byte*> m_Bounds;
};

}  // namespace automaton
}  // namespace pattern
