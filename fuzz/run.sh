#!/usr/bin/env bash
# Replays the seed corpus and every reproducer through each fuzz target,
# then fuzzes each for a fixed number of runs from a fixed seed, so that a
# run is repeatable. Usage: fuzz/run.sh [BIN_DIR]; build with the fuzz preset.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/fuzz/bin}

run() {
  local target=$1 runs=$2 scratch
  scratch=$(mktemp -d)
  # New inputs go to the scratch folder, the first one named.
  local inputs=("fuzz/corpus/$target")
  [ -d "fuzz/reproducers/$target" ] && inputs+=("fuzz/reproducers/$target")
  "$bin/${target}_fuzzer" -seed=1 -runs="$runs" -max_len=512 -print_final_stats=1 \
    "$scratch" "${inputs[@]}"
  rm -rf "$scratch"
}

run compile 100000
run match 100000
# Each input runs four ways, over records and now and then a long text.
run automaton 20000
# Each input's scans against the plain loops: the automaton's in this
# sanitized build, every level's in one without the sanitizers.
run literal_set 10000
# The one-pass matcher and the bounded backtracker, against the backtracker.
run engines 20000
