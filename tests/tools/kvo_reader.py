#!/usr/bin/env python3
"""Reads a .kvo header independently of the C++ code: kvo_reader.py FILE NAME...
Prints the header, then for each function row whether its key is the CRC-32
of the NAME given at the same position (UTF-8 on the command line, hashed as
CP932) and its offset."""
import struct
import sys
import zlib

data = open(sys.argv[1], 'rb').read()
magic = data[:16]
assert magic in (b'SorvekObjV1.000\0', b'SorvekObjX1.000\0'), magic
entry, lines, count = struct.unpack_from('<iIi', data, 16)
rows = [struct.unpack_from('<II', data, 28 + 8 * i) for i in range(count)]
(code_size,) = struct.unpack_from('<I', data, 28 + 8 * count)
print('entry %d lines %d count %d code %d' % (entry, lines, count, code_size))
for i, (key, offset) in enumerate(rows):
    want = zlib.crc32(sys.argv[2 + i].encode('cp932')) & 0xffffffff
    print('func %d %s offset %d' % (i, 'name-ok' if key == want else 'key-%08x' % key, offset))
