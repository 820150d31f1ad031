"""The Dask example on a local cluster of two worker processes, against a
count made here. Its waits are bounded, so that a cluster that cannot start
fails the test instead of hanging it."""

import os
import random
import subprocess
import sys

import pytest

import patternre
from conftest import EXAMPLES

pytestmark = pytest.mark.dask


@pytest.fixture(scope="module")
def words_file(tmp_path_factory):
    words = ["sing", "song", "ringing", "thing", "other", "word", "ING", "\xe9ting"]
    rng = random.Random(7)
    path = tmp_path_factory.mktemp("dask") / "words.txt"
    with open(path, "w", encoding="latin-1") as f:
        for _ in range(40000):
            f.write(" ".join(rng.choice(words) for _ in range(6)) + "\n")
    return path


def local_count(pattern, path):
    compiled = patternre.compile(pattern)
    with open(path, "rb") as f:
        return sum(1 for line in f if compiled.search(line.rstrip(b"\n")))


def dask_grep(*args):
    return subprocess.run([sys.executable, os.path.join(EXAMPLES, "dask_grep.py"), "--workers",
                           "2", "--blocksize", "256KiB", *args], check=True, capture_output=True,
                          timeout=180).stdout


def test_counts_as_a_local_count(words_file):
    # A byte above 127 read as it stands, and an anchor at the line's end.
    pattern = b"\xe9ting \\c+ing$"
    expected = local_count(pattern, words_file)
    assert expected > 0
    assert int(dask_grep(os.fsdecode(pattern), str(words_file))) == expected


def test_prints_the_lines_ignoring_case(words_file):
    out = dask_grep("--lines", "-i", "^thing ing", str(words_file))
    compiled = patternre.compile(b"^thing ing", patternre.IGNORECASE)
    with open(words_file, "rb") as f:
        expected = [line.rstrip(b"\n") for line in f if compiled.search(line.rstrip(b"\n"))]
    assert expected and out.splitlines() == expected
