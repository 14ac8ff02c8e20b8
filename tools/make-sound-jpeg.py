#!/usr/bin/python3
"""Makes a JPEG that carries a sound, as some cameras store a voice memo.

    make-sound-jpeg.py IN.jpg OUT.jpg OUT.wav [--icc PROFILE.icc] [--seconds S]

The sound is a short sine tone written as a WAV file (OUT.wav) by the system Python's wave
module; OUT.jpg is IN.jpg with, after its JFIF segment, an optional ICC profile (APP2
"ICC_PROFILE") and FlashPix extension segments (APP2 "FPXR"): a contents list, three small
streams, then the WAV file's bytes (the fifth segment after a 41-byte header, later ones after
13 bytes each). The coded picture is copied unchanged.
"""
import argparse
import math
import struct
import sys
import wave

MAX_PAYLOAD = 65533


def make_wave(path, seconds):
    rate = 8000
    frames = bytearray()
    for i in range(int(rate * seconds)):
        frames += struct.pack("<h", int(12000 * math.sin(2 * math.pi * 440 * i / rate)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))
    with open(path, "rb") as f:
        return f.read()


def segment(marker, payload):
    if len(payload) > MAX_PAYLOAD:
        raise ValueError("segment too long")
    return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload


def fpxr(kind, body):
    return b"FPXR\0" + bytes([0, kind]) + body


def stream_data(index, offset, data):
    # FPXR, version, type 2, stream index (2 bytes) and offset (4 bytes): 13 bytes of header.
    return fpxr(2, struct.pack(">HI", index, offset) + data)


def flashpix_segments(sound):
    contents = fpxr(1, struct.pack(">H", 4) + b"".join(
        struct.pack(">I", size) + b"\0" + name.encode("utf-16-be") + b"\0\0"
        for name, size in (("Contents", 16), ("Ratios", 16), ("Screen", 16), ("Audio", len(sound)))))
    segments = [contents]
    for index in range(3):
        segments.append(stream_data(index, 0, bytes([index]) * 16))
    # The audio stream starts with its own 28-byte header.
    header = b"WAVE" + struct.pack(">I", len(sound)) + bytes(20)
    first = MAX_PAYLOAD - 13 - len(header)
    segments.append(stream_data(3, 0, header + sound[:first]))
    offset = first
    while offset < len(sound):
        chunk = sound[offset:offset + MAX_PAYLOAD - 13]
        segments.append(stream_data(3, offset + len(header), chunk))
        offset += len(chunk)
    return segments


def icc_segments(profile):
    step = MAX_PAYLOAD - 14
    pieces = [profile[i:i + step] for i in range(0, len(profile), step)] or [b""]
    return [b"ICC_PROFILE\0" + bytes([n + 1, len(pieces)]) + p for n, p in enumerate(pieces)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("source")
    ap.add_argument("output")
    ap.add_argument("wave")
    ap.add_argument("--icc")
    ap.add_argument("--seconds", type=float, default=10.0)
    a = ap.parse_args()
    data = open(a.source, "rb").read()
    if data[:2] != b"\xff\xd8":
        sys.exit("not a JPEG: " + a.source)
    pos = 2
    # Keep a leading JFIF (APP0) segment in front.
    if data[pos:pos + 2] == b"\xff\xe0":
        pos += 2 + struct.unpack(">H", data[pos + 2:pos + 4])[0]
    sound = make_wave(a.wave, a.seconds)
    extra = b""
    if a.icc:
        extra += b"".join(segment(0xE2, p) for p in icc_segments(open(a.icc, "rb").read()))
    extra += b"".join(segment(0xE2, p) for p in flashpix_segments(sound))
    with open(a.output, "wb") as f:
        f.write(data[:pos] + extra + data[pos:])


if __name__ == "__main__":
    main()
