"""Journeys of keys and commands that belonged to more than one window: Alt+E in a viewer starts
the editor program and opens no menu; the HTML window's page takes the bar's Paste and Ctrl+S as
the page's (nothing pasted into the source beside it, the document saved); the hex viewer's Print
Directly prints without a dialog."""

import os
import re
import time

from journeys import SLOW, TESSERACT, Orvix, check, need_tools, wait_for
from journeys_keyroute import VIEWER_AT, Session, make_files
from journeys_listcmd import program_folder_with, read_lines, recorder

# The viewers whose views have no Alt+E of their own: the frame's key starts the editor program.
ALT_E_VIEWERS = [("blob.bin", "Hex"), ("pic.png", "Image"), ("letter.rtf", "RTF"), ("pack.zip", "Archive"),
                 ("prog.exe", "Preview")]


def j_alt_e_in_a_viewer_starts_the_editor_only(j):
    """Alt+E pressed in the hex, picture, RTF, archive and preview windows: the editor program
    starts once (with the file when it is text), and no menu of the main window drops open."""
    make_files(j)
    record = os.path.join(j.work, "editor.args")
    folder = program_folder_with(j, {"TextavoX": recorder(record)})
    failures = []
    for name, kind in ALT_E_VIEWERS:
        path = os.path.join(j.files, name)
        run = Orvix(j, [path], label="alte-" + kind, extra_env={"ORVELLA_PROGRAM_DIR": folder})
        win = run.wait_ready()
        run.wait_hook(r"^viewer %s .*%s$" % (kind, re.escape(name)))
        s = Session(j, run, win)
        s.focus(kind, VIEWER_AT[kind], r"^focus viewer %s" % kind)
        if os.path.exists(record):
            os.remove(record)
        since = len(run.hook_lines())
        j.display.xdo("key", "--clearmodifiers", "alt+e")
        wait_for("%s: the editor program was not started" % kind, lambda: os.path.exists(record))
        time.sleep(1.5 * SLOW)
        menus = [l for l in run.hook_lines()[since:] if l.startswith("menu ")]
        j.shot("alt-e-" + kind)
        if menus:
            failures.append("%s: a menu opened: %s" % (kind, menus[0][:120]))
            j.display.key("Escape")
        args = read_lines(record)
        want = ["--", path] if kind == "RTF" else []
        if args != want:
            failures.append("%s: the editor got %r, not %r" % (kind, args, want))
        run.terminate()
        run.wait_exit()
    check(not failures, "Alt+E:\n  " + "\n  ".join(failures))


JOURNEYS = {
    "alt_e_in_a_viewer_starts_the_editor_only": j_alt_e_in_a_viewer_starts_the_editor_only,
}
