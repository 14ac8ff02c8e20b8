"""Journeys of failures as a user meets them: each says on the screen what went wrong, nothing is
moved or lost, and the program goes on answering."""

import os
import shutil
import tempfile
import time

from journeys import SLOW, check, start_with_rows_selected, wait_for
from journeys_batchfiles import open_tool
from journeys_print import confirm_print_sheet, wait_gone, wait_window


def program_folder_without(j, missing):
    """A program folder like the one Orvix runs from, without the programs named in `missing`."""
    real = os.path.dirname(os.path.abspath(j.orvix))
    folder = os.path.join(j.work, "program")
    os.makedirs(folder)
    for name in os.listdir(real):
        if name not in missing:
            os.symlink(os.path.join(real, name), os.path.join(folder, name))
    return folder


def answer_message(j, what, any_of):
    """Until a message holding one of the phrases `any_of` is on the screen; then Return answers
    it (OK) and the message goes. The text read."""
    def shown():
        text = j.screen_text(j.shot(what))
        return text if any(p in text for p in any_of) else None
    text = wait_for("no message saying %r on the screen" % (any_of,), shown, timeout=30)
    j.display.key("Return")
    wait_for("the message %r stays on the screen" % what,
             lambda: not any(p in j.screen_text(j.shot(what + "-gone")) for p in any_of), timeout=20)
    return text


def listing(folder):
    return sorted(os.listdir(folder))


def j_list_failures_on_screen(j):
    """The file list's failures reach the screen: View > Slideshow without the slideshow program
    says it is missing; File > Copy to Folder... into a folder that cannot be made (its name is
    below a file) says so and copies nothing. After each, the program goes on."""
    for name in ("a.png", "b.png"):
        j.make(name, "-size", "40x30", "xc:#ff0000")
    before = listing(j.files)
    program = program_folder_without(j, {"glvss"})
    run, win, (x, y, w, h) = start_with_rows_selected(j, j.files, "list", extra_env={"ORVELLA_PROGRAM_DIR": program})
    d = j.display
    j.menu_command("View", "Slideshow")
    answer_message(j, "slideshow", ["slideshow program is missing"])
    check(not d.windows("^GLVWindow$"), "a slideshow window came up")

    d.xdo("windowactivate", "--sync", win)
    j.menu_command("File", "Copy")
    chooser = wait_window(j, "^Select Folder$")
    cx, cy, cw, ch = d.geometry(chooser)
    at = j.click_text("path-field", "Selected", box=(cx, cy, cw, ch))
    d.click(at[0] + 200, at[1])
    d.key("ctrl+a")
    target = os.path.join(j.files, "a.png", "copies")
    d.type(target)
    d.key("Return")
    answer_message(j, "copy", ["could not be made"])
    check(listing(j.files) == before, "the folder changed: %s" % listing(j.files))
    j.exit_by_menu(run, win)


def j_print_without_printer(j):
    """No printer set up (no print server answers): File > Print Files..., Print: the message says
    so; after its OK the sheet closes and the program still answers (File > Exit ends it
    cleanly)."""
    with open(os.path.join(j.files, "notes.txt"), "w") as f:
        f.write("first line\nsecond line\n")
    no_server = {"CUPS_SERVER": os.path.join(j.work, "no-print-server.sock")}
    run, win, (x, y, w, h) = start_with_rows_selected(j, j.files, "list", extra_env=no_server)
    j.menu_command("File", "Files...")
    confirm_print_sheet(j)
    answer_message(j, "no-printer", ["no printer is set up", "printing component could not be loaded"])
    wait_gone(j, "^Printing$")
    wait_gone(j, "^Print$")
    check(run.proc.poll() is None, "the program ended after the message (status %s)" % run.proc.returncode)
    j.exit_by_menu(run, win)


def j_organize_names_stay_inside(j):
    """Tools > Organize Wizard... with the pattern typed as "\\<Year>\\<File Name>" (a leading
    backslash): Organize moves nothing, the message says which name would lead out of the
    target, and every file is where it was."""
    for name in ("a.jpg", "b.jpg"):
        with open(os.path.join(j.files, name), "w") as f:
            f.write(name)
    before = listing(j.files)
    target = os.path.join(tempfile.mkdtemp(prefix="orv-", dir="/tmp"), "sorted")
    os.makedirs(target)
    try:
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
        d.type("\\<Year>\\<File Name>")
        j.click_text("new-name", "name", box=(wx, wy, ww, wh))  # the "New name" choice, left empty
        j.click_text("next", "Next", box=(wx, wy, ww, wh))
        time.sleep(1.0 * SLOW)
        j.click_text("organize", "Organize", box=(wx, wy + wh - 80, ww, 80))
        answer_message(j, "refused", ["no file was moved"])
        check(listing(j.files) == before, "files moved: %s" % listing(j.files))
        check(os.listdir(target) == [], "the target holds %s" % os.listdir(target))
        check(d.windows("^Organize$"), "the wizard closed after a refused run")
        j.click_text("cancel", "Cancel", box=(wx, wy + wh - 80, ww, 80))
        wait_for("the wizard to close on Cancel", lambda: not d.windows("^Organize$"))
        j.exit_by_menu(run, win)
    finally:
        shutil.rmtree(os.path.dirname(target), ignore_errors=True)


JOURNEYS = {
    "list_failures_on_screen": j_list_failures_on_screen,
    "print_without_printer": j_print_without_printer,
    "organize_names_stay_inside": j_organize_names_stay_inside,
}
