#include "pattern/abbreviations.h"

namespace pattern {
namespace {

const char* const kTable[] = {
    "a([a-zA-Z0-9])",           // a letter or a digit
    "b([ \\t])",                // a space or a tab
    "c([a-zA-Z])",              // a letter
    "d([0-9])",                 // a decimal digit
    "h([0-9a-fA-F])",           // a hexadecimal digit
    "n(\r|(\r?\n))",            // a carriage return, or a line feed after an optional one
    "q(\"[^\"]*\")|('[^']*')",  // a double- or single-quoted text
    "w([a-zA-Z]+)",             // a word of letters
    "z([0-9]+)",                // a run of digits
    nullptr,
};

static_assert(sizeof kTable / sizeof kTable[0] == kAbbreviations + 1, "the count is the table's");

}  // namespace

const char* const* GetAbbreviations() {
  return kTable;
}

}  // namespace pattern
