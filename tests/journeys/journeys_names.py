"""Journeys of file names that are not UTF-8 (a Latin-1 r\\xe9sum\\xe9.txt, caf\\xe9.jpg, anim\\xe9.gif)
and of a 255-byte name, in a folder of the program's list: every question, title and caption that
names such a file shows its name; the animation plays; a long name keeps the row of tabs; a file
opened and saved keeps its name's bytes."""

import os
import re
import subprocess
import time

from journeys import (CONVERT, FIRST_ROW_Y, LIST_X, OCR_ENV, ROW_H, SLOW, TESSERACT, JourneyFailed, Orvix, check,
                      wait_for)
from journeys_media import gif_colours

E9 = b"\xe9"
RESUME = b"r" + E9 + b"sum" + E9 + b".txt"
CAFE = b"caf" + E9 + b".jpg"
ANIM = b"anim" + E9 + b".gif"
LONG = b"n" * 251 + b".txt"
FOLDER = b"dossier" + E9


def make_names(j):
    """The folder of awkward names; its rows in the list's order (by name): anim, caf, n..., r."""
    files = os.fsencode(j.files)
    with open(os.path.join(files, RESUME), "wb") as f:
        f.write(b"hello resume\n")
    with open(os.path.join(files, LONG), "wb") as f:
        f.write(b"a long name\n")
    subprocess.run([CONVERT, "-size", "160x120", "xc:orange", os.path.join(files, CAFE)], check=True)
    subprocess.run([CONVERT, "-delay", "50", "-size", "200x150", "xc:#E02020", "xc:#2020E0", "-loop", "0",
                    os.path.join(files, ANIM)], check=True)
    os.mkdir(os.path.join(files, FOLDER))
    return files


def dialog_over(d, main):
    """The window of a question shown over the main window (titled with the program's name, as the
    main window is): its id."""
    def found():
        boxes = [w for w in d.windows("^(Orvella|Orvix)$") if w != main]
        return boxes[-1] if boxes else None
    return wait_for("a question window", found, timeout=15)


def read_dialog(j, main, what, words):
    """The text OCR reads in the question window over `main` once it holds every one of `words`
    (lower case); the window's id and the text."""
    d = j.display
    deadline = time.time() + 20 * SLOW
    while True:
        box = dialog_over(d, main)
        x, y, w, h = d.geometry(box)
        text = j.screen_text(j.shot(what), (x, y, w, h))
        # (OCR reads the first letter of "r\\xe9" as "rn" at times: the words are the rest.)
        if all(word in text for word in words):
            return box, (x, y, w, h), text
        if time.time() > deadline:
            raise JourneyFailed("%s: %s not in the question; OCR read: %r" % (what, words, text))
        time.sleep(0.5)


def answer_no(j, what, box):
    j.click_text(what, "No", box=box)
    time.sleep(0.8 * SLOW)


def caption_text(j, box):
    """The line of light text on the dark caption bar in `box`, as OCR reads it (lower case)."""
    shot = j.shot("caption-bar")
    big = shot + ".ocr.pgm"
    subprocess.run([CONVERT, shot, "-crop", "%dx%d+%d+%d" % (box[2], box[3], box[0], box[1]), "+repage",
                    "-colorspace", "Gray", "-negate", "-resize", "200%", "-depth", "8", big], check=True)
    out = subprocess.run([TESSERACT, big, "-", "--psm", "7"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True, env=OCR_ENV).stdout
    os.remove(big)
    return out.strip().lower()


def listing(files):
    return sorted(os.listdir(files))


def j_names_shown_everywhere(j):
    """A folder of r\\xe9sum\\xe9.txt, caf\\xe9.jpg, anim\\xe9.gif (Latin-1 names), a 255-byte name and a
    folder dossier\\xe9, in list 1: Delete on r\\xe9sum\\xe9.txt asks with its name (No keeps it); the
    Properties window's title names it; the GIF plays; caf\\xe9.jpg turned, then another file opened,
    asks to save with its name; the 255-byte name opens in a tab of a row that shows, its label
    shortened; r\\xe9sum\\xe9.txt edited and saved keeps its name's bytes; edited again, File > Exit asks
    with its name. Then Orvix on dossier\\xe9: the list's caption bar names it, and Delete in the
    folder tree asks with its name."""
    files = make_names(j)
    before = listing(files)
    run = Orvix(j, [j.files], label="names")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    time.sleep(1.5 * SLOW)
    # Rows: the folder first, then anim, caf, n..., r (by name).
    row = lambda i: y + FIRST_ROW_Y + 3 + i * ROW_H  # noqa: E731
    name_x = x + LIST_X - 240

    # Delete asks, with the name as the list shows it.
    d.click(name_x, row(4))
    d.key("Delete")
    box, rect, text = read_dialog(j, win, "delete-question", ["\\xe9sum\\xe9.txt", "trash"])
    answer_no(j, "delete-no", rect)
    check(os.path.exists(os.path.join(files, RESUME)), "No deleted r\\xe9sum\\xe9.txt")

    # Properties: the window's title is the name and " Properties".
    d.click(name_x, row(4), button=3)
    j.click_text("properties-entry", "Properties", box=(x, y, 700, h))
    props = wait_for("the Properties window", lambda: d.windows("Properties$"), timeout=15)[-1]
    title = d.xdo("getwindowname", props).strip()
    check(title == "r\\xE9sum\\xE9.txt Properties", "the Properties window's title is %r" % title)
    d.xdo("windowactivate", "--sync", props)
    d.key("alt+F4")
    wait_for("the Properties window to close", lambda: not d.windows("Properties$"), timeout=10)

    # The animated GIF plays.
    d.click(name_x, row(1), double=True)
    run.wait_hook(r"^viewer Preview .*/anim\udce9\.gif$")
    deadline = time.time() + 20 * SLOW
    seen = set()
    while True:
        seen |= gif_colours(j, 0.5)
        if len(seen) == 2:
            break
        check(time.time() < deadline, "the animation of anim\\xe9.gif showed only %s" % sorted(seen))

    # The picture turned, then another file opened: the save question names the picture.
    d.click(name_x, row(2), double=True)
    run.wait_hook(r"^viewer Image .*/caf\udce9\.jpg$")
    time.sleep(1.0 * SLOW)
    d.click(x + w - 200, y + h // 2)
    d.key("ctrl+r")
    # The change is marked, as a text's is: in the main window's title (and the picture's tab).
    wait_for("the change mark of the turned picture",
             lambda: d.xdo("getwindowname", win).startswith("* "), timeout=15)
    j.shot("picture-changed")
    d.click(name_x, row(3), double=True)
    box, rect, text = read_dialog(j, win, "save-question", ["caf\\xe9.jpg"])
    answer_no(j, "save-no", rect)
    wait_for("the change mark gone with the picture", lambda: not d.xdo("getwindowname", win).startswith("* "))

    # The 255-byte name in a tab of its own: the row of tabs shows its label shortened.
    run.wait_hook(r"^viewer Source .*/n{251}\.txt$")
    tabs = (x + 560, y + 60, w - 560, 60)
    tab_text = j.wait_screen_text("long-tab", ["nnnnnnnnnn", ".txt"], box=tabs)
    check("n" * 60 not in tab_text.replace(" ", ""), "the long name's tab is not shortened: %r" % tab_text)

    # r\xe9sum\xe9.txt edited and saved: the same file, under the same bytes, holds the text.
    d.click(name_x, row(4), double=True)
    run.wait_hook(r"^viewer Source .*/r\udce9sum\udce9\.txt$")
    time.sleep(1.0 * SLOW)
    d.click(x + w - 300, y + 300)
    d.key("ctrl+Home")
    d.type("edited ")
    d.key("ctrl+s")
    wait_for("the saved text", lambda: open(os.path.join(files, RESUME), "rb").read() == b"edited hello resume\n")
    check(listing(files) == before, "the folder changed on saving: %r" % listing(files))

    # Edited again, File > Exit asks with the name; No leaves the file as saved.
    d.type("again ")
    time.sleep(0.5 * SLOW)
    d.xdo("windowactivate", "--sync", win)
    j.open_menu(run, "alt+f")
    d.key("x")
    box, rect, text = read_dialog(j, win, "exit-question", ["\\xe9sum\\xe9.txt"])
    answer_no(j, "exit-no", rect)
    run.wait_exit()
    check(open(os.path.join(files, RESUME), "rb").read() == b"edited hello resume\n", "No changed the file")
    check(listing(files) == before, "the folder changed: %r" % listing(files))

    # The folder dossier\xe9: the caption bar names it; Delete in the tree asks with its name.
    run = Orvix(j, [os.path.join(j.files, os.fsdecode(FOLDER))], label="folder")
    win = run.wait_ready()
    x, y, w, h = d.geometry(win)
    time.sleep(1.5 * SLOW)
    wait_for("the caption bar naming dossier\\xe9",
             lambda: "/files/dossier\\xe9" in caption_text(j, (x, y + 68, 560, 30)))
    j.click_text("folders", "Folders", box=(x, y + 30, 500, 50))
    run.wait_hook(r"^tree .*/dossier\udce9$")
    # The folder's row is the one under "files" (its parent), a step to the right. Other
    # programs' folders come and go in the system's temporary folder, which the tree shows: a row
    # may move between the shot and the click, so the click is checked (the selection stays on
    # the folder) before Delete, and made again on the row found anew.
    tree = (x, y + 80, 240, h - 120)
    for attempt in range(5):
        files_at = wait_for("the tree's row of files", lambda: j.find_text(j.shot("tree"), "files", box=tree))
        d.click(files_at[0] + 40, files_at[1] + 23)
        time.sleep(1.0 * SLOW)
        selected = [l for l in run.hook_lines() if l.startswith("tree ")][-1]
        if re.search(r"/dossier\udce9$", selected):
            break
        check(attempt < 4, "the click in the tree selected %r" % selected)
    d.key("Delete")
    box, rect, text = read_dialog(j, win, "tree-delete-question", ["dossier\\xe9", "trash"])
    answer_no(j, "tree-delete-no", rect)
    check(os.path.isdir(os.path.join(files, FOLDER)), "No deleted dossier\\xe9")
    run.terminate()
    run.wait_exit()


JOURNEYS = {
    "names_shown_everywhere": j_names_shown_everywhere,
}

