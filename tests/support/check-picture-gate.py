#!/usr/bin/env python3
"""Fails when program code hands a file (or bytes from one) to a decoder of pixels other than
through the image library's gate (imaging/PictureGate.h, and imaging/gui/PictureImage.h on the
toolkit's side), which reads the picture's size from its header first and refuses what is over
the pixel budget before any decode.

Looked for, in every .cpp/.h outside tests/, bench/ and the gate's own files:
  - LoadFile / Load of a wxImage, wxBitmap, wxIcon or wxAnimation (a variable or member declared
    with that type in the file), and any LoadFile given a wxBITMAP_TYPE_*;
  - a wxImage, wxBitmap or wxIcon made from a file name or a stream (its arguments name a
    wxBITMAP_TYPE_*, a stream, or a toolkit file name), wxBitmap::NewFromPNGData,
    wxBitmapBundle::FromSVGFile, CreateCompatibleAnimation, wxGIFDecoder;
  - any gdk_pixbuf_* call;
  - a GStreamer element or call that reads a file: "filesrc", "uridecodebin", "playbin",
    "decodebin" fed by one, gst_parse_launch, gst_discoverer_discover_uri, gst_filename_to_uri.
A file may be listed in check-picture-gate.allowed with the form it uses and the reason it is no
route from a user's file to pixels outside the gate (the helper program inside the gate, the
video frame route with its own bounds, media playback).
Usage: check-picture-gate.py <source root> [allowed-list]
"""
import os
import re
import sys

ROOT = sys.argv[1]
ALLOWED = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "check-picture-gate.allowed")
SKIP_DIRS = {"tests", "bench", "build", "build-rel", "build-bench", ".git", "resources", "cmake"}
GATE = {os.path.join("imaging", f) for f in ("PictureGate.cpp", "PictureGate.h")} | \
       {os.path.join("imaging", "gui", f) for f in ("PictureImage.cpp", "PictureImage.h")}

DECODING_TYPES = r"wxImage|wxBitmap|wxIcon|wxAnimation|wxGenericAnimation|wxGIFDecoder"
DECLARED = re.compile(r"\b(?:" + DECODING_TYPES + r")\s*[&*]?\s+(\w+)\s*[;({=,)]")
FROM_FILE_ARGS = re.compile(r"wxBITMAP_TYPE_\w+|[Ss]tream\b|\bin\b|ToolkitFileName|FromUTF8|\.string\(\)|\.c_str\(\)")
PATTERNS = [
    (re.compile(r"\bLoadFile\s*\([^;]*wxBITMAP_TYPE_"), "a toolkit decoder given a file (LoadFile with a type)"),
    (re.compile(r"\bwxBitmap::NewFromPNGData\b|\bNewFromPNGData\s*\("), "wxBitmap::NewFromPNGData"),
    (re.compile(r"\bFromSVGFile\s*\("), "wxBitmapBundle::FromSVGFile"),
    (re.compile(r"\bCreateCompatibleAnimation\s*\("), "a toolkit animation (decodes every frame)"),
    (re.compile(r"\bwxGIFDecoder\b"), "the toolkit's GIF decoder"),
    (re.compile(r"\bgdk_pixbuf_\w+\s*\("), "a gdk-pixbuf decoder"),
    (re.compile(r"\"(filesrc|uridecodebin|playbin|playbin3|decodebin|decodebin3)\""), "a GStreamer element fed a file"),
    (re.compile(r"\b(gst_parse_launch|gst_discoverer_discover_uri|gst_filename_to_uri)\s*\("),
     "a GStreamer pipeline fed a file"),
]
MADE_FROM = re.compile(r"\b(wxImage|wxBitmap|wxIcon)\s*(\w+\s*)?[({]")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def argument(text, start):
    depth, i, in_str = 0, start, None
    while i < len(text):
        c = text[i]
        if in_str:
            if c == "\\":
                i += 2
                continue
            if c == in_str:
                in_str = None
        elif c in "\"'":
            in_str = c
        elif c in "({":
            depth += 1
        elif c in ")}":
            depth -= 1
            if depth == 0:
                return text[start + 1:i]
        i += 1
    return text[start + 1:]


def findings(rel, text):
    code = strip_comments(text)
    out = []

    def line_of(pos):
        return code.count("\n", 0, pos) + 1

    for pattern, what in PATTERNS:
        for m in pattern.finditer(code):
            out.append((line_of(m.start()), what))
    names = set(DECLARED.findall(code))
    if names:
        load = re.compile(r"\b(" + "|".join(sorted(map(re.escape, names))) + r")_?\s*(\.|->)\s*(LoadFile|Load)\s*\(")
        for m in load.finditer(code):
            out.append((line_of(m.start()), "a toolkit decoder given a file (%s.%s)" % (m.group(1), m.group(3))))
    for m in MADE_FROM.finditer(code):
        args = argument(code, m.end() - 1)
        first = args.split(",")[0]
        if re.search(r"wxBITMAP_TYPE_\w+", args) or FROM_FILE_ARGS.search(first):
            # A copy of another image or a size is no decode; a name or a stream is.
            out.append((line_of(m.start()), "a %s made from a file or a stream" % m.group(1)))
    seen, unique = set(), []
    for line, what in sorted(out):
        if (line, what) not in seen:
            seen.add((line, what))
            unique.append((line, what))
    return unique


def load_allowed(path):
    allowed = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for raw in f:
                if raw.startswith("#") or not raw.strip():
                    continue
                parts = raw.rstrip("\n").split("\t")
                if len(parts) != 3 or not parts[2].strip():
                    print("check-picture-gate: a line of the allowed list without its reason: %r" % raw.strip())
                    sys.exit(2)
                allowed.setdefault(parts[0], set()).add(parts[1])
    return allowed


def main():
    allowed = load_allowed(ALLOWED)
    faults = []
    for base, dirs, files in os.walk(ROOT):
        rel_base = os.path.relpath(base, ROOT)
        dirs[:] = [d for d in dirs if not (rel_base == "." and (d in SKIP_DIRS or d.startswith("build")))]
        for name in files:
            if not name.endswith((".cpp", ".h", ".c", ".cc", ".hpp")):
                continue
            rel = os.path.normpath(os.path.join(rel_base, name))
            if rel in GATE:
                continue
            with open(os.path.join(base, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for line, what in findings(rel, text):
                if what in allowed.get(rel, set()):
                    continue
                faults.append("%s:%d: %s outside the gate for pixels (imaging/PictureGate.h)" % (rel, line, what))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
