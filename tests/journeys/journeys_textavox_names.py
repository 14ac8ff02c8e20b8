"""Journeys of TextavoX with files as other systems leave them: a name in Latin-1 bytes (not
UTF-8), and UTF-16 texts with their byte-order mark, whole or cut short."""

import os
import re
import subprocess
import time

from journeys import SLOW, TESSERACT, check, need_tools, wait_for
from journeys_textavox import Textavo, finish, second_start

ICONV = "/usr/bin/iconv"


def iconv(data, source, target):
    r = subprocess.run([ICONV, "-f", source, "-t", target], input=data, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE)
    check(r.returncode == 0, "iconv %s to %s refused the text: %s" % (source, target, r.stderr))
    return r.stdout


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def wait_changed(path, old, what):
    wait_for(what, lambda: read_bytes(path) != old, timeout=15)
    time.sleep(0.3 * SLOW)  # the new file is renamed in place whole; let a slow disk settle
    return read_bytes(path)


def j_textavox_latin1_name(j):
    """A file named "r\\xe9sum\\xe9.txt" in Latin-1 bytes, beside a plain one: it opens with its
    name on its tab (never an empty one), takes typed text, and Ctrl+S saves it under the very
    same bytes; no toolkit assertion on the way, and the program ends normally."""
    try:
        latin1 = os.path.join(os.fsencode(j.files), b"r\xe9sum\xe9.txt")
        with open(latin1, "wb") as f:
            f.write(b"first line\n")
        plain = os.path.join(j.files, "plain.txt")
        with open(plain, "w") as f:
            f.write("plain words\n")
        shown = "r\\xE9sum\\xE9.txt"  # as the file lists show it
        ed = Textavo(j, [plain])
        ed.wait_line(r"^open source %s$" % re.escape(plain))
        since = len(ed.lines())
        # The second file through a second start, its name handed over as bytes.
        second_start(j, [latin1])
        ed.wait_line(r"^open source %s$" % re.escape(os.fsdecode(latin1)), since=since)
        line = ed.wait_line(r"^tab label ", since=since)
        check(line == "tab label " + shown, "the tab of the Latin-1 name: %r" % line)
        d = j.display
        d.xdo("windowactivate", "--sync", ed.window())
        time.sleep(1.0 * SLOW)
        d.key("ctrl+Home")
        d.type("TYPED ")
        time.sleep(0.5 * SLOW)
        d.key("ctrl+s")
        saved = wait_changed(latin1, b"first line\n", "the Latin-1 file was not saved")
        check(saved == b"TYPED first line\n", "the Latin-1 file holds %r" % saved)
        check(sorted(os.listdir(os.fsencode(j.files))) == sorted([b"plain.txt", b"r\xe9sum\xe9.txt"]),
              "the save left other files: %r" % os.listdir(os.fsencode(j.files)))
        j.shot("saved")
        ed.exit_by_menu()
    finally:
        finish(j)


def j_textavox_utf16_text(j):
    """A UTF-16 text with its mark, made by iconv: it shows as its text (OCR reads its words), and
    typed text saved with Ctrl+S is UTF-16 again behind the same mark, which iconv reads back as the
    edited text. A UTF-16 text cut to an odd length opens read-only with a message that says so;
    typing and Ctrl+S leave its bytes as they were."""
    need_tools(TESSERACT)
    try:
        whole = os.path.join(j.files, "wide.txt")
        data = iconv("Gr\u00fc\u00dfe aus Zebrafeld\r\nzweite Zeile\r\n".encode(), "UTF-8", "UTF-16")
        check(data[:2] in (b"\xff\xfe", b"\xfe\xff"), "iconv wrote no byte-order mark: %r" % data[:4])
        with open(whole, "wb") as f:
            f.write(data)
        ed = Textavo(j, [whole])
        ed.wait_line(r"^open source %s$" % re.escape(whole))
        d = j.display
        d.xdo("windowactivate", "--sync", ed.window())
        j.wait_screen_text("utf16-text", ["zebrafeld", "zweite"])
        d.key("ctrl+Home")
        d.type("TYPED ")
        time.sleep(0.5 * SLOW)
        d.key("ctrl+s")
        saved = wait_changed(whole, data, "the UTF-16 file was not saved")
        check(len(saved) % 2 == 0, "the saved UTF-16 file has an odd length (%d)" % len(saved))
        check(saved[:2] == data[:2], "the saved file lost its byte-order mark: %r" % saved[:4])
        text = iconv(saved, "UTF-16", "UTF-8").decode()
        check(text == "TYPED Gr\u00fc\u00dfe aus Zebrafeld\r\nzweite Zeile\r\n", "the saved text: %r" % text)

        # Cut to an odd length: read-only, with a word why.
        cut = os.path.join(j.files, "cut.txt")
        with open(cut, "wb") as f:
            f.write(data[:-1])
        since = len(ed.lines())
        second_start(j, [cut])
        ed.wait_line(r"^open source %s$" % re.escape(cut), since=since)
        j.wait_screen_text("read-only-message", ["utf-16", "odd number"])
        d.key("Return")
        time.sleep(0.5 * SLOW)
        d.xdo("windowactivate", "--sync", ed.window())
        d.key("ctrl+Home")
        d.type("MORE ")
        d.key("ctrl+s")
        time.sleep(2.0 * SLOW)
        j.shot("read-only")
        check(read_bytes(cut) == data[:-1], "the cut UTF-16 file was changed")
        ed.exit_by_menu()
    finally:
        finish(j)


JOURNEYS = {
    "textavox_latin1_name": j_textavox_latin1_name,
    "textavox_utf16_text": j_textavox_utf16_text,
}
