#include <cstddef>

#include "pattern/pattern.h"

namespace pattern {
namespace {

constexpr std::uint32_t kLastInstruction = 32;

// Indexed by instruction number; reserved numbers have no name.
struct InstructionTable {
  InstructionInfo entries[kLastInstruction + 1] = {};
  constexpr InstructionTable() {
#define PATTERN_TABLE_ENTRY(number, name, operand, effect) \
  entries[number] = {#name, operand, effect};
    PATTERN_INSTRUCTIONS(PATTERN_TABLE_ENTRY)
#undef PATTERN_TABLE_ENTRY
  }
};

constexpr InstructionTable kInstructions;

struct ParseErrorText {
  const char* szName;
  const char* szDescription;
};

const ParseErrorText kParseErrors[] = {
    {"PARSE_OK", "no error"},
    {"PARSE_OUT_OF_MEMORY", "out of memory"},
    {"PARSE_BRACE_EXPECTED", "'{' is not closed by '}'"},
    {"PARSE_PAREN_EXPECTED", "'(' is not closed by ')'"},
    {"PARSE_BRACKET_EXPECTED", "'[' is not closed by ']'"},
    {"PARSE_UNEXPECTED", "an abbreviation's body did not compile"},
    {"PARSE_EMPTY_SET", "a set has no members"},
    {"PARSE_BAD_GROUP", "a back-reference names no group opened before it"},
    {"PARSE_BAD_RANGE", "a range in a set ends below its start"},
    {"PARSE_EMPTY_REPEAT", "'*' or '+' repeats something that can match the empty text"},
    {"PARSE_BAD_INPUT", "no pattern text"},
    {"PARSE_TOO_DEEP", "groups, parentheses and negations are nested too deeply"},
};

const ParseErrorText* FindParseError(std::int32_t nError) {
  const auto nCount = static_cast<std::int32_t>(sizeof(kParseErrors) / sizeof(kParseErrors[0]));
  return (nError >= 0 && nError < nCount) ? &kParseErrors[nError] : nullptr;
}

}  // namespace

const InstructionInfo* GetInstructionInfo(std::uint32_t nType) {
  if (nType > kLastInstruction || kInstructions.entries[nType].szName == nullptr) return nullptr;
  return &kInstructions.entries[nType];
}

const char* GetParseErrorName(std::int32_t nError) {
  const ParseErrorText* pText = FindParseError(nError);
  return pText != nullptr ? pText->szName : "PARSE_UNKNOWN";
}

const char* DescribeParseError(std::int32_t nError) {
  const ParseErrorText* pText = FindParseError(nError);
  return pText != nullptr ? pText->szDescription : "unknown error";
}

}  // namespace pattern
