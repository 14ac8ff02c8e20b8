"""Journeys of drawings: a WPG drawing opened from the command line shows fitted in the preview,
its context menu's Copy asks the picture's size and offers PNG and SVG of it to other programs,
and File > Print File reaches a private CUPS server."""

import os
import struct
import subprocess
import time

from journeys import SLOW, Orvix, check, need_tools, wait_for
from journeys_print import PDFTOPPM, Cupsd, confirm_print_sheet, red_box

PYTHON = "/usr/bin/python3"
XCLIP = "/usr/bin/xclip"
RSVG = "/usr/bin/rsvg-convert"
MAKE_WPG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "wpgfixtures",
                        "make_wpg.py")


def clipboard(j, target):
    return subprocess.run([XCLIP, "-o", "-selection", "clipboard", "-t", target], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, env=dict(os.environ, DISPLAY=j.display.name)).stdout


def copy_from_preview(j, geometry, wanted, size=None):
    """Copy from the context menu of the preview in the window's geometry, answering "Define Area
    Size" with `size` (width, height), or with the size it offers when None; the clipboard's
    targets once they hold every wanted one (checked)."""
    x, y, w, h = geometry
    d = j.display
    d.click(x + w // 2, y + h // 2, button=3)
    j.click_text("context-menu", "Copy", box=(x, y, w, h))
    dialog = wait_for("the Define Area Size dialog", lambda: d.windows("^Define Area Size$"))[-1]
    d.xdo("windowactivate", "--sync", dialog)
    if size:
        # The width's edit has the focus, its text selected; Tab selects the height's.
        d.key("ctrl+a")
        d.type(str(size[0]))
        d.key("Tab", "ctrl+a")
        d.type(str(size[1]))
    d.key("Return")
    wait_for("the Define Area Size dialog to close", lambda: not d.windows("^Define Area Size$"))
    deadline = time.time() + 10 * SLOW
    targets = b""
    while time.time() < deadline and not all(t in targets for t in wanted):
        targets = clipboard(j, "TARGETS")
        time.sleep(0.5)
    check(all(t in targets for t in wanted), "Copy offers %r: %r" % (wanted, targets))
    return targets


def print_shown_file(j, cups, geometry):
    """File > Print File... on the focused preview in the window's geometry; the printed page as a
    PPM file at 20 dpi."""
    x, y, w, h = geometry
    j.display.click(x + w // 2, y + h // 2)
    time.sleep(0.5 * SLOW)
    j.click_text("menu-file", "File", box=(0, 0, 700, 50))
    j.click_text("print-file", "File...", box=(0, 30, 700, 900))
    confirm_print_sheet(j)
    cups.wait_document(1)
    ppm = os.path.join(j.work, "page")
    subprocess.run([PDFTOPPM, "-r", "20", "-singlefile", cups.output, ppm], check=True)
    return ppm + ".ppm"


def j_drawing_view_copy_print(j):
    """The generator's WPG drawing (a red rectangle, a blue triangle and circle, lines and a curve):
    shown red and blue in the preview, copied at the size typed in "Define Area Size" as
    "image/png" of 321 x 123 pixels and "image/svg+xml" (the SVG drawn by rsvg-convert is red where
    the rectangle is), and printed: the page has the red rectangle."""
    need_tools(PYTHON, XCLIP, RSVG)
    cups = Cupsd(j.work)
    try:
        subprocess.run([PYTHON, MAKE_WPG, j.files], check=True)
        wpg = os.path.join(j.files, "figures2.wpg")
        run = Orvix(j, [wpg], label="preview", extra_env={"CUPS_SERVER": cups.socket})
        win = run.wait_ready()
        run.wait_hook(r"^viewer ", timeout=30)
        x, y, w, h = j.display.geometry(win)
        deadline = time.time() + 15 * SLOW
        red = blue = 0
        while time.time() < deadline and (red < 500 or blue < 500):
            shot = j.shot("drawn")
            red, blue = j.colour_pixels(shot, "#FF0000"), j.colour_pixels(shot, "#0000FF")
            time.sleep(0.5)
        check(red >= 500 and blue >= 500, "the drawing is on the screen (red %d, blue %d)" % (red, blue))

        targets = copy_from_preview(j, (x, y, w, h), [b"image/png", b"image/svg+xml"], size=(321, 123))
        png = clipboard(j, "image/png")
        check(png.startswith(b"\x89PNG"), "the clipboard's PNG is a PNG")
        check(struct.unpack(">II", png[16:24]) == (321, 123),
              "the PNG has the size typed in Define Area Size: %r" % (struct.unpack(">II", png[16:24]),))
        svg = os.path.join(j.work, "copy.svg")
        with open(svg, "wb") as f:
            f.write(clipboard(j, "image/svg+xml"))
        drawn = os.path.join(j.work, "copy.png")
        subprocess.run([RSVG, "-w", "400", "-o", drawn, svg], check=True)
        check(j.colour_pixels(drawn, "#FF0000") > 500, "the copied SVG draws the red rectangle")

        box = red_box(print_shown_file(j, cups, (x, y, w, h)))
        check(box, "the printed page has the red rectangle")
        left, top, right, bottom = box
        check(right - left >= 30 and bottom - top >= 20, "the rectangle is drawn large: %s" % (box,))
        j.exit_by_menu(run, win)
    finally:
        cups.stop()


JOURNEYS = {
    "drawing_view_copy_print": j_drawing_view_copy_print,
}
