"""Journeys of the Darkroom and the Navigator: opened from the picture window's context menu, the
Darkroom's buttons and tunings change the saved picture as they say, each button and pick changes a
JPEG and a GIF on the screen as the engine does, Undo Tuning gives the pixels back, and the
Navigator's frame dragged to the right scrolls the view fully right."""

import os
import shutil
import subprocess
import threading
import time

from journeys import CONVERT, FIRST_ROW_Y, IMPORT, ROW_H, SCREEN, SLOW, JourneyFailed, Orvix, check
from journeys_photo import (DISC, TINT, check_result, colour_box, focus_picture, make_picture, open_from_list,
                            picture_origin, pixels, reference, save_changed, wait_box)

GREEN = (132, 247, 57)  # the value segment of the tool windows' bars
FRAME = (255, 0, 0)  # the Navigator's frame


def tool_window(j, title, timeout=15):
    """The window id of a tool window once it is mapped."""
    deadline = time.time() + timeout * SLOW
    while time.time() < deadline:
        ids = j.display.windows("^%s$" % title)
        if ids:
            return ids[0]
        time.sleep(0.3)
    j.shot("no-" + title.lower())
    raise JourneyFailed("the %s window did not show" % title)


def context_command(j, at, *keys):
    """A command of the picture's context menu by its mnemonic (a mnemonic that two entries share
    moves between them: then Return)."""
    j.display.click(*at, button=3)
    time.sleep(0.6 * SLOW)
    for key in keys:
        j.display.key(key)
        time.sleep(0.3 * SLOW)
    time.sleep(0.2 * SLOW)


def green_bars(j, box):
    """The bars of a tool window with a green value segment: (top, bottom, left, right of the
    green) for each run of rows holding green, top to bottom."""
    shot = os.path.join(j.work, "bars.png")
    j.display.screenshot(shot)
    x, y, w, h = box
    raw = subprocess.run([CONVERT, shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8", "rgb:-"],
                         stdout=subprocess.PIPE, check=True).stdout
    runs, current = [], None
    for row in range(h):
        xs = [col for col in range(w) if tuple(raw[(row * w + col) * 3:(row * w + col) * 3 + 3]) == GREEN]
        if xs:
            if current is None:
                current = [row, row, min(xs), max(xs)]
            else:
                current[1] = row
                current[2] = min(current[2], min(xs))
                current[3] = max(current[3], max(xs))
        elif current is not None:
            runs.append(tuple(current))
            current = None
    if current is not None:
        runs.append(tuple(current))
    return [(y + t, y + b, x + l, x + r) for t, b, l, r in runs]


def light_runs(values):
    """(start, end) of the runs of light pixels (a button's face on the black window) in a line."""
    runs, start = [], None
    for i, v in enumerate(values + [0]):
        if v > 150 and start is None:
            start = i
        elif v <= 150 and start is not None:
            runs.append((start, i - 1))
            start = None
    return runs


def grey_line(shot, x, y, w, h):
    raw = subprocess.run([CONVERT, shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-colorspace", "Gray",
                          "-depth", "8", "gray:-"], stdout=subprocess.PIPE, check=True).stdout
    return list(raw)


def darkroom_buttons(j, room):
    """The screen points of the Darkroom's buttons: the one-click grid (row by row) and Undo
    Tuning, found from the buttons' light faces on the black window."""
    shot = j.shot("darkroom-buttons")
    x, y, w, h = room
    # Down the first buttons' left edge (clear of their captions): the grid's two rows are the
    # first two tall light runs.
    down = [r for r in light_runs(grey_line(shot, x + 8, y, 1, h)) if r[1] - r[0] > 12]
    check(len(down) >= 2, "the Darkroom's button rows are not on the screen: %s" % down)
    rows = [y + (a + b) // 2 for a, b in down[:2]]
    across = [r for r in light_runs(grey_line(shot, x, y + down[0][0] + 3, w, 1)) if r[1] - r[0] > 20]
    cols = [x + (a + b) // 2 for a, b in across]
    check(len(cols) == 5, "the Darkroom's button columns: %s" % cols)
    grid = [(c, r) for r in rows for c in cols]
    # Down the last column: the grid's two rows, then Undo Tuning.
    edge = x + w - 8
    right = [r for r in light_runs(grey_line(shot, edge, y, 1, h)) if r[1] - r[0] > 12]
    check(len(right) >= 3, "the Undo Tuning button is not on the screen: %s" % right)
    undo = (edge, y + (right[2][0] + right[2][1]) // 2)
    # Below it, the "+" halves of the spins: backlighting, fill flash, brightness, contrast,
    # temperature, green.
    spins = [(edge, y + (a + b) // 2) for a, b in right[3:]]
    check(len(spins) == 6, "the Darkroom's spins: %s" % spins)
    return grid, undo, spins


BUTTONS = ["levels", "contrast", "noise", "sharpen", "blur", "old", "bw", "negative", "red-eye", "cast"]


def preset_buttons(j, nav):
    """The screen points of the Navigator's five preset buttons: the last tall light run down
    their left edge, then the faces across it."""
    shot = j.shot("navigator-buttons")
    x, y, w, h = nav
    down = [r for r in light_runs(grey_line(shot, x + 8, y, 1, h)) if r[1] - r[0] > 15]
    check(down, "the Navigator's preset buttons are not on the screen")
    top, bottom = down[-1]
    across = [r for r in light_runs(grey_line(shot, x, y + top + 3, w, 1)) if r[1] - r[0] > 20]
    check(len(across) == 5, "the Navigator's preset buttons: %s" % across)
    return [(x + (a + b) // 2, y + (top + bottom) // 2) for a, b in across]


def wait_zoom(j, win, text, what):
    """Until the main window's status bar shows the zoom."""
    x, y, w, h = j.display.geometry(win)
    j.wait_screen_text(what.replace(" ", "-"), [text], box=(x, y + h - 30, 400, 30))


def screen_pixel(j, x, y):
    shot = os.path.join(j.work, "pixel.png")
    j.display.screenshot(shot)
    raw = subprocess.run([CONVERT, shot, "-crop", "1x1+%d+%d" % (x, y), "+repage", "-depth", "8", "rgb:-"],
                         stdout=subprocess.PIPE, check=True).stdout
    return tuple(raw[:3])


def wait_pixel(j, x, y, want, what, timeout=10):
    deadline = time.time() + timeout * SLOW
    while time.time() < deadline:
        if want(screen_pixel(j, x, y)):
            return
        time.sleep(0.3)
    j.shot("no-" + what.replace(" ", "-"))
    raise JourneyFailed("%s: the picture shows %s at (%d, %d)" % (what, screen_pixel(j, x, y), x, y))


def drag(d, x0, y0, x1, y1):
    d.xdo("mousemove", str(x0), str(y0))
    time.sleep(0.2 * SLOW)
    d.xdo("mousedown", "1")
    for i in range(1, 9):
        d.xdo("mousemove", str(x0 + (x1 - x0) * i // 8), str(y0 + (y1 - y0) * i // 8))
        time.sleep(0.05)
    d.xdo("mouseup", "1")
    time.sleep(0.5 * SLOW)


def mean_level(path):
    data = pixels(path)
    return sum(data) / max(1, len(data))


def window_box(j, window):
    x, y, w, h = j.display.geometry(window)
    return (x, y, w, h)


def back_to_picture(j, win):
    j.display.xdo("windowactivate", "--sync", win)
    time.sleep(0.3 * SLOW)


def j_darkroom_buttons_and_tunings(j):
    """The Darkroom from the picture's context menu: Negative changes the saved picture as the
    engine does; a brightness bar drag previews on the screen, is kept as one undo step when the
    picture is saved (brighter on disk) and undone by Ctrl+Z; Undo Tuning puts the shown pixels
    back."""
    pic = make_picture(j)
    original = os.path.join(j.work, "original.png")
    shutil.copy(pic, original)
    original_pixels = pixels(original)
    run = Orvix(j, [pic], label="picture")
    win = run.wait_ready()
    d = j.display
    focus_picture(j, win)
    ox, oy = picture_origin(j)
    with open(pic, "rb") as f:
        before = f.read()
    context_command(j, (ox + 30, oy + 30), "d")
    room = window_box(j, tool_window(j, "Darkroom"))

    grid, undo, spins = darkroom_buttons(j, room)
    # A one-click button.
    d.click(*grid[BUTTONS.index("negative")])
    back_to_picture(j, win)
    before = save_changed(j, pic, before, "negative")
    check_result(j, pic, original_pixels, reference(j, original, "negative"), "negative")
    d.key("ctrl+z")
    before = save_changed(j, pic, before, "undo of the negative")
    check(pixels(pic) == original_pixels, "undoing the negative did not give the picture back")

    # The brightness bar (the first with a green value segment) dragged to the right.
    bars = green_bars(j, room)
    check(len(bars) == 4, "the Darkroom shows %d bars with a value, not 4" % len(bars))
    top, bottom, left, right = bars[0]
    mid = (top + bottom) // 2
    drag(d, right + 1, mid, right + 40, mid)
    j.shot("brightness-dragged")
    square = (ox + 30, oy + 30)
    wait_pixel(j, *square, lambda p: p[0] > TINT[0] + 4, "the brightness preview")
    back_to_picture(j, win)
    before = save_changed(j, pic, before, "brightness")
    check(mean_level(pic) > mean_level(original) + 10, "the saved picture is not brighter")
    d.key("ctrl+z")
    before = save_changed(j, pic, before, "undo of the brightness")
    check(pixels(pic) == original_pixels, "one Ctrl+Z did not take the brightness back")

    # Undo Tuning: the picture on the screen is as before the drag.
    bars = green_bars(j, room)
    top, bottom, left, right = bars[0]
    mid = (top + bottom) // 2
    drag(d, right + 1, mid, left + 5, mid)
    wait_pixel(j, *square, lambda p: p[0] < TINT[0] - 4, "the darkening preview")
    d.click(*undo)
    wait_pixel(j, *square, lambda p: p == TINT, "Undo Tuning")
    j.shot("undone")

    # Fill flash by spin clicks: lighter on the screen, then kept by Save as one undo step.
    d.xdo("mousemove", str(spins[1][0]), str(spins[1][1]))
    d.xdo("click", "--repeat", "12", "--delay", "60", "1")
    wait_pixel(j, *square, lambda p: p[0] > TINT[0] + 4, "the fill flash preview")
    j.shot("fill-flash")
    back_to_picture(j, win)
    before = save_changed(j, pic, before, "fill flash")
    check(mean_level(pic) > mean_level(original) + 10, "the saved picture is not lighter")
    d.key("ctrl+z")
    before = save_changed(j, pic, before, "undo of the fill flash")
    check(pixels(pic) == original_pixels, "one Ctrl+Z did not take the fill flash back")
    run.terminate()
    run.wait_exit()


def j_navigator_frame_and_presets(j):
    """The Navigator from the picture's context menu: its zoom bar dragged to the end zooms the
    picture in; its frame dragged to the right edge scrolls the view fully right; Shift+click on
    a preset button stores the zoom, kept after a restart."""
    pic = make_picture(j)
    with open(os.path.join(j.files, "z.txt"), "w") as t:
        t.write("a text window\n")
    run = Orvix(j, [j.files], label="first")
    win = run.wait_ready()
    d = j.display
    open_from_list(j, win)
    ox, oy = picture_origin(j)
    context_command(j, (ox + 30, oy + 30), "n", "n", "Return")
    nav = window_box(j, tool_window(j, "Navigator"))
    j.shot("navigator")
    bars = green_bars(j, nav)
    check(len(bars) == 1, "the Navigator shows %d zoom bars with a value" % len(bars))
    top, bottom, left, right = bars[0]
    mid = (top + bottom) // 2
    drag(d, right + 1, mid, right + 400, mid)
    wait_zoom(j, win, "1600.00%", "the zoom bar at its end")
    frame = wait_box(j, FRAME, "the Navigator's frame")
    check(frame[0] >= nav[0] and frame[0] < nav[0] + nav[2], "the frame is not in the Navigator")
    fx, fy = frame[0] + frame[2] // 2, frame[1] + frame[3] // 2
    drag(d, fx, fy, fx + 400, fy)
    time.sleep(0.5 * SLOW)
    j.shot("dragged")
    # The view shows the picture's right edge: the blue field reaches the view's right side and
    # the tinted square (at the left) is gone.
    tint = colour_box(j, TINT)
    inside = tint and tint[0] >= nav[0] and tint[1] >= nav[1] and tint[0] + tint[2] <= nav[0] + nav[2]
    check(tint is None or inside, "the tinted square still shows in the view after the drag to the right")
    moved = wait_box(j, FRAME, "the frame after the drag")
    check(moved[0] > frame[0], "the frame did not move right")

    # Shift+click on preset 3 stores 16.
    three = preset_buttons(j, nav)[2]
    d.xdo("keydown", "shift")
    d.click(*three)
    d.xdo("keyup", "shift")
    j.wait_screen_text("preset-stored", ["16.00"], box=nav)

    # A text window becomes active: the picture's tool windows go.
    x, y, w, h = j.display.geometry(win)
    d.click(x + 50, y + FIRST_ROW_Y + ROW_H, double=True)
    deadline = time.time() + 15 * SLOW
    while j.display.windows("^Navigator$") and time.time() < deadline:
        time.sleep(0.3)
    j.shot("text-window")
    check(not j.display.windows("^Navigator$"), "the Navigator stays while a text window is active")
    j.exit_by_menu(run, win)
    kept = j.settings().get("Default", {}).get("navigator 3", "")
    check(kept.strip() == "16.00", "preset 3 kept as %r, not 16.00" % kept)

    run = Orvix(j, [j.files], label="second")
    win = run.wait_ready()
    open_from_list(j, win)
    box = wait_box(j, TINT, "the tinted square again")
    context_command(j, (box[0] + 5, box[1] + 5), "n", "n", "Return")
    nav = window_box(j, tool_window(j, "Navigator"))
    d.click(*preset_buttons(j, nav)[2])
    wait_zoom(j, win, "1600.00%", "the stored preset after a restart")
    run.terminate()
    run.wait_exit()


# The buttons in the order the journey presses them (the picks first, while the disc is red), with
# their commands for the engine's reference (photo_correct) and the picture point a pick clicks.
CHAIN = [("red-eye", "red-eye") + DISC, ("cast", "color-cast", 30, 30), ("levels", "auto-levels"),
         ("contrast", "auto-contrast"), ("noise", "reduce-noise"), ("sharpen", "smart-sharpen"), ("blur", "blur"),
         ("old", "old-photo"), ("bw", "black-and-white"), ("negative", "negative")]


def screen_rgb(j, box):
    """The screen's pixels inside `box`, cropped as they are captured (no whole-screen file)."""
    x, y, w, h = box
    return subprocess.run([IMPORT, "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "-depth", "8", "rgb:-"],
                          env=j.display.env, stdout=subprocess.PIPE, check=True).stdout


class References(threading.Thread):
    """The engine's result after each step of CHAIN on a picture (photo_correct beside Orvix, run
    while the program starts): result[k] after the first k + 1 buttons."""

    def __init__(self, j, pic):
        super().__init__(daemon=True)
        self.tool = os.path.join(os.path.dirname(j.orvix), "photo_correct")
        self.j, self.pic, self.result, self.error = j, pic, [], None
        self.start()

    def run(self):
        args = []
        for k, (_, command, *point) in enumerate(CHAIN):
            args += [command] + [str(v) for v in point]
            out = os.path.join(self.j.work, "ref-%s-%d.png" % (os.path.basename(self.pic), k))
            r = subprocess.run([self.tool, self.pic, out] + args, stderr=subprocess.PIPE, text=True)
            if r.returncode != 0:
                self.error = "photo_correct %s: %s" % (" ".join(args), r.stderr.strip())
                return
            self.result.append(pixels(out))

    def steps(self):
        self.join()
        check(self.error is None, self.error)
        return self.result


def wait_shows(j, box, want, what, timeout=15):
    """Until the screen inside `box` shows exactly the pixels `want` (a picture at 100 %)."""
    deadline = time.time() + timeout * SLOW
    while time.time() < deadline:
        got = screen_rgb(j, box)
        if got == want:
            return
        time.sleep(0.1)
    j.shot("not-" + what.replace(" ", "-").replace("/", "-"))
    differ = sum(1 for a, b in zip(got, want) if a != b)
    raise JourneyFailed("%s: the picture on the screen differs in %d of %d bytes" % (what, differ, len(want)))


def find_shown(j, want, w, h, what, timeout=20):
    """Until a picture of w x h pixels `want` shows whole and unscaled on the screen: its top left."""
    sw, sh = SCREEN
    rows = [want[r * w * 3:(r + 1) * w * 3] for r in range(h)]
    deadline = time.time() + timeout * SLOW
    while time.time() < deadline:
        screen = screen_rgb(j, (0, 0, sw, sh))
        at = screen.find(rows[0])
        while at >= 0:
            x, y = (at // 3) % sw, at // 3 // sw
            if at % 3 == 0 and x + w <= sw and y + h <= sh and all(
                    screen[((y + r) * sw + x) * 3:((y + r) * sw + x + w) * 3] == rows[r] for r in range(1, h)):
                return x, y
            at = screen.find(rows[0], at + 1)
        time.sleep(0.2)
    j.shot("no-" + what.replace(" ", "-"))
    raise JourneyFailed("%s is not on the screen" % what)


def j_darkroom_buttons_jpeg_gif(j):
    """Every one-click button and both picks of the Darkroom, on a JPEG and on a GIF opened from
    the list: after each, the picture on the screen (at 100 %) is what the engine makes of the
    file with the same steps."""
    jpeg = make_picture(j, "pic.jpg", fmt="")
    gif = make_picture(j, "pic.gif", fmt="")
    check(os.path.exists(os.path.join(os.path.dirname(j.orvix), "photo_correct")), "photo_correct is not built")
    refs = {pic: References(j, pic) for pic in (jpeg, gif)}
    run = Orvix(j, [j.files], label="pictures")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    room, area = None, None
    for row, pic in ((1, jpeg), (0, gif)):
        name = os.path.basename(pic)
        original = pixels(pic)
        d.click(x + 50, y + FIRST_ROW_Y + row * ROW_H, double=True)
        time.sleep(1.0 * SLOW)
        # Opened fitted to the view (the window's right part): a click there gives it the keys,
        # 1 shows it at 100 %.
        d.click(x + w * 3 // 4, y + h // 2)
        d.key("1")
        if area is None:
            area = find_shown(j, original, 160, 120, name + " at 100 %") + (160, 120)
            ox, oy = area[:2]
        else:
            wait_shows(j, area, original, name + " at 100 %")
        if room is None:
            context_command(j, (ox + 30, oy + 30), "d")
            # The Darkroom opens at the main window's top right, over the view's middle: moved
            # over the list's empty lower part, clear of the picture.
            tool = tool_window(j, "Darkroom")
            d.xdo("windowmove", "--sync", tool, str(x + 10), str(y + h - 600))
            time.sleep(0.5 * SLOW)
            room = window_box(j, tool)
            check(room[0] >= ox + 160 or room[1] >= oy + 120 or room[0] + room[2] <= ox or room[1] + room[3] <= oy,
                  "the Darkroom covers the picture")
            grid = darkroom_buttons(j, room)[0]
        # Each button on the result of the ones before, as the engine makes it step by step.
        for (button, _, *point), want in zip(CHAIN, refs[pic].steps()):
            d.xdo("mousemove", *(str(v) for v in grid[BUTTONS.index(button)]))
            d.xdo("click", "1")
            if point:
                time.sleep(0.3 * SLOW)
                d.xdo("mousemove", str(ox + point[0]), str(oy + point[1]))
                d.xdo("click", "1")
            wait_shows(j, area, want, "%s %s" % (name, button))
        # One undo step each: as many Ctrl+Z give the file's pixels back (and the next picture
        # opens in the view without a question about saving this one).
        back_to_picture(j, win)
        d.xdo("key", "--clearmodifiers", "--repeat", str(len(CHAIN)), "--delay", "150", "ctrl+z")
        wait_shows(j, area, original, name + " after undoing every button")
    j.shot("last")
    run.terminate()
    run.wait_exit()


JOURNEYS = {
    "darkroom_buttons_and_tunings": j_darkroom_buttons_and_tunings,
    "navigator_frame_and_presets": j_navigator_frame_and_presets,
    "darkroom_buttons_jpeg_gif": j_darkroom_buttons_jpeg_gif,
}
