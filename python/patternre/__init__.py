"""The pattern engine's dialect from Python, with an API shaped like re's.

Texts are bytes-like objects, matched byte for byte, or str objects whose
characters all lie below U+0100, matched as Latin-1 so that offsets are the
same; any other str raises ValueError. Groups are numbered as in re:
group(0) is the whole match and the dialect's group k, its k-th {...}
counted from 0, is group(k + 1). The README's Python section says where the
dialect and re differ.
"""

import os
import sys

from ._patternre import (
    IGNORECASE,
    LimitError,
    Match,
    Pattern,
    engine_version,
    error,
)

__all__ = [
    "compile", "search", "match", "fullmatch", "finditer", "findall", "sub", "subn",
    "split", "escape", "purge", "error", "LimitError", "Pattern", "Match", "IGNORECASE", "I",
    "sqlite_extension_path",
]

I = IGNORECASE
__version__ = engine_version

_MAX_CACHE = 512
_cache = {}


def compile(pattern, flags=0, *, syntax="dialect", max_steps=None, max_stack_bytes=None,
            max_memo_bytes=None, max_dfa_bytes=None):
    """A compiled Pattern. flags: 0 or IGNORECASE, which folds only A to Z.
    syntax: "dialect", the engine's own; or "basic", "extended" or "perl",
    grep's syntaxes (-G, -E, -P), translated into the dialect, with groups
    numbered as the source numbers them: group(1) is the first (...). The
    limits bound each search (None keeps the engine's default: no step or
    stack limit); a search that one ends raises LimitError."""
    if isinstance(pattern, Pattern):
        if flags or syntax != pattern.syntax:
            raise ValueError("cannot change the flags or syntax of a compiled pattern")
        return pattern
    key = (type(pattern), pattern, flags, syntax, max_steps, max_stack_bytes, max_memo_bytes,
           max_dfa_bytes)
    try:
        return _cache[key]
    except (KeyError, TypeError):
        pass
    compiled = Pattern(pattern, flags, syntax, max_steps, max_stack_bytes, max_memo_bytes,
                       max_dfa_bytes)
    try:
        if len(_cache) >= _MAX_CACHE:
            del _cache[next(iter(_cache))]
        _cache[key] = compiled
    except TypeError:  # an unhashable bytes-like pattern is not kept
        pass
    return compiled


def purge():
    """Forgets the patterns that the module functions compiled."""
    _cache.clear()


def search(pattern, string, flags=0, **options):
    return compile(pattern, flags, **options).search(string)


def match(pattern, string, flags=0, **options):
    return compile(pattern, flags, **options).match(string)


def fullmatch(pattern, string, flags=0, **options):
    return compile(pattern, flags, **options).fullmatch(string)


def finditer(pattern, string, flags=0, **options):
    return compile(pattern, flags, **options).finditer(string)


def findall(pattern, string, flags=0, **options):
    return compile(pattern, flags, **options).findall(string)


def sub(pattern, repl, string, count=0, flags=0, **options):
    return compile(pattern, flags, **options).sub(repl, string, count)


def subn(pattern, repl, string, count=0, flags=0, **options):
    return compile(pattern, flags, **options).subn(repl, string, count)


def split(pattern, string, maxsplit=0, flags=0, **options):
    return compile(pattern, flags, **options).split(string, maxsplit)


def _needs_backslash(code):
    return code < 128 and not (chr(code).isascii() and chr(code).isalnum())


_STR_ESCAPES = {code: "\\" + chr(code) for code in range(128) if _needs_backslash(code)}
_BYTES_ESCAPES = [(b"\\" + bytes([code]) if _needs_backslash(code) else bytes([code]))
                  for code in range(256)]


def escape(pattern):
    """A pattern that matches exactly the text given, ignoring case or not:
    every character below 128 but the ASCII letters and digits stands behind
    a backslash (before a letter or digit one would make an abbreviation or
    a back-reference), and the others stand as they are. A text with a NUL
    raises ValueError, since no pattern can hold one."""
    if isinstance(pattern, str):
        if "\0" in pattern:
            raise ValueError("a pattern cannot hold a NUL")
        return pattern.translate(_STR_ESCAPES)
    data = bytes(pattern)
    if b"\0" in data:
        raise ValueError("a pattern cannot hold a NUL")
    return b"".join(_BYTES_ESCAPES[code] for code in data)


def sqlite_extension_path():
    """The SQLite loadable extension that comes with the package, for
    sqlite3.Connection.load_extension or the sqlite3 shell's .load."""
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "pattern_sqlite.so")
