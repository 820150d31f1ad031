/*
 * Writes a compiled pattern, or the plan that runs in its place, as readable text. One helper
 * walks an instruction array and prints it, so both programs come out in one form. The plan's text
 * then goes on with a line for each choice in force, taken in the order in which a later choice
 * matters only if an earlier one does not hold. Text grows in a std::string, with small fixed
 * buffers for snprintf.
 */
#include "pattern/listing.h"

#include <cstdio>

#include "pattern/bytes.h"
#include "pattern/plan.h"
#include "pattern/strategy.h"

namespace pattern {
namespace {

std::string FormatProgram(const GrowableArray<Instruction>& program, std::uint32_t nGroups,
                          std::int32_t nSlots) {
  std::string listing;
  char line[128];
  const std::size_t nCount = program.GetCount();
  // No step in the loop head: an instruction printed with its map moves i past all of its records,
  // the others by one.
  for (std::size_t i = 0; i < nCount;) {
    const Instruction& instruction = program[i];
    const InstructionInfo* pInfo = GetInstructionInfo(instruction.nType);
    // A type without an entry has no name and no record count, so its number is printed and it is
    // taken as one record.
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
    // The map is read only where all of its records lie inside the program. In a program of 10
    // records, an instruction of 3 at index 7 gives 10 <= 10 and is expanded; at index 8 it would
    // run past the end, so it is stepped over as one record.
    if (nRecords > 1 && i + nRecords <= nCount) {
      listing += ' ';
      for (unsigned nByte = 0; nByte < 32; ++nByte) {
        std::snprintf(line, sizeof line, "%02x",
                      static_cast<unsigned>(*SetMapByte(&instruction, nByte)));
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
  std::snprintf(line, sizeof line, "groups %u slots %d\n", static_cast<unsigned>(nGroups),
                static_cast<int>(nSlots));
  listing += line;
  return listing;
}

// A literal's bytes, printable ones as they are and the others in hex.
std::string Quoted(const Literal& literal) {
  std::string text = "\"";
  for (std::size_t i = 0; i < literal.nLength; ++i) {
    const unsigned char c = literal.bytes[i];
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(c));
      text += hex;
    }
  }
  return text + (literal.bFold ? "\" ignoring case" : "\"");
}

}  // namespace

std::string FormatListing(const CPattern& pattern) {
  return FormatProgram(pattern.m_Instructions, pattern.m_nGroups, pattern.m_nSlots);
}

std::string FormatPlan(const CPattern& pattern) {
  const Plan* pPlan = pattern.GetPlan();
  if (pPlan == nullptr)
    return "no plan: the program runs as compiled\n" + DescribeWays(pattern, nullptr);
  std::string text = FormatProgram(pPlan->program, pattern.m_nGroups, pattern.m_nSlots);
  // Hints are numbered like the plan's records, so an index printed here can be looked up in the
  // listing above it.
  for (std::size_t i = 0; i < pPlan->hints.GetCount(); ++i) {
    const RecordHint& hint = pPlan->hints[i];
    if (hint.nKind == RecordHint::kNone) continue;
    text += std::string(hint.nKind == RecordHint::kOneByteLoop ? "one-byte loop at "
                                                               : "one-byte '?' at ") +
            std::to_string(i);
    // Byte 0 counts as an exit byte; a negative value says that there is none.
    if (hint.nExitByte >= 0) text += ", left for byte " + std::to_string(hint.nExitByte);
    text += "\n";
    if (hint.bGivesBackNothing)
      text += "one-byte loop at " + std::to_string(i) + " gives back nothing\n";
  }
  text += DescribeWays(pattern, pPlan);
  // A plan that is only a literal ends here, without the start, held, required and skip lines.
  if (pPlan->bLiteralOnly) return text + "literal: " + Quoted(pPlan->prefix) + "\n";
  // The first test that holds names the start. A prefix of two bytes or more comes before the
  // single byte and the set of bytes; a prefix of one byte falls through to those.
  if (pPlan->prefix.nLength > 1) {
    text += "start: where " + Quoted(pPlan->prefix) + " occurs\n";
  } else if (pPlan->start.nOnly >= 0 && pPlan->bStartScan) {
    text += "start: at byte " + std::to_string(pPlan->start.nOnly) + "\n";
  } else if (pPlan->bStartScan) {
    int nMembers = 0;
    // Byte 0 is left out of the count, as it is of the held bytes below.
    for (unsigned c = 1; c < 256; ++c) nMembers += pPlan->start.bMember[c];
    text += "start: at one of " + std::to_string(nMembers) + " bytes\n";
  } else {
    text += pattern.IsAnchored() ? "start: at the text's start only\n" : "start: anywhere\n";
  }
  // Offset 0 means that no byte is held, just as index 0 below means that there is no leading
  // loop.
  if (pPlan->nHeldOffset != 0) {
    std::string bytes;
    for (unsigned c = 1; c < 256; ++c)
      if (pPlan->held.bMember[c]) bytes += " " + std::to_string(c);
    text += std::string("held: ") + (pPlan->held.nOnly >= 0 ? "byte" : "one of") + bytes +
            " at offset " + std::to_string(pPlan->nHeldOffset) + "\n";
  }
  if (pPlan->required.nLength > 0) text += "required: " + Quoted(pPlan->required) + "\n";
  if (pPlan->nLeadingLoop != 0)
    text += std::string("skip: an attempt that fails") +
            (pPlan->bLeadingLoopSkipsAtExitOnly ? " at the loop's exit" : "") +
            " begins the next behind the loop at " + std::to_string(pPlan->nLeadingLoop) + "\n";
  return text;
}

}  // namespace pattern
