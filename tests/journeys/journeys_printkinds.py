"""Journeys of printing files that are no pictures as pictures: a program file prints its icon
(File > Print Files... in the list), a video the frame entered in "Enter Frame" (the preview's
Print). The pages reach the journeys' private CUPS printer; the PDF is rastered and read by
colour."""

import os
import subprocess
import time

from journeys import SLOW, Orvix, check, need_tools, start_with_rows_selected
from journeys_print import PDFTOPPM, Cupsd, colour_box, confirm_print_sheet, print_focused_view, red_box

WINDRES = "/usr/bin/x86_64-w64-mingw32-windres"
LD = "/usr/bin/x86_64-w64-mingw32-ld"
CPP = "/usr/bin/cpp"
FFMPEG = "/usr/bin/ffmpeg"
CONVERT = "/usr/bin/convert"
GREEN = (0, 192, 0)
BLUE = (0, 0, 255)


def printed_page(j, pdf):
    ppm = os.path.join(j.work, "page")
    subprocess.run([PDFTOPPM, "-r", "20", "-singlefile", pdf, ppm], check=True)
    return ppm + ".ppm"


def j_print_program_icon_from_list(j):
    """A program file whose icon has a red 32 x 32 image and a blue 16 x 16 one, selected in the
    list, File > Print Files..., OK: the page shows the red image across the paper, nothing blue,
    and no "binary file" refusal."""
    need_tools(WINDRES, LD, CPP, FFMPEG, CONVERT)
    cups = Cupsd(j.work)
    try:
        build = os.path.join(j.work, "build")
        os.makedirs(build)
        subprocess.run([CONVERT, "-size", "16x16", "xc:#0000FF", os.path.join(build, "small.png")], check=True)
        subprocess.run([CONVERT, "-size", "32x32", "xc:#FF0000", os.path.join(build, "big.png")], check=True)
        subprocess.run([CONVERT, "small.png", "big.png", "app.ico"], cwd=build, check=True)
        with open(os.path.join(build, "res.rc"), "w") as f:
            f.write('1 ICON "app.ico"\n')
        subprocess.run([WINDRES, "--preprocessor=" + CPP, "res.rc", "-O", "coff", "-o", "res.o"], cwd=build, check=True)
        subprocess.run([LD, "--dll", "-e", "0", "res.o", "-o", os.path.join(j.files, "tool.exe")], cwd=build,
                       check=True)
        run, win, _ = start_with_rows_selected(j, j.files, "list", extra_env={"CUPS_SERVER": cups.socket})
        j.menu_command("File", "Files...")
        confirm_print_sheet(j)
        cups.wait_document(1)
        ppm = printed_page(j, cups.job_documents()[0])
        box = red_box(ppm)
        check(box, "the icon is on the page")
        # Best fit: the square image fills the printable width of the Letter page (170 pixels).
        check(box[2] - box[0] >= 150 and abs((box[2] - box[0]) - (box[3] - box[1])) <= 3,
              "the icon fills the width as a square: %s" % (box,))
        check(not colour_box(ppm, BLUE), "only the largest image printed")
        j.shot("printed")
        j.exit_by_menu(run, win)
    finally:
        cups.stop()


def j_print_video_frame_from_preview(j):
    """A video of ten red frames then ten green ones playing in the preview, File > Print
    File..., 15 entered in "Enter Frame", OK on the sheet: the page shows the green frame across
    the paper and nothing red."""
    need_tools(FFMPEG)
    cups = Cupsd(j.work)
    try:
        video = os.path.join(j.files, "clip.avi")
        subprocess.run([FFMPEG, "-v", "error", "-f", "lavfi", "-i", "color=c=0xFF0000:s=96x48:r=10:d=1", "-f", "lavfi",
                        "-i", "color=c=0x00C000:s=96x48:r=10:d=1", "-filter_complex", "[0][1]concat=n=2:v=1", "-c:v",
                        "mjpeg", "-q:v", "2", "-y", video], check=True)
        run = Orvix(j, [video], label="video", extra_env={"CUPS_SERVER": cups.socket})
        win = run.wait_ready()
        run.wait_hook(r"^viewer Preview .*clip\.avi$", timeout=30)
        time.sleep(1.0 * SLOW)
        print_focused_view(j, win)
        j.wait_screen_text("enter-frame", ["frame number"])
        j.display.key("ctrl+a")
        j.display.type("15")
        j.display.key("Return")
        confirm_print_sheet(j)
        cups.wait_document(1)
        ppm = printed_page(j, cups.job_documents()[0])
        green = colour_box(ppm, GREEN)
        check(green, "the green frame is on the page")
        # Best fit: the 2:1 frame fills the printable width of the Letter page.
        check(green[2] - green[0] >= 150, "the frame fills the width: %s" % (green,))
        check(not red_box(ppm), "only the chosen frame printed")
        j.exit_by_menu(run, win)
    finally:
        cups.stop()


JOURNEYS = {
    "print_program_icon_from_list": j_print_program_icon_from_list,
    "print_video_frame_from_preview": j_print_video_frame_from_preview,
}
