"""Journeys of the editor's whole-text commands in TextavoX: Replace All with a regular expression
over a whole 1 MB text in a few seconds, the same text sed -E makes; a 100 MB text stopped with
Esc, keeping what it replaced, and brought back whole by one Ctrl+Z; block indent of 100 MB and its
undo, each painted within a second, saved as the original."""

import os
import subprocess
import time

from journeys import SLOW, TESSERACT, check, need_tools, wait_for
from journeys_print import wait_window
from journeys_textavox import Textavo, finish

FIND = "line 0*([1-9][0-9]*) of"
REPLACE = "row \\1 of"
EDITOR = r"^(\* )?Textavo$"  # the editor window, "* " before the title while the text is changed
MESSAGE = "^TextavoX$"  # the title of the program's message boxes
SED = "s/line 0*([1-9][0-9]*) of/row \\1 of/g"


def write_bytes(j, name, data):
    path = os.path.join(j.files, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def sed(path):
    return subprocess.run(["sed", "-E", SED, path], check=True, stdout=subprocess.PIPE, timeout=300).stdout


def saved_change(path, old, what, timeout=60):
    wait_for(what, lambda: os.path.getsize(path) != len(old) or read_bytes(path) != old, timeout=timeout)
    time.sleep(0.5 * SLOW)  # the new file is renamed in place whole
    return read_bytes(path)


def replace_dialog(j, ed):
    """Ctrl+H in the editor window: the Replace dialog with the find text, the replacement and
    Regular Expression ticked (a fresh profile: nothing ticked before)."""
    d = j.display
    d.xdo("windowactivate", "--sync", ed.window())
    time.sleep(0.5 * SLOW)
    d.key("ctrl+h")
    wait_window(j, "^Replace$")
    time.sleep(1.0 * SLOW)
    d.key("ctrl+a")
    d.type(FIND)
    d.key("Tab")
    d.key("ctrl+a")
    d.type(REPLACE)
    d.key("alt+e")
    time.sleep(0.5 * SLOW)


def open_text(j, path, label, config):
    ed = Textavo(j, [path], label=label, hook=label + ".log",
                 extra_env={"XDG_CONFIG_HOME": os.path.join(j.work, config)})
    ed.wait_line(r"^open source ", timeout=120)
    time.sleep(1.0 * SLOW)
    return ed


def j_replace_all_regexp(j):
    """Ctrl+H, Find `line 0*([1-9][0-9]*) of`, Replace `row \\1 of`, Regular Expression ticked,
    Replace All: over 1 MB (20,000 hits) the count shows within a few seconds and Ctrl+S saves what
    sed -E makes of the file. Over 100 MB the progress window comes up and Esc stops the run: the
    message says it was stopped, the saved text holds the replaced lines up to a point and the
    file's own lines after it, and one Ctrl+Z then Ctrl+S gives the original file back."""
    need_tools(TESSERACT)
    try:
        d = j.display
        # 1 MB: every seventh line has no hit ("line 0 of" needs a digit 1-9).
        lines = []
        for i in range(1, 20001 + 20001 // 6):
            lines.append("no hit here, line 0 of none.\n" if i % 7 == 0 else
                         "The quick brown fox jumps, line %07d of the text.\n" % i)
        small_text = "".join(lines).encode()
        small = write_bytes(j, "small.txt", small_text)
        expected = sed(small)
        ed = open_text(j, small, "textavo-1mb", "config-1mb")
        replace_dialog(j, ed)
        j.shot("replace-dialog")
        started = time.time()
        d.key("alt+a")
        wait_window(j, MESSAGE, timeout=60)
        took = time.time() - started
        check(took < 5 * SLOW, "Replace All over 1 MB took %.1f s" % took)
        j.wait_screen_text("replaced-1mb", ["20000", "occurrences", "replaced"])
        d.key("Return")  # the message
        time.sleep(0.5 * SLOW)
        d.key("Escape")  # the Replace dialog
        time.sleep(0.5 * SLOW)
        wait_window(j, EDITOR)  # focus is back in the text
        d.key("ctrl+s")
        saved = saved_change(small, small_text, "the 1 MB text was not saved")
        check(saved == expected, "the saved 1 MB text differs from sed -E's (%d bytes, sed %d)" %
              (len(saved), len(expected)))
        ed.exit_by_menu()
        ed.wait_exit()

        # 100 MB, short lines (about 3.5 million hits): stopped with Esc once the progress shows.
        line = "line %07d of x.\n"
        big_lines = 100_000_000 // len(line % 1)
        original = "".join(line % i for i in range(1, big_lines + 1)).encode()
        big = write_bytes(j, "big.txt", original)
        ed = open_text(j, big, "textavo-100mb", "config-100mb")
        replace_dialog(j, ed)
        d.key("alt+a")
        wait_window(j, "^Replace All$", timeout=30)
        j.shot("progress-100mb")
        d.key("Escape")
        wait_window(j, MESSAGE, timeout=120)
        j.wait_screen_text("stopped-100mb", ["stopped", "occurrences", "replaced"])
        d.key("Return")
        time.sleep(0.5 * SLOW)
        d.key("Escape")
        time.sleep(0.5 * SLOW)
        wait_window(j, EDITOR)  # focus is back in the text
        d.key("ctrl+s")
        saved = saved_change(big, original, "the stopped 100 MB text was not saved", timeout=120)
        replaced, at = 0, 0
        while saved.startswith(b"row %d of x.\n" % (replaced + 1), at):
            at += len(b"row %d of x.\n" % (replaced + 1))
            replaced += 1
        check(0 < replaced < big_lines, "the stopped run replaced %d of %d lines" % (replaced, big_lines))
        check(saved[at:] == original[replaced * len(line % 1):],
              "after the %d replaced lines the saved text is not the file's own" % replaced)
        d.key("ctrl+z")
        time.sleep(1.0 * SLOW)
        d.key("ctrl+s")
        back = saved_change(big, saved, "the undone 100 MB text was not saved", timeout=120)
        check(back == original, "one Ctrl+Z did not bring the whole 100 MB text back")
        ed.exit_by_menu()
        ed.wait_exit()
    finally:
        finish(j)


def painted_after(j, ed, key, pattern, what, seconds=1.0):
    """Presses `key` and waits for the text's next painted frame whose hook line matches `pattern`:
    within `seconds` (scaled to the machine's pace) of the key, or the progress window shows."""
    since = len(ed.lines())
    started = time.time()
    j.display.key(key)
    ed.wait_line(pattern, since=since, timeout=120)
    took = time.time() - started
    if took > seconds * SLOW:
        shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^(Replace All|Block Indent)$"],
                               env=j.display.env, stdout=subprocess.PIPE, text=True).stdout.strip()
        check(shown != "", "%s: the window painted again only after %.1f s, with no progress window" % (what, took))
    return took


def j_whole_text_indent(j):
    """A 100 MB text in TextavoX: Select All, Tab, Ctrl+Z, Ctrl+S. After each key the window paints
    its new state within a second: the indented text, the text back unmodified, the saved text;
    the saved file equals the original byte for byte."""
    try:
        d = j.display
        line = "The quick fox user%07d@mail%d jumps, row %07d.\n"
        count = 100_000_000 // len(line % (1, 1, 1))
        original = "".join(line % (i, i % 97, i) for i in range(1, count + 1)).encode()
        path = write_bytes(j, "indent.txt", original)
        before = os.stat(path).st_mtime_ns
        ed = open_text(j, path, "textavo-indent", "config-indent")
        d.xdo("windowactivate", "--sync", ed.window())
        time.sleep(1.0 * SLOW)
        took = [painted_after(j, ed, "ctrl+a", r"^text painted, undo 0, saved$", "Select All")]
        took.append(painted_after(j, ed, "Tab", r"^text painted, undo 1, modified$", "Tab"))
        j.shot("indented-100mb")
        took.append(painted_after(j, ed, "ctrl+z", r"^text painted, undo 0, saved$", "Ctrl+Z"))
        # The save writes the text even when it is unmodified: the file is new, and still the original.
        d.key("ctrl+s")
        wait_for("the 100 MB text was not saved", lambda: os.stat(path).st_mtime_ns != before, timeout=120)
        time.sleep(0.5 * SLOW)
        check(read_bytes(path) == original, "the saved text is not the original after Tab and Ctrl+Z")
        print("Select All, Tab, Ctrl+Z painted after %s s" % ", ".join("%.2f" % t for t in took))
        ed.exit_by_menu()
        ed.wait_exit()
    finally:
        finish(j)


def j_paste_from_another_program(j):
    """Another program (xclip) holds 8 MB of text on the clipboard; Ctrl+V at the end of a short
    text in TextavoX shows the pasted text within a few seconds (the window's idle-time Paste state
    once waited 30 s for the other program, which was still sending the text), and Ctrl+S saves
    the short text followed by the pasted one, byte for byte."""
    try:
        d = j.display
        head = b"first line\n"
        text = "".join("pasted line %06d, caf\u00e9 and some words\n" % i for i in range(200_000)).encode()
        path = write_bytes(j, "paste.txt", head)
        held = write_bytes(j, "held.txt", text)
        before = os.stat(path).st_mtime_ns
        subprocess.run(["/usr/bin/xclip", "-selection", "clipboard", "-i", held], env=d.env, check=True, timeout=60)
        wait_for("xclip holds the text", lambda: subprocess.run(
            ["/usr/bin/xclip", "-selection", "clipboard", "-o"], env=d.env, stdout=subprocess.PIPE,
            timeout=60).stdout == text, timeout=30)
        ed = open_text(j, path, "textavo-paste", "config-paste")
        d.xdo("windowactivate", "--sync", ed.window())
        time.sleep(1.0 * SLOW)
        d.key("ctrl+End")
        time.sleep(0.5 * SLOW)
        took = painted_after(j, ed, "ctrl+v", r"^text painted, undo 1, modified$", "Ctrl+V", seconds=3.0)
        j.shot("pasted")
        d.key("ctrl+s")
        wait_for("the pasted text was not saved", lambda: os.stat(path).st_mtime_ns != before, timeout=60)
        time.sleep(0.5 * SLOW)
        saved = read_bytes(path)
        check(saved == head + text, "the saved text is not the short text and the pasted one (%d bytes, %d wanted)" %
              (len(saved), len(head) + len(text)))
        print("Ctrl+V of %d bytes painted after %.2f s" % (len(text), took))
        ed.exit_by_menu()
        ed.wait_exit()
    finally:
        finish(j)


JOURNEYS = {
    "replace_all_regexp": j_replace_all_regexp,
    "whole_text_indent": j_whole_text_indent,
    "paste_from_another_program": j_paste_from_another_program,
}
