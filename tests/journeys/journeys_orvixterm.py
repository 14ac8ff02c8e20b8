"""Journeys of Orvix ended from outside (SIGTERM, as the end of a desktop session sends it) while
a print dialog runs a loop of its own: the toolkit's print dialog of the text window, the text
window's Page Setup, and the picture window's print sheet."""

import os
import time

from journeys import SLOW, TESSERACT, Orvix, check, need_tools, placement
from journeys_print import print_focused_view, wait_window
from journeys_textprint import file_printer_only


def open_text(j):
    notes = os.path.join(j.files, "notes.txt")
    with open(notes, "w") as f:
        f.write("".join("line %d of the notes\n" % i for i in range(1, 41)))
    return notes, r"^viewer Source .*notes\.txt$"


def open_picture(j):
    return j.make("photo.png", "-size", "160x100", "gradient:red-blue"), r"^viewer .*photo\.png$"


def page_setup(j, win):
    x, y, w, h = j.display.geometry(win)
    j.display.click(x + w // 2, y + h // 2)
    time.sleep(0.5 * SLOW)
    j.menu_command("Edit", "Setup...")


# Each case: the file opened, how its dialog opens, and the dialog's title.
CASES = [
    ("text-print", open_text, print_focused_view, "^Print$"),  # the toolkit's own dialog
    ("text-page-setup", open_text, page_setup, "^Page Setup$"),  # the program's modal dialog
    ("picture-print", open_picture, print_focused_view, "^Print$"),  # the program's print sheet
]


def j_orvix_terminate_with_print_dialog_open(j):
    """SIGTERM with the text window's print dialog, its Page Setup or the picture window's print
    sheet open: the dialog and the program close as they do without one, nothing asked, the
    settings written, status 0 and no sanitizer report."""
    need_tools(TESSERACT)
    file_printer_only(j)
    no_server = {"CUPS_SERVER": os.path.join(j.work, "no-print-server.sock")}
    for name, open_file, open_dialog, title in CASES:
        if os.path.exists(j.ini):
            os.remove(j.ini)
        path, viewer = open_file(j)
        run = Orvix(j, [path], label=name, extra_env=no_server)
        win = run.wait_ready()
        run.wait_hook(viewer)
        time.sleep(1.0 * SLOW)
        open_dialog(j, win)
        wait_window(j, title)
        time.sleep(1.0 * SLOW)  # the dialog settles (the print dialog lists its printers)
        j.shot(name + "-open")
        started = time.time()
        run.terminate()
        run.wait_exit(timeout=20)
        took = time.time() - started
        check(took < 20 * SLOW, "%s: the program took %.1f s to end" % (name, took))
        placement(j.settings())


JOURNEYS = {
    "orvix_terminate_with_print_dialog_open": j_orvix_terminate_with_print_dialog_open,
}
