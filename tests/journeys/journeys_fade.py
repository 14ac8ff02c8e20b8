"""Journey of the slideshow's fade-in: a band across the middle of the 1280 x 1024 screen is read
back many times a second while glvss shows its first picture, and the picture grows brighter from
frame to frame up to its own colour."""

import ctypes
import os
import subprocess
import time

from journeys import BAD_OUTPUT, CONVERT, SCREEN, SLOW, check, wait_for

GREY = 224  # the picture's grey level


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class ScreenReader:
    """Screenshots of the root window taken straight from the X server: a band of it is read fast
    enough to see each step of a fade (ImageMagick's import of the whole screen is not)."""

    def __init__(self, display_name):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display_name.encode())
        check(self.dpy, "cannot open the display %s" % display_name)
        self.root = self.x.XDefaultRootWindow(self.dpy)

    def grab(self, top=0, rows=SCREEN[1]):
        """Rows of the screen as 32-bit pixels (blue, green, red, pad), SCREEN[0] pixels a row."""
        w, h = SCREEN[0], rows
        img = self.x.XGetImage(self.dpy, self.root, 0, top, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        check(img and img.contents.bits_per_pixel == 32 and img.contents.bytes_per_line == w * 4,
              "the screen is not read as 32-bit pixels")
        data = ctypes.string_at(img.contents.data, w * h * 4)
        self.x.XFree(img.contents.data)
        self.x.XFree(img)
        return data

    def close(self):
        self.x.XCloseDisplay(self.dpy)


BAND = (SCREEN[1] // 2 - 64, 128)  # top and height of the band read


def mean_level(band):
    """The mean green level of a band (every 7th pixel)."""
    greens = band[1::28]
    return sum(greens) / len(greens)


def j_slideshow_fade_grows_brighter(j):
    """glvss with one grey picture and the fade on: the screen goes from black through darker
    greys to the picture's own grey, each frame read at least as bright as the one before."""
    glvss = os.path.join(os.path.dirname(j.orvix), "glvss")
    check(os.path.exists(glvss), "no glvss beside Orvix")
    picture = j.make("grey.png", "-size", "640x512", "xc:rgb(%d,%d,%d)" % (GREY, GREY, GREY))
    settings = os.path.join(j.work, "glvss.ini")
    with open(settings, "w") as f:
        f.write("[Settings]\nFadeIn=1\nEffect=0\nLoop=1\nCount=1\n1=%s\n" % picture)
    reader = ScreenReader(j.display.name)
    log = open(os.path.join(j.work, "glvss.log"), "w")
    show = subprocess.Popen([glvss, settings], env=dict(j.display.env, HOME=j.home, ASAN_OPTIONS="detect_leaks=0"),
                            stdout=log, stderr=subprocess.STDOUT)
    try:
        frames = []  # (seconds, level, frame) of each new level seen
        deadline = time.time() + 60 * SLOW
        start = time.time()
        while time.time() < deadline:
            frame = reader.grab(*BAND)
            level = mean_level(frame)
            if not frames or abs(level - frames[-1][1]) >= 1.0:
                frames.append((time.time() - start, level, frame))
            if level >= GREY - 2:
                break
            time.sleep(0.002)  # the X server serves the slideshow too
        levels = [round(f[1]) for f in frames]
        j.shot("picture")
        lit = [lv for lv in levels if lv > 8]
        between = [lv for lv in lit if lv < GREY - 2]
        # Fading from 140/255 of the picture: the first lit frame is well below its grey, and the
        # fade passes through steps between, never darker than the step before.
        faded = (levels and levels[-1] >= GREY - 2 and lit == sorted(lit) and len(between) >= 2
                 and between[0] <= GREY * 0.75)
        if not faded or os.environ.get("ORV_JOURNEY_KEEP") == "1":
            # The bands read, kept for a look.
            raw = os.path.join(j.work, "frame.bgra")
            for i, (_, level, frame) in enumerate(frames):
                with open(raw, "wb") as f:
                    f.write(frame)
                out = os.path.join(j.artifacts, "%s-frame-%02d-level-%03d.png" % (j.name, i, level))
                subprocess.run([CONVERT, "-size", "%dx%d" % (SCREEN[0], BAND[1]), "-depth", "8", "bgra:" + raw,
                                "-alpha", "off", out], check=True)
        check(faded, "no fade growing brighter to the picture's grey: the levels read were %s" % levels)
        j.display.key("space")
        check(show.wait(20 * SLOW) == 0, "glvss ended with status %s" % show.returncode)
        wait_for("the slideshow window gone", lambda: not j.display.windows("^GLVWindow$"), timeout=10)
        log.flush()
        with open(log.name, errors="replace") as f:
            bad = BAD_OUTPUT.search(f.read())
        check(not bad, "glvss reported: %s (see %s)" % (bad and bad.group(0), log.name))
    finally:
        reader.close()
        if show.poll() is None:
            show.kill()
            show.wait()
        log.close()


JOURNEYS = {
    "slideshow_fade_grows_brighter": j_slideshow_fade_grows_brighter,
}
