"""Journeys of burning: files and a folder selected in the list, Tools > Burn to CD/DVD Wizard...,
written to a file that stands in for a disc (a drive address of the settings), read back with the
system's ISO tools."""

import os
import subprocess
import tempfile
import time

from journeys import FIRST_ROW_Y, LIST_X, SLOW, Orvix, check, start_with_rows_selected, need_tools
from journeys_print import wait_window

XORRISO = "/usr/bin/xorriso"
ISOINFO = "/usr/bin/isoinfo"


def wait_gone(j, title, timeout=20):
    deadline = time.time() + timeout * SLOW
    while time.time() < deadline:
        if not j.display.windows(title):
            return
        time.sleep(0.2)
    j.shot("still-there")
    check(False, "the window %r stayed" % title)


def j_burn_selection_to_image(j):
    """Two files and a folder selected, the wizard named the disc and burned it with Verify on: the
    status list shows the run to "Burn Operation Completed." and "Verify done. No error", Cancel
    reads "Close", and the image holds the label and every file, the folder's content included."""
    need_tools(XORRISO, ISOINFO)
    image = os.path.join(j.work, "disc.iso")
    with open(os.path.join(j.files, "letter.txt"), "w") as f:
        f.write("Dear reader,\nthe harvest was good.\n")
    with open(os.path.join(j.files, "numbers.csv"), "w") as f:
        f.write("".join("%d,%d\n" % (i, i * i) for i in range(2000)))
    os.makedirs(os.path.join(j.files, "album", "summer"))
    with open(os.path.join(j.files, "album", "summer", "beach.txt"), "w") as f:
        f.write("sand\n")
    j.write_settings("[CD]\nDrive Addresses=list:stdio:%s\nVerify=int:1\n" % image)

    run, win, (x, y, w, h) = start_with_rows_selected(j, j.files, "burn")
    d = j.display
    j.menu_command("Tools", "Burn")

    wizard = wait_window(j, "^Burn to CD - Welcome$")
    d.xdo("windowactivate", "--sync", wizard)
    j.wait_screen_text("welcome", ["welcome to the photo"])
    d.key("ctrl+a")
    d.type("JOURNEYDISC")
    d.key("Return")
    options = wait_window(j, "^Burn to CD - Options$")
    j.wait_screen_text("options", ["stdio", "verify"])
    # The relabelled Next button, at the foot of the wizard.
    ox, oy, ow, oh = d.geometry(options)
    j.click_text("burn-button", "Burn", box=(ox, oy + oh - 80, ow, 80))
    wait_window(j, "^Burn to CD - Status$")
    j.wait_screen_text("burned", ["burn operation completed", "verify done. no error", "close"],
                       timeout=60)

    label = subprocess.run([ISOINFO, "-d", "-i", image], stdout=subprocess.PIPE, text=True).stdout
    check("Volume id: JOURNEYDISC" in label, "the disc name is the volume label: %r" % label)
    listing = subprocess.run([XORRISO, "-indev", "stdio:" + image, "-find", "/", "-type", "f"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    for path in ("/letter.txt", "/numbers.csv", "/album/summer/beach.txt"):
        check("'%s'" % path in listing, "%s is on the disc: %r" % (path, listing))
    compare = subprocess.run([XORRISO, "-abort_on", "NEVER", "-return_with", "SORRY", "32", "-indev",
                              "stdio:" + image, "-compare_r", os.path.join(j.files, "album"), "/album"],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    check(compare.returncode == 0, "the folder on the disc equals its source: %s" % compare.stdout[-600:])

    # "Close" ends the wizard; the options were stored.
    d.key("Escape")
    wait_gone(j, "^Burn to CD")
    settings = j.settings()
    check(settings.get("Burn", {}).get("Name") == "JOURNEYDISC", "the name was stored: %r" % settings.get("Burn"))
    check(settings.get("CD", {}).get("Verify") == "1", "Verify stayed on: %r" % settings.get("CD"))
    j.exit_by_menu(run, win)


def burn_selection(j, label, disc_name):
    """Orvix on the journey's files, every row selected, burned through the wizard to the file
    drive of the settings; the wizard is closed after "Burn Operation Completed." and the
    program left by its menu."""
    run, win, _ = start_with_rows_selected(j, j.files, label)
    d = j.display
    j.menu_command("Tools", "Burn")
    wizard = wait_window(j, "^Burn to CD - Welcome$")
    d.xdo("windowactivate", "--sync", wizard)
    j.wait_screen_text(label + "-welcome", ["welcome to the photo"])
    d.key("ctrl+a")
    d.type(disc_name)
    d.key("Return")
    options = wait_window(j, "^Burn to CD - Options$")
    j.wait_screen_text(label + "-options", ["stdio"])
    ox, oy, ow, oh = d.geometry(options)
    j.click_text(label + "-burn-button", "Burn", box=(ox, oy + oh - 80, ow, 80))
    wait_window(j, "^Burn to CD - Status$")
    j.wait_screen_text(label + "-burned", ["burn operation completed", "close"], timeout=60)
    d.key("Escape")
    wait_gone(j, "^Burn to CD")
    j.exit_by_menu(run, win)


def disc_file(image, session, path):
    """A file's bytes as a session of the disc holds it (xorriso, session counted from 1)."""
    out = tempfile.mktemp(prefix="disc-file-")
    try:
        subprocess.run([XORRISO, "-abort_on", "FAILURE", "-indev", "stdio:" + image, "-load", "session", str(session),
                        "-osirrox", "on", "-extract", path, out], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        with open(out, "rb") as f:
            return f.read()
    finally:
        if os.path.exists(out):
            os.remove(out)


def j_second_burn_replaces_a_file_of_the_first(j):
    """A file and a folder burned to a file drive, then burned again with the file changed and
    another file beside it: the program goes on to the end both times, xorriso's table of
    contents shows two sessions, the first still holds the old file and the second the new one
    and the first session's folder."""
    need_tools(XORRISO)
    image = os.path.join(j.work, "disc.iso")
    letter = os.path.join(j.files, "letter.txt")
    with open(letter, "w") as f:
        f.write("first version\n")
    os.makedirs(os.path.join(j.files, "album"))
    with open(os.path.join(j.files, "album", "beach.txt"), "w") as f:
        f.write("sand\n")
    j.write_settings("[CD]\nDrive Addresses=list:stdio:%s\n" % image)
    burn_selection(j, "first", "ONE")

    with open(letter, "w") as f:
        f.write("second version, a longer one\n")
    with open(os.path.join(j.files, "album", "beach.txt"), "w") as f:
        f.write("sand and sea\n")
    with open(os.path.join(j.files, "notes.txt"), "w") as f:
        f.write("new\n")
    burn_selection(j, "second", "TWO")

    toc = subprocess.run([XORRISO, "-indev", "stdio:" + image, "-toc"], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True).stdout
    sessions = [line for line in toc.splitlines() if line.startswith("ISO session")]
    check(len(sessions) == 2, "two sessions on the disc: %s" % toc)
    check(disc_file(image, 1, "/letter.txt") == b"first version\n", "the first session keeps its file")
    check(disc_file(image, 2, "/letter.txt") == b"second version, a longer one\n", "the second session has the new file")
    check(disc_file(image, 2, "/album/beach.txt") == b"sand and sea\n", "the folder's file was replaced too")
    check(disc_file(image, 2, "/notes.txt") == b"new\n", "the new file is there")


JOURNEYS = {
    "burn_selection_to_image": j_burn_selection_to_image,
    "second_burn_replaces_a_file_of_the_first": j_second_burn_replaces_a_file_of_the_first,
}
