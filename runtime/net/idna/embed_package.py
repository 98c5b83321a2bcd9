#!/usr/bin/env python3
"""Writes a C++ source that holds a file's bytes as one array.

usage: embed_package.py INPUT OUTPUT SYMBOL

The array is 16-byte aligned, as ICU asks of a data package that is handed
to it in memory.
"""
import sys


def main():
    if len(sys.argv) != 4:
        raise SystemExit("usage: embed_package.py INPUT OUTPUT SYMBOL")
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    symbol = sys.argv[3]
    rows = [",".join(str(b) for b in data[i:i + 24]) for i in range(0, len(data), 24)]
    with open(sys.argv[2], "w", encoding="ascii") as f:
        f.write("// Generated from %s; do not edit.\n" % sys.argv[1].rsplit("/", 1)[-1])
        f.write("#include <cstddef>\n\n")
        f.write("alignas(16) extern const unsigned char %s[] = {\n" % symbol)
        f.write(",\n".join(rows))
        f.write("};\nextern const std::size_t %sSize = sizeof(%s);\n" % (symbol, symbol))


if __name__ == "__main__":
    main()
