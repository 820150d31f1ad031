#include <cstddef>

#include "pattern/pattern.h"

namespace pattern {
namespace {

// Indexed by instruction number; reserved numbers have no name.
struct InstructionTable {
  InstructionInfo entries[kLastInstruction + 1] = {};
  constexpr InstructionTable() {
#define PATTERN_TABLE_ENTRY(number, name, operand, records, effect) \
  entries[number] = {#name, operand, records, effect};
    PATTERN_INSTRUCTIONS(PATTERN_TABLE_ENTRY)
#undef PATTERN_TABLE_ENTRY
  }
};

constexpr InstructionTable kInstructions;

struct ParseErrorText {
  std::int32_t nCode;
  const char* szName;
  const char* szDescription;
};

constexpr ParseErrorText kParseErrors[] = {
#define PATTERN_ERROR_TEXT(code, name, text) {code, #name, text},
    PATTERN_PARSE_ERRORS(PATTERN_ERROR_TEXT)
#undef PATTERN_ERROR_TEXT
};

const ParseErrorText* FindParseError(std::int32_t nError) {
  for (const ParseErrorText& text : kParseErrors)
    if (text.nCode == nError) return &text;
  return nullptr;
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
