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
The way back has one home too, common/gui/PathChooser (a chooser is given paths and gives back a
path; a path box remembers the path it shows). Outside it, looked for:
  - the answer of a file or folder dialog read as text: GetPath(), GetPaths(), GetFilename(s)(),
    GetDirectory() of a wxFileDialog / wxDirDialog (or a dialog derived from one);
  - a dialog made with a folder or a name of its own (ShownText there is a name that is not there;
    ToolkitFileName there is a name the toolkit's name box cannot hold), or given one later with
    SetPath / SetDirectory / SetFilename: it is made with none and FileChooser proposes them;
  - a path shown in a text box with ToolkitFileName (ChangeValue / SetValue): the box is a PathBox;
  - the text of a box whose name says it holds a path (path, folder, file, dir, target, location,
    address, program, wave, log) made into bytes: GetValue() with utf8_str(), utf8_string(),
    ToStdString(), mb_str(), ToUTF8(), or given to PathFromToolkit or to a function of the file that
    turns a wxString into a std::string.
Usage: check-shown-names.py <source root> [allowed-list]
"""
import os
import re
import sys

ROOT = sys.argv[1]
ALLOWED = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "check-shown-names.allowed")
SKIP_DIRS = {"tests", "bench", "build", "build-rel", ".git", "tools", "cmake", "resources"}
OWN = {os.path.join("common", "gui", "ShownText.cpp"), os.path.join("common", "gui", "ShownText.h")}
CHOOSER_OWN = {os.path.join("common", "gui", "PathChooser.cpp"), os.path.join("common", "gui", "PathChooser.h")}
CHOOSER_TYPES = {"wxFileDialog", "wxDirDialog"}
PATH_BOX = re.compile(r"path|folder|file|dir|target|location|address|program|wave|log", re.I)
TO_BYTES = re.compile(r"\s*\.\s*(utf8_str|utf8_string|ToStdString|mb_str|ToUTF8)\s*\(")
EMPTY_TEXT = re.compile(r'^\s*(wxString\s*\(\s*\)|wxEmptyString|""|wxString\s*\(\s*""\s*\))\s*$')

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


def split_arguments(text):
    """The top-level arguments of a call's argument text."""
    args, depth, cur, in_str, i = [], 0, [], None, 0
    while i < len(text):
        c = text[i]
        if in_str:
            cur.append(c)
            if c == "\\" and i + 1 < len(text):
                cur.append(text[i + 1])
                i += 2
                continue
            if c == in_str:
                in_str = None
        elif c in "\"'":
            in_str = c
            cur.append(c)
        elif c in "([{":
            depth += 1
            cur.append(c)
        elif c in ")]}":
            depth -= 1
            cur.append(c)
        elif c == "," and depth == 0:
            args.append("".join(cur))
            cur = []
        else:
            cur.append(c)
        i += 1
    if "".join(cur).strip():
        args.append("".join(cur))
    return args


DERIVED = re.compile(r"\bclass\s+(\w+)\s*(?:final\s*)?:\s*public\s+(?:\w+::)*(wxFileDialog|wxDirDialog)\b")


def chooser_faults(code, types):
    """(position, what) of the way back made outside common/gui/PathChooser."""
    out = []
    type_alt = "|".join(sorted(types))
    names = set()
    for m in re.finditer(r"\b(?:\w+::)*(" + type_alt + r")\b\s*[*&]?\s*(\w+)\s*[({=;,)]", code):
        names.add(m.group(2))
    for m in re.finditer(r"\b(\w+)\s*=\s*dynamic_cast\s*<\s*(?:\w+::)*(?:" + type_alt + r")\s*\*", code):
        names.add(m.group(1))
    names -= types
    # Made with a folder or a name.
    folder_and_name = {"wxFileDialog": (2, 3), "wxDirDialog": (2,)}
    for m in re.finditer(r"\b(?:\w+::)*(wxFileDialog|wxDirDialog)\b\s*(\w+\s*)?\(", code):
        args = split_arguments(argument(code, m.end() - 1))
        for i in folder_and_name[m.group(1)]:
            if i < len(args) and not EMPTY_TEXT.match(args[i]):
                out.append((m.start(), f"{m.group(1)} made with the folder or name {norm(args[i])}: make it with none "
                            "and propose them through orv::gui::FileChooser (or use ChooseFile / ChooseFolder)"))
    # A derived dialog's own constructor: no path text among its arguments.
    derived = sorted(types - CHOOSER_TYPES)
    if derived:
        for m in re.finditer(r"\b(?:\w+::)*(" + "|".join(derived) + r")\b\s*(\w+\s*)?\(", code):
            for a in split_arguments(argument(code, m.end() - 1)):
                if re.search(r"\b(ToolkitFileName|ShownText|ShownPath|ShownFileName)\s*\(", a):
                    out.append((m.start(), f"{m.group(1)} made with the folder or name {norm(a)}: make it with none "
                                "and propose them through orv::gui::FileChooser"))
    if names:
        alt = "|".join(sorted(names, key=len, reverse=True))
        for m in re.finditer(r"\b(" + alt + r")\s*(\.|->)\s*(GetPath|GetPaths|GetFilename|GetFilenames|GetDirectory|"
                             r"SetPath|SetDirectory|SetFilename)\s*\(", code):
            out.append((m.start(), f"{m.group(1)}{m.group(2)}{m.group(3)}(): a chooser's answer and proposal go "
                        "through orv::gui::FileChooser / ChooseFile / ChooseFolder"))
    for m in re.finditer(r"\b(ChangeValue|SetValue)\s*\(\s*(?:orv::)?(?:gui::)?ToolkitFileName\s*\(", code):
        out.append((m.start(), f"{m.group(1)}(ToolkitFileName(...)): a box that shows a path is an orv::gui::PathBox"))
    converters = set(re.findall(r"\bstd::string\s+(\w+)\s*\(\s*const\s+wxString\s*&\s*\w*\s*\)", code))
    converters.add("PathFromToolkit")
    for m in re.finditer(r"\b(\w+)\s*(->|\.)\s*GetValue\s*\(\s*\)", code):
        if not PATH_BOX.search(m.group(1)):
            continue
        before = code[:m.start()].rstrip()
        call = re.search(r"(\w+)\s*\($", before)
        if TO_BYTES.match(code, m.end()) or (call and call.group(1) in converters):
            out.append((m.start(), f"{m.group(1)}{m.group(2)}GetValue() made into bytes: a box that holds a path is "
                        "an orv::gui::PathBox (Get gives its path back)"))
    return out


def main():
    allowed = load_allowed()
    used = set()
    faults = []
    sources = []
    for dirpath, dirnames, filenames in os.walk(ROOT):
        rel_dir = os.path.relpath(dirpath, ROOT)
        if rel_dir == ".":
            dirnames[:] = [d for d in dirnames if d not in SKIP_DIRS and not d.startswith("build")]
        sources += [os.path.join(dirpath, fn) for fn in filenames if fn.endswith((".cpp", ".h"))]
    # The dialogs derived from the toolkit's choosers, wherever they are declared.
    types = set(CHOOSER_TYPES)
    for path in sources:
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            types.update(m.group(1) for m in DERIVED.finditer(f.read()))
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
            if rel not in CHOOSER_OWN:
                for pos, what in chooser_faults(code, types):
                    line_start = code.rfind("\n", 0, pos) + 1
                    line_end = code.find("\n", pos)
                    line = code[line_start:line_end if line_end >= 0 else len(code)]
                    key = (rel, norm(line))
                    if key in allowed:
                        used.add(key)
                        continue
                    faults.append(f"{rel}:{line_of(pos)}: {what}: {norm(line)}")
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
