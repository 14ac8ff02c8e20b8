"""Journeys of printing text: a text file in Orvix's text window and in TextavoX, File > Print
File..., and the toolkit's print dialog printing to a PDF file through its file printer (the only
printer the journey's desktop settings load: no printing system runs). The PDF is read back with
pdftotext: every line, "Page n/N" under each page, and the left margin kept by Page Setup."""

import os
import re
import subprocess
import time

from journeys import SLOW, Orvix, check, need_tools, wait_for
from journeys_print import PDFINFO, PDFTOTEXT, print_focused_view, wait_window
from journeys_textavox import Textavo

LINES = 400
# Page Setup's left margin in the settings, hundredths of a millimetre: 50 mm, 141.7 points.
LEFT_MARGIN = 5000
LEFT_POINTS = LEFT_MARGIN / 2540.0 * 72


def file_printer_only(j):
    """The toolkit's printing loads its file printer only; the PDF it writes, as the dialog
    proposes it ("output.pdf" in the program's working folder, without a documents folder)."""
    os.makedirs(os.path.join(j.config, "gtk-3.0"), exist_ok=True)
    with open(os.path.join(j.config, "gtk-3.0", "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-print-backends=file\n")
    return os.path.join(j.work, "output.pdf")


def write_notes(j):
    path = os.path.join(j.files, "notes.txt")
    with open(path, "w") as f:
        f.write("".join("line %d of the notes\n" % i for i in range(1, LINES + 1)))
    return path


def print_in_dialog(j, pdf):
    """Print in the toolkit's print dialog (its file printer chosen), then the PDF once whole."""
    dialog = wait_window(j, "^Print$")
    time.sleep(1.0 * SLOW)  # the printers are listed
    j.display.xdo("windowactivate", "--sync", dialog)
    # The file printer, the only one listed, is chosen by a click; Print then prints.
    x, y, w, h = j.display.geometry(dialog)
    j.click_text("print-dialog", "File", box=(x, y + 40, w, h // 2))
    time.sleep(1.0 * SLOW)
    j.shot("file-printer")
    j.display.key("alt+p")
    wait_for("no PDF was printed", lambda: os.path.exists(pdf) and subprocess.run(
        [PDFINFO, pdf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0, timeout=60)


def check_printed_text(pdf):
    """Every line in order, "Page n/N" on every page, the text at Page Setup's left margin."""
    info = subprocess.run([PDFINFO, pdf], stdout=subprocess.PIPE, text=True).stdout
    m = re.search(r"^Pages:\s+(\d+)$", info, re.M)
    check(m and int(m.group(1)) >= 2, "the notes take two pages or more: %s" % info)
    pages = int(m.group(1))
    text = subprocess.run([PDFTOTEXT, "-layout", pdf, "-"], stdout=subprocess.PIPE, text=True).stdout
    at = -1
    for i in range(1, LINES + 1):
        found = text.find("line %d of the notes" % i, at + 1)
        check(found > at, "line %d is printed after line %d: %r" % (i, i - 1, text[:300]))
        at = found
    per_page = text.split("\f")
    for n in range(1, pages + 1):
        check("Page %d/%d" % (n, pages) in per_page[n - 1], "page %d ends with its number: %r" % (n, per_page[n - 1][-200:]))
    bbox = subprocess.run([PDFTOTEXT, "-bbox", "-f", "1", "-l", "1", pdf, "-"], stdout=subprocess.PIPE, text=True).stdout
    first = re.search(r'<word xMin="([\d.]+)"[^>]*>line</word>', bbox)
    check(first, "the first word is on page 1")
    check(abs(float(first.group(1)) - LEFT_POINTS) < 6, "the text starts %.1f pt from the left edge, not at %.1f pt"
          % (float(first.group(1)), LEFT_POINTS))


def j_print_text_window_to_pdf(j):
    """A text file opened in Orvix, Page Setup's left margin of 50 mm in the settings, a click
    into the text, File > Print File..., Print in the print dialog: the PDF holds every line at
    that margin and the page numbers."""
    need_tools(PDFINFO, PDFTOTEXT)
    pdf = file_printer_only(j)
    notes = write_notes(j)
    j.write_settings("[9\\syntax preview]\nPageLeft=int:%d\n" % LEFT_MARGIN)
    run = Orvix(j, [notes], label="text")
    win = run.wait_ready()
    run.wait_hook(r"^viewer Source .*notes\.txt$")
    time.sleep(1.0 * SLOW)
    print_focused_view(j, win)
    print_in_dialog(j, pdf)
    check_printed_text(pdf)
    j.exit_by_menu(run, win)


def j_print_textavox_to_pdf(j):
    """TextavoX on a text file, Page Setup's left margin of 50 mm in its settings, File > Print
    File..., Print in the print dialog: the PDF holds every line at that margin and the page
    numbers."""
    need_tools(PDFINFO, PDFTOTEXT)
    pdf = file_printer_only(j)
    notes = write_notes(j)
    ini = os.path.join(j.config, "Kestrane", "Textavo.ini")
    os.makedirs(os.path.dirname(ini), exist_ok=True)
    with open(ini, "w") as f:
        f.write("[9\\syntax editor]\nPageLeft=int:%d\n" % LEFT_MARGIN)
    editor = Textavo(j, [notes])
    editor.wait_line(r"^open source .*notes\.txt$")
    win = editor.window()
    time.sleep(1.0 * SLOW)
    d = j.display
    d.xdo("windowactivate", "--sync", win)
    d.key("alt+f")
    j.click_text("entry-print", "Print", box=(0, 30, 700, 900))  # the first: Print File...
    print_in_dialog(j, pdf)
    check_printed_text(pdf)
    editor.exit_by_menu()
    editor.check_output()


JOURNEYS = {
    "print_text_window_to_pdf": j_print_text_window_to_pdf,
    "print_textavox_to_pdf": j_print_textavox_to_pdf,
}
