"""Journeys of the viewers' file commands: Send via E-mail hands the file to the desktop's mail
program, Update ZIP writes an edited archive entry back into its ZIP, Check Spelling changes a
misspelt word to the dictionary's suggestion."""

import os
import shutil
import stat
import subprocess
import time

from journeys import (CONVERT, FIRST_ROW_Y, LIST_X, SLOW, ZIP, JourneyFailed, Orvix, check, wait_for, need_tools)

UNZIP = "/usr/bin/unzip"
ZIPINFO = "/usr/bin/zipinfo"


def focus_editor(j, run, win):
    """A click into the middle of the active viewer (right of the panes)."""
    x, y, w, h = j.display.geometry(win)
    j.display.click(x + w - 250, y + h // 2)


def j_editor_send_mail(j):
    """Edit > Send via E-mail in the editor: the desktop's mail program (a stand-in xdg-email in
    the program's PATH) is called with the file as its attachment."""
    bin_dir = os.path.join(j.work, "bin")
    os.makedirs(bin_dir)
    record = os.path.join(j.work, "xdg-email.args")
    stand_in = os.path.join(bin_dir, "xdg-email")
    with open(stand_in, "w") as f:
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > %s.tmp\nmv %s.tmp %s\n"
                % (record, record, record))
    os.chmod(stand_in, stat.S_IRWXU)
    text = os.path.join(j.files, "letter.txt")
    with open(text, "w") as f:
        f.write("Dear reader,\nthe attachment.\n")
    run = Orvix(j, [text], label="mail", extra_env={"PATH": bin_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin")})
    win = run.wait_ready()
    run.wait_hook(r"^viewer Source .*letter\.txt$")
    focus_editor(j, run, win)
    # Edit > Send via E-mail.
    j.menu_command("Edit", "Send")
    wait_for("xdg-email was not called", lambda: os.path.exists(record))
    with open(record) as f:
        args = f.read().splitlines()
    check(args == ["--attach", text], "xdg-email got %r" % args)
    run.terminate()
    run.wait_exit()


def j_editor_update_zip(j):
    """An entry of a ZIP made by zip, opened from the archive view in the editor, edited, and
    Edit > Update ZIP: unzip reads the new text, the other entries are byte-identical."""
    need_tools(UNZIP, ZIPINFO)
    src = os.path.join(j.files, "src")
    os.makedirs(src)
    with open(os.path.join(src, "notes.txt"), "w") as f:
        f.write("first line\n")
    subprocess.run([CONVERT, "-size", "64x64", "plasma:fractal", os.path.join(src, "picture.png")], check=True)
    with open(os.path.join(src, "readme.txt"), "w") as f:
        f.write("read me\n" * 200)
    archive = os.path.join(j.files, "pack.zip")
    subprocess.run([ZIP, "-q", archive, "notes.txt", "picture.png", "readme.txt"], cwd=src, check=True)

    def entry(name):
        return subprocess.run([UNZIP, "-p", archive, name], stdout=subprocess.PIPE).stdout

    def details(name):
        # Size, compressed size, method and date of an entry as zipinfo lists them.
        return subprocess.run([ZIPINFO, "-l", archive, name], stdout=subprocess.PIPE, text=True).stdout.strip()

    others = {n: (entry(n), details(n)) for n in ("picture.png", "readme.txt")}
    run = Orvix(j, [archive], label="zip")
    win = run.wait_ready()
    run.wait_hook(r"^viewer Archive .*pack\.zip$")
    # The archive view lists notes.txt first; it opens with Return.
    x, y, w, h = j.display.geometry(win)
    since = len(run.hook_lines())
    focus_editor(j, run, win)
    j.display.key("Home", "Return")
    run.wait_hook(r"^viewer Source .*notes\.txt$", since=since)
    focus_editor(j, run, win)
    j.display.key("ctrl+End")
    j.display.type("second line")
    j.display.key("Return")
    j.menu_command("Edit", "ZIP")
    wait_for("the archive was not updated", lambda: b"second line" in entry("notes.txt"))
    time.sleep(1.0 * SLOW)
    j.shot("updated")
    j.display.key("Return")  # the report of the update
    check(entry("notes.txt") == b"first line\nsecond line\n", "unzip reads %r" % entry("notes.txt"))
    for name, (data, line) in others.items():
        check(entry(name) == data, "%s changed" % name)
        check(details(name) == line, "%s is listed as %r, was %r" % (name, details(name), line))
    r = subprocess.run([UNZIP, "-tq", archive], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    check(r.returncode == 0, "unzip -t: %s" % r.stdout)
    run.terminate()
    run.wait_exit()


def j_editor_spell_check(j):
    """Edit > Check Spelling in the editor: the dialog names the misspelt word, Replace puts the
    dictionary's first suggestion in its place, the end of the check is said, and Ctrl+S saves
    the mended text."""
    need_tools("/usr/share/hunspell/en_US.dic")
    text = os.path.join(j.files, "words.txt")
    with open(text, "w") as f:
        f.write("A wrold of words.\nsecond line\n")
    run = Orvix(j, [text], label="spell")
    win = run.wait_ready()
    run.wait_hook(r"^viewer Source .*words\.txt$")
    focus_editor(j, run, win)
    # The check runs from the caret on.
    j.display.key("ctrl+Home")
    # Edit > Check Spelling: the pointer rests on the entry before the click (a click that comes
    # with the pointer's first move onto an entry of a just-opened menu can be lost).
    j.click_text("menu-edit", "Edit", box=(0, 0, 700, 50))
    deadline = time.time() + 20 * SLOW
    at = None
    while not at and time.time() < deadline:
        at = j.find_text(j.shot("edit-menu"), "Spelling", box=(0, 30, 700, 900))
    check(at, "Check Spelling is not in the Edit menu")
    j.display.xdo("mousemove", str(at[0]), str(at[1]))
    time.sleep(1.0 * SLOW)
    j.display.click(*at)
    j.wait_screen_text("spell-dialog", ["dictionary", "wrold", "world"])
    j.display.key("alt+r")
    # "Spellchecking finished." in the program's message box.
    box = wait_for("no message ended the check", lambda: j.display.windows("^Orvix$"))
    j.display.xdo("windowactivate", "--sync", box[0])
    j.display.key("Return")
    focus_editor(j, run, win)
    j.display.key("ctrl+s")

    def saved():
        with open(text) as f:
            return f.read()
    wait_for("the mended text was not saved", lambda: saved() != "A wrold of words.\nsecond line\n")
    check(saved() == "A world of words.\nsecond line\n", "the file holds %r" % saved())
    run.terminate()
    run.wait_exit()


def j_preview_menu_once(j):
    """A right click into the version view of a program file (shown with the previews on) opens
    its context menu once: New Hex Window opens the hex viewer and the menu does not come back."""
    shutil.copy("/bin/true", os.path.join(j.files, "a.exe"))
    j.write_settings("[Default]\nno preview=int:0\n")
    run = Orvix(j, [j.files], label="preview")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    time.sleep(1.0 * SLOW)
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3)
    j.wait_screen_text("version-view", ["version", "information"])
    d.click(x + w - 330, y + h // 2, button=3)
    j.click_text("menu", "Hex")
    # The hex viewer shows the program's first bytes; the preview's menu stays closed.
    j.wait_screen_text("hex-view", ["elf"])
    time.sleep(1.5 * SLOW)
    text = j.screen_text(j.shot("after-hex"))
    check("extract" not in text, "the preview's context menu came back after New Hex Window")
    d.key("Escape")
    j.exit_by_menu(run, win)


JOURNEYS = {
    "editor_send_mail": j_editor_send_mail,
    "editor_update_zip": j_editor_update_zip,
    "editor_spell_check": j_editor_spell_check,
    "preview_menu_once": j_preview_menu_once,
}
