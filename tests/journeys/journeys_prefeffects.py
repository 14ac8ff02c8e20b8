"""Journeys of what the preference sheet's settings do once OK is pressed: the splash screen and
the one-instance rule at the next start, the viewers' size limit on the next open, and the Raw
Format page on the next camera raw picture."""

import os
import subprocess
import time

from journeys import (CONVERT, FIRST_ROW_Y, ROW_H, SLOW, TRUNCATE, JourneyFailed, Orvix, check, need_tools, wait_for)
from journeys_fade import BAND, ScreenReader
from journeys_prefs import open_sheet, sheet_box
from journeys_resnodes import read_rgb

SPLASH_BGRX = bytes((160, 92, 32))  # the splash's blue, as the screen holds it
SPLASH_IN_BAND = 420 * BAND[1] // 2  # the splash (420 x 220, centred) covers more of the band
DCRAW_EMU = "/usr/bin/dcraw_emu"


def press_ok(j):
    x, y, w, h = sheet_box(j)
    j.click_text("ok", "OK", box=(x + w // 2, y + h - 70, w // 2, 70))
    wait_for("the sheet closed", lambda: not j.display.windows("^Preference$"))


def start_watching_splash(j, run, reader):
    """Until the run's main window is up; whether the splash covered the screen on the way."""
    seen = 0
    deadline = time.time() + 90 * SLOW
    while time.time() < deadline:
        seen = max(seen, reader.grab(*BAND).count(SPLASH_BGRX))
        if "idle" in run.hook_lines() and j.display.windows("^Orvella$"):
            return seen >= SPLASH_IN_BAND
        check(run.proc.poll() is None, "%s ended early" % run.label)
        time.sleep(0.05)
    raise JourneyFailed("%s: no main window" % run.label)


def j_preference_splash_and_one_instance(j):
    """A first start shows the splash, and a second start hands its file to the running program
    and ends. "No splash screen" and "Allow only one Orvella running" cleared on the General page,
    OK: the next start shows no splash and runs beside the first, each with a window of its own."""
    reader = ScreenReader(j.display.name)
    try:
        note = os.path.join(j.files, "note.txt")
        with open(note, "w") as f:
            f.write("a note\n")
        first = Orvix(j, [], label="first")
        check(start_watching_splash(j, first, reader), "the first start showed no splash")
        win = j.display.windows("^Orvella$")[-1]
        handed = Orvix(j, [note], label="handed")
        handed.wait_exit()
        first.wait_hook(r"^handover open .*note\.txt$")
        open_sheet(j, win)
        j.display.key("alt+n")  # No splash screen
        j.display.key("alt+r")  # Allow only one Orvella running: off
        press_ok(j)

        def written():
            s = j.settings()
            return (s.get("APP", {}).get("Show Splash Screen") == "0"
                    and s.get("Options", {}).get("One Instance") == "0")
        wait_for("the splash and one-instance keys in the file", written)
        second = Orvix(j, [note], label="second")
        check(not start_watching_splash(j, second, reader), "the splash showed with \"No splash screen\" on")
        wait_for("a window of each run", lambda: len(j.display.windows("^Orvella$")) >= 2)
        second.wait_hook(r"^viewer \S+ .*note\.txt$")
        time.sleep(1.0 * SLOW)
        check(second.proc.poll() is None, "the second start ended instead of running on its own")
        check(not [l for l in first.hook_lines() if l.startswith("handover") and "note" in l][1:],
              "the second start still handed its file over")
        for run in (second, first):
            run.terminate()
            run.wait_exit()
    finally:
        reader.close()


def j_preference_size_limit(j):
    """"Skip file size over" 1000 KB on the View Windows page, OK: of two files made by truncate,
    the one of exactly 1,000,000 bytes opens from the list, the one a byte larger is refused with
    the reason on the status bar and no viewer."""
    need_tools(TRUNCATE)
    for name, size in (("a-edge.txt", 1000000), ("b-over.txt", 1000001)):
        subprocess.run([TRUNCATE, "-s", str(size), os.path.join(j.files, name)], check=True)
    run = Orvix(j, [j.files], label="limit")
    win = run.wait_ready()
    d = j.display
    open_sheet(j, win)
    j.click_text("page-view", "View", box=sheet_box(j, "tree"))
    j.wait_screen_text("view-page", ["skip file size"], box=sheet_box(j, "page"))
    d.key("alt+s")  # "Skip file size over"
    # The size box takes keys once the check box has enabled it.
    time.sleep(1.0 * SLOW)
    d.key("Tab")
    d.key("ctrl+a")
    d.type("1000")  # the unit stays KB
    press_ok(j)
    wait_for("the limit in the file", lambda: j.settings().get("Default", {}).get("view size") == "1000")
    x, y, w, h = d.geometry(win)
    d.click(x + 50, y + FIRST_ROW_Y, double=True)
    run.wait_hook(r"^viewer \S+ .*a-edge\.txt$")
    since = len(run.hook_lines())
    d.click(x + 50, y + FIRST_ROW_Y + ROW_H, double=True)
    j.wait_screen_text("refused", ["larger than the view"])
    check(not [l for l in run.hook_lines()[since:] if "b-over.txt" in l and l.startswith("viewer ")],
          "the file over the limit was opened")
    run.terminate()
    run.wait_exit()


def picture_on_screen(shot, want):
    """Where the screenshot holds a copy of `want` (rows of (r, g, b)), found by a run of its
    first row's pixels: how many of the copy's pixels differ by more than a step (the fewest over
    the places found); None when no place starts like it."""
    data = subprocess.run([CONVERT, shot, "-depth", "8", "ppm:-"], stdout=subprocess.PIPE, check=True).stdout
    fields = data.split(maxsplit=4)
    width, height = int(fields[1]), int(fields[2])
    px = data[-width * height * 3:]
    ww, wh = len(want[0]), len(want)
    best = None
    for r0 in range(0, wh, max(1, wh // 4)):
        run = bytes(v for p in want[r0][:8] for v in p)
        at = px.find(run)
        while at >= 0:
            if at % 3 == 0:
                x, y = (at // 3) % width, (at // 3) // width - r0
                if 0 <= y and y + wh <= height and x + ww <= width:
                    bad = 0
                    for r in range(wh):
                        line = px[((y + r) * width + x) * 3:((y + r) * width + x + ww) * 3]
                        bad += sum(1 for c in range(ww)
                                   if max(abs(line[c * 3 + k] - want[r][c][k]) for k in range(3)) > 2)
                    best = bad if best is None else min(best, bad)
            at = px.find(run, at + 1)
        if best is not None:
            break
    return best


def j_preference_raw_format(j):
    """Image page: black background and the picture at its own size; Raw Format page: "No white
    balance"; OK. A DNG opened next is developed as dcraw_emu develops it with those switches,
    pixel for pixel on the screen, and not as with the camera's white balance."""
    need_tools(DCRAW_EMU)
    source = os.environ.get("ORVELLA_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")
    dng = os.path.join(j.files, "shot.dng")
    subprocess.run(["/usr/bin/python3", os.path.join(source, "tests", "imaging", "codecs", "make-dng.py"), dng,
                    "--width", "128", "--height", "96", "--cfa", "RGGB", "--bits", "16", "--preview", "none"],
                   check=True)
    developed = {}
    for name, switches in (("none", []), ("camera", ["-w"])):
        out = os.path.join(j.work, name + ".ppm")
        subprocess.run([DCRAW_EMU] + switches + ["+M", "-q", "3", "-H", "0", "-Z", out, dng], check=True)
        developed[name] = read_rgb(out)
    run = Orvix(j, [], label="raw")
    win = run.wait_ready()
    d = j.display
    open_sheet(j, win)
    j.click_text("page-image", "Image", box=sheet_box(j, "tree"))
    j.wait_screen_text("image-page", ["background"], box=sheet_box(j, "page"))
    d.key("alt+b")  # Black
    d.key("alt+m")  # Fit image to window: off
    j.click_text("page-raw", "Raw", box=sheet_box(j, "tree"))
    j.wait_screen_text("raw-page", ["white balance"], box=sheet_box(j, "page"))
    d.key("alt+n")  # No white balance
    press_ok(j)
    wait_for("the raw keys in the file", lambda: j.settings().get("Raw", {}).get("White Balance") == "2")
    # The picture handed over from a second start, as a file manager would.
    Orvix(j, [dng], label="open").wait_exit()
    run.wait_hook(r"^viewer \S+ .*shot\.dng$")
    deadline = time.time() + 20 * SLOW
    while True:
        shot = j.shot("developed")
        bad = picture_on_screen(shot, developed["none"])
        if bad is not None and bad <= len(developed["none"]) * len(developed["none"][0]) // 100:
            break
        check(time.time() < deadline, "the screen's picture differs from dcraw_emu's on %s pixels" % bad)
        time.sleep(0.5)
    other = picture_on_screen(shot, developed["camera"])
    check(other is None or other > 1000,
          "the picture looks as with the camera's white balance too: the setting made no difference")
    run.terminate()
    run.wait_exit()


JOURNEYS = {
    "preference_splash_and_one_instance": j_preference_splash_and_one_instance,
    "preference_size_limit": j_preference_size_limit,
    "preference_raw_format": j_preference_raw_format,
}
