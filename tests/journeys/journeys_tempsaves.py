"""Journeys of saves near the program's own temporary folder: a copy is never proposed where the
program removes it when it ends."""

import glob
import os
import subprocess
import time

from journeys import CONVERT, SLOW, ZIP, Orvix, check, need_tools, wait_for
from journeys_archivefaults import find_on_screen
from journeys_namesback import dialog_over


def j_copy_never_proposed_where_it_is_removed(j):
    """pic.ppm opened from a ZIP made by zip: Save a Copy As proposes its extraction folder (for
    Update ZIP), and the save says the copy goes at exit. other.ppm, handed to the running program
    next: its Save a Copy As proposes its own folder, not the extraction folder, and after the
    program ends the copy is on disk there."""
    need_tools(ZIP, CONVERT)
    src = os.path.join(j.work, "src")
    os.makedirs(src)
    subprocess.run([CONVERT, "-size", "160x120", "xc:orange", os.path.join(src, "pic.ppm")], check=True)
    archive = os.path.join(j.files, "pack.zip")
    subprocess.run([ZIP, "-q", archive, "pic.ppm"], cwd=src, check=True)
    photos = os.path.join(j.files, "photos")
    os.makedirs(photos)
    other = os.path.join(photos, "other.ppm")
    subprocess.run([CONVERT, "-size", "160x120", "xc:navy", other], check=True)
    d = j.display

    run = Orvix(j, [archive], label="zip")
    win = run.wait_ready()
    x, y, w, h = d.geometry(win)
    run.wait_hook(r"^viewer Archive .*pack\.zip$")
    time.sleep(1.0 * SLOW)
    at = find_on_screen(j, "archive-view", "pic.ppm")
    d.click(at[0], at[1], double=True)
    run.wait_hook(r"^viewer Image .*pic\.ppm$")
    time.sleep(1.0 * SLOW)

    # Save a Copy As of the entry: the name proposed (pic.jpg) in the folder proposed.
    d.click(x + w - 200, y + h // 2)
    d.key("ctrl+shift+s")
    dialog_over(j, win, "the entry's chooser")
    d.key("Return")
    copies = lambda: glob.glob(os.path.join(j.runtime, "Orvix-*", "**", "pic.jpg"), recursive=True)  # noqa: E731
    wait_for("the entry's copy beside it", copies, timeout=20)
    # The warning that the copy goes with the folder.
    wait_for("the warning box", lambda: d.windows("^Orvix$"))
    time.sleep(1.0 * SLOW)
    j.wait_screen_text("warning", ["temporary folder", "removed"])
    d.xdo("windowactivate", "--sync", d.windows("^Orvix$")[0])
    d.key("Return")
    wait_for("the warning closed", lambda: not d.windows("^Orvix$"))

    # The other picture, handed to the running program: its chooser opens in its own folder.
    handed = Orvix(j, [other], label="handed")
    handed.wait_exit()
    run.wait_hook(r"^viewer Image .*other\.ppm$")
    time.sleep(1.0 * SLOW)
    d.click(x + w - 200, y + h // 2)
    d.key("ctrl+shift+s")
    dialog_over(j, win, "the other picture's chooser")
    d.key("Return")
    copy = os.path.join(photos, "other.jpg")
    wait_for("the copy beside other.ppm", lambda: os.path.exists(copy), timeout=20)
    check(len(copies()) == 1 and not glob.glob(os.path.join(j.runtime, "Orvix-*", "**", "other.jpg"),
                                              recursive=True),
          "a copy went to the temporary folder: %r" % glob.glob(os.path.join(j.runtime, "**", "*.jpg"),
                                                               recursive=True))
    run.terminate()
    run.wait_exit()

    check(os.path.exists(copy), "the copy is gone after the program ended")
    kind = subprocess.run(["/usr/bin/identify", "-format", "%m %w %h", copy], stdout=subprocess.PIPE,
                          text=True).stdout
    check(kind.strip() == "JPEG 160 120", "the copy is %r" % kind)
    check(not glob.glob(os.path.join(j.runtime, "Orvix-*")), "the temporary folder stayed")


JOURNEYS = {
    "copy_never_proposed_where_it_is_removed": j_copy_never_proposed_where_it_is_removed,
}
