"""One search at a time: search, match and fullmatch, what a Match holds,
numbering as in re, flags, limits and errors."""

import pytest

import patternre

# pattern, method, text, pos, endpos, expected span, expected groups
SEARCHES = [
    (r"{\w+}@{\w+}", "search", "mail bob@example now", 0, None, (5, 16), ("bob", "example")),
    (r"{a}|{b}", "search", "xb", 0, None, (1, 2), (None, "b")),
    (r"x", "search", "abc", 0, None, None, None),
    # A start: attempts begin there, and '^' holds only at 0, as in re.
    (r"b", "search", "abab", 2, None, (3, 4), ()),
    (r"^a", "search", "aaa", 1, None, None, None),
    # endpos ends the text: nothing past it is seen, and '$' holds there.
    (r"c$", "search", "abcd", 0, 3, (2, 3), ()),
    (r"d", "search", "abcd", 0, 3, None, None),
    (r"b", "match", "abab", 1, None, (1, 2), ()),
    (r"b", "match", "abab", 0, None, None, None),
    # match makes its one attempt also at the end of the text.
    (r"x*", "match", "ab", 2, None, (2, 2), ()),
    # The first path that spans the text: (a)|(ab) on ab.
    (r"{a}|{ab}", "fullmatch", "ab", 0, None, (0, 2), (None, "ab")),
    (r"{a}|{ab}", "fullmatch", "xab", 1, None, (1, 3), (None, "ab")),
    (r"a", "fullmatch", "ab", 0, None, None, None),
    (r"ab", "fullmatch", "abc", 0, 2, (0, 2), ()),
    (r"^b", "fullmatch", "ab", 1, None, None, None),
    # pos and endpos are brought within the text; pos past endpos finds nothing.
    (r"a", "search", "ba", -5, 99, (1, 2), ()),
    (r"", "search", "ab", 2, 1, None, None),
]


@pytest.mark.parametrize("pattern,method,text,pos,endpos,span,groups", SEARCHES)
def test_searches(pattern, method, text, pos, endpos, span, groups):
    compiled = patternre.compile(pattern)
    args = (text, pos) if endpos is None else (text, pos, endpos)
    found = getattr(compiled, method)(*args)
    if span is None:
        assert found is None
        return
    assert found.span() == span
    assert found.groups() == groups
    assert found.group(0) == text[span[0]:span[1]]
    assert found.pos == max(0, min(pos, len(text)))
    assert found.endpos == (len(text) if endpos is None else min(endpos, len(text)))


def test_module_functions_are_the_pattern_methods():
    assert patternre.search(r"b+", "abbc").span() == (1, 3)
    assert patternre.match(r"b+", "abbc") is None
    assert patternre.fullmatch(r"a\c+", "abbc").span() == (0, 4)
    assert patternre.compile(r"x") is patternre.compile(r"x")
    assert patternre.compile(patternre.compile(r"x")) is patternre.compile(r"x")
    patternre.purge()


def test_match_object():
    m = patternre.search(r"{\d+}-{\c+}?-{x}?", "id 42-ab-!")
    assert m.group() == m[0] == "42-ab-"
    assert m.group(1) == m[1] == "42"
    assert m.group(1, 2, 3) == ("42", "ab", None)
    assert m.groups() == ("42", "ab", None)
    assert m.groups(default="") == ("42", "ab", "")
    assert m.span(2) == (6, 8) and m.start(2) == 6 and m.end(2) == 8
    assert m.span(3) == (-1, -1) and m.start(3) == -1
    assert m.lastindex == 2
    assert m.lastgroup is None and m.groupdict() == {}
    assert m.string == "id 42-ab-!"
    assert m.re is patternre.compile(r"{\d+}-{\c+}?-{x}?")
    assert m.expand(r"<\2:\1>") == "<ab:42>"
    assert repr(m) == "<patternre.Match object; span=(3, 9), match='42-ab-'>"
    for bad in (4, -1, "name", 1.0):
        with pytest.raises(IndexError):
            m.group(bad)
    with pytest.raises(IndexError):
        m.span(4)
    with pytest.raises(TypeError):
        patternre.Match()


@pytest.mark.parametrize("pattern,text,lastindex", [
    (r"{a}{b}", "ab", 2),
    (r"{{a}b}", "ab", 1),    # the outer group closes last
    (r"{{a}}", "a", 1),
    (r"{a}|{b}", "b", 2),
    (r"{a}?b", "b", None),
])
def test_lastindex(pattern, text, lastindex):
    assert patternre.search(pattern, text).lastindex == lastindex


def test_pattern_attributes():
    compiled = patternre.compile(r"{a}(b){c}", patternre.IGNORECASE)
    assert compiled.pattern == r"{a}(b){c}"
    assert compiled.flags == patternre.IGNORECASE == patternre.I == 2
    assert compiled.groups == 2
    assert compiled.groupindex == {}
    assert compiled.syntax == "dialect"
    assert compiled.parsed_length == 9
    assert repr(compiled) == r"patternre.compile('{a}(b){c}', patternre.IGNORECASE)"
    # A stray ')' ends the pattern, as the dialect says: the rest is not read.
    stray = patternre.compile(r"x)q")
    assert stray.parsed_length == 1
    assert stray.fullmatch("x") and not stray.search("q")
    assert patternre.compile(b"a").pattern == b"a"
    assert patternre.compile(bytearray(b"a")).pattern == b"a"


def test_ignorecase_folds_only_a_to_z():
    assert patternre.fullmatch(r"straße", "STRAßE", patternre.IGNORECASE)
    assert not patternre.fullmatch("\xe9", "\xc9", patternre.IGNORECASE)
    assert not patternre.fullmatch(r"abc", "ABC")


@pytest.mark.parametrize("pattern,message,pos", [
    (r"ab{c", "'{' is not closed by '}'", 4),
    (r"[z-a]", "a range in a set ends below its start", 1),
    (r"a*\0", "a back-reference names no group opened before it", 2),
    (r"(a?)*", "'*' or '+' repeats something that can match the empty text", 4),
])
def test_pattern_errors(pattern, message, pos):
    with pytest.raises(patternre.error) as caught:
        patternre.compile(pattern)
    assert caught.value.msg == message
    assert caught.value.pos == pos
    assert caught.value.pattern == pattern
    assert str(caught.value) == f"{message} at position {pos}"


def test_bad_arguments():
    with pytest.raises(ValueError, match="IGNORECASE"):
        patternre.compile("a", 4)
    with pytest.raises(ValueError, match="syntax"):
        patternre.compile("a", syntax="awk")
    with pytest.raises(ValueError, match="negative"):
        patternre.compile("a", max_steps=-1)
    with pytest.raises(TypeError):
        patternre.compile("a", max_stack_bytes="1")
    with pytest.raises(TypeError):
        patternre.compile(3)


# The limits as keyword arguments, each with a pattern and text that it ends:
# a back-reference keeps the automaton off; with the negation and the group,
# no automaton runs and the nest of loops keeps its memo points.
LIMITS = [
    ("max_steps", 1000, r"{a+}\0\0b"),
    ("max_stack_bytes", 256, r"{a+}\0\0b"),
    ("max_memo_bytes", 0, r"!x({a}+)+b"),
]


@pytest.mark.parametrize("limit,value,pattern", LIMITS)
def test_limits_end_searches_with_their_own_error(limit, value, pattern):
    limited = patternre.compile(pattern, **{limit: value})
    assert limited.search("aaab")
    with pytest.raises(patternre.LimitError, match="limit exhausted"):
        limited.search("a" * 5000)
    with pytest.raises(patternre.LimitError):
        list(limited.finditer("aaab " + "a" * 5000))
    assert not issubclass(patternre.LimitError, patternre.error)


def test_a_limit_ends_finditer_after_the_matches_before_it():
    limited = patternre.compile(r"{a+}\0\0b", max_steps=1000)
    matches = limited.finditer("aaab " + "a" * 5000)
    assert next(matches).span() == (0, 4)
    with pytest.raises(patternre.LimitError):
        next(matches)
    assert next(matches, None) is None


def test_a_small_automaton_gives_the_same_answers():
    small = patternre.compile(r"{(a|b)*}c", max_dfa_bytes=0)
    text = "ab" * 1000 + "c"
    assert small.search(text).span() == patternre.compile(r"{(a|b)*}c").search(text).span()
