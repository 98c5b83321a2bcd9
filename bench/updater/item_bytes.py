#!/usr/bin/env python3
"""Writes the raw (compressed) bytes of every item of a "UPK1" archive,
one after another, to standard output: the input of `bzip2 -dc`.

  item_bytes.py ARCHIVE [SKIP_NAME]
"""

import struct
import sys


def main():
    skip = sys.argv[2].encode() if len(sys.argv) > 2 else None
    with open(sys.argv[1], 'rb') as f:
        data = f.read()
    if data[:4] != b'UPK1':
        sys.exit('not an archive')
    (index_offset,) = struct.unpack('>I', data[4:8])
    (index_size,) = struct.unpack('>I', data[index_offset:index_offset + 4])
    pos = index_offset + 4
    end = pos + index_size
    out = sys.stdout.buffer
    while pos < end:
        offset, length, _flags = struct.unpack('>III', data[pos:pos + 12])
        nul = data.index(b'\0', pos + 12)
        name = data[pos + 12:nul]
        pos = nul + 1
        if name != skip:
            out.write(data[offset:offset + length])


if __name__ == '__main__':
    main()
