"""Journeys of TextavoX ended from outside (SIGTERM, as the end of a desktop session sends it)
while one of its dialogs runs a loop of its own."""

import os
import time

from journeys import SLOW, TESSERACT, check, need_tools
from journeys_print import wait_window
from journeys_textavox import Textavo, finish, read_settings, textavo_ini, write
from journeys_textprint import file_printer_only


def open_print_dialog(j):
    j.click_text("entry-print", "Print", box=(0, 30, 700, 900))  # the first: Print File...


def open_page_setup(j):
    j.display.key("u")  # Page Set&up...


# The dialogs of the File menu: how each opens, and its window's title.
DIALOGS = [
    ("print", open_print_dialog, "^Print$"),  # the toolkit's own, which runs its own loop
    ("page-setup", open_page_setup, "^Page Setup$"),  # the program's modal dialog
]


def j_textavox_terminate_with_dialog_open(j):
    """File > Print File... opens the toolkit's print dialog, File > Page Setup... the program's
    own: SIGTERM with either open closes the dialog and the program as it does without one:
    nothing asked, the settings written, status 0 and no sanitizer report."""
    need_tools(TESSERACT)
    try:
        file_printer_only(j)
        notes = write(j, "notes.txt", "".join("line %d of the notes\n" % i for i in range(1, 41)))
        for name, open_dialog, title in DIALOGS:
            ini = textavo_ini(j)
            if os.path.exists(ini):
                os.remove(ini)
            ed = Textavo(j, [notes], label="textavo-" + name, hook="textavo-%s.log" % name)
            ed.wait_line(r"^open source .*notes\.txt$")
            win = ed.window()
            time.sleep(1.0 * SLOW)
            d = j.display
            d.xdo("windowactivate", "--sync", win)
            d.key("alt+f")
            time.sleep(0.5 * SLOW)
            open_dialog(j)
            wait_window(j, title)
            time.sleep(1.0 * SLOW)  # the dialog settles (the print dialog lists its printers)
            j.shot(name + "-open")
            since = len(ed.lines())
            started = time.time()
            ed.proc.terminate()
            ed.wait_exit(timeout=20)
            took = time.time() - started
            check(took < 20 * SLOW, "%s: TextavoX took %.1f s to end" % (name, took))
            check("settings written" in ed.lines()[since:], "%s: TextavoX wrote no settings at SIGTERM" % name)
            check(read_settings(j), "%s: the settings file holds nothing" % name)
            ed.check_output()
    finally:
        finish(j)


JOURNEYS = {
    "textavox_terminate_with_dialog_open": j_textavox_terminate_with_dialog_open,
}
