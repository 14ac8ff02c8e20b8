#!/usr/bin/python3
"""Writes a Change Format and Optimize script (.opt) from its fields, for tests.

All integers are 32-bit little-endian: the palette block length and block, the palette path
length and path, the name mask length and mask, then the twelve settings in file order.
The length options write a length that differs from the data that follows (damaged scripts).
"""
import argparse
import struct
import sys

SETTINGS = ["add_colors", "quality", "color_count_index", "palette_type", "dithering", "index_mode",
            "format_index", "transparency", "interlace", "optimized", "matte_color", "progressive"]


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("output")
    ap.add_argument("--block-seed", type=int, default=None,
                    help="write a 1032-byte palette block: version 0x300, count 256, entry i = "
                         "(i+seed, 2i+seed, 3i+seed) mod 256 with flags i mod 4, spare bytes 1 2 3 4")
    ap.add_argument("--path", default="")
    ap.add_argument("--mask", default="")
    ap.add_argument("--palette-length", type=lambda s: int(s, 0), default=None)
    ap.add_argument("--path-length", type=lambda s: int(s, 0), default=None)
    ap.add_argument("--mask-length", type=lambda s: int(s, 0), default=None)
    for name in SETTINGS:
        ap.add_argument("--" + name.replace("_", "-"), type=lambda s: int(s, 0), default=0)
    a = ap.parse_args()

    block = b""
    if a.block_seed is not None:
        s = a.block_seed
        block = struct.pack("<HH", 0x300, 256)
        for i in range(256):
            block += struct.pack("<BBBB", (i + s) % 256, (2 * i + s) % 256, (3 * i + s) % 256, i % 4)
        block += bytes([1, 2, 3, 4])
        assert len(block) == 1032
    path = a.path.encode()
    mask = a.mask.encode()
    out = struct.pack("<I", (len(block) if a.palette_length is None else a.palette_length) & 0xFFFFFFFF) + block
    out += struct.pack("<I", (len(path) if a.path_length is None else a.path_length) & 0xFFFFFFFF) + path
    out += struct.pack("<I", (len(mask) if a.mask_length is None else a.mask_length) & 0xFFFFFFFF) + mask
    out += struct.pack("<12i", *[getattr(a, n) for n in SETTINGS])
    with open(a.output, "wb") as f:
        f.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
