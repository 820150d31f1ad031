#!/usr/bin/env bash
# Builds the benchmark suite optimised and runs it. Arguments go to
# pattern-bench: its own options (--corpus-mib=N, --nested-kib=N, ...) and
# Google Benchmark's (--benchmark_filter=REGEX, ...). The peers it finds
# are the ones bench/install-peers.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${PATTERN_BENCH_BUILD_DIR:-build/bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPATTERN_BUILD_TESTS=OFF -DPATTERN_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target pattern-bench
exec "$build/bin/pattern-bench" "$@"
