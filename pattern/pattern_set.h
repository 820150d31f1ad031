// A set of patterns searched together: which of them match a text, and the
// leftmost match over all of them with the pattern that made it, each found
// in one pass over the text whatever the number of patterns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pattern/export.h"
#include "pattern/growable_array.h"
#include "pattern/match_context.h"
#include "pattern/pattern.h"

namespace pattern {

struct SetProgram;

// Patterns are added, each with its own case flag, then the set is compiled
// once; only then can it search. Each pattern keeps its own compiled
// program, whose match is the one the set gives for it.
//
// Any number of threads may search with one compiled set at once, each with
// its own context, as with CPattern. The context's limits, m_bAutomaton and
// m_bRunPlan apply to each pattern's own search, and its status says why a
// search returned what it did. With m_bAutomaton or m_bRunPlan false, each
// pattern is searched alone, one after another: the plain way, which the
// set's own ways must equal.
class PATTERN_EXPORT CPatternSet {
 public:
  CPatternSet();
  CPatternSet(const CPatternSet&) = delete;
  CPatternSet& operator=(const CPatternSet&) = delete;
  // Moving hands the patterns over; the source is left as a new set.
  CPatternSet(CPatternSet&& other) noexcept;
  CPatternSet& operator=(CPatternSet&& other) noexcept;
  ~CPatternSet();

  // Compiles szRE as CPattern::Parse does and adds it as pattern Count().
  // Returns PARSE_OK or the compile's error, and then adds nothing; once the
  // set is compiled, or for a null szRE, PARSE_BAD_INPUT.
  ParseError Add(const char* szRE, Bool32 bCaseSensitive);
  // Adds a compiled pattern, which is moved in; false, with nothing added,
  // where it holds no program, the set is compiled or memory runs out.
  bool Add(CPattern&& compiled);

  // Derives from the patterns what the searches run. False where memory
  // runs out, when the set stays uncompiled; true at once for a compiled
  // set. A set of no patterns compiles, and matches nothing.
  bool Compile();
  bool IsCompiled() const { return m_pProgram != nullptr; }

  std::size_t Count() const { return m_Patterns.GetCount(); }
  const CPattern& Pattern(std::size_t nIndex) const { return *m_Patterns[nIndex]; }

  // The leftmost match over all patterns, in the text szText from szFrom on
  // as CPattern::MatchFrom searches it, or in a view from offset nFrom. At
  // the leftmost start where some pattern matches, each pattern's own match
  // there is taken, by its first path as MatchAt gives it; the longest wins,
  // counted within the text (a final '$' that consumed the terminator adds
  // nothing), and of those as long, the one of the lowest index. True with
  // its index in *pnPattern and the context holding its match and groups,
  // as its own MatchAt at that start leaves them. False where no pattern
  // matches (MATCH_NONE), the set is not compiled (MATCH_NO_PROGRAM), or a
  // pattern's search failed, which the status tells.
  Bool32 Match(const char* szText, CMatchContext* pContext, std::uint32_t* pnPattern,
               const char** ppszEnd = nullptr) const;
  Bool32 MatchFrom(const char* szText, const char* szFrom, CMatchContext* pContext,
                   std::uint32_t* pnPattern, const char** ppszEnd = nullptr) const;
  Bool32 Match(std::string_view text, CMatchContext* pContext, std::uint32_t* pnPattern,
               const char** ppszEnd = nullptr) const;
  Bool32 MatchFrom(std::string_view text, std::size_t nFrom, CMatchContext* pContext,
                   std::uint32_t* pnPattern, const char** ppszEnd = nullptr) const;

  // Which patterns match somewhere in the text, as each one's Match would
  // tell: *pIndexes receives their indexes, lowest first. True where any
  // does. False also where the set is not compiled, memory runs out or a
  // pattern's search failed, as the status tells; no bounds are set.
  Bool32 Matches(const char* szText, CMatchContext* pContext,
                 GrowableArray<std::uint32_t>* pIndexes) const;
  Bool32 Matches(std::string_view text, CMatchContext* pContext,
                 GrowableArray<std::uint32_t>* pIndexes) const;

  // The first record of [pBegin, pEnd) where some pattern matches, as
  // CPattern::FindRecord tells it for one. MATCH_NOT_RUN where some pattern
  // is matched alone (it needs backtracking, and begins with no literal the
  // set can look for), the context keeps the automaton off, memory cannot be
  // had or a pointer is null: the records must then be matched one by one.
  Bool32 FindRecord(const char* pBegin, const char* pEnd, char chSeparator, CMatchContext* pContext,
                    const char** ppRecord, std::size_t* pnLength) const;

  // Back to the state of a new set, with every pattern freed.
  void Reset();

 private:
  void DropProgram();

  GrowableArray<CPattern*> m_Patterns;
  SetProgram* m_pProgram = nullptr;
};

}  // namespace pattern
