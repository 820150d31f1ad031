"""What a text may be: bytes-like objects byte for byte, str as Latin-1,
and the refusals that keep offsets from shifting."""

import array
import mmap

import pytest
from hypothesis import given, strategies as st

import patternre


@pytest.mark.parametrize("make", [bytes, bytearray, lambda b: memoryview(b),
                                  lambda b: array.array("B", b)])
def test_bytes_like_texts(make):
    text = make(b"say \xe9t\xe9 and hello")
    m = patternre.search(rb"{h\c+}", text)
    assert m.span(1) == (12, 17)
    assert bytes(m.group(1)) == b"hello"
    assert m.string is text
    assert [bytes(x) for x in patternre.findall(b"\xe9", text)] == [b"\xe9", b"\xe9"]


def test_mmap_text(tmp_path):
    path = tmp_path / "text"
    path.write_bytes(b"one two three")
    with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        assert patternre.search(rb"t\c+", mapped).span() == (4, 7)


def test_str_is_latin_1_and_gives_str():
    m = patternre.search(r"{é\c}", "café étage")
    assert m.span() == (5, 7)
    assert m.group(1) == "ét"
    assert isinstance(m.group(), str)
    assert patternre.sub(r"é", "e", "été") == "ete"
    assert patternre.split(r" ", "a b") == ["a", "b"]


@given(st.text(alphabet=st.characters(max_codepoint=0xFF, blacklist_characters="\0")))
def test_str_offsets_are_those_of_its_latin_1_bytes(text):
    as_bytes = text.encode("latin-1")
    str_spans = [m.span() for m in patternre.finditer(r"\c+|\xff", text)]
    byte_spans = [m.span() for m in patternre.finditer(rb"\c+|\xff", as_bytes)]
    assert str_spans == byte_spans


def test_str_above_latin_1_is_refused():
    with pytest.raises(ValueError, match="pass bytes"):
        patternre.search(r"a", "a\u0100")
    with pytest.raises(ValueError, match="pass bytes"):
        patternre.compile("\u20ac")


@pytest.mark.parametrize("text", ["a\0b", b"a\0b", bytearray(b"\0"),
                                  "x" * 5000 + "\0", b"x" * 5000 + b"\0"])
def test_nul_in_text_is_refused(text):
    pattern = r"b" if isinstance(text, str) else rb"b"
    for _ in range(2):  # also where a long text could have been remembered as checked
        with pytest.raises(ValueError, match="NUL"):
            patternre.search(pattern, text)
    with pytest.raises(ValueError, match="NUL"):
        patternre.compile(pattern).finditer(text)


def test_a_long_text_checked_once_is_searched_again():
    text = b"x" * 5000 + b"b"
    compiled = patternre.compile(rb"b")
    assert [compiled.match(text, pos) is not None for pos in (4999, 5000)] == [False, True]


def test_nul_in_pattern_is_refused():
    for pattern in ["a\0", b"a\0", "a\\\0b"]:
        with pytest.raises(ValueError, match="NUL"):
            patternre.compile(pattern)


def test_kinds_must_agree():
    with pytest.raises(TypeError, match="str pattern"):
        patternre.search(r"a", b"a")
    with pytest.raises(TypeError, match="bytes pattern"):
        patternre.search(rb"a", "a")
    with pytest.raises(TypeError):
        patternre.search(r"a", 42)
    with pytest.raises(TypeError):
        patternre.sub(r"a", b"b", "a")
    with pytest.raises(TypeError):
        patternre.sub(rb"a", "b", b"a")
    with pytest.raises(TypeError):
        patternre.sub(r"a", lambda m: b"b", "a")
