#!/usr/bin/python3
"""Writes small documents of the older word processors (WordPerfect, Works, Windows Write, Ami Pro,
early Word), and compound files with 512- and 4096-byte sectors, into a folder.

Each file is built byte by byte from the header layout of its format, so the tests have inputs no
other program made. Usage: docfixtures.py OUTDIR
"""
import os
import struct
import sys

# ---- compound files ----

FREE, END, FATSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
NOSTREAM = 0xFFFFFFFF


def compound(streams, shift=9, storage=None):
    """streams: list of (name, bytes) held by the root storage; storage: optional (name,
    [(name, bytes)]) of one nested storage. Entries are chained through right siblings."""
    ssz = 1 << shift
    cutoff = 4096
    entries = [{"name": "Root Entry", "type": 5, "data": b""}]
    for name, data in streams:
        entries.append({"name": name, "type": 2, "data": data})
    nested_first = None
    if storage:
        entries.append({"name": storage[0], "type": 1, "data": b""})
        nested_first = len(entries)
        for name, data in storage[1]:
            entries.append({"name": name, "type": 2, "data": data})
    # sibling chains: root children are entries 1.. up to the storage; nested ones after it
    top = [i for i in range(1, len(entries)) if nested_first is None or i < nested_first]
    inner = [] if nested_first is None else list(range(nested_first, len(entries)))
    for e in entries:
        e.update(left=NOSTREAM, right=NOSTREAM, child=NOSTREAM)
    for chain, parent in ((top, 0), (inner, nested_first - 1 if nested_first else None)):
        if not chain:
            continue
        entries[parent]["child"] = chain[0]
        for a, b in zip(chain, chain[1:]):
            entries[a]["right"] = b

    mini = bytearray()
    minifat = []
    sectors = []  # regular data sectors, each ssz bytes
    fat = []

    def add_regular(data):
        start = len(sectors)
        n = (len(data) + ssz - 1) // ssz
        for k in range(n):
            sectors.append(data[k * ssz:(k + 1) * ssz].ljust(ssz, b"\0"))
            fat.append(start + k + 1 if k + 1 < n else END)
        return start if n else END

    for e in entries[1:]:
        data = e["data"]
        if e["type"] != 2 or not data:
            e["start"] = END if e["type"] == 2 else 0
            continue
        if len(data) < cutoff:
            start = len(mini) // 64
            n = (len(data) + 63) // 64
            mini += data.ljust(n * 64, b"\0")
            for k in range(n):
                minifat.append(start + k + 1 if k + 1 < n else END)
            e["start"] = start
        else:
            e["start"] = add_regular(data)
    entries[0]["start"] = add_regular(bytes(mini)) if mini else END
    entries[0]["size"] = len(mini)
    minifat_bytes = b"".join(struct.pack("<I", v) for v in minifat)
    minifat_start = add_regular(minifat_bytes.ljust(-(-len(minifat_bytes) // ssz) * ssz, b"\xff")) if minifat else END
    minifat_count = -(-len(minifat_bytes) // ssz)
    dir_bytes = bytearray()
    for e in entries:
        name = e["name"].encode("utf-16-le")
        rec = name.ljust(64, b"\0") + struct.pack("<HBB", len(name) + 2, e["type"], 1)
        rec += struct.pack("<III", e["left"], e["right"], e["child"]) + b"\0" * 36
        size = e.get("size", len(e["data"]))
        rec += struct.pack("<IQ", e.get("start", 0), size)
        dir_bytes += rec
    while len(dir_bytes) % ssz:
        dir_bytes += (b"\0" * 64 + struct.pack("<HBB", 0, 0, 0) + struct.pack("<III", NOSTREAM, NOSTREAM, NOSTREAM)
                      + b"\0" * 48)
    dir_start = add_regular(bytes(dir_bytes))
    dir_count = len(dir_bytes) // ssz
    # FAT sectors go last
    per = ssz // 4
    nfat = 1
    while (len(sectors) + nfat) > nfat * per:
        nfat += 1
    fat_first = len(sectors)
    fat += [FATSECT] * nfat
    fat += [FREE] * (nfat * per - len(fat))
    for k in range(nfat):
        sectors.append(b"".join(struct.pack("<I", v) for v in fat[k * per:(k + 1) * per]))
    assert nfat <= 109
    difat = [fat_first + k for k in range(nfat)] + [FREE] * (109 - nfat)
    header = bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 16
    header += struct.pack("<HHHHH", 0x3E, 3 if shift == 9 else 4, 0xFFFE, shift, 6) + b"\0" * 6
    header += struct.pack("<IIIIIIIII", dir_count if shift == 12 else 0, nfat, dir_start, 0, cutoff,
                          minifat_start, minifat_count, END, 0)
    header += b"".join(struct.pack("<I", v) for v in difat)
    assert len(header) == 512
    return header.ljust(ssz, b"\0") + b"".join(sectors)


# ---- word processors ----


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v)


def wordperfect(body, major, start=16):
    head = b"\xffWPC" + u32(start) + bytes([1, 10, major, 0]) + u16(0) + u16(0)
    return head.ljust(start, b"\0") + body


def works(body, start=128):
    head = bytearray(start)
    head[0:4] = b"\x01\xfe\x0d\x4c"
    head[34:38] = u32(start)
    head[38:42] = u32(start + len(body))
    return bytes(head) + body


def write_file(body, end=None, pages=1):
    head = bytearray(128)
    head[0:6] = b"\x31\xbe\x00\x00\x00\xab"
    head[14:18] = u32(128 + len(body) if end is None else end)
    head[96:98] = u16(pages)
    return bytes(head) + body


def word_header(sig, body, start=None, end=None, wide_start=False):
    """An early Word file: signature, text start at 24, text end at 28, text after the header."""
    start = 384 if start is None else start
    head = bytearray(max(start, 384))
    head[0:2] = sig
    if wide_start:
        head[24:28] = u32(start)
    else:
        head[24:26] = u16(start)
    head[28:32] = u32(start + len(body) if end is None else end)
    return bytes(head[:start]) + body


def ami_pro(body, pad=0):
    head = b"[ver]\r\n\t4\r\n" + b"[x]" * 0 + b" " * pad + b"[edoc]"
    return head + body


def fixtures():
    f = {}
    # WordPerfect 5 (code set 1) and 6 (code set 0)
    f["wp5-basic.wpd"] = wordperfect(
        b"Hello world\x0asecond line\xa9x\xa0tail" + b"\xd4\x01" + u16(6) + b"xx" + u16(6) + b"\x01\xd4" +
        b" end" + b"\xc0\x01\x41\xc0" + b" \x0a", 0)
    f["wp6-basic.wpd"] = wordperfect(
        b"Six text\x80more\x84dash\xccnext" + b"\xf0grp\xf0" + b" \xd5\x01" + u16(6) + b"ab" + b" end\x0a", 2)
    f["wp-start-past-end.wpd"] = wordperfect(b"", 0, start=400)[:64]
    f["wp-cut-function.wpd"] = wordperfect(b"kept\xd4\x01" + u16(200) + b"short", 0)
    f["wp-empty-text.wpd"] = wordperfect(b"", 0)[:16] + b"\0"
    # Works
    f["works-basic.wps"] = works(b"Works text\x0d\x0asecond\xc4line\xcaend\x0cpage\x0a")
    f["works-end-before-start.wps"] = works(b"abc")[:38] + u32(10) + works(b"abc")[42:]
    # Windows Write
    f["write-basic.wri"] = write_file(b"Write text\x0d\x0anext\x0fpart\xc4x\xfey\x07z\x0d\x0a")
    f["write-end-below-128.wri"] = write_file(b"text", end=100)
    f["write-end-past-file.wri"] = write_file(b"short text", end=100000)
    f["write-short.wri"] = b"\x31\xbe" + b"\0" * 8
    # early Word: 9B A5 (length is the end minus 384), 97 A6 / DB A5 (fields), DC A5
    f["word1-9ba5.doc"] = word_header(b"\x9b\xa5", b"Old\x0ftext\x0a", start=384)
    f["word2-dba5.doc"] = word_header(b"\xdb\xa5", b"Field \x13 PAGE \x141\x15gone\x0a", start=384)
    f["word6-dca5.doc"] = word_header(b"\xdc\xa5", b"Six\x0bline\x0dzero\x00after", start=384, wide_start=True)
    f["word-start-past-end.doc"] = word_header(b"\xdc\xa5", b"", start=384, end=384, wide_start=True)[:200]
    # Ami Pro: style tags, groups, and [edoc] across the 4096-byte boundary
    amibody = b"\r\nPlain line\r\n@Body Text@Styled line\r\n<<two\r\nx<+!>y\r\n"
    f["ami-basic.sam"] = ami_pro(amibody)
    f["ami-edoc-straddle.sam"] = ami_pro(amibody, pad=4093 - len(b"[ver]\r\n\t4\r\n"))
    f["ami-no-edoc.sam"] = b"[ver]\r\n\t4\r\nno marker here\r\n"
    # PostScript text
    f["text.ps"] = b"%!PS\nshowpage\n"
    # compound files: 512- and 4096-byte sectors, streams below and above the mini-stream cut-off
    sizes = [("Small", 100), ("Edge4095", 4095), ("Edge4096", 4096), ("Mid", 10000), ("Large", 70000)]
    streams = [(n, bytes((i * 7 + s) & 0xFF for i in range(s))) for n, s in sizes]
    nested = ("ObjectPool", [("WordDocument", b"\xec\xa5nested only")])
    f["cfb-512.bin"] = compound(streams, 9, nested)
    f["cfb-4096.bin"] = compound(streams, 12, nested)
    # compound WordPerfect and Works documents
    f["wp-compound.wpd"] = compound([("PerfectOffice_MAIN", wordperfect(b"Inside compound\x0a", 2))], 9)
    mn0 = bytearray(60)
    body = b"Works stream text\x0amore\x0a"
    mn0[34:38] = u32(60)
    mn0[38:42] = u32(60 + len(body))
    f["works-compound.wps"] = compound([("MN0", bytes(mn0) + body)], 12)
    f["compound-other.xls"] = compound([("Workbook", b"sheet")], 9)
    return f


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in fixtures().items():
        with open(os.path.join(out, name), "wb") as fh:
            fh.write(data)


if __name__ == "__main__":
    main()
