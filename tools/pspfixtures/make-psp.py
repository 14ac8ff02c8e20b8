#!/usr/bin/python3
"""Writes block-structured paint program files (".psp") for the reader's tests.

No Debian tool writes these files, so the tests describe a file as JSON on standard input and
this script lays it out byte by byte:

    make-psp.py OUT < description.json
    make-psp.py --many < list.json     (a list of descriptions, each with its "out" path)

Description (every key optional unless said):
    major        3, 4, 5, ... (default 5); 3 has initial-data lengths in the block headers,
                 4 and later start most chunks with their own 32-bit size
    width, height (required), depth 8 or 24, grey true/false
    compression  0 none, 1 run-length, 2 LZ77 (zlib)
    resolution, unit   a real number and 1 (per inch) or 2 (per centimetre)
    palette      [[r, g, b], ...]; written blue, green, red, 0
    creator      {"title": .., "artist": .., "copyright": .., "description": ..}
    tube         {"columns": .., "rows": .., "cells": .., "step": .., "placement": .., "selection": ..}
    layers       [{"name", "rect": [l, t, r, b], "opacity", "mode", "visible", "type",
                   "bitmaps", "channels": [{"bitmap": 0|1|2, "channel": 0-3, "bytes": [...]}]}]
                 each channel's bytes are the plane (width x height of the rectangle), encoded
                 with the file's compression unless "raw" gives the stored bytes themselves
    jpeg         path of a JPEG file to store as the composite image
    order        the block order, from "creator", "palette", "tube", "layers", "composite";
                 default: creator, palette, tube, layers, composite
    extra        [[id, hex bytes], ...] blocks added at the end as they are

All numbers are little-endian. Block header: "~BK\\0", id (16), for major 3 the initial-data
length (32), the total length (32).
"""
import json
import struct
import sys
import zlib

SIGNATURE = b"Paint Shop Pro Image File\n\x1a" + b"\0" * 5


def u8(v):
    return struct.pack("<B", v & 0xFF)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def i32(v):
    return struct.pack("<i", v)


def block(major, block_id, data, initial=b""):
    """A block: the header, then (major 3) the initial data, then the rest."""
    if major == 3:
        return b"~BK\0" + u16(block_id) + u32(len(initial)) + u32(len(initial) + len(data)) + initial + data
    return b"~BK\0" + u16(block_id) + u32(len(initial) + len(data)) + initial + data


def chunk(fields):
    """Major 4 and later: fields behind their own size (the size counts itself)."""
    return u32(len(fields) + 4) + fields


def encode(plane, width, compression):
    if compression == 0:
        out = b""
        stride = (width + 3) & ~3
        for y in range(0, len(plane) // width if width else 0):
            row = bytes(plane[y * width:(y + 1) * width])
            out += row + b"\0" * (stride - width)
        return out
    if compression == 1:
        out = b""
        i = 0
        while i < len(plane):
            run = 1
            while i + run < len(plane) and run < 127 and plane[i + run] == plane[i]:
                run += 1
            if run >= 3:
                out += u8(128 + run) + u8(plane[i])
                i += run
            else:
                n = min(128, len(plane) - i)
                out += u8(n) + bytes(plane[i:i + n])
                i += n
        return out
    return zlib.compress(bytes(plane))


def attributes(d, major):
    fields = i32(d["width"]) + i32(d["height"]) + struct.pack("<d", d.get("resolution", 72.0))
    fields += u8(d.get("unit", 1)) + u16(d.get("compression", 0)) + u16(d.get("depth", 24))
    fields += u16(1) + u32(256 if d.get("depth", 24) == 8 else 16777216) + u8(1 if d.get("grey") else 0)
    fields += u32(0) + i32(0) + u16(len(d.get("layers", [])))
    if major == 3:
        return block(major, 0, b"", fields)
    return block(major, 0, chunk(fields + u32(0)))


def creator(d, major):
    keys = {"title": 0, "artist": 3, "copyright": 4, "description": 5}
    data = b""
    for name, value in d["creator"].items():
        text = value.encode() + b"\0"
        data += b"~FL\0" + u16(keys[name]) + u32(len(text)) + text
    data += b"~FL\0" + u16(1) + u32(4) + u32(1234567)  # a creation date, read past
    return block(major, 1, data)


def palette(d, major):
    entries = b"".join(bytes([b, g, r, 0]) for r, g, b in d["palette"])
    if major == 3:
        return block(major, 2, entries, u32(len(d["palette"])))
    return block(major, 2, chunk(u32(len(d["palette"]))) + entries)


def tube(d, major):
    t = d["tube"]
    fields = u16(1) + b"tube".ljust(513, b"\0") + u32(t.get("step", 1)) + u32(t["columns"]) + u32(t["rows"])
    fields += u32(t.get("cells", t["columns"] * t["rows"])) + u32(t.get("placement", 0))
    fields += u32(t.get("selection", 0))
    return block(major, 11, fields)


def layer(d, major, lay):
    l, t, r, b = lay["rect"]
    width, height = r - l, b - t
    compression = d.get("compression", 0)
    name = lay.get("name", "Layer").encode()
    rects = i32(l) + i32(t) + i32(r) + i32(b)
    middle = rects + rects + u8(lay.get("opacity", 255)) + u8(lay.get("mode", 0)) + u8(lay.get("visible", 1))
    middle += u8(0) + u8(0) + rects + rects + u8(0) + u8(0)
    channels = lay.get("channels", [])
    bitmaps = lay.get("bitmaps", 1 + (1 if any(c.get("bitmap", 0) == 1 for c in channels) else 0))
    body = b""
    for c in channels:
        stored = bytes(c["raw"]) if "raw" in c else encode(c["bytes"], width, compression)
        fields = u32(len(stored)) + u32(width * height) + u16(c.get("bitmap", 0)) + u16(c.get("channel", 0))
        if major == 3:
            body += block(major, 5, stored, fields)
        else:
            body += block(major, 5, chunk(fields) + stored)
    if major == 3:
        initial = name[:255].ljust(256, b"\0") + u8(lay.get("type", 0)) + middle + b"\0" * 43
        initial += u16(bitmaps) + u16(len(channels))
        return block(major, 4, body, initial)
    info = u16(len(name)) + name + u8(lay.get("type", 1)) + middle
    return block(major, 4, chunk(info) + chunk(u16(bitmaps) + u16(len(channels))) + body)


def layer_bank(d, major):
    data = b"".join(layer(d, major, lay) for lay in d["layers"])
    return block(major, 3, data)


def composite(d, major):
    jpeg = open(d["jpeg"], "rb").read()
    # One full-size JPEG composite: its attributes, then the JPEG block.
    attrs = u32(d["width"]) + u32(d["height"]) + u16(24) + u16(0) + u16(1) + u32(16777216) + u16(0)
    data = chunk(u32(1)) + block(major, 17, chunk(attrs))
    data += block(major, 18, chunk(u32(len(jpeg)) + u32(d["width"] * d["height"] * 3) + u16(0)) + jpeg)
    return block(major, 16, data)


def write(d, path):
    major = d.get("major", 5)
    out = SIGNATURE + u16(major) + u16(0) + attributes(d, major)
    makers = {"creator": creator, "palette": palette, "tube": tube, "layers": layer_bank, "composite": composite}
    keys = {"creator": "creator", "palette": "palette", "tube": "tube", "layers": "layers", "composite": "jpeg"}
    for part in d.get("order", ["creator", "palette", "tube", "layers", "composite"]):
        if keys[part] in d:
            out += makers[part](d, major)
    for block_id, hexbytes in d.get("extra", []):
        out += block(major, block_id, bytes.fromhex(hexbytes))
    with open(path, "wb") as f:
        f.write(out)


def main():
    d = json.load(sys.stdin)
    if sys.argv[1] == "--many":
        for item in d:
            write(item, item["out"])
    else:
        write(d, sys.argv[1])


if __name__ == "__main__":
    main()
