#!/usr/bin/env python3
"""Independent archive reader for the packer's tests.

usage: arcread.py ARCHIVE NAME=HEXDATA...
Checks the header, the sorted index and the exact end of the file, then looks
every NAME up by its key (zlib.crc32 for V1/V2, the 64-bit table CRC for V3)
and compares the member's bytes. NAME is given as hex of its CP932 bytes.
Prints "ok" and exits 0, or prints the first problem and exits 1.
"""
import struct
import sys
import zlib


def crc64(data):
    reg = (1 << 64) - 1
    for b in data:
        reg ^= b
        for _ in range(8):
            reg = (reg >> 1) ^ 0x42F0E1EBA9EA3693 if reg & 1 else reg >> 1
    return reg ^ ((1 << 64) - 1)


def lower_ascii(name):
    out = bytearray()
    i = 0
    while i < len(name):
        b = name[i]
        if (0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC) and i + 1 < len(name):
            out += name[i:i + 2]
            i += 2
            continue
        out.append(b + 32 if 0x41 <= b <= 0x5A else b)
        i += 1
    return bytes(out)


def main():
    data = open(sys.argv[1], 'rb').read()
    magic = data[:16]
    versions = {b'SorvekArcV%d.000\0' % v: v for v in (1, 2, 3)}
    if magic not in versions:
        return 'bad magic %r' % magic
    version = versions[magic]
    count = struct.unpack_from('<I', data, 16)[0]
    entries = []
    if version == 1:
        recs = [struct.unpack_from('<II', data, 28 + 8 * i) for i in range(count + 1)]
        entries = [(recs[i][0], recs[i][1], recs[i + 1][1] - recs[i][1]) for i in range(count)]
        end = recs[count][1]
    else:
        fmt, size = ('<III', 12) if version == 2 else ('<QII', 16)
        entries = [struct.unpack_from(fmt, data, 28 + size * i) for i in range(count)]
        end = max([o + s for _, o, s in entries], default=28)
    if end != len(data):
        return 'archive ends at %d, file is %d bytes' % (end, len(data))
    keys = [k for k, _, _ in entries]
    if keys != sorted(keys):
        return 'index not sorted'
    index = {k: (o, s) for k, o, s in entries}
    for arg in sys.argv[2:]:
        name_hex, want_hex = arg.split('=')
        key_name = lower_ascii(bytes.fromhex(name_hex))
        key = crc64(key_name) if version == 3 else zlib.crc32(key_name)
        if key not in index:
            return 'missing %r' % key_name
        o, s = index[key]
        if data[o:o + s] != bytes.fromhex(want_hex):
            return 'wrong data for %r' % key_name
    if len(sys.argv) - 2 != count:
        return 'archive has %d members, expected %d' % (count, len(sys.argv) - 2)
    print('ok')
    return None


if __name__ == '__main__':
    problem = main()
    if problem:
        print(problem)
        sys.exit(1)
