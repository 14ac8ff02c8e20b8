"""Journeys of list pane navigation: keys typed into the address box stay there (no file goes,
no row is renamed, nothing refreshes), and Back and Forward go through the folders shown."""

import os
import re
import time

from journeys import ADDRESS_Y, FIRST_ROW_Y, LIST_X, SLOW, Orvix, check


def wait_hook_after(run, since, pattern, timeout=20):
    return run.wait_hook(pattern, timeout=timeout, since=since)


def j_address_box_keeps_its_keys(j):
    """A row selected, then the address box: Delete, BackSpace, F2, F5, F12 and letters edit its
    text only; Enter there goes to the typed folder, and Back (Alt+Left) and Forward
    (Alt+Right) from the list go through the folders shown, the folder tree following."""
    for name in ("a.txt", "b.txt"):
        with open(os.path.join(j.files, name), "w") as f:
            f.write(name)
    sub = os.path.join(j.files, "sub")
    os.makedirs(sub)
    with open(os.path.join(sub, "inner.txt"), "w") as f:
        f.write("i")
    run = Orvix(j, [j.files], label="keys")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    time.sleep(1.0 * SLOW)
    # The first row (sub, then a.txt) selected, so that a stray Delete or F2 would reach it.
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3)
    time.sleep(0.5 * SLOW)
    d.click(x + LIST_X, y + ADDRESS_Y)
    since = len(run.hook_lines())
    d.key("ctrl+a")
    d.type("zq")
    d.key("BackSpace", "Delete", "F2", "F5", "F12", "Delete")
    time.sleep(1.0 * SLOW)
    j.shot("typed-into-address")
    commands = [l for l in run.hook_lines()[since:] if l.startswith("command ")]
    check(not commands, "keys typed into the address box reached the frame: %s" % commands)
    for name in ("a.txt", "b.txt", "sub"):
        check(os.path.exists(os.path.join(j.files, name)), "%s went while typing into the address box" % name)

    # Enter follows the typed folder; the folder tree (F6 from the list) follows the list.
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3)
    since = len(run.hook_lines())
    d.key("F6")
    wait_hook_after(run, since, r"^command 43385$")
    time.sleep(1.0 * SLOW)
    j.shot("tree-shown")
    d.click(x + LIST_X, y + ADDRESS_Y)
    d.key("ctrl+a")
    d.type(sub)
    d.key("Return")
    wait_hook_after(run, since, r"^tree " + re.escape(sub) + "$")
    # Back and Forward from the list. The folder tree now takes the pane's left side, so the
    # click goes further right, onto the list's first row and not onto a folder of the tree.
    d.click(x + LIST_X, y + FIRST_ROW_Y + 3)
    since = len(run.hook_lines())
    d.key("alt+Left")
    wait_hook_after(run, since, r"^tree " + re.escape(j.files) + "$")
    since = len(run.hook_lines())
    d.key("alt+Right")
    wait_hook_after(run, since, r"^tree " + re.escape(sub) + "$")
    time.sleep(2.0 * SLOW)
    j.shot("forward-again")
    # F5 from the list (the focus is off the box again) reaches the frame.
    since = len(run.hook_lines())
    d.key("F5")
    wait_hook_after(run, since, r"^command 40998$")
    j.exit_by_menu(run, win)
    j.check_outputs()


JOURNEYS = {
    "address_box_keeps_its_keys": j_address_box_keeps_its_keys,
}
