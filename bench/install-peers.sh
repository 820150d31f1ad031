#!/usr/bin/env bash
# Installs the development packages of the engines the benchmarks compare
# against, and Google Benchmark itself, and the programs that
# bench/grep_bench.sh times pattern-grep against. The tests and CI never
# need them.
set -euo pipefail

packages=(
  libbenchmark-dev    # Google Benchmark
  pkg-config          # finds PCRE2 and RE2
  libpcre2-dev        # PCRE2, interpreter and JIT
  libre2-dev          # RE2
  libboost-regex-dev  # Boost.Regex
  grep                # GNU grep, for bench/grep_bench.sh
  ripgrep             # ripgrep
  hyperfine           # times whole runs of each
  python3             # sums up hyperfine's figures
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${packages[@]}"
