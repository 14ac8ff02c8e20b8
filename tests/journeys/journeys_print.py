"""Journeys of printing: files printed from the list's File > Print Files and from the preview's
Print reach a private CUPS server whose printer writes PDF into a file, read back with the poppler
tools."""

import os
import re
import subprocess
import time

from journeys import (FIRST_ROW_Y, LIST_X, SLOW, TESSERACT, Orvix, check, need_tools, placement,
                      start_with_rows_selected, wait_for)

CUPSD = "/usr/sbin/cupsd"
LPADMIN = "/usr/sbin/lpadmin"
LPSTAT = "/usr/bin/lpstat"
PDFINFO = "/usr/bin/pdfinfo"
PDFTOTEXT = "/usr/bin/pdftotext"
PDFTOPPM = "/usr/bin/pdftoppm"
ICOTOOL = "/usr/bin/icotool"
SOFFICE = "/usr/bin/soffice"
# Entries of the File menu are this far apart (pixels).
MENU_ITEM_HEIGHT = 25
PDF_PPD = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"


class Cupsd:
    """A CUPS server of the journey's own: its configuration, spool and socket in the work folder,
    one printer whose device is a file."""

    def __init__(self, work):
        need_tools(CUPSD, LPADMIN, LPSTAT, PDFINFO, PDFTOTEXT, PDFTOPPM, PDF_PPD)
        # cupsd refuses configuration files in folders others may write; /tmp paths stay short
        # for the socket.
        self.root = os.path.join(work, "cups")
        for d in ("spool", "cache", "log", "state", "run"):
            os.makedirs(os.path.join(self.root, d), exist_ok=True)
        os.chmod(self.root, 0o755)
        os.chmod(os.path.join(self.root, "spool"), 0o1777)
        self.out_dir = os.path.join(work, "printed")
        os.makedirs(self.out_dir)
        os.chmod(self.out_dir, 0o777)
        os.chmod(work, 0o755)
        self.output = os.path.join(self.out_dir, "out.pdf")
        self.socket = os.path.join(self.root, "run", "cups.sock")
        with open(os.path.join(self.root, "cupsd.conf"), "w") as f:
            # The spooled documents stay, so every job of a run can be read back.
            f.write("Listen %s\nLogLevel info\nPreserveJobFiles Yes\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n" % self.socket)
        with open(os.path.join(self.root, "cups-files.conf"), "w") as f:
            r = self.root
            f.write("FileDevice Yes\nServerRoot %s\nStateDir %s/state\nCacheDir %s/cache\nRequestRoot %s/spool\n"
                    "TempDir %s/spool\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                    "AccessLog %s/log/access_log\nErrorLog %s/log/error_log\nPageLog %s/log/page_log\n"
                    % (r, r, r, r, r, r, r, r))
        self.env = dict(os.environ, CUPS_SERVER=self.socket)
        self.proc = subprocess.Popen([CUPSD, "-f", "-c", os.path.join(self.root, "cupsd.conf"), "-s",
                                      os.path.join(self.root, "cups-files.conf")],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20 * SLOW
        while subprocess.run([LPSTAT, "-r"], env=self.env, stdout=subprocess.PIPE, text=True).stdout.strip() != \
                "scheduler is running":
            check(time.time() < deadline and self.proc.poll() is None, "the private cupsd did not start")
            time.sleep(0.2)
        subprocess.run([LPADMIN, "-p", "journeypdf", "-E", "-v", "file://" + self.output, "-P", PDF_PPD],
                       env=self.env, check=True, stderr=subprocess.DEVNULL)
        subprocess.run([LPADMIN, "-d", "journeypdf"], env=self.env, check=True)

    def wait_document(self, count, timeout=60):
        """Until `count` jobs are completed and the printer's file holds a whole PDF; its path."""
        deadline = time.time() + timeout * SLOW
        while time.time() < deadline:
            done = subprocess.run([LPSTAT, "-W", "completed", "-o"], env=self.env, stdout=subprocess.PIPE,
                                  text=True).stdout.strip().splitlines()
            if len(done) >= count and os.path.exists(self.output) and \
                    subprocess.run([PDFINFO, self.output], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL).returncode == 0:
                return done
            time.sleep(0.3)
        check(False, "no printed document within %d s" % timeout)

    def job_documents(self):
        """The documents the jobs were handed, in job order (the spool's d<job>-001 files)."""
        spool = os.path.join(self.root, "spool")
        return [os.path.join(spool, n) for n in sorted(os.listdir(spool)) if re.match(r"^d\d+-001$", n)]

    def info(self, key):
        out = subprocess.run([PDFINFO, self.output], stdout=subprocess.PIPE, text=True).stdout
        m = re.search(r"^%s:\s*(.*)$" % re.escape(key), out, re.M)
        return m.group(1).strip() if m else ""

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)


def red_box(ppm):
    """Left, top, right, bottom (exclusive) of the red pixels of a binary PPM, or None."""
    with open(ppm, "rb") as f:
        data = f.read()
    fields = data.split(maxsplit=4)
    width, height = int(fields[1]), int(fields[2])
    pixels = fields[4] if len(fields[4]) == width * height * 3 else data[-width * height * 3:]
    xs, ys = [], []
    for yy in range(height):
        row = pixels[yy * width * 3:(yy + 1) * width * 3]
        for xx in range(width):
            r, g, b = row[xx * 3:xx * 3 + 3]
            if r > 200 and g < 60 and b < 60:
                xs.append(xx)
                ys.append(yy)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


def wait_window(j, title, timeout=20):
    d = j.display
    deadline = time.time() + timeout * SLOW
    while time.time() < deadline:
        wins = d.windows(title)
        if wins:
            return wins[-1]
        time.sleep(0.2)
    j.shot("no-" + re.sub(r"\W+", "-", title))
    check(False, "no window %r within %d s" % (title, timeout))


def confirm_print_sheet(j):
    """The print sheet ("Print") answered with OK."""
    sheet = wait_window(j, "^Print$")
    j.shot("print-sheet")
    j.display.xdo("windowactivate", "--sync", sheet)
    j.display.key("Return")


def j_print_files_to_cups(j):
    """A Word document and a text file selected in the list, File > Print Files..., OK on the
    sheet: the private printer gets one job each, the document as its text and the text file's
    lines, both under the header's file name, on as many pages as the layout gives."""
    need_tools(SOFFICE)
    cups = Cupsd(j.work)
    try:
        text = os.path.join(j.files, "notes.txt")
        with open(text, "w") as f:
            f.write("".join("line %d of the notes, caf\u00e9\n" % i for i in range(1, 101)))
        source = os.path.join(j.work, "letter.txt")
        with open(source, "w") as f:
            f.write("Dear reader,\nthe harvest was good this year.\n")
        subprocess.run([SOFFICE, "-env:UserInstallation=file://" + os.path.join(j.work, "office"), "--headless",
                        "--convert-to", "doc:MS Word 97", "--outdir", j.files, source], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        check(os.path.exists(os.path.join(j.files, "letter.doc")), "soffice made the Word document")
        run, win, (x, y, w, h) = start_with_rows_selected(j, j.files, "list", extra_env={"CUPS_SERVER": cups.socket})
        d = j.display
        j.menu_command("File", "Files...")
        confirm_print_sheet(j)
        cups.wait_document(2)
        docs = cups.job_documents()
        check(len(docs) == 2, "two jobs: %s" % docs)
        texts = [subprocess.run([PDFTOTEXT, "-layout", doc, "-"], stdout=subprocess.PIPE, text=True).stdout
                 for doc in docs]
        notes = [t for t in texts if "line 1 of the notes, caf\u00e9" in t]
        letter = [t for t in texts if "the harvest was good this year." in t]
        check(len(notes) == 1, "the text file was printed: %r" % [t[:200] for t in texts])
        check("line 100 of the notes" in notes[0], "the last line was printed")
        check(len(letter) == 1, "the document was printed as its text: %r" % [t[:200] for t in texts])
        check("File name: letter.doc" in letter[0], "the header names the document")
        check("File name: notes.txt" in notes[0], "the header names the text file")
        # 66 lines a Letter page in the first layout under the header: 100 lines make two pages.
        notes_pdf = docs[texts.index(notes[0])]
        pages = subprocess.run([PDFINFO, notes_pdf], stdout=subprocess.PIPE, text=True).stdout
        check(re.search(r"^Pages:\s+2$", pages, re.M), "two pages: %s" % pages)
        check(re.search(r"^Page size:\s+612 x 792", pages, re.M), "Letter paper: %s" % pages)
        # The printer's own output (the last job) is a whole PDF too.
        check(cups.info("Pages") in ("1", "2"), "the printer wrote its PDF")
        j.exit_by_menu(run, win)
    finally:
        cups.stop()


def j_print_cursor_from_preview(j):
    """A red cursor shown in the preview, Print in its context menu, OK on the sheet: the printed
    page is red where the best fit puts the square, white around it."""
    cups = Cupsd(j.work)
    try:
        png = j.make("red.png", "-size", "32x32", "xc:#FF0000", fmt="PNG32")
        cursor = os.path.join(j.files, "red.cur")
        need_tools(ICOTOOL)
        subprocess.run([ICOTOOL, "-c", "--cursor", "-X", "0", "-Y", "0", "-o", cursor, png], check=True)
        run = Orvix(j, [cursor], label="preview", extra_env={"CUPS_SERVER": cups.socket})
        win = run.wait_ready()
        run.wait_hook(r"^viewer ", timeout=30)
        time.sleep(1.0 * SLOW)
        print_focused_view(j, win)
        confirm_print_sheet(j)
        cups.wait_document(1)
        ppm = os.path.join(j.work, "page")
        subprocess.run([PDFTOPPM, "-r", "20", "-singlefile", cups.output, ppm], check=True)
        # Best fit on Letter below the one-inch header band: the square fills the printable width
        # (8.5 in, 170 pixels at 20 dpi, less the printer's border b on both sides), centred in the
        # height below the band (11 in less the border, less the band).
        box = red_box(ppm + ".ppm")
        check(box, "a red area on the page")
        left, top, right, bottom = box
        b = left
        check(b <= 10 and abs(right - left - (170 - 2 * b)) <= 2 and abs(bottom - top - (170 - 2 * b)) <= 2,
              "the square fills the printable width: %s" % (box,))
        check(abs(top - (b + 20 + 15)) <= 2, "centred below the header: %s" % (box,))
        j.exit_by_menu(run, win)
    finally:
        cups.stop()


def print_focused_view(j, win, click=True):
    """File > Print File... (the entry right above Print Files...) for the view that has the focus
    (after a click into the middle of the window, unless `click` is false)."""
    if click:
        x, y, w, h = j.display.geometry(win)
        j.display.click(x + w // 2, y + h // 2)
        time.sleep(0.5 * SLOW)
    j.click_text("menu-file", "File", box=(0, 0, 700, 50))
    # Print File... itself, or the entry below it: greyed (no rows selected), Print Files... may
    # not be read.
    at = None
    deadline = time.time() + 15 * SLOW
    while not at and time.time() < deadline:
        shot = j.shot("file-menu")
        at = j.find_text(shot, "File...", box=(0, 30, 700, 900)) or j.find_text(shot, "File\u2026", box=(0, 30, 700, 900))
        if not at:
            below = j.find_text(shot, "Files...", box=(0, 30, 700, 900))
            at = below and (below[0], below[1] - MENU_ITEM_HEIGHT)
    check(at, "File > Print File... is on the screen")
    j.display.click(*at)


def j_print_gif_frame_from_preview(j):
    """An animated GIF of a red, a green and a blue frame playing in the preview, Print with 2
    entered in "Enter Frame", OK on the sheet: the printed page is the green frame, nothing red."""
    cups = Cupsd(j.work)
    try:
        gif = j.make("three frames.gif", "-delay", "50", "-size", "120x60", "xc:#FF0000", "xc:#00C000", "xc:#0000FF",
                     "-loop", "0")
        run = Orvix(j, [gif], label="gif", extra_env={"CUPS_SERVER": cups.socket})
        win = run.wait_ready()
        run.wait_hook(r"^viewer Preview .*three frames\.gif$", timeout=30)
        # The picture plays in the web engine's view, which has the focus as it opened.
        time.sleep(1.0 * SLOW)
        print_focused_view(j, win, click=False)
        j.wait_screen_text("enter-frame", ["frame number"])
        j.display.key("ctrl+a")
        j.display.type("2")
        j.display.key("Return")
        confirm_print_sheet(j)
        cups.wait_document(1)
        ppm = os.path.join(j.work, "page")
        subprocess.run([PDFTOPPM, "-r", "20", "-singlefile", cups.job_documents()[0], ppm], check=True)
        green = colour_box(ppm + ".ppm", (0, 192, 0))
        check(green, "the green frame is on the page")
        # Best fit: the 2:1 frame fills the printable width of the Letter page.
        check(green[2] - green[0] >= 150, "the frame fills the width: %s" % (green,))
        check(not red_box(ppm + ".ppm") and not colour_box(ppm + ".ppm", (0, 0, 255)), "only the chosen frame printed")
        j.exit_by_menu(run, win)
    finally:
        cups.stop()


def wait_gone(j, title, timeout=20):
    deadline = time.time() + timeout * SLOW
    while j.display.windows(title):
        check(time.time() < deadline, "the window %r stays open" % title)
        time.sleep(0.2)


def jobs(cups, which="all"):
    return [l for l in subprocess.run([LPSTAT, "-W", which, "-o"], env=cups.env, stdout=subprocess.PIPE,
                                      text=True).stdout.splitlines() if l.strip()]


def j_print_sheet_close_and_print_job(j):
    """Print Files... then Escape, then the close box: nothing reaches the printer. Print Files...
    again and Print Job: the spooler gets each file as it is, a name starting with "-" too."""
    cups = Cupsd(j.work)
    try:
        text = os.path.join(j.files, "-notes.txt")
        with open(text, "w") as f:
            f.write("first line of the notes\nsecond line\n")
        picture = j.make("red dot.png", "-size", "60x40", "xc:#FF0000")
        run, win, (x, y, w, h) = start_with_rows_selected(j, j.files, "list", extra_env={"CUPS_SERVER": cups.socket})
        d = j.display
        # Escape and the close box close the sheet without printing.
        j.menu_command("File", "Files...")
        sheet = wait_window(j, "^Print$")
        j.shot("sheet")
        d.xdo("windowactivate", "--sync", sheet)
        d.key("Escape")
        wait_gone(j, "^Print$")
        j.menu_command("File", "Files...")
        sheet = wait_window(j, "^Print$")
        d.xdo("windowactivate", "--sync", sheet)
        d.key("alt+F4")
        wait_gone(j, "^Print$")
        # The sheet hands files over before it closes: a job would be queued by now.
        check(jobs(cups) == [], "closing the sheet printed nothing: %s" % jobs(cups))
        # Print Job hands both files to lp.
        j.menu_command("File", "Files...")
        sheet = wait_window(j, "^Print$")
        sx, sy, sw, sh = d.geometry(sheet)
        j.click_text("sheet-print-job", "Job", box=(sx, sy + sh // 2, sw, sh // 2))
        wait_gone(j, "^Print$")
        cups.wait_document(2)
        docs = cups.job_documents()
        check(len(docs) == 2, "two jobs: %s" % docs)
        sent = sorted(open(doc, "rb").read() for doc in docs)
        want = sorted(open(p, "rb").read() for p in (text, picture))
        check(sent == want, "each file went to the spooler as it is")
        j.exit_by_menu(run, win)
    finally:
        cups.stop()


def j_print_sheet_close_during_run(j):
    """Three long text files, Print Files..., Print, then Escape on the sheet while the run goes
    on: the file that was printing prints whole, the files after it never reach the printer, the
    sheet closes."""
    cups = Cupsd(j.work)
    try:
        # Long enough that the run is still on its first or second file when Escape arrives, even
        # on a fast machine (the check below takes either).
        lines = 20000
        names = ("a first.txt", "b second.txt", "c third.txt")
        for name in names:
            with open(os.path.join(j.files, name), "w") as f:
                f.write("".join("%s line %d\n" % (name, i) for i in range(1, lines + 1)))
        run, win, (x, y, w, h) = start_with_rows_selected(j, j.files, "list", extra_env={"CUPS_SERVER": cups.socket})
        d = j.display
        j.menu_command("File", "Files...")
        confirm_print_sheet(j)
        wait_window(j, "^Printing$")
        sheet = wait_window(j, "^Print$")
        d.xdo("windowactivate", "--sync", sheet)
        d.key("Escape")
        j.shot("stopping")
        wait_gone(j, "^Print$", timeout=120)
        wait_gone(j, "^Printing$", timeout=60)
        cups.wait_document(1)
        printed = jobs(cups)
        check(1 <= len(printed) < len(names), "the run stopped after the file it was printing: %s" % printed)
        docs = cups.job_documents()
        for i, doc in enumerate(docs):
            text = subprocess.run([PDFTOTEXT, "-layout", doc, "-"], stdout=subprocess.PIPE, text=True).stdout
            check("%s line %d" % (names[i], lines) in text, "%s printed to its end" % names[i])
            check(all(other not in text for other in names if other != names[i]), "job %d holds only %s" % (i, names[i]))
        j.exit_by_menu(run, win)
        check(len(jobs(cups)) == len(printed), "nothing more reached the printer: %s" % jobs(cups))
    finally:
        cups.stop()


COLOURS = ["#FF0000", "#00C000", "#0000FF", "#FFC000", "#FF00FF"]


def j_photo_print_contact_sheet(j):
    """Five pictures, Tools > Photo Print...: the dialog names the 600-dpi Letter queue and the
    preview shows the first picture; Contact Sheet and Print All: one job whose page holds the five
    pictures in a row, in name order."""
    cups = Cupsd(j.work)
    try:
        for i, colour in enumerate(COLOURS):
            j.make("pic%d.png" % i, "-size", "90x120", "xc:" + colour)
        run, win, (x, y, w, h) = start_with_rows_selected(j, j.files, "list", extra_env={"CUPS_SERVER": cups.socket})
        d = j.display
        j.menu_command("Tools", "Photo")
        dialog = wait_window(j, "^Photo Print$")
        dx, dy, dw, dh = d.geometry(dialog)
        text = j.wait_screen_text("photo-print", ["600 dpi", "8.5 x 11.0", "portrait"], box=(dx, dy, dw, dh))
        check("page 1" in text, "the page number shows: %r" % text[:300])
        shot = j.shot("preview")
        check(j.colour_pixels(shot, COLOURS[0]) > 2000, "the preview shows the first picture")
        j.click_text("contact", "Contact", box=(dx, dy, dw, dh))
        deadline = time.time() + 15 * SLOW
        while j.colour_pixels(j.shot("contact-preview"), COLOURS[4]) < 50:
            check(time.time() < deadline, "the contact sheet preview shows the fifth picture")
            time.sleep(0.5)
        j.click_text("print-all", "All", box=(dx, dy, dw, dh))
        cups.wait_document(1)
        wait_gone(j, "^Photo Print$")
        docs = cups.job_documents()
        check(len(docs) == 1, "one job: %s" % docs)
        ppm = os.path.join(j.work, "sheet")
        subprocess.run([PDFTOPPM, "-r", "20", "-singlefile", docs[0], ppm], check=True)
        lefts = []
        for colour in COLOURS:
            rgb = tuple(int(colour[k:k + 2], 16) for k in (1, 3, 5))
            box = colour_box(ppm + ".ppm", rgb)
            check(box, "picture %s on the sheet" % colour)
            lefts.append(box[0])
            check(box[1] < 40, "picture %s in the first row: %s" % (colour, box))
        check(lefts == sorted(lefts) and len(set(lefts)) == 5, "five cells left to right: %s" % lefts)
        j.exit_by_menu(run, win)
    finally:
        cups.stop()


def colour_box(ppm, rgb):
    """Left, top, right, bottom of the pixels near `rgb` in a binary PPM, or None."""
    with open(ppm, "rb") as f:
        data = f.read()
    fields = data.split(maxsplit=4)
    width, height = int(fields[1]), int(fields[2])
    pixels = data[-width * height * 3:]
    xs, ys = [], []
    for yy in range(height):
        for xx in range(width):
            p = pixels[(yy * width + xx) * 3:(yy * width + xx) * 3 + 3]
            if all(abs(p[k] - rgb[k]) < 50 for k in range(3)):
                xs.append(xx)
                ys.append(yy)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


def j_terminate_with_print_preview_open(j):
    """SIGTERM while the hex viewer's print preview is open (the other windows disabled under
    it): the preview and the program close, the settings are saved, and the program ends with
    status 0, as it does without a preview."""
    need_tools(TESSERACT)
    data = os.path.join(j.files, "blob.bin")
    with open(data, "wb") as f:
        f.write(bytes(range(256)) * 8)
    run = Orvix(j, [data], label="preview")
    win = run.wait_ready()
    run.wait_hook(r"^viewer Hex .*blob\.bin$")
    x, y, w, h = j.display.geometry(win)
    time.sleep(1.0 * SLOW)
    j.display.click(x + w // 2, y + h // 2)
    since = len(run.hook_lines())
    titled = len(j.display.windows(r"blob\.bin"))
    j.click_text("menu-edit", "Edit", box=(0, 0, 700, 50))
    run.wait_hook(r"^menu .*Print Preview", since=since)
    j.click_text("entry-preview", "Preview", box=(0, 30, 700, 900))
    wait_for("the print preview did not open", lambda: len(j.display.windows(r"blob\.bin")) > titled)
    j.shot("preview-open")
    started = time.time()
    run.terminate()
    run.wait_exit(timeout=20)
    check(time.time() - started < 20 * SLOW, "the program took %.1f s to end" % (time.time() - started))
    placement(j.settings())


JOURNEYS = {
    "terminate_with_print_preview_open": j_terminate_with_print_preview_open,
    "print_sheet_close_and_print_job": j_print_sheet_close_and_print_job,
    "photo_print_contact_sheet": j_photo_print_contact_sheet,
    "print_files_to_cups": j_print_files_to_cups,
    "print_cursor_from_preview": j_print_cursor_from_preview,
    "print_gif_frame_from_preview": j_print_gif_frame_from_preview,
    "print_sheet_close_during_run": j_print_sheet_close_during_run,
}
