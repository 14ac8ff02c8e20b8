"""Journeys of the size and count texts and the FTP client's sounds: the status bar of a local
list and of the FTP view shows "<n> object(s) selected" and the compact size ("0.95MB"), and a
connection to vsftpd and a finished download play the connect and end chimes (the program's
sound output written into wave files, which are then measured)."""

import os
import struct
import subprocess
import time

from journeys import FIRST_ROW_Y, LIST_X, ROW_H, SCREEN, SLOW, ZIP, JourneyFailed, Orvix, check

STATUS_BAR = (0, SCREEN[1] - 40, SCREEN[0], 40)  # the main window's status bar, maximized
CHIME_MS = 240  # the built-in chimes: two notes of 120 ms


def wave_millis(path):
    """The playing time of a complete RIFF wave file in milliseconds; None while it is not one."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    if len(data) < 12 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return None
    at, rate = 12, 0
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if chunk == b"fmt " and at + 20 <= len(data):
            rate = struct.unpack("<I", data[at + 16:at + 20])[0]
        if chunk == b"data":
            if not rate or at + 8 + size > len(data):
                return None
            return size * 1000 // rate
        at += 8 + size + (size & 1)
    return None


def hear_sounds(j):
    """Lets the program's sounds play into numbered wave files of the journey's folder."""
    folder = os.path.join(j.work, "heard")
    os.makedirs(folder)
    j.display.env["ORV_MUTE_SOUNDS"] = "0"
    j.display.env["ORV_SOUND_SINK"] = 'wavenc ! filesink location="%s"' % os.path.join(folder, "sound-%n.wav")
    return folder


def wait_sound(folder, number, what, timeout=20):
    path = os.path.join(folder, "sound-%d.wav" % number)
    deadline = time.time() + timeout * SLOW
    while time.time() < deadline:
        ms = wave_millis(path)
        if ms is not None:
            check(abs(ms - CHIME_MS) <= 10, "the %s sound lasted %d ms, not the chime's %d" % (what, ms, CHIME_MS))
            return
        time.sleep(0.3)
    raise JourneyFailed("no %s sound was played (%s)" % (what, sorted(os.listdir(folder))))


def status_words(j, what, words):
    """Until the status bar reads every one of `words`."""
    j.wait_screen_text(what, words, box=STATUS_BAR)


def j_list_selection_counts(j):
    """Three files of 1,000, 24 and 1,000,000 bytes: selecting all rows of the list shows
    "3 object(s) selected" and "0.95MB" in the status bar."""
    for name, size in (("a.dat", 1000), ("b.dat", 24), ("c.dat", 1000000)):
        with open(os.path.join(j.files, name), "wb") as f:
            f.write(b"x" * size)
    run = Orvix(j, [j.files], label="list")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    # The first row, then the third with Shift held.
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3)
    status_words(j, "one-selected", ["1 object(s) selected", "0.98kb"])
    d.xdo("keydown", "shift")
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3 + 2 * ROW_H)
    d.xdo("keyup", "shift")
    status_words(j, "three-selected", ["3 object(s) selected", "0.95mb"])
    j.exit_by_menu(run, win)


def j_ftp_sounds_and_counts(j):
    """Against vsftpd: the connection plays the connect chime; the listed folder shows its count
    and size in the status bar, a selection "2 object(s) selected" with the files' size; their
    download plays the end chime when the queue is done."""
    from journeys_ftp import ROW0, ROW_H, Site, wait_for
    heard = hear_sounds(j)
    site = Site(j, {"a.dat": b"a" * 1000, "b.dat": b"b" * 1000000})
    try:
        wait_sound(heard, 1, "connect")
        status_words(j, "listed", ["2 object(s)", "0.95mb"])
        d = j.display
        d.click(300, ROW0)
        d.key("shift+Down")
        status_words(j, "selected", ["2 object(s) selected", "0.95mb"])
        # Download... of the selection (the row menu's fourth item; a right click on a selected
        # row keeps the selection) into the download folder.
        d.click(300, ROW0 + ROW_H, button=3)
        time.sleep(1.0 * SLOW)
        d.key(*(["Down"] * 4 + ["Return"]))
        time.sleep(2.0 * SLOW)
        d.key("alt+o")
        for name, size in (("a.dat", 1000), ("b.dat", 1000000)):
            target = os.path.join(site.downloads, name)
            wait_for(lambda t=target, s=size: os.path.exists(t) and os.path.getsize(t) == s,
                     "%s was not downloaded" % name)
        wait_sound(heard, 2, "end")
        site.stop()
    finally:
        site.srv.stop()


def j_archive_totals(j):
    """A ZIP archive opened from the command line: the archive list's status bar counts its files
    and shows the unpacked total in whole kilobytes ("1,467KB" for 1,502,500 bytes)."""
    src = os.path.join(j.work, "src")
    os.makedirs(src)
    with open(os.path.join(src, "a.txt"), "w") as f:
        f.write("x" * 2500)
    with open(os.path.join(src, "b.bin"), "wb") as f:
        f.write(os.urandom(1500000))
    archive = os.path.join(j.files, "two.zip")
    subprocess.run([ZIP, "-q", archive, "a.txt", "b.bin"], cwd=src, check=True)
    run = Orvix(j, [archive], label="archive")
    win = run.wait_ready()
    status_words(j, "archive-listed", ["2 file(s)", "1,467kb"])
    j.exit_by_menu(run, win)


JOURNEYS = {
    "archive_totals": j_archive_totals,
    "list_selection_counts": j_list_selection_counts,
    "ftp_sounds_and_counts": j_ftp_sounds_and_counts,
}
