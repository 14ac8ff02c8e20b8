"""Journeys of the picture window's commands that the main window sends: Ctrl+= and Ctrl+- zoom
one step, the context menu's Zoom submenu shows the scale it names, and Send via E-mail on the
picture bar hands the picture to the desktop's mail program."""

import os
import stat
import time

from journeys import SLOW, JourneyFailed, Orvix, check, wait_for
from journeys_darkroom import context_command, wait_zoom
from journeys_photo import TINT, make_picture, open_from_list, picture_origin, wait_box


def j_picture_zoom_keys(j):
    """Ctrl+= zooms in one step and Ctrl+- out one step, as the status bar's zoom and the size of
    the picture's square say; Zoom > 400% of the context menu shows it four times enlarged."""
    make_picture(j)
    run = Orvix(j, [j.files], label="zoom")
    win = run.wait_ready()
    open_from_list(j, win)
    picture_origin(j)  # key 1: 100 %
    wait_zoom(j, win, "100.00%", "key 1")
    j.display.key("ctrl+equal")
    wait_zoom(j, win, "200.00%", "Ctrl+=")
    wait_box(j, TINT, "the square at 200 %", want=lambda b: b[2:] == (80, 80))
    j.display.key("ctrl+minus")
    wait_zoom(j, win, "100.00%", "Ctrl+-")
    j.display.key("ctrl+minus")
    wait_zoom(j, win, "50.00%", "Ctrl+- again")
    wait_box(j, TINT, "the square at 50 %", want=lambda b: b[2:] == (20, 20))
    # The context menu's Zoom > 400%.
    box = wait_box(j, TINT, "the square")
    context_command(j, (box[0] + 5, box[1] + 5), "z", "4")
    wait_zoom(j, win, "400.00%", "Zoom > 400%")
    j.shot("zoomed")
    run.terminate()
    run.wait_exit()


BAR_ROW_Y = 41  # the row of the main window's bars (the navigation band and the context bar)


def bar_button(j, win, word, row_y):
    """The screen point of the context bar's button whose tool tip holds `word`: the pointer rests
    on each place of the bar's row in turn, right of the navigation band, until the tip shows."""
    x, y, w, h = j.display.geometry(win)
    for bx in range(x + 450, x + min(w, 1100), 12):
        j.display.xdo("mousemove", str(bx), str(y + row_y))
        time.sleep(0.7 * SLOW)
        # The tip shows below the pointer, white on black: OCR reads it with some of the light
        # window left of it in the box.
        if j.find_text(j.shot("tip"), word, box=(max(0, bx - 230), y + row_y + 10, 500, 80)):
            return bx, y + row_y
    raise JourneyFailed("no button of the picture bar shows the tip %r" % word)


def j_picture_send_mail(j):
    """Send via E-mail on the picture bar: the desktop's mail program (a stand-in xdg-email in the
    program's PATH) is called with the picture as its attachment."""
    bin_dir = os.path.join(j.work, "bin")
    os.makedirs(bin_dir)
    record = os.path.join(j.work, "xdg-email.args")
    stand_in = os.path.join(bin_dir, "xdg-email")
    with open(stand_in, "w") as f:
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > %s.tmp\nmv %s.tmp %s\n"
                % (record, record, record))
    os.chmod(stand_in, stat.S_IRWXU)
    pic = make_picture(j)
    run = Orvix(j, [j.files], label="mail",
                extra_env={"PATH": bin_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin")})
    win = run.wait_ready()
    open_from_list(j, win)
    at = bar_button(j, win, "e-mail", BAR_ROW_Y)
    j.display.click(*at)
    wait_for("xdg-email was not called", lambda: os.path.exists(record))
    with open(record) as f:
        args = f.read().splitlines()
    check(args == ["--attach", pic], "xdg-email got %r" % args)
    run.terminate()
    run.wait_exit()


JOURNEYS = {
    "picture_zoom_keys": j_picture_zoom_keys,
    "picture_send_mail": j_picture_send_mail,
}
