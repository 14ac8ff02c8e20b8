#!/usr/bin/python3
"""Writes a small DNG (uncompressed CFA sensor data in a sub-IFD, a preview in IFD 0) for the
camera raw tests and benchmarks. Standard library only.

    make-dng.py OUT --width W --height H [--bits 12|16] [--cfa RGGB|BGGR|GRBG|GBRG]
                [--orientation N] [--preview none|rgb|JPEGFILE] [--make M --model M] [--no-raw]

The sensor samples are a smooth gradient with a few edges, scaled to the white level (4095 for
12 bits, 65535 for 16; stored as 16-bit words either way). An RGB preview is 1/8 of the size.
With --no-raw the file holds IFD 0 (preview and DNG tags) and no sensor data.
"""
import argparse
import struct

TYPES = {"BYTE": 1, "ASCII": 2, "SHORT": 3, "LONG": 4, "RATIONAL": 5, "SRATIONAL": 10}
SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 10: 8}


class Ifd:
    def __init__(self):
        self.entries = []  # (tag, type, count, packed value bytes)

    def add(self, tag, kind, values):
        t = TYPES[kind]
        if kind == "ASCII":
            data = values.encode() + b"\0"
            count = len(data)
        elif kind in ("RATIONAL", "SRATIONAL"):
            fmt = "<" + ("II" if kind == "RATIONAL" else "ii") * len(values)
            flat = []
            for v in values:
                flat += [int(round(v * 10000)), 10000]
            data = struct.pack(fmt, *flat)
            count = len(values)
        else:
            fmt = {"BYTE": "B", "SHORT": "H", "LONG": "I"}[kind]
            data = struct.pack("<" + fmt * len(values), *values)
            count = len(values)
        self.entries.append([tag, t, count, data])


def build(ifds_and_data):
    """ifds_and_data: list of (Ifd, blob) pairs; tags 273/324 (offsets) and 330 (sub-IFDs) are
    patched once positions are known. Returns the file bytes."""
    out = bytearray(b"II*\0\0\0\0\0")
    # Lay out: blobs first, then IFDs with their out-of-line values.
    blob_at = []
    for _, blob in ifds_and_data:
        blob_at.append(len(out))
        out += blob
        if len(out) % 2:
            out += b"\0"
    ifd_at = []
    sizes = []
    pos = len(out)
    for ifd, _ in ifds_and_data:
        ifd.entries.sort(key=lambda e: e[0])
        size = 2 + 12 * len(ifd.entries) + 4
        extra = sum((len(e[3]) + 1) & ~1 for e in ifd.entries if len(e[3]) > 4)
        ifd_at.append(pos)
        sizes.append(size)
        pos += size + extra
    for n, (ifd, _) in enumerate(ifds_and_data):
        for e in ifd.entries:
            if e[0] in (273, 324):
                e[3] = struct.pack("<I", blob_at[n])
            if e[0] == 330:
                e[3] = struct.pack("<I", ifd_at[n + 1])
        body = bytearray(struct.pack("<H", len(ifd.entries)))
        extra = bytearray()
        extra_at = ifd_at[n] + sizes[n]
        for tag, t, count, data in ifd.entries:
            if len(data) <= 4:
                body += struct.pack("<HHI", tag, t, count) + data.ljust(4, b"\0")
            else:
                body += struct.pack("<HHII", tag, t, count, extra_at + len(extra))
                extra += data
                if len(extra) % 2:
                    extra += b"\0"
        body += struct.pack("<I", 0)
        out += body + extra
    struct.pack_into("<I", out, 4, ifd_at[0])
    return bytes(out)


def main():
    a = argparse.ArgumentParser()
    a.add_argument("out")
    a.add_argument("--width", type=int, default=64)
    a.add_argument("--height", type=int, default=48)
    a.add_argument("--bits", type=int, default=16)
    a.add_argument("--cfa", default="RGGB")
    a.add_argument("--orientation", type=int, default=1)
    a.add_argument("--preview", default="rgb")
    a.add_argument("--make", default="Kestrane")
    a.add_argument("--model", default="Test Camera")
    a.add_argument("--no-raw", action="store_true")
    o = a.parse_args()
    w, h = o.width, o.height
    white = 4095 if o.bits == 12 else 65535
    colour = {"R": 0, "G": 1, "B": 2}
    pattern = [colour[c] for c in o.cfa]
    gain = (0.45, 0.8, 0.6)
    # One row at a time through a comprehension (the benchmark's 24-megapixel file takes seconds,
    # not minutes); the terms are the same products and sums for every sample.
    across = [(x / w) * 0.7 for x in range(w)]
    rows = []
    for y in range(h):
        down = (y / h) * 0.3
        gains = [gain[pattern[(y % 2) * 2 + (x % 2)]] for x in range(2)]
        odd = [(x // 16 + y // 16) % 2 for x in range(0, w, 16)]
        mixed = [(a + down) * 0.5 + 0.2 if odd[x >> 4] else a + down for x, a in enumerate(across)]
        scaled = [v * gains[x & 1] + 0.05 for x, v in enumerate(mixed)]
        rows.append(struct.pack("<%dH" % w, *[int((t if t < 1.0 else 1.0) * white) for t in scaled]))
    raw = b"".join(rows)

    main_ifd = Ifd()
    main_ifd.add(254, "LONG", [1])
    if o.preview == "rgb":
        pw, ph = max(1, w // 8), max(1, h // 8)
        preview = bytes((x * 255 // pw) if k == 0 else (y * 255 // ph) if k == 1 else 128
                        for y in range(ph) for x in range(pw) for k in range(3))
        add_preview(main_ifd, pw, ph, 1, 2, len(preview))
    elif o.preview != "none":
        preview = open(o.preview, "rb").read()
        jw, jh = jpeg_size(preview)
        add_preview(main_ifd, jw, jh, 7, 6, len(preview))
    else:
        preview = b""
    main_ifd.add(271, "ASCII", o.make)
    main_ifd.add(272, "ASCII", o.model)
    main_ifd.add(274, "SHORT", [o.orientation])
    if not o.no_raw:
        main_ifd.add(330, "LONG", [0])
    main_ifd.add(50706, "BYTE", [1, 4, 0, 0])
    main_ifd.add(50707, "BYTE", [1, 1, 0, 0])
    main_ifd.add(50708, "ASCII", o.make + " " + o.model)
    main_ifd.add(50721, "SRATIONAL", [1.0, -0.3, -0.1, -0.4, 1.3, 0.1, -0.05, 0.2, 0.6])
    main_ifd.add(50778, "SHORT", [21])
    main_ifd.add(50728, "RATIONAL", [0.5, 1.0, 0.7])

    raw_ifd = Ifd()
    raw_ifd.add(254, "LONG", [0])
    raw_ifd.add(256, "LONG", [w])
    raw_ifd.add(257, "LONG", [h])
    raw_ifd.add(258, "SHORT", [16])
    raw_ifd.add(259, "SHORT", [1])
    raw_ifd.add(262, "SHORT", [32803])
    raw_ifd.add(273, "LONG", [0])
    raw_ifd.add(277, "SHORT", [1])
    raw_ifd.add(278, "LONG", [h])
    raw_ifd.add(279, "LONG", [len(raw)])
    raw_ifd.add(284, "SHORT", [1])
    raw_ifd.add(33421, "SHORT", [2, 2])
    raw_ifd.add(33422, "BYTE", pattern)
    raw_ifd.add(50717, "LONG", [white])

    ifds = [(main_ifd, preview)] if o.no_raw else [(main_ifd, preview), (raw_ifd, raw)]
    open(o.out, "wb").write(build(ifds))


def add_preview(ifd, width, height, compression, photometric, length):
    """The picture tags of an 8-bit RGB preview (uncompressed RGB, or JPEG as YCbCr) in one strip."""
    ifd.add(256, "LONG", [width])
    ifd.add(257, "LONG", [height])
    ifd.add(258, "SHORT", [8, 8, 8])
    ifd.add(259, "SHORT", [compression])
    ifd.add(262, "SHORT", [photometric])
    ifd.add(273, "LONG", [0])
    ifd.add(277, "SHORT", [3])
    ifd.add(278, "LONG", [height])
    ifd.add(279, "LONG", [length])
    ifd.add(284, "SHORT", [1])


def jpeg_size(data):
    i = 2
    while i + 9 < len(data):
        if data[i] != 0xFF:
            i += 1
            continue
        m = data[i + 1]
        seg = struct.unpack(">H", data[i + 2:i + 4])[0]
        if m in (0xC0, 0xC1, 0xC2):
            h, w = struct.unpack(">HH", data[i + 5:i + 9])
            return w, h
        i += 2 + seg
    raise SystemExit("no frame in the JPEG preview")


if __name__ == "__main__":
    main()
