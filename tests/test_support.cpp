/*
 * Runs patterns through the engine and turns the results into strings that tests can compare
 * whole. Listings are compiled twice, with operands copied and reparsed, and expected listings are
 * numbered by the engine's own instruction table so that indices agree. A match is run first as
 * compiled over terminated text, and that outcome is the reference for the other ways and for the
 * same text held as a view. Disagreements are collected as text inside the outcome, so one
 * comparison of its description covers them too.
 */
#include "tests/test_support.h"

#include <cstdio>
#include <cstring>

#include "pattern/automaton.h"

namespace pattern_test {

using namespace pattern;

// A failed parse comes back as text like a listing does, so the caller's comparison also catches
// two modes that fail with different errors.
static std::string CompileListingOnce(const std::string& re, bool bCaseSensitive, bool bReparse) {
  CPattern compiled;
  compiled.m_bReparseOperands = bReparse;
  const ParseError nError = compiled.Parse(re.c_str(), bCaseSensitive);
  if (nError != PARSE_OK) return std::string("error ") + GetParseErrorName(nError);
  return FormatListing(compiled);
}

std::string CompileListing(const std::string& re, bool bCaseSensitive) {
  const std::string listing = CompileListingOnce(re, bCaseSensitive, false);
  const std::string reparsed = CompileListingOnce(re, bCaseSensitive, true);
  if (listing != reparsed)
    return "copied operands give\n" + listing + "reparsed ones give\n" + reparsed;
  return listing;
}

// The records the instruction a listing line names takes.
static int RecordsOfLine(const std::string& line) {
  // Without a space find gives npos, and substr then takes the whole line as the name.
  const std::string name = line.substr(0, line.find(' '));
  for (std::uint32_t nType = 0; nType <= kLastInstruction; ++nType) {
    const InstructionInfo* pInfo = GetInstructionInfo(nType);
    if (pInfo != nullptr && name == pInfo->szName) return pInfo->nRecords;
  }
  // An unknown name counts as one record, so numbering goes on and the mismatch shows in the
  // compared text.
  return 1;
}

// Numbers every line but the last, the counts line; a set instruction's
// map records take the four indices behind it.
static std::string NumberLines(const std::vector<std::string>& lines) {
  std::string listing;
  int nIndex = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    listing += std::to_string(nIndex) + " " + line + "\n";
    // A set instruction at index 2 takes 2 to 6, so the line after it is numbered 7.
    nIndex += RecordsOfLine(line);
  }
  return listing + lines.back() + "\n";
}

std::string NumberedListing(std::initializer_list<const char*> lines) {
  return NumberLines(std::vector<std::string>(lines.begin(), lines.end()));
}

std::string UnanchoredListing(std::initializer_list<const char*> body, int nGroups, int nSlots) {
  std::vector<std::string> lines = {"OP_CALL 2", "OP_ADVANCE"};
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back("OP_MATCH");
  lines.push_back("groups " + std::to_string(nGroups) + " slots " + std::to_string(nSlots));
  return NumberLines(lines);
}

static std::string HexOfMap(const unsigned char (&map)[32]) {
  std::string hex;
  // Two hex digits and the NUL that snprintf writes.
  char digits[3];
  for (unsigned char byte : map) {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(byte));
    hex += digits;
  }
  return hex;
}

// Byte value ch is bit ch & 7 of map byte ch >> 3: 'a' is 97, so bit 1 of byte 12, which prints as
// 02. Members must be below 256, or the write leaves the map.
std::string MapHex(std::initializer_list<unsigned> members) {
  unsigned char map[32] = {};
  for (unsigned ch : members)
    map[ch >> 3] = static_cast<unsigned char>(map[ch >> 3] | (1u << (ch & 7)));
  return HexOfMap(map);
}

std::string MapHexRange(unsigned chFirst, unsigned chLast) {
  unsigned char map[32] = {};
  // Both ends are included, and a first above the last gives an empty map. The unsigned counter
  // can pass 255, where an unsigned char would wrap and never end the loop.
  for (unsigned ch = chFirst; ch <= chLast; ++ch)
    map[ch >> 3] = static_cast<unsigned char>(map[ch >> 3] | (1u << (ch & 7)));
  return HexOfMap(map);
}

static long Offset(const char* szBound, const char* szText) {
  return szBound == nullptr ? -1 : static_cast<long>(szBound - szText);
}

// The ways a match can run: the backtracker, over the program as compiled
// or the plan's, plainly or memoized from the first backtrack; an
// automaton; or as Match chooses, with the plan derived.
struct Way {
  const char* szName;
  bool bRunPlan;
  bool bMemoize;
  bool bThreadList;
  bool bDfa;
  // Goes through Match with the automaton allowed and the context's own memoization threshold
  // kept, where the other ways set that threshold to 0.
  bool bChosen;
};
constexpr Way kAsCompiled = {"as compiled", false, false, false, false, false};
constexpr Way kOtherWays[] = {
    {"memoized", false, true, false, false, false},
    {"planned", true, false, false, false, false},
    {"planned, memoized", true, true, false, false, false},
    {"thread list", false, false, true, false, false},
    {"DFA", false, false, false, true, false},
    {"as Match chooses", true, true, false, false, true},
};

// With bView, the text is held by length in a buffer that goes on with
// other bytes, which the match must not read.
static MatchOutcome RunMatchOnce(const CPattern& compiled, const std::string& text, const Way& way,
                                 bool bView) {
  MatchOutcome outcome;
  outcome.bCompiled = true;
  if (way.bRunPlan) compiled.DerivePlan();  // a first short search would not
  CMatchContext context(256);
  context.m_bAutomaton = way.bChosen;
  context.m_bRunPlan = way.bRunPlan;
  context.m_bMemoize = way.bMemoize;
  if (!way.bChosen) context.m_nMemoAfterBacktracks = 0;
  // The bytes follow the text directly with no NUL between, so a scan that overruns the view meets
  // letters and can change the outcome.
  const std::string buffer = text + "past the view";
  const char* szText = bView ? buffer.data() : text.c_str();
  const char* pEnd = bView ? szText + text.size() : nullptr;
  const char* szEnd = nullptr;
  if (way.bThreadList || way.bDfa)
    outcome.bMatched = MatchByAutomaton(compiled, szText, pEnd, &context, &szEnd,
                                        way.bDfa ? AutomatonWay::kDfa : AutomatonWay::kThreadList);
  else if (bView)
    outcome.bMatched = compiled.Match(std::string_view(szText, text.size()), &context, &szEnd);
  else
    outcome.bMatched = compiled.Match(szText, &context, &szEnd);
  // The bounds point into this call's local buffer when a view is used, so they are turned into
  // offsets before returning.
  outcome.match = {Offset(context.m_Match.szStart, szText), Offset(context.m_Match.szEnd, szText)};
  outcome.nEnd = Offset(szEnd, szText);
  if (outcome.bMatched) {
    for (std::uint32_t i = 0; i < context.m_nGroups; ++i) {
      const char* szStart = nullptr;
      const char* szGroupEnd = nullptr;
      context.GetGroup(i, &szStart, &szGroupEnd);
      outcome.groups.push_back({Offset(szStart, szText), Offset(szGroupEnd, szText)});
    }
  }
  return outcome;
}

MatchOutcome RunMatch(const std::string& re, const std::string& text, bool bCaseSensitive) {
  CPattern compiled;
  if (compiled.Parse(re.c_str(), bCaseSensitive) != PARSE_OK) return MatchOutcome();
  MatchOutcome outcome = RunMatchOnce(compiled, text, kAsCompiled, false);
  // Only where an anchored search finds nothing may another way say that
  // it stopped elsewhere.
  const bool bAnchoredMiss = !outcome.bMatched && compiled.IsAnchored();
  // Over a view, a match that consumed the text's end ends there, not one
  // past a terminator.
  const long nLength = static_cast<long>(std::strlen(text.c_str()));
  // For «$» against "ab" the terminated match is 2..3 end 3; with length 2 both ends are brought
  // back, giving 2..2 end 2. The length is taken up to the first NUL, where the text ends for both
  // forms.
  MatchOutcome inView = outcome;
  for (long* pEnd : {&inView.match.nEnd, &inView.nEnd})
    if (*pEnd > nLength) *pEnd = nLength;
  // A copy taken before any comparison: compare appends to outcome.differences, which Describe
  // prints, so comparing against outcome itself would make every way after the first difference
  // seem to differ.
  const MatchOutcome plain = outcome;
  auto compare = [&](const MatchOutcome& expected, MatchOutcome other, const std::string& name) {
    // Only the ends are overwritten, so a way that finds a match where the reference found none is
    // still reported.
    if (bAnchoredMiss) other.match.nEnd = other.nEnd = expected.nEnd;
    if (Describe(other) != Describe(expected))
      outcome.differences +=
          std::string(outcome.differences.empty() ? "" : ", ") + name + ": " + Describe(other);
  };
  compare(inView, RunMatchOnce(compiled, text, kAsCompiled, true), "in a view");
  for (const Way& way : kOtherWays) {
    if ((way.bThreadList || way.bDfa) && !compiled.CanRunAsAutomaton()) continue;
    compare(plain, RunMatchOnce(compiled, text, way, false), way.szName);
    compare(inView, RunMatchOnce(compiled, text, way, true),
            std::string(way.szName) + " in a view");
  }
  return outcome;
}

// Serves both as the form tests spell their expectations in and as the equality used between ways.
// An unset group prints as {-1..-1}, and any differences are appended, so an expected string
// without them fails.
std::string Describe(const MatchOutcome& outcome) {
  if (!outcome.bCompiled) return "does not compile";
  std::string text = outcome.bMatched ? "match " : "no match ";
  text += std::to_string(outcome.match.nStart) + ".." + std::to_string(outcome.match.nEnd);
  text += " end " + std::to_string(outcome.nEnd);
  for (const Span& group : outcome.groups)
    text += " {" + std::to_string(group.nStart) + ".." + std::to_string(group.nEnd) + "}";
  if (!outcome.differences.empty()) text += " but " + outcome.differences;
  return text;
}

}  // namespace pattern_test
