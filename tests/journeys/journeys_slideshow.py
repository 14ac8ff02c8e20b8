"""Journeys of the slideshow program and the file managers' action: Slideshow from the list's
rows plays the pictures full screen between black bars, reads an edited list on its next round
and ends on a key; in the file manager Nemo a folder's right-click menu offers "Browse with
Orvella", which starts Orvix (a recording stand-in) on that folder through OVEXT."""

import os
import shutil
import signal
import stat
import subprocess
import time

from journeys import (CONVERT, FIRST_ROW_Y, LIST_X, SLOW, JourneyFailed, Orvix, check, wait_for, need_tools)

NEMO = "/usr/bin/nemo"
DBUS_RUN_SESSION = "/usr/bin/dbus-run-session"


def pixels(shot, points):
    """The (r, g, b) of each point of a screenshot."""
    fmt = ";".join("%%[pixel:p{%d,%d}]" % p for p in points)
    out = subprocess.run([CONVERT, shot, "-colorspace", "sRGB", "-format", fmt, "info:"], stdout=subprocess.PIPE,
                         text=True).stdout.strip()
    values = []
    for item in out.split(";"):
        inner = item[item.find("(") + 1:item.rfind(")")]
        parts = [p.strip().rstrip("%") for p in inner.split(",")][:3]
        if item.startswith("gray"):
            parts = parts[:1] * 3
        values.append(tuple(int(round(float(v))) for v in parts))
    return values


def hue(rgb):
    """The name of a saturated colour, "black", or "" for anything between."""
    r, g, b = rgb
    if max(rgb) < 16:
        return "black"
    names = {(1, 0, 0): "red", (0, 1, 0): "green", (0, 0, 1): "blue"}
    key = tuple(int(c > max(rgb) // 2) for c in rgb)
    return names.get(key, "")


def j_slideshow_from_rows(j):
    """Every row chosen, View > Slideshow: glvss covers the screen; a wide picture sits between
    bars above and below, a tall one between bars left and right, a screen-shaped one fills it;
    with Loop the edited list is read for the next round; a key ends the program."""
    j.make("1-wide.png", "-size", "900x300", "xc:#ff0000")
    j.make("2-tall.jpg", "-size", "300x900", "xc:#00ff00", "-quality", "95")
    later = j.make("3-screen.gif", "-size", "640x512", "xc:#0000ff")
    settings = os.path.join(j.home, "Orvella", "glvss.ini")
    os.makedirs(os.path.dirname(settings))
    with open(settings, "w") as f:
        f.write("[Settings]\nLoop=1\nEffect=1\n")  # Orvix keeps these and writes the list

    run = Orvix(j, [j.files], label="slides")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    # The first two rows: the third picture comes only with the edited list.
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3)
    d.key("shift+Down")
    j.menu_command("View", "Slideshow")
    wait_for("no full-screen slideshow window", lambda: d.windows("^GLVWindow$"))
    with open(settings) as f:
        text = f.read()
    check("Count=2" in text and "Loop=1" in text, "the settings file holds %r" % text)

    sw, sh = 1280, 1024
    probes = [(sw // 2, sh // 2), (sw // 2, 8), (8, sh // 2)]  # centre, top edge, left edge
    seen = []      # the states in the order they came

    def state(values):
        centre, top, left = (hue(v) for v in values)
        if centre in ("", "black"):
            return None
        if max(values[0]) < 200:
            return None  # still fading in
        if top == "black" and left == centre:
            return centre + "-wide"
        if left == "black" and top == centre:
            return centre + "-tall"
        if top == centre and left == centre:
            return centre + "-full"
        return None

    deadline = time.time() + 40 * SLOW
    edited = False
    while time.time() < deadline and "blue-full" not in seen:
        shot = j.shot("slide")
        s = state(pixels(shot, probes))
        if s and (not seen or seen[-1] != s):
            seen.append(s)
        if "green-tall" in seen and not edited:
            # The next round reads the edited file: one picture, a new one.
            with open(settings, "w") as f:
                f.write("[Settings]\nLoop=1\nEffect=1\nCount=1\n1=%s\n" % later)
            edited = True
        os.remove(shot)
    check(seen == ["red-wide", "green-tall", "blue-full"],
          "the slideshow showed %r" % seen)
    j.shot("last-picture")
    d.key("space")
    wait_for("the slideshow did not end on a key", lambda: not d.windows("^GLVWindow$"), timeout=10)
    # The main window is still there and usable.
    check(d.windows("^Orvella$"), "the main window went away with the slideshow")
    run.terminate()
    run.wait_exit()


def recording_program_folder(j, record):
    """A program folder where OVEXT is a copy (so that it finds the Orvix beside it, not the real
    one) and Orvix records its arguments, NUL after each."""
    real = os.path.dirname(os.path.abspath(j.orvix))
    folder = os.path.join(j.work, "program")
    os.makedirs(folder)
    for name in os.listdir(real):
        if name not in ("OVEXT", "Orvix"):
            os.symlink(os.path.join(real, name), os.path.join(folder, name))
    shutil.copy2(os.path.join(real, "OVEXT"), os.path.join(folder, "OVEXT"))
    with open(os.path.join(folder, "Orvix"), "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\0' \"$@\" > '%s.part'\nmv '%s.part' '%s'\n" % (record, record, record))
    os.chmod(os.path.join(folder, "Orvix"), stat.S_IRWXU)
    return folder


def j_nemo_browse_with_orvella(j):
    """Orvix writes the file managers' entries at its start; in Nemo, a right click on a folder
    offers "Browse with Orvella", and choosing it starts Orvix with "--" and that folder."""
    need_tools(NEMO, DBUS_RUN_SESSION)
    record = os.path.join(j.work, "orvix.args")
    folder = recording_program_folder(j, record)
    data = os.path.join(j.home, ".local", "share")
    # The real program writes the entries for the OVEXT of its program folder.
    run = Orvix(j, [j.files], label="entries", extra_env={"ORVELLA_PROGRAM_DIR": folder, "XDG_DATA_HOME": data})
    run.wait_ready()
    action = os.path.join(data, "nemo", "actions", "orvella-browse.nemo_action")
    wait_for("no Nemo action was written", lambda: os.path.exists(action))
    run.terminate()
    run.wait_exit()

    target = os.path.join(j.files, "holiday")
    os.makedirs(target)
    env = dict(j.display.env, HOME=j.home, XDG_DATA_HOME=data, XDG_CONFIG_HOME=j.config,
               XDG_RUNTIME_DIR=j.runtime, NO_AT_BRIDGE="1", GTK_A11Y="none")
    log = open(os.path.join(j.artifacts, "%s-nemo.log" % j.name), "w")
    # A process group of its own: the session bus and the services it starts (gvfs, dconf) stay in it.
    nemo = subprocess.Popen([DBUS_RUN_SESSION, "--", NEMO, "--no-desktop", j.files], env=env, stdout=log,
                            stderr=subprocess.STDOUT, start_new_session=True)
    try:
        d = j.display
        win = wait_for("no Nemo window", lambda: d.windows("files"), timeout=40)[-1]
        d.xdo("windowactivate", "--sync", win)
        at = None
        deadline = time.time() + 30 * SLOW
        while not at and time.time() < deadline:
            at = j.find_text(j.shot("nemo"), "holiday")
            time.sleep(0.5)
        check(at, "Nemo does not show the folder")
        d.click(at[0], at[1] - 30)  # the icon above its name
        d.click(at[0], at[1] - 30, button=3)
        # The menu opens at the pointer; read only there (the rest of the window confuses OCR).
        j.click_text("nemo-menu", "Browse", box=(at[0] - 20, at[1] - 40, 320, 460), timeout=20)
        wait_for("Orvix was not started", lambda: os.path.exists(record))
        with open(record, "rb") as f:
            args = f.read().split(b"\0")[:-1]
        check(args == [b"--", os.fsencode(target)], "Orvix got %r" % args)
    finally:
        end_group(nemo)
        log.close()


def end_group(proc, timeout=10):
    """Ends a process started in a session of its own and everything left in its group: a session
    bus ended by a signal leaves its bus daemon and the services it started running."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            break
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            pass
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                os.killpg(proc.pid, 0)
            except ProcessLookupError:
                break
            time.sleep(0.1)
    proc.wait()


JOURNEYS = {
    "slideshow_from_rows": j_slideshow_from_rows,
    "nemo_browse_with_orvella": j_nemo_browse_with_orvella,
}
