"""Journeys of damaged archives and the archive view's keys: a damaged entry opened by
double-click says which entry and why, a damaged archive says so before it shows its bytes, and
Ctrl+A selects every entry (Send Files via E-mail then hands them all to the mail program)."""

import os
import random
import stat
import subprocess
import time
import zipfile

from journeys import FIRST_ROW_Y, LIST_X, SLOW, ZIP, JourneyFailed, Orvix, check, need_tools, wait_for
from journeys_archives import ARJ, UNZIP_ITEM_Y, files_below, run_tools_dialog


def find_on_screen(j, what, word, timeout=20):
    """The screen point where OCR reads `word`, once it is there."""
    deadline = time.time() + timeout * SLOW
    readings = 0
    while True:
        at = j.find_text(j.shot(what), word)
        readings += 1
        if at:
            return at
        if time.time() >= deadline and readings >= 2:
            raise JourneyFailed("%s: %r is not on the screen" % (what, word))
        time.sleep(0.5)


def j_damaged_zip_entry_says_why(j):
    """A ZIP made by zip whose second entry's compressed data is damaged: double-clicking that
    entry in the archive view opens nothing and a message names the entry and the reason."""
    need_tools(ZIP)
    src = os.path.join(j.work, "src")
    os.makedirs(src)
    with open(os.path.join(src, "good.txt"), "w") as f:
        f.write("a sound entry\n" * 50)
    with open(os.path.join(src, "broken.txt"), "w") as f:
        f.write("".join("line %d of the damaged entry\n" % i for i in range(2000)))
    archive = os.path.join(j.files, "pack.zip")
    subprocess.run([ZIP, "-q", archive, "good.txt", "broken.txt"], cwd=src, check=True)
    with zipfile.ZipFile(archive) as z:
        info = z.getinfo("broken.txt")
    check(info.compress_type == zipfile.ZIP_DEFLATED, "broken.txt is not deflated")
    with open(archive, "r+b") as f:
        f.seek(info.header_offset + 26)
        name_len, extra_len = int.from_bytes(f.read(2), "little"), int.from_bytes(f.read(2), "little")
        # The first deflate block of the entry made one of the reserved type.
        f.seek(info.header_offset + 30 + name_len + extra_len)
        f.write(b"\x07")
    r = subprocess.run(["/usr/bin/unzip", "-tq", archive], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    check(r.returncode != 0, "unzip reads the damaged archive as sound")

    run = Orvix(j, [archive], label="damaged")
    run.wait_ready()
    run.wait_hook(r"^viewer Archive .*pack\.zip$")
    time.sleep(1.0 * SLOW)
    at = find_on_screen(j, "archive-view", "broken.txt")
    since = len(run.hook_lines())
    j.display.click(at[0], at[1], double=True)
    # The message box over the main window, with zlib's reason.
    wait_for("no message about the damaged entry", lambda: j.display.windows("^Orvix$"))
    time.sleep(1.0 * SLOW)
    text = j.wait_screen_text("message", ["unzip error", "broken.txt", "zlib error", "data error"])
    check("good.txt:" not in text, "the message names another entry: %r" % text)
    check(not any(l.startswith("viewer ") and "broken" in l for l in run.hook_lines()[since:]),
          "a viewer opened the damaged entry")
    j.display.xdo("windowactivate", "--sync", j.display.windows("^Orvix$")[0])
    j.display.key("Return")
    wait_for("the message stays", lambda: not j.display.windows("^Orvix$"))
    run.terminate()
    run.wait_exit()


def j_archive_view_ctrl_a(j):
    """A row of the archive view clicked, then Ctrl+A: every entry is selected, and Send Files via
    E-mail from the row's context menu attaches all three (a stand-in xdg-email notes them)."""
    need_tools(ZIP)
    bin_dir = os.path.join(j.work, "bin")
    os.makedirs(bin_dir)
    record = os.path.join(j.work, "xdg-email.args")
    stand_in = os.path.join(bin_dir, "xdg-email")
    with open(stand_in, "w") as f:
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > %s.tmp\nmv %s.tmp %s\n"
                % (record, record, record))
    os.chmod(stand_in, stat.S_IRWXU)
    src = os.path.join(j.work, "src")
    os.makedirs(src)
    names = ["alpha.txt", "beta.txt", "gamma.txt"]
    for n in names:
        with open(os.path.join(src, n), "w") as f:
            f.write("the entry %s\n" % n)
    archive = os.path.join(j.files, "three.zip")
    subprocess.run([ZIP, "-q", archive] + names, cwd=src, check=True)

    run = Orvix(j, [archive], label="ctrla",
                extra_env={"PATH": bin_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin")})
    run.wait_ready()
    run.wait_hook(r"^viewer Archive .*three\.zip$")
    time.sleep(1.0 * SLOW)
    at = find_on_screen(j, "archive-view", "beta.txt")
    j.display.click(*at)
    j.display.key("ctrl+a")
    time.sleep(0.5 * SLOW)
    j.shot("all-selected")
    # The context menu of the selected rows.
    j.display.click(at[0], at[1], button=3)
    j.click_text("context-menu", "Send")
    wait_for("xdg-email was not called", lambda: os.path.exists(record))
    with open(record) as f:
        args = f.read().splitlines()
    attached = sorted(os.path.basename(a) for a in args if a != "--attach")
    check(attached == names, "xdg-email got %r" % args)
    run.terminate()
    run.wait_exit()


def j_damaged_archives_say_so(j):
    """A ZIP cut before its central directory and a RAR cut in its first header, each given to the
    program: a box says the archive file is damaged, and the file opens in the hex viewer."""
    need_tools(ZIP)
    src = os.path.join(j.work, "src")
    os.makedirs(src)
    with open(os.path.join(src, "a.txt"), "w") as f:
        f.write("an entry of the archive\n" * 100)
    whole = os.path.join(j.work, "whole.zip")
    subprocess.run([ZIP, "-q", whole, "a.txt"], cwd=src, check=True)
    with open(whole, "rb") as f:
        data = f.read()
    cut_zip = os.path.join(j.files, "cut.zip")
    with open(cut_zip, "wb") as f:
        f.write(data[:data.index(b"PK\x01\x02")])
    rar_fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "rar", "rar4-basic.rar")
    with open(rar_fixture, "rb") as f:
        rar = f.read()
    cut_rar = os.path.join(j.files, "cut.rar")
    with open(cut_rar, "wb") as f:
        f.write(rar[:30])
    for n, path in enumerate((cut_zip, cut_rar)):
        name = os.path.basename(path)
        run = Orvix(j, [path], label="damaged%d" % n)
        run.wait_ready()
        box = wait_for("no box about %s" % name, lambda: j.display.windows("^%s$" % name.replace(".", "[.]")))
        time.sleep(1.0 * SLOW)
        j.wait_screen_text("box-" + name, ["archive file is damaged"])
        j.display.xdo("windowactivate", "--sync", box[0])
        j.display.key("Return")
        run.wait_hook(r"^viewer Hex .*%s$" % name.replace(".", r"\."))
        run.terminate()
        run.wait_exit()


def j_cut_arj_says_it_ends_early(j):
    """An ARJ archive made by arj and cut inside its last entry. Opened, the archive view lists the
    two entries before the cut and a box says that the archive ends early. Selected in the file
    list, Tools > Unzip..., Extract: those two files land beside it, byte for byte, and the run's
    message says that the archive ends early instead of closing as a success."""
    need_tools(ARJ)
    src = os.path.join(j.work, "src")
    os.makedirs(src)
    texts = {"first.txt": "the first entry\n" * 40, "second.txt": "the second entry\n" * 40}
    for name, text in texts.items():
        with open(os.path.join(src, name), "w") as f:
            f.write(text)
    with open(os.path.join(src, "third.bin"), "wb") as f:
        f.write(random.Random(5).randbytes(60000))  # stored as it is: the cut falls inside it
    whole = os.path.join(j.work, "whole.arj")
    subprocess.run([ARJ, "a", "-y", whole, "first.txt", "second.txt", "third.bin"], cwd=src, check=True,
                   stdout=subprocess.DEVNULL)
    with open(whole, "rb") as f:
        data = f.read()
    archive = os.path.join(j.files, "cut.arj")
    with open(archive, "wb") as f:
        f.write(data[:len(data) * 6 // 10])

    run = Orvix(j, [archive], label="view")
    run.wait_ready()
    box = wait_for("no box about the cut archive", lambda: j.display.windows("^Orvix$"))
    time.sleep(1.0 * SLOW)
    j.wait_screen_text("box", ["ends early", "2 entries"])
    j.display.xdo("windowactivate", "--sync", box[0])
    j.display.key("Return")
    run.wait_hook(r"^viewer Archive .*cut\.arj$")
    time.sleep(1.0 * SLOW)
    find_on_screen(j, "archive-view", "first.txt")
    find_on_screen(j, "archive-view", "second.txt")
    run.terminate()
    run.wait_exit()

    run = Orvix(j, [j.files], label="list")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    time.sleep(1.0 * SLOW)
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3)  # the folder's one row
    time.sleep(0.5 * SLOW)
    run_tools_dialog(j, x, y, UNZIP_ITEM_Y, "UnZip Files")
    wait_for("the extracted files", lambda: set(texts) <= files_below(j.files))
    wait_for("no message after the run", lambda: len(d.windows("^UnZip Files$")) >= 2)
    time.sleep(1.0 * SLOW)
    j.wait_screen_text("unzip-message", ["unzip error", "cut.arj", "ends early", "2 of 2 extracted"])
    for name, text in texts.items():
        with open(os.path.join(j.files, name)) as f:
            check(f.read() == text, "%s differs from what was packed" % name)
    check(not os.path.exists(os.path.join(j.files, "third.bin")), "the cut entry was written")
    d.xdo("windowactivate", "--sync", d.windows("^UnZip Files$")[-1])
    d.key("Return")
    run.terminate()
    run.wait_exit()


JOURNEYS = {
    "damaged_zip_entry_says_why": j_damaged_zip_entry_says_why,
    "archive_view_ctrl_a": j_archive_view_ctrl_a,
    "damaged_archives_say_so": j_damaged_archives_say_so,
    "cut_arj_says_it_ends_early": j_cut_arj_says_it_ends_early,
}
