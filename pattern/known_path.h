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

  // Follows the path from an attempt at pStart to a match at pEnd, where
  // pStates[pEnd - q] is the reverse DFA's state at each q in between, as
  // LazyDfa::RecordReverse leaves them. False when there is no such path
  // or the memory cannot be had.
  bool Follow(const ProgramView& view, const LazyDfa& reverse, const std::int32_t* pStates,
              const Byte* pStart, const Byte* pEnd);

  // After Follow: the attempt's start, then each group's start and end.
  const Byte* const* Bounds() const { return m_Bounds.Data(); }

 private:
  // An instruction to visit, or (nIp < 0) a bound to set back.
  struct Pending {
    std::int32_t nIp;
    const Byte* pOld;
  };

  Block<const Byte*> m_Bounds;
  Block<Pending> m_Stack;
  Block<std::uint32_t> m_Visited;
  std::size_t m_nVisitedReady = 0;
  std::uint32_t m_nStamp = 0;
};

}  // namespace automaton
}  // namespace pattern
