"""Journeys of keys and the keyboard focus: editing keys pressed in a file list or in the folder
tree, with a text open in its window, act there and leave the open text as it was."""

import os
import subprocess
import time

from journeys import SLOW, TESSERACT, Orvix, check, need_tools

XCLIP = "/usr/bin/xclip"
TEXT = "alpha line\nbeta line\n"


def double_click_text(j, what, word, box):
    at = None
    deadline = time.time() + 15 * SLOW
    while not at:
        at = j.find_text(j.shot(what), word, box)
        check(at or time.time() < deadline, "%s: %r is not on the screen" % (what, word))
        if not at:
            time.sleep(0.5)
    j.display.click(*at, double=True)


def j_editing_keys_stay_in_the_panes(j):
    """notes.txt open in its window, other.txt selected in the list: Ctrl+V (text on the
    clipboard), Ctrl+X and Ctrl+Z in the list, then in the folder tree, reach the frame's own
    handling of those panes; the open text stays as it was, so the program ends without asking
    to save it, and the file on disk is untouched."""
    need_tools(TESSERACT, XCLIP)
    notes = os.path.join(j.files, "notes.txt")
    other = os.path.join(j.files, "other.txt")
    with open(notes, "w") as f:
        f.write(TEXT)
    with open(other, "w") as f:
        f.write("other\n")
    # The folder tree shown, on the folder of the list.
    j.write_settings("[Frame]\nfolder mode=int:0\nLast Folder=str:%s\n" % j.files)
    run = Orvix(j, label="keys")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    # The list's rows lie right of the folder tree, below the bars; the text's window right of
    # the list.
    rows = (x + 240, y + 220, 420, 300)
    double_click_text(j, "rows", "notes.txt", rows)
    run.wait_hook(r"^viewer Source .*notes\.txt$")
    # The pointer off the rows, so that the row's tool tip does not hide the next one.
    d.xdo("mousemove", str(x + w - 100), str(y + h - 60))
    j.wait_screen_text("text-open", ["alpha", "beta"], box=(x + 780, y + 80, w - 780, 320))
    # Text on the clipboard, for a paste to show.
    clip = subprocess.Popen([XCLIP, "-selection", "clipboard", "-loops", "20"], stdin=subprocess.PIPE,
                            env=d.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    clip.stdin.write(b"PASTED ")
    clip.stdin.close()
    time.sleep(0.5 * SLOW)

    # In the tree, the journey's "config" folder (beside "files", whose highlighted name OCR
    # reads less surely): the list follows it, the open text stays.
    places = [("list", "other.txt", rows), ("tree", "config", (x, y + 60, 235, h - 80))]
    for place, word, box in places:
        j.click_text(place, word, box=box)
        time.sleep(0.5 * SLOW)
        since = len(run.hook_lines())
        d.key("ctrl+v", "ctrl+x", "ctrl+z")
        time.sleep(1.0 * SLOW)
        j.shot("keys-in-" + place)
        # Each key came to the frame's handler, which gives it to the focused pane.
        for command in ("43910", "43911", "10857"):
            run.wait_hook(r"^command %s$" % command, since=since)
    text = j.wait_screen_text("text-after", ["alpha", "beta"], box=(x + 780, y + 80, w - 780, 320))
    check("pasted" not in text, "the open text took the paste: %r" % text)
    # Unchanged, the text is closed with the program without a question.
    j.exit_by_menu(run, win)
    with open(notes) as f:
        check(f.read() == TEXT, "notes.txt changed on disk")
    check(os.path.exists(other), "other.txt went")
    if clip.poll() is None:
        clip.kill()
    clip.wait()
    j.check_outputs()


JOURNEYS = {
    "editing_keys_stay_in_the_panes": j_editing_keys_stay_in_the_panes,
}
