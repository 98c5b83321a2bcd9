#!/usr/bin/env python3
"""Writes the word table of test_textrun_perf (textrun_perf_table.cpp).

Shape of the table (checked again by textrun_perf_table_test):
- 29,264 entries of (family list, word), then one entry of two nulls;
- 94 different family lists; the six most frequent are "Verdana,serif"
  (4,956 entries), "serif" (3,521), "sans-serif" (1,953), "monospace"
  (1,910), "arial,serif" (1,252) and "Lucida Grande" (1,158);
- 2,001 stretches of consecutive entries with one family list (no two
  neighbouring stretches share a list), the longest 1,400 entries, the
  median stretch 4 entries, so that half of them hold 4 entries or fewer;
- words drawn from a real word list (Debian's wamerican), about 2% of them
  with letters outside ASCII, all passed through one letter substitution.

The output depends only on the seed file and the word list; the word list's
SHA-256 is written into the table so that a check can tell whether
regenerating must give the same bytes.

Usage: generate_textrun_perf_table.py SEED_FILE OUTPUT [WORD_LIST]
"""

import hashlib
import random
import sys
import unicodedata

ENTRIES = 29264
STRETCHES = 2001
LONGEST = 1400
MEDIAN = 4
NON_ASCII_SHARE = 0.02

FIXED_COUNTS = [
    ("Verdana,serif", 4956),
    ("serif", 3521),
    ("sans-serif", 1953),
    ("monospace", 1910),
    ("arial,serif", 1252),
    ("Lucida Grande", 1158),
]

# The other 88 lists, as pages name them: names that resolve and names that
# do not, generic names, quoting, blanks and letter case all vary.
OTHER_LISTS = [
    "Times New Roman", "times new roman,serif", "Arial", "Arial,Helvetica,sans-serif",
    "arial,helvetica,sans-serif", "Verdana,Arial,Helvetica,sans-serif", "verdana,sans-serif",
    "Verdana", "Georgia,serif", "Georgia,Times New Roman,serif", "Tahoma,sans-serif",
    "Trebuchet MS,sans-serif", "Courier New,monospace", "courier,monospace",
    "Lucida Grande,Verdana,sans-serif", "Helvetica", "Helvetica Neue,Helvetica,Arial,sans-serif",
    "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono,monospace", "Lohit Devanagari,sans-serif",
    "Lohit Malayalam", "Geneva,sans-serif", "Geneva, MS Sans Serif, Helvetica,serif", "cursive",
    "fantasy", "Comic Sans MS,cursive", "Impact,fantasy", "Palatino,serif",
    "Book Antiqua,Palatino,serif", "Garamond,serif", "Century Gothic,sans-serif",
    "Lucida Console,monospace", "Monaco,monospace", "Andale Mono,monospace", "Optima,sans-serif",
    "Gill Sans,sans-serif", "Futura,sans-serif", "Baskerville,serif", "Didot,serif",
    "Cochin,serif", "Hoefler Text,serif", "American Typewriter,serif", "Marker Felt,fantasy",
    "Zapfino,cursive", "Osaka,sans-serif", "MS Gothic,monospace", "Segoe UI,sans-serif",
    "Calibri,sans-serif", "Cambria,serif", "Candara,sans-serif", "Consolas,monospace",
    "Constantia,serif", "Corbel,sans-serif", "Franklin Gothic Medium,sans-serif",
    "Arial Black,sans-serif", "Arial Narrow,sans-serif", "Bookman Old Style,serif",
    "Lucida Sans Unicode,sans-serif", "Palatino Linotype,serif", "MS Serif,serif",
    "MS Sans Serif,sans-serif", "Symbol", "sans-serif,serif", "serif,sans-serif",
    "monospace,serif", "Bitstream Vera Sans,sans-serif", "Liberation Sans,sans-serif",
    "Liberation Serif,serif", "Liberation Mono,monospace", "Nimbus Sans L,sans-serif",
    "FreeSans,sans-serif", "FreeSerif,serif", "Lucida Grande,sans-serif", "lucida grande,serif",
    "VERDANA,serif", "Verdana,Serif", "Verdana, serif", "\"Times New Roman\",serif",
    "'Trebuchet MS',sans-serif", "Arial Unicode MS,sans-serif", "Mangal,sans-serif", "Kartika",
    "AlBayan,serif", "DevanagariMT,serif", "Hiragino Kaku Gothic Pro,sans-serif",
    "Apple Symbols", "Skia,sans-serif",
]


def other_counts(rng):
    """Zipf-like counts for the other lists: below the sixth list, at least
    one each, summing to what the six leave."""
    total = ENTRIES - sum(c for _, c in FIXED_COUNTS)
    ceiling = FIXED_COUNTS[-1][1] - 1
    weights = [1.0 / (k + 3) ** 1.1 * rng.uniform(0.8, 1.2) for k in range(len(OTHER_LISTS))]
    scale = total / sum(weights)
    counts = [max(1, min(ceiling, int(w * scale))) for w in weights]
    k = 0
    while sum(counts) != total:
        step = 1 if sum(counts) < total else -1
        i = k % len(counts)
        if 1 <= counts[i] + step <= ceiling:
            counts[i] += step
        k += 1
    return counts


def stretch_counts(counts):
    """Stretches per list: about the 0.7th power of its entries, summing to
    STRETCHES, at least one and never more than its entries."""
    weights = [c ** 0.7 for c in counts]
    scale = STRETCHES / sum(weights)
    n = [max(1, min(c, round(w * scale))) for w, c in zip(weights, counts)]
    k = 0
    while sum(n) != STRETCHES:
        i = k % len(n)
        if sum(n) < STRETCHES and n[i] < counts[i] // 6:
            n[i] += 1
        elif sum(n) > STRETCHES and n[i] > 1:
            n[i] -= 1
        k += 1
    return n


def split(rng, count, pieces, fixed=None):
    """count entries cut into pieces: a share of short ones (1 to 4 entries),
    the rest long (5 to LONGEST - 1); fixed, when given, is one piece of
    exactly that length."""
    parts = []
    if fixed is not None:
        parts.append(fixed)
        count -= fixed
        pieces -= 1
    if pieces == 0:
        return parts
    longs = max(1, pieces - int(pieces * 0.56)) if pieces > 1 else 1
    shorts = pieces - longs
    short = [rng.randint(1, 4) for _ in range(shorts)]
    while count - sum(short) < 5 * longs and any(s > 1 for s in short):
        short[short.index(max(short))] -= 1
    rest = count - sum(short)
    if pieces == 1:
        return parts + [count]
    if rest < 5 * longs:
        raise ValueError("list too small for its stretches")
    weights = [rng.expovariate(1.0) for _ in range(longs)]
    spare = rest - 5 * longs
    longs_len = [5 + int(spare * w / sum(weights)) for w in weights]
    longs_len[0] += rest - sum(longs_len)
    # Keep every long piece below the one longest stretch.
    for i, v in enumerate(longs_len):
        while longs_len[i] > LONGEST - 1:
            j = min(range(longs), key=lambda x: longs_len[x])
            move = min(longs_len[i] - (LONGEST - 1), LONGEST - 1 - longs_len[j])
            longs_len[i] -= move
            longs_len[j] += move
    return parts + short + longs_len


def order(rng, stretches):
    """Arranges (list, length) stretches so that neighbours differ: at each
    step a random stretch of another list, weighted by what each list has
    left, unless one list must go now to stay placeable."""
    left = {}
    for name, length in stretches:
        left.setdefault(name, []).append(length)
    for lengths in left.values():
        rng.shuffle(lengths)
    result = []
    last = None
    remaining = len(stretches)
    while remaining:
        names = sorted(n for n in left if left[n] and n != last)
        biggest = max(names, key=lambda n: (len(left[n]), n))
        if 2 * len(left[biggest]) > remaining:
            pick = biggest
        else:
            pick = rng.choices(names, weights=[len(left[n]) for n in names])[0]
        result.append((pick, left[pick].pop()))
        last = pick
        remaining -= 1
    return result


def load_words(path):
    with open(path, "rb") as f:
        data = f.read()
    words = [w for w in data.decode("utf-8").split("\n") if w and "'" not in w]
    ascii_words = [w for w in words if w.isascii()]
    other = [w for w in words if not w.isascii()]
    return hashlib.sha256(data).hexdigest(), ascii_words, other


def substitution(rng, words):
    """One letter substitution: a shuffle of a-z applied to both cases, and a
    shuffle of the other lower-case (and upper-case) letters the words use."""
    table = {}
    letters = list("abcdefghijklmnopqrstuvwxyz")
    shuffled = letters[:]
    rng.shuffle(shuffled)
    for a, b in zip(letters, shuffled):
        table[a] = b
        table[a.upper()] = b.upper()
    extra = sorted({ch for w in words for ch in w if not ch.isascii()})
    for group in ([c for c in extra if c.islower()], [c for c in extra if not c.islower()]):
        shuffled = group[:]
        rng.shuffle(shuffled)
        table.update(zip(group, shuffled))
    return table


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main(argv):
    if len(argv) not in (3, 4):
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1]) as f:
        seed = int(f.read().strip())
    word_list = argv[3] if len(argv) == 4 else "/usr/share/dict/american-english"
    digest, ascii_words, other_words = load_words(word_list)
    rng = random.Random(seed)

    names = [n for n, _ in FIXED_COUNTS] + OTHER_LISTS
    assert len(set(names)) == 94, len(set(names))
    counts = [c for _, c in FIXED_COUNTS] + other_counts(rng)
    pieces = stretch_counts(counts)
    lengths_by_list = {}
    for i, (name, count, n) in enumerate(zip(names, counts, pieces)):
        lengths_by_list[name] = split(rng, count, n, LONGEST if i == 0 else None)
    lengths = sorted(l for ls in lengths_by_list.values() for l in ls)
    assert len(lengths) == STRETCHES and lengths[STRETCHES // 2] == MEDIAN, lengths[STRETCHES // 2]
    assert lengths[-1] == LONGEST and lengths[-2] < LONGEST
    stretches = order(rng, [(n, l) for n in names for l in lengths_by_list[n]])

    words = []
    for _ in range(ENTRIES):
        pool = other_words if rng.random() < NON_ASCII_SHARE else ascii_words
        words.append(unicodedata.normalize("NFC", rng.choice(pool)))
    table = substitution(rng, words)
    scrambled = ["".join(table.get(ch, ch) for ch in w) for w in words]

    index = {n: i for i, n in enumerate(names)}
    out = []
    out.append("// Generated by generate_textrun_perf_table.py; do not edit.\n")
    out.append("// Seed %d; word list SHA-256 %s\n" % (seed, digest))
    out.append("// (Debian's wamerican 2020.12.07-2 gives that digest).\n\n")
    out.append('#include "textrun_perf_table.h"\n\nnamespace {\n\n')
    for i, n in enumerate(names):
        out.append("const char kFamilies%d[] = %s;\n" % (i, c_string(n)))
    out.append("\n}  // namespace\n\nconst TestEntry testList[kTestListLength + 1] = {\n")
    w = 0
    for name, length in stretches:
        for _ in range(length):
            out.append("    {kFamilies%d, %s},\n" % (index[name], c_string(scrambled[w])))
            w += 1
    assert w == ENTRIES
    out.append("    {nullptr, nullptr},\n};\n")
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write("".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
