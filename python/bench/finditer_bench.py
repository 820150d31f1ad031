"""Times counting the matches of \\c+ing over the bench's corpus, GPL-3
repeated to 4 MiB: patternre's finditer, counted in a for loop and with
sum(1 for _ in ...), beside the engine's ForEachMatch in C++
(libcount_matches.so, built with the module and called through ctypes), and
Python's re with [a-zA-Z]+ing on the same bytes, counted in the same loop.
The sides' runs alternate, after an untimed one of each, so that each round
meets the same machine; the ratios are of the sides' medians.

  python finditer_bench.py --native build/release/lib/libcount_matches.so
"""

import argparse
import ctypes
import re
import statistics
import sys
import time

import patternre

CORPUS = "/usr/share/common-licenses/GPL-3"
MIN_BYTES = 4 << 20


def corpus_text(path):
    with open(path, "rb") as f:
        contents = f.read()
    text = b""
    while len(text) < MIN_BYTES:
        text += contents
    return text


def loop_count(matches):
    n = 0
    for _ in matches:
        n += 1
    return n


def timed(count):
    start = time.perf_counter()
    n = count()
    return n, (time.perf_counter() - start) * 1000


def native_counter(path, pattern, text):
    library = ctypes.CDLL(path)
    library.CountMatches.restype = ctypes.c_double
    library.CountMatches.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t,
                                     ctypes.POINTER(ctypes.c_size_t)]

    def count():
        n = ctypes.c_size_t()
        milliseconds = library.CountMatches(pattern, text, len(text), ctypes.byref(n))
        if milliseconds < 0:
            sys.exit("the native count failed")
        return n.value, milliseconds
    return count


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--native", required=True, help="libcount_matches.so")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    text = corpus_text(CORPUS)
    ours = patternre.compile(rb"\c+ing")
    theirs = re.compile(rb"[a-zA-Z]+ing")
    sides = {
        "ForEachMatch": native_counter(args.native, rb"\c+ing", text),
        "finditer": lambda: timed(lambda: loop_count(ours.finditer(text))),
        "finditer, sum()": lambda: timed(lambda: sum(1 for _ in ours.finditer(text))),
        "re finditer": lambda: timed(lambda: loop_count(theirs.finditer(text))),
    }
    times = {name: [] for name in sides}
    counts = set()
    for run in range(args.runs + 1):
        for name, count in sides.items():
            n, milliseconds = count()
            counts.add(n)
            if run > 0:
                times[name].append(milliseconds)
    if len(counts) != 1:
        sys.exit(f"the counts differ: {sorted(counts)}")
    medians = {name: statistics.median(values) for name, values in times.items()}
    for name, median in medians.items():
        print(f"{name}: {median:.2f} ms (median of {args.runs}; runs "
              + " ".join(f"{t:.2f}" for t in times[name]) + ")")
    native = medians["ForEachMatch"]
    print(f"{counts.pop()} matches; finditer takes {medians['finditer'] / native:.2f}x "
          f"ForEachMatch's time ({medians['finditer, sum()'] / native:.2f}x with sum()), "
          f"and re's finditer {medians['re finditer'] / medians['finditer']:.1f}x finditer's")


if __name__ == "__main__":
    main()
