"""patternre's Perl syntax beside Python's re, on random patterns that the
translator accepts and random texts, as bytes: ASCII classes, and A to Z
alone folded. Both take, within one start, the first path that matches, so
results, spans and groups are equal, but where the dialect differs:

- END: no search starts at the end of a non-empty text. Where re finds an
  empty match there, the translation finds none, or, where the pattern can
  match empty there, the empty match one byte before the end that the
  translator adds in its stead, so that the same texts match;
- EMPTY PASS: a pass of a loop or a ? that consumes nothing does not count
  in the dialect, so the groups it set are not kept (the translator drops a
  ? over a look-ahead): where re reports a group's empty text from a last
  pass that consumed nothing, the translation reports the group's last pass
  that consumed, or none, and where re reports a group set in such a pass,
  the translation reports it unset;
- the loop of every match moves one byte on after an empty match, where re
  may match again, non-empty, at the same place; finditer is compared with
  re's single searches driven by the dialect's rule.
"""

import pickle
import random
import re

import pytest

import patternre

TEXT_BYTES = "aAbBc-"
PATTERNS = 3000
TEXTS = 30


class PerlPatterns:
    """Patterns of a small grammar over a, b, c and A, in Perl's syntax as
    both engines read it (no POSIX classes, which re lacks)."""

    def __init__(self, seed):
        self.random = random.Random(seed)

    def chance(self, percent):
        return self.random.randrange(100) < percent

    def pattern(self):
        self.opened, self.closed = 0, []
        return ("^" if self.chance(10) else "") + self.alternation(0) + ("$" if self.chance(10) else "")

    def alternation(self, depth):
        text = self.sequence(depth)
        while self.chance(25 if depth == 0 else 35):
            text += "|" + self.sequence(depth)
        return text

    def sequence(self, depth):
        return "".join(self.piece(depth) for _ in range(self.random.randrange(4)))

    def piece(self, depth):
        text = self.atom(depth)
        if self.chance(35):
            text += self.random.choice(["*", "+", "?", "{2}", "{1,2}", "{0,1}", "{2,}", "*?",
                                        "+?", "??", "{1,2}?"])
        return text

    def atom(self, depth):
        kind = self.random.randrange(100 if depth < 2 else 70)
        if kind < 42:
            return self.random.choice("abcA")
        if kind < 47:
            return "."
        if kind < 56:
            return self.random.choice(["[ab]", "[^a]", "[a-b]", "[^bc]", "[]a]", "[A-b]"])
        if kind < 60:
            return self.random.choice([r"\w", r"\d", r"\W"])
        if kind < 66:
            # re, unlike Perl, refers to no group that is still open.
            return "\\%d" % self.random.choice(self.closed) if self.closed else "a"
        if kind < 67:
            return self.random.choice("^$")
        if kind < 70:
            return r"\x62"
        if kind >= 88:
            return self.random.choice(["(?:", "(?:", "(?=", "(?!"]) + self.alternation(depth + 1) + ")"
        self.opened += 1
        group = self.opened
        text = "(" + self.alternation(depth + 1) + ")"
        self.closed.append(group)
        return text


def random_texts(seed):
    rng = random.Random(seed)
    return [""] + ["".join(rng.choice(TEXT_BYTES) for _ in range(rng.randrange(9)))
                   for _ in range(TEXTS - 1)]


def spans(m, groups):
    return None if m is None else tuple(m.span(i) for i in range(groups + 1))


def at_end(found, text):
    """Whether a result is an empty match at the end of a non-empty text,
    or, for the translation, the empty match one byte before it (END)."""
    return found is not None and text and found[0][0] == found[0][1] >= len(text) - 1


def dialect_loop(theirs, text):
    """re's single searches, in the order the dialect's loop makes them,
    up to an END."""
    found, pos = [], 0
    while pos <= len(text):
        m = spans(theirs.search(text, pos), theirs.groups)
        if m is None or at_end(m, text):
            break
        found.append(m)
        if m[0][1] == len(text):
            break
        pos = m[0][1] if m[0][1] > m[0][0] else m[0][1] + 1
    return found


def empty_pass(got, wanted):
    """Whether two matches differ only in groups that re's is empty in, or
    that the translation's has unset (EMPTY PASS)."""
    return (got is not None and wanted is not None and got[0] == wanted[0] and
            all(g == w or w[0] == w[1] or g == (-1, -1) for g, w in zip(got, wanted)))


def compare(what, got, wanted, text):
    """None where equal, the name of the difference where the dialect's
    rules explain it, else the difference."""
    if what == "finditer":
        got = [m for m in got if not at_end(m, text)]  # each side up to its END
        if len(got) == len(wanted) and all(g == w or empty_pass(g, w) for g, w in zip(got, wanted)):
            return None if got == wanted else "EMPTY PASS"
        return (got, wanted)
    if got == wanted:
        return None
    if (got is None or at_end(got, text)) and (wanted is None or at_end(wanted, text)):
        return "END"
    if empty_pass(got, wanted):
        return "EMPTY PASS"
    return (got, wanted)


@pytest.mark.parametrize("flags", [0, patternre.IGNORECASE])
def test_perl_syntax_matches_as_re_does(flags):
    generator = PerlPatterns(20241221 + flags)
    texts = [t.encode("latin-1") for t in random_texts(7 + flags)]
    refused, compared, differences = set(), 0, []
    explained = {"END": 0, "EMPTY PASS": 0}
    seen = set()
    while len(seen) < PATTERNS:
        source = generator.pattern()
        if source in seen:
            continue
        seen.add(source)
        try:
            ours = patternre.compile(source.encode("latin-1"), flags, syntax="perl")
        except patternre.error as e:
            refused.add(f"{source}: {e}")
            continue
        theirs = re.compile(source.encode("latin-1"), re.IGNORECASE if flags else 0)
        assert ours.groups == theirs.groups, source
        compared += 1
        for text in texts:
            cases = [
                ("search", spans(ours.search(text), ours.groups),
                 spans(theirs.search(text), ours.groups)),
                ("match", spans(ours.match(text), ours.groups),
                 spans(theirs.match(text), ours.groups)),
                ("fullmatch", spans(ours.fullmatch(text), ours.groups),
                 spans(theirs.fullmatch(text), ours.groups)),
                ("finditer", [spans(m, ours.groups) for m in ours.finditer(text)],
                 dialect_loop(theirs, text)),
            ]
            for what, got, wanted in cases:
                outcome = compare(what, got, wanted, text)
                if isinstance(outcome, str):
                    explained[outcome] += 1
                elif outcome is not None:
                    differences.append(f"{what} {source!r} on {text!r}: {outcome[0]}, re "
                                       f"{outcome[1]}")
    summary = (f"{compared} of {len(seen)} patterns compared, {len(refused)} refused; results "
               f"that differ as the dialect does: {explained}")
    print(summary)
    assert not differences, summary + "\n" + "\n".join(differences[:30])
    # The comparison means something only if most patterns are accepted.
    assert compared >= PATTERNS // 2, summary + "\n" + "\n".join(sorted(refused)[:30])


@pytest.mark.xfail(strict=True, reason="the translation of a group in a counted repeat inside a "
                   "loop reports a copy that an earlier pass of the loop set")
def test_a_group_in_a_counted_repeat_inside_a_loop():
    source, text = rb"(?:(a){1,2}-)+", b"aa-a-"
    assert patternre.compile(source, syntax="perl").search(text).span(1) == \
        re.search(source, text).span(1) == (3, 4)


@pytest.mark.parametrize("syntax,source,text,expected", [
    ("basic", r"\(a\|b\)\+c\{2\}", "xabacc", ((1, 6), (3, 4))),
    ("extended", r"(a|b)+c{2}", "xabacc", ((1, 6), (3, 4))),
    ("perl", r"(?i)(?:x(\d+))", "X12", ((0, 3), (1, 3))),
])
def test_syntaxes(syntax, source, text, expected):
    compiled = patternre.compile(source, syntax=syntax)
    m = compiled.search(text)
    assert tuple(m.span(i) for i in range(m.re.groups + 1)) == expected
    restored = pickle.loads(pickle.dumps(compiled))
    assert restored.syntax == syntax and restored.search(text).span(1) == expected[1]


def test_what_the_dialect_cannot_say_is_an_error():
    with pytest.raises(patternre.error) as caught:
        patternre.compile(r"ab\b", syntax="perl")
    assert caught.value.pos == 2
    assert caught.value.msg == "word edges have no form in the dialect"
