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


JOURNEYS = {
    "cut_short_jpeg_shows_its_rows": j_cut_short_jpeg_shows_its_rows,
}
