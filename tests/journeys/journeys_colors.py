"""Journeys of the picture Save As dialog: the selected file previews (a PSD and a PCX made at
test time), choosing another file type renames the typed file, and the file written has the type
and the pixels asked for."""

import os
import subprocess
import time

from journeys import CONVERT, IDENTIFY, SLOW, JourneyFailed, Orvix, check
from journeys_photo import colour_box, focus_picture, wait_dialog

PSD_RGB = (200, 40, 160)
PCX_RGB = (40, 160, 200)
# Where the type list of the dialog lies on the screen (its lower right part).
TYPE_BOX = (700, 600, 580, 300)


def wait_preview(j, rgb, what, gone=None, timeout=20):
    """Until a patch of `rgb` at least 20 pixels each way shows (and, with gone, no patch of that
    colour does): the preview pane drew the picture."""
    deadline = time.time() + timeout * SLOW
    while time.time() < deadline:
        box = colour_box(j, rgb)
        other = colour_box(j, gone) if gone else None
        if box and box[2] >= 20 and box[3] >= 20 and (not other or other[2] <= 1):
            return box
        time.sleep(0.4)
    j.shot("no-" + what)
    raise JourneyFailed("%s: the preview does not show it" % what)


def j_save_as_preview(j):
    """Save As from the picture window: a PSD and a PCX selected in the dialog preview in its pane
    (the PCX replaces the PSD), a name typed as my.photo.bmp becomes my.photo.jpg when the JPG
    type is chosen, and Save writes a JPEG of the picture under that name."""
    picture = j.make("pic.png", "-size", "160x120", "gradient:rgb(220,60,40)-rgb(40,80,200)", fmt="PNG24")
    # A wide PSD and a tall PCX, each one flat colour; only their previews carry those colours.
    j.make("shape.psd", "-size", "300x200", "xc:rgb(%d,%d,%d)" % PSD_RGB, fmt="PSD")
    j.make("tall.pcx", "-size", "90x240", "xc:rgb(%d,%d,%d)" % PCX_RGB, fmt="PCX")
    j.write_settings("[Open File]\nPreview=int:1\n[save]\noriginal folder=str:%s\n" % j.files)
    run = Orvix(j, [picture], label="picture")
    win = run.wait_ready()
    d = j.display
    focus_picture(j, win)
    d.key("ctrl+shift+s")
    wait_dialog(j, win, "the Save As dialog")
    j.shot("save-as")
    # Every file listed: the type list's "None (*.*)".
    j.click_text("type-list", "PNG", box=TYPE_BOX)
    j.click_text("type-none", "None")

    at = j.click_text("select-psd", "shape.psd")
    psd = wait_preview(j, PSD_RGB, "the PSD")
    # Reduced to fit the pane, its proportions kept (300 x 200).
    check(psd[2] < 300 and abs(psd[2] * 2 - psd[3] * 3) <= 6, "the PSD preview is %dx%d" % psd[2:])
    # The next row down (the list is sorted by name: pic.png, shape.psd, tall.pcx; rows of 23
    # pixels).
    d.click(at[0], at[1] + 23)
    pcx = wait_preview(j, PCX_RGB, "the PCX", gone=PSD_RGB)
    check(pcx[3] < 240 and abs(pcx[3] * 90 - pcx[2] * 240) <= 6 * 240, "the PCX preview is %dx%d" % pcx[2:])
    j.shot("previews")

    # The name, then another type: the last extension follows it.
    d.key("alt+n")
    time.sleep(0.3 * SLOW)
    d.key("ctrl+a")
    d.type("my.photo.bmp")
    time.sleep(0.3 * SLOW)
    # The type list at the bottom right of the dialog; then its JPG entry.
    j.click_text("type-list-again", "None", box=TYPE_BOX)
    j.click_text("type-jpg", "JPG")
    time.sleep(0.5 * SLOW)
    j.shot("renamed")
    # The name box has the keys again; Save takes the name as the type left it.
    d.key("alt+n")
    time.sleep(0.3 * SLOW)
    d.key("Return")
    target = os.path.join(j.files, "my.photo.jpg")
    deadline = time.time() + 15 * SLOW
    while time.time() < deadline and not os.path.exists(target):
        time.sleep(0.2)
    check(os.path.exists(target), "no my.photo.jpg was written; files: %s" % sorted(os.listdir(j.files)))
    check(not os.path.exists(os.path.join(j.files, "my.photo.bmp")), "a my.photo.bmp was written as well")
    time.sleep(0.5 * SLOW)
    kind = subprocess.run([IDENTIFY, "-format", "%m %w %h", target], stdout=subprocess.PIPE, text=True).stdout
    check(kind.strip() == "JPEG 160 120", "the saved file is %r, not a 160 x 120 JPEG" % kind)
    # The pixels are the picture's, within what JPEG loses.
    rmse = subprocess.run([CONVERT, picture, target, "-metric", "RMSE", "-compare", "-format", "%[distortion]",
                           "info:"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout.strip()
    check(float(rmse.split()[0]) < 0.03, "the saved pixels differ from the picture's (RMSE %s)" % rmse)
    wait_dialog(j, win, "the picture window again", gone=True)
    run.terminate()
    run.wait_exit()


JOURNEYS = {
    "save_as_preview": j_save_as_preview,
}
