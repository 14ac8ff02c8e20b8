"""Journeys of metafiles: an enhanced metafile opened from the command line shows as a picture,
and a clipboard file holding a metafile shows in the preview, copies as the metafile's bytes, PNG
and SVG, and prints on a private CUPS server."""

import os
import struct
import subprocess
import time

from journeys import SLOW, Orvix, check, need_tools, start_with_rows_selected, wait_for
from journeys_drawings import XCLIP, clipboard, copy_from_preview, print_shown_file
from journeys_print import PDFTOPPM, Cupsd, confirm_print_sheet, red_box

PDFIMAGES = "/usr/bin/pdfimages"

def emf_red_square():
    """An enhanced metafile of 192 x 192 pixels: a red rectangle over most of it."""
    def rec(kind, params):
        return struct.pack("<II", kind, 8 + len(params)) + params
    body = rec(39, struct.pack("<IIII", 1, 0, 0x0000FF, 0)) + rec(37, struct.pack("<I", 1))
    body += rec(43, struct.pack("<iiii", 20, 20, 172, 172)) + rec(14, struct.pack("<III", 0, 16, 20))
    header = struct.pack("<II", 1, 108) + struct.pack("<iiii", 0, 0, 191, 191)
    header += struct.pack("<iiii", 0, 0, 5080, 5080)
    header += struct.pack("<IIIIHHIII", 0x464D4520, 0x10000, 108 + len(body), 4, 4, 0, 0, 0, 0)
    header += struct.pack("<iiiiIIIii", 960, 960, 254, 254, 0, 0, 0, 254000, 254000)
    return header + body


def wmf_red_square():
    """A Windows metafile of window 200 x 200: a red rectangle over most of it."""
    records = struct.pack("<IHhh", 5, 0x020C, 200, 200)
    records += struct.pack("<IHhhhh", 7, 0x02FC, 0, 0x00FF, 0, 0) + struct.pack("<IHh", 4, 0x012D, 0)
    records += struct.pack("<IHhhhh", 7, 0x041B, 180, 180, 20, 20) + struct.pack("<IH", 3, 0)
    return struct.pack("<HHHIHIH", 1, 9, 0x300, (18 + len(records)) // 2, 1, 7, 0) + records


def clp_with_metafile():
    """A clipboard file of the 3.1 layout holding one metafile picture."""
    data = struct.pack("<hhhh", 8, 5080, 5080, 0) + wmf_red_square()
    return struct.pack("<HH", 50000, 1) + struct.pack("<HII", 3, len(data), 4 + 89) + b"\0" * 79 + data


def wait_red(j, label, least):
    deadline = time.time() + 15 * SLOW
    red = 0
    while time.time() < deadline and red < least:
        red = j.colour_pixels(j.shot(label), "#FF0000")
        time.sleep(0.5)
    return red


def j_emf_opens_as_picture(j):
    """An enhanced metafile opened from the command line: the picture window shows the red
    rectangle at the metafile's own size (192 pixels on a side, the rectangle 152)."""
    path = os.path.join(j.files, "square.emf")
    with open(path, "wb") as f:
        f.write(emf_red_square())
    run = Orvix(j, [path], label="emf")
    win = run.wait_ready()
    run.wait_hook(r"^viewer ", timeout=30)
    red = wait_red(j, "emf", 150 * 150)
    check(red >= 150 * 150, "the picture shows the red rectangle (%d red pixels)" % red)
    j.exit_by_menu(run, win)


def j_clp_view_copy_print(j):
    """A clipboard file holding a metafile: shown red in the preview; Copy offers the metafile's
    own bytes ("image/x-wmf"), PNG and SVG (the PNG is a PNG); File > Print File... puts the red
    rectangle on the page."""
    need_tools(XCLIP)
    cups = Cupsd(j.work)
    try:
        path = os.path.join(j.files, "saved.clp")
        with open(path, "wb") as f:
            f.write(clp_with_metafile())
        run = Orvix(j, [path], label="clp", extra_env={"CUPS_SERVER": cups.socket})
        win = run.wait_ready()
        run.wait_hook(r"^viewer ", timeout=30)
        red = wait_red(j, "clp", 2000)
        check(red >= 2000, "the preview shows the metafile (%d red pixels)" % red)
        x, y, w, h = j.display.geometry(win)
        copy_from_preview(j, (x, y, w, h), [b"image/png", b"image/svg+xml", b"image/x-wmf"])
        check(clipboard(j, "image/png").startswith(b"\x89PNG"), "the clipboard's PNG is a PNG")
        check(clipboard(j, "image/x-wmf") == wmf_red_square(), "the clipboard holds the metafile's bytes")

        check(red_box(print_shown_file(j, cups, (x, y, w, h))), "the printed page has the red rectangle")
        j.exit_by_menu(run, win)
    finally:
        cups.stop()


def j_emf_print_asks_area_size(j):
    """An enhanced metafile selected in the list, File > Print Files..., OK on the sheet: "Define
    Area Size" asks the picture's size; answered 300 x 150, the printer gets one picture of that
    size, the red rectangle in its middle half."""
    need_tools(PDFIMAGES, PDFTOPPM)
    cups = Cupsd(j.work)
    try:
        with open(os.path.join(j.files, "square.emf"), "wb") as f:
            f.write(emf_red_square())
        run, win, _ = start_with_rows_selected(j, j.files, "list", extra_env={"CUPS_SERVER": cups.socket})
        d = j.display
        j.menu_command("File", "Files...")
        confirm_print_sheet(j)
        dialog = wait_for("the Define Area Size dialog", lambda: d.windows("^Define Area Size$"))[-1]
        j.shot("area-size")
        d.xdo("windowactivate", "--sync", dialog)
        # The width's edit has the focus; Tab moves to the height's.
        d.key("ctrl+a")
        d.type("300")
        d.key("Tab", "ctrl+a")
        d.type("150")
        d.key("Return")
        cups.wait_document(1)
        docs = cups.job_documents()
        check(len(docs) == 1, "one job: %s" % docs)
        listing = subprocess.run([PDFIMAGES, "-list", docs[0]], stdout=subprocess.PIPE, text=True).stdout
        sizes = [tuple(int(v) for v in line.split()[3:5]) for line in listing.splitlines()[2:] if line.strip()]
        check(sizes == [(300, 150)], "the page holds the picture at the typed size: %r" % sizes)
        ppm = os.path.join(j.work, "page")
        subprocess.run([PDFTOPPM, "-r", "20", "-singlefile", docs[0], ppm], check=True)
        box = red_box(ppm + ".ppm")
        check(box is not None, "the printed page has the red rectangle")
        width, height = box[2] - box[0], box[3] - box[1]
        check(abs(width - height) <= 2, "the rectangle keeps its square shape: %r" % (box,))
        j.exit_by_menu(run, win)
    finally:
        cups.stop()


JOURNEYS = {
    "emf_opens_as_picture": j_emf_opens_as_picture,
    "clp_view_copy_print": j_clp_view_copy_print,
    "emf_print_asks_area_size": j_emf_print_asks_area_size,
}
