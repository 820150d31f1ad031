#!/usr/bin/env bash
# Times pattern-grep beside GNU grep and ripgrep as whole processes with
# hyperfine: CPU time with one thread against `LC_ALL=C grep` and `rg -j1`,
# wall time with the default threads for the recursive search of
# /usr/include. The text is GPL-3 repeated to 128 MiB, with a log line that
# holds IPv4 addresses in place of every 40th line. Each comparison prints
# the CPU and wall times of each command and pattern-grep's time over each
# (below 1x is faster). bench/install-peers.sh installs the peers.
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

# One comparison: a name, then the commands. The output goes through a pipe:
# GNU grep stops at the first match when it writes to /dev/null.
compare() {
  local name="$1"
  shift
  echo "== $name"
  hyperfine --style basic --output=pipe --ignore-failure --warmup 2 --runs "$runs" \
    --export-json "$work/$name.json" "$@" >/dev/null
  # For each command its CPU time (user + system, hyperfine's mean over
  # the runs) and its median wall time, each with pattern-grep's over it.
  python3 - "$work/$name.json" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
def medians(r):
    return r["user"] + r["system"], statistics.median(r["times"])
base = medians(results[0])
for r in results:
    cpu, wall = medians(r)
    print(f'  cpu {cpu * 1000:8.1f} ms ({base[0] / cpu:5.2f}x)  wall {wall * 1000:8.1f} ms '
          f'({base[1] / wall:5.2f}x)  {r["command"]}')
PY
}

# Word lists: GPL-3's words of three letters or more, the most frequent
# first, then pairs of them run together, which seldom occur, as the
# literal sets' benchmark takes them.
for count in 10 1000 10000; do
  [ -s "$work/words-$count.txt" ] && continue
  python3 - "$count" > "$work/words-$count.txt" <<'PY'
import re, sys
count = int(sys.argv[1])
text = open("/usr/share/common-licenses/GPL-3", encoding="latin-1").read()
counts = {}
for word in re.findall(r"[A-Za-z]+", text):
    if len(word) >= 3:
        counts[word] = counts.get(word, 0) + 1
words = sorted(counts, key=lambda w: -counts[w])
found = len(words)
for i in range(count - found):
    words.append(words[i // found % found] + words[i % found])
print("\n".join(words[:count]))
PY
done

# pattern-grep with one thread, GNU grep and ripgrep with one thread; the
# dialect's pattern, then the one both peers read.
one_thread() {
  local name="$1" options="$2" ours="$3" theirs="$4"
  compare "$name" -N \
    "$tool -j1 $options '$ours' $text" \
    "env LC_ALL=C grep -E $options '$theirs' $text" \
    "rg -j1 --no-config $options '$theirs' $text"
}

# The same with the patterns in the options, which all three read alike;
# grep takes -F in place of -E.
patterns_one_thread() {
  local name="$1" options="$2" syntax=-E
  [[ " $options " == *" -F "* ]] && syntax=
  compare "$name" -N \
    "$tool -j1 $options $text" \
    "env LC_ALL=C grep $syntax $options $text" \
    "rg -j1 --no-config $options $text"
}

one_thread rare-count -c Ancillary Ancillary
one_thread common-count -c the the
one_thread ing-count -c '\c+ing' '[a-zA-Z]+ing'
one_thread ipv4-count -c '\z\.\z\.\z\.\z' '[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+'
one_thread q-count -c '^Q' '^Q'
one_thread common-print '' the the
# Word lists, searched together: the cost grows little with the words.
for count in 10 1000 10000; do
  patterns_one_thread "fixed-words-$count-count" "-c -F -f $work/words-$count.txt"
done
patterns_one_thread words-1000-count "-c -f $work/words-1000.txt"
patterns_one_thread words-10000-count "-c -f $work/words-10000.txt"
patterns_one_thread fixed-words-1000-word-count "-c -w -F -f $work/words-1000.txt"
patterns_one_thread fixed-words-1000-only "-o -F -f $work/words-1000.txt"
patterns_one_thread ten-words-count "-c $(head -10 "$work/words-1000.txt" | sed 's/^/-e /' | tr '\n' ' ')"
compare ing-count-threads -N \
  "$tool -c '\\c+ing' $text" \
  "rg --no-config -c '[a-zA-Z]+ing' $text"
compare include-list -N \
  "$tool -rl '#include' /usr/include" \
  "rg --no-config --no-ignore --hidden -l '#include' /usr/include" \
  "env LC_ALL=C grep -rl '#include' /usr/include"
