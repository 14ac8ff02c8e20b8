#!/usr/bin/python3
"""Writes WPG test drawings in the documented record layouts (WPG1 and WPG2).

Usage: make_wpg.py OUTDIR [--big N]
Writes figures1.wpg (WPG1), figures2.wpg (WPG2 16-bit), figures2x.wpg (WPG2 32-bit with a
transform), gradient2.wpg (WPG2 gradients), text2.wpg (a text block) and, with --big, big2.wpg
of N polylines.
"""
import struct
import sys
from pathlib import Path


def varlen(n):
    if n < 0xFF:
        return bytes([n])
    if n < 0x8000:
        return b"\xff" + struct.pack("<H", n)
    return b"\xff" + struct.pack("<HH", 0x8000 | (n >> 16), n & 0xFFFF)


def header(version):
    # 0xFF "WPC", first record at 16, product 1, file type 22, major version, minor 0.
    return b"\xffWPC" + struct.pack("<I", 16) + bytes([1, 22, version, 0]) + b"\0" * 4


def wpg1(records):
    out = header(1)
    for rtype, data in records:
        out += bytes([rtype]) + varlen(len(data)) + data
    return out


def wpg2(records):
    out = header(2)
    for rtype, data in records:
        out += bytes([0x0F if rtype != 1 else 0x0F, rtype]) + b"\0" + varlen(len(data)) + data
    return out


def s16(*v):
    return struct.pack("<%dh" % len(v), *v)


def u16(*v):
    return struct.pack("<%dH" % len(v), *v)


def fixed(v):
    return struct.pack("<i", int(round(v * 65536)))


def start2(x1, y1, x2, y2, precision=0):
    if precision == 0:
        return (1, u16(1200, 1200) + bytes([0]) + s16(x1, y1, x2, y2))
    return (1, u16(1200, 1200) + bytes([1]) + b"".join(struct.pack("<I", v << 16) for v in (x1, y1, x2, y2)))


def obj(flags_b, flags_a=0, transform=None):
    data = bytes([flags_a, flags_b])
    if transform is not None:
        data += b"".join(fixed(t) for t in transform)
    return data


FILLED, CLOSED, FRAMED = 0x20, 0x40, 0x80


def figures1():
    return wpg1([
        (15, bytes([1, 0]) + u16(1000, 1000)),
        (2, bytes([1, 12]) + u16(1)),            # solid red line
        (5, u16(100, 100, 900, 100)),
        (1, bytes([1, 9])),                      # solid blue fill
        (8, u16(4) + s16(100, 200, 400, 200, 400, 500, 100, 500)),
        (1, bytes([1, 2])),                      # solid green
        (2, bytes([1, 0]) + u16(1)),
        (9, u16(700, 350, 150, 150, 0, 0, 360, 1)),
        (1, bytes([0, 0])),                      # hollow
        (6, u16(3) + s16(500, 600, 700, 900, 900, 600)),
        (16, b""),
    ])


def figures2(precision=0, transform=None):
    def pt(*v):
        if precision == 0:
            return s16(*v)
        return b"".join(struct.pack("<I", (x & 0xFFFF) << 16) for x in v)
    a = 0x08 if transform else 0
    t = transform[:2] if transform else None
    return wpg2([
        start2(0, 0, 1000, 1000, precision),
        (0x25, bytes([0, 0, 0, 0])),
        (0x2B, s16(8)),
        (0x31, bytes([0, 255, 0, 0, 0])),                       # red fore colour
        (0x18, obj(FILLED | CLOSED | FRAMED, a, t) + pt(100, 600, 450, 900) + u16(0, 0)),
        (0x31, bytes([0, 0, 0, 255, 0])),                       # blue
        (0x15, obj(FILLED | CLOSED | FRAMED, a, t) + u16(3) + pt(550, 600, 900, 600, 725, 900)),
        (0x19, obj(FILLED | CLOSED | FRAMED, a, t) + pt(275, 300, 150, 150, 150, 0, 150, 0) + u16(0)),
        (0x15, obj(0, a, t) + u16(4) + pt(550, 100, 700, 400, 800, 100, 900, 400)),
        (0x17, obj(CLOSED | FRAMED, a, t) + u16(3) +
         pt(500, 300, 500, 250, 550, 200, 600, 150, 650, 150, 700, 200, 700, 300, 650, 350, 600, 350)),
        (2, b""),
    ])


def gradient2():
    return wpg2([
        start2(0, 0, 1000, 500),
        (0x25, bytes([0, 0, 0, 0])),
        (0x31, bytes([1]) + u16(2) + bytes([0, 0, 0, 0, 255, 255, 255, 0])),
        (0x2F, fixed(90) + u16(32767, 32767)),
        (0x18, obj(FILLED | CLOSED) + s16(0, 0, 480, 500) + u16(0, 0)),
        (0x31, bytes([2]) + u16(2) + bytes([0, 0, 0, 0, 255, 255, 255, 0])),
        (0x19, obj(FILLED | CLOSED) + s16(750, 250, 240, 240, 240, 0, 240, 0) + u16(0)),
        (2, b""),
    ])


def text2():
    # A text block over the upper half, then the characters: a font size function of 24 points.
    size = b"\xd4\x1b" + u16(12) + b"\0" * 6 + u16(24 * 50) + b"\xd4"
    return wpg2([
        start2(0, 0, 1000, 500),
        (0x1D, obj(0) + s16(50, 250, 950, 450) + u16(0, 0)),
        (0x0F, size + b"Hello drawing"),
        (2, b""),
    ])


def big2(n):
    recs = [start2(0, 0, 10000, 10000), (0x25, bytes([0, 0, 128, 0]))]
    for i in range(n):
        x = (i * 37) % 9000
        y = (i * 91) % 9000
        recs.append((0x15, obj(0) + u16(4) + s16(x, y, x + 500, y + 200, x + 300, y + 900, x + 900, y + 700)))
    recs.append((2, b""))
    return wpg2(recs)


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    (out / "figures1.wpg").write_bytes(figures1())
    (out / "figures2.wpg").write_bytes(figures2())
    (out / "figures2x.wpg").write_bytes(figures2(1, [0.5, 0.5, 0, 0]))
    (out / "gradient2.wpg").write_bytes(gradient2())
    (out / "text2.wpg").write_bytes(text2())
    if "--big" in sys.argv:
        (out / "big2.wpg").write_bytes(big2(int(sys.argv[sys.argv.index("--big") + 1])))


if __name__ == "__main__":
    main()
