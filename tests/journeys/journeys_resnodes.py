"""Journey of the resource viewer over a program file with every kind of resource it shows: icons
(a PNG one too), bitmaps of each depth with short colour tables, bit fields and top-down rows,
cursors, DIALOG and DIALOGEX templates, named and numbered, one bitmap in two languages. Opened by
Open As Resource from the list, every node of the tree is chosen by the keyboard and what the view
draws is read back from the screen, pixel by pixel."""

import os
import struct
import subprocess
import time

from journeys import CONVERT, SLOW, JourneyFailed, Orvix, check, need_tools
from journeys_resview import CPP, ICOTOOL, LD, WINDRES, open_from_list

# The view's corner read back: the largest picture and white around it.
CORNER = (64, 56)
# A screen pixel differs from the picture's when a channel is further off than this (icons are
# blended over the view's white; 16-bit colours widen to 8 bits either way).
TOLERANCE = 10


def test_bitmap(bits, used, topdown=False, width=13, height=7):
    """A bitmap file of `bits` bits whose pixels follow x and y; `used` palette entries (a short
    colour table), 16 bits as RGB565 bit fields, rows top-down when asked. Also its pixels as
    (r, g, b) rows, the oracle of what the view must draw."""
    stride = ((width * bits + 31) // 32) * 4
    palette = [(i * 37 % 256 + 10, i * 91 % 256, i * 53 % 256) for i in range(used)]
    header = struct.pack("<IiiHHIIiiII", 40, width, -height if topdown else height, 1, bits, 3 if bits == 16 else 0,
                         stride * height, 2835, 2835, used, 0)
    if bits == 16:
        header += struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    header += b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    rows = bytearray(stride * height)
    want = []
    for y in range(height):
        at = (y if topdown else height - 1 - y) * stride
        line = []
        for x in range(width):
            if bits <= 8:
                v = (x + 2 * y) % used
                per = 8 // bits
                rows[at + x // per] |= v << (8 - bits * (x % per + 1))
                line.append(palette[v])
            elif bits == 16:
                r5, g6, b5 = (x * 5) & 31, (y * 9) & 63, (x + y) & 31
                struct.pack_into("<H", rows, at + 2 * x, r5 << 11 | g6 << 5 | b5)
                line.append((r5 * 255 // 31, g6 * 255 // 63, b5 * 255 // 31))
            else:
                n = bits // 8
                rgb = ((x * y * 7) & 255, (y * 37) & 255, (x * 19) & 255)
                rows[at + n * x:at + n * x + 3] = bytes((rgb[2], rgb[1], rgb[0]))
                line.append(rgb)
        want.append(line)
    data = b"BM" + struct.pack("<IHHI", 14 + len(header) + len(rows), 0, 0, 14 + len(header)) + header + bytes(rows)
    return data, want


BITMAPS = {  # file: (bits, palette entries, top-down)
    "b1.bmp": (1, 2, False), "b4.bmp": (4, 5, False), "b8.bmp": (8, 7, False), "b16.bmp": (16, 0, False),
    "b24.bmp": (24, 0, False), "b32.bmp": (32, 0, False), "btd.bmp": (24, 0, True),
}


def resource_script():
    """The resource script of the viewer's gui tests (tests/platform/ResViewFixtures.h), so that
    the journey walks the same program file."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "ResViewFixtures.h")
    with open(header) as f:
        text = f.read()
    start = text.index('kResViewScript[] = R"(') + len('kResViewScript[] = R"(')
    return text[start:text.index(')";', start)]


# The tree in directory order: named entries first, then ids rising; what each node draws. A
# picture row names the file whose pixels the view shows (the icons and cursors by the images
# icotool takes out of them); a dialog row its caption, or None for the message.
TREE = [
    ("RT_ICON", [("1", "icon", "a_1"), ("2", "icon", "a_2"), ("3", "icon", "a_3"), ("4", "icon", "b_1")]),
    ("RT_BITMAP", [("TOPDOWN", "bitmap", "btd.bmp"), ("1", "bitmap", "b1.bmp"), ("4", "bitmap", "b4.bmp"),
                   ("8", "bitmap", "b8.bmp"), ("16", "bitmap", "b16.bmp"),
                   # Two languages: the first in the directory (German, the lower id) is shown.
                   ("24", "bitmap", "b8.bmp"), ("32", "bitmap", "b32.bmp")]),
    ("RT_CURSOR", [("1", "icon", "c_1"), ("2", "icon", "c_1")]),
    ("RT_DIALOG", [("ABOUTBOX", "dialog", "About"), ("100", "dialog", "Plain Dialog"), ("201", "dialog", None)]),
]


def make_full_dll(j):
    """res.dll (PE32+) in the journey's files; the expected pixels of each picture, keyed as TREE
    names them: rows of (r, g, b)."""
    work = os.path.join(j.work, "full")
    os.makedirs(work)
    expected = {}
    for name, (bits, used, topdown) in BITMAPS.items():
        data, want = test_bitmap(bits, used, topdown)
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
        expected[name] = want
    run = lambda *args: subprocess.run(list(args), cwd=work, check=True, stdout=subprocess.DEVNULL)  # noqa: E731
    run(CONVERT, "-size", "16x16", "xc:red", "-colors", "2", "r.png")
    run(CONVERT, "-size", "32x32", "xc:none", "-fill", "blue", "-draw", "circle 16,16 16,4", "PNG32:b.png")
    run(CONVERT, "-size", "48x48", "gradient:yellow-blue", "-depth", "8", "PNG32:p.png")
    run(ICOTOOL, "-c", "-o", "a.ico", "r.png", "b.png", "-r", "p.png")
    run(ICOTOOL, "-c", "-o", "b.ico", "b.png")
    run(ICOTOOL, "-c", "--cursor", "-X", "3", "-Y", "5", "-o", "c.cur", "b.png")
    # The images icotool takes back out of the icon files, over white as the view shows them.
    for stem in ("a", "b", "c"):
        src = stem + (".cur" if stem == "c" else ".ico")
        out = os.path.join(work, stem + "x")
        os.makedirs(out)
        run(ICOTOOL, "-x", "-o", out, src)
        for i, png in enumerate(sorted(os.listdir(out), key=lambda n: int(n.split("_")[1])), 1):
            expected["%s_%d" % (stem, i)] = read_rgb(os.path.join(out, png), flatten=True)
    with open(os.path.join(work, "res.rc"), "w") as f:
        f.write(resource_script())
    run(WINDRES, "--preprocessor=" + CPP, "-c", "65001", "res.rc", "-O", "coff", "-o", "res.o")
    run(LD, "--dll", "-e", "0", "res.o", "-o", os.path.join(j.files, "res.dll"))
    return expected


def read_rgb(path, flatten=False, crop=None):
    """A picture's pixels as rows of (r, g, b), read through ImageMagick; `flatten` lays it on
    white, `crop` (x, y, w, h) takes a part of it."""
    args = [CONVERT, path]
    if crop:
        args += ["-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1]), "+repage"]
    if flatten:
        args += ["-background", "white", "-flatten"]
    data = subprocess.run(args + ["-depth", "8", "ppm:-"], stdout=subprocess.PIPE, check=True).stdout
    fields = data.split(maxsplit=4)
    w, h = int(fields[1]), int(fields[2])
    px = data[-w * h * 3:]
    return [[tuple(px[(y * w + x) * 3:(y * w + x) * 3 + 3]) for x in range(w)] for y in range(h)]


def corner_differences(shot, origin, want):
    """The pixels of the view's corner on a screenshot that are not `want` (rows of (r, g, b)) at
    the top left and white everywhere else."""
    got = read_rgb(shot, crop=(origin[0], origin[1]) + CORNER)
    bad = []
    for y, line in enumerate(got):
        for x, p in enumerate(line):
            w = want[y][x] if y < len(want) and x < len(want[0]) else (255, 255, 255)
            if any(abs(p[k] - w[k]) > TOLERANCE for k in range(3)):
                bad.append((x, y, p, w))
    return bad


def view_origin(shot):
    """The view's top left: the corner of icon 1, 16 x 16 pixels of pure red."""
    out = subprocess.run([CONVERT, shot, "-fuzz", "2%", "-fill", "black", "+opaque", "#FF0000", "-trim", "-format",
                          "%w %h %X %Y", "info:"], stdout=subprocess.PIPE, text=True).stdout.split()
    check(len(out) == 4, "no red icon on the screen")
    w, h, x, y = (int(v) for v in out)
    check((w, h) == (16, 16), "icon 1 is drawn %d x %d, not at its own 16 x 16" % (w, h))
    return x, y


def j_resview_every_node(j):
    """The program file's row, Open As Resource: the tree lists RT_ICON, RT_BITMAP, RT_CURSOR and
    RT_DIALOG; each opened by the keyboard lists its names in directory order, and each name chosen
    draws its picture at the view's corner pixel for pixel (a cursor at its own size, the bitmap of
    two languages in its first one) or brings up its dialog's look-alike; the template with a
    control class nobody knows gives "Dialog Cannot be Displayed"."""
    need_tools(WINDRES, LD, ICOTOOL, CPP)
    expected = make_full_dll(j)
    run = Orvix(j, [j.files], label="nodes")
    win = open_from_list(j, run)
    d = j.display
    # RT_ICON heads the tree (read by OCR, slow on a busy machine).
    j.click_text("tree", "RT_ICON", timeout=60)
    origin = None
    for type_name, names in TREE:
        d.key("Right")  # opens the type: its names are read from the file
        time.sleep(0.3 * SLOW)
        for name, kind, what in names:
            d.key("Down")
            step = "%s-%s" % (type_name, name)
            if kind == "dialog" and what:
                deadline = time.time() + 15 * SLOW
                while not d.windows("^%s$" % what):
                    check(time.time() < deadline, "%s: no look-alike titled %r" % (step, what))
                    time.sleep(0.3)
                j.shot(step)
            elif kind == "dialog":
                j.wait_screen_text(step, ["dialog cannot be displayed"])
                d.key("Return")
                time.sleep(0.5 * SLOW)
            else:
                want = expected[what]
                deadline = time.time() + 15 * SLOW
                while True:
                    shot = j.shot(step)
                    if origin is None:
                        try:
                            origin = view_origin(shot)
                        except JourneyFailed:
                            if time.time() >= deadline:
                                raise
                            time.sleep(0.5)
                            continue
                    bad = corner_differences(shot, origin, want)
                    if not bad:
                        break
                    check(time.time() < deadline, "%s: %d pixels of the corner differ, first %s (%d x %d wanted)"
                          % (step, len(bad), bad[:3], len(want[0]), len(want)))
                    time.sleep(0.5)
            # A look-alike window takes the focus: the tree gets it back for the next key.
            d.xdo("windowactivate", "--sync", win)
            time.sleep(0.2 * SLOW)
        d.key("Down")  # past the last name: the next type
    # The last choice ended its look-alike; none is left over.
    check(not d.windows("^About$") and not d.windows("^Plain Dialog$"), "a look-alike stayed open")
    j.exit_by_menu(run, win)
    j.check_outputs()


JOURNEYS = {
    "resview_every_node": j_resview_every_node,
}
