#!/usr/bin/env python3
"""Independent writer and reader of the system file and of save files.

usage: savefile.py write LAYOUT.json OUT      write the file the layout describes
       savefile.py check LAYOUT.json FILE     read FILE and compare it with the layout
       savefile.py dump FILE                print what FILE holds (JSON)

LAYOUT is {"kind": "system", "registry": {index: hash}, "values": [V]} or
{"kind": "save", "title": HEX, "depth": D, "thumbnail": null | {"w", "h", "pixels": HEX},
 "frames": [F], "audio": HEX, "console_open": N, "backlog": HEX,
 "globals": [V], "thread": [V], "stack": [V]}.
V = {"key": K, "type": "int"|"float", "value": U32}
  | {"key": K, "type": "str", "id": ID, "text": HEX}
  | {"key": K, "type": "iarr"|"farr", "id": ID, "dims": [d3, d2, d1], "data": [U32]}
  | {"key": K, "type": "sarr", "id": ID, "dims": [...], "elems": [null | {"id": ID, "text": HEX}]}
Objects of the same ID are one object: it is written once, at its first use.
The writer follows the emit order of the format: a record at its object's
first use, and a string array's element strings not written before right
behind the array. check exits 0 and prints "ok", or prints the first
difference and exits 1.
"""
import json
import struct
import sys

SYS_MAGIC = b"SorvekSysV1.100\0"
SAV_MAGIC = b"SorvekSavV1.104\0"
TYPES = {"int": 0, "float": 1, "str": 2, "iarr": 3, "farr": 4, "sarr": 5}
NAMES = {v: k for k, v in TYPES.items()}


class Blob:
    def __init__(self):
        self.data = bytearray()
        self.offsets = {}  # id -> offset

    def string(self, ident, text):
        if ident in self.offsets:
            return self.offsets[ident]
        off = len(self.data)
        self.offsets[ident] = off
        self.data += struct.pack("<iii", 1, off, len(text) + 1) + text + b"\0"
        return off

    def value(self, v):
        t = v["type"]
        ident = v["id"]
        if ident in self.offsets:
            return self.offsets[ident]
        if t == "str":
            return self.string(ident, bytes.fromhex(v["text"]))
        off = len(self.data)
        self.offsets[ident] = off
        d3, d2, d1 = v["dims"]
        if t in ("iarr", "farr"):
            self.data += struct.pack("<iiiii", 1, off, d3, d2, d1)
            self.data += struct.pack("<%dI" % len(v["data"]), *v["data"]) + struct.pack("<i", 0)
            return off
        elems = v["elems"]
        nxt = off + 24 + 4 * len(elems)
        offs, behind = [], []
        for e in elems:
            if e is None:
                offs.append(-1)
            elif e["id"] in self.offsets:
                offs.append(self.offsets[e["id"]])
            else:
                text = bytes.fromhex(e["text"])
                self.offsets[e["id"]] = nxt
                offs.append(nxt)
                behind.append((nxt, text))
                nxt += 12 + len(text) + 1
        self.data += struct.pack("<iiiiii", 1, off, d3, d2, d1, 0)
        self.data += struct.pack("<%di" % len(offs), *offs)
        for o, text in behind:
            assert o == len(self.data)
            self.data += struct.pack("<iii", 1, o, len(text) + 1) + text + b"\0"
        return off


def records(values, blob, scope):
    out = bytearray()
    for v in values:
        t = TYPES[v["type"]]
        if t <= 1:
            out += struct.pack("<IIiI", v["key"], t, scope, v["value"])
        else:
            out += struct.pack("<IIiI", v["key"], t, blob.value(v), 0)
    return out


def write(layout):
    blob = Blob()
    if layout["kind"] == "system":
        recs = records(layout["values"], blob, 0)
        registry = [0] * 10000
        for k, h in layout.get("registry", {}).items():
            registry[int(k)] = h
        return SYS_MAGIC + struct.pack("<ii", len(layout["values"]), len(blob.data)) + \
            struct.pack("<10000I", *registry) + recs + blob.data
    recs = bytearray()
    for name, scope in (("globals", 1), ("thread", 2), ("stack", 3)):
        recs += records(layout[name], blob, scope)
    thumb = layout.get("thumbnail")
    w, h = (thumb["w"], thumb["h"]) if thumb else (0, 0)
    title = bytes.fromhex(layout["title"])[:511].ljust(512, b"\0")
    head = SAV_MAGIC + title + struct.pack("<iiiiiii", layout["depth"], w, h, len(layout["globals"]),
                                           len(layout["thread"]), len(layout["stack"]), len(blob.data))
    head += bytes.fromhex(layout["audio"]).ljust(1776, b"\0") + struct.pack("<i", layout["console_open"])
    head += bytes.fromhex(layout["backlog"]).ljust(40000, b"\0")
    assert len(head) == 42336
    body = bytes.fromhex(thumb["pixels"]) if thumb and w else b""
    for f in layout["frames"]:
        body += f["object"].encode("latin-1").ljust(128, b"\0")[:128]
        body += struct.pack("<10i", *(f[k] for k in FRAME_FIELDS))
    return head + body + recs + blob.data


FRAME_FIELDS = ("ip", "base", "sp", "discard", "line", "a", "b", "c", "resume", "exit")


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise ValueError("short file at %d (+%d)" % (self.pos, n))
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def i32(self, n=1):
        v = struct.unpack("<%di" % n, self.take(4 * n))
        return v if n > 1 else v[0]


def read_string(blob, off):
    if off < 0 or off + 12 > len(blob):
        raise ValueError("string offset %d outside the blob" % off)
    refs, own, length = struct.unpack_from("<iii", blob, off)
    if own != off or refs != 1:
        raise ValueError("string record at %d: refs %d own %d" % (off, refs, own))
    text = blob[off + 12:off + 12 + length]
    if length < 1 or len(text) != length or text[-1] != 0:
        raise ValueError("string record at %d: bad length %d" % (off, length))
    return text[:-1]


def read_value(rec, blob, scope):
    key, t, third, fourth = struct.unpack("<IIiI", rec)
    if t > 5:
        raise ValueError("type %d" % t)
    v = {"key": key, "type": NAMES[t]}
    if t <= 1:
        if third != scope:
            raise ValueError("key %d: scope word %d, expected %d" % (key, third, scope))
        v["value"] = fourth
        return v
    if fourth != 0:
        raise ValueError("key %d: stale word %d" % (key, fourth))
    v["offset"] = third
    if t == 2:
        v["text"] = read_string(blob, third).hex()
        return v
    refs, own, d3, d2, d1 = struct.unpack_from("<iiiii", blob, third)
    if refs != 1 or own != third:
        raise ValueError("array record at %d: refs %d own %d" % (third, refs, own))
    n = d3 * d2 * d1
    v["dims"] = [d3, d2, d1]
    if t in (3, 4):
        v["data"] = list(struct.unpack_from("<%dI" % n, blob, third + 20))
        if struct.unpack_from("<i", blob, third + 20 + 4 * n)[0] != 0:
            raise ValueError("array record at %d: reserved word" % third)
        return v
    if struct.unpack_from("<i", blob, third + 20)[0] != 0:
        raise ValueError("string array at %d: reserved word" % third)
    elems = []
    for e in struct.unpack_from("<%di" % n, blob, third + 24):
        elems.append(None if e == -1 else {"offset": e, "text": read_string(blob, e).hex()})
    v["elems"] = elems
    return v


def read(data):
    r = Reader(data)
    magic = r.take(16)
    if magic == SYS_MAGIC:
        n, b = r.i32(2)
        registry = struct.unpack("<10000I", r.take(40000))
        recs = [r.take(16) for _ in range(n)]
        blob = r.take(b)
        if r.pos != len(data):
            raise ValueError("%d bytes after the blob" % (len(data) - r.pos))
        return {"kind": "system", "registry": {str(i): h for i, h in enumerate(registry) if h},
                "values": [read_value(x, blob, 0) for x in recs]}
    if magic != SAV_MAGIC:
        raise ValueError("magic %r" % magic)
    out = {"kind": "save", "title": r.take(512).split(b"\0")[0].hex()}
    depth, w, h, g, t, s, b = r.i32(7)
    out["depth"] = depth
    out["audio"] = r.take(1776).hex()
    out["console_open"] = r.i32()
    out["backlog"] = r.take(40000).hex()
    out["thumbnail"] = {"w": w, "h": h, "pixels": r.take(w * h * 3).hex()} if w else None
    frames = []
    for _ in range(depth + 1):
        f = {"object": r.take(128).split(b"\0")[0].decode("latin-1")}
        f.update(zip(FRAME_FIELDS, r.i32(10)))
        frames.append(f)
    out["frames"] = frames
    recs = [[r.take(16) for _ in range(c)] for c in (g, t, s)]
    blob = r.take(b)
    if r.pos != len(data):
        raise ValueError("%d bytes after the blob" % (len(data) - r.pos))
    for (name, scope), rs in zip((("globals", 1), ("thread", 2), ("stack", 3)), recs):
        out[name] = [read_value(x, blob, scope) for x in rs]
    return out


def compare(layout, got):
    """Values equal; equal ids exactly where offsets are equal."""
    def fail(msg):
        print(msg)
        sys.exit(1)

    ids = {}   # id -> offset
    offs = {}  # offset -> id

    def same_object(ident, off, where):
        if ident in ids and ids[ident] != off:
            fail("%s: id %s at offsets %d and %d" % (where, ident, ids[ident], off))
        if off in offs and offs[off] != ident:
            fail("%s: offset %d holds ids %s and %s" % (where, off, offs[off], ident))
        ids[ident] = off
        offs[off] = ident

    def values(a, b, where):
        if len(a) != len(b):
            fail("%s: %d values, expected %d" % (where, len(b), len(a)))
        for i, (x, y) in enumerate(zip(a, b)):
            w = "%s[%d]" % (where, i)
            for k in ("key", "type", "value", "text", "dims", "data"):
                if k in x and x[k] != y.get(k):
                    fail("%s: %s is %r, expected %r" % (w, k, y.get(k), x[k]))
            if x["type"] in ("int", "float"):
                continue
            same_object(x["id"], y["offset"], w)
            if x["type"] == "sarr":
                if len(x["elems"]) != len(y["elems"]):
                    fail("%s: element count" % w)
                for j, (e, f) in enumerate(zip(x["elems"], y["elems"])):
                    if (e is None) != (f is None):
                        fail("%s element %d: null or not" % (w, j))
                    if e is not None:
                        if e["text"] != f["text"]:
                            fail("%s element %d: text %s, expected %s" % (w, j, f["text"], e["text"]))
                        same_object(e["id"], f["offset"], "%s element %d" % (w, j))

    if layout["kind"] != got["kind"]:
        fail("kind %s, expected %s" % (got["kind"], layout["kind"]))
    if layout["kind"] == "system":
        if {str(k): v for k, v in layout.get("registry", {}).items()} != got["registry"]:
            fail("registry differs")
        values(layout["values"], got["values"], "values")
        return
    for k in ("title", "depth", "console_open", "frames"):
        if layout[k] != got[k]:
            fail("%s is %r, expected %r" % (k, got[k], layout[k]))
    for k, size in (("audio", 1776), ("backlog", 40000)):
        if bytes.fromhex(layout[k]).ljust(size, b"\0") != bytes.fromhex(got[k]):
            fail("%s differs" % k)
    st, gt = layout.get("thumbnail"), got["thumbnail"]
    if (st and st["w"]) != (gt and gt["w"]) or (st and st["w"] and st != gt):
        fail("thumbnail differs")
    for name in ("globals", "thread", "stack"):
        values(layout[name], got[name], name)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "write":
        layout = json.load(open(sys.argv[2]))
        open(sys.argv[3], "wb").write(write(layout))
        return
    if len(sys.argv) == 4 and sys.argv[1] == "check":
        layout = json.load(open(sys.argv[2]))
        try:
            got = read(open(sys.argv[3], "rb").read())
        except (ValueError, struct.error) as e:
            print("unreadable: %s" % e)
            sys.exit(1)
        compare(layout, got)
        print("ok")
        return
    if len(sys.argv) == 3 and sys.argv[1] == "dump":
        print(json.dumps(read(open(sys.argv[2], "rb").read())))
        return
    print(__doc__)
    sys.exit(2)


if __name__ == "__main__":
    main()
