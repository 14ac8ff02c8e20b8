"""Journey of printing a web page through the print sheet with its HTML option: the private CUPS
printer of the print journeys gets the page as the web engine lays it out, not its markup."""

import os
import subprocess
import time

from journeys import SLOW, check, start_with_rows_selected
from journeys_print import PDFTOPPM, PDFTOTEXT, Cupsd, colour_box, confirm_print_sheet, wait_window

# A block of this colour, 300 x 120 CSS pixels, under the heading.
BLOCK_RGB = (0x1E, 0x64, 0xC8)
PAGE = """<!DOCTYPE html>
<html><head><title>Harvest report</title>
<style>
  body { font-family: sans-serif; margin: 0; }
  .band { width: 300px; height: 120px; background: #1E64C8; color: white; }
</style></head>
<body>
<h1>Harvest report</h1>
<div class="band">inside the band</div>
<p>Apples were picked in <b>October</b>.</p>
</body></html>
"""


def j_print_html_through_sheet(j):
    """A web page selected in the list, File > Print Files..., the sheet's "Use the HTML printer
    for web pages" ticked, OK: the printer's PDF holds the page's words without its markup, and
    the styled block is drawn as a filled area of its colour, wider than tall."""
    cups = Cupsd(j.work)
    try:
        with open(os.path.join(j.files, "report.html"), "w") as f:
            f.write(PAGE)
        run, win, _ = start_with_rows_selected(j, j.files, "list", extra_env={"CUPS_SERVER": cups.socket})
        d = j.display
        j.menu_command("File", "Files...")
        sheet = wait_window(j, "^Print$")
        d.xdo("windowactivate", "--sync", sheet)
        time.sleep(0.5 * SLOW)
        d.key("alt+u")  # "Use the HTML printer for web pages"
        sx, sy, sw, sh = d.geometry(sheet)
        j.wait_screen_text("html-option", ["html printer"], box=(sx, sy, sw, sh))
        confirm_print_sheet(j)
        cups.wait_document(1, timeout=90)
        docs = cups.job_documents()
        check(len(docs) == 1, "one job: %s" % docs)
        text = subprocess.run([PDFTOTEXT, "-layout", docs[0], "-"], stdout=subprocess.PIPE, text=True).stdout
        for words in ("Harvest report", "inside the band", "Apples were picked in October."):
            check(words in text, "%r is on the printed page: %r" % (words, text[:400]))
        check("<" not in text and "background" not in text, "the markup was printed: %r" % text[:400])
        ppm = os.path.join(j.work, "page")
        subprocess.run([PDFTOPPM, "-r", "36", "-singlefile", docs[0], ppm], check=True)
        box = colour_box(ppm + ".ppm", BLOCK_RGB)
        check(box, "the styled block is on the printed page")
        width, height = box[2] - box[0], box[3] - box[1]
        # 300 x 120 CSS pixels at 36 dpi: about 112 x 45 (the engine may shrink the page to fit).
        check(60 <= width <= 130 and 2.0 <= width / max(height, 1) <= 3.0,
              "the block is %d x %d pixels: %s" % (width, height, box))
        j.exit_by_menu(run, win)
    finally:
        cups.stop()


JOURNEYS = {
    "print_html_through_sheet": j_print_html_through_sheet,
}
