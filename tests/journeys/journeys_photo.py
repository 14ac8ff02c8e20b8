"""Journeys of the picture window: its menu commands change the picture as the engine does, Save a
Copy As writes the type of the typed name, and the crop rubber band leaves nothing behind."""

import os
import shutil
import subprocess
import time

from journeys import CONVERT, FIRST_ROW_Y, IDENTIFY, SLOW, JourneyFailed, Orvix, check

# The picture the commands work on: a gradient, a flat tinted grey square (picture 10..49,
# 10..49), a flat blue field and on it a red disc without antialiasing around picture (130, 60).
TINT = (200, 180, 150)
RED = (220, 30, 30)
DISC = (130, 60)


def make_picture(j, name="pic.png", fmt="PNG24"):
    return j.make(name, "-size", "160x120", "gradient:rgb(200,120,40)-rgb(30,60,140)", "+antialias",
                  "-fill", "rgb(60,90,160)", "-draw", "rectangle 95,20 159,100",
                  "-fill", "rgb(%d,%d,%d)" % TINT, "-draw", "rectangle 10,10 49,49",
                  "-fill", "rgb(%d,%d,%d)" % RED, "-draw", "circle %d,%d %d,%d" % (DISC + (DISC[0] + 4, DISC[1])),
                  fmt=fmt)


def colour_box(j, rgb):
    """The screen rectangle (x, y, w, h) holding every pixel of exactly this colour; None when none
    shows."""
    shot = os.path.join(j.work, "find.png")
    j.display.screenshot(shot)
    colour = "rgb(%d,%d,%d)" % rgb
    out = subprocess.run([CONVERT, shot, "-fill", "black", "+opaque", colour, "-fill", "white", "-opaque", colour,
                          "-bordercolor", "black", "-border", "1", "-format", "%@", "info:"],
                         stdout=subprocess.PIPE, text=True).stdout.strip()
    try:
        size, x, y = out.split("+")
        w, h = (int(v) for v in size.split("x"))
    except ValueError:
        return None
    if w <= 1 and h <= 1 and (int(x), int(y)) == (0, 0):
        return None
    return (int(x) - 1, int(y) - 1, w, h)  # less the border added


def wait_box(j, rgb, what, timeout=20, want=None):
    deadline = time.time() + timeout * SLOW
    while time.time() < deadline:
        box = colour_box(j, rgb)
        if box and (want is None or want(box)):
            return box
        time.sleep(0.3)
    j.shot("no-" + what)
    raise JourneyFailed("%s is not on the screen" % what)


def focus_picture(j, win):
    """A click in the middle of the picture window gives it the keys (no tool is on yet)."""
    x, y, w, h = j.display.geometry(win)
    j.display.click(x + w // 2, y + h // 2)


def open_from_list(j, win):
    """Double click on the first row of the list (the journey's folder holds the one picture),
    then a click on the tinted square gives the picture the keys."""
    x, y, w, h = j.display.geometry(win)
    j.display.click(x + 50, y + FIRST_ROW_Y, double=True)
    box = wait_box(j, TINT, "the tinted square")
    j.display.click(box[0] + box[2] // 2, box[1] + box[3] // 2)


def picture_origin(j):
    """Where picture pixel (0, 0) is on the screen, after the picture is shown at 100 % (key 1;
    a small picture opens fitted to the window, enlarged)."""
    wait_box(j, TINT, "the tinted square")
    j.display.key("1")
    box = wait_box(j, TINT, "the square at 100 %", want=lambda b: b[2] <= 40)
    check(box[2:] == (40, 40), "the picture is not shown at 100 %%: the square is %dx%d" % box[2:])
    return box[0] - 10, box[1] - 10


def pixels(path):
    return subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"], stdout=subprocess.PIPE, check=True).stdout


def reference(j, original, command, *point):
    """The engine's own result of a command on the original picture (photo_correct beside Orvix)."""
    tool = os.path.join(os.path.dirname(j.orvix), "photo_correct")
    check(os.path.exists(tool), "%s is not built" % tool)
    out = os.path.join(j.work, "ref-%s.png" % command)
    r = subprocess.run([tool, original, out, command] + [str(v) for v in point], stderr=subprocess.PIPE, text=True)
    check(r.returncode == 0, "photo_correct %s: %s" % (command, r.stderr.strip()))
    return pixels(out)


def wait_dialog(j, main, what, gone=False, timeout=15):
    """Until a window other than the main one is active (or, with gone, the main one again)."""
    deadline = time.time() + timeout * SLOW
    while time.time() < deadline:
        active = j.display.xdo("getactivewindow").strip()
        if active and (active == main) == gone:
            return
        time.sleep(0.3)
    j.shot("no-" + what.replace(" ", "-"))
    raise JourneyFailed("%s did not come" % what)


# The picture menus are submenus of View: "p" Photo Editor Tools, "d" Auto DarkRoom Tools (its
# mnemonic is u there, d being Double File Lists).
SUBMENU_KEYS = {"p": "p", "d": "u"}


def menu(j, run, title_key, item_key):
    j.open_menu(run, "alt+v")
    d = j.display
    d.key(SUBMENU_KEYS[title_key])
    time.sleep(0.4 * SLOW)
    d.key(item_key)


def save_changed(j, path, before, what):
    """Ctrl+S until the file differs from `before` (the command runs in the background first)."""
    deadline = time.time() + 20 * SLOW
    while time.time() < deadline:
        j.display.key("ctrl+s")
        wait_until = time.time() + 2 * SLOW
        while time.time() < wait_until:
            with open(path, "rb") as f:
                now = f.read()
            if now != before:
                time.sleep(0.3)  # the rename is atomic; let the window settle
                return now
            time.sleep(0.2)
    j.shot("unsaved-" + what)
    raise JourneyFailed("%s: the picture was not saved changed" % what)


def check_result(j, pic, original_pixels, ref, what):
    got = pixels(pic)
    check(got != original_pixels, "%s did not change the picture" % what)
    check(got == ref, "%s: the saved picture differs from the engine's result" % what)


def j_picture_auto_darkroom(j):
    """Each item of Auto DarkRoom Tools, chosen from the menu, changes the picture as the engine
    does: saved with Ctrl+S and compared pixel for pixel, then undone for the next."""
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
    items = [("a", "auto-levels"), ("u", "auto-contrast"), ("r", "reduce-noise"), ("s", "smart-sharpen"),
             ("w", "black-and-white"), ("n", "negative"), ("b", "blur"), ("l", "old-photo")]
    for i, (key, command) in enumerate(items):
        menu(j, run, "d", key)
        before = save_changed(j, pic, before, command)
        check_result(j, pic, original_pixels, reference(j, original, command), command)
        if i + 1 < len(items):
            d.key("ctrl+z")
    j.shot("last")
    run.terminate()
    run.wait_exit()


def j_picture_tools(j):
    """Photo Editor Tools from the menu: the colour-cast and red-eye picks correct the picture as
    the engine does at the clicked point; the zoom tool enlarges around the click and leaves
    100 % when turned off; the colour picker's colour is the foreground colour kept at exit."""
    pic = make_picture(j)
    original = os.path.join(j.work, "original.png")
    shutil.copy(pic, original)
    original_pixels = pixels(original)
    # Started on the folder (a start on a file alone keeps no settings at exit).
    run = Orvix(j, [j.files], label="folder")
    win = run.wait_ready()
    d = j.display
    open_from_list(j, win)
    ox, oy = picture_origin(j)
    with open(pic, "rb") as f:
        before = f.read()

    # Colour cast: the tinted grey becomes neutral.
    menu(j, run, "p", "c")
    time.sleep(0.3 * SLOW)
    d.click(ox + 30, oy + 30)
    before = save_changed(j, pic, before, "color cast")
    check_result(j, pic, original_pixels, reference(j, original, "color-cast", 30, 30), "color cast")
    d.key("ctrl+z")

    # Red eye: a click on the disc.
    disc = wait_box(j, RED, "the red disc")
    cx, cy = disc[0] + disc[2] // 2, disc[1] + disc[3] // 2
    check((cx - ox, cy - oy) == DISC, "the disc's middle is at %s, not %s" % ((cx - ox, cy - oy), DISC))
    menu(j, run, "p", "e")
    time.sleep(0.3 * SLOW)
    d.click(cx, cy)
    before = save_changed(j, pic, before, "red eye")
    check_result(j, pic, original_pixels, reference(j, original, "red-eye", *DISC), "red eye")
    d.key("ctrl+z")
    before = save_changed(j, pic, before, "undo of the red eye")
    check(pixels(pic) == original_pixels, "undoing the red eye did not give the picture back")

    # Zoom tool: a click on the tinted square enlarges it; turning the tool off shows 100 %.
    menu(j, run, "p", "i")
    time.sleep(0.3 * SLOW)
    d.click(ox + 30, oy + 30)
    big = wait_box(j, TINT, "the enlarged square", want=lambda b: b[2] > 40)
    check(big[2] == big[3] and big[2] >= 60, "the square shows as %dx%d after a zoom click" % big[2:])
    j.shot("zoomed")
    menu(j, run, "p", "i")
    back = wait_box(j, TINT, "the square at 100 %", want=lambda b: b[2:] == (40, 40))
    ox, oy = back[0] - 10, back[1] - 10

    # Colour picker: the colour of the square, kept as the foreground colour.
    menu(j, run, "p", "p")
    time.sleep(0.3 * SLOW)
    d.click(ox + 20, oy + 40)
    j.exit_by_menu(run, win)
    kept = [keys["foreground color"] for keys in j.settings().values() if "foreground color" in keys]
    kept = kept[0] if kept else None
    want = TINT[0] | TINT[1] << 8 | TINT[2] << 16
    check(kept == str(want), "foreground color %r kept, not the picked %d" % (kept, want))


def j_save_copy_as_type(j):
    """Save a Copy As "copy.png" with the JPG filter chosen writes a PNG beside the picture (the
    dialog opens in the picture's folder when none was used before) and leaves the rotation
    unsaved: closing the picture asks, No keeps the file as it was."""
    jpeg = j.make("photo.jpg", "-size", "120x80", "gradient:red-blue")
    with open(jpeg, "rb") as f:
        jpeg_bytes = f.read()
    copy = os.path.join(j.files, "copy.png")
    run = Orvix(j, [jpeg], label="picture")
    win = run.wait_ready()
    d = j.display
    focus_picture(j, win)
    d.key("ctrl+r")
    time.sleep(0.5 * SLOW)
    d.key("ctrl+shift+s")
    wait_dialog(j, win, "the Save a Copy As dialog")
    j.shot("save-dialog")
    d.key("ctrl+a")
    d.type("copy.png")
    time.sleep(0.3 * SLOW)
    d.key("Return")
    deadline = time.time() + 15 * SLOW
    while time.time() < deadline and not os.path.exists(copy):
        time.sleep(0.2)
    check(os.path.exists(copy), "no copy was written")
    time.sleep(0.5 * SLOW)
    kind = subprocess.run([IDENTIFY, "-format", "%m %w %h", copy], stdout=subprocess.PIPE, text=True).stdout
    check(kind.strip() == "PNG 80 120", "the copy is %r, not a turned PNG" % kind)
    # Close Active: the rotation is still unsaved, so the window asks; No keeps the file.
    wait_dialog(j, win, "the main window again", gone=True)
    d.key("ctrl+shift+o")
    wait_dialog(j, win, "the question about the unsaved rotation")
    j.shot("close-asks")
    d.key("alt+n")
    wait_dialog(j, win, "the main window after the answer", gone=True)
    with open(jpeg, "rb") as f:
        check(f.read() == jpeg_bytes, "No to the question changed the opened file")
    run.terminate()
    run.wait_exit()


def strip_pixels(shot, x, y, w, h):
    raw = subprocess.run([CONVERT, shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8", "rgb:-"],
                         stdout=subprocess.PIPE, check=True).stdout
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


def drag(d, x0, y0, x1, y1):
    d.xdo("mousemove", str(x0), str(y0))
    time.sleep(0.2 * SLOW)
    d.xdo("mousedown", "1")
    for i in range(1, 9):
        d.xdo("mousemove", str(x0 + (x1 - x0) * i // 8), str(y0 + (y1 - y0) * i // 8))
        time.sleep(0.05)
    d.xdo("mouseup", "1")
    time.sleep(0.5 * SLOW)


def j_crop_band_leaves_nothing(j):
    """Crop Tool from the menu on a picture fitted to the window (enlarged), a rubber band
    dragged, then a second one elsewhere: the first band's dashed lines are gone from the
    screen."""
    j.make("crop.png", "-size", "300x200", "gradient:rgb(180,100,60)-rgb(60,120,180)", fmt="PNG24")
    pic = os.path.join(j.files, "crop.png")
    run = Orvix(j, [pic], label="picture")
    win = run.wait_ready()
    d = j.display
    top = wait_box(j, (180, 100, 60), "the picture's first row")  # the gradient's first row
    ox, oy = top[0], top[1]
    scale = top[2] / 300.0
    check(scale > 1.5, "the picture is not enlarged to the window: its first row is %d wide" % top[2])

    def at(px, py):
        return ox + int(px * scale), oy + int(py * scale)

    d.click(*at(150, 100))
    menu(j, run, "p", "o")
    # The tool's Crop dialog comes up beside the picture; the drag is on the picture window.
    deadline = time.time() + 15 * SLOW
    while not d.windows("^Crop$") and time.time() < deadline:
        time.sleep(0.2)
    check(d.windows("^Crop$"), "the Crop dialog did not come")
    time.sleep(0.5 * SLOW)
    d.xdo("windowactivate", "--sync", win)
    time.sleep(0.3 * SLOW)
    drag(d, *at(40, 40), *at(200, 150))
    j.shot("first-band")
    first = os.path.join(j.work, "first.png")
    d.screenshot(first)
    x, y = at(200, 45)
    marks = [p for p in strip_pixels(first, x - 3, y, 7, int(100 * scale)) if p in ((0, 0, 0), (255, 255, 255))]
    check(marks, "the first band is not drawn")
    d.xdo("windowactivate", "--sync", win)
    drag(d, *at(230, 160), *at(270, 190))
    time.sleep(0.5 * SLOW)
    j.shot("second-band")
    second = os.path.join(j.work, "second.png")
    d.screenshot(second)
    # Bands of the first band's four edges (a few pixels wide, for the rounding of the scale),
    # away from the second band's guides.
    edges = {"left": (40, 42, 0, 106), "right": (200, 42, 0, 106), "top": (42, 40, 156, 0),
             "bottom": (42, 150, 156, 0)}
    for name, (px, py, pw, ph) in edges.items():
        x, y = at(px, py)
        w, h = max(int(pw * scale), 7), max(int(ph * scale), 7)
        left = [p for p in strip_pixels(second, x - (3 if pw == 0 else 0), y - (3 if ph == 0 else 0), w, h)
                if p in ((0, 0, 0), (255, 255, 255))]
        check(not left, "the first band's %s edge stays on the screen (%d pixels)" % (name, len(left)))
    run.terminate()
    run.wait_exit()


JOURNEYS = {
    "crop_band_leaves_nothing": j_crop_band_leaves_nothing,
    "picture_auto_darkroom": j_picture_auto_darkroom,
    "picture_tools": j_picture_tools,
    "save_copy_as_type": j_save_copy_as_type,
}
