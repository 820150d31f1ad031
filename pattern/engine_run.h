// What the leaf engines that take a match and its groups share: how their
// run came out, and which paths may end it.
#pragma once

namespace pattern {
namespace automaton {

enum class EngineResult {
  kFound,
  kNone,
  kNotRun,  // the memory for the run could not be had; nothing was set
};

// Where a path that reaches OP_MATCH ends a match.
enum class Ending {
  // Wherever it stands, as Match: the first such path in the backtracker's
  // order wins, and a match that consumed the terminator of a NUL-
  // terminated text ends one past it.
  kFirst,
  // Only at the text's end, as a whole-text match: the first path in the
  // backtracker's order that gets there wins, and one that consumed the
  // terminator ends at the text's end too.
  kWhole,
};

}  // namespace automaton
}  // namespace pattern
