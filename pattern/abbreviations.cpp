#include "pattern/abbreviations.h"

namespace pattern {
namespace {

const char* const kAbbreviations[] = {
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

}  // namespace

const char* const* GetAbbreviations() {
  return kAbbreviations;
}

}  // namespace pattern
