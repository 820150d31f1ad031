#include "pattern/listing.h"

#include <cstdio>

namespace pattern {

std::string FormatListing(const CPattern& pattern) {
  std::string listing;
  char line[128];
  const std::size_t nCount = pattern.m_Instructions.GetCount();
  for (std::size_t i = 0; i < nCount;) {
    const Instruction& instruction = pattern.m_Instructions[i];
    const InstructionInfo* pInfo = GetInstructionInfo(instruction.nType);
    if (pInfo == nullptr) {
      std::snprintf(line, sizeof line, "%zu OP_RESERVED_%u %d\n", i,
                    static_cast<unsigned>(instruction.nType), static_cast<int>(instruction.nArg));
      listing += line;
      ++i;
      continue;
    }
    std::snprintf(line, sizeof line, "%zu %s", i, pInfo->szName);
    listing += line;
    const std::size_t nRecords = static_cast<std::size_t>(pInfo->nRecords);
    if (nRecords > 1 && i + nRecords <= nCount) {
      listing += ' ';
      for (unsigned nByte = 0; nByte < 32; ++nByte) {
        std::snprintf(line, sizeof line, "%02x",
                      static_cast<unsigned>(pattern.GetSetMapByte(i, nByte)));
        listing += line;
      }
      i += nRecords;
    } else {
      if (pInfo->nOperand != OPERAND_NONE) {
        std::snprintf(line, sizeof line, " %d", static_cast<int>(instruction.nArg));
        listing += line;
      }
      ++i;
    }
    listing += '\n';
  }
  std::snprintf(line, sizeof line, "groups %u slots %d\n", static_cast<unsigned>(pattern.m_nGroups),
                static_cast<int>(pattern.m_nSlots));
  listing += line;
  return listing;
}

}  // namespace pattern
