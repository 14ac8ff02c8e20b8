"""Journeys of the picture effects' shared rules: a masked picture shows over the checkerboard by
the rule the library composites with."""

import os
import subprocess

from journeys import CONVERT, Orvix, check
from journeys_photo import TINT, focus_picture, picture_origin, pixels

CHECKER = 20  # the side of one checkerboard square, in picture pixels at 100 %


def j_masked_picture_checkerboard(j):
    """A PNG whose alpha rises from 0 at the left to 255 at the right shows at 100 % over the
    light and grey checkerboard: each screen pixel is colour x alpha + square x (1 - alpha),
    within 1 of the exact integer blend."""
    w, h = 160, 120
    pic = j.make("masked.png", "-size", "%dx%d" % (w, h), "gradient:rgb(200,120,40)-rgb(30,60,140)",
                 "-alpha", "set", "-channel", "A", "-fx", "i/(w-1)", "+channel", "+antialias",
                 "-fill", "rgb(%d,%d,%d)" % TINT, "-draw", "rectangle 10,10 49,49", fmt="PNG32")
    rgba = subprocess.run([CONVERT, pic, "-depth", "8", "rgba:-"], stdout=subprocess.PIPE, check=True).stdout
    check(len(rgba) == w * h * 4, "the picture's bytes could not be read")
    run = Orvix(j, [pic], label="masked")
    win = run.wait_ready()
    focus_picture(j, win)
    ox, oy = picture_origin(j)
    shot = j.shot("masked")
    crop = os.path.join(j.work, "crop.png")
    subprocess.run([CONVERT, shot, "-crop", "%dx%d+%d+%d" % (w, h, ox, oy), "+repage", crop], check=True)
    screen = pixels(crop)
    check(len(screen) == w * h * 3, "the picture is not wholly on the screen")
    worst, worst_at = 0, None
    for y in range(h):
        for x in range(w):
            a = rgba[(y * w + x) * 4 + 3]
            square = 0xC0 if (x // CHECKER + y // CHECKER) & 1 else 0xFF
            for c in range(3):
                want = (rgba[(y * w + x) * 4 + c] * a + square * (255 - a)) // 255
                diff = abs(screen[(y * w + x) * 3 + c] - want)
                if diff > worst:
                    worst, worst_at = diff, (x, y, c, want, screen[(y * w + x) * 3 + c])
    check(worst <= 1, "the screen differs from the blend by %d at %s" % (worst, worst_at))
    # The left column is transparent: it shows the squares themselves.
    check(screen[0:3] == bytes([0xFF] * 3) and screen[(30 * w) * 3:(30 * w) * 3 + 3] == bytes([0xC0] * 3),
          "the transparent column does not show the checkerboard")
    run.terminate()
    run.wait_exit()


JOURNEYS = {"masked_picture_checkerboard": j_masked_picture_checkerboard}
