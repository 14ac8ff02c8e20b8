"""Journeys of the file batch tools: Rename Files from the Tools menu over files of the list,
with its undo file loaded back."""

import os
import re
import subprocess
import time

from journeys import FIRST_ROW_Y, LIST_X, SLOW, Orvix, check

TOOLS_MENU_X = 225  # the Tools menu's title in the menu bar (client coordinates)
MENU_BAR_Y = 11


def wait_for(what, condition, timeout=30):
    deadline = time.time() + timeout * SLOW
    while time.time() < deadline:
        if condition():
            return
        time.sleep(0.2)
    check(False, "%s within %d s" % (what, timeout))


def listing(folder):
    """`ls -A` of a folder as bytes names, and each file's content."""
    names = subprocess.run(["/usr/bin/ls", "-A", folder], stdout=subprocess.PIPE, check=True).stdout.splitlines()
    return {n: open(os.path.join(os.fsencode(folder), n), "rb").read() for n in names}


def split_name(name):
    """Base and extension as the dialog splits a name: at its last dot."""
    dot = name.rfind(".")
    return (name, "") if dot < 0 else (name[:dot], name[dot + 1:])


def open_rename_files(j, x, y):
    d = j.display
    d.click(x + TOOLS_MENU_X, y + MENU_BAR_Y)
    j.click_text("tools-menu", "Rename", box=(x + TOOLS_MENU_X - 20, y + 20, 400, 400))
    wait_for("the Rename Files dialog", lambda: d.windows("^Rename Files$"))
    dlg = d.windows("^Rename Files$")[-1]
    d.xdo("windowactivate", "--sync", dlg)
    time.sleep(0.8 * SLOW)
    return dlg


def j_rename_files_and_undo(j):
    """30 files of a folder whose name has a dot (spaces, UTF-8, no extension, a leading dash)
    selected in the list; Tools > Rename Files..., a name mask typed and finished from the code
    menu, Preview, Apply with an undo file: each file has its new name and content. Then Load Undo
    File and Apply: the folder lists as before."""
    folder = os.path.join(j.files, "My.Pictures")
    os.makedirs(folder)
    names = ["photo %02d.jpg" % i for i in range(20)]
    names += ["\u00e9t\u00e9 %d.png" % i for i in range(4)]
    names += ["\u65e5\u672c.txt", "README", "notes", "-dash.txt", "two.dots.tar.gz", "UPPER.JPG"]
    check(len(names) == 30, "30 files")
    for n in names:
        with open(os.path.join(folder, n), "w") as f:
            f.write("content of " + n)
    before = listing(folder)

    run = Orvix(j, [folder], label="list")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    time.sleep(1.0 * SLOW)
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3)
    d.key("ctrl+a")
    time.sleep(0.5 * SLOW)
    j.shot("selected")

    dlg = open_rename_files(j, x, y)
    dx, dy, dw, dh = d.geometry(dlg)
    # The name mask: a click into it right of its label, "*-" typed, then the running number from
    # the code menu (the button at the row's right end, its fourth entry).
    label = j.find_text(j.shot("dialog"), "Name", box=(dx, dy, 200, 120))
    check(label is not None, "the name mask's label is not on the screen")
    d.click(label[0] + 150, label[1])
    d.key("ctrl+a")
    d.type("*-")
    d.key("End")
    d.click(dx + dw - 18, label[1])
    time.sleep(0.8 * SLOW)
    j.shot("code-menu")
    for _ in range(4):
        d.key("Down")
    d.key("Return")
    time.sleep(0.5 * SLOW)
    j.click_text("preview", "Preview", box=(dx, dy, dw, dh))
    time.sleep(1.0 * SLOW)
    j.wait_screen_text("previewed", ["ready"], box=(dx, dy, dw, dh))
    d.key("alt+u")  # Create Undo file
    time.sleep(0.3 * SLOW)
    j.click_text("apply", "Apply", box=(dx, dy, dw, dh))
    wait_for("the dialog to close after Apply", lambda: not d.windows("^Rename Files$"))
    j.shot("renamed")

    after = listing(folder)
    check(len(after) == 30, "%d files after the renaming" % len(after))
    numbers = set()
    for old in names:
        base, ext = split_name(old)
        pattern = re.compile(re.escape(base) + r"-(\d\d)" + (re.escape("." + ext) if ext else "") + "$")
        found = [n for n in after if pattern.match(os.fsdecode(n))]
        check(len(found) == 1, "%r became %r" % (old, found))
        numbers.add(pattern.match(os.fsdecode(found[0])).group(1))
        check(after[found[0]] == before[os.fsencode(old)], "%r lost its content" % old)
    check(numbers == {"%02d" % i for i in range(30)}, "the numbers are %s" % sorted(numbers))
    undo = os.path.join(j.work, "state", "Kestrane", "Orvella", "OVRenameUndo.dat")
    check(os.path.exists(undo), "no undo file at %s" % undo)
    with open(undo, "rb") as f:
        lines = f.read().split(b"\r\n")
    check(lines[0] == b"30", "the undo file's count line is %r" % lines[0])

    # The undo: Rename Files again, Load Undo File, Apply.
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3)
    dlg = open_rename_files(j, x, y)
    dx, dy, dw, dh = d.geometry(dlg)
    j.click_text("load-undo", "Load", box=(dx, dy, dw, dh))
    time.sleep(1.0 * SLOW)
    j.shot("undo-list")
    j.click_text("apply-undo", "Apply", box=(dx, dy, dw, dh))
    wait_for("the dialog to close after the undo", lambda: not d.windows("^Rename Files$"))
    j.shot("undone")
    check(listing(folder) == before, "after the undo the folder holds %s" % sorted(listing(folder)))
    j.exit_by_menu(run, win)


JOURNEYS = {
    "rename_files_and_undo": j_rename_files_and_undo,
}
