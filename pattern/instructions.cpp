/*
 * Builds constant tables at compile time from the PATTERN_ macro lists and answers lookups from
 * them. Instructions are found by direct index, while parse, match and edit codes share one linear
 * search, Find. Nothing here changes at run time, so the getters can be called in any order, and
 * the pointers they return are not the caller's to free.
 */
#include <cstddef>

#include "pattern/match_context.h"
#include "pattern/pattern.h"
#include "pattern/replace.h"

namespace pattern {
namespace {

// Indexed by instruction number; reserved numbers have no name.
struct InstructionTable {
  // The empty initialiser leaves szName null wherever the list skips a number, which is how
  // GetInstructionInfo recognises a reserved one.
  InstructionInfo entries[kLastInstruction + 1] = {};
  constexpr InstructionTable() {
#define PATTERN_TABLE_ENTRY(number, name, operand, records, effect) \
  entries[number] = {#name, operand, records, effect};
    PATTERN_INSTRUCTIONS(PATTERN_TABLE_ENTRY)
#undef PATTERN_TABLE_ENTRY
  }
};

constexpr InstructionTable kInstructions;

// A code's name and the sentence that says what it means.
struct CodeText {
  std::int32_t nCode;
  const char* szName;
  const char* szDescription;
};

#define PATTERN_CODE_TEXT(code, name, text) {code, #name, text},
constexpr CodeText kParseErrors[] = {PATTERN_PARSE_ERRORS(PATTERN_CODE_TEXT)};
constexpr CodeText kMatchStatuses[] = {PATTERN_MATCH_STATUSES(PATTERN_CODE_TEXT)};
constexpr CodeText kEditStatuses[] = {PATTERN_EDIT_STATUSES(PATTERN_CODE_TEXT)};
#undef PATTERN_CODE_TEXT

// Compares codes instead of indexing by them, so they may be negative or have gaps; null when the
// code is not listed.
template <std::size_t kCount>
const CodeText* Find(const CodeText (&table)[kCount], std::int32_t nCode) {
  for (const CodeText& text : table)
    if (text.nCode == nCode) return &text;
  return nullptr;
}

}  // namespace

const InstructionInfo* GetInstructionInfo(std::uint32_t nType) {
  // The range test must come first, as it guards the index.
  if (nType > kLastInstruction || kInstructions.entries[nType].szName == nullptr) return nullptr;
  return &kInstructions.entries[nType];
}

// An unlisted code yields a fixed fallback instead of null; the getters below do the same.
const char* GetParseErrorName(std::int32_t nError) {
  const CodeText* pText = Find(kParseErrors, nError);
  return pText != nullptr ? pText->szName : "PARSE_UNKNOWN";
}

const char* DescribeParseError(std::int32_t nError) {
  const CodeText* pText = Find(kParseErrors, nError);
  return pText != nullptr ? pText->szDescription : "unknown error";
}

const char* GetMatchStatusName(std::int32_t nStatus) {
  const CodeText* pText = Find(kMatchStatuses, nStatus);
  return pText != nullptr ? pText->szName : "MATCH_UNKNOWN";
}

const char* DescribeMatchStatus(std::int32_t nStatus) {
  const CodeText* pText = Find(kMatchStatuses, nStatus);
  return pText != nullptr ? pText->szDescription : "unknown status";
}

const char* GetEditStatusName(std::int32_t nStatus) {
  const CodeText* pText = Find(kEditStatuses, nStatus);
  return pText != nullptr ? pText->szName : "EDIT_UNKNOWN";
}

const char* DescribeEditStatus(std::int32_t nStatus) {
  const CodeText* pText = Find(kEditStatuses, nStatus);
  return pText != nullptr ? pText->szDescription : "unknown status";
}

}  // namespace pattern
