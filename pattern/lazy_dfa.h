// A lazy DFA over a program's automaton, built one transition at a time as
// a search needs it, in a cache of bounded size.
//
// Forward, a state is the ordered list of instructions the threads stand
// at after a step, before they follow what consumes nothing, with whether
// the next attempt is pending and whether a match ended in front of the
// byte just read. The matches it reports are the thread list's, so the last
// one is where the leftmost-first match ends.
//
// Reverse, a state is the set of byte tests that can have consumed the byte
// in front of the position on a path to the known end, with whether an
// attempt at the position reaches that end.
//
// Forward with every match, for a program whose OP_MATCHes tell apart the
// programs it was derived from: OP_MATCH cuts no thread, the next attempt
// always follows, and a state's threads are a sorted set, behind which it
// keeps the OP_MATCHes that a match ended at in front of the byte just
// read, each as -1 - its index. One pass then tells which OP_MATCHes some
// attempt reaches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pattern/program_view.h"
#include "pattern/scan.h"

namespace pattern {
namespace automaton {

// The end of the record that holds p: the first separator from p on, or pEnd.
inline const Byte* RecordEnd(const Byte* p, const Byte* pEnd, Byte chSeparator) {
  if (p >= pEnd) return pEnd;
  const void* pFound = std::memchr(p, chSeparator, static_cast<std::size_t>(pEnd - p));
  return pFound != nullptr ? static_cast<const Byte*>(pFound) : pEnd;
}

// What a forward scan of records found: the first record from where it
// began that holds a match, or none. Where the cache could not serve the
// scan, pRecord is the record it gave up in.
struct RecordScan {
  bool bDone = false;
  const Byte* pRecord = nullptr;
  const Byte* pRecordEnd = nullptr;  // its separator, or the buffer's end
};

// What a forward scan of a text found. In a text held by length, a thread
// that consumes the text's end stays there: bMatchThroughEnd tells that the
// match found did, and a NUL-terminated text's match then ends one past it.
struct ForwardScan {
  bool bDone = false;                   // false: the cache could not serve the scan
  bool bMatchThroughEnd = false;        // the match found consumed the text's end
  const Byte* pMatchEnd = nullptr;      // where the last match found ends, or null
  const Byte* pLastConsumed = nullptr;  // just behind the last byte any thread consumed
  const Byte* pTerminator = nullptr;    // the text's end, when the scan reached it
};

class LazyDfa {
 public:
  // kWhole runs forward as kForward does, but with one attempt, at the
  // start, and a match only where it reaches the end of the text: whether
  // the pattern matches the whole text, or record.
  enum Direction { kForward, kReverse, kWhole };

  LazyDfa() = default;
  LazyDfa(const LazyDfa&) = delete;
  LazyDfa& operator=(const LazyDfa&) = delete;

  // Empties the cache and sets it up for the program, holding at most
  // nMaxBytes of states; forward with bEveryMatch, for ScanEveryMatch.
  void Setup(const ProgramView* pView, Direction nDirection, std::size_t nMaxBytes,
             bool bEveryMatch = false);
  Direction GetDirection() const { return m_nDirection; }
  bool EveryMatch() const { return m_bEveryMatch; }

  // Runs forward from pText, one attempt after another, over a text that
  // ends at its first NUL or, where pEnd is not null, at pEnd. With
  // bFirstMatch it stops at the first match, which tells whether there is
  // one. While no attempt is under way, it skips to where pPrefix occurs
  // next, where it is given (a literal of two bytes or more that every match
  // begins with), or else to a byte that can begin a match.
  ForwardScan ScanForward(const Byte* pText, const Byte* pEnd, bool bFirstMatch,
                          const Literal* pPrefix);

  // With every match: runs forward from pText over the whole text, as
  // ScanForward does, and calls onMatch(pUser, i) for each OP_MATCH i that
  // an attempt reaches, once or more; onMatch returns true when it wants no
  // more, which ends the scan. bDone false where the cache could not serve
  // the scan, when some OP_MATCHes may have been told already.
  using MatchCallback = bool (*)(void* pUser, std::uint32_t nMatch);
  ForwardScan ScanEveryMatch(const Byte* pText, const Byte* pEnd, MatchCallback onMatch,
                             void* pUser);

  // Runs forward over the records of [p, pEnd), each ended by chSeparator
  // or by pEnd and read up to its first NUL, as a text of its own, until
  // one holds a match.
  RecordScan ScanRecords(const Byte* p, const Byte* pEnd, Byte chSeparator);

  // The earliest position from pBegin up to pEnd where an attempt reaches
  // pEnd, reading back from pEnd; null when none does. bDone false when
  // the cache could not serve the scan. Where pTextEnd is not null, the
  // text is held by length and ends there, and with bThroughEnd the match
  // consumed that end, at pEnd, which is then read as the terminator.
  const Byte* ScanReverse(const Byte* pBegin, const Byte* pEnd, const Byte* pTextEnd,
                          bool bThroughEnd, bool& bDone);

  // Reads back from pEnd to pBegin, where an attempt is known to reach
  // pEnd, and keeps in pStates[pEnd - q] the state at each q in between,
  // pEnd - pBegin + 1 of them. False when the cache could not keep them all.
  bool RecordReverse(const Byte* pBegin, const Byte* pEnd, std::int32_t* pStates);

  // The items of a state that RecordReverse kept, sorted: the byte tests
  // that may have consumed the byte in front of its position.
  const std::int32_t* Items(std::int32_t nKept, std::uint32_t& nItems) const;

  // The bytes the states take, which never exceed the bound, and how often
  // the cache was cleared to make room.
  std::size_t Bytes() const;
  std::uint64_t Clears() const { return m_nClears; }
  // How often the shuffled states were chosen.
  std::uint64_t ShuffleBuilds() const { return m_nShuffleBuilds; }

 private:
  static constexpr std::int32_t kUnknown = -1;
  // A transition's entry is the target's row offset, or, where the scan
  // must look at the target, -2 - the target's number.
  static std::int32_t Special(std::int32_t nState) { return -2 - nState; }
  static std::int32_t Unspecial(std::int32_t nEntry) { return -2 - nEntry; }

  static constexpr std::uint32_t kMatchFlag = 1;    // see the file's comment
  static constexpr std::uint32_t kAdvanceFlag = 2;  // forward: the next attempt is pending
  static constexpr std::uint32_t kDeadFlag = 4;     // no thread, no attempt to come
  static constexpr std::uint32_t kIdleFlag =
      8;  // forward: only the next attempt, whose start may skip

  void Clear();
  std::int32_t Start();
  std::int32_t Intern(std::uint32_t nFlags, const std::int32_t* pItems, std::uint32_t nItems);
  bool MakeRoom(std::uint32_t nItems);
  template <typename T>
  bool Grow(Block<T>& block, std::size_t n);
  bool Rehash(std::size_t nSlots);

  void BeginScan();
  void EndScan(std::size_t nRead);
  bool Fill(std::int32_t& nState, std::uint32_t nClass, std::size_t nRead);
  std::int32_t Compute(std::int32_t nState, std::uint32_t nClass);
  std::int32_t ComputeForward(std::uint32_t nFlags, std::uint32_t nClass);
  std::int32_t ComputeReverse(std::uint32_t nClass);
  std::int32_t Entry(std::int32_t nTarget, bool bSpecial) const;
  void NextStamp();
  bool Closure(std::uint32_t ip, bool bAtEnd, bool& bAdvance);
  bool Forwards() const { return m_nDirection != kReverse; }
  bool ReverseClosure(std::uint32_t ip);
  template <bool kBounded, bool kRecords>
  const Byte* Forward(const Byte* pText, const Byte* pEnd, bool bFirstMatch, const Literal* pPrefix,
                      ForwardScan& scan);
  template <bool kKeep>
  const Byte* Reverse(const Byte* pBegin, const Byte* pEnd, const Byte* pTextEnd, bool bThroughEnd,
                      std::int32_t* pStates, bool& bDone);
  bool EndStep(std::int32_t nState, std::size_t nRead, bool& bFilled);
  bool TellMatches(std::int32_t nState) const;
  const Byte* SkipToStart(const Byte* p, const Byte* pEnd, const Literal* pPrefix) const;
  void PrepareRecords(Byte chSeparator);
  bool ShufflesDue(std::size_t nScanned, std::int32_t nShuffleIndex) const;
  void BuildShuffles(std::int32_t nFrom, std::size_t nScanned);

  const ProgramView* m_pView = nullptr;
  Direction m_nDirection = kForward;
  bool m_bEveryMatch = false;
  // Where ScanEveryMatch tells the OP_MATCHes; null for the other scans.
  MatchCallback m_pfnOnMatch = nullptr;
  void* m_pMatchUser = nullptr;
  std::size_t m_nMaxBytes = 0;
  // A row holds an entry per class, the step behind the end of the text,
  // then, forward, the state's place among the shuffled states, 0 for
  // none, and reverse, the state's number.
  std::uint32_t m_nStride = 0;
  std::uint32_t m_nEndStep = 0;
  std::uint32_t m_nShuffleColumn = 0;

  Block<std::int32_t> m_Rows;
  Block<std::uint32_t> m_Flags;
  Block<std::uint32_t> m_ItemStart;  // one more than the states
  Block<std::int32_t> m_Items;
  Block<std::int32_t> m_Slots;  // open addressing over the states, -1 for a free slot
  std::uint32_t m_nStates = 0;
  std::size_t m_nItemCount = 0;
  std::int32_t m_nStart = -1;

  std::uint64_t m_nClears = 0;
  // The bytes read since the last clear, by earlier scans and by this one
  // up to where it last cleared.
  std::size_t m_nReadBefore = 0;
  std::size_t m_nScanClearedAt = 0;

  // Up to 15 states whose steps among themselves one byte shuffle takes:
  // for each byte, the place each state goes to, 0 for leaving them. A
  // scan steps through them by shuffles, with no table load in its chain.
  struct ShuffleRows {
    std::uint8_t places[256][16];
  };
  static constexpr std::uint32_t kMaxShuffled = 15;
  bool m_bShuffleCpu = false;
  Block<ShuffleRows> m_Shuffles;
  std::int32_t m_ShuffledStates[kMaxShuffled + 1] = {};
  std::uint32_t m_nShuffled = 0;
  std::uint64_t m_nFillsSinceShuffles = 0;
  std::uint64_t m_nShuffleBuilds = 0;
  std::int32_t m_nShuffleCredit = 0;
  std::size_t m_nScannedAtShuffles = 0;
  std::size_t m_nScanned = 0;  // by every scan so far

  // The bytes an idle state skips to in a text: where a match may start,
  // and the terminator.
  ByteSet m_StartSet;
  // Where the view has held bytes: how far into a match they stand, and
  // they with the terminator, which a scan for them must not pass.
  std::uint32_t m_nHeldOffset = 0;
  ByteSet m_HeldSet;
  // For record scans with the separator they were made for, -1 for none:
  // the classes, in which it ends a record's text as the terminator does,
  // and the bytes an idle state skips to, m_StartSet's and the separator.
  int m_nRecordSeparator = -1;
  std::uint8_t m_RecordClasses[256] = {};
  ByteSet m_RecordSkip;

  // Scratch for computing a transition, sized by the program.
  GrowableArray<std::int32_t> m_Saved;
  GrowableArray<std::int32_t> m_Closure;
  GrowableArray<std::int32_t> m_Next;
  GrowableArray<std::uint32_t> m_Stack;
  GrowableArray<std::uint32_t> m_Visited;
  GrowableArray<std::int32_t> m_Matched;  // with every match: the OP_MATCHes a closure reached
  std::uint32_t m_nMatchedCount = 0;
  std::uint32_t m_nStamp = 0;
  std::uint32_t m_nClosureCount = 0;
  std::uint32_t m_nNextCount = 0;
  bool m_bAccept = false;
  bool m_bScratch = false;
};

}  // namespace automaton
}  // namespace pattern
