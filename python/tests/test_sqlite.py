"""The SQLite extension through Python's sqlite3 module, and loaded by the
sqlite3 shell."""

import shutil
import sqlite3
import subprocess

import pytest

import patternre


def one(connection, sql, *parameters):
    return connection.execute(sql, parameters).fetchone()[0]


@pytest.mark.parametrize("sql,expected", [
    (r"SELECT 'abc' REGEXP 'b+'", 1),
    (r"SELECT 'abc' REGEXP '^b'", 0),
    (r"SELECT pattern_group('mail bob@example now', '{\w+}@{\w+}')", "bob@example"),
    # Group n counts from 0, as \N in pattern_replace does.
    (r"SELECT pattern_group('mail bob@example now', '{\w+}@{\w+}', 1)", "example"),
    (r"SELECT pattern_group('b', '{a}|{b}', 0)", None),
    (r"SELECT pattern_group('xyz', 'q')", None),
    (r"SELECT pattern_replace('on 2024-03-01', '{\d\d\d\d}-{\d\d}-{\d\d}', '\2.\1.\0')",
     "on 01.03.2024"),
    (r"SELECT pattern_replace('abbc', 'b', '<\&>')", "a<b><b>c"),
    (r"SELECT pattern_replace('été', 'é', 'e')", "ete"),
    # An SQL NULL in gives NULL out.
    (r"SELECT NULL REGEXP 'a'", None),
    (r"SELECT 'a' REGEXP NULL", None),
    (r"SELECT pattern_group(NULL, 'a')", None),
    (r"SELECT pattern_group('a', NULL, 0)", None),
    (r"SELECT pattern_group('a', '{a}', NULL)", None),
    (r"SELECT pattern_replace(NULL, 'a', 'b')", None),
    (r"SELECT pattern_replace('a', NULL, 'b')", None),
    (r"SELECT pattern_replace('a', 'a', NULL)", None),
])
def test_functions(sqlite, sql, expected):
    assert one(sqlite, sql) == expected


def test_regexp_in_a_table(sqlite):
    sqlite.execute("CREATE TABLE words (word TEXT, pattern TEXT)")
    sqlite.executemany("INSERT INTO words VALUES (?, ?)",
                       [("sing", r"\c+ing"), ("song", "o"), ("ringing", "x"), (None, "a")])
    # A constant pattern, kept for the statement, and one that changes by row.
    assert sqlite.execute(r"SELECT word FROM words WHERE word REGEXP '\c+ing' ORDER BY word"
                          ).fetchall() == [("ringing",), ("sing",)]
    assert sqlite.execute("SELECT word, word REGEXP pattern FROM words ORDER BY rowid").fetchall() \
        == [("sing", 1), ("song", 1), ("ringing", 0), (None, None)]
    assert sqlite.execute("SELECT pattern_group(word, pattern) FROM words ORDER BY rowid"
                          ).fetchall() == [("sing",), ("o",), (None,), (None,)]


@pytest.mark.parametrize("sql,message", [
    ("SELECT 'a' REGEXP 'ab{c'", r"pattern error at offset 4: '{' is not closed by '}'"),
    ("SELECT pattern_group('a', '[z-a]')", "pattern error at offset 1: a range in a set"),
    ("SELECT pattern_replace('a', 'a', 'x\\q')", "replacement error at offset 1"),
    ("SELECT pattern_replace('a', '{a}', '\\1')", "replacement error at offset 0: the "
     "replacement names a group"),
    ("SELECT pattern_group('a', '{a}', 1)", "no such group"),
    ("SELECT pattern_group('a', 'a', -1)", "no such group"),
])
def test_errors(sqlite, sql, message):
    with pytest.raises(sqlite3.OperationalError, match=message.replace("\\", "\\\\").replace(
            "(", r"\(").replace("[", r"\[").replace("{", r"\{")):
        sqlite.execute(sql).fetchall()


@pytest.mark.skipif(shutil.which("sqlite3") is None, reason="no sqlite3 shell")
def test_the_shell_loads_it():
    out = subprocess.run(["sqlite3", ":memory:"], check=True, capture_output=True, text=True,
                         input=f".load {patternre.sqlite_extension_path()}\n"
                               r"SELECT pattern_replace('a1b22', '{\d+}', '<\0>');" "\n").stdout
    assert out == "a<1>b<22>\n"
