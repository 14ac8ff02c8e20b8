"""Journeys of names that are not UTF-8 typed around in place and proposed by the FTP folder
question: a folder dossier\\xe9 holding caf\\xe9.jpg and r\\xe9sum\\xe9.txt (Latin-1 bytes). What the user
typed lands next to the name's own bytes; the folder's bytes, listed before and after, show nothing
else made and nothing lost."""

import os
import subprocess
import time

from journeys import (CONVERT, FIRST_ROW_Y, LIST_X, SLOW, TESSERACT, VSFTPD, JourneyFailed, Orvix, Vsftpd, check,
                      need_tools, quick_connect, read, tree, wait_for)

E9 = b"\xe9"
FOLDER = b"dossier" + E9
CAFE_JPG = b"caf" + E9 + b".jpg"
RESUME = b"r" + E9 + b"sum" + E9 + b".txt"


def setting_path(path):
    """A path as the settings file spells it: bytes that are not printable ASCII as %XX."""
    return b"".join(bytes([c]) if 0x20 < c < 0x7F and c != 0x25 else b"%%%02X" % c for c in path)


def make_folder(j):
    files = os.fsencode(j.files)
    folder = os.path.join(files, FOLDER)
    os.mkdir(folder)
    subprocess.run([CONVERT, "-size", "160x120", "xc:orange", os.path.join(folder, CAFE_JPG)], check=True)
    with open(os.path.join(folder, RESUME), "wb") as f:
        f.write(b"hello resume\n")
    return files, folder


def j_in_place_renames_keep_name_bytes(j):
    """F2 in the Details view on caf\\xe9.jpg, "2" typed before the extension, Return: caf\\xe92.jpg
    on disk (not the readable caf\\xE92.jpg spelled with a backslash), the picture itself; the folder
    given on the command line draws no warning of the toolkit. The tree of files before and after
    differs by that name only."""
    files, folder = make_folder(j)
    before = tree(files)
    d = j.display

    # The list alone on dossier\xe9 (rows by name: caf\xe9.jpg, r\xe9sum\xe9.txt).
    run = Orvix(j, [os.fsdecode(folder)], label="list")
    win = run.wait_ready()
    x, y, w, h = d.geometry(win)
    time.sleep(1.5 * SLOW)
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3)
    time.sleep(0.5 * SLOW)
    d.key("F2")
    time.sleep(1.0 * SLOW)
    j.shot("list-editing")
    d.key("End", "Left", "Left", "Left", "Left")
    d.type("2")
    d.key("Return")
    renamed = os.path.join(folder, b"caf" + E9 + b"2.jpg")
    wait_for("caf\\xe92.jpg on disk", lambda: os.path.exists(renamed), timeout=20)
    check(not os.path.exists(os.path.join(folder, CAFE_JPG)), "caf\\xe9.jpg is still there")
    check(subprocess.run(["/usr/bin/identify", "-format", "%m", renamed], stdout=subprocess.PIPE,
                         text=True).stdout.strip() == "JPEG", "the renamed file is not the picture")
    j.shot("list-renamed")
    # The folder given on the command line reached the program, not the toolkit's warning.
    check("converted to Unicode" not in run.output(), "the toolkit warned about the folder argument")
    run.terminate()
    run.wait_exit()
    after = tree(files)
    want = (before - {FOLDER + b"/" + CAFE_JPG}) | {FOLDER + b"/caf" + E9 + b"2.jpg"}
    check(after == want, "the files changed by %r, gone %r" % (sorted(after - want), sorted(want - after)))
    check(read(os.path.join(folder, RESUME)) == b"hello resume\n", "r\\xe9sum\\xe9.txt changed")


def j_tree_rename_keeps_name_bytes(j):
    """F2 in the folder tree on dossier\\xe9 (in the home folder, which the tree shows under Home),
    "2" typed after the name, Return: dossier\\xe92 on disk with its files (not the readable
    dossier\\xE92 spelled with a backslash). The home folder's bytes before and after differ by
    that name only."""
    need_tools(TESSERACT)
    home = os.fsencode(j.home)
    folder = os.path.join(home, FOLDER)
    os.mkdir(folder)
    with open(os.path.join(folder, RESUME), "wb") as f:
        f.write(b"hello resume\n")
    # A folder beside dossier\xe9 with a name OCR reads, to put the tree's focus on.
    os.mkdir(os.path.join(home, b"alpha"))
    before = tree(home)
    d = j.display
    j.write_settings(b"[Frame]\nfolder mode=int:0\nLast Folder=str:" + setting_path(folder) + b"\n")
    run = Orvix(j, label="tree")
    win = run.wait_ready()
    x, y, w, h = d.geometry(win)
    time.sleep(1.5 * SLOW)
    j.click_text("tree", "alpha", box=(x, y + 60, 235, h - 80))
    time.sleep(1.0 * SLOW)
    d.key("Down")
    time.sleep(2.0 * SLOW)
    d.key("F2")
    time.sleep(1.0 * SLOW)
    d.key("End")
    d.type("2")
    j.shot("tree-editing")
    d.key("Return")
    old = os.path.join(home, FOLDER + b"2")
    wait_for("dossier\\xe92 on disk", lambda: os.path.isdir(old), timeout=20)
    j.shot("tree-renamed")
    run.terminate()
    run.wait_exit()
    # (The program keeps its own folder and logs in the home folder.)
    mine = lambda p: not p.startswith((b".", b"Orvella/", b"Orvella"))  # noqa: E731
    after = {p for p in tree(home) if mine(p)}
    want = {p.replace(FOLDER + b"/", FOLDER + b"2/", 1) for p in before if mine(p)}
    check(after == want, "the files changed by %r, gone %r" % (sorted(after - want), sorted(want - after)))
    check(read(os.path.join(old, RESUME)) == b"hello resume\n", "r\\xe9sum\\xe9.txt changed")


def j_ftp_download_folders_into_a_remembered_name(j):
    """The remembered download folder is dossier\\xe9: the site tree's Download Folders on the
    served folder "pub" (vsftpd on 127.0.0.1) proposes it, Return takes it, and pub's files come
    down into dossier\\xe9/pub. The folder's bytes, listed before and after, show nothing else made
    (no dossier\\xE9 spelled with a backslash beside it)."""
    need_tools(TESSERACT, VSFTPD)
    files, folder = make_folder(j)
    root = os.path.join(j.work, "ftproot")
    os.makedirs(os.path.join(root, "pub"))
    with open(os.path.join(root, "pub", "notes.txt"), "wb") as f:
        f.write(b"served notes\n")
    before = tree(files)
    srv = Vsftpd(j.work, root)
    try:
        j.write_settings(b"[Frame]\nfolder mode=int:2\n[APP]\nDownload dir=str:" + setting_path(folder) +
                         b"\n[FTP]\nFile List=int:1\n")
        run = Orvix(j, label="ftp")
        win = run.wait_ready()
        d = j.display
        quick_connect(j, srv)
        at = j.click_text("site-tree", "pub", box=(0, 60, 240, 400))
        srv.settle()
        d.click(*at, button=3)
        time.sleep(1.0 * SLOW)
        # Read in the menu only: the list's caption holds the work folder's name, in which OCR
        # may read "download" too.
        j.click_text("menu", "Download", box=(max(0, at[0] - 10), max(0, at[1] - 10), 330, 640))
        # The folder question: its box holds the remembered folder; Return takes it.
        wait_for("the folder question", lambda: d.xdo("getactivewindow").strip() not in ("", win), timeout=20)
        time.sleep(1.0 * SLOW)
        j.shot("folder-question")
        d.key("Return")
        got = os.path.join(folder, b"pub", b"notes.txt")
        wait_for("pub/notes.txt in dossier\\xe9", lambda: os.path.exists(got) and read(got) == b"served notes\n",
                 timeout=30)
        srv.settle()
        j.shot("downloaded")
        run.terminate()
        run.wait_exit()
    finally:
        srv.stop()
    added = tree(files) - before
    want = {FOLDER + b"/pub/", FOLDER + b"/pub/notes.txt"}
    check(added == want and before <= tree(files), "the files changed by %r, gone %r" %
          (sorted(added), sorted(before - tree(files))))


JOURNEYS = {
    "in_place_renames_keep_name_bytes": j_in_place_renames_keep_name_bytes,
    "tree_rename_keeps_name_bytes": j_tree_rename_keeps_name_bytes,
    "ftp_download_folders_into_a_remembered_name": j_ftp_download_folders_into_a_remembered_name,
}
