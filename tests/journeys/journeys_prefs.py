"""Journeys of the preference sheet (Tools > Preference): settings made on its pages reach the
settings file at OK, before the program ends; a page with a bad number cannot be left; the picture
windows paint the chosen background."""

import os
import time

from journeys import SLOW, VSFTPD, JourneyFailed, Orvix, Vsftpd, check, wait_for, need_tools, quick_connect


def sheet_box(j, part=None):
    """The Preference window (x, y, w, h), or its page tree ("tree") or its page ("page")."""
    wins = j.display.windows("^Preference$")
    check(wins, "no Preference window")
    x, y, w, h = j.display.geometry(wins[0])
    if part == "tree":
        return (x, y, 190, h)
    if part == "page":
        return (x + 180, y, w - 180, h - 60)
    return (x, y, w, h)


def open_sheet(j, win):
    j.display.xdo("windowactivate", "--sync", win)
    j.click_text("menu-tools", "Tools", box=(0, 0, 700, 50))
    time.sleep(0.5 * SLOW)
    j.display.key("Down")  # "Preference..." heads the menu
    j.display.key("Return")
    wait_for("the Preference window", lambda: j.display.windows("^Preference$"))
    j.wait_screen_text("general", ["startup", "splash"], box=sheet_box(j, "page"))


def j_preference_sheet_ok_writes_at_once(j):
    """General, View Windows and Image set on the sheet; a size that is no number keeps the page
    up; after OK the file holds the keys while the program still runs, and a picture opened next
    shows the black background around it."""
    picture = j.make("small.png", "-size", "40x30", "xc:#E02020")
    run = Orvix(j, [], label="sheet")
    win = run.wait_ready()
    d = j.display
    open_sheet(j, win)
    d.key("alt+n")  # No splash screen
    j.click_text("page-view", "View", box=sheet_box(j, "tree"))
    j.wait_screen_text("view-page", ["skip file size"], box=sheet_box(j, "page"))
    d.key("alt+s")  # "Skip file size over"
    d.key("Tab")
    d.key("ctrl+a")
    d.type("abc")
    # Leaving the page with "abc" in the size box: the message, and the page stays.
    j.click_text("page-image", "Image", box=sheet_box(j, "tree"))
    wait_for("the message on the bad number", lambda: len(d.windows("^Preference$")) >= 2)
    j.wait_screen_text("bad-number", ["positive integer"])
    d.key("Return")
    wait_for("the message gone", lambda: len(d.windows("^Preference$")) == 1)
    time.sleep(0.5 * SLOW)
    d.key("ctrl+a")
    d.type("1")
    j.click_text("page-image-again", "Image", box=sheet_box(j, "tree"))
    j.wait_screen_text("image-page", ["background"], box=sheet_box(j, "page"))
    d.key("alt+b")  # Black
    d.key("alt+m")  # Fit image to window: off
    x, y, w, h = sheet_box(j)
    j.click_text("ok", "OK", box=(x + w // 2, y + h - 70, w // 2, 70))

    def written():
        s = j.settings()
        return (s.get("APP", {}).get("Show Splash Screen") == "0" and s.get("Default", {}).get("view size") == "1"
                and s.get("Default", {}).get("image background") == "1")
    wait_for("the keys in the file after OK", written)
    s = j.settings()
    check(s["Default"].get("view limit") == "1", "view limit: %r" % s["Default"].get("view limit"))
    check(s["Default"].get("wrap") == "0", "wrap: %r" % s["Default"].get("wrap"))
    run.terminate()
    run.wait_exit()

    # The picture in a window painted black around it.
    run = Orvix(j, [picture], label="picture")
    run.wait_ready()
    run.wait_hook(r"^viewer Image .*small\.png$")
    deadline = time.time() + 15 * SLOW
    while True:
        black = j.colour_pixels(j.shot("black-surround"), "#000000")
        if black > 50000:
            break
        check(time.time() < deadline, "black background on %d pixels only" % black)
        time.sleep(0.5)
    # Opened by the start path, before the program's first idle moment: it still follows "Fit
    # image to window" off and shows at its own size (40 x 30), not stretched over the window.
    red = j.colour_pixels(j.shot("own-size"), "#E02020")
    check(0 < red < 4000, "the picture covers %d pixels, not its own 1,200" % red)
    run.terminate()
    run.wait_exit()


def j_ftp_log_name_takes_effect_at_ok(j):
    """A log file named on the FTP page is written from the next connection on, without a restart:
    the start line and the connection to vsftpd are in it."""
    need_tools(VSFTPD)
    root = os.path.join(j.work, "ftproot")
    os.makedirs(os.path.join(root, "pub"))
    log = os.path.join(j.files, "my ftp.log")
    srv = Vsftpd(j.work, root)
    try:
        j.write_settings("[Frame]\nfolder mode=int:2\n")  # the Server page with its quick-connect form
        run = Orvix(j, label="ftplog")
        win = run.wait_ready()
        d = j.display
        open_sheet(j, win)
        j.click_text("page-ftp", "FTP", box=sheet_box(j, "tree"))
        j.wait_screen_text("ftp-page", ["clear log when startup"], box=sheet_box(j, "page"))
        # The log name's box is the row above "Clear log when startup".
        at = j.find_text(j.shot("clear-log"), "Clear", box=sheet_box(j, "page"))
        check(at, "no \"Clear log when startup\" on the FTP page")
        d.click(at[0] + 150, at[1] - 32)
        d.key("ctrl+a")
        d.type(log)
        x, y, w, h = sheet_box(j)
        j.click_text("ok", "OK", box=(x + w // 2, y + h - 70, w // 2, 70))
        wait_for("the log name in the file", lambda: j.settings().get("Log", {}).get("Name") == log)
        quick_connect(j, srv)

        def logged():
            try:
                with open(log, errors="replace") as f:
                    text = f.read()
            except OSError:
                return False
            return "Orvella FTP Log Started" in text and ("Connected: 127.0.0.1:%d" % srv.port) in text
        wait_for("the start line and the connection in %s" % log, logged)
        run.terminate()
        run.wait_exit()
    finally:
        srv.stop()


JOURNEYS = {
    "preference_sheet_ok_writes_at_once": j_preference_sheet_ok_writes_at_once,
    "ftp_log_name_takes_effect_at_ok": j_ftp_log_name_takes_effect_at_ok,
}
