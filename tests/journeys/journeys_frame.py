"""Journeys of the main frame as a user meets it: where the window comes back, the folder the
list shows at a start, a start beside other instances and their temporary folders, and a list
that stays still under the pointer while the first viewer opens."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

INOTIFYWAIT = "/usr/bin/inotifywait"

from journeys import (ADDRESS_Y, CONVERT, FIRST_ROW_Y, LIST_X, OCR_ENV, SCREEN, SLOW, JourneyFailed, Orvix, check,
                      placement)

COMPARE = "/usr/bin/compare"
TESSERACT = "/usr/bin/tesseract"


def started(j, args=(), label="run", standalone=False):
    """A run, the seconds it took to reach the end of its start-up ("ready": the first window is
    shown), and its window."""
    t0 = time.time()
    run = Orvix(j, args, label=label)
    deadline = t0 + 90 * SLOW
    while "ready" not in run.hook_lines():
        check(run.proc.poll() is None, "%s ended early with status %s" % (label, run.proc.returncode))
        check(time.time() < deadline, "%s: not ready within 90 s" % label)
        time.sleep(0.02)
    took = time.time() - t0
    run.wait_ready()
    return run, took, own_window(j, run)


def own_window(j, run):
    """The main window of this run (other instances may show theirs)."""
    deadline = time.time() + 30 * SLOW
    while time.time() < deadline:
        wins = j.display.xdo("search", "--onlyvisible", "--pid", str(run.proc.pid), "--name", "^Orvella$").split()
        if wins:
            return wins[-1]
        time.sleep(0.2)
    raise JourneyFailed("%s: no window of its own" % run.label)


def temp_folders(j):
    return {n for n in os.listdir(j.runtime)
            if n.startswith("Orvix-") and os.path.isdir(os.path.join(j.runtime, n))}


def count_entries(folder):
    n = 0
    for _, dirs, files in os.walk(folder):
        n += len(dirs) + len(files)
    return n


def screen_text(j, name, box, scale=3):
    """The text OCR reads in a box (x, y, w, h) of a screenshot of the whole screen."""
    shot = os.path.join(j.work, name + ".png")
    j.display.screenshot(shot)
    big = os.path.join(j.work, name + "-box.png")
    x, y, w, h = box
    subprocess.run([CONVERT, shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-colorspace", "Gray",
                    "-resize", "%d%%" % (scale * 100), big], check=True)
    r = subprocess.run([TESSERACT, big, "-", "--psm", "6"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                       text=True, env=OCR_ENV)
    return " ".join(r.stdout.split())


def show_folder(j, win, folder):
    """Types a folder into list 1's address box, as a user browses to it."""
    d = j.display
    x, y, _, _ = d.geometry(win)
    d.click(x + LIST_X, y + ADDRESS_Y)
    d.key("ctrl+a")
    d.type(folder)
    d.key("Return")
    time.sleep(1.5 * SLOW)


# ---- the journeys ----

def j_start_beside_live_instance(j):
    """Another instance runs with 100,000 entries in its temporary folder: a start never opens
    them (inotify watches them) and leaves them; the folder of an instance that was killed goes."""
    j.write_settings("[Options]\nOne Instance=int:0\n")

    live = Orvix(j, label="live")
    live.wait_ready()
    folders = temp_folders(j)
    check(len(folders) == 1, "one running instance, temporary folders %s" % sorted(folders))
    live_folder = os.path.join(j.runtime, folders.pop())
    # The entries are made aside and moved into the live folder and out again between starts,
    # so that starts with and without them take turns on the same machine load.
    aside = os.path.join(j.work, "Orvix90")
    for i in range(100):
        sub = os.path.join(aside, "big.zip", "part%03d" % i)
        os.makedirs(sub)
        for k in range(999):
            # Partial extractions as a live extraction leaves them, two days old.
            path = os.path.join(sub, "entry%04d.orvpart" % k)
            open(path, "w").close()
            os.utime(path, (time.time() - 2 * 86400,) * 2)
    inside = os.path.join(live_folder, "Orvix90")
    times = {False: [], True: []}
    for n in range(4):
        full = n % 2 == 1
        watch = None
        if full:
            os.rename(aside, inside)
            # Every folder of the live instance's entries is watched: a start that walks them
            # opens them.
            events = os.path.join(j.work, "opened-%d.txt" % n)
            watch = subprocess.Popen([INOTIFYWAIT, "-m", "-r", "-e", "open,access", "--format", "%w%f %e", "-o",
                                      events, inside], stderr=subprocess.PIPE, text=True)
            for line in watch.stderr:
                if "Watches established" in line:
                    break
        run, took, win = started(j, label="start-%d" % n)
        j.exit_by_menu(run, win)
        times[full].append(took)
        if full:
            watch.terminate()
            watch.wait()
            with open(events) as f:
                opened = f.read().split("\n")
            opened = [e for e in opened if e]
            check(not opened, "the start opened the live instance's entries: %s" % opened[:5])
            entries = count_entries(live_folder)
            check(entries >= 100000, "the live instance's temporary folder holds %d entries" % entries)
            os.rename(inside, aside)
    # Start times are only reported (speed is measured in bench/, not asserted here).
    print("start without the entries %.2f s, beside them %.2f s" % (min(times[False]), min(times[True])))
    os.rename(aside, inside)
    entries = count_entries(live_folder)

    # An instance killed outright leaves its folder; the next start removes it once it is up.
    killed = Orvix(j, label="killed")
    killed.wait_ready()
    killed_folder = (temp_folders(j) - {os.path.basename(live_folder)}).pop()
    killed.proc.send_signal(signal.SIGKILL)
    killed.proc.wait()
    run, _, win = started(j, label="after-kill")
    deadline = time.time() + 30 * SLOW
    while os.path.exists(os.path.join(j.runtime, killed_folder)) and time.time() < deadline:
        time.sleep(0.2)
    check(not os.path.exists(os.path.join(j.runtime, killed_folder)), "the killed instance's folder stayed")
    check(count_entries(live_folder) == entries, "the live instance's temporary folder was changed")
    j.exit_by_menu(run, win)
    live.terminate()
    live.wait_exit()
    check(not os.path.exists(live_folder), "the live instance's folder stayed after its own end")


def j_bad_placements(j):
    """Saved placements that no screen can show: the window comes up whole on the screen."""
    rows = [
        ("off every screen", "0,1,-1,-1,-1,-1,30000,20000,30900,20700"),
        ("one pixel", "0,1,-1,-1,-1,-1,100,100,101,101"),
        ("larger than any screen", "0,1,-1,-1,-1,-1,0,0,100000,100000"),
    ]
    for name, text in rows:
        j.write_settings("[Frame]\nWindow Placement=str:%s\n" % text)
        run, _, win = started(j, label=name.replace(" ", "-"))
        x, y, w, h = j.display.geometry(win)
        check(0 <= x and 0 <= y and x + w <= SCREEN[0] and y + h <= SCREEN[1],
              "%s: window at %s, off the screen" % (name, (x, y, w, h)))
        check(w >= 400 and h >= 300, "%s: a %dx%d window" % (name, w, h))
        j.exit_by_menu(run, win)
        p = placement(j.settings())
        check(p[8] - p[6] >= 400 and p[9] - p[7] >= 300, "%s: saved %s" % (name, p))


def j_last_folder_restored(j):
    """The folder the list showed comes back at the next start; when it is gone, its nearest
    parent shows and the status bar says so."""
    album = os.path.join(j.files, "album", "summer")
    os.makedirs(album)
    j.make("album/summer/beach.png", "-size", "40x30", "xc:yellow")
    run, _, win = started(j, label="browse")
    show_folder(j, win, album)
    j.exit_by_menu(run, win)
    check(j.settings().get("Frame", {}).get("Last Folder") == album, "the last folder was not saved")
    # Started again and closed at once: the list showed the same folder, so it is saved again.
    run, _, win = started(j, label="restored")
    j.shot("restored")
    j.exit_by_menu(run, win)
    check(j.settings().get("Frame", {}).get("Last Folder") == album, "the last folder did not come back")
    # The folder went away: its parent shows, with a word why.
    os.remove(os.path.join(album, "beach.png"))
    os.rmdir(album)
    run, _, win = started(j, label="gone")
    x, y, w, h = j.display.geometry(win)
    text = screen_text(j, "gone-status", (x, y + h - 26, w // 2, 26))
    check("no longer there" in text.lower(), "the status bar read %r" % text)
    j.exit_by_menu(run, win)
    check(j.settings().get("Frame", {}).get("Last Folder") == os.path.dirname(album), "the parent was not shown")


def j_first_viewer_keeps_rows(j):
    """Opening the first viewer leaves the panes where they are: the row under the pointer
    stays the row under the pointer."""
    for i in range(8):
        j.make("p%d.png" % i, "-size", "40x30", "xc:rgb(%d,90,160)" % (30 * i))
    run, _, win = started(j, label="open")
    show_folder(j, win, j.files)
    d = j.display
    x, y, w, h = d.geometry(win)
    before = os.path.join(j.work, "before.png")
    after = os.path.join(j.work, "after.png")
    # List 1's toolbar and address box: any row added above the panes moves them down. (The tree
    # beside it follows the list into a folder whose neighbours other runs change meanwhile.)
    box = "%dx%d+%d+%d" % (330, ADDRESS_Y - 95, x + LIST_X - 40, y + 108)
    d.click(x + LIST_X - 30, y + 226 + 21)
    # The tree pane settles first (it follows the list to its folder, and the buttons of the
    # folders it shows come a moment later).
    deadline = time.time() + 15 * SLOW
    last = None
    while time.time() < deadline:
        d.screenshot(before)
        strip = os.path.join(j.work, "settle.png")
        subprocess.run([CONVERT, before, "-crop", box, "+repage", strip], check=True)
        if last and subprocess.run([COMPARE, "-metric", "AE", strip, last, "null:"], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL).returncode == 0:
            break
        last = os.path.join(j.work, "settle-last.png")
        os.replace(strip, last)
        time.sleep(0.5)
    d.key("Return")
    deadline = time.time() + 30 * SLOW
    while not d.windows("p1.png") and time.time() < deadline:
        time.sleep(0.2)
    time.sleep(1.0 * SLOW)
    d.screenshot(after)
    j.shot("viewer-open")
    crop = []
    for shot in (before, after):
        out = shot.replace(".png", "-strip.png")
        subprocess.run([CONVERT, shot, "-crop", box, "+repage", out], check=True)
        crop.append(out)
    r = subprocess.run([COMPARE, "-metric", "AE", "-fuzz", "8%", crop[0], crop[1], "null:"],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    changed = int(float(r.stderr.split()[0])) if r.stderr.strip() else -1
    check(0 <= changed <= 200, "the panes moved when the viewer opened (%d pixels changed)" % changed)
    j.exit_by_menu(run, win)


def j_tree_follows_list(j):
    """Wherever list 1 goes (a typed address, a folder row opened, Back, Up), the folder tree
    selects that folder and shows it."""
    # A short path of its own: the tree indents each level, and under a long checkout path the
    # folder names would run past the pane's edge. Its name comes first in /tmp, so that the
    # folders other runs make there meanwhile are listed below it and never push the selected
    # folder out of view.
    base = tempfile.mkdtemp(prefix="0-follow-", dir="/tmp")
    try:
        follow_in(j, base)
    finally:
        shutil.rmtree(base, ignore_errors=True)


def follow_in(j, base):
    chart = os.path.join(base, "chart")
    top = os.path.join(chart, "atlas")
    os.makedirs(os.path.join(top, "harbour"))
    subprocess.run([CONVERT, "-size", "40x30", "xc:teal", os.path.join(top, "harbour", "map.png")], check=True)
    run, _, win = started(j, label="follow")
    d = j.display
    x, y, w, h = d.geometry(win)

    def tree_follows(action, folder, word):
        since = len(run.hook_lines())
        action()
        run.wait_hook(r"^tree %s$" % re.escape(folder), since=since)
        # The selected folder is in view in the tree pane (left of list 1): its highlighted name.
        shot = j.shot("tree-" + word)
        # (Down to the status bar: the tree scrolls a folder into view at its bottom row.)
        area = (x, y + 40, LIST_X - 70, h - 66)
        # The selected row: the rows where the selection colour covers a name's width (the blue
        # folder icons cover less).
        out = subprocess.run([CONVERT, shot, "-crop", "%dx%d+%d+%d" % (area[2], area[3], area[0], area[1]), "+repage",
                              "-fuzz", "8%", "-fill", "black", "+opaque", "srgb(53,132,228)", "-fill", "white",
                              "-opaque", "srgb(53,132,228)", "-colorspace", "Gray", "-scale", "1x%d!" % area[3],
                              "txt:-"], stdout=subprocess.PIPE, text=True, check=True).stdout
        rows = [int(m.group(1)) for m in re.finditer(r"^0,(\d+): \(([\d.]+)", out, re.M) if float(m.group(2)) > 20]
        check(rows, "no selected folder in view in the tree pane")
        # A row the tree scrolled to its bottom edge can stand half in view: its name is read only
        # when the whole highlight is there (the hook line above says which folder it selected).
        if rows[-1] - rows[0] + 1 < 16:
            return
        # Only the highlight's own columns are read: the tree's dotted lines and the folder icon
        # to its left read as letters.
        band = (area[0], area[1] + rows[0], area[2], rows[-1] - rows[0] + 1)
        out = subprocess.run([CONVERT, shot, "-crop", "%dx%d+%d+%d" % (band[2], band[3], band[0], band[1]), "+repage",
                              "-fuzz", "8%", "-fill", "black", "+opaque", "srgb(53,132,228)", "-fill", "white",
                              "-opaque", "srgb(53,132,228)", "-colorspace", "Gray", "-scale", "%dx1!" % band[2],
                              "txt:-"], stdout=subprocess.PIPE, text=True, check=True).stdout
        cols = [int(m.group(1)) for m in re.finditer(r"^(\d+),0: \(([\d.]+)", out, re.M) if float(m.group(2)) > 100]
        check(cols, "no selected folder in view in the tree pane")
        # The name's last letter can touch the highlight's edge: a margin of the highlight's
        # colour keeps the reader from dropping it; a second scale is read when the first misses.
        big = shot + ".selected.png"
        reads = []
        for scale in ("400%", "300%"):
            subprocess.run([CONVERT, shot, "-crop",
                            "%dx%d+%d+%d" % (cols[-1] - cols[0] + 1, band[3], band[0] + cols[0], band[1]), "+repage",
                            "-bordercolor", "srgb(53,132,228)", "-border", "8", "-colorspace", "Gray", "-negate",
                            "-resize", scale, big], check=True)
            text = subprocess.run([TESSERACT, big, "-", "--psm", "7"], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, env=OCR_ENV, timeout=60).stdout.strip().lower()
            reads.append(text)
            if word in text:
                break
        check(word in reads[-1], "the tree's selected folder reads %r, not %r" % (reads, word))

    tree_follows(lambda: show_folder(j, win, top), top, "atlas")
    # The list's only row, the folder harbour, opened by a double click.
    tree_follows(lambda: d.click(x + LIST_X - 30, y + FIRST_ROW_Y, double=True), os.path.join(top, "harbour"),
                 "harbour")
    # The list toolbar's Back and Up buttons, above the address box.
    tree_follows(lambda: d.click(x + LIST_X - 4, y + ADDRESS_Y - 37), top, "atlas")
    tree_follows(lambda: d.click(x + LIST_X + 42, y + ADDRESS_Y - 37), chart, "chart")
    j.exit_by_menu(run, win)


def j_first_html_open(j):
    """The first HTML file opened in a run loads the web engine, which takes seconds: the status
    bar says "Opening g.html…" before the window is there, the page comes after, and the menu
    bar keeps its Edit menu throughout (the toolkit's warnings fail the journey on their own)."""
    with open(os.path.join(j.files, "g.html"), "w") as t:
        t.write("<html><body><h1>Lighthouse</h1><p>A page.</p></body></html>\n")
    run, _, win = started(j, [j.files], label="html")
    d = j.display
    x, y, w, h = d.geometry(win)
    d.xdo("mousemove", str(x + 50), str(y + FIRST_ROW_Y))
    time.sleep(0.3 * SLOW)
    d.xdo("click", "--repeat", "2", "--delay", "80", "1")
    # Screenshots as fast as they come until the viewer is up; OCR reads them afterwards.
    shots = []
    deadline = time.time() + 60 * SLOW
    while not any(line.startswith("viewer HTML") for line in run.hook_lines()):
        check(time.time() < deadline, "no HTML viewer within 60 s")
        shots.append(j.shot("opening"))
    status = (x, y + h - 26, w // 2, 26)
    # (OCR may read the dot of "g.html" as ".-".)
    said = []
    for shot in shots[:6]:
        said.append(j.screen_text(shot, status))
        if re.search(r"opening g\W*html", said[-1]):
            break
    else:
        raise JourneyFailed("the status bar did not say what opens: %r" % said)
    # The page, drawn by the web engine in the lower pane (the source is in the upper one).
    page = (x + LIST_X + 260, y + h // 2 + 40, w - LIST_X - 280, h // 2 - 80)
    j.wait_screen_text("page", ["lighthouse"], box=page, timeout=60)
    shot = j.shot("page")
    check("edit" in j.screen_text(shot, (0, 0, 700, 50)), "the Edit menu is not on the menu bar")
    run.terminate()
    run.wait_exit()


JOURNEYS = {
    "start_beside_live_instance": j_start_beside_live_instance,
    "bad_placements": j_bad_placements,
    "last_folder_restored": j_last_folder_restored,
    "first_viewer_keeps_rows": j_first_viewer_keeps_rows,
    "tree_follows_list": j_tree_follows_list,
    "first_html_open": j_first_html_open,
}
