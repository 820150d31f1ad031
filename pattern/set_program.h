// What a pattern set derives from its patterns when it is compiled, for the
// strategy to search them together: the literals of all patterns in one
// literal set per case flag, the patterns that can run as an automaton in
// one union program for the unanchored ones and one for the anchored, and
// the rest, each matched alone. Each pattern keeps its own compiled program,
// which gives its own match wherever the parts say that one may start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pattern/growable_array.h"
#include "pattern/lazy_dfa.h"
#include "pattern/literal_set.h"
#include "pattern/match_context.h"
#include "pattern/pattern.h"
#include "pattern/program_view.h"
#include "pattern/thread_list.h"

namespace pattern {

// A literal of a literal part: the pattern it stands for, and whether it is
// that pattern's whole match, with no group to fill, where no byte behind it
// passes pNotFollowedBy, the test of a negation behind it. Otherwise the
// pattern has more behind it, or groups, and its own match is sought where
// the literal occurs.
struct SetLiteral {
  std::uint32_t nPattern;
  bool bWhole;
  const Instruction* pNotFollowedBy;  // null for none
};

// The literals whose patterns begin with them, all found in one pass.
struct LiteralPart {
  LiteralSet set;
  GrowableArray<SetLiteral> literals;  // by the set's index
  std::size_t nPatterns = 0;           // the patterns it holds, each once
  // Every literal is its pattern's whole match, with nothing to look at
  // behind it, so that an occurrence is a match; and the bytes the literals
  // hold, in the case they are kept.
  bool bAllWhole = false;
  bool holds[256] = {};
  bool Empty() const { return literals.GetCount() == 0; }
};

// For each byte, the patterns of a part whose match can begin with it, in
// the order of their indexes; byte 0 stands for the end of the text.
struct CandidateIndex {
  std::uint32_t starts[257] = {};
  GrowableArray<std::uint32_t> patterns;  // byte c's from starts[c] up to starts[c + 1]

  const std::uint32_t* Begin(unsigned char c) const { return patterns.GetData() + starts[c]; }
  const std::uint32_t* End(unsigned char c) const { return patterns.GetData() + starts[c + 1]; }
};

// Patterns that run as one automaton: a union program whose body tries each
// pattern's body in turn, in the order of their indexes, each ending in its
// own OP_MATCH. The groups and slots, which no automaton reads, are left
// out; a program that folds case is made to respect it where the union
// does not fold.
struct UnionPart {
  GrowableArray<Instruction> program;
  automaton::ProgramView view;
  GrowableArray<std::uint32_t> patterns;    // by their place in the union
  GrowableArray<std::uint32_t> bodyStarts;  // where each one's body begins
  CandidateIndex candidates;
  bool Empty() const { return patterns.GetCount() == 0; }
  // The pattern whose body holds instruction nAt.
  std::uint32_t PatternAt(std::uint32_t nAt) const;
};

struct SetProgram {
  // The parts that hold patterns, by these bits, read before the parts are.
  enum Parts : unsigned {
    kLiterals = 1,
    kFoldedLiterals = 2,
    kUnanchored = 4,
    kAnchored = 8,
    kAlone = 16,
  };
  unsigned nParts = 0;
  std::size_t nPatterns = 0;
  const CPattern* const* pPatterns = nullptr;
  std::uint64_t nGeneration = 0;
  LiteralPart literals[2];  // respecting case, folding it
  UnionPart unanchored;
  UnionPart anchored;
  GrowableArray<std::uint32_t> alone;  // matched one by one
  std::size_t nLongestLiteral = 0;
};

// Derives the parts from the nCount compiled patterns, which outlive it.
// False where memory runs out.
bool BuildSetProgram(const CPattern* const* pPatterns, std::size_t nCount, SetProgram& set);

// What a context keeps for the last set it searched: the automata's caches,
// sized by the context's m_nMaxDfaBytes, and the scratch of a search.
struct SetCache {
  std::uint64_t nGeneration = 0;
  std::size_t nMaxDfaBytes = 0;
  automaton::LazyDfa forward;   // the unanchored union, leftmost first or every match
  automaton::LazyDfa reverse;   // the unanchored union, backwards from a match's end
  automaton::LazyDfa anchored;  // the anchored union
  automaton::ThreadList threads;
  std::size_t nForwardBytes = 0;           // the bound of forward's states
  std::size_t nAnchoredBytes = 0;          // and of anchored's
  GrowableArray<std::uint8_t> marks;       // by pattern, for Matches
  GrowableArray<MatchGroup> aloneMatches;  // by place in SetProgram::alone
  // How far a record search looks at once when several parts search, as
  // the last one found: a guess, which costs time only when it is wrong.
  std::size_t nRecordWindow = 0;
};

// The context's cache for the set, made or renewed where it served another
// set; null where the memory cannot be had.
SetCache* SetCacheFor(const SetProgram& set, CMatchContext& context);
void FreeSetCache(SetCache* pCache);

// The forward DFA of the anchored or the unanchored union, set up in the
// mode asked for, and renewed where it was in the other.
automaton::LazyDfa& ForwardDfa(const SetProgram& set, SetCache& cache, bool bAnchored,
                               bool bEveryMatch);

}  // namespace pattern
