#!/usr/bin/env python3
"""Fails when program code turns a path or a file name into a toolkit text other than through
common/gui/ShownText (ShownText, ShownFileName, ShownPath for what the user reads; ToolkitFileName
and PathFromToolkit for file names handed to and taken from the toolkit).

A name is bytes and need not be UTF-8: wxString::FromUTF8 of such a name is empty, and the
locale's conversion (wxString(path.string()), Format("%s", ...)) is empty or wrong as well.

Looked for, in every .cpp/.h outside tests/ and common/gui/ShownText.*:
  - wxString::FromUTF8(<argument>) whose argument names a path, a name, a file, a folder, a
    message or a question (the texts that carry names), unless the file and argument are listed in
    check-shown-names.allowed with the reason they carry no name;
  - a function that only wraps wxString::FromUTF8 (its callers' texts go unseen: it wraps
    ShownText instead);
  - wxString(<x>.string() / .native() / .c_str() / .filename() ...), From8BitData, a file-name or
    Latin-1 conversion (wxConvFileName, wxConvFile, wxConvISO8859_1, fn_str()), which are second
    conversions of a name, unless listed likewise.
Usage: check-shown-names.py <source root> [allowed-list]
"""
import os
import re
import sys

ROOT = sys.argv[1]
ALLOWED = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "check-shown-names.allowed")
SKIP_DIRS = {"tests", "bench", "build", "build-rel", ".git", "tools", "cmake", "resources"}
OWN = {os.path.join("common", "gui", "ShownText.cpp"), os.path.join("common", "gui", "ShownText.h")}

NAMEISH = re.compile(r"path|name|file|folder|dir\b|dir[A-Z_]|question|message|prompt|error|title|"
                     r"\.string\(\)|\.native\(\)|\.c_str\(\)|display|chosen|target|source|archive|current|"
                     r"location|doc|item\.text|entry", re.I)
# Texts that are the program's own, whatever their argument's words say.
OWN_TEXT = re.compile(r'^\s*(::)?(LoadResourceText|Text|Res|T|FixText|TableText|SheetT)\([^()]*\)\s*$|^\s*"[^"]*"\s*$')
OTHER = [
    (re.compile(r"\bwxString\s*\(\s*[^;]*?\.(string|native|u8string|generic_string)\s*\(\)"), "wxString of a path's text"),
    (re.compile(r"\bwxString\s*\(\s*[\w.>-]*(path|name|Path|Name|file|File)\w*\s*\.\s*c_str\s*\(\)"), "wxString of a name's bytes"),
    (re.compile(r"\bwxString\s+\w+\s*\([^()]*(string|char\s*\*)[^()]*\)\s*(const\s*)?\{\s*return\s+wxString::FromUTF8\s*\("),
     "a wrapper of FromUTF8 (the texts it makes are not looked at where they are made)"),
    (re.compile(r"\bFrom8BitData\s*\("), "From8BitData"),
    (re.compile(r"\bwxConvFileName\b|\bwxConvFile\b"), "file-name conversion"),
    (re.compile(r"\bwxConvISO8859_1\b"), "Latin-1 conversion"),
    (re.compile(r"\bfn_str\s*\(\)"), "fn_str"),
]


def argument(text, start):
    """The text between the parenthesis at `start` and its match."""
    depth, i = 0, start
    in_str = None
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
        elif c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                return text[start + 1:i]
        i += 1
    return text[start + 1:]


def without_comments(text):
    """The text with its comments blanked (comments say what they like); strings kept."""
    out = list(text)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out[i:j] = " " * (j - i)
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out[i:j] = "".join(ch if ch == "\n" else " " for ch in text[i:j])
            i = j
        else:
            i += 1
    return "".join(out)


def norm(s):
    return re.sub(r"\s+", " ", s).strip()


def load_allowed():
    allowed = set()
    with open(ALLOWED, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) < 3 or not parts[2].strip():
                sys.exit(f"{ALLOWED}: a line needs file<TAB>text<TAB>reason: {line!r}")
            allowed.add((parts[0], norm(parts[1])))
    return allowed


def main():
    allowed = load_allowed()
    used = set()
    faults = []
    for dirpath, dirnames, filenames in os.walk(ROOT):
        rel_dir = os.path.relpath(dirpath, ROOT)
        if rel_dir == ".":
            dirnames[:] = [d for d in dirnames if d not in SKIP_DIRS and not d.startswith("build")]
        for fn in filenames:
            if not fn.endswith((".cpp", ".h")):
                continue
            rel = os.path.normpath(os.path.join(rel_dir, fn))
            if rel in OWN:
                continue
            with open(os.path.join(dirpath, fn), encoding="utf-8", errors="surrogateescape") as f:
                text = f.read()
            code = without_comments(text)

            def line_of(pos):
                return code.count("\n", 0, pos) + 1

            for m in re.finditer(r"wxString::FromUTF8\s*\(", code):
                arg = argument(code, m.end() - 1)
                if OWN_TEXT.match(arg) or not NAMEISH.search(arg):
                    continue
                key = (rel, norm(arg))
                if key in allowed:
                    used.add(key)
                    continue
                faults.append(f"{rel}:{line_of(m.start())}: wxString::FromUTF8({norm(arg)}): a name becomes shown "
                              "text through orv::gui::ShownText/ShownFileName/ShownPath (or ToolkitFileName for a "
                              "file name a toolkit call opens)")
            for pattern, what in OTHER:
                for m in pattern.finditer(code):
                    line_start = code.rfind("\n", 0, m.start()) + 1
                    line_end = code.find("\n", m.end())
                    line = code[line_start:line_end if line_end >= 0 else len(code)]
                    key = (rel, norm(line))
                    if key in allowed:
                        used.add(key)
                        continue
                    faults.append(f"{rel}:{line_of(m.start())}: {what}: {norm(line)}: use common/gui/ShownText")
    stale = sorted(allowed - used)
    for rel, arg in stale:
        faults.append(f"{ALLOWED}: {rel}: {arg}: listed but not found (remove the line)")
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} place(s) make a name's text outside common/gui/ShownText", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
