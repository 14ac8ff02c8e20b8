"""Journeys of the file batch tools: Rename Files from the Tools menu over files of the list,
with its undo file loaded back."""

import os
import re
import shutil
import subprocess
import tempfile
import time

from journeys import FIRST_ROW_Y, LIST_X, SLOW, Orvix, check, wait_for, start_with_rows_selected

TOOLS_MENU_X = 225  # the Tools menu's title in the menu bar (client coordinates)
MENU_BAR_Y = 11


def listing(folder):
    """`ls -A` of a folder as bytes names, and each file's content."""
    names = subprocess.run(["/usr/bin/ls", "-A", folder], stdout=subprocess.PIPE, check=True).stdout.splitlines()
    return {n: open(os.path.join(os.fsencode(folder), n), "rb").read() for n in names}


def split_name(name):
    """Base and extension as the dialog splits a name: at its last dot."""
    dot = name.rfind(".")
    return (name, "") if dot < 0 else (name[:dot], name[dot + 1:])


def open_rename_files(j, x, y):
    d = j.display
    d.click(x + TOOLS_MENU_X, y + MENU_BAR_Y)
    j.click_text("tools-menu", "Rename", box=(x + TOOLS_MENU_X - 20, y + 20, 400, 400))
    wait_for("the Rename Files dialog", lambda: d.windows("^Rename Files$"))
    dlg = d.windows("^Rename Files$")[-1]
    d.xdo("windowactivate", "--sync", dlg)
    time.sleep(0.8 * SLOW)
    return dlg


def j_rename_files_and_undo(j):
    """30 files of a folder whose name has a dot (spaces, UTF-8, no extension, a leading dash)
    selected in the list; Tools > Rename Files..., a name mask typed and finished from the code
    menu, Preview, Apply with an undo file: each file has its new name and content. Then Load Undo
    File and Apply: the folder lists as before."""
    folder = os.path.join(j.files, "My.Pictures")
    os.makedirs(folder)
    names = ["photo %02d.jpg" % i for i in range(20)]
    names += ["\u00e9t\u00e9 %d.png" % i for i in range(4)]
    names += ["\u65e5\u672c.txt", "README", "notes", "-dash.txt", "two.dots.tar.gz", "UPPER.JPG"]
    check(len(names) == 30, "30 files")
    for n in names:
        with open(os.path.join(folder, n), "w") as f:
            f.write("content of " + n)
    before = listing(folder)

    run, win, (x, y, w, h) = start_with_rows_selected(j, folder, "list")
    d = j.display
    j.shot("selected")

    dlg = open_rename_files(j, x, y)
    dx, dy, dw, dh = d.geometry(dlg)
    # The name mask: a click into it right of its label, "*-" typed, then the running number from
    # the code menu (the button at the row's right end, its fourth entry).
    label = j.find_text(j.shot("dialog"), "Name", box=(dx, dy, 200, 120))
    check(label is not None, "the name mask's label is not on the screen")
    d.click(label[0] + 150, label[1])
    d.key("ctrl+a")
    d.type("*-")
    d.key("End")
    d.click(dx + dw - 18, label[1])
    time.sleep(0.8 * SLOW)
    j.shot("code-menu")
    for _ in range(4):
        d.key("Down")
    d.key("Return")
    time.sleep(0.5 * SLOW)
    j.click_text("preview", "Preview", box=(dx, dy, dw, dh))
    time.sleep(1.0 * SLOW)
    j.wait_screen_text("previewed", ["ready"], box=(dx, dy, dw, dh))
    d.key("alt+u")  # Create Undo file
    time.sleep(0.3 * SLOW)
    j.click_text("apply", "Apply", box=(dx, dy, dw, dh))
    wait_for("the dialog to close after Apply", lambda: not d.windows("^Rename Files$"))
    j.shot("renamed")

    after = listing(folder)
    check(len(after) == 30, "%d files after the renaming" % len(after))
    numbers = {}
    for old in names:
        base, ext = split_name(old)
        pattern = re.compile(re.escape(base) + r"-(\d\d)" + (re.escape("." + ext) if ext else "") + "$")
        found = [n for n in after if pattern.match(os.fsdecode(n))]
        check(len(found) == 1, "%r became %r" % (old, found))
        numbers[old] = int(pattern.match(os.fsdecode(found[0])).group(1))
        check(after[found[0]] == before[os.fsencode(old)], "%r lost its content" % old)
    check(sorted(numbers.values()) == list(range(30)), "the numbers are %s" % sorted(numbers.values()))
    # The numbers follow the rows' order: names that sort next to each other under any name order
    # (a common start, then a growing number) get consecutive numbers.
    for group in (names[:20], names[20:24]):
        got = [numbers[n] for n in group]
        check(got == list(range(got[0], got[0] + len(group))), "%s got the numbers %s" % (group[0], got))
    undo = os.path.join(j.work, "state", "Kestrane", "Orvella", "OVRenameUndo.dat")
    check(os.path.exists(undo), "no undo file at %s" % undo)
    with open(undo, "rb") as f:
        lines = f.read().split(b"\r\n")
    check(lines[0] == b"30", "the undo file's count line is %r" % lines[0])

    # The undo: Rename Files again, Load Undo File, Apply.
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3)
    dlg = open_rename_files(j, x, y)
    dx, dy, dw, dh = d.geometry(dlg)
    j.click_text("load-undo", "Load", box=(dx, dy, dw, dh))
    time.sleep(1.0 * SLOW)
    j.shot("undo-list")
    j.click_text("apply-undo", "Apply", box=(dx, dy, dw, dh))
    wait_for("the dialog to close after the undo", lambda: not d.windows("^Rename Files$"))
    j.shot("undone")
    check(listing(folder) == before, "after the undo the folder holds %s" % sorted(listing(folder)))
    j.exit_by_menu(run, win)


def open_tool(j, x, y, word, title):
    """Tools > the entry OCR reads as `word`; the dialog titled `title` once it is up."""
    d = j.display
    d.click(x + TOOLS_MENU_X, y + MENU_BAR_Y)
    j.click_text("tools-menu", word, box=(x + TOOLS_MENU_X - 20, y + 20, 400, 400))
    wait_for("the %s window" % title, lambda: d.windows("^%s$" % title))
    win = d.windows("^%s$" % title)[-1]
    d.xdo("windowactivate", "--sync", win)
    time.sleep(0.8 * SLOW)
    return win


def stat_lines(paths):
    return subprocess.run(["/usr/bin/stat", "-c", "%n %y %a"] + paths, stdout=subprocess.PIPE, text=True,
                          check=True).stdout


def j_change_file_properties_and_undo(j):
    """Under a German locale: three files (one read-only) selected, Tools > Change File
    Properties..., a date and time typed, Apply with an undo file: `stat` shows the time `date -d`
    gives and the modes kept. Then Load Undo File and Apply: time (to the nanosecond shown) and
    mode as before."""
    paths = []
    for i, mode in enumerate((0o644, 0o444, 0o600)):
        p = os.path.join(j.files, "file %d.txt" % i)
        with open(p, "w") as f:
            f.write("x" * i)
        subprocess.run(["/usr/bin/touch", "-d", "2011-0%d-0%d 0%d:1%d:2%d.123456700" % (i + 1, i + 2, i, i, i), p],
                       check=True)
        os.chmod(p, mode)
        paths.append(p)
    before = stat_lines(paths)
    run, win, (x, y, w, h) = start_with_rows_selected(j, j.files, "list", extra_env={"LC_ALL": "de_DE.UTF-8", "TZ": "Europe/Berlin"})
    d = j.display
    dlg = open_tool(j, x, y, "Change", "Change File Properties")
    dx, dy, dw, dh = d.geometry(dlg)
    for word, text in (("Date:", "15.03.2024"), ("Time:", "13:45:30")):
        at = j.find_text(j.shot("fields"), word, box=(dx, dy, dw // 2, 200))
        check(at is not None, "%s is not on the screen" % word)
        d.click(at[0] + 120, at[1])
        d.key("ctrl+a")
        d.type(text)
    d.key("alt+u")  # Create Undo file
    time.sleep(0.3 * SLOW)
    j.click_text("apply", "Apply", box=(dx, dy, dw, dh))
    wait_for("the dialog to close after Apply", lambda: not d.windows("^Change File Properties$"))
    want = subprocess.run(["/usr/bin/date", "-d", "2024-03-15 13:45:30", "+%Y-%m-%d %H:%M:%S.000000000 %z"],
                          stdout=subprocess.PIPE, text=True, check=True, env=dict(os.environ, TZ="Europe/Berlin"))
    want = want.stdout.strip()
    got = subprocess.run(["/usr/bin/stat", "-c", "%y %a"] + paths, stdout=subprocess.PIPE, text=True,
                         check=True, env=dict(os.environ, TZ="Europe/Berlin")).stdout.splitlines()
    check(got == [want + " 644", want + " 444", want + " 600"], "after Apply: %s" % got)
    undo = os.path.join(j.work, "state", "Kestrane", "Orvella", "OVPropUndo.dat")
    check(os.path.exists(undo), "no undo file at %s" % undo)

    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3)
    dlg = open_tool(j, x, y, "Change", "Change File Properties")
    dx, dy, dw, dh = d.geometry(dlg)
    j.click_text("load-undo", "Load", box=(dx, dy, dw, dh))
    time.sleep(1.0 * SLOW)
    j.shot("undo-list")
    j.click_text("apply-undo", "Apply", box=(dx, dy, dw, dh))
    wait_for("the dialog to close after the undo", lambda: not d.windows("^Change File Properties$"))
    check(stat_lines(paths) == before, "after the undo: %s, before: %s" % (stat_lines(paths), before))
    j.exit_by_menu(run, win)


def j_organize_by_date(j):
    """Files dated by touch -d selected; Tools > Organize Wizard..., a target folder and the
    year/month/day pattern typed, Next, Test (nothing moves), Organize: each file is in its
    date's folder below the target, its time kept, and gone from where it was."""
    dates = {"a.jpg": "2019-04-07 10:00", "b b.jpg": "2021-12-31 23:30", "c": "2024-02-29 08:00"}
    for name, when in dates.items():
        p = os.path.join(j.files, name)
        with open(p, "w") as f:
            f.write(name)
        subprocess.run(["/usr/bin/touch", "-d", when, p], check=True)
    # A short target path: the rehearsal list's columns cut long paths before their last part.
    target = os.path.join(tempfile.mkdtemp(prefix="orv-", dir="/tmp"), "sorted")
    os.makedirs(target)
    try:
        organize_into(j, dates, target)
    finally:
        shutil.rmtree(os.path.dirname(target), ignore_errors=True)


def organize_into(j, dates, target):
    times = {n: os.stat(os.path.join(j.files, n)).st_mtime_ns for n in dates}
    run, win, (x, y, w, h) = start_with_rows_selected(j, j.files, "list")
    d = j.display
    wiz = open_tool(j, x, y, "Organize", "Organize")
    wx, wy, ww, wh = d.geometry(wiz)
    shot = j.shot("options")
    at = j.find_text(shot, "Target", box=(wx, wy, ww, wh))
    check(at is not None, "the target folder box is not on the screen")
    d.click(at[0] + 60, at[1] + 28)
    d.key("ctrl+a")
    d.type(target)
    at = j.find_text(shot, "Rename", box=(wx, wy, ww, wh))
    check(at is not None, "the pattern box is not on the screen")
    d.click(at[0] + 60, at[1] + 28)
    d.key("ctrl+a")
    d.type("<Year>\\<Month>\\<Day>\\<File Name>")
    j.click_text("new-name", "name", box=(wx, wy, ww, wh))  # the "New name" choice, left empty
    j.click_text("next", "Next", box=(wx, wy, ww, wh))
    time.sleep(1.0 * SLOW)
    d.key("alt+t")  # Test
    j.wait_screen_text("rehearsed", ["sorted"], box=(wx, wy, ww, wh))
    check(sorted(os.listdir(j.files)) == sorted(dates), "the rehearsal moved files: %s" % os.listdir(j.files))
    check(os.listdir(target) == [], "the rehearsal made %s" % os.listdir(target))
    j.click_text("organize", "Organize", box=(wx, wy + wh - 80, ww, 80))
    wait_for("the wizard to close after its run", lambda: not d.windows("^Organize$"))
    for name, when in dates.items():
        yy, mm, dd = (int(v) for v in when.split()[0].split("-"))
        moved = os.path.join(target, str(yy), str(mm), str(dd), name)
        check(os.path.exists(moved), "%s is not at %s" % (name, moved))
        check(os.stat(moved).st_mtime_ns == times[name], "%s lost its time" % name)
        check(not os.path.exists(os.path.join(j.files, name)), "%s is still in its old place" % name)
    j.exit_by_menu(run, win)


JOURNEYS = {
    "rename_files_and_undo": j_rename_files_and_undo,
    "change_file_properties_and_undo": j_change_file_properties_and_undo,
    "organize_by_date": j_organize_by_date,
}
