/*
 * Checks a compiled program's structure and cuts raw fuzz input into flags, pattern and text. Each
 * broken property goes through Require, which prints and aborts, so later checks can rely on the
 * earlier ones. CheckProgram walks the instructions twice, first to mark where they begin and then
 * to test operands against those marks, and finally compares the count with the printed listing.
 */
#include "fuzz/program_checks.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pattern/listing.h"

namespace pattern_fuzz {

using namespace pattern;

void Require(bool bCondition, const char* szWhat, const std::string& pattern) {
  if (bCondition) return;
  std::fprintf(stderr, "property broken: %s\npattern: \"%s\"\n", szWhat, pattern.c_str());
  std::abort();
}

void CheckProgram(const CPattern& compiled, const std::string& pattern) {
  const std::size_t nCount = compiled.m_Instructions.GetCount();
  // Must come first, because the checks below read indices 0, 1 and nCount - 1.
  Require(nCount >= 3, "a program has its frame", pattern);
  Require(compiled.m_Instructions[0].nType == OP_CALL && compiled.m_Instructions[0].nArg == 2,
          "index 0 is OP_CALL 2", pattern);
  const std::uint32_t nSecond = compiled.m_Instructions[1].nType;
  Require(nSecond == (compiled.IsAnchored() ? OP_FAIL : OP_ADVANCE), "index 1 ends the attempt",
          pattern);
  Require(compiled.m_Instructions[nCount - 1].nType == OP_MATCH, "OP_MATCH is last", pattern);

  // Which indices hold instructions rather than map records.
  std::vector<bool> bCode(nCount, false);
  std::size_t nListed = 0;
  for (std::size_t i = 0; i < nCount; ++nListed) {
    bCode[i] = true;
    const std::uint32_t nType = compiled.m_Instructions[i].nType;
    // The second pass dereferences this lookup without a test of its own.
    Require(GetInstructionInfo(nType) != nullptr, "no reserved instruction", pattern);
    const std::size_t nRecords = static_cast<std::size_t>(GetRecordCount(nType));
    // The count includes the instruction itself, so a last instruction with count 1 reaches nCount
    // and needs the exception. No other step may reach nCount, so the walk always marks the last
    // index as an instruction.
    Require(i + nRecords < nCount || i == nCount - 1,
            "an instruction's records lie inside the body", pattern);
    i += nRecords;
  }
  // A separate pass, since a target may lie ahead and bCode must be complete before it is
  // consulted.
  for (std::size_t i = 0; i < nCount; ++i) {
    if (!bCode[i]) continue;
    const Instruction& instruction = compiled.m_Instructions[i];
    const std::int32_t n = instruction.nArg;
    switch (GetInstructionInfo(instruction.nType)->nOperand) {
      case OPERAND_TARGET:
        Require(n >= 0 && static_cast<std::size_t>(n) < nCount, "a target is an index", pattern);
        Require(bCode[static_cast<std::size_t>(n)], "no target inside a set's map", pattern);
        break;
      case OPERAND_GROUP:
        Require(n >= 0 && static_cast<std::uint32_t>(n) < compiled.m_nGroups,
                "group operands are below the count", pattern);
        break;
      case OPERAND_SLOT:
        Require(n >= 0 && n < compiled.m_nSlots, "slot operands are below the count", pattern);
        break;
      case OPERAND_BYTE: Require(n >= 0 && n <= 255, "byte operands are bytes", pattern); break;
      case OPERAND_NONE: break;
    }
  }
  const std::string listing = FormatListing(compiled);
  std::size_t nLines = 0;
  for (char ch : listing) nLines += ch == '\n';
  // The listing has one line per instruction and one line besides.
  Require(nLines == nListed + 1, "the listing shows every instruction", pattern);
}

bool CheapToReparse(const std::string& pattern) {
  if (pattern.size() > 64) return false;
  int nDepth = 0;
  int nDeepest = 0;
  for (char ch : pattern) {
    // A '!' has no closing character of its own, so it stays counted until some ')' or '}' lowers
    // the depth: "!!(a)" reaches 3 and ends at 2.
    if (ch == '(' || ch == '{' || ch == '!') nDeepest = std::max(nDeepest, ++nDepth);
    if ((ch == ')' || ch == '}') && nDepth > 0) --nDepth;
  }
  return nDeepest <= 8;
}

std::string TextOf(const unsigned char* pData, std::size_t nSize) {
  std::string text;
  for (std::size_t i = 0; i < nSize && pData[i] != 0; ++i) text += static_cast<char>(pData[i]);
  return text;
}

MatchInput MatchInputOf(const unsigned char* pData, std::size_t nSize) {
  MatchInput input;
  if (nSize == 0) return input;
  input.bCaseSensitive = (pData[0] & 1) == 0;
  input.re = TextOf(pData + 1, nSize - 1);
  // Flags byte, pattern, NUL: with "ab" the text starts at 4. Without a NUL this is nSize + 1, so
  // text and rest stay empty.
  const std::size_t nTextStart = 1 + input.re.size() + 1;
  if (nTextStart < nSize) {
    input.text = TextOf(pData + nTextStart, nSize - nTextStart);
    input.rest.assign(reinterpret_cast<const char*>(pData) + nTextStart, nSize - nTextStart);
  }
  return input;
}

}  // namespace pattern_fuzz
