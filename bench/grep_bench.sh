#!/usr/bin/env bash
# Times pattern-grep beside GNU grep and ripgrep as whole processes with
# hyperfine: CPU time with one thread against `LC_ALL=C grep` and `rg -j1`,
# wall time with the default threads for the recursive search. The text is
# GPL-3 repeated to 128 MiB, with one log line holding IPv4 addresses after
# every 40 lines of it. bench/install-peers.sh installs the peers.
#   bench/grep_bench.sh [BUILD_DIR]      (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/release}"
tool="$PWD/$build/bin/pattern-grep"
work="${PATTERN_GREP_BENCH_DIR:-/tmp/pattern-grep-bench}"
text="$work/gpl-128m.txt"
runs="${PATTERN_GREP_BENCH_RUNS:-10}"
[ -x "$tool" ] || cmake --workflow --preset release
mkdir -p "$work"

# The text: the same bytes on every machine that has GPL-3.
if [ ! -s "$text" ]; then
  awk -v target=$((128 * 1024 * 1024)) '
    { lines[n++] = $0 }
    END {
      size = 0; i = 0; seq = 0
      while (size < target) {
        line = lines[i % n]; i++
        if (i % 40 == 0) {
          seq++
          line = sprintf("2026-03-%02d 12:%02d:%02d gateway sshd[%d]: connection from %d.%d.%d.%d port %d to 10.0.%d.%d",
                         seq % 28 + 1, seq % 60, (seq * 7) % 60, 1000 + seq % 9000,
                         seq % 223 + 1, (seq * 3) % 256, (seq * 7) % 256, (seq * 11) % 254 + 1,
                         1024 + seq % 60000, seq % 256, (seq * 5) % 254 + 1)
        }
        print line
        size += length(line) + 1
      }
    }' /usr/share/common-licenses/GPL-3 > "$text.part"
  mv "$text.part" "$text"
fi

# One comparison: a name, then the commands; hyperfine reports the ratios.
compare() {
  local name="$1"
  shift
  echo "== $name"
  hyperfine --style basic --warmup 2 --runs "$runs" --export-json "$work/$name.json" "$@" |
    grep -E '^(Benchmark|  Time|  .* ± |  [0-9.]+ ± )' || true
  # CPU time (user + system), the median of the runs, for each command.
  python3 - "$work/$name.json" <<'PY'
import json, statistics, sys
for r in json.load(open(sys.argv[1]))["results"]:
    cpu = [u + s for u, s in zip(r["user"], r["system"])]
    print(f'   cpu median {statistics.median(cpu) * 1000:8.1f} ms   wall median '
          f'{statistics.median(r["times"]) * 1000:8.1f} ms   {r["command"]}')
PY
}

one_thread() {
  local name="$1"
  shift
  compare "$name" -N \
    "$tool -j1 $* $text" \
    "env LC_ALL=C grep $* $text" \
    "rg -j1 --no-config $* $text"
}

one_thread rare-count -c Ancillary
one_thread common-count -c the
one_thread ing-count -c '\c+ing'
one_thread q-count -c '^Q'
one_thread print-common the
compare ipv4-count -N \
  "$tool -j1 -c '\\z\\.\\z\\.\\z\\.\\z' $text" \
  "env LC_ALL=C grep -E -c '[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+' $text" \
  "rg -j1 --no-config -c '[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+' $text"
compare ing-count-threads -N \
  "$tool -c '\\c+ing' $text" \
  "rg --no-config -c '[a-zA-Z]+ing' $text"
compare include-list -N \
  "$tool -rl '#include' /usr/include" \
  "rg --no-config --no-ignore --hidden -l '#include' /usr/include" \
  "env LC_ALL=C grep -rl '#include' /usr/include"
