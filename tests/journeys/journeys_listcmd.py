"""Journeys of the list rows' commands: Open As Text from a row's menu opens a picture file in the
text editor; the editor program and the slideshow program (stand-ins in the program's folder)
get their arguments while the window stays usable; Save File List writes what `ls -1` lists."""

import configparser
import os
import re
import stat
import subprocess
import time

from journeys import (FIRST_ROW_Y, IDENTIFY, LIST_X, SLOW, JourneyFailed, Orvix, check, wait_for)


def program_folder_with(j, stand_ins):
    """A program folder like the real one (links to its files) where `stand_ins` (name: script
    text) take the place of the programs Orvix starts from its folder."""
    real = os.path.dirname(os.path.abspath(j.orvix))
    folder = os.path.join(j.work, "program")
    os.makedirs(folder)
    for name in os.listdir(real):
        if name not in stand_ins:
            os.symlink(os.path.join(real, name), os.path.join(folder, name))
    for name, text in stand_ins.items():
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, stat.S_IRWXU)
    return folder


def recorder(record, wait_for_file=None):
    """A program that writes its arguments to `record`, one a line, then (optionally) keeps
    running until `wait_for_file` exists."""
    text = "#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > '%s.part'\nmv '%s.part' '%s'\n" % (
        record, record, record)
    if wait_for_file:
        text += "while [ ! -e '%s' ]; do sleep 0.1; done\n" % wait_for_file
    return text


def read_lines(path):
    with open(path, errors="surrogateescape") as f:
        return f.read().splitlines()


def j_open_as_text_from_row_menu(j):
    """A right-click on a .jpg row, Open As > Open As Text: the file opens in the text editor,
    not the picture viewer."""
    photo = j.make("photo.jpg", "-size", "80x60", "xc:#336699")
    run = Orvix(j, [j.files], label="openas")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3)
    since = len(run.hook_lines())
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3, button=3)
    line = run.wait_hook(r"^menu .*Open As\|", since=since)
    entries = line[len("menu "):].split("|")
    check("Rotate Right" in entries and "Set as WallPaper" in entries and "Open in TextavoX" in entries,
          "the row menu lacks the list commands: %r" % entries)
    j.shot("row-menu")
    # Open As Resource, then the Open As submenu; in it Default, then Text.
    d.key("Down", "Down", "Right")
    run.wait_hook(r"^menu .*Open As Text\|", since=since)
    j.shot("open-as-submenu")
    d.key("Down", "Return")
    run.wait_hook(r"^viewer Source .*photo\.jpg$", since=since)
    j.shot("opened-as-text")
    check(os.path.getsize(photo) > 0, "the picture file changed")
    run.terminate()
    run.wait_exit()


def j_editor_and_slideshow_by_argv(j):
    """Alt+E hands the selected text file to the editor program by its arguments; View >
    Slideshow starts the slideshow program with its settings file (Count 3, keys 1-3) and the
    window goes on taking commands while the slideshow runs."""
    for name in ("a.txt", "b.txt", "c.txt"):
        with open(os.path.join(j.files, name), "w") as f:
            f.write("text %s\n" % name)
    editor_record = os.path.join(j.work, "editor.args")
    slideshow_record = os.path.join(j.work, "glvss.args")
    release = os.path.join(j.work, "glvss.release")
    folder = program_folder_with(j, {"TextavoX": recorder(editor_record),
                                     "glvss": recorder(slideshow_record, release)})
    run = Orvix(j, [j.files], label="argv", extra_env={"ORVELLA_PROGRAM_DIR": folder})
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3)
    d.key("alt+e")
    wait_for("the editor program was not started", lambda: os.path.exists(editor_record))
    check(read_lines(editor_record) == [os.path.join(j.files, "a.txt")],
          "the editor got %r" % read_lines(editor_record))
    os.remove(editor_record)

    d.key("ctrl+shift+a")  # every row
    j.menu_command("View", "Slideshow")
    wait_for("the slideshow program was not started", lambda: os.path.exists(slideshow_record))
    args = read_lines(slideshow_record)
    check(len(args) == 1 and args[0].endswith("glvss.ini"), "the slideshow program got %r" % args)
    ini = configparser.RawConfigParser()
    ini.read(args[0])
    check(ini.get("Settings", "Count") == "3", "Count is %r" % ini.get("Settings", "Count", fallback=None))
    paths = [ini.get("Settings", str(n)) for n in (1, 2, 3)]
    check(paths == [os.path.join(j.files, n) for n in ("a.txt", "b.txt", "c.txt")], "the slideshow lists %r" % paths)
    j.shot("slideshow-running")
    # The window still takes commands while the slideshow program runs.
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3)
    d.key("alt+e")
    wait_for("the window took no command while the slideshow ran", lambda: os.path.exists(editor_record))
    with open(release, "w"):
        pass
    run.terminate()
    run.wait_exit()


def j_save_file_list_equals_ls(j):
    """The list's background menu, Save File List..., the proposed name taken: the file holds the
    folder's title line and then what `ls -1` lists, one name a line."""
    for name in ("alpha.txt", "beta.txt", "gamma.txt", "with blank.txt", "amp&name.txt"):
        with open(os.path.join(j.files, name), "w") as f:
            f.write(name)
    run = Orvix(j, [j.files], label="savelist")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    since = len(run.hook_lines())
    # The empty space below the rows.
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 300, button=3)
    run.wait_hook(r"^menu .*Save File List", since=since)
    j.click_text("background-menu", "Save", box=(0, 0, 900, 1024))
    # The save dialog proposes the remembered name in the lists folder: take it.
    wait_for("no save dialog", lambda: j.display.windows("Get List File Name"))
    time.sleep(1.0 * SLOW)
    j.shot("save-dialog")
    d.key("Return")
    found = []

    def saved():
        for root, dirs, files in os.walk(j.home):
            if "MyList.txt" in files:
                found.append(os.path.join(root, "MyList.txt"))
                return True
        return False

    wait_for("no list file was written", saved)
    lines = read_lines(found[0])
    ls = subprocess.run(["/bin/ls", "-1"], cwd=j.files, stdout=subprocess.PIPE, text=True,
                        env=dict(os.environ, LC_ALL="C.UTF-8")).stdout.splitlines()
    check(sorted(lines[1:]) == sorted(ls), "the list file holds %r, ls -1 %r" % (lines[1:], ls))
    check(j.files in lines[0] or os.path.basename(j.files) in lines[0], "title line %r" % lines[0])
    run.terminate()
    run.wait_exit()


def mail_handler(j, record):
    """A mail program for mailto links in the journey's own data folder, the desktop's default
    for them; it writes the link it gets to `record`."""
    apps = os.path.join(j.home, ".local", "share", "applications")
    os.makedirs(apps, exist_ok=True)
    script = os.path.join(j.work, "mailer.sh")
    with open(script, "w") as f:
        f.write(recorder(record))
    os.chmod(script, stat.S_IRWXU)
    with open(os.path.join(apps, "journey-mailer.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Mailer\nExec=%s %%u\nMimeType=x-scheme-handler/mailto;\n"
                % script)
    with open(os.path.join(j.config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/mailto=journey-mailer.desktop\n")


def attachments(link):
    """The attached paths of a mailto link, decoded."""
    from urllib.parse import unquote_to_bytes
    query = link.split("?", 1)[1] if "?" in link else ""
    return [unquote_to_bytes(p[len("attach="):]).decode("utf-8", "surrogateescape")
            for p in query.split("&") if p.startswith("attach=")]


def choose_row_menu_entry(j, run, x, y, entry, since):
    """Right-click on the first row and the row menu's `entry` by the keyboard (its place in the
    menu the program reports)."""
    j.display.click(x, y, button=3)
    line = run.wait_hook(r"^menu .*%s" % re.escape(entry), since=since)
    entries = line[len("menu "):].split("|")
    j.display.key(*(["Down"] * (entries.index(entry) + 1)), "Return")


def j_send_files_and_photos_by_mail(j):
    """Send Files via E-mail on three selected rows reaches the desktop's mail program through the
    real xdg-email with one attachment each, blanks and "&" intact; Send Photos at 1024 pixels
    hands over reduced JPEG copies that are still there after the mail program returned."""
    names = ["a b.txt", "c&d.txt", "plain.txt"]
    for name in names:
        with open(os.path.join(j.files, name), "w") as f:
            f.write(name)
    record = os.path.join(j.work, "mailto.args")
    mail_handler(j, record)
    run = Orvix(j, [j.files], label="mail", extra_env={"XDG_CURRENT_DESKTOP": "GNOME"})
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    row = (x + LIST_X - 240, y + FIRST_ROW_Y + 3)
    d.click(*row)
    d.key("ctrl+shift+a")
    choose_row_menu_entry(j, run, row[0], row[1], "Send Files via E-mail...", len(run.hook_lines()))
    wait_for("the mail program got nothing", lambda: os.path.exists(record))
    got = attachments(read_lines(record)[0])
    check(sorted(got) == sorted(os.path.join(j.files, n) for n in names), "attached %r" % got)
    os.remove(record)
    for name in names:
        os.remove(os.path.join(j.files, name))
    big = j.make("big picture.png", "-size", "2000x1500", "plasma:fractal")
    j.make("small.png", "-size", "300x200", "xc:red")
    d.key("F5")  # the list again, with the pictures
    time.sleep(1.5 * SLOW)
    d.click(*row)
    d.key("ctrl+shift+a")
    choose_row_menu_entry(j, run, row[0], row[1], "Send Photos via E-mail...", len(run.hook_lines()))
    # The size question (Resize Options, starting from the original size): 1024 pixels, OK.
    wait_for("the Resize Options dialog", lambda: d.windows("^Resize Options *$"))
    box = d.geometry(d.windows("^Resize Options *$")[0])
    j.click_text("photo-size", "1024", box=box)
    j.click_text("photo-size-ok", "OK", box=box)
    wait_for("the mail program got no photos", lambda: os.path.exists(record))
    copies = attachments(read_lines(record)[0])
    check(len(copies) == 2 and all(c.endswith(".jpg") for c in copies), "attached %r" % copies)
    check(os.path.dirname(copies[0]) != j.files, "the copies are not in a folder of their own")
    for c in copies:
        check(os.path.exists(c), "%s went before the mail program could read it" % c)
        size = subprocess.run(["/usr/bin/identify", "-format", "%w %h", c], stdout=subprocess.PIPE, text=True).stdout
        check(max(int(v) for v in size.split()) <= 1024, "%s is %s" % (c, size))
    check(os.path.getsize(big) > 0, "the picture itself changed")
    run.terminate()
    run.wait_exit()


def j_rotate_moved_search_result(j):
    """F4, a name search through subfolders finds sub/shot.png; the file is moved; the row's
    Rotate Right says the file is missing, OK opens Enter File Path, the new path typed: the
    moved file is turned (60 x 40 becomes 40 x 60)."""
    os.makedirs(os.path.join(j.files, "sub"))
    shot = j.make("sub/shot.png", "-size", "60x40", "xc:teal")
    moved = os.path.join(j.work, "elsewhere", "shot.png")
    run = Orvix(j, [j.files], label="search")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    d.key("F4")
    pane = (x, y + 60, LIST_X - 20, h - 120)
    j.click_text("include-subfolders", "subfolders", box=pane)
    at = j.find_text(j.shot("search-pane"), "name:", box=pane)
    check(at is not None, "the search pane's name field is not on the screen")
    d.click(x + 40, at[1] + 28)  # the field's left part (its drop-down button is under the label's end)
    d.key("ctrl+a")
    d.type("shot.png")
    j.click_text("search", "Search", box=(x, y + 300, LIST_X - 20, 200), last=True)
    # The results: the subfolder (the pane shows folders) and the file below it.
    rows = (x + LIST_X - 280, y + FIRST_ROW_Y - 15, 540, 80)
    j.wait_screen_text("found", ["shot.png"], box=rows)
    at = j.find_text(j.shot("found-row"), "shot.png", box=rows)
    check(at is not None, "the found row is not on the screen")
    os.makedirs(os.path.dirname(moved))
    os.rename(shot, moved)
    d.click(*at)
    since = len(run.hook_lines())
    d.click(*at, button=3)
    run.wait_hook(r"^menu .*Rotate Right\|", since=since)
    j.click_text("row-menu", "Right", box=(x, y, w, h))
    wait_for("the missing-file message", lambda: d.windows("^Orvix$"))
    j.shot("missing-file")
    d.key("Return")
    wait_for("the Enter File Path dialog", lambda: d.windows("^Enter File Path$"))
    time.sleep(0.5 * SLOW)
    d.type(moved)
    j.shot("enter-file-path")
    d.key("Return")
    wait_for("the moved file to be turned", lambda: subprocess.run(
        [IDENTIFY, "-format", "%wx%h", moved], stdout=subprocess.PIPE, text=True).stdout == "40x60")
    check(not os.path.exists(shot), "a file came back at the old place")
    run.terminate()
    run.wait_exit()


JOURNEYS = {
    "open_as_text_from_row_menu": j_open_as_text_from_row_menu,
    "editor_and_slideshow_by_argv": j_editor_and_slideshow_by_argv,
    "save_file_list_equals_ls": j_save_file_list_equals_ls,
    "send_files_and_photos_by_mail": j_send_files_and_photos_by_mail,
    "rotate_moved_search_result": j_rotate_moved_search_result,
}
