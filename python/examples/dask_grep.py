"""Counts, or prints, the lines of text files that match a pattern, with
dask.bag on a distributed cluster: a LocalCluster of worker processes on this
machine by default, or the scheduler at --scheduler ADDRESS.

Files are read in blocks of whole lines, each decoded as Latin-1, which
patternre matches byte for byte, so every byte of a line is matched as it
stands; the line's end is left out, as grep leaves it. The compiled pattern
travels to the workers by pickling.

  python dask_grep.py [--workers N | --scheduler ADDRESS] [--lines] [-i] PATTERN FILE...

--engine re runs the same count with Python's re, for comparison (the
pattern is then re's, matched with re.ASCII); --time prints how long the
count took, without starting the cluster, on standard error.
"""

import argparse
import functools
import os
import re
import sys
import time

import dask.bag
from dask.distributed import Client, LocalCluster

import patternre


def line_of(record):
    return record[:-1] if record.endswith("\n") else record


def matches(pattern, record):
    return pattern.search(line_of(record)) is not None


def compiled_pattern(args):
    # The pattern's bytes as typed, read as Latin-1 like the lines.
    pattern = os.fsencode(args.pattern).decode("latin-1")
    if args.engine == "re":
        return re.compile(pattern, re.ASCII | (re.IGNORECASE if args.ignore_case else 0))
    return patternre.compile(pattern, patternre.IGNORECASE if args.ignore_case else 0)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("pattern")
    parser.add_argument("files", nargs="+")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS", help="a running cluster's scheduler")
    where.add_argument("--workers", type=int, help="worker processes of the local cluster")
    parser.add_argument("--lines", action="store_true", help="print the lines, not their count")
    parser.add_argument("-i", "--ignore-case", action="store_true", help="fold A to Z")
    parser.add_argument("--engine", choices=("patternre", "re"), default="patternre")
    parser.add_argument("--blocksize", default="16MiB", help="bytes of lines per task")
    parser.add_argument("--time", action="store_true", help="print the count's time on stderr")
    return parser.parse_args(argv)


def run(client, args):
    selected = dask.bag.read_text(args.files, encoding="latin-1", blocksize=args.blocksize).filter(
        functools.partial(matches, compiled_pattern(args)))
    start = time.perf_counter()
    if args.lines:
        for record in client.compute(selected.map(line_of)).result():
            sys.stdout.buffer.write(record.encode("latin-1") + b"\n")
    else:
        print(client.compute(selected.count()).result())
    if args.time:
        print(f"{time.perf_counter() - start:.3f} s", file=sys.stderr)


def main(argv=None):
    args = parse_arguments(argv)
    try:
        compiled_pattern(args)
    except (patternre.error, re.error, ValueError) as e:
        sys.exit(f"dask_grep.py: {e}")
    if args.scheduler:
        with Client(args.scheduler) as client:
            run(client, args)
        return
    with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        run(client, args)


if __name__ == "__main__":
    main()
