// The bounded backtracker: the backtracker's own search, attempt after
// attempt and path after path in its order, over a program that needs no
// backtracking-only feature, with a bit for each (instruction, position)
// pair so that no pair is visited twice. A pair's future depends on the
// pair alone in such a program, so a second visit could only fail as the
// first did, in this attempt or an earlier one; the work is bounded by the
// bits, and the result is the backtracker's: leftmost-first, with every
// group's bounds as it leaves them, a group never entered null and null, a
// group in a loop bounding its last pass. No step or stack limit applies.
//
// Programs served: those a ProgramView accepts, over texts for which
// Fits() holds, so that a run visits few instructions and clearing the bits
// costs little beside the search. Only instructions that two or more ways
// lead to take bits: one reached by a single way is visited at a position
// no more often than the one before it. A text ends at its first NUL, or for a view [szText, pEnd)
// at pEnd if that comes first, and nothing behind that end is read. OP_CHAR 0 consumes the end; a
// match that did so ends one past a NUL terminator, at the end of a view, and at the end of either
// text with Ending::kWhole, where a path counts only if it reaches the text's end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pattern/engine_run.h"
#include "pattern/match_context.h"
#include "pattern/program_view.h"

namespace pattern {
namespace automaton {

// Which attempts a run makes.
enum class Attempts {
  kSearch,  // from szFrom on, as Match: none at the end of a non-empty text
  kOne,     // the one at szFrom, at the text's end too
};

class BitState {
 public:
  // The bits one run may take at most.
  static constexpr std::size_t kMaxBits = std::size_t{256} * 1024 * 8;

  BitState() = default;
  BitState(const BitState&) = delete;
  BitState& operator=(const BitState&) = delete;

  // Learns which of view's instructions take bits, forgetting any earlier
  // program; the view must outlive the runs. False without the memory.
  bool Setup(const ProgramView& view);

  // Whether a run over nLength bytes from szFrom is served: the program's
  // records times nLength + 2 (the end, and behind the terminator) within
  // kMaxBits, which bounds the instructions a run visits as well as its
  // bits. False before Setup.
  bool Fits(std::size_t nLength) const {
    return m_pView != nullptr && nLength <= kMaxBits &&
           (nLength + 2) * std::size_t{m_pView->Count()} <= kMaxBits;
  }
  // The longest text Fits takes, 0 before Setup.
  std::size_t MaxLength() const {
    const std::size_t nBits = m_pView != nullptr ? kMaxBits / m_pView->Count() : 0;
    return nBits >= 2 ? nBits - 2 : 0;
  }

  // Searches the text from szText, which ends at its NUL or, where pEnd is
  // not null, at pEnd if that comes first, with the attempts nAttempts
  // says from szFrom, which lies in it: a leading '^' holds only at szText,
  // and nothing before szFrom is read. kFound fills *pMatch and the
  // program's groups in pGroups; kNone and kNotRun leave them as they were.
  // kNotRun also before Setup, and where the text from szFrom is too long
  // for Fits.
  EngineResult Run(const char* szText, const char* pEnd, const char* szFrom, Attempts nAttempts,
                   Ending nEnding, MatchGroup* pMatch, MatchGroup* pGroups);

 private:
  // An instruction to go on at, at a position; or, with kRestore in nIp, a
  // bound to set back to nPos.
  struct Job {
    std::uint32_t nIp;
    std::uint32_t nPos;
  };
  static constexpr std::uint32_t kRestore = 0x80000000u;

  bool Prepare(std::size_t nLength);
  bool Push(Job job);
  bool Attempt(std::uint32_t nAt, bool& bFound);

  const ProgramView* m_pView = nullptr;
  // By record, 1 + the row of bits of the instruction there, or 0 for one
  // that takes none.
  Block<std::uint32_t> m_RowOf;
  std::uint32_t m_nMarked = 0;

  // The run's text.
  const Byte* m_pFrom = nullptr;
  std::uint32_t m_nLength = 0;
  bool m_bWhole = false;
  std::uint32_t m_nMatchEnd = 0;

  Block<std::uint64_t> m_Visited;  // a bit for each position and row, by position
  Block<Job> m_Stack;
  std::size_t m_nTop = 0;
  // Each group's start and end as 1 + the position, 0 where not set.
  Block<std::uint32_t> m_Bounds;
};

}  // namespace automaton
}  // namespace pattern
