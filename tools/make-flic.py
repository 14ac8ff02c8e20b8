#!/usr/bin/python3
"""Writes an FLI or FLC animation of moving boxes for the tests and benchmarks of the animation
player, using every kind of chunk: a prefix chunk (FLC), 256- and 64-level colour chunks with
skips and palette changes in later frames, a byte-run first frame, line and word deltas with line
skips, odd column skips and the last pixel of an odd-width line, a black frame and a copied frame.

    make-flic.py OUT.flc|OUT.fli [--width W] [--height H] [--frames N] [--speed S]
"""

import argparse
import random
import struct


def le16(v):
    return struct.pack("<H", v & 0xFFFF)


def le32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def chunk(kind, data):
    return le32(6 + len(data)) + le16(kind) + data


def color_chunk(kind, palette, entries):
    """Packets for the sorted colour indices `entries` (skips between runs)."""
    packets, at, i = [], 0, 0
    while i < len(entries):
        start = entries[i]
        run = [start]
        while i + 1 < len(entries) and entries[i + 1] == run[-1] + 1 and len(run) < 256:
            i += 1
            run.append(entries[i])
        i += 1
        body = bytes([start - at, len(run) & 0xFF])
        for e in run:
            r, g, b = palette[e]
            body += bytes([r >> 2, g >> 2, b >> 2] if kind == 11 else [r, g, b])
        packets.append(body)
        at = run[-1] + 1
    return chunk(kind, le16(len(packets)) + b"".join(packets))


def byte_run(frame, w, h):
    out = b""
    for y in range(h):
        line = frame[y * w:(y + 1) * w]
        body, x = b"", 0
        while x < w:
            run = 1
            while x + run < w and run < 127 and line[x + run] == line[x]:
                run += 1
            if run >= 3:
                body += bytes([run, line[x]])
                x += run
            else:
                n = min(127, w - x)
                body += bytes([(256 - n) & 0xFF]) + bytes(line[x:x + n])
                x += n
        out += b"\0" + body
    return chunk(15, out)


def delta_fli(prev, cur, w, h):
    changed = [y for y in range(h) if prev[y * w:(y + 1) * w] != cur[y * w:(y + 1) * w]]
    if not changed:
        return None
    first, last = changed[0], changed[-1]
    out = le16(first) + le16(last - first + 1)
    for y in range(first, last + 1):
        a, b = prev[y * w:(y + 1) * w], cur[y * w:(y + 1) * w]
        packets, x = [], 0
        while True:
            d = x
            while d < w and a[d] == b[d]:
                d += 1
            if d >= w:
                break
            while d - x > 255:
                packets.append(bytes([255, 0]))
                x += 255
            skip, x = d - x, d
            run = 1
            while x + run < w and run < 127 and b[x + run] == b[x]:
                run += 1
            if run >= 3:
                packets.append(bytes([skip, (256 - run) & 0xFF, b[x]]))
                x += run
            else:
                n = 1
                while x + n < w and n < 127 and a[x + n] != b[x + n]:
                    n += 1
                packets.append(bytes([skip, n]) + bytes(b[x:x + n]))
                x += n
        out += bytes([len(packets)]) + b"".join(packets)
    return chunk(12, out)


def delta_flc(prev, cur, w, h):
    out, lines, skip = b"", 0, 0
    for y in range(h):
        a, b = prev[y * w:(y + 1) * w], cur[y * w:(y + 1) * w]
        if a == b:
            skip += 1
            continue
        if skip:
            out += le16(-skip)
            skip = 0
        even = w & ~1
        if w & 1 and a[w - 1] != b[w - 1]:
            out += le16(0x8000 | b[w - 1])
        packets, x = [], 0
        while True:
            d = x
            while d < even and a[d] == b[d]:
                d += 1
            if d >= even:
                break
            # An odd column skip now and then: the words then start at odd columns.
            if (d - x) % 2 and d > x and d + 1 >= even:
                d -= 1
            while d - x > 255:
                packets.append(bytes([255, 0]))
                x += 255
            skipped, x = d - x, d
            words = 1
            while x + 2 * words + 1 < even and words < 127 and \
                    b[x + 2 * words:x + 2 * words + 2] == b[x:x + 2]:
                words += 1
            if words >= 3:
                packets.append(bytes([skipped, (256 - words) & 0xFF]) + bytes(b[x:x + 2]))
                x += 2 * words
            else:
                n = 1
                while x + 2 * n + 1 < w and n < 127 and a[x + 2 * n:x + 2 * n + 2] != b[x + 2 * n:x + 2 * n + 2]:
                    n += 1
                if x + 2 * n > w:
                    n -= 1
                if n <= 0:
                    break
                packets.append(bytes([skipped, n]) + bytes(b[x:x + 2 * n]))
                x += 2 * n
        out += le16(len(packets)) + b"".join(packets)
        lines += 1
    if not lines:
        return None
    return chunk(7, le16(lines) + out)


def frame_chunk(chunks):
    body = b"".join(c for c in chunks if c)
    return le32(16 + len(body)) + le16(0xF1FA) + le16(sum(1 for c in chunks if c)) + b"\0" * 8 + body


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--width", type=int, default=34)
    ap.add_argument("--height", type=int, default=21)
    ap.add_argument("--frames", type=int, default=12)
    ap.add_argument("--speed", type=int, default=0, help="FLC: ms; FLI: 1/70 s (default 5 a frame)")
    a = ap.parse_args()
    flc = a.out.lower().endswith(".flc")
    w, h, n = a.width, a.height, a.frames
    rnd = random.Random(7)
    palette = [(rnd.randrange(256) & (0xFC if not flc else 0xFF), rnd.randrange(256) & (0xFC if not flc else 0xFF),
                rnd.randrange(256) & (0xFC if not flc else 0xFF)) for _ in range(256)]
    color = 4 if flc else 11
    frames, prev = [], bytearray(w * h)
    boxes = [[rnd.randrange(w), rnd.randrange(h), rnd.randrange(1, 6), rnd.randrange(1, 5), rnd.randrange(1, 256),
              rnd.choice([-2, -1, 1, 3]), rnd.choice([-1, 1, 2])] for _ in range(6)]
    for i in range(n):
        cur = bytearray(w * h)
        for x in range(w):
            cur[(i % h) * w + x] = 200  # a line that moves down
        for bx in boxes:
            bx[0] = (bx[0] + bx[5]) % w
            bx[1] = (bx[1] + bx[6]) % h
            for y in range(bx[1], min(h, bx[1] + bx[3])):
                for x in range(bx[0], min(w, bx[0] + bx[2])):
                    cur[y * w + x] = bx[4]
        chunks = []
        if i == 0:
            chunks = [color_chunk(color, palette, list(range(256))), byte_run(cur, w, h)]
        elif i == 3:
            cur = bytearray(w * h)
            chunks = [chunk(13, b"")]  # black
        elif i == 4 and w % 4 == 0:
            chunks = [chunk(16, bytes(cur))]  # a copied frame (rows of a width other readers align)
        else:
            changes = sorted(rnd.sample(range(256), 5)) if i % 2 else []
            for e in changes:
                palette[e] = (rnd.randrange(64) * 4, rnd.randrange(64) * 4, rnd.randrange(64) * 4)
            if changes:
                chunks.append(color_chunk(color, palette, changes))
            chunks.append(delta_flc(prev, cur, w, h) if flc else delta_fli(prev, cur, w, h))
        frames.append(frame_chunk(chunks))
        prev = cur
    speed = a.speed or (70 if flc else 5)
    prefix = chunk(0xF100, le16(0) + b"\0" * 4) if flc else b""
    body = prefix + b"".join(frames)
    header = bytearray(128)
    struct.pack_into("<IHHHHHH", header, 0, 128 + len(body), 0xAF12 if flc else 0xAF11, n, w, h, 8, 3)
    if flc:
        struct.pack_into("<I", header, 16, speed)
        struct.pack_into("<II", header, 80, 128 + len(prefix), 128 + len(prefix) + len(frames[0]))
    else:
        struct.pack_into("<H", header, 16, speed)
    with open(a.out, "wb") as f:
        f.write(bytes(header) + body)


if __name__ == "__main__":
    main()
