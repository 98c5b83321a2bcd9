#!/usr/bin/env python3
"""Generates an old and a new installation tree for the updater benchmark.

  make_trees.py OUT_DIR [TOTAL_MB] [FILES]

OUT_DIR/old and OUT_DIR/new get FILES files (about TOTAL_MB megabytes in
all) of mixed sizes and compressibility, in nested folders. Most files of
the new tree also exist in the old one with other content; some are new.
The output is the same for each run (fixed seed).
"""

import os
import random
import sys


def text_pool(rng, size):
    words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 9)))
             for _ in range(3000)]
    out = []
    length = 0
    while length < size:
        line = ' '.join(rng.choice(words) for _ in range(rng.randint(4, 14))) + '\n'
        out.append(line)
        length += len(line)
    return ''.join(out).encode()[:size]


def content(rng, kind, size, pool):
    if kind == 'random':        # incompressible (already compressed media)
        return rng.randbytes(size)
    if kind == 'text':          # compresses well
        start = rng.randrange(0, len(pool) - size) if size < len(pool) else 0
        return (pool * (size // len(pool) + 1))[start:start + size]
    if kind == 'sparse':        # compresses very well
        data = bytearray(size)
        for _ in range(size // 512):
            data[rng.randrange(size)] = rng.randrange(256)
        return bytes(data)
    # 'binary': code-like, half structured, half noise
    half = size // 2
    return (pool[:half] if half <= len(pool) else pool * (half // len(pool) + 1))[:half] + \
        rng.randbytes(size - half)


def file_size(rng):
    r = rng.random()
    if r < 0.70:
        return rng.randint(1_000, 40_000)
    if r < 0.95:
        return rng.randint(40_000, 400_000)
    return rng.randint(1_000_000, 5_000_000)


def main():
    out = sys.argv[1]
    total = int(sys.argv[2]) * 1_000_000 if len(sys.argv) > 2 else 200_000_000
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    rng = random.Random(20261221)
    pool = text_pool(rng, 4_000_000)
    sizes = [file_size(rng) for _ in range(count)]
    scale = total / sum(sizes)
    sizes = [max(1, int(s * scale)) for s in sizes]
    kinds = ['text', 'random', 'binary', 'sparse']
    weights = [0.4, 0.25, 0.25, 0.1]
    for i, size in enumerate(sizes):
        rel = os.path.join('d%02d' % (i % 40), 's%d' % (i % 7), 'file%04d.dat' % i)
        kind = rng.choices(kinds, weights)[0]
        new_data = content(rng, kind, size, pool)
        path = os.path.join(out, 'new', rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(new_data)
        if rng.random() < 0.9:   # in the old tree too, with older content
            old_data = bytearray(new_data)
            for _ in range(1 + size // 4096):
                old_data[rng.randrange(size)] ^= 0x5A
            path = os.path.join(out, 'old', rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'wb') as f:
                f.write(old_data)
    print('generated %d files, %.1f MB' % (count, sum(sizes) / 1e6))


if __name__ == '__main__':
    main()
