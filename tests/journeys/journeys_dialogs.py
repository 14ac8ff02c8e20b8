"""Journeys of the small dialogs and controls in the running Orvix: the FTP site tree's New Folder
asks the name in Get Folder Name and vsftpd makes that folder; the list toolbar's thumbnail
slider resizes the thumbnails on the screen by mouse and keys; a Photo CD picture opened from the
list asks its size first (Cancel opens nothing, a chosen size is the size shown)."""

import os
import re
import subprocess
import time

from journeys import CONVERT, FIRST_ROW_Y, SLOW, Orvix, check, highlight_box
from journeys_ftp import Site, wait_for


def window_titled(j, title):
    """The window with the title, once it is shown."""
    found = []

    def shown():
        found[:] = j.display.windows("^%s$" % re.escape(title))
        return bool(found)

    wait_for(shown, "no %r window was shown" % title)
    time.sleep(0.5 * SLOW)
    return found[0]


def j_dialogs_ftp_new_folder(j):
    """The site tree's context menu, New Folder: the Get Folder Name dialog shows "New Folder"
    selected; the name typed over it is made on the server (vsftpd's log and its disk)."""
    site = Site(j, {"readme.txt": b"served\n"})
    try:
        d = j.display
        # The tree's selected folder (pub, listed in the view) and its context menu; "n" goes to
        # New Folder, the first entry with that mnemonic (Rename has it too), Return picks it.
        x, y, w, h = highlight_box(j.shot("tree"), 10, 100, 220, 230)
        d.click(x + w // 2, y + h // 2, button=3)
        time.sleep(1.0 * SLOW)
        j.shot("tree-menu")
        d.key("n")
        time.sleep(0.3 * SLOW)
        d.key("Return")
        dlg = window_titled(j, "New Folder")
        j.shot("get-folder-name")
        d.xdo("windowactivate", "--sync", dlg)
        d.type("made by journey")
        d.key("Return")
        made = os.path.join(site.pub, "made by journey")
        wait_for(lambda: os.path.isdir(made), "no folder was made; MKD seen: %s" % site.srv.commands_with("MKD"))
        check(site.srv.commands_with("MKD") == ["MKD made by journey"],
              "vsftpd saw %s" % site.srv.commands_with("MKD"))
        check(not j.display.windows("^New Folder$"), "the dialog stayed")
        site.stop()
    finally:
        site.srv.stop()


SLIDER_BLUE = "srgb(82,142,181)"  # the slider's colour while it sizes thumbnails
PICTURE_RED = "#E02020"


def red_pixels(shot):
    """How many pixels of a screenshot have the picture's red (everything else black first)."""
    out = subprocess.run([CONVERT, shot, "-fuzz", "6%", "-fill", "black", "+opaque", PICTURE_RED, "-fill", "white",
                          "-opaque", PICTURE_RED, "-colorspace", "Gray", "-format", "%[fx:mean*w*h]", "info:"],
                         stdout=subprocess.PIPE, text=True).stdout.strip()
    return int(float(out or 0) + 0.5)


def slider_box(shot):
    """(x, y, w, h) of the slider's blue (its thumb and the start mark's ring) on the screen."""
    out = subprocess.run([CONVERT, shot, "-fuzz", "2%", "-fill", "black", "+opaque", SLIDER_BLUE, "-trim", "info:"],
                         stdout=subprocess.PIPE, text=True).stdout
    m = re.search(r" (\d+)x(\d+) \d+x\d+\+(\d+)\+(\d+) ", out)
    check(m is not None, "the slider's colour is not on %s: %r" % (shot, out))
    w, h, x, y = (int(v) for v in m.groups())
    return x, y, w, h


def j_dialogs_thumbnail_slider(j):
    """List 1 in thumbnail view with the slider at its start: a click near the slider's end makes
    the thumbnail of a red picture much larger on the screen, Home makes it small again, End large;
    the value is kept at exit."""
    subprocess.run([CONVERT, "-size", "400x400", "xc:" + PICTURE_RED, os.path.join(j.home, "red.png")], check=True)
    j.write_settings("[Default]\nlist type0=int:4\nslider0=int:0\n")
    run = Orvix(j, label="slider")
    win = run.wait_ready()
    d = j.display

    def red_after(what, condition):
        deadline = time.time() + 20 * SLOW
        while True:
            count = red_pixels(j.shot(what))
            if condition(count):
                return count
            check(time.time() < deadline, "%s: the thumbnail's red covers %d pixels" % (what, count))
            time.sleep(0.5)

    # The slider sits at the toolbar's end, on the screen at the pane's first width.
    time.sleep(1.0 * SLOW)
    small = red_after("small", lambda n: n > 1000)
    x, y, w, h = slider_box(os.path.join(j.artifacts, "%s-%02d-small.png" % (j.name, j.shots)))
    # The slider is 100 pixels wide from its start mark: a click near its end.
    d.click(x + 92, y + h // 2)
    large = red_after("clicked", lambda n: n > 5 * small)
    d.key("Home")
    red_after("home", lambda n: n < 2 * small)
    d.key("End")
    red_after("end", lambda n: n > large * 0.9)
    j.exit_by_menu(run, win)
    check(j.settings().get("Default", {}).get("slider0") == "15", "the slider value kept is %r"
          % j.settings().get("Default", {}).get("slider0"))


def j_dialogs_photo_cd_size(j):
    """A Photo CD picture written by ImageMagick, opened from the list: the size question comes
    first; Escape opens nothing (no picture, no hex view); opened again and answered "256 x 384",
    the picture window shows the picture at 384 x 256."""
    pcd = os.path.join(j.files, "kodak.pcd")
    source = os.path.join(j.work, "source.ppm")
    subprocess.run([CONVERT, "-size", "768x512", "gradient:#E02020-#2040E0", source], check=True)
    subprocess.run([CONVERT, source, "PCD:" + pcd], check=True)
    run = Orvix(j, [j.files], label="pcd")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    row = (x + 50, y + FIRST_ROW_Y)
    # Cancelled: nothing opens.
    d.click(*row, double=True)
    dlg = window_titled(j, "Photo CD")
    j.shot("asked")
    d.xdo("windowactivate", "--sync", dlg)
    d.key("Escape")
    wait_for(lambda: not d.windows("^Photo CD$"), "the Photo CD question stayed after Escape")
    time.sleep(2.0 * SLOW)
    j.shot("cancelled")
    viewers = [l for l in run.hook_lines() if l.startswith("viewer ")]
    check(not viewers, "a cancelled Photo CD opened %s" % viewers)
    # Opened again: the third size of the list (the question starts at the fourth).
    d.click(*row, double=True)
    dlg = window_titled(j, "Photo CD")
    d.xdo("windowactivate", "--sync", dlg)
    d.key("Up")
    time.sleep(0.5 * SLOW)
    # (Return on the focused drop-down would open its list: the OK button is clicked.)
    j.click_text("size-chosen", "OK", box=d.geometry(dlg))
    run.wait_hook(r"^viewer Image .*kodak\.pcd$")
    # The main window's status bar names the picture's size.
    j.wait_screen_text("opened", ["384", "256"], box=(x, y + h - 40, w, 40))
    run.terminate()
    run.wait_exit()


JOURNEYS = {
    "dialogs_ftp_new_folder": j_dialogs_ftp_new_folder,
    "dialogs_thumbnail_slider": j_dialogs_thumbnail_slider,
    "dialogs_photo_cd_size": j_dialogs_photo_cd_size,
}
