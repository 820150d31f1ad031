"""Every match of a text: finditer, findall, sub, subn and split, with re's
numbering and templates, against a plain loop of searches as their oracle."""

import pytest
from hypothesis import assume, given, settings, strategies as st

import patternre


def plain_matches(compiled, text):
    """The matches as a loop of single searches finds them: each from where
    the last ended, one on after an empty match, none begun at the end of a
    non-empty text."""
    found, pos = [], 0
    while pos <= len(text):
        m = compiled.search(text, pos)
        if m is None:
            break
        found.append((m.span(),) + tuple(m.span(i + 1) for i in range(compiled.groups)))
        if m.end() == len(text):
            break
        pos = m.end() if m.end() > m.start() else m.end() + 1
    return found


@st.composite
def dialect_patterns(draw, depth=2):
    atoms = ["a", "b", ".", "[ab]", "[^a]", r"\c", ""]
    if depth > 0:
        inner = draw(dialect_patterns(depth=depth - 1))
        atoms += ["{" + inner + "}", "(" + inner + ")"]
    parts = []
    for _ in range(draw(st.integers(1, 3))):
        atom = draw(st.sampled_from(atoms))
        quantifier = draw(st.sampled_from(["", "", "*", "+", "?", "*?", "??"])) if atom else ""
        parts.append(atom + quantifier)
        if draw(st.booleans()) and atom:
            parts.append("|")
    return "".join(parts).rstrip("|")


def compiled_or_none(pattern):
    try:
        return patternre.compile(pattern)
    except patternre.error:
        return None


@settings(max_examples=300, deadline=None)
@given(dialect_patterns(), st.text(alphabet="abc", max_size=12))
def test_finditer_is_a_loop_of_searches(pattern, text):
    compiled = compiled_or_none(pattern)
    assume(compiled is not None)
    expected = plain_matches(compiled, text)
    found = [(m.span(),) + tuple(m.span(i + 1) for i in range(compiled.groups))
             for m in compiled.finditer(text)]
    assert found == expected
    # Long enough for the batches of searches to grow past their first sizes.
    long_text = text * 40
    assert [m.span() for m in compiled.finditer(long_text)] == [
        spans[0] for spans in plain_matches(compiled, long_text)]


@pytest.mark.parametrize("pattern,text,expected", [
    (r"\d", "1a23", ["1", "2", "3"]),
    (r"{\c}=\z", "a=1 b=22", ["a", "b"]),
    (r"{\c}={\z}", "a=1 b=22", [("a", "1"), ("b", "22")]),
    (r"{x}?{y}", "y", [("", "y")]),
    # An empty match moves the search on one byte, and none is made at the
    # end of a non-empty text (re makes one, and finds a last "").
    (r"a*", "baa", ["", "aa"]),
    (r"", "ab", ["", ""]),
    (r"", "", [""]),
])
def test_findall(pattern, text, expected):
    assert patternre.findall(pattern, text) == expected


def test_finditer_with_pos_and_endpos():
    compiled = patternre.compile(r"\d")
    assert [m.group() for m in compiled.finditer("1234", 1, 3)] == ["2", "3"]
    assert [m.endpos for m in compiled.finditer("1234", 1, 3)] == [3, 3]
    assert compiled.findall("1234", 3, 1) == []
    assert patternre.findall(r"^\d", "1234"[1:]) == ["2"]
    assert compiled.findall("1234", 1) == ["2", "3", "4"]


@pytest.mark.parametrize("pattern,template,text,expected", [
    # re's numbering: \1 is the dialect's first group, \g<0> the match.
    (r"{\d\d\d\d}-{\d\d}-{\d\d}", r"\3.\2.\1", "on 2024-03-01", "on 01.03.2024"),
    (r"{\c+}", r"<\g<0>|\g<1>>", "ab cd", "<ab|ab> <cd|cd>"),
    (r"{a}|{b}", r"[\1\2]", "ab", "[a][b]"),
    (r"b", r"\\\n\t\101\0", "abc", "a\\\n\tA\0c"),
    (r"b", r"\-\.", "abc", "a\\-\\.c"),
    (r"x*", "-", "axbc", "-a--b-c"),
    (r"z", "-", "abc", "abc"),
    (rb"b", rb"[\g<0>]", b"abc", b"a[b]c"),
])
def test_sub_templates(pattern, template, text, expected):
    assert patternre.sub(pattern, template, text) == expected


@pytest.mark.parametrize("template,message,pos", [
    (r"\q", r"bad escape \q", 0),
    (r"a\3", "invalid group reference 3", 1),
    (r"\g<2>", "invalid group reference 2", 0),
    (r"\g<name>", "bad or unknown group name", 0),
    (r"\g0", "missing group name", 0),
    ("x\\", "bad escape (end of pattern)", 1),
])
def test_bad_templates(template, message, pos):
    with pytest.raises(patternre.error) as caught:
        patternre.sub(r"{a}", template, "a")
    assert caught.value.msg == message
    assert caught.value.pos == pos


def test_sub_with_a_function_and_a_count():
    assert patternre.sub(r"\d+", lambda m: str(int(m.group()) * 2), "a1b22c") == "a2b44c"
    assert patternre.sub(r"\d", "#", "1234", count=2) == "##34"
    assert patternre.subn(r"\d", "#", "1234") == ("####", 4)
    assert patternre.subn(r"\d", "#", "1234", 3) == ("###4", 3)
    assert patternre.subn(rb"\d", b"#", bytearray(b"12")) == (b"##", 2)


@pytest.mark.parametrize("pattern,text,maxsplit,expected", [
    (r",\b*", "a, b,,c", 0, ["a", "b", "", "c"]),
    (r"{,}|{;}", "a,b;c", 0, ["a", ",", None, "b", None, ";", "c"]),
    (r",", "a,b,c", 1, ["a", "b,c"]),
    # The dialect's empty matches at 0, 2 and 3 and "x"; re.split ends with "".
    (r"x*", "axbc", 0, ["", "a", "", "b", "c"]),
])
def test_split(pattern, text, maxsplit, expected):
    assert patternre.split(pattern, text, maxsplit) == expected


@given(st.binary(max_size=30).filter(lambda b: b"\0" not in b), st.booleans())
def test_escape_matches_exactly_its_text(text, ignore_case):
    flags = patternre.IGNORECASE if ignore_case else 0
    escaped = patternre.escape(text)
    assert patternre.fullmatch(escaped, text, flags)
    assert patternre.compile(escaped, flags).parsed_length == len(escaped)
    as_str = text.decode("latin-1")
    assert patternre.escape(as_str) == escaped.decode("latin-1")


def test_escape():
    assert patternre.escape("C++ (v2)?") == r"C\+\+\ \(v2\)\?"
    assert patternre.escape(b"a.b\xff") == b"a\\.b\xff"
    with pytest.raises(ValueError):
        patternre.escape("a\0")
