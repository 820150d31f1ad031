#include "pattern/lazy_dfa.h"

#include <algorithm>
#include <cstring>

#include "pattern/templates.h"
#include "pattern/text_scan.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define PATTERN_SHUFFLES 1
#endif

namespace pattern {
namespace automaton {
namespace {

// A cache that fills before it served this many bytes per state it holds,
// over this scan and the earlier ones, is too small for the texts: the
// scan gives up rather than clear it.
constexpr std::size_t kMinBytesPerState = 10;
constexpr std::size_t kMinSlots = 64;

// The shuffled states are chosen once this many bytes were scanned, and
// again at most once per kShuffleBytes.
constexpr std::size_t kFirstShuffleBytes = 4096;
constexpr std::size_t kShuffleBytes = 16384;
// The stretch known to hold no terminator grows from this many bytes, by
// doubling, to the last.
constexpr std::size_t kFirstWindow = 256;
constexpr std::size_t kLastWindow = 65536;
// Scalar steps between two looks at whether the state is a shuffled one.
constexpr int kScalarSteps = 32;
// Shuffling goes on while its credit lasts: a stretch that leaves the
// shuffled states in its first block costs one, each block passed earns
// one, up to the last.
constexpr std::int32_t kFirstCredit = 8;
constexpr std::int32_t kMaxCredit = 64;

#ifdef PATTERN_SHUFFLES
bool CpuShuffles() {
  return __builtin_cpu_supports("ssse3");
}

// Steps from place nPlace through blocks of 16 bytes below pSafe while
// every step stays among the shuffled states; the block that leaves them
// is left to the caller. Returns where it stopped, with the place there.
__attribute__((target("ssse3"))) const Byte* RunShuffles(const std::uint8_t (*pPlaces)[16],
                                                         const Byte* p, const Byte* pSafe,
                                                         std::uint8_t& nPlace) {
  __m128i place = _mm_set1_epi8(static_cast<char>(nPlace));
  while (pSafe - p >= 16) {
    __m128i next = place;
    for (int i = 0; i < 16; ++i)
      next =
          _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pPlaces[p[i]])), next);
    if ((_mm_cvtsi128_si32(next) & 0xff) == 0) break;
    place = next;
    p += 16;
  }
  nPlace = static_cast<std::uint8_t>(_mm_cvtsi128_si32(place) & 0xff);
  return p;
}
#else
bool CpuShuffles() {
  return false;
}
#endif

std::uint64_t HashState(std::uint32_t nFlags, const std::int32_t* pItems, std::uint32_t nItems) {
  std::uint64_t h = 0xcbf29ce484222325ull ^ nFlags;
  for (std::uint32_t i = 0; i < nItems; ++i) {
    h ^= static_cast<std::uint32_t>(pItems[i]);
    h *= 0x100000001b3ull;
    h ^= h >> 29;
  }
  return h ^ (h >> 32);
}

}  // namespace

void LazyDfa::Setup(const ProgramView* pView, Direction nDirection, std::size_t nMaxBytes,
                    bool bEveryMatch) {
  m_pView = pView;
  m_nDirection = nDirection;
  m_bEveryMatch = nDirection == kForward && bEveryMatch;
  m_nMaxBytes = nMaxBytes;
  m_nEndStep = pView->ClassCount();
  m_nShuffleColumn = m_nEndStep + 1;
  m_nStride = m_nShuffleColumn + 1;
  m_bShuffleCpu = Forwards() && CpuShuffles();
  if (Bytes() > nMaxBytes) {
    m_Rows.Release();
    m_Flags.Release();
    m_ItemStart.Release();
    m_Items.Release();
    m_Slots.Release();
    m_Shuffles.Release();
  }
  const std::size_t nCount = pView->Count();
  m_bScratch = m_Saved.SetCount(nCount + 1) && m_Closure.SetCount(nCount) &&
               m_Next.SetCount(nCount) && m_Stack.SetCount(nCount + 1) &&
               m_Visited.SetCount(nCount) && m_Matched.SetCount(m_bEveryMatch ? nCount : 0);
  if (m_bScratch) std::memset(m_Visited.GetData(), 0, nCount * sizeof(std::uint32_t));
  m_nStamp = 0;
  m_StartSet = ByteSet();
  for (unsigned c = 0; c < 256; ++c) m_StartSet.bMember[c] = pView->StartBytes()[c];
  m_StartSet.Prepare();
  m_nHeldOffset = Forwards() ? pView->Held().nOffset : 0;
  m_HeldSet = ByteSet();
  for (unsigned c = 0; c < 256; ++c) m_HeldSet.bMember[c] = pView->Held().bMember[c];
  m_HeldSet.Prepare();
  m_nRecordSeparator = -1;
  Clear();
}

std::size_t LazyDfa::Bytes() const {
  return m_Rows.Bytes() + m_Flags.Bytes() + m_ItemStart.Bytes() + m_Items.Bytes() +
         m_Slots.Bytes() + m_Shuffles.Bytes();
}

void LazyDfa::Clear() {
  m_nShuffled = 0;
  m_nStates = 0;
  m_nItemCount = 0;
  m_nStart = -1;
  if (m_ItemStart.Capacity() != 0) m_ItemStart[0] = 0;
  for (std::size_t i = 0; i < m_Slots.Capacity(); ++i) m_Slots[i] = -1;
}

// Grows a block to n elements at least, doubling where the bound allows.
template <typename T>
bool LazyDfa::Grow(Block<T>& block, std::size_t n) {
  if (n <= block.Capacity()) return true;
  const std::size_t nOthers = Bytes() - block.Bytes();
  if (nOthers > m_nMaxBytes || n > (m_nMaxBytes - nOthers) / sizeof(T)) return false;
  const std::size_t nFits = (m_nMaxBytes - nOthers) / sizeof(T);
  std::size_t nWanted = std::max<std::size_t>(n, std::max<std::size_t>(16, block.Capacity() * 2));
  if (nWanted > nFits) nWanted = nFits;
  return block.Reserve(nWanted);
}

bool LazyDfa::Rehash(std::size_t nSlots) {
  const std::size_t nOthers = Bytes() - m_Slots.Bytes();
  if (nOthers > m_nMaxBytes || nSlots > (m_nMaxBytes - nOthers) / sizeof(std::int32_t))
    return false;
  // A fresh array: the old slots are rebuilt from the states.
  m_Slots.Release();
  if (!m_Slots.Reserve(nSlots)) return false;
  for (std::size_t i = 0; i < nSlots; ++i) m_Slots[i] = -1;
  const std::size_t nMask = nSlots - 1;
  for (std::uint32_t s = 0; s < m_nStates; ++s) {
    const std::uint32_t nItems = m_ItemStart[s + 1] - m_ItemStart[s];
    std::size_t nSlot = HashState(m_Flags[s], m_Items.Data() + m_ItemStart[s], nItems) & nMask;
    while (m_Slots[nSlot] >= 0) nSlot = (nSlot + 1) & nMask;
    m_Slots[nSlot] = static_cast<std::int32_t>(s);
  }
  return true;
}

bool LazyDfa::MakeRoom(std::uint32_t nItems) {
  const std::size_t nStates = std::size_t{m_nStates} + 1;
  if (nStates > static_cast<std::size_t>(INT32_MAX) / m_nStride / 2) return false;
  if (!Grow(m_Rows, nStates * m_nStride) || !Grow(m_Flags, nStates) ||
      !Grow(m_ItemStart, nStates + 1) || !Grow(m_Items, m_nItemCount + nItems + 1))
    return false;
  if (m_nStates == 0) m_ItemStart[0] = 0;
  if (m_Slots.Capacity() < 2 * nStates) {
    std::size_t nSlots = std::max(kMinSlots, m_Slots.Capacity());
    while (nSlots < 2 * nStates) nSlots *= 2;
    if (!Rehash(nSlots)) return false;
  }
  return true;
}

std::int32_t LazyDfa::Intern(std::uint32_t nFlags, const std::int32_t* pItems,
                             std::uint32_t nItems) {
  const std::uint64_t nHash = HashState(nFlags, pItems, nItems);
  const std::size_t nBytes = std::size_t{nItems} * sizeof(std::int32_t);
  if (m_Slots.Capacity() != 0) {
    const std::size_t nMask = m_Slots.Capacity() - 1;
    for (std::size_t nSlot = nHash & nMask;; nSlot = (nSlot + 1) & nMask) {
      const std::int32_t s = m_Slots[nSlot];
      if (s < 0) break;
      const std::uint32_t nStart = m_ItemStart[static_cast<std::size_t>(s)];
      if (m_Flags[static_cast<std::size_t>(s)] == nFlags &&
          m_ItemStart[static_cast<std::size_t>(s) + 1] - nStart == nItems &&
          (nItems == 0 || std::memcmp(m_Items.Data() + nStart, pItems, nBytes) == 0))
        return s;
    }
  }
  if (!MakeRoom(nItems)) return -1;
  const std::uint32_t s = m_nStates++;
  m_Flags[s] = nFlags;
  const std::uint32_t nStart = m_ItemStart[s];
  m_ItemStart[s + 1] = nStart + nItems;
  if (nItems != 0) std::memcpy(m_Items.Data() + nStart, pItems, nBytes);
  m_nItemCount += nItems;
  std::int32_t* pRow = m_Rows.Data() + std::size_t{s} * m_nStride;
  for (std::uint32_t c = 0; c < m_nShuffleColumn; ++c) pRow[c] = kUnknown;
  // Reverse rows keep their state's number there, for Items.
  pRow[m_nShuffleColumn] = Forwards() ? 0 : static_cast<std::int32_t>(s);
  const std::size_t nMask = m_Slots.Capacity() - 1;
  std::size_t nSlot = nHash & nMask;
  while (m_Slots[nSlot] >= 0) nSlot = (nSlot + 1) & nMask;
  m_Slots[nSlot] = static_cast<std::int32_t>(s);
  return static_cast<std::int32_t>(s);
}

void LazyDfa::NextStamp() {
  if (++m_nStamp == 0) {
    std::memset(m_Visited.GetData(), 0, m_Visited.GetCount() * sizeof(std::uint32_t));
    m_nStamp = 1;
  }
}

// Appends to m_Closure the byte tests that ip leads to before consuming
// anything, in the backtracker's order. True when OP_MATCH was reached,
// which cuts every later thread; for a whole text, only at its end, bAtEnd,
// where elsewhere the thread ends, as does the attempt at OP_ADVANCE. With
// every match, OP_MATCH cuts nothing and goes into m_Matched.
bool LazyDfa::Closure(std::uint32_t ip0, bool bAtEnd, bool& bAdvance) {
  const Instruction* const pProgram = m_pView->Program();
  const std::uint32_t* const pSkips = m_pView->Skips();
  std::uint32_t* const pVisited = m_Visited.GetData();
  std::uint32_t* const pStack = m_Stack.GetData();
  std::size_t nTop = 0;
  pStack[nTop++] = ip0;
  // The edges SuccessorsOf tells, followed inline through the view's skips:
  // every transition computed walks them.
  while (nTop > 0) {
    std::uint32_t ip = pSkips[pStack[--nTop]];
    while (pVisited[ip] != m_nStamp) {
      pVisited[ip] = m_nStamp;
      const Instruction& instruction = pProgram[ip];
      switch (instruction.nType) {
        case OP_CALL:
          pStack[nTop++] = ip + 1;
          ip = pSkips[instruction.nArg];
          continue;
        case OP_GROUP_START:
        case OP_GROUP_END: ip = pSkips[ip + 1]; continue;
        case OP_MATCH:
          if (m_bEveryMatch) {
            m_Matched[m_nMatchedCount++] = static_cast<std::int32_t>(ip);
            break;
          }
          if (m_nDirection != kWhole || bAtEnd) return true;
          break;
        case OP_ADVANCE: bAdvance = bAdvance || m_nDirection != kWhole; break;
        case OP_RETURN:
        case OP_FAIL: break;
        default: m_Closure[m_nClosureCount++] = static_cast<std::int32_t>(ip); break;
      }
      break;
    }
  }
  return false;
}

// Marks every instruction from which steps that consume nothing lead to
// ip, collects the byte tests in front of them into m_Next, and notes
// whether the frame's first instruction, an attempt's start, is one.
bool LazyDfa::ReverseClosure(std::uint32_t ip0) {
  std::uint32_t* const pVisited = m_Visited.GetData();
  std::uint32_t* const pStack = m_Stack.GetData();
  if (pVisited[ip0] == m_nStamp) return m_bAccept;
  pVisited[ip0] = m_nStamp;
  std::size_t nTop = 0;
  pStack[nTop++] = ip0;
  while (nTop > 0) {
    const std::uint32_t ip = pStack[--nTop];
    if (ip == static_cast<std::uint32_t>(frame::kCall)) m_bAccept = true;
    const std::int32_t nTest = m_pView->TestBefore(ip);
    if (nTest >= 0) m_Next[m_nNextCount++] = nTest;
    for (const std::uint32_t* pFrom = m_pView->PredecessorsBegin(ip);
         pFrom != m_pView->PredecessorsEnd(ip); ++pFrom) {
      if (pVisited[*pFrom] == m_nStamp) continue;
      pVisited[*pFrom] = m_nStamp;
      pStack[nTop++] = *pFrom;
    }
  }
  return m_bAccept;
}

std::int32_t LazyDfa::Entry(std::int32_t nTarget, bool bSpecial) const {
  return bSpecial ? Special(nTarget) : nTarget * static_cast<std::int32_t>(m_nStride);
}

std::int32_t LazyDfa::Start() {
  if (m_nStart >= 0) return m_nStart;
  for (int nTry = 0; nTry < 2 && m_nStart < 0; ++nTry) {
    if (nTry == 1) {
      Clear();
      ++m_nClears;
      m_nReadBefore = 0;
    }
    if (Forwards()) {
      const std::int32_t nFirst = frame::kCall;
      m_nStart = Intern(0, &nFirst, 1);
      continue;
    }
    NextStamp();
    m_nNextCount = 0;
    m_bAccept = false;
    const GrowableArray<std::uint32_t>& matches = m_pView->Matches();
    for (std::size_t i = 0; i < matches.GetCount(); ++i) ReverseClosure(matches[i]);
    std::sort(m_Next.GetData(), m_Next.GetData() + m_nNextCount);
    const std::uint32_t nFlags = (m_bAccept ? kMatchFlag : 0) | (m_nNextCount == 0 ? kDeadFlag : 0);
    m_nStart = Intern(nFlags, m_Next.GetData(), m_nNextCount);
  }
  return m_nStart;
}

std::int32_t LazyDfa::ComputeForward(std::uint32_t nFlags, std::uint32_t nClass) {
  const std::uint32_t nItems = static_cast<std::uint32_t>(m_Saved[m_Saved.GetCount() - 1]);
  NextStamp();
  m_nClosureCount = 0;
  m_nMatchedCount = 0;
  bool bAdvance = false;
  bool bMatch = false;
  const bool bByte = nClass < m_pView->ClassCount();
  const bool bEndOfText = nClass == 0 || !bByte;
  // With every match, the OP_MATCHes a state keeps are no threads.
  for (std::uint32_t i = 0; i < nItems && !bMatch; ++i)
    if (m_Saved[i] >= 0)
      bMatch = Closure(static_cast<std::uint32_t>(m_Saved[i]), bEndOfText, bAdvance);
  // The next attempt starts behind the threads, and never at the end of
  // the text.
  if (!bMatch && (nFlags & kAdvanceFlag) && !bEndOfText)
    bMatch = Closure(frame::kCall, bEndOfText, bAdvance);
  if (m_bEveryMatch) bMatch = m_nMatchedCount != 0;
  m_nNextCount = 0;
  if (bByte) {
    const Byte c = m_pView->Representative(nClass);
    const Instruction* const pProgram = m_pView->Program();
    for (std::uint32_t k = 0; k < m_nClosureCount; ++k) {
      const Instruction& test = pProgram[m_Closure[k]];
      if (TestAccepts(test, c)) m_Next[m_nNextCount++] = m_Closure[k] + GetRecordCount(test.nType);
    }
  }
  std::uint32_t nNewFlags = bMatch ? kMatchFlag : 0;
  if (bAdvance && (!bMatch || m_bEveryMatch) && !bEndOfText) nNewFlags |= kAdvanceFlag;
  if (m_nNextCount == 0 && !(nNewFlags & kAdvanceFlag)) nNewFlags |= kDeadFlag;
  if (m_nNextCount == 0 && nNewFlags == kAdvanceFlag && m_pView->SkipsStarts())
    nNewFlags |= kIdleFlag;
  std::uint32_t nItemCount = m_nNextCount;
  if (m_bEveryMatch) {
    // Threads whose order no match decides are a set, and so are the
    // OP_MATCHes behind them.
    std::int32_t* const pNext = m_Next.GetData();
    std::sort(pNext, pNext + m_nNextCount);
    std::sort(m_Matched.GetData(), m_Matched.GetData() + m_nMatchedCount);
    for (std::uint32_t k = 0; k < m_nMatchedCount; ++k) pNext[nItemCount++] = -1 - m_Matched[k];
  }
  const std::int32_t nTarget = Intern(nNewFlags, m_Next.GetData(), nItemCount);
  if (nTarget < 0) return kUnknown;
  return Entry(nTarget, (nNewFlags & (kMatchFlag | kDeadFlag | kIdleFlag)) != 0 || bEndOfText);
}

std::int32_t LazyDfa::ComputeReverse(std::uint32_t nClass) {
  const std::uint32_t nItems = static_cast<std::uint32_t>(m_Saved[m_Saved.GetCount() - 1]);
  const Byte c = m_pView->Representative(nClass);
  const Instruction* const pProgram = m_pView->Program();
  NextStamp();
  m_nNextCount = 0;
  m_bAccept = false;
  for (std::uint32_t i = 0; i < nItems; ++i) {
    const std::uint32_t nTest = static_cast<std::uint32_t>(m_Saved[i]);
    if (TestAccepts(pProgram[nTest], c)) ReverseClosure(nTest);
  }
  std::sort(m_Next.GetData(), m_Next.GetData() + m_nNextCount);
  const std::uint32_t nNewFlags =
      (m_bAccept ? kMatchFlag : 0) | (m_nNextCount == 0 ? kDeadFlag : 0);
  const std::int32_t nTarget = Intern(nNewFlags, m_Next.GetData(), m_nNextCount);
  if (nTarget < 0) return kUnknown;
  return Entry(nTarget, nNewFlags != 0 || nClass == 0);
}

// The entry of state nState on nClass, with the state's items kept in
// m_Saved (their count in its last element), since interning the target
// may move the cache's items. kUnknown when the cache is full.
std::int32_t LazyDfa::Compute(std::int32_t nState, std::uint32_t nClass) {
  const std::size_t s = static_cast<std::size_t>(nState);
  const std::uint32_t nItems = m_ItemStart[s + 1] - m_ItemStart[s];
  if (nItems != 0)
    std::memcpy(m_Saved.GetData(), m_Items.Data() + m_ItemStart[s], nItems * sizeof(std::int32_t));
  m_Saved[m_Saved.GetCount() - 1] = static_cast<std::int32_t>(nItems);
  return Forwards() ? ComputeForward(m_Flags[s], nClass) : ComputeReverse(nClass);
}

void LazyDfa::BeginScan() {
  m_nScanClearedAt = 0;
}

void LazyDfa::EndScan(std::size_t nRead) {
  m_nReadBefore += nRead - m_nScanClearedAt;
  m_nScanned += nRead;
}

// Whether to choose the shuffled states again: the state is not one of
// them, or steps have been found since, and enough bytes have passed.
bool LazyDfa::ShufflesDue(std::size_t nScanned, std::int32_t nShuffleIndex) const {
  return (nShuffleIndex == 0 || m_nFillsSinceShuffles != 0) &&
         nScanned - m_nScannedAtShuffles >=
             (m_nShuffleBuilds == 0 ? kFirstShuffleBytes : kShuffleBytes);
}

// Takes the states that known steps reach from nFrom, breadth first, up to
// kMaxShuffled, and lays out the shuffles among them. Places count from 1.
void LazyDfa::BuildShuffles(std::int32_t nFrom, std::size_t nScanned) {
  m_nScannedAtShuffles = nScanned;
  m_nFillsSinceShuffles = 0;
  std::int32_t* const pRows = m_Rows.Data();
  for (std::uint32_t k = 1; k <= m_nShuffled; ++k)
    pRows[static_cast<std::size_t>(m_ShuffledStates[k]) * m_nStride + m_nShuffleColumn] = 0;
  m_nShuffled = 0;
  if (m_Shuffles.Capacity() == 0 &&
      (Bytes() + sizeof(ShuffleRows) > m_nMaxBytes || !m_Shuffles.Reserve(1)))
    return;
  ++m_nShuffleBuilds;
  m_nShuffleCredit = kFirstCredit;
  auto placeOf = [&](std::int32_t nState) -> std::int32_t& {
    return pRows[static_cast<std::size_t>(nState) * m_nStride + m_nShuffleColumn];
  };
  m_ShuffledStates[++m_nShuffled] = nFrom;
  placeOf(nFrom) = 1;
  const std::uint32_t nClasses = m_pView->ClassCount();
  for (std::uint32_t k = 1; k <= m_nShuffled; ++k) {
    const std::int32_t* pRow = pRows + static_cast<std::size_t>(m_ShuffledStates[k]) * m_nStride;
    for (std::uint32_t c = 0; c < nClasses && m_nShuffled < kMaxShuffled; ++c) {
      if (pRow[c] < 0) continue;
      const std::int32_t nTarget = pRow[c] / static_cast<std::int32_t>(m_nStride);
      if (placeOf(nTarget) != 0) continue;
      m_ShuffledStates[++m_nShuffled] = nTarget;
      placeOf(nTarget) = static_cast<std::int32_t>(m_nShuffled);
    }
  }
  // Each state's place for each class, then spread over the bytes.
  std::uint8_t byClass[256][16];
  std::memset(byClass, 0, sizeof byClass);
  for (std::uint32_t k = 1; k <= m_nShuffled; ++k) {
    const std::int32_t* pRow = pRows + static_cast<std::size_t>(m_ShuffledStates[k]) * m_nStride;
    for (std::uint32_t c = 0; c < nClasses; ++c) {
      if (pRow[c] < 0) continue;
      byClass[c][k] =
          static_cast<std::uint8_t>(placeOf(pRow[c] / static_cast<std::int32_t>(m_nStride)));
    }
  }
  const std::uint8_t* const pClasses = m_pView->Classes();
  ShuffleRows& shuffles = m_Shuffles[0];
  for (unsigned b = 0; b < 256; ++b) std::memcpy(shuffles.places[b], byClass[pClasses[b]], 16);
}

bool LazyDfa::Fill(std::int32_t& nState, std::uint32_t nClass, std::size_t nRead) {
  std::int32_t nEntry = Compute(nState, nClass);
  if (nEntry == kUnknown) {
    if (m_nReadBefore + (nRead - m_nScanClearedAt) < kMinBytesPerState * m_nStates) return false;
    ++m_nClears;
    m_nReadBefore = 0;
    m_nScanClearedAt = nRead;
    // The state survives the clear under a new number.
    const std::uint32_t nFlags = m_Flags[static_cast<std::size_t>(nState)];
    const std::uint32_t nItems = static_cast<std::uint32_t>(m_Saved[m_Saved.GetCount() - 1]);
    Clear();
    nState = Intern(nFlags, m_Saved.GetData(), nItems);
    if (nState < 0) return false;
    nEntry = Compute(nState, nClass);
    if (nEntry == kUnknown) return false;
  }
  m_Rows[static_cast<std::size_t>(nState) * m_nStride + nClass] = nEntry;
  ++m_nFillsSinceShuffles;
  return true;
}

// The first byte from p on that can begin a match, or the text's end.
const Byte* LazyDfa::SkipToStart(const Byte* p, const Byte* pEnd, const Literal* pPrefix) const {
  if (pPrefix == nullptr)
    return m_nHeldOffset != 0 ? FindHeldStart(m_StartSet, m_HeldSet, m_nHeldOffset, p, pEnd)
                              : FindInText(m_StartSet, p, pEnd);
  const Byte* pStop = p;
  const Byte* const pFound = FindInText(*pPrefix, p, pEnd, &pStop);
  return pFound != nullptr ? pFound : pStop;
}

ForwardScan LazyDfa::ScanForward(const Byte* pText, const Byte* pEnd, bool bFirstMatch,
                                 const Literal* pPrefix) {
  ForwardScan scan;
  if (!m_bScratch) return scan;
  if (pEnd != nullptr)
    Forward<true, false>(pText, pEnd, bFirstMatch, pPrefix, scan);
  else
    Forward<false, false>(pText, nullptr, bFirstMatch, pPrefix, scan);
  return scan;
}

ForwardScan LazyDfa::ScanEveryMatch(const Byte* pText, const Byte* pEnd, MatchCallback onMatch,
                                    void* pUser) {
  ForwardScan scan;
  if (!m_bScratch || !m_bEveryMatch) return scan;
  m_pfnOnMatch = onMatch;
  m_pMatchUser = pUser;
  if (pEnd != nullptr)
    Forward<true, false>(pText, pEnd, false, nullptr, scan);
  else
    Forward<false, false>(pText, nullptr, false, nullptr, scan);
  m_pfnOnMatch = nullptr;
  m_pMatchUser = nullptr;
  return scan;
}

void LazyDfa::PrepareRecords(Byte chSeparator) {
  m_nRecordSeparator = chSeparator;
  std::memcpy(m_RecordClasses, m_pView->Classes(), sizeof m_RecordClasses);
  m_RecordClasses[chSeparator] = 0;
  m_RecordSkip = m_StartSet;
  m_RecordSkip.bMember[chSeparator] = true;
  m_RecordSkip.Prepare();
}

RecordScan LazyDfa::ScanRecords(const Byte* p, const Byte* pEnd, Byte chSeparator) {
  RecordScan records;
  if (!m_bScratch) {
    // Without its scratch the DFA serves no record; the thread list may.
    records.pRecord = p;
    return records;
  }
  if (p == pEnd) {
    records.bDone = true;
    return records;
  }
  if (m_nRecordSeparator != chSeparator) PrepareRecords(chSeparator);
  ForwardScan scan;
  records.pRecord = Forward<true, true>(p, pEnd, true, nullptr, scan);
  records.bDone = scan.bDone;
  if (!scan.bDone || scan.pMatchEnd == nullptr) {
    if (scan.bDone) records.pRecord = nullptr;
    return records;
  }
  // The record is decided where its match ends; it runs on to its separator.
  const Byte* const q = scan.pMatchEnd;
  records.pRecordEnd = q < pEnd && *q == chSeparator ? q : RecordEnd(q, pEnd, chSeparator);
  return records;
}

// The step behind the end of the text, once a thread consumed it, which
// reads nothing: whether a match ends there. False in bFilled where the
// cache could not take the step.
bool LazyDfa::EndStep(std::int32_t nState, std::size_t nRead, bool& bFilled) {
  std::int32_t nEnd = m_Rows[static_cast<std::size_t>(nState) * m_nStride + m_nEndStep];
  bFilled = true;
  if (nEnd == kUnknown) {
    bFilled = Fill(nState, m_nEndStep, nRead);
    if (!bFilled) return false;
    nEnd = m_Rows[static_cast<std::size_t>(nState) * m_nStride + m_nEndStep];
  }
  const bool bMatched = (m_Flags[static_cast<std::size_t>(Unspecial(nEnd))] & kMatchFlag) != 0;
  if (bMatched && m_pfnOnMatch != nullptr) TellMatches(Unspecial(nEnd));
  return bMatched;
}

// With every match: tells the OP_MATCHes the state keeps behind its
// threads; true when the callback wants no more.
bool LazyDfa::TellMatches(std::int32_t nState) const {
  const std::size_t s = static_cast<std::size_t>(nState);
  const std::int32_t* const pFirst = m_Items.Data() + m_ItemStart[s];
  for (const std::int32_t* pItem = m_Items.Data() + m_ItemStart[s + 1];
       pItem > pFirst && pItem[-1] < 0; --pItem)
    if (m_pfnOnMatch(m_pMatchUser, static_cast<std::uint32_t>(-1 - pItem[-1]))) return true;
  return false;
}

// The forward scan, for a text or for the records of a buffer. With
// kBounded, the text ends at pEnd, which is never read: its class is the
// terminator's, which no plain step passes, and a thread that consumes it
// stays there. With kRecords, each record of [pText, pEnd) is a text of its
// own, ended by the separator, whose class is the terminator's too, and the
// scan stops at the first match, in the record it returns; scan.pMatchEnd
// is then where that match was found, and null where no record holds one.
// Shuffles run only over texts, in stretches known to hold no terminator.
template <bool kBounded, bool kRecords>
const Byte* LazyDfa::Forward(const Byte* pText, const Byte* pEnd, bool bFirstMatch,
                             const Literal* pPrefix, ForwardScan& scan) {
  static_assert(kBounded || !kRecords, "records end at the buffer's end");
  BeginScan();
  std::int32_t nState = Start();
  if (nState < 0) return pText;
  const std::uint8_t* const pClasses = kRecords ? m_RecordClasses : m_pView->Classes();
  const std::int32_t nStride = static_cast<std::int32_t>(m_nStride);
  const std::int32_t* pRows = m_Rows.Data();
  std::int32_t s = nState * nStride;
  const Byte* p = pText;
  const Byte* pRecord = pText;
#ifdef PATTERN_SHUFFLES
  const std::int32_t nShuffleColumn = static_cast<std::int32_t>(m_nShuffleColumn);
  // No terminator lies in [p, pSafe); bSafeEnds once pSafe is the terminator.
  const Byte* pSafe = pText;
  bool bSafeEnds = false;
  std::size_t nWindow = kFirstWindow;
#endif
  // Shuffles are looked at after a stretch of scalar steps, not after
  // every special one: a scan that keeps meeting them is no run for them.
  bool bStretch = true;
  for (;;) {
#ifdef PATTERN_SHUFFLES
    if (!kRecords && bStretch && m_bShuffleCpu) {
      std::int32_t nPlace = pRows[s + nShuffleColumn];
      const std::size_t nScanned = m_nScanned + static_cast<std::size_t>(p - pText);
      if (ShufflesDue(nScanned, nPlace)) {
        BuildShuffles(s / nStride, nScanned);
        nPlace = pRows[s + nShuffleColumn];
      }
      if (nPlace > 0 && m_nShuffleCredit > 0) {
        if (!bSafeEnds && pSafe - p < 16) {
          const std::size_t nLook =
              kBounded ? std::min<std::size_t>(nWindow, static_cast<std::size_t>(pEnd - p))
                       : nWindow;
          const void* pNul = std::memchr(p, 0, nLook);
          bSafeEnds = pNul != nullptr || (kBounded && p + nLook == pEnd);
          pSafe = pNul != nullptr ? static_cast<const Byte*>(pNul) : p + nLook;
          nWindow = std::min(nWindow * 2, kLastWindow);
        }
        std::uint8_t nAt = static_cast<std::uint8_t>(nPlace);
        const Byte* const pFrom = p;
        p = RunShuffles(m_Shuffles[0].places, p, pSafe, nAt);
        s = m_ShuffledStates[nAt] * nStride;
        // Shuffles that keep leaving their states in the first block cost
        // more than they save.
        const std::int32_t nBlocks = static_cast<std::int32_t>((p - pFrom) / 16);
        m_nShuffleCredit =
            nBlocks == 0 ? m_nShuffleCredit - 1 : std::min(m_nShuffleCredit + nBlocks, kMaxCredit);
      }
    }
#endif
    std::int32_t n = 0;
    const std::ptrdiff_t nSteps =
        kBounded ? std::min<std::ptrdiff_t>(kScalarSteps, pEnd - p) : kScalarSteps;
    for (std::ptrdiff_t i = 0; i < nSteps; ++i) {
      n = pRows[s + pClasses[*p]];
      if (n < 0) break;
      s = n;
      ++p;
    }
    if (kBounded && n >= 0 && p == pEnd) n = pRows[s];  // class 0, always special
    bStretch = n >= 0;
    if (bStretch) continue;
    const std::uint32_t nClass = kBounded && p == pEnd ? 0 : pClasses[*p];
    if (n == kUnknown) {
      nState = s / nStride;
      if (!Fill(nState, nClass, static_cast<std::size_t>(p - pText))) break;
      pRows = m_Rows.Data();
      s = nState * nStride;
      continue;
    }
    nState = Unspecial(n);
    const std::uint32_t nFlags = m_Flags[static_cast<std::size_t>(nState)];
    if (nFlags & kMatchFlag) {
      scan.pMatchEnd = p;
      if (bFirstMatch || (m_pfnOnMatch != nullptr && TellMatches(nState))) {
        scan.bDone = true;
        break;
      }
    }
    if (nClass == 0 || (kRecords && (nFlags & kDeadFlag))) {
      if (!kRecords) scan.pTerminator = p;
      const Byte* const pBehind = kBounded ? p : p + 1;
      // The terminator was consumed: one more step, reading nothing.
      bool bMatched = false;
      if (nClass == 0 && !(nFlags & kDeadFlag)) {
        bool bFilled = true;
        bMatched = EndStep(nState, static_cast<std::size_t>(p - pText), bFilled);
        if (!bFilled) break;
        if (!kRecords) scan.pLastConsumed = pBehind;
      } else if (!kRecords) {
        scan.pLastConsumed = p;
      }
      if (bMatched) {
        scan.pMatchEnd = pBehind;
        scan.bMatchThroughEnd = true;
      }
      if (!kRecords || bMatched) {
        scan.bDone = true;
        break;
      }
      // The record holds no match: on to the next, if there is one. A NUL
      // ended its text, as the separator does, but not the record.
      const Byte chSeparator = static_cast<Byte>(m_nRecordSeparator);
      const Byte* const pRecordEnd =
          p < pEnd && *p == chSeparator ? p : RecordEnd(p, pEnd, chSeparator);
      // A separator just before the buffer's end starts no further record.
      if (pRecordEnd == pEnd || pRecordEnd + 1 == pEnd) {
        p = pEnd;
        scan.bDone = true;
        break;
      }
      pRecord = p = pRecordEnd + 1;
      nState = Start();
      if (nState < 0) break;
      pRows = m_Rows.Data();
      s = nState * nStride;
      continue;
    }
    if (nFlags & kDeadFlag) {
      scan.pLastConsumed = p;
      scan.bDone = true;
      break;
    }
    s = nState * nStride;
    ++p;
    if (nFlags & kIdleFlag)
      p = kRecords ? FindInSetIn(m_RecordSkip, p, pEnd) : SkipToStart(p, pEnd, pPrefix);
  }
  EndScan(static_cast<std::size_t>(p - pText));
  return pRecord;
}

// The backward scans from pEnd to pBegin. Without kKeep, the earliest
// position where an attempt reaches pEnd, or null; bDone false where the
// cache could not serve. With kKeep, where an attempt is known to reach
// pEnd, the state at each q in between, in pStates[pEnd - q]; false (in
// bDone) where the cache could not keep them all, since a clear renumbers
// the states kept before it. A text held by length ends at pTextEnd, which
// is never read, and with bThroughEnd the match consumed that end, at
// pEnd: the first step back reads the terminator that is not there.
template <bool kKeep>
const Byte* LazyDfa::Reverse(const Byte* pBegin, const Byte* pEnd, const Byte* pTextEnd,
                             bool bThroughEnd, std::int32_t* pStates, bool& bDone) {
  bDone = false;
  if (!m_bScratch) return nullptr;
  const std::uint64_t nClearsBefore = m_nClears;
  BeginScan();
  std::int32_t nState = Start();
  if (nState < 0) return nullptr;
  // No attempt starts at the end of a text that is not empty, nor behind
  // it; the end of a text held by length is not read.
  auto startsAt = [pBegin, pTextEnd](const Byte* p) {
    return p == pBegin || ((pTextEnd == nullptr || p < pTextEnd) && *p != 0);
  };
  const Byte* pStart = nullptr;
  const std::uint32_t nStartFlags = m_Flags[static_cast<std::size_t>(nState)];
  if (!kKeep && (nStartFlags & kMatchFlag) && !bThroughEnd &&
      (pEnd == pBegin || ((pTextEnd != nullptr || pEnd[-1] != 0) && startsAt(pEnd))))
    pStart = pEnd;
  if (!kKeep && (nStartFlags & kDeadFlag)) {
    bDone = true;
    return pStart;
  }
  const std::uint8_t* const pClasses = m_pView->Classes();
  const std::int32_t nStride = static_cast<std::int32_t>(m_nStride);
  const std::int32_t* pRows = m_Rows.Data();
  std::int32_t s = nState * nStride;
  if (kKeep) pStates[0] = s;
  bool bAtEnd = bThroughEnd;
  const Byte* p = pEnd;
  bool bServed = true;
  while (bAtEnd || p > pBegin) {
    if (!bAtEnd) --p;
    const std::uint32_t nClass = bAtEnd ? 0 : pClasses[*p];
    std::int32_t n = pRows[s + nClass];
    if (n == kUnknown) {
      nState = s / nStride;
      if (!Fill(nState, nClass, static_cast<std::size_t>(pEnd - p))) {
        bServed = false;
        break;
      }
      pRows = m_Rows.Data();
      s = nState * nStride;
      n = pRows[s + nClass];
    }
    bAtEnd = false;
    if (n < 0) {
      nState = Unspecial(n);
      const std::uint32_t nFlags = m_Flags[static_cast<std::size_t>(nState)];
      if (kKeep) {
        // Every position behind the start lies on a path from it.
        if ((nFlags & kDeadFlag) && p != pBegin) {
          bServed = false;
          break;
        }
      } else {
        if ((nFlags & kMatchFlag) && startsAt(p)) pStart = p;
        if (nFlags & kDeadFlag) break;
      }
      n = nState * nStride;
    }
    s = n;
    if (kKeep) pStates[pEnd - p] = s;
  }
  EndScan(static_cast<std::size_t>(pEnd - p));
  bDone = bServed && (!kKeep || m_nClears == nClearsBefore);
  return pStart;
}

const Byte* LazyDfa::ScanReverse(const Byte* pBegin, const Byte* pEnd, const Byte* pTextEnd,
                                 bool bThroughEnd, bool& bDone) {
  return Reverse<false>(pBegin, pEnd, pTextEnd, bThroughEnd, nullptr, bDone);
}

bool LazyDfa::RecordReverse(const Byte* pBegin, const Byte* pEnd, std::int32_t* pStates) {
  bool bDone = false;
  Reverse<true>(pBegin, pEnd, nullptr, false, pStates, bDone);
  return bDone;
}

const std::int32_t* LazyDfa::Items(std::int32_t nKept, std::uint32_t& nItems) const {
  const std::size_t s =
      static_cast<std::size_t>(m_Rows[static_cast<std::size_t>(nKept) + m_nShuffleColumn]);
  nItems = m_ItemStart[s + 1] - m_ItemStart[s];
  return m_Items.Data() + m_ItemStart[s];
}

}  // namespace automaton
}  // namespace pattern
