#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpus: patterns and pattern-text pairs
taken from the engine's tests. Run from this folder; files are named by
the hash of their content, so running it again changes nothing."""
import hashlib
import os

PATTERNS = [
    r"", r"^", r"ab", r"a|b", r"ab|cd", r"a*", r"a?", r"a+", r"a*?", r"a+?", r"a??", r"(ab)??",
    r"a**", r"a+*", r"a???", r"??", r"(a*)*", r"(a?)+", r"(a+?)*", r"(a+)*", r"(a+)+",
    r"((((a)+)+)+)+", r"{a}", r"{}", r"(a)", r"()", r"{{a}b}", r"{a}|{b}", r"{a}\0", r"!a", r"!!a",
    r"a!", r"{a!}", r"!*", r"{a|}", r"{a}*", r"^{a*}\0$", r"^(!{a}x)|(ab)", r"{a?}\0*?x", r"!a*?x",
    r"[a-c]", r"[^a]", r"\d", r"\b", r"\n", r"\q", r"\w+", r"\z+", r"\q+", r"\d?", r"\D", r"[\t]",
    r"[\n\\]", r"[a\]]", r"[-a]", r"[a-c-e]", r"[---]", r"[^^]", r"[!-\]", r"[\]-a]", "[a-\xe9]",
    r"^{(+|-)?}{\d?\d?\d?}{((.|,)\d\d?\d?)?}$", r"b|(!{}x)", r"^(a+)+b", r"^((a)|(a))*b",
    r"{\w+} \0", "a\\", "\\", r"(((a)))", r"[a-", r"{a", r"\1{a}",
]

# (flags, pattern, text); flag 1 ignores case, flag 2 starts with no stack,
# flag 4 makes each '#' a back-reference to the innermost open group.
PAIRS = [
    (0, r"b", "ab"), (0, r"^ab$", "ab"), (1, r"ab", "xAB"), (0, r"{a}|b", "b"), (0, r"{a}*", "aa"),
    (0, r"^{a*}\0$", "aaaa"), (0, r"^(!{a}x)|(ab)", "ab"), (1, r"{a}\0", "aA"), (0, r"^!!a.", "ab"),
    (0, r"{a?}\0*?x", "y"), (0, r"!a*?x", "y"), (0, r"\q", 'x"a"y'), (0, r"\n", "a\r\nb"),
    (0, r"^{(+|-)?}{\d?\d?\d?}{((.|,)\d\d?\d?)?}$", "+123.21"), (0, r"^a*?ab", "aab"),
    (0, r"^(a+?b)*a", "abaab"), (0, r"^(a*b)*?x", "abaabx"), (0, r"{(ab)*?}c", "xababc"),
    (2, r"^(a+)+b", "a" * 24), (0, r"b|(!{}x)", "ab"), (1, r"[A-Z]+", "abcXYZ\xe9"), (0, r"$", ""),
    (0, r"z", "abc"), (0, r"{\w+} \0", "the the cat"),
    (4, r"{a#}", "aa"), (4, r"{#+?.b*}a", "abca"), (4, r"^({a#}b)*$", "abab"),
    (4, r"{(a|b)*#}c", "ababc"),
]

# More pairs for the automaton target; flag 2 gives its DFAs a small cache,
# 256 bytes shifted by the top three bits.
AUTOMATON_PAIRS = [
    (0, r"\c+ing", "singing and dancing"), (0, r"{\c+}ing", "a thing"), (1, r"{A|AB}C", "xabc"),
    (0, r"(a|b)*c", "ababx"), (0, r"^{a*}{a*}$", "aaa"), (0, r"x?$", "ab"), (0, r"{a??}b", "ab"),
    (2, r"(a|b)*a(a|b)(a|b)(a|b)", "abbbababbbaab"), (0x22, r"[a-f]*\d{\d\d}", "fade 0123"),
    (0, r"{.*}{.*}x", "abxcx"), (1, r"^\w+\z$", "ABC123"),
]

# (flags, literals, text) for the literal set target; flag 1 folds case.
LITERAL_SETS = [
    (0, ["he", "she", "his", "hers"], "ushers"), (0, ["abcd", "bc"], "xabcd"),
    (1, ["software", "soft", "ware"], "Free SoFtWaRe"), (0, ["a", "ab", "abc", "ab"], "zabcab"),
    (0, ["d\0", "\0e", "f"], "ab\0cd\0\0ef"), (1, ["q@", "[x"], "Q` {X q@"),
    (0, ["w%d" % i for i in range(40)], "w1 w22 w333 w39x"),
]


def literal_set_input(flags, literals, text):
    data = bytes([flags, len(literals) - 1])
    for literal in literals:
        data += bytes([len(literal) - 1]) + literal.encode("latin-1")
    return data + text.encode("latin-1")


def write(folder, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, hashlib.sha1(data).hexdigest()[:16]), "wb") as f:
        f.write(data)


for pattern in PATTERNS:
    write("corpus/compile", pattern.encode("latin-1"))
for flags, pattern, text in PAIRS:
    pair = bytes([flags]) + pattern.encode("latin-1") + b"\0" + text.encode("latin-1")
    write("corpus/match", pair)
    write("corpus/automaton", pair)
    write("corpus/engines", pair)
for flags, pattern, text in AUTOMATON_PAIRS:
    pair = bytes([flags]) + pattern.encode("latin-1") + b"\0" + text.encode("latin-1")
    write("corpus/automaton", pair)
    write("corpus/engines", pair)
for flags, literals, text in LITERAL_SETS:
    write("corpus/literal_set", literal_set_input(flags, literals, text))
# More pairs for the leaf engines: validators, whose bytes behind the text
# make the view run on past a NUL.
ENGINE_PAIRS = [
    (0, r"^{[a-z0-9._]+}@{[a-z0-9]+}{(\.[a-z]+)+}$", "john.doe@example.com\0x@y.z"),
    (0, r"^{(+|-)?}{\d?\d?\d?}{((.|,)\d\d?\d?)?}$", "1234"), (0, r"{\d+}-{\d+}", "tel 12-345"),
    (0, r"^{(a)|(ab)}{(c)|(bcd)}", "abcd"), (0, r"^({a}|{b})+$", "abab"), (0, "a\\", "xa\0a"),
]
for flags, pattern, text in ENGINE_PAIRS:
    write("corpus/engines", bytes([flags]) + pattern.encode("latin-1") + b"\0" + text.encode("latin-1"))
