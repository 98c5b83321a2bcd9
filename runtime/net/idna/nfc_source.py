#!/usr/bin/env python3
"""Writes the canonical normalization data (NFC) in the input syntax of ICU's
gennorm2, from the Unicode Character Database of the system.

usage: nfc_source.py UNICODE_DATA_DIR OUTPUT

UNICODE_DATA_DIR holds UnicodeData.txt and CompositionExclusions.txt (Debian's
unicode-data package: /usr/share/unicode). Each combining class becomes
"XXXX:ccc"; each canonical decomposition "XXXX=..." when it composes back,
"XXXX>..." when it is excluded from composition (listed exclusions,
singletons and decompositions of or into a non-starter). Hangul syllables
are gennorm2's own.
"""
import sys


def read_exclusions(path):
    excluded = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#")[0].strip()
            if not line:
                continue
            if ".." in line:
                first, last = line.split("..")
                excluded.update(range(int(first, 16), int(last, 16) + 1))
            else:
                excluded.add(int(line, 16))
    return excluded


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: nfc_source.py UNICODE_DATA_DIR OUTPUT")
    data_dir, output = sys.argv[1], sys.argv[2]
    excluded = read_exclusions(data_dir + "/CompositionExclusions.txt")
    combining_class, decomposition = {}, {}
    with open(data_dir + "/UnicodeData.txt", encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            code_point = int(fields[0], 16)
            if fields[3] != "0":
                combining_class[code_point] = int(fields[3])
            if fields[5] and not fields[5].startswith("<"):
                decomposition[code_point] = [int(x, 16) for x in fields[5].split()]
    lines = ["%04X:%d" % item for item in sorted(combining_class.items())]
    for code_point, parts in sorted(decomposition.items()):
        one_way = (code_point in excluded or len(parts) == 1 or
                   combining_class.get(code_point, 0) != 0 or combining_class.get(parts[0], 0) != 0)
        lines.append("%04X%s%s" % (code_point, ">" if one_way else "=",
                                   " ".join("%04X" % part for part in parts)))
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
