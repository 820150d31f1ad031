"""Threads that share a compiled pattern, the GIL released while matching,
and patterns that travel to other processes by pickling."""

import concurrent.futures
import copy
import multiprocessing
import pickle
import threading
import time

import pytest

import patternre

TEXTS = [(b"word%d sing%d ringing %d\n" % (i, i, i)) * (50 + i) for i in range(16)]


def all_results(compiled, text):
    return ([m.span() for m in compiled.finditer(text)], compiled.findall(text),
            compiled.sub(rb"<\1>", text), compiled.search(text, 7).span())


@pytest.mark.parametrize("flags,options", [(0, {}), (patternre.IGNORECASE, {}),
                                           (0, {"max_steps": 10**6, "max_stack_bytes": 1 << 20})])
def test_threads_share_one_pattern(flags, options):
    compiled = patternre.compile(rb"{\c+}ing", flags, **options)
    expected = [all_results(compiled, text) for text in TEXTS]
    start = threading.Barrier(8)

    def work(index):
        start.wait()
        return [all_results(compiled, TEXTS[(index + i) % len(TEXTS)]) for i in range(len(TEXTS))]

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        results = list(pool.map(work, range(8)))
    for index, result in enumerate(results):
        assert result == [expected[(index + i) % len(TEXTS)] for i in range(len(TEXTS))]


def test_matching_releases_the_gil():
    # A search that reads every byte with the backtracker: no doubled letter
    # stands in the text, and no literal lets it end early.
    compiled = patternre.compile(rb"{\c}\0")
    text = b"ab" * (8 << 20)
    started = threading.Event()
    searcher = threading.Thread(target=lambda: (started.set(), compiled.search(text)))
    searcher.start()
    started.wait()
    turns = 0
    while searcher.is_alive():
        turns += 1
        time.sleep(0.001)
    searcher.join()
    # Held for the whole search, the GIL would let this loop take a turn or
    # two; released, it takes one each millisecond of the search.
    assert turns >= 20


def test_patterns_pickle_with_their_settings():
    compiled = patternre.compile(rb"{a+}\0\0b", patternre.IGNORECASE, max_steps=1000)
    restored = pickle.loads(pickle.dumps(compiled))
    assert restored == compiled and hash(restored) == hash(compiled)
    assert restored.pattern == rb"{a+}\0\0b" and restored.flags == patternre.IGNORECASE
    assert restored.syntax == "dialect"
    assert restored.search(b"xAAAb").span(1) == (1, 2)
    with pytest.raises(patternre.LimitError):
        restored.search(b"a" * 5000)
    assert restored != patternre.compile(rb"{a+}\0\0b", patternre.IGNORECASE)
    assert copy.copy(compiled) is compiled and copy.deepcopy(compiled) is compiled


def count_in(compiled, text):
    return len(compiled.findall(text))


def test_patterns_travel_to_worker_processes():
    compiled = patternre.compile(rb"\c+ing")
    with multiprocessing.get_context("spawn").Pool(2) as pool:
        counts = pool.starmap(count_in, [(compiled, text) for text in TEXTS[:4]])
    assert counts == [count_in(compiled, text) for text in TEXTS[:4]]
