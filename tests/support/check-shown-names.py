#!/usr/bin/env python3
"""Fails when program code makes a toolkit text from bytes, or bytes from a toolkit text, other than
through the two pairs of common/gui:
  - names of files, folders and remote items: ShownText / ShownFileName / ShownPath (read by the
    user), ToolkitFileName (handed to the toolkit), PathFromToolkit, PathBox and the choosers of
    common/gui/PathChooser (the way back);
  - text that is only text: ToolkitText and TextFromToolkit (common/gui/ToolkitText).

A name is bytes and need not be UTF-8: wxString::FromUTF8 of such a name is empty, the locale's
conversion is empty or wrong, and a label edit read back with utf8_string() writes the readable
text of the name (a real backslash) instead of its bytes. Which variable holds the text does not
matter, so the check does not guess by names: outside common/gui (tests, benchmarks and tools
aside) every raw conversion is a fault, whatever it converts.

Rules (each can be left out with --without NAME; the table test leaves out each in turn):
  utf8_str, utf8_string, ToStdString, mb_str, ToUTF8, wc_str   a toolkit text made into bytes
  FromUTF8, FromAscii, wxConvUTF8                              bytes made into a toolkit text
  wxString-of-variable   wxString(x) / wxString s(x, ...) of anything but a literal (the locale's
                         conversion of a char pointer or a std::string)
  From8BitData, file-name-conversion, Latin-1-conversion, fn_str   second conversions of a name
                         (unless listed in check-shown-names.allowed with a reason)
The way back from a chooser or a path box has one home, common/gui/PathChooser:
  chooser-made-with-name   a wxFileDialog / wxDirDialog made with a folder or a name of its own
  derived-chooser-made-with-name   likewise a dialog derived from one, given a name's text
  chooser-answer           GetPath(s), GetFilename(s), GetDirectory, SetPath, SetDirectory, SetFilename
                           of such a dialog
  path-shown-in-box        ChangeValue/SetValue(ToolkitFileName(...)): that box is a PathBox
  path-box-read            the text of a box whose name says it holds a path (path, folder, file,
                           dir, target, location, address, program, wave, log) given to
                           PathFromToolkit, TextFromToolkit or a function of the file that turns a
                           wxString into a std::string: that box is a PathBox
Usage: check-shown-names.py [--without RULE]... <source root> [allowed-list]
"""
import os
import re
import sys

SKIP_DIRS = {"tests", "bench", "build", "build-rel", ".git", "tools", "cmake", "resources"}
SOURCE_ENDINGS = (".cpp", ".h", ".cc", ".hpp", ".cxx", ".hxx", ".inl", ".ipp")
TOOLKIT_BOUNDARY = os.path.join("common", "gui")
SHOWN_OWN = {os.path.join("common", "gui", "ShownText.cpp"), os.path.join("common", "gui", "ShownText.h")}
CHOOSER_OWN = {os.path.join("common", "gui", "PathChooser.cpp"), os.path.join("common", "gui", "PathChooser.h")}
CHOOSER_TYPES = {"wxFileDialog", "wxDirDialog"}
PATH_BOX = re.compile(r"path|folder|file|dir|target|location|address|program|wave|log", re.I)
EMPTY_TEXT = re.compile(r'^\s*(wxString\s*\(\s*\)|wxEmptyString|""|wxString\s*\(\s*""\s*\))\s*$')
PAIRS = "ToolkitText/TextFromToolkit for text, ToolkitFileName/PathFromToolkit/PathBox for a name"


# ---------------------------------------------------------------------------------------------
# Reading code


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


def without_comments(text, blank_strings=False):
    """The text with its comments blanked (comments say what they like); with blank_strings, the
    insides of string and character literals too (a message may name a conversion). Positions and
    lines stay where they were."""
    out = list(text)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in "\"'":
            # A raw string R"d( ... )d".
            if c == '"' and i > 0 and text[i - 1] == "R":
                m = re.match(r'"([^()\\ ]{0,16})\(', text[i:])
                if m:
                    end = text.find(")" + m.group(1) + '"', i + m.end())
                    end = n if end < 0 else end
                    if blank_strings:
                        for k in range(i + m.end(), end):
                            if out[k] != "\n":
                                out[k] = " "
                    i = end + len(m.group(1)) + 2
                    continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            if blank_strings:
                for k in range(i + 1, min(j, n)):
                    out[k] = " "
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


# ---------------------------------------------------------------------------------------------
# Raw conversions: every one outside common/gui is a fault.


def method_rule(method):
    pattern = re.compile(r"(?<![\w])" + method + r"\s*\(")

    def find(code, ctx):
        return [(m.start(), f"{method}(): a toolkit text made into bytes outside common/gui; use {PAIRS}")
                for m in pattern.finditer(code)]
    return find


def token_rule(pattern_text, what):
    pattern = re.compile(pattern_text)

    def find(code, ctx):
        return [(m.start(), f"{what} outside common/gui; use {PAIRS}") for m in pattern.finditer(code)]
    return find


# A literal (a string the program spells out), a character, a number: a wxString of one of these is
# the program's own text.
LITERAL = re.compile(r"""^\s*((u8|L|u|U)?"|'|wxT\s*\(|wxS\s*\(|_\s*\(|wxUniChar\s*\(|wxChar\s*\(|"""
                     r"""[0-9]|wxEmptyString\s*$|wxString\s*\()""")
# A parameter of a function's declaration: a type and a name, or a type alone.
BUILTIN = r"(?:unsigned|signed|int|long|short|char|bool|double|float|size_t|void|auto|wchar_t)"
PARAMETER = re.compile(r"^\s*(?:const\s+)?(?:(?:struct|class|enum)\s+)?[\w:]+(?:\s*<[^()]*>)?(?:\s+" + BUILTIN +
                       r")*(?:\s*[*&]+\s*|\s+)(?:const\s+)?\w+\s*(?:=.*)?$|^\s*(?:const\s+)?[\w:]+(?:\s*<[^()]*>)?"
                       r"\s*[*&]+\s*$|^\s*(?:(?:unsigned|signed|const)\s+)*" + BUILTIN + r"(\s+" + BUILTIN + r")*\s*$",
                       re.S)


def wxstring_of_variable(code, ctx):
    """wxString(x) and wxString s(x, ...): the toolkit's conversion of the locale (or of a given
    conversion) applied to a char pointer or a std::string."""
    out = []
    for m in re.finditer(r"\bwxString\s*(\w+\s*)?\(", code):
        before = code[:m.start()].rstrip()
        # A function type (std::function<wxString(int)>) or a qualified name (wxString::...).
        if before.endswith(("<", "::")):
            continue
        args = split_arguments(argument(code, m.end() - 1))
        if not args or not args[0].strip():
            continue
        if m.group(1):
            # wxString Name(...): a function's declaration or definition when every argument is a
            # parameter; an object made from a value otherwise.
            if all(PARAMETER.match(a) for a in args):
                continue
            if m.group(1).strip() in ("operator",):
                continue
        if LITERAL.match(args[0]):
            continue
        out.append((m.start(), f"wxString of {norm(args[0])}: the locale's conversion of bytes outside common/gui; "
                    f"use {PAIRS}"))
    return out


# ---------------------------------------------------------------------------------------------
# The way back from choosers and path boxes: its home is common/gui/PathChooser.


def chooser_names(code, types):
    type_alt = "|".join(sorted(types))
    names = set()
    for m in re.finditer(r"\b(?:\w+::)*(" + type_alt + r")\b\s*[*&]?\s*(\w+)\s*[({=;,)]", code):
        names.add(m.group(2))
    for m in re.finditer(r"\b(\w+)\s*=\s*dynamic_cast\s*<\s*(?:\w+::)*(?:" + type_alt + r")\s*\*", code):
        names.add(m.group(1))
    return names - types


def chooser_made_with_name(code, ctx):
    out = []
    folder_and_name = {"wxFileDialog": (2, 3), "wxDirDialog": (2,)}
    for m in re.finditer(r"\b(?:\w+::)*(wxFileDialog|wxDirDialog)\b\s*(\w+\s*)?\(", code):
        args = split_arguments(argument(code, m.end() - 1))
        for i in folder_and_name[m.group(1)]:
            if i < len(args) and not EMPTY_TEXT.match(args[i]):
                out.append((m.start(), f"{m.group(1)} made with the folder or name {norm(args[i])}: make it with none "
                            "and propose them through orv::gui::FileChooser (or use ChooseFile / ChooseFolder)"))
    return out


def derived_chooser_made_with_name(code, ctx):
    out = []
    derived = sorted(ctx["types"] - CHOOSER_TYPES)
    if not derived:
        return out
    for m in re.finditer(r"\b(?:\w+::)*(" + "|".join(derived) + r")\b\s*(\w+\s*)?\(", code):
        for a in split_arguments(argument(code, m.end() - 1)):
            if re.search(r"\b(ToolkitFileName|ShownText|ShownPath|ShownFileName|ToolkitText)\s*\(", a):
                out.append((m.start(), f"{m.group(1)} made with the folder or name {norm(a)}: make it with none "
                            "and propose them through orv::gui::FileChooser"))
    return out


def chooser_answer(code, ctx):
    out = []
    names = chooser_names(code, ctx["types"])
    if not names:
        return out
    alt = "|".join(sorted(names, key=len, reverse=True))
    for m in re.finditer(r"\b(" + alt + r")\s*(\.|->)\s*(GetPath|GetPaths|GetFilename|GetFilenames|GetDirectory|"
                         r"SetPath|SetDirectory|SetFilename)\s*\(", code):
        out.append((m.start(), f"{m.group(1)}{m.group(2)}{m.group(3)}(): a chooser's answer and proposal go "
                    "through orv::gui::FileChooser / ChooseFile / ChooseFolder"))
    return out


def path_shown_in_box(code, ctx):
    return [(m.start(), f"{m.group(1)}(ToolkitFileName(...)): a box that shows a path is an orv::gui::PathBox")
            for m in re.finditer(r"\b(ChangeValue|SetValue)\s*\(\s*(?:orv::)?(?:gui::)?ToolkitFileName\s*\(", code)]


def path_box_read(code, ctx):
    out = []
    converters = set(re.findall(r"\bstd::string\s+(\w+)\s*\(\s*const\s+wxString\s*&\s*\w*\s*\)", code))
    converters.update({"PathFromToolkit", "TextFromToolkit"})
    for m in re.finditer(r"\b(\w+)\s*(->|\.)\s*GetValue\s*\(\s*\)", code):
        if not PATH_BOX.search(m.group(1)):
            continue
        call = re.search(r"(\w+)\s*\($", code[:m.start()].rstrip())
        if call and call.group(1) in converters:
            out.append((m.start(), f"{call.group(1)}({m.group(1)}{m.group(2)}GetValue()): a box that holds a path is "
                        "an orv::gui::PathBox (Get gives its path back)"))
    return out


# (name, finder, where it does not apply, whether check-shown-names.allowed may list a place)
RULES = [
    ("utf8_str", method_rule("utf8_str"), "boundary", False),
    ("utf8_string", method_rule("utf8_string"), "boundary", False),
    ("ToStdString", method_rule("ToStdString"), "boundary", False),
    ("mb_str", method_rule("mb_str"), "boundary", False),
    ("ToUTF8", method_rule("ToUTF8"), "boundary", False),
    ("wc_str", method_rule("wc_str"), "boundary", False),
    ("FromUTF8", token_rule(r"(?<![\w])FromUTF8(Unchecked)?\s*\(", "wxString::FromUTF8"), "boundary", False),
    ("FromAscii", token_rule(r"(?<![\w])FromAscii\s*\(", "wxString::FromAscii"), "boundary", False),
    ("wxConvUTF8", token_rule(r"(?<![\w])wxConvUTF8\b", "wxConvUTF8"), "boundary", False),
    ("wxString-of-variable", wxstring_of_variable, "boundary", False),
    ("From8BitData", token_rule(r"(?<![\w])From8BitData\s*\(", "From8BitData"), "shown", True),
    ("file-name-conversion", token_rule(r"(?<![\w])(wxConvFileName|wxConvFile)\b", "the file-name conversion"),
     "shown", True),
    ("Latin-1-conversion", token_rule(r"(?<![\w])wxConvISO8859_1\b", "the Latin-1 conversion"), "shown", True),
    ("fn_str", token_rule(r"(?<![\w])fn_str\s*\(", "fn_str()"), "shown", True),
    ("chooser-made-with-name", chooser_made_with_name, "chooser", True),
    ("derived-chooser-made-with-name", derived_chooser_made_with_name, "chooser", True),
    ("chooser-answer", chooser_answer, "chooser", True),
    ("path-shown-in-box", path_shown_in_box, "chooser", True),
    ("path-box-read", path_box_read, "chooser", True),
]
RULE_NAMES = [r[0] for r in RULES]


def exempt(rel, where):
    if where == "boundary":
        return rel.startswith(TOOLKIT_BOUNDARY + os.sep)
    if where == "shown":
        return rel in SHOWN_OWN
    return rel in CHOOSER_OWN


def load_allowed(path):
    allowed = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) < 3 or not parts[2].strip():
                sys.exit(f"{path}: a line needs file<TAB>code line<TAB>reason: {line!r}")
            allowed.add((parts[0], norm(parts[1])))
    return allowed


def sources(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        if rel_dir == ".":
            dirnames[:] = [d for d in dirnames if d not in SKIP_DIRS and not d.startswith("build")]
        dirnames.sort()
        for fn in sorted(filenames):
            if fn.endswith(SOURCE_ENDINGS):
                yield os.path.normpath(os.path.join(rel_dir, fn)), os.path.join(dirpath, fn)


def main(argv):
    without = set()
    rest = []
    i = 0
    while i < len(argv):
        if argv[i] == "--without":
            if i + 1 >= len(argv) or argv[i + 1] not in RULE_NAMES:
                sys.exit(f"--without needs one of {', '.join(RULE_NAMES)}")
            without.add(argv[i + 1])
            i += 2
        else:
            rest.append(argv[i])
            i += 1
    if not rest:
        sys.exit(__doc__)
    root = rest[0]
    allowed_path = rest[1] if len(rest) > 1 else os.path.join(os.path.dirname(__file__), "check-shown-names.allowed")
    allowed = load_allowed(allowed_path)
    used = set()
    faults = []
    files = []
    for rel, path in sources(root):
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            files.append((rel, f.read()))
    # The dialogs derived from the toolkit's choosers, wherever they are declared.
    types = set(CHOOSER_TYPES)
    for _, text in files:
        types.update(m.group(1) for m in re.finditer(
            r"\bclass\s+(\w+)\s*(?:final\s*)?:\s*public\s+(?:\w+::)*(wxFileDialog|wxDirDialog)\b", text))
    ctx = {"types": types}
    for rel, text in files:
        code = without_comments(text)
        bare = without_comments(text, blank_strings=True)
        for name, find, where, may_allow in RULES:
            if name in without or exempt(rel, where):
                continue
            # The raw conversions are looked for in code whose strings are blank (a message may
            # spell a conversion's name); the others read the strings (a dialog's literal texts).
            for pos, what in find(bare if where == "boundary" else code, ctx):
                line_start = code.rfind("\n", 0, pos) + 1
                line_end = code.find("\n", pos)
                line = norm(code[line_start:line_end if line_end >= 0 else len(code)])
                if may_allow and (rel, line) in allowed:
                    used.add((rel, line))
                    continue
                faults.append(f"{rel}:{code.count(chr(10), 0, pos) + 1}: [{name}] {what}: {line}")
    if not without:
        for rel, line in sorted(allowed - used):
            faults.append(f"{allowed_path}: {rel}: {line}: listed but not found (remove the line)")
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} place(s) cross the toolkit boundary outside its two pairs", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
