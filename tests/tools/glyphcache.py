#!/usr/bin/env python3
"""Independent glyph-cache file writer and reader for the cache's tests.

usage: glyphcache.py write OUT FACEHEX W4 H4 INDEX:ADVANCE:HEXBYTES...
       glyphcache.py read IN
The header sits at fixed offsets: face[260] at 0, width x 4 at 260, height x
4 at 264, u8 advances at 268, u32 offsets at 65804, capacity at 327948, used
at 327952, reserved at 327956, glyph data from 327960 (its first 4 bytes
belong to no glyph). "write" stores the glyphs in the order given; "read"
prints "face HEX W4 H4 USED" and one "INDEX ADVANCE OFFSET HEXBYTES" line
per glyph in index order.
"""
import struct
import sys

HEADER = 327960


def write(out, face_hex, w4, h4, glyphs):
    face = bytes.fromhex(face_hex)
    header = bytearray(HEADER)
    header[0:len(face)] = face
    struct.pack_into('<ii', header, 260, int(w4), int(h4))
    data = bytearray(4)
    for g in glyphs:
        index, advance, hexbytes = g.split(':')
        index, advance = int(index), int(advance)
        header[268 + index] = advance
        struct.pack_into('<I', header, 65804 + 4 * index, len(data))
        data += bytes.fromhex(hexbytes)
    struct.pack_into('<III', header, 327948, len(data) + 0x80000, len(data), 0xDEADBEEF)
    with open(out, 'wb') as f:
        f.write(header + data)


def read(path):
    with open(path, 'rb') as f:
        blob = f.read()
    face = blob[0:260].split(b'\0')[0]
    w4, h4 = struct.unpack_from('<ii', blob, 260)
    used = struct.unpack_from('<I', blob, 327952)[0]
    assert len(blob) == HEADER + used, 'file length %d, used %d' % (len(blob), used)
    rows = h4 // 4
    print('face %s %d %d %d' % (face.hex(), w4, h4, used))
    for index in range(65536):
        advance = blob[268 + index]
        offset = struct.unpack_from('<I', blob, 65804 + 4 * index)[0]
        if advance == 0 and offset == 0:
            continue
        start = HEADER + offset
        print('%d %d %d %s' % (index, advance, offset, blob[start:start + advance * rows].hex()))


if __name__ == '__main__':
    if sys.argv[1] == 'write':
        write(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6:])
    else:
        read(sys.argv[2])
