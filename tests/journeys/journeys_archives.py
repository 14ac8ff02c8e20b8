"""Journeys of the archives: Unzip Files of archive kinds beyond ZIP, reached from the file list's
Tools menu, checked against what the kind's own tool extracts."""

import filecmp
import os
import subprocess
import time

from journeys import FIRST_ROW_Y, LIST_X, SLOW, Orvix, check, wait_for

ARJ = "/usr/bin/arj"
UNZIP = "/usr/bin/unzip"
# The Tools menu's title in the menu bar (client coordinates of the main window).
TOOLS_MENU_X = 225
MENU_BAR_Y = 11
UNZIP_ITEM_Y = 113  # Tools > Unzip..., the fourth item
ZIP_ITEM_Y = 88  # Tools > Zip..., the third
FOLDERS_BUTTON_X, FOLDERS_BUTTON_Y = 44, 41  # the Folders button of the main tool bar
BOX_ITEM_X, BOX_ITEM_Y = 95, 134  # the tree's third row: a folder in the home folder


def files_below(root):
    """Every regular file below root, by its path relative to root."""
    out = set()
    for folder, _, names in os.walk(root):
        for n in names:
            out.add(os.path.relpath(os.path.join(folder, n), root))
    return out


def run_tools_dialog(j, x, y, item_y, title):
    """Tools > the item at item_y (Tools shares its mnemonic with FTP: menu and item are clicked),
    then Return in the dialog titled `title` once it is up."""
    d = j.display
    d.click(x + TOOLS_MENU_X, y + MENU_BAR_Y)
    j.shot("tools-menu")
    d.click(x + TOOLS_MENU_X + 25, y + item_y)
    wait_for("the %s dialog" % title, lambda: d.windows("^%s$" % title))
    j.shot("dialog")
    d.xdo("windowactivate", "--sync", d.windows("^%s$" % title)[-1])
    d.key("Return")


def j_unzip_arj_from_list(j):
    """An ARJ archive selected in the list, Tools > Unzip..., Extract: the files land beside the
    archive with the bytes `arj x` writes."""
    check(os.path.exists(ARJ), "%s is not installed" % ARJ)
    src = os.path.join(j.work, "src")
    os.makedirs(os.path.join(src, "sub", "deeper"))
    with open(os.path.join(src, "top.txt"), "w") as f:
        f.write("".join("line %d of the top file\n" % i for i in range(400)))
    with open(os.path.join(src, "sub", "deeper", "data.bin"), "wb") as f:
        f.write(bytes((i * 7919) % 251 for i in range(60000)))
    archive = os.path.join(j.files, "packed.arj")
    subprocess.run([ARJ, "a", "-r", "-y", archive, "*"], cwd=src, check=True, stdout=subprocess.DEVNULL)
    ref = os.path.join(j.work, "ref")
    os.makedirs(ref)
    subprocess.run([ARJ, "x", "-y", archive], cwd=ref, check=True, stdout=subprocess.DEVNULL)
    expected = files_below(ref)
    check(expected == {"top.txt", os.path.join("sub", "deeper", "data.bin")}, "arj x wrote %s" % sorted(expected))

    run = Orvix(j, [j.files], label="list")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    time.sleep(1.0 * SLOW)
    # The folder's one row: select it, then Tools > Unzip...
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3)
    time.sleep(0.5 * SLOW)
    # Extract is the dialog's default button; the empty folder text means the archive's folder.
    run_tools_dialog(j, x, y, UNZIP_ITEM_Y, "UnZip Files")
    wait_for("the extracted files", lambda: expected <= files_below(j.files))
    wait_for("the dialog to close after its run", lambda: not d.windows("^UnZip Files$"))
    j.shot("extracted")
    for rel in sorted(expected):
        check(filecmp.cmp(os.path.join(ref, rel), os.path.join(j.files, rel), shallow=False),
              "%s differs from what arj x wrote" % rel)
    run.terminate()
    run.wait_exit()




def j_zip_folder_from_tree(j):
    """The folder tree shown, its folder selected, Tools > Zip...: the Zip dialog packs the folder
    into an archive that unzip lists with the folder's files."""
    # Below the home folder, which the tree shows near its top.
    box = os.path.join(j.home, "box")
    os.makedirs(box)
    for name, text in (("one.txt", "first file\n"), ("two.txt", "second file\n" * 50)):
        with open(os.path.join(box, name), "w") as f:
            f.write(text)
    run = Orvix(j, [box], label="tree")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    time.sleep(1.0 * SLOW)
    d.click(x + FOLDERS_BUTTON_X, y + FOLDERS_BUTTON_Y)
    time.sleep(2.0 * SLOW)
    j.shot("tree")
    # The tree shows Desktop, Home and below it "box", selected; a click on it gives the tree
    # the focus, and the Tools menu's Zip... is the tree's.
    d.click(x + BOX_ITEM_X, y + BOX_ITEM_Y)
    # Zip is the default button; the archive's default name is the folder's, beside it.
    run_tools_dialog(j, x, y, ZIP_ITEM_Y, "Zip Files and Folders")
    archive = box + ".zip"
    wait_for("the dialog to close after its run", lambda: not d.windows("^Zip Files and Folders$"))
    check(os.path.exists(archive), "no %s was written" % archive)
    names = subprocess.run([UNZIP, "-Z1", archive], stdout=subprocess.PIPE, text=True, check=True).stdout.split()
    files = sorted(n for n in names if not n.endswith("/"))
    check([os.path.basename(n) for n in files] == ["one.txt", "two.txt"], "the archive holds %s" % names)
    for n in files:
        got = subprocess.run([UNZIP, "-p", archive, n], stdout=subprocess.PIPE, check=True).stdout
        with open(os.path.join(box, os.path.basename(n)), "rb") as f:
            check(got == f.read(), "%s in the archive differs from the file" % n)
    run.terminate()
    run.wait_exit()


JOURNEYS = {
    "unzip_arj_from_list": j_unzip_arj_from_list,
    "zip_folder_from_tree": j_zip_folder_from_tree,
}
