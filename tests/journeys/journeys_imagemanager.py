"""Journeys of the Image Manager: pictures made at test time selected in the list, an operation
chosen from the rows' Tools menu, Start, the outputs checked against jpegtran and ImageMagick and
the rows read back from the screen."""

import os
import re
import subprocess
import time

from journeys import CONVERT, FIRST_ROW_Y, LIST_X, OCR_ENV, OCR_PREPARE, SLOW, TESSERACT, Orvix, check, wait_for, start_with_rows_selected

JPEGTRAN = "/usr/bin/jpegtran"
PYTHON = "/usr/bin/python3"
ICC = "/usr/share/color/icc/ghostscript/default_rgb.icc"
HERE = os.path.dirname(os.path.abspath(__file__))
SOUND_JPEG = os.path.join(HERE, "..", "..", "tools", "make-sound-jpeg.py")


def word_at(shot, prefix, box):
    """The screen point of the first word OCR reads in a box (x, y, w, h) of a screenshot that
    starts with `prefix` (any case); None when there is none."""
    big = shot + ".ocr.pgm"
    subprocess.run([CONVERT, shot, "-crop", "%dx%d+%d+%d" % (box[2], box[3], box[0], box[1]), "+repage"] +
                   OCR_PREPARE + [big], check=True)
    out = subprocess.run([TESSERACT, big, "-", "--psm", "11", "tsv"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, env=OCR_ENV).stdout
    os.remove(big)
    for line in out.splitlines()[1:]:
        cols = line.split("\t")
        if len(cols) == 12 and cols[11].strip().lower().startswith(prefix.lower()):
            left, top, width, height = (int(v) for v in cols[6:10])
            return box[0] + (left + width // 2) // 2, box[1] + (top + height // 2) // 2
    return None


def click_word(j, what, prefix, box, timeout=15):
    deadline = time.time() + timeout * SLOW
    while True:
        at = word_at(j.shot(what), prefix, box)
        if at:
            j.display.click(*at)
            return at
        check(time.time() < deadline, "%s: no word %r on the screen" % (what, prefix))
        time.sleep(0.5)


def open_image_manager(j, run, x, y, entry, title):
    """Right-click on the first selected row, Tools, then the entry; the dialog's window."""
    d = j.display
    since = len(run.hook_lines())
    rx, ry = x + LIST_X - 240, y + FIRST_ROW_Y + 3
    d.click(rx, ry, button=3)
    run.wait_hook(r"^menu .*Tools\|", since=since)
    time.sleep(0.5 * SLOW)
    # The pointer on Tools highlights it; Right opens its submenu (a click may close it again).
    deadline = time.time() + 15 * SLOW
    while True:
        tools = word_at(j.shot("row-menu"), "tools", (rx, ry - 40, 420, 700))
        if tools or time.time() > deadline:
            break
        time.sleep(0.5)
    check(tools is not None, "no Tools entry in the row menu")
    d.xdo("mousemove", str(tools[0]), str(tools[1]))
    time.sleep(0.5 * SLOW)
    d.key("Right")
    run.wait_hook(r"^menu .*Extract/Remove Sound", since=since)
    time.sleep(0.5 * SLOW)
    # Only the submenu is read: the row menu beside it has Rotate Left and Rotate Right, which
    # would turn the files at once.
    click_word(j, "tools-menu", entry, (tools[0] + 150, max(0, tools[1] - 400), 400, 800))
    # The window as the wait saw it: a second search can come back empty while another window
    # of the display goes away under it.
    found = []
    wait_for("the %s window" % title, lambda: found.extend(d.windows("^%s$" % title)) or found)
    win = found[-1]
    d.xdo("windowactivate", "--sync", win)
    time.sleep(0.5 * SLOW)
    return win


def start_and_wait(j, win, outputs, what, words):
    """Start, then until every output exists and OCR reads the rows' `words` in the dialog (the
    results list grows the window once the run starts)."""
    d = j.display
    dx, dy, dw, dh = d.geometry(win)
    click_word(j, what + "-dialog", "start", (dx, dy, dw, dh))
    wait_for("the outputs of %s" % what, lambda: all(os.path.exists(p) for p in outputs))
    geometry = d.geometry(win)
    j.wait_screen_text(what + "-rows", words, box=geometry)
    return geometry


def rgb(path):
    return subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"], stdout=subprocess.PIPE, check=True).stdout


def j_image_manager_rotate_and_sound(j):
    """Pictures in a folder whose name has a dot: JPEGs of odd and block-multiple sizes, a PNG
    with alpha, a GIF, a PSD, a truncated JPEG and a JPEG with a sound and a colour profile, all
    selected. Tools > Rotate... with right 90 degrees and trimmed edges into an output folder:
    the JPEGs equal jpegtran's, the PNG and GIF ImageMagick's turn, the PSD and the truncated JPEG
    are listed as failures. Then Tools > Extract/Remove Sound...: the sound file equals the one
    that went in, the other files are listed as having no sound."""
    folder = os.path.join(j.files, "my.photos")
    out = os.path.join(j.work, "out")
    os.makedirs(folder)
    def make(name, *args):
        path = os.path.join(folder, name)
        subprocess.run([CONVERT] + list(args) + ["-depth", "8", path], check=True)
        return path
    odd = make("odd.jpg", "-seed", "4", "-size", "61x47", "plasma:fractal")
    mcu = make("mcu.jpg", "-seed", "5", "-size", "64x48", "plasma:fractal")
    png = make("alpha.png", "-size", "40x24", "gradient:red-blue", "-alpha", "set", "-channel", "A", "-fx", "i/w")
    gif = make("pic.gif", "-seed", "6", "-size", "30x20", "plasma:fractal")
    make("pic.psd", "-size", "16x16", "xc:#336699")
    with open(mcu, "rb") as f:
        head = f.read(300)
    with open(os.path.join(folder, "cut.jpg"), "wb") as f:
        f.write(head)
    plain = os.path.join(j.work, "plain.jpg")
    subprocess.run([CONVERT, "-size", "48x32", "gradient:yellow-green", plain], check=True)
    voice = os.path.join(folder, "voice.jpg")
    wave = os.path.join(j.work, "voice-in.wav")
    subprocess.run([PYTHON, SOUND_JPEG, plain, voice, wave, "--icc", ICC, "--seconds", "3"], check=True)

    j.write_settings("[image manager]\nfolder=str:%s\nrotate=int:2\nedge=int:1\n2=int:0\n0=int:0\n"
                     "overwrite=int:0\nclose=int:0\n" % out)
    run, win, (x, y, w, h) = start_with_rows_selected(j, folder, "imagemanager")
    d = j.display

    dlg = open_image_manager(j, run, x, y, "rotate", "Rotate")
    outputs = [os.path.join(out, os.path.basename(p)) for p in (odd, mcu, png, gif, voice)]
    dx, dy, dw, dh = start_and_wait(j, dlg, outputs, "rotate", ["invalid format", "error"])
    for src in (odd, mcu, voice):
        ref = subprocess.run([JPEGTRAN, "-copy", "all", "-rotate", "90", "-trim", src], stdout=subprocess.PIPE,
                             check=True).stdout
        with open(os.path.join(out, os.path.basename(src)), "rb") as f:
            check(f.read() == ref, "%s is not jpegtran's lossless turn" % src)
    for src in (png, gif):
        ref = os.path.join(j.work, "ref-" + os.path.basename(src))
        subprocess.run([CONVERT, src, "-rotate", "90", ref], check=True)
        check(rgb(os.path.join(out, os.path.basename(src))) == rgb(ref), "%s is not ImageMagick's turn" % src)
    for name in ("pic.psd", "cut.jpg"):
        check(not os.path.exists(os.path.join(out, name)), "%s was written" % name)
    click_word(j, "rotate-close", "close", (dx + dw - 160, dy, 160, 160))
    wait_for("the Rotate window to close", lambda: not d.windows("^Rotate$"))

    dlg = open_image_manager(j, run, x, y, "extract", "Extract and Remove Sound")
    sound = os.path.join(out, "voice.wav")
    dx, dy, dw, dh = start_and_wait(j, dlg, [sound], "sound", ["no sound", "not jpeg"])
    with open(sound, "rb") as a, open(wave, "rb") as b:
        check(a.read() == b.read(), "the extracted sound differs from the one that went in")
    check(not os.path.exists(os.path.join(folder, "voice.wav")), "the sound went beside the source")
    click_word(j, "sound-close", "close", (dx + dw - 160, dy, 160, 160))
    wait_for("the sound window to close", lambda: not d.windows("^Extract and Remove Sound$"))
    j.exit_by_menu(run, win)


JOURNEYS = {"image_manager_rotate_and_sound": j_image_manager_rotate_and_sound}
