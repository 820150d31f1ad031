// The thread-list matcher: every thread of every attempt advances one byte
// at a time, in the order the backtracker would try them, each with its own
// group bounds. A thread that reaches an instruction another thread of
// higher priority already holds at the same position is dropped, since its
// future would be the same; OP_MATCH cuts every thread of lower priority.
// So it finds the backtracker's match, in time linear in the text and with
// memory bounded by the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pattern/program_view.h"

namespace pattern {
namespace automaton {

// Where a run starts, what ends its text and when it stops.
struct ThreadRun {
  const Byte* pStart = nullptr;      // the first attempt's position
  const Byte* pBufferEnd = nullptr;  // the end of the buffer, or null: the text's NUL ends it
  Byte chSeparator = 0;              // a byte that ends the text as the NUL does
  // Where the match is known to end, or null. The run reads nothing at or
  // behind it, and takes the first thread that matches there.
  const Byte* pKnownEnd = nullptr;
  bool bOneAttempt = false;  // only the attempt at pStart
  bool bFirstMatch = false;  // stop at the first match found, which need not be the final one
  // The text is held by length: a thread that consumes its end, at
  // pBufferEnd, stays there rather than passing a terminator.
  bool bEndInPlace = false;
  // The match known to end at pKnownEnd consumed the text's end there.
  bool bKnownEndThroughEnd = false;
};

struct ThreadOutcome {
  bool bRan = false;  // false when the memory could not be had
  bool bMatched = false;
  const Byte* pMatchEnd = nullptr;
  const Byte* pLastAttempt = nullptr;
  // Just behind the last byte that any thread consumed; pStart when none did.
  const Byte* pLastConsumed = nullptr;
  const Byte* pStop = nullptr;  // where the run stopped reading
};

class ThreadList {
 public:
  ThreadList() = default;
  ThreadList(const ThreadList&) = delete;
  ThreadList& operator=(const ThreadList&) = delete;

  ThreadOutcome Run(const ProgramView& view, const ThreadRun& run);

  // After a match: the attempt's start, then each group's start and end.
  const Byte* const* Bounds() const { return m_Best.Data(); }

  // The memory the lists may take at most.
  static constexpr std::size_t kMaxBytes = std::size_t{256} << 20;

 private:
  struct List {
    Block<std::uint32_t> ips;
    Block<const Byte*> bounds;  // m_nBounds per thread
    std::uint32_t nCount = 0;
  };
  // An instruction to visit, or (nIp < 0) a bound to set back.
  struct Pending {
    std::int32_t nIp;
    const Byte* pOld;
  };

  bool Prepare(const ProgramView& view);
  void NextStamp();
  void CopyBounds(const Byte** pTo, const Byte* const* pFrom) const;
  void StartAttempt(const Byte* p);
  bool Add(List& list, std::uint32_t ip, const Byte* pos);
  void Append(List& list, std::uint32_t ip);
  void Record(const Byte* const* pBounds, const Byte* pEnd, ThreadOutcome& outcome);
  void TakeFirstMatch(const List& list, const Byte* pEnd, ThreadOutcome& outcome);

  const ProgramView* m_pView = nullptr;
  std::size_t m_nBounds = 0;
  List m_Lists[2];
  Block<std::uint32_t> m_Visited;  // the stamp of the step that last visited each instruction
  std::size_t m_nVisitedReady = 0;
  std::uint32_t m_nStamp = 0;
  Block<Pending> m_Stack;
  Block<const Byte*> m_Work;
  Block<const Byte*> m_Best;
};

}  // namespace automaton
}  // namespace pattern
