"""Journeys of the resource viewer: a program file made by mingw-w64 at test time opens by Open As
Resource from the file list's menu, its tree lists the icons, and the chosen icon is drawn."""

import os
import subprocess
import time

from journeys import (CONVERT, FIRST_ROW_Y, SLOW, JourneyFailed, Orvix, check, menu_has, need_tools)
from journeys_ftp import ROW0, Site
from journeys_print import PDFTOPPM, Cupsd, print_focused_view, wait_window

WINDRES = "/usr/bin/x86_64-w64-mingw32-windres"
LD = "/usr/bin/x86_64-w64-mingw32-ld"
# The 32-bit tools: the printed file is a PE32 one (the others PE32+).
WINDRES32 = "/usr/bin/i686-w64-mingw32-windres"
LD32 = "/usr/bin/i686-w64-mingw32-ld"
ICOTOOL = "/usr/bin/icotool"
CPP = "/usr/bin/cpp"
ICON_COLOUR = "#B03080"
BITMAP_COLOUR = "#C8501E"


def make_dll(j, bits=64):
    """res.dll in the journey's files, a 64-bit (PE32+) or 32-bit (PE32) one: one icon of 48 x 48
    in ICON_COLOUR, a bitmap and a dialog."""
    windres, ld = (WINDRES, LD) if bits == 64 else (WINDRES32, LD32)
    work = os.path.join(j.work, "dll")
    os.makedirs(work)
    subprocess.run([CONVERT, "-size", "48x48", "xc:" + ICON_COLOUR, "PNG32:i.png"], cwd=work, check=True)
    subprocess.run([ICOTOOL, "-c", "-o", "i.ico", "i.png"], cwd=work, check=True)
    subprocess.run([CONVERT, "-size", "64x40", "xc:" + BITMAP_COLOUR, "BMP3:b.bmp"], cwd=work, check=True)
    with open(os.path.join(work, "res.rc"), "w") as f:
        f.write('1 ICON "i.ico"\n7 BITMAP "b.bmp"\n'
                'ABOUT DIALOG 0, 0, 160, 60\nSTYLE 0x80C80000\nCAPTION "Kestrel Lookalike"\n'
                'BEGIN\n  DEFPUSHBUTTON "OK", 1, 100, 40, 50, 14\n  LTEXT "Hello", 2, 8, 8, 80, 10\n'
                '  ICON 1, 3, 8, 24, 0, 0\nEND\n')
    subprocess.run([windres, "--preprocessor=" + CPP, "res.rc", "-O", "coff", "-o", "res.o"], cwd=work, check=True)
    subprocess.run([ld, "--dll", "-e", "0", "res.o", "-o", os.path.join(j.files, "res.dll")], cwd=work, check=True)


def count_colour(shot, colour):
    """Pixels of a screenshot in `colour` (a small tolerance); white counts as no match, as the
    view's background is white."""
    out = subprocess.run([CONVERT, shot, "-fuzz", "4%", "-fill", "#000000", "+opaque", colour, "-fill", "#FFFFFF",
                          "-opaque", colour, "-format", "%[fx:mean*w*h]", "info:"],
                         stdout=subprocess.PIPE, text=True).stdout.strip()
    return int(float(out or 0) + 0.5)


def colour_centre(shot, colour):
    """The middle of the area a colour covers on a screenshot."""
    out = subprocess.run([CONVERT, shot, "-fuzz", "4%", "-fill", "#000000", "+opaque", colour, "-trim", "-format",
                          "%w %h %X %Y", "info:"], stdout=subprocess.PIPE, text=True).stdout.split()
    w, h, x, y = (int(v) for v in out)
    return x + w // 2, y + h // 2


def wait_colour(j, what, colour, least, timeout=20):
    deadline = time.time() + timeout * SLOW
    while True:
        count = count_colour(j.shot(what), colour)
        if count >= least:
            return count
        if time.time() >= deadline:
            raise JourneyFailed("%s: %s on %d pixels, not %d" % (what, colour, count, least))
        time.sleep(0.5)


def open_from_list(j, run):
    """res.dll, the list's one row, right-clicked: Open As Resource opens the resource viewer."""
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    d.click(x + 50, y + FIRST_ROW_Y)
    since = len(run.hook_lines())
    d.click(x + 50, y + FIRST_ROW_Y, button=3)
    menu_has(j, run, since, "row-menu", ["Open As Resource"])
    # Read in the menu only: the list's caption shows the journey's folder, whose name can read
    # as "resource" too.
    j.click_text("open-as", "Resource", box=(x + 40, y + FIRST_ROW_Y, 400, 400))
    run.wait_hook(r"^viewer Resource .*res\.dll$")
    return win


def walk_tree(j):
    """In the open resource viewer: RT_ICON's icon 1 drawn in its colour at the view's corner (48 x
    48 pixels of it), RT_BITMAP's bitmap in its place, RT_DIALOG's template as a window of its own
    with the template's caption and its icon; the tree walked by the keyboard."""
    d = j.display
    # The tree's first type under the root is RT_ICON: found on the screen, opened by the keyboard
    # (the window comes after the open is announced, and OCR is slow on a busy machine).
    j.click_text("tree", "RT_ICON", timeout=60)
    check(count_colour(j.shot("no-icon-yet"), ICON_COLOUR) < 100, "the icon shows before it was chosen")
    d.key("Right")
    time.sleep(0.5 * SLOW)
    d.key("Down")
    wait_colour(j, "icon", ICON_COLOUR, 48 * 48 - 10)
    # RT_BITMAP below: collapse the icons, go to the bitmaps, open them and take the first.
    d.key("Left")
    d.key("Left")
    time.sleep(0.3 * SLOW)
    d.key("Down")
    d.key("Right")
    time.sleep(0.5 * SLOW)
    d.key("Down")
    wait_colour(j, "bitmap", BITMAP_COLOUR, 64 * 40 - 10)
    check(count_colour(j.shot("icon-gone"), ICON_COLOUR) < 100, "the icon stays beside the bitmap")
    d.key("Left")
    d.key("Left")
    time.sleep(0.3 * SLOW)
    d.key("Down")
    d.key("Right")
    time.sleep(0.5 * SLOW)
    d.key("Down")
    deadline = time.time() + 15 * SLOW
    while not d.windows("^Kestrel Lookalike$"):
        check(time.time() < deadline, "the dialog's look-alike did not come up")
        time.sleep(0.3)
    # Its static icon shows the file's icon.
    wait_colour(j, "dialog", ICON_COLOUR, 48 * 48 - 10)


def j_resview_open_as_resource(j):
    """The DLL's row, right-clicked: Open As Resource opens it in the resource viewer; the tree's
    RT_ICON opens to its icon 1, chosen by the keyboard, and the icon is drawn in its colour at
    the view's corner (48 x 48 pixels of it); RT_BITMAP's bitmap replaces it; RT_DIALOG's
    template comes up as a window of its own with the template's caption."""
    need_tools(WINDRES, LD, ICOTOOL, CPP)
    make_dll(j)
    run = Orvix(j, [j.files], label="list")
    open_from_list(j, run)
    walk_tree(j)
    run.terminate()
    run.wait_exit()
    j.check_outputs()


def j_resview_from_ftp(j):
    """The DLL served by vsftpd: its row in the FTP view, right-clicked, Open As > Resource fetches
    it and opens it in the resource viewer, whose tree and drawings are those of the local file."""
    need_tools(WINDRES, LD, ICOTOOL, CPP)
    make_dll(j)
    with open(os.path.join(j.files, "res.dll"), "rb") as f:
        dll = f.read()
    os.remove(os.path.join(j.files, "res.dll"))
    site = Site(j, {"res.dll": dll})
    try:
        d = j.display
        # List 2 closed by its title's close box: the viewers get its room.
        d.click(1193, 84)
        j.shot("list-2-closed")
        d.click(300, ROW0)
        since = len(site.run.hook_lines())
        d.click(300, ROW0, button=3)
        menu_has(j, site.run, since, "row-menu", ["Open As"])
        # "Open As" is the menu's last entry, below "Open As Default".
        j.click_text("row-menu", "As", last=True)
        # (A click on a submenu's entry may leave it shut: the key opens it.)
        time.sleep(0.5 * SLOW)
        d.key("Right")
        j.click_text("open-as", "Resource")
        site.run.wait_hook(r"^viewer Resource .*res\.dll$")
        check(site.srv.commands_with("RETR"), "the program file was not fetched")
        walk_tree(j)
        site.stop()
    finally:
        site.srv.stop()
    j.check_outputs()


def j_resview_print(j):
    """The icon of a 32-bit program file chosen in the resource viewer, File > Print File...,
    Print in the print dialog: the journey's own CUPS printer gets a page with the icon's colour
    on it."""
    need_tools(WINDRES32, LD32, ICOTOOL, CPP)
    make_dll(j, bits=32)
    cups = Cupsd(j.work)
    try:
        run = Orvix(j, [j.files], label="print", extra_env={"CUPS_SERVER": cups.socket})
        win = open_from_list(j, run)
        d = j.display
        j.click_text("tree", "RT_ICON", timeout=60)
        d.key("Right")
        time.sleep(0.5 * SLOW)
        d.key("Down")
        wait_colour(j, "icon", ICON_COLOUR, 48 * 48 - 10)
        # A click on the icon gives the view the focus; File > Print File... (the entry right above
        # Print Files...) prints the focused view.
        d.click(*colour_centre(j.shot("icon-view"), ICON_COLOUR))
        print_focused_view(j, None, click=False)
        dialog = wait_window(j, "^Print$")
        time.sleep(1.0 * SLOW)
        j.shot("print-dialog")
        d.xdo("windowactivate", "--sync", dialog)
        d.key("Return")
        cups.wait_document(1)
        ppm = os.path.join(j.work, "page")
        subprocess.run([PDFTOPPM, "-r", "72", "-singlefile", cups.output, ppm], check=True)
        check(count_colour(ppm + ".ppm", ICON_COLOUR) >= 100, "the printed page shows the icon")
        j.exit_by_menu(run, win)
    finally:
        cups.stop()


JOURNEYS = {
    "resview_open_as_resource": j_resview_open_as_resource,
    "resview_from_ftp": j_resview_from_ftp,
    "resview_print": j_resview_print,
}
