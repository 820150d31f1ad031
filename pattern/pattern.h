// The compiled pattern: a flat list of instructions for a small
// backtracking machine, the compiler that builds it from the pattern
// dialect, and the matcher that runs it over a NUL-terminated text.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "pattern/export.h"
#include "pattern/growable_array.h"

namespace pattern {

class CMatchContext;
struct Plan;
struct SearchRequest;

using Bool32 = std::int32_t;

// What an instruction's nArg holds.
enum OperandKind : std::uint8_t {
  OPERAND_NONE,
  OPERAND_BYTE,    // a byte value, 0 to 255
  OPERAND_TARGET,  // an instruction index
  OPERAND_GROUP,   // a capture group number
  OPERAND_SLOT,    // a memory slot number
};

// The instruction set, one line each: number, name, operand, the records
// it takes (a set's 256-bit map fills the four behind it), effect.
// "Fail" pops the top stack entry and continues at the index it holds.
// The numbers 7 to 12, 18, 19 and everything above the last are reserved.
#define PATTERN_INSTRUCTIONS(X)                                                          \
  X(0, OP_NOP, OPERAND_NONE, 1, "nothing")                                               \
  X(1, OP_GROUP_START, OPERAND_GROUP, 1, "group n's szStart := position")                \
  X(2, OP_GROUP_END, OPERAND_GROUP, 1, "group n's szEnd := position")                    \
  X(3, OP_CHAR, OPERAND_BYTE, 1, "consumes byte n (0 is the terminator), else fails")    \
  X(4, OP_ANY, OPERAND_NONE, 1, "consumes any byte but the terminator, else fails")      \
  X(5, OP_SET, OPERAND_NONE, 5, "consumes a byte whose bit is set in the map behind")    \
  X(6, OP_NOT_SET, OPERAND_NONE, 5, "consumes a byte whose bit is clear in the map")     \
  X(13, OP_JUMP, OPERAND_TARGET, 1, "continues at n")                                    \
  X(14, OP_PUSH_POS, OPERAND_NONE, 1, "pushes the position")                             \
  X(15, OP_POP_POS, OPERAND_NONE, 1, "position := pop")                                  \
  X(16, OP_CALL, OPERAND_TARGET, 1, "pushes ip + 1, continues at n: a choice point")     \
  X(17, OP_RETURN, OPERAND_NONE, 1, "fails")                                             \
  X(20, OP_PUSH_SLOT, OPERAND_SLOT, 1, "pushes slot n")                                  \
  X(21, OP_POP_SLOT, OPERAND_SLOT, 1, "slot n := pop")                                   \
  X(22, OP_SAVE_POS, OPERAND_SLOT, 1, "slot n := position")                              \
  X(23, OP_SAVE_DEPTH, OPERAND_SLOT, 1, "slot n := stack depth")                         \
  X(24, OP_LOAD_POS, OPERAND_SLOT, 1, "position := slot n")                              \
  X(25, OP_LOAD_DEPTH, OPERAND_SLOT, 1, "stack depth := slot n, dropping what is above") \
  X(26, OP_FAIL_IF_SAME, OPERAND_SLOT, 1, "fails when slot n equals the position")       \
  X(27, OP_BACKREF, OPERAND_GROUP, 1, "consumes the text group n matched, else fails")   \
  X(28, OP_FAIL, OPERAND_NONE, 1, "ends the match with no match")                        \
  X(29, OP_ADVANCE, OPERAND_NONE, 1, "starts the next attempt one byte further on")      \
  X(30, OP_MATCH, OPERAND_NONE, 1, "ends the match successfully")                        \
  X(31, OP_PUSH_GROUP, OPERAND_GROUP, 1, "pushes group n's szStart, then its szEnd")     \
  X(32, OP_POP_GROUP, OPERAND_GROUP, 1, "group n's szEnd := pop, then szStart := pop")

enum InstructionType : std::uint32_t {
#define PATTERN_ENUM_ENTRY(number, name, operand, records, effect) name = number,
  PATTERN_INSTRUCTIONS(PATTERN_ENUM_ENTRY)
#undef PATTERN_ENUM_ENTRY
};

namespace detail {
constexpr std::uint32_t kInstructionNumbers[] = {
#define PATTERN_NUMBER_ENTRY(number, name, operand, records, effect) number,
    PATTERN_INSTRUCTIONS(PATTERN_NUMBER_ENTRY)
#undef PATTERN_NUMBER_ENTRY
};
constexpr std::uint32_t HighestInstruction() {
  std::uint32_t nHighest = 0;
  for (std::uint32_t nNumber : kInstructionNumbers)
    if (nNumber > nHighest) nHighest = nNumber;
  return nHighest;
}
}  // namespace detail

// The highest instruction number in the table.
constexpr std::uint32_t kLastInstruction = detail::HighestInstruction();

struct InstructionInfo {
  const char* szName;
  OperandKind nOperand;
  std::uint8_t nRecords;
  const char* szEffect;
};

// The table entry for an instruction type, or null for a reserved number.
PATTERN_EXPORT const InstructionInfo* GetInstructionInfo(std::uint32_t nType);

// What nArg holds for an instruction type; nothing for a reserved number.
inline OperandKind GetOperandKind(std::uint32_t nType) {
  switch (nType) {
#define PATTERN_OPERAND_CASE(number, name, operand, records, effect) \
  case number: return operand;
    PATTERN_INSTRUCTIONS(PATTERN_OPERAND_CASE)
#undef PATTERN_OPERAND_CASE
    default: return OPERAND_NONE;
  }
}

// The records an instruction takes, itself included; every walk over a
// program steps by this. A reserved number counts as one record.
constexpr int GetRecordCount(std::uint32_t nType) {
  switch (nType) {
#define PATTERN_RECORDS_CASE(number, name, operand, records, effect) \
  case number: return records;
    PATTERN_INSTRUCTIONS(PATTERN_RECORDS_CASE)
#undef PATTERN_RECORDS_CASE
    default: return 1;
  }
}

// The records behind OP_SET and OP_NOT_SET that hold the set's 256-bit map.
constexpr int kSetMapRecords = GetRecordCount(OP_SET) - 1;

struct Instruction {
  std::uint32_t nType;
  std::int32_t nArg;
};
static_assert(sizeof(Instruction) * kSetMapRecords == 32, "a set's map fills its records");

// The compiler's results, one line each: code, name, what it means.
#define PATTERN_PARSE_ERRORS(X)                                                          \
  X(0, PARSE_OK, "no error")                                                             \
  X(1, PARSE_OUT_OF_MEMORY, "out of memory")                                             \
  X(2, PARSE_BRACE_EXPECTED, "'{' is not closed by '}'")                                 \
  X(3, PARSE_PAREN_EXPECTED, "'(' is not closed by ')'")                                 \
  X(4, PARSE_BRACKET_EXPECTED, "'[' is not closed by ']'")                               \
  X(5, PARSE_UNEXPECTED, "memory ran out while an abbreviation's body compiled")         \
  X(6, PARSE_EMPTY_SET, "a set has no members")                                          \
  X(7, PARSE_BAD_GROUP, "a back-reference names no group opened before it")              \
  X(8, PARSE_BAD_RANGE, "a range in a set ends below its start")                         \
  X(9, PARSE_EMPTY_REPEAT, "'*' or '+' repeats something that can match the empty text") \
  X(10, PARSE_BAD_INPUT, "no pattern text")                                              \
  X(11, PARSE_TOO_DEEP, "groups, parentheses and negations are nested too deeply")

enum ParseError : std::int32_t {
#define PATTERN_ERROR_ENTRY(code, name, text) name = code,
  PATTERN_PARSE_ERRORS(PATTERN_ERROR_ENTRY)
#undef PATTERN_ERROR_ENTRY
};

// The PARSE_ name of a code, and a sentence that says what it means.
PATTERN_EXPORT const char* GetParseErrorName(std::int32_t nError);
PATTERN_EXPORT const char* DescribeParseError(std::int32_t nError);

// What the compiler learnt about a program for the stages that read it.
struct ProgramFacts {
  bool bAnchored = false;  // a leading '^': index 1 is OP_FAIL, one attempt only
  bool bHasBackReference = false;
  bool bOptionalOverEmpty = false;  // a greedy '?' whose operand can match empty
  bool bNegationInRepeat = false;
  // A negation's operand took a group number: a failed attempt can then
  // leave group bounds behind.
  bool bGroupInNegation = false;
  bool bHasGreedyLoop = false;
  std::uint32_t nNegations = 0;
};

// Any number of threads may Match with one compiled pattern at once, each
// with its own context: Match changes nothing a caller can see in it (the
// plan it derives once is kept safely for all). Parse and Reset need it
// alone.
class PATTERN_EXPORT CPattern {
 public:
  CPattern() = default;
  CPattern(const CPattern&) = delete;
  CPattern& operator=(const CPattern&) = delete;
  // Moving hands the program over; the source is left as a new pattern,
  // with its settings.
  CPattern(CPattern&& other) noexcept;
  CPattern& operator=(CPattern&& other) noexcept;
  ~CPattern();

  // Compiles szRE. With bCaseSensitive false, the letters A to Z match
  // either case. Returns PARSE_OK or the first error, also kept in
  // m_nLastError, with where compiling stopped in m_nErrorOffset and
  // m_nParsedLength. A failed compile leaves no program to match. A null
  // szRE gives PARSE_BAD_INPUT and changes nothing.
  ParseError Parse(const char* szRE, Bool32 bCaseSensitive);

  // Runs the program over the NUL-terminated szIn, leftmost first. On
  // return, pContext holds the match and group bounds and why the call
  // returned what it did; *ppszEnd, when given, where matching stopped.
  // Without a compiled program it returns false at once, with the status
  // MATCH_NO_PROGRAM.
  //
  // Matching runs a plan derived from the program, once, and may run an
  // automaton. What a caller sees is what the program as compiled gives:
  // after a true result, the result, m_Match, every group's bounds,
  // *ppszEnd and m_nStatus; after a false one, the result, m_nStatus,
  // m_Match and *ppszEnd. Only these differ: where a search of one attempt
  // (an anchored one, MatchAt, MatchWhole) that finds nothing says it
  // stopped; the limits, as steps count the instructions that run, the
  // plan's program needs other stack and the automata neither, so that
  // MATCH_STEP_LIMIT, MATCH_STACK_LIMIT and MATCH_OUT_OF_MEMORY come at other
  // points or not at all; and scans, which count no steps and take time in
  // proportion to the text. CMatchContext::m_bRunPlan false runs the
  // program as compiled.
  Bool32 Match(const char* szIn, CMatchContext* pContext, const char** ppszEnd = nullptr) const;

  // Match over the text szText, with the search beginning at szFrom, which
  // lies in it: attempts start at szFrom and after it, a leading '^' anchors
  // only at szText, and nothing before szFrom is read. For a loop over the
  // matches of a text; ForEachMatch in pattern/matches.h is one.
  Bool32 MatchFrom(const char* szText, const char* szFrom, CMatchContext* pContext,
                   const char** ppszEnd = nullptr) const;

  // Match and MatchFrom over a text held by length: it ends at the view's
  // end, or at its first NUL if that comes first, and nothing past the view
  // is read. A final '$' or '\' matches at that end, and a match then ends
  // there, not one past a terminator. An offset past the view's end gives
  // false with MATCH_NOT_RUN.
  Bool32 Match(std::string_view text, CMatchContext* pContext,
               const char** ppszEnd = nullptr) const;
  Bool32 MatchFrom(std::string_view text, std::size_t nFrom, CMatchContext* pContext,
                   const char** ppszEnd = nullptr) const;

  // The match that starts at szAt, or at offset nAt of the view, where one
  // does: one attempt, made also at the end of the text. A leading '^'
  // holds only at the text's start, and nothing before szAt is read.
  Bool32 MatchAt(const char* szText, const char* szAt, CMatchContext* pContext,
                 const char** ppszEnd = nullptr) const;
  Bool32 MatchAt(std::string_view text, std::size_t nAt, CMatchContext* pContext,
                 const char** ppszEnd = nullptr) const;

  // Whether some path of the pattern spans the whole text, with the first
  // such path's bounds and groups, in the order the pattern tries them:
  // «(a)|(ab)» matches «ab». A final '$' or '\' counts as reaching the end,
  // and m_Match.szEnd is then the text's end.
  Bool32 MatchWhole(const char* szText, CMatchContext* pContext,
                    const char** ppszEnd = nullptr) const;
  Bool32 MatchWhole(std::string_view text, CMatchContext* pContext,
                    const char** ppszEnd = nullptr) const;

  // The same for texts held in strings; an embedded NUL ends the text. The
  // bounds point into the string, so a temporary one is refused.
  ParseError Parse(const std::string& re, Bool32 bCaseSensitive) {
    return Parse(re.c_str(), bCaseSensitive);
  }
  Bool32 Match(const std::string& text, CMatchContext* pContext,
               const char** ppszEnd = nullptr) const {
    return Match(text.c_str(), pContext, ppszEnd);
  }
  Bool32 Match(std::string&& text, CMatchContext* pContext,
               const char** ppszEnd = nullptr) const = delete;

  // Moves every bound recorded in pContext from szNew to the same offset
  // in szOrig.
  void Rebase(CMatchContext* pContext, const char* szOrig, const char* szNew) const;

  // Back to the state of a new pattern, with the program's storage freed.
  void Reset();

  // Derives the plan now, where the next search would, so that no search
  // pays for it. Like a search, it changes nothing a caller can see.
  void DerivePlan() const { GetPlan(); }

  // Whether the last Parse compiled a program, which Match can then run.
  bool HasProgram() const { return m_bHasProgram; }
  const ProgramFacts& Facts() const { return m_Facts; }
  bool IsAnchored() const { return m_Facts.bAnchored; }

  // Whether matching may remember failed searches, which makes it linear
  // in the text: no back-references, no negation under a quantifier, no
  // group inside a negation, no greedy '?' over what can match empty.
  bool IsMemoizable() const {
    return !m_Facts.bHasBackReference && !m_Facts.bOptionalOverEmpty &&
           !m_Facts.bNegationInRepeat && !m_Facts.bGroupInNegation;
  }

  // The bytes that every match holds one after another, as the plan found
  // them: their count, 0 where none are known. With case ignored they are
  // lowercase, and a text may hold them in either case.
  std::size_t RequiredLength() const;
  // Where those bytes first occur whole within [pBegin, pEnd), or pEnd
  // where they do not; pBegin where none are known. Any byte may stand in
  // the buffer, which needs no terminator: a search tool can pass over what
  // holds no match before it looks for records.
  const char* FindRequired(const char* pBegin, const char* pEnd) const;

  // The first record of the buffer [pBegin, pEnd) that holds a match, for
  // a search tool that selects whole records. Records end at chSeparator,
  // the last one at pEnd where no separator ends it, and a separator just
  // before pEnd starts no further record. Each record is matched as Match
  // matches a text that is the record up to its first NUL byte. Any byte may
  // stand in the buffer, which needs no terminator and is read no further
  // than pEnd. True with the record in *ppRecord and *pnLength, separator
  // left out, and m_nStatus MATCH_FOUND; no bounds or groups are set and no
  // limit applies. False with m_nStatus MATCH_NONE where no record holds a
  // match; MATCH_NO_PROGRAM without a program; and MATCH_NOT_RUN where the
  // program needs backtracking (CanRunAsAutomaton), the context keeps
  // the automaton off, its memory cannot be had, or a pointer is null: the
  // records must then be matched one by one.
  Bool32 FindRecord(const char* pBegin, const char* pEnd, char chSeparator, CMatchContext* pContext,
                    const char** ppRecord, std::size_t* pnLength) const;

  // FindRecord for the records the pattern matches whole, each as
  // MatchWhole matches a text that is the record up to its first NUL byte:
  // what a search tool's -x selects.
  Bool32 FindWholeRecord(const char* pBegin, const char* pEnd, char chSeparator,
                         CMatchContext* pContext, const char** ppRecord,
                         std::size_t* pnLength) const;

  // Whether the program can run as an automaton, with no backtracking: no
  // back-reference, no negation, and no pass of a loop or '?' that can
  // consume nothing. A state's future then depends on its instruction and
  // position alone. The automaton's result is the backtracker's, but that
  // no step or stack limit applies, and that after an anchored search finds
  // nothing, m_Match.szEnd and *ppszEnd are just behind the last byte any
  // thread consumed.
  bool CanRunAsAutomaton() const;

  // A number that every successful Parse takes afresh and no other pattern
  // holds, for keying what a context derives from the program; 0 without one.
  std::uint64_t Generation() const { return m_nGeneration; }

  // The map byte nByte (0 to 31) of the set instruction at nSet.
  std::uint8_t GetSetMapByte(std::size_t nSet, unsigned nByte) const;

  ParseError m_nLastError = PARSE_OK;
  GrowableArray<Instruction> m_Instructions;
  std::uint32_t m_nGroups = 0;
  std::int32_t m_nSlots = 0;
  Bool32 m_bCaseSensitive = 1;
  // Where the last Parse stopped, as byte offsets into the pattern text.
  // m_nErrorOffset is -1 after a success; after an error, where it was found
  // (for an error inside an abbreviation's body, at the backslash that began
  // it). m_nParsedLength is the first byte that was not compiled: the text's
  // length when all of it was, less when a stray ')', ']' or '}' ended the
  // pattern, which is no error.
  std::int64_t m_nErrorOffset = -1;
  std::int64_t m_nParsedLength = 0;

  // Settings, kept across Parse and Reset.
  // Groups, parentheses and negations nested deeper than this fail with
  // PARSE_TOO_DEEP; the abbreviations' own bodies do not count.
  std::uint32_t m_nMaxDepth = 1000;
  // Compiling that would hold more than this many records at once fails
  // with PARSE_OUT_OF_MEMORY (PARSE_UNEXPECTED inside an abbreviation's body).
  std::size_t m_nMaxInstructions = std::size_t{16} * 1024 * 1024;
  // Compiles a quantified or alternated operand again from its text
  // instead of copying its records. The program is the same; the time
  // doubles with every level of nesting. For cross-checking only.
  bool m_bReparseOperands = false;

 private:
  bool m_bHasProgram = false;
  ProgramFacts m_Facts;
  // What matching derives from the program to find the same sooner: null
  // until a search wants it, NoPlan() when it could not be had, and then
  // the program runs as compiled. Threads that derive it at once keep the
  // first one stored.
  mutable std::atomic<Plan*> m_pPlan{nullptr};
  // Set by the first search that could have run a plan.
  mutable std::atomic<bool> m_bSearched{false};
  const Plan* GetPlan() const;
  // The plan for the search, derived if it is due; or null.
  const Plan* PlanFor(const SearchRequest& request) const;
  void DropPlan();
  friend std::string FormatPlan(const CPattern& pattern);
  // Every entry point's search, and every record search's.
  Bool32 SearchText(const SearchRequest& request, CMatchContext* pContext,
                    const char** ppszEnd) const;
  Bool32 SearchRecords(const char* pBegin, const char* pEnd, char chSeparator, bool bWhole,
                       CMatchContext* pContext, const char** ppRecord, std::size_t* pnLength) const;
  std::uint64_t m_nGeneration = 0;
  // Whether the program can run as an automaton, once asked: -1 until then.
  mutable std::atomic<std::int8_t> m_nRunsAsAutomaton{-1};
};

}  // namespace pattern
