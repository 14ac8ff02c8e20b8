"""Journeys of opening files and folders: every failure is said in words on the screen (the status
bar read back by OCR), and files with a reader of their own reach it (a Word document's text, an
animated GIF playing, a saved mail's parts)."""

import os
import re
import shutil
import subprocess
import time

from journeys import (ADDRESS_Y, CONVERT, FIRST_ROW_Y, IMPORT, LIST_X, OCR_ENV, ROW_H, SETPRIV, SLOW, Orvix, check)

TESSERACT = "/usr/bin/tesseract"
SOFFICE = "/usr/bin/soffice"
MPACK = "/usr/bin/mpack"


def ocr(j, box, label):
    """The text the screen shows in a box (x, y, width, height), read by tesseract."""
    x, y, w, h = box
    raw = os.path.join(j.work, "ocr-%s.png" % label)
    big = os.path.join(j.work, "ocr-%s-big.png" % label)
    j.display.run(IMPORT, "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", raw)
    subprocess.run([CONVERT, raw, "-colorspace", "Gray", "-resize", "300%", big], check=True)
    out = subprocess.run([TESSERACT, big, "stdout", "--psm", "6"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, env=OCR_ENV).stdout
    return " ".join(out.split())


def status_box(j, win):
    x, y, w, h = j.display.geometry(win)
    return (x, y + h - 30, w * 3 // 4, 30)


def simple(text):
    return re.sub(r"[^a-z0-9]+", " ", text.lower()).strip()


def wait_text(j, box, phrase, label, timeout=15, absent=False):
    """Until the box shows the phrase (or, with absent, no longer shows it); the text read."""
    deadline = time.time() + timeout * SLOW
    text = ""
    while time.time() < deadline:
        text = ocr(j, box, label)
        if (simple(phrase) in simple(text)) != absent:
            return text
        time.sleep(0.2)
    j.shot(label)
    check(False, "%s: the screen %s %r; it reads %r" % (label, "still shows" if absent else "does not show",
                                                        phrase, text))


def run_without_override(j):
    """As root, the program runs without the capabilities that pass over file permissions: a file
    without read permission is one for it too. (It stays root, so it still reaches its own build
    folder when that lies in a home closed to other users, such as /root.)"""
    if os.geteuid() != 0:
        return
    check(os.path.exists(SETPRIV), "%s is needed to run the program without permission overrides" % SETPRIV)
    caps = "-dac_override,-dac_read_search"
    wrapper = os.path.join(j.work, "orvix-without-override")
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\nexec %s --inh-caps=%s --bounding-set=%s -- %s \"$@\"\n" % (SETPRIV, caps, caps, j.orvix))
    os.chmod(wrapper, 0o755)
    j.orvix = wrapper


def type_address(j, win, text):
    x, y, w, h = j.display.geometry(win)
    d = j.display
    d.click(x + LIST_X, y + ADDRESS_Y)
    d.key("ctrl+a")
    d.type(text)
    d.key("Return")


def j_failures_said(j):
    """A file that became unreadable after the list showed it (double click and Enter), a folder
    without read permission, a mistyped address, a folder removed while shown (F5), a folder whose
    name is no UTF-8, and a text file named .zip: each says so in the status bar."""
    check(os.path.exists(TESSERACT), "%s is needed to read the screen" % TESSERACT)
    files = os.fsencode(j.files)
    odd = os.path.join(files, b"odd\xffname")  # a folder whose name is no UTF-8
    os.makedirs(odd)
    locked = os.path.join(odd, b"later-locked.txt")
    with open(locked, "w") as f:
        f.write("readable when listed\n")
    noread = os.path.join(j.files, "noread")
    os.makedirs(noread)
    open(os.path.join(noread, "inside.txt"), "w").close()
    gone = os.path.join(j.files, "gone", "sub")
    os.makedirs(gone)
    zipcase = os.path.join(j.files, "zipcase")
    os.makedirs(zipcase)
    with open(os.path.join(zipcase, "notes.zip"), "w") as f:
        f.write("a text file with an archive's name\n")
    run_without_override(j)
    os.chmod(noread, 0)

    run = Orvix(j, [odd], label="list")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    status = status_box(j, win)
    try:
        # The file is taken away from the user between the list and the open.
        os.chmod(locked, 0)
        row = (x + LIST_X - 240, y + FIRST_ROW_Y + 3)
        d.click(*row, double=True)
        said = wait_text(j, status, "No permission to read", "double-click-locked")
        check("does not exist" not in said, "the unreadable file is called missing: %r" % said)
        # Enter on the row says it again (the status is cleared by the address box first).
        type_address(j, win, "/no/such/folder")
        wait_text(j, status, "is not a folder that can be shown", "mistyped-address")
        d.click(*row)
        d.key("Return")
        wait_text(j, status, "No permission to read", "enter-locked")

        # The box shows the folder whose name is no UTF-8; Enter on it keeps that folder: its rows
        # are counted again, where a name it could not follow would say "not a folder".
        d.click(x + LIST_X, y + ADDRESS_Y)
        d.key("End")
        d.key("Return")
        said = wait_text(j, status, "No permission to read", "odd-name-address", absent=True)
        check("not a folder" not in said, "the folder's own name is refused: %r" % said)
        j.shot("odd-name")

        type_address(j, win, noread)
        wait_text(j, status, "No permission to read the folder", "unreadable-folder")

        type_address(j, win, gone)
        wait_text(j, status, "No permission to read the folder", "gone-shown", absent=True)
        shutil.rmtree(os.path.join(j.files, "gone"))
        d.click(x + LIST_X + 100, y + h // 2)  # the list's empty space has the focus
        d.key("Escape")
        d.key("F5")
        wait_text(j, status, "no longer exists, the nearest folder above it is shown", "folder-gone")

        # Last, as it opens a window: a text file named .zip opens as text, and says why.
        type_address(j, win, zipcase)
        wait_text(j, status, "no longer exists", "zipcase-shown", absent=True)
        d.click(*row, double=True)
        # The source window's status panes leave the notice its first words.
        wait_text(j, status, "Not an archive that", "text-named-zip")
        check(run.proc.poll() is None, "the program ended")
    finally:
        os.chmod(locked, 0o644)
        os.chmod(noread, 0o755)
    j.exit_by_menu(run, win)


def red_and_blue_shares(path):
    """The shares of pure red and pure blue pixels of a screenshot."""
    shares = []
    for colour in ("#FF0000", "#0000FF"):
        out = subprocess.run([CONVERT, path, "-fuzz", "8%", "-fill", "black", "+opaque", colour, "-fill", "white",
                              "-opaque", colour, "-format", "%[fx:mean]", "info:"],
                             stdout=subprocess.PIPE, text=True, check=True).stdout
        shares.append(float(out.strip() or 0))
    return shares


def j_kinds_reach_their_viewers(j):
    """A Word document made by the word processor shows its text, an animated GIF plays (its
    frames alternate on the screen), a saved mail shows its parts: none falls to a hex dump."""
    for tool in (TESSERACT, SOFFICE, MPACK):
        check(os.path.exists(tool), "%s is needed" % tool)
    f = j.files
    # The screen is white elsewhere: the pure red and blue come from the animation only.
    anim = j.make("anim.gif", "-delay", "40", "-loop", "0", "-size", "120x120", "xc:#FF0000", "xc:#0000FF")
    with open(os.path.join(f, "letter.txt"), "w") as t:
        t.write("Quarterly zebra report\n")
    subprocess.run([SOFFICE, "-env:UserInstallation=file://" + os.path.join(j.work, "lo"), "--headless",
                    "--convert-to", "doc:MS Word 97", "--outdir", f, os.path.join(f, "letter.txt")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    os.remove(os.path.join(f, "letter.txt"))
    with open(os.path.join(f, "attachment.txt"), "w") as t:
        t.write("the attached part\n")
    subprocess.run([MPACK, "-s", "Journey mail", "-o", os.path.join(f, "mail.eml"), os.path.join(f, "attachment.txt")],
                   check=True, cwd=f)

    run = Orvix(j, [anim], label="gif")
    win = run.wait_ready()
    seen = set()
    deadline = time.time() + 15 * SLOW
    n = 0
    while time.time() < deadline and len(seen) < 2:
        # A burst of screenshots, read afterwards: reading one takes longer than a frame shows,
        # and a steady pace could meet the same frame every time.
        shots = []
        for _ in range(4):
            shots.append(os.path.join(j.work, "gif-%d.png" % n))
            n += 1
            j.display.screenshot(shots[-1])
            time.sleep(0.1)
        for shot in shots:
            red, blue = red_and_blue_shares(shot)
            if red > 0.004 and blue < 0.001:
                seen.add("red")
            if blue > 0.004 and red < 0.001:
                seen.add("blue")
    j.shot("gif")
    check(seen == {"red", "blue"}, "the animation does not play: frames seen %s" % sorted(seen))
    run.terminate()
    run.wait_exit()

    for name, phrase in (("letter.doc", "zebra report"), ("mail.eml", "attachment.txt")):
        run = Orvix(j, [os.path.join(f, name)], label=name)
        win = run.wait_ready()
        x, y, w, h = j.display.geometry(win)
        wait_text(j, (x, y + 60, w, h // 2), phrase, name, timeout=20)
        status = ocr(j, status_box(j, win), name + "-status")
        check("hex viewer" not in status, "%s fell to the hex viewer: %r" % (name, status))
        run.terminate()
        run.wait_exit()


def j_viewer_tabs_beside_the_list(j):
    """Up to four viewer windows allowed: two sources and a picture opened by double clicks in
    list 1 make three tabs beside the list, each at its place before it is drawn (the toolkit
    warns of any tab drawn at a negative size, which fails the journey)."""
    for name in ("a.c", "b.c"):
        with open(os.path.join(j.files, name), "w") as f:
            f.write("int %s;\n" % name[0])
    subprocess.run([CONVERT, "-size", "300x200", "xc:red", os.path.join(j.files, "c.png")], check=True)
    j.write_settings("[Default]\nnumber of view=int:4\neditor limit=int:0\n")
    run = Orvix(j, [j.files], label="tabs")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    time.sleep(1.0 * SLOW)
    for row, (kind, name) in enumerate((("Source", "a.c"), ("Source", "b.c"), ("Image", "c.png"))):
        d.click(x + LIST_X - 200, y + FIRST_ROW_Y + 3 + row * ROW_H, double=True)
        run.wait_hook(r"^viewer %s .*%s$" % (kind, re.escape(name)))
        time.sleep(1.0 * SLOW)
    j.shot("three-tabs")
    j.exit_by_menu(run, win)


JOURNEYS = {
    "viewer_tabs_beside_the_list": j_viewer_tabs_beside_the_list,
    "failures_said": j_failures_said,
    "kinds_reach_their_viewers": j_kinds_reach_their_viewers,
}
