"""Journeys of names that are not UTF-8 on their way back from a chooser or a path box: a folder
dossier\\xe9 holding r\\xe9sum\\xe9.txt, caf\\xe9.txt and caf\\xe9.jpg (Latin-1 bytes). A name the program
proposed and the user accepted is written under the bytes proposed; no new folder appears."""

import os
import re
import subprocess
import time

from journeys import CONVERT, FIRST_ROW_Y, LIST_X, ROW_H, SLOW, JourneyFailed, Orvix, check, read, tree, wait_for
from journeys_archives import UNZIP, UNZIP_ITEM_Y, ZIP_ITEM_Y, run_tools_dialog
from journeys_textavox import Textavo, finish, textavo_env

E9 = b"\xe9"
FOLDER = b"dossier" + E9
RESUME = b"r" + E9 + b"sum" + E9 + b".txt"
CAFE_TXT = b"caf" + E9 + b".txt"
CAFE_JPG = b"caf" + E9 + b".jpg"
ZIP = "/usr/bin/zip"


class TextavoIn(Textavo):
    """TextavoX started in a folder of its own (its file chooser opens there)."""

    def __init__(self, j, cwd, args=(), label="textavo"):
        self.j = j
        self.label = label
        self.program = os.path.join(os.path.dirname(j.orvix), "TextavoX")
        check(os.path.exists(self.program), "TextavoX is not built beside Orvix")
        self.hook = os.path.join(j.work, "textavo-hook.log")
        self.out_path = os.path.join(j.artifacts, "%s-%s.log" % (j.name, label))
        self.out = open(self.out_path, "w")
        self.proc = subprocess.Popen([self.program] + list(args), env=textavo_env(j, self.hook), cwd=cwd,
                                     stdout=self.out, stderr=subprocess.STDOUT)
        j.textavo_runs = getattr(j, "textavo_runs", []) + [self]


def chooser_up(j, title_rx):
    d = j.display
    wins = wait_for("the file chooser", lambda: d.windows(title_rx), timeout=20)
    time.sleep(2.0 * SLOW)  # the chooser reads its folder
    j.shot("chooser")
    return wins[-1]


def dialog_over(j, main, what):
    """Until a window other than `main` is the active one (a chooser, a question)."""
    d = j.display
    wait_for(what, lambda: d.xdo("getactivewindow").strip() not in ("", main), timeout=20)
    time.sleep(2.0 * SLOW)  # a chooser reads its folder
    j.shot(what.replace(" ", "-"))


def answer_yes(j, main, what):
    """The program's question before a file is replaced, answered Yes: the active window once the
    chooser is gone, when it is not the main window."""
    d = j.display

    def question():
        active = d.xdo("getactivewindow").strip()
        if not active or active == main:
            return None
        return None if d.xdo("getwindowname", active).strip() == "Select a file" else active
    wait_for(what, question, timeout=20)
    time.sleep(1.0 * SLOW)
    j.shot(what.replace(" ", "-"))
    d.key("alt+y")


def j_names_come_back_as_proposed(j):
    """TextavoX File > Open of r\\xe9sum\\xe9.txt in dossier\\xe9 opens it; typed into, File > Save As
    on the proposed name (Yes to replacing) writes the same file, no second one. In Orvix on the
    folder: the picture's Save a Copy As, with "copie-" typed before the proposed name, writes
    copie-caf\\xe9.jpg beside it (no toolkit error box, no toolkit warning); the text window's
    Save As on the proposed name writes the same file; Zip Files of caf\\xe9.txt writes
    caf\\xe9.txt.zip there (unzip -l lists the name's bytes); Unzip Files of an archive with
    dossier\\xe9 as its last folder extracts there. The tree of files, listed as bytes before and
    after, changed by these files only."""
    files = os.fsencode(j.files)
    folder = os.path.join(files, FOLDER)
    os.mkdir(folder)
    with open(os.path.join(folder, RESUME), "wb") as f:
        f.write(b"hello resume\n")
    with open(os.path.join(folder, CAFE_TXT), "wb") as f:
        f.write(b"coffee\n")
    subprocess.run([CONVERT, "-size", "160x120", "xc:orange", os.path.join(folder, CAFE_JPG)], check=True)
    # An archive beside the folder, made by zip.
    src = os.path.join(j.work, "src")
    os.makedirs(src)
    with open(os.path.join(src, "inside.txt"), "w") as f:
        f.write("packed words\n")
    subprocess.run([ZIP, "-q", os.path.join(j.files, "paquet.zip"), "inside.txt"], cwd=src, check=True)
    before = tree(files)
    d = j.display
    try:
        # TextavoX: File > Open in the folder; the last row (by name) is r\xe9sum\xe9.txt.
        ed = TextavoIn(j, folder)
        ed.wait_line(r"^ready$")
        d.xdo("windowactivate", "--sync", ed.window())
        time.sleep(1.0 * SLOW)
        since = len(ed.lines())
        d.key("ctrl+o")
        chooser_up(j, "^Open")
        d.key("End")
        time.sleep(0.5 * SLOW)
        d.key("Return")
        ed.wait_line(r"^open source .*/dossier\udce9/r\udce9sum\udce9\.txt$", since=since)
        # Typed into, then Save As on the proposed name: the same file.
        main = ed.window()
        d.xdo("windowactivate", "--sync", main)
        time.sleep(1.0 * SLOW)
        d.key("ctrl+Home")
        d.type("TX ")
        d.key("alt+f")
        time.sleep(0.5 * SLOW)
        d.key("Down", "Down", "Down")  # New, Open, Save, then Save As
        d.key("Return")
        chooser_up(j, "^Select a file$")
        d.key("Return")
        answer_yes(j, main, "the replace question of TextavoX")
        wait_for("the text saved under its own name",
                 lambda: read(os.path.join(folder, RESUME)) == b"TX hello resume\n", timeout=15)
        check(tree(files) == before, "TextavoX's Save As changed the files: %r" % sorted(tree(files) ^ before))
        ed.exit_by_menu()
        ed.check_output()
    finally:
        finish(j)

    run = Orvix(j, [os.fsdecode(folder)], label="folder")
    win = run.wait_ready()
    x, y, w, h = d.geometry(win)
    time.sleep(1.5 * SLOW)
    row = lambda i: y + FIRST_ROW_Y + 3 + i * ROW_H  # noqa: E731
    name_x = x + LIST_X - 240
    # Rows by name: caf\xe9.jpg, caf\xe9.txt, r\xe9sum\xe9.txt.

    # The picture's Save a Copy As: "copie-" typed before the proposed name.
    d.click(name_x, row(0), double=True)
    run.wait_hook(r"^viewer Image .*/caf\udce9\.jpg$")
    time.sleep(1.0 * SLOW)
    d.click(x + w - 200, y + h // 2)
    d.key("ctrl+shift+s")
    dialog_over(j, win, "the Save a Copy As chooser")
    d.key("Home")
    d.type("copie-")
    time.sleep(0.5 * SLOW)
    d.key("Return")
    copy = os.path.join(folder, b"copie-" + CAFE_JPG)
    wait_for("the copy beside the picture", lambda: os.path.exists(copy), timeout=20)
    time.sleep(1.0 * SLOW)
    kind = subprocess.run(["/usr/bin/identify", "-format", "%m %w %h", copy], stdout=subprocess.PIPE,
                          text=True).stdout
    check(kind.strip() == "JPEG 160 120", "the copy is %r" % kind)
    check(not re.search(r"Invalid (UTF-8|file name)|pango_layout_set_text", run.output()),
          "the toolkit complained about the proposed name")

    # The text window's Save As on the proposed name: the same file again.
    d.xdo("windowactivate", "--sync", win)
    d.click(name_x, row(3), double=True)  # the copy is row 2 now
    run.wait_hook(r"^viewer Source .*/r\udce9sum\udce9\.txt$")
    time.sleep(1.0 * SLOW)
    d.click(x + w - 300, y + 300)
    d.key("ctrl+Home")
    d.type("OX ")
    # Save As is the text's context menu's last entry but one.
    d.click(x + w - 300, y + 300, button=3)
    time.sleep(1.0 * SLOW)
    d.key("Up", "Up")
    d.key("Return")
    chooser_up(j, "^Select a file$")
    d.key("Return")
    answer_yes(j, win, "the replace question of the text window")
    wait_for("the text saved under its own name",
             lambda: read(os.path.join(folder, RESUME)) == b"OX TX hello resume\n", timeout=15)

    run.terminate()
    run.wait_exit()

    # Unzip Files with dossier\xe9 as the folder last used: the files land there.
    ini = read(j.ini) if os.path.exists(j.ini) else b""
    j.write_settings(ini + b"\n[unzip]\nfolder=str:" + os.path.join(files, b"dossier%E9") + b"\n")
    run = Orvix(j, [j.files], label="unzip")
    win = run.wait_ready()
    x, y, w, h = d.geometry(win)
    time.sleep(1.5 * SLOW)
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3 + ROW_H)  # paquet.zip, under the folder
    time.sleep(0.5 * SLOW)
    run_tools_dialog(j, x, y, UNZIP_ITEM_Y, "UnZip Files")
    wait_for("inside.txt in dossier\\xe9", lambda: os.path.exists(os.path.join(folder, b"inside.txt")), timeout=30)
    wait_for("the dialog to close after its run", lambda: not d.windows("^UnZip Files$"))
    check(read(os.path.join(folder, b"inside.txt")) == b"packed words\n", "inside.txt differs")
    run.terminate()
    run.wait_exit()

    # Zip Files of caf\xe9.txt: the archive's default name, beside it.
    run = Orvix(j, [os.fsdecode(folder)], label="zip")
    win = run.wait_ready()
    x, y, w, h = d.geometry(win)
    time.sleep(1.5 * SLOW)
    name_x = x + LIST_X - 240
    d.click(name_x, row(1))  # caf\xe9.txt, under caf\xe9.jpg
    time.sleep(0.5 * SLOW)
    run_tools_dialog(j, x, y, ZIP_ITEM_Y, "Zip Files and Folders")
    archive = os.path.join(folder, CAFE_TXT + b".zip")
    wait_for("caf\\xe9.txt.zip", lambda: os.path.exists(archive), timeout=30)
    wait_for("the dialog to close after its run", lambda: not d.windows("^Zip Files and Folders$"))
    listed = subprocess.run([UNZIP, "-l", archive], stdout=subprocess.PIPE, check=True).stdout
    check(CAFE_TXT in listed, "unzip -l lists %r" % listed)
    run.terminate()
    run.wait_exit()

    added = tree(files) - before
    want = {FOLDER + b"/copie-" + CAFE_JPG, FOLDER + b"/" + CAFE_TXT + b".zip", FOLDER + b"/inside.txt"}
    check(added == want and before <= tree(files), "the files changed by %r, gone %r" %
          (sorted(added), sorted(before - tree(files))))


JOURNEYS = {
    "names_come_back_as_proposed": j_names_come_back_as_proposed,
}
