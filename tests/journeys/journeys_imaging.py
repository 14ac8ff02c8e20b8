"""Journeys of damaged pictures: what a user sees when a picture file is cut short."""

import os
import subprocess
import time

from journeys import CONVERT, SLOW, TRUNCATE, JourneyFailed, Orvix, check, magenta_share


def wait_for_window(j, run, title_regex, timeout=30):
    deadline = time.time() + timeout * SLOW
    while time.time() < deadline:
        check(run.proc.poll() is None, "%s ended early with status %s" % (run.label, run.proc.returncode))
        wins = j.display.windows(title_regex)
        if wins:
            return wins[-1]
        time.sleep(0.2)
    raise JourneyFailed("no window titled %r within %d s" % (title_regex, timeout))


def j_cut_short_jpeg_shows_its_rows(j):
    """A JPEG cut in half (as a broken download leaves it) opens as a picture: the rows it holds
    are shown, and a notice under the file's name says that it is damaged; no hex dump."""
    path = os.path.join(j.files, "cut.jpg")
    subprocess.run([CONVERT, "-size", "640x480", "xc:#FF00FF", "-quality", "95", path], check=True,
                   stdout=subprocess.DEVNULL)
    size = os.path.getsize(path)
    subprocess.run([TRUNCATE, "-s", str(size // 2), path], check=True)
    run = Orvix(j, [path], label="cut")
    notice = wait_for_window(j, run, r"cut\.jpg")
    j.shot("notice")
    j.display.xdo("windowactivate", "--sync", notice)
    j.display.key("Return")
    deadline = time.time() + 10 * SLOW
    while j.display.windows(r"cut\.jpg") and time.time() < deadline:
        time.sleep(0.2)
    check(not j.display.windows(r"cut\.jpg"), "the notice did not close")
    time.sleep(1.0 * SLOW)
    shot = os.path.join(j.artifacts, "%s-picture.png" % j.name)
    j.display.screenshot(shot)
    share = magenta_share(shot)
    os.remove(shot)
    j.shot("picture")
    # The upper half of a 640 x 480 picture on a 1280 x 1024 screen is about a tenth of it.
    check(share > 0.05, "the picture's rows are not on the screen (magenta share %.3f)" % share)
    check(run.proc.poll() is None, "the program ended")
    run.terminate()
    run.wait_exit()


def icon_collection(png_bytes):
    """An Apple icon file holding one 256 x 256 PNG icon ("ic08")."""
    entry = b"ic08" + (8 + len(png_bytes)).to_bytes(4, "big") + png_bytes
    return b"icns" + (8 + len(entry)).to_bytes(4, "big") + entry


def j_damaged_and_icon_pictures_open_as_pictures(j):
    """A PNG that lost only its last byte opens as its picture (every pixel of it) with a notice
    under the file's name that only what could be read is shown; an Apple icon file, which no
    opening filter names, opens as its picture with no notice; neither falls to a hex dump."""
    png = os.path.join(j.files, "nolast.png")
    subprocess.run([CONVERT, "-size", "640x480", "xc:#FF00FF", png], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([TRUNCATE, "-s", str(os.path.getsize(png) - 1), png], check=True)
    run = Orvix(j, [png], label="nolast")
    notice = wait_for_window(j, run, r"nolast\.png")
    j.wait_screen_text("notice", ["could be read is shown"])
    j.display.xdo("windowactivate", "--sync", notice)
    j.display.key("Return")
    deadline = time.time() + 10 * SLOW
    while j.display.windows(r"nolast\.png") and time.time() < deadline:
        time.sleep(0.2)
    check(not j.display.windows(r"nolast\.png"), "the notice did not close")
    run.wait_hook(r"^viewer Image .*nolast\.png$")
    time.sleep(1.0 * SLOW)
    shot = os.path.join(j.artifacts, "%s-png.png" % j.name)
    j.display.screenshot(shot)
    share = magenta_share(shot)
    os.remove(shot)
    j.shot("png")
    # The whole 640 x 480 picture on a 1280 x 1024 screen is about a fifth of it.
    check(share > 0.15, "the picture is not on the screen (magenta share %.3f)" % share)
    run.terminate()
    run.wait_exit()

    inner = os.path.join(j.work, "icon.png")
    subprocess.run([CONVERT, "-size", "256x256", "xc:#FF00FF", inner], check=True, stdout=subprocess.DEVNULL)
    icns = os.path.join(j.files, "app.icns")
    with open(inner, "rb") as f, open(icns, "wb") as out:
        out.write(icon_collection(f.read()))
    run = Orvix(j, [icns], label="icns")
    run.wait_hook(r"^viewer Image .*app\.icns$")
    time.sleep(1.0 * SLOW)
    shot = os.path.join(j.artifacts, "%s-icns.png" % j.name)
    j.display.screenshot(shot)
    share = magenta_share(shot)
    os.remove(shot)
    j.shot("icns")
    # 256 x 256 of 1280 x 1024 is a twentieth.
    check(share > 0.04, "the icon is not on the screen (magenta share %.3f)" % share)
    check(not j.display.windows(r"app\.icns"), "a notice came for a sound icon file")
    check(run.proc.poll() is None, "the program ended")
    run.terminate()
    run.wait_exit()


JOURNEYS = {
    "cut_short_jpeg_shows_its_rows": j_cut_short_jpeg_shows_its_rows,
    "damaged_and_icon_pictures_open_as_pictures": j_damaged_and_icon_pictures_open_as_pictures,
}
