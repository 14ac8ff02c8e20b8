"""Journeys of key routing: real keys (pressed through the X server) in every kind of window that
can hold the keyboard focus, with a viewer of each kind open beside it. A key acts on the window
that has the focus, or on the frame where its key table gives the frame the key, and on nothing
else: no other document changes, and no dialog of another viewer opens.

The program's hook tells where the focus is ("focus ..."), the state of every open document
("docs <kind>:<changed>[:<split>] ...") and every dialog that opens with the viewer it belongs to
("dialog <kind or frame> <title>")."""

import os
import re
import shutil
import subprocess
import time
import zipfile

from journeys import CONVERT, SLOW, TESSERACT, JourneyFailed, Orvix, check, need_tools, wait_for

# Where each window is clicked, from the main window's corner (the viewers fill the area right of
# the list; an HTML window shows its source left and its page right).
VIEWERS = [("notes.txt", "Source"), ("page.html", "HTML"), ("letter.rtf", "RTF"), ("pic.png", "Image"),
           ("blob.bin", "Hex"), ("pack.zip", "Archive"), ("prog.exe", "Preview")]
VIEWER_AT = {"Source": (1000, 450), "HTML": (1000, 250), "RTF": (1000, 450), "Image": (1000, 450),
             "Hex": (1000, 450), "Archive": (1000, 450), "Preview": (1000, 450)}
PAGE_AT = (1000, 750)
FTP_VIEW_FOCUS = r"^focus window .*(FileGrid|FTPView|FtpView|ListCtrl)"
FTP_TREE_FOCUS = r"^focus window (wxTreeCtrl|.*FTPTree)"
BAR_COPY = (748, 60)  # the bar's Copy button on the screen, beside Cut (the viewers' text bar)
XCLIP = "/usr/bin/xclip"
ADDRESS_AT = (500, 155)

# The keys that a key table or a viewer's menu shows. Each is pressed in every viewer window; in
# the HTML window the split keys that hide a pane are left out (Ctrl+3 shows both again).
KEYS = ["ctrl+z", "ctrl+y", "Delete", "ctrl+r", "ctrl+l", "ctrl+e", "ctrl+b", "ctrl+i", "ctrl+u", "ctrl+h",
        "ctrl+f", "F3", "ctrl+0", "ctrl+0", "ctrl+1", "ctrl+2", "ctrl+3", "ctrl+x", "ctrl+v", "ctrl+a",
        "ctrl+c", "ctrl+d", "ctrl+s", "alt+Return", "F2", "ctrl+p"]
SPLIT_WINDOW_KEYS = [k for k in KEYS if k not in ("ctrl+1", "ctrl+2")]
# A viewer window holds the focus only while it is the active one: no menu or key table other
# than its own and the frame's sees its keys, and a few cases stand for the rest.
OWN_WINDOW_KEYS = ["ctrl+z", "ctrl+y", "Delete", "ctrl+0", "ctrl+0", "ctrl+1", "ctrl+3", "ctrl+r", "ctrl+f", "ctrl+p"]
# In the frame's windows, with a viewer of each kind active: the keys that viewer's menus or key
# table hold (those that could reach it).
EDITING = ["ctrl+z", "ctrl+y", "ctrl+x", "ctrl+v", "Delete", "ctrl+f", "F3", "ctrl+h", "ctrl+s", "ctrl+p"]
HELD = {
    "Source": EDITING,
    "HTML": EDITING + ["ctrl+0", "ctrl+1", "ctrl+2", "ctrl+3"],
    "RTF": EDITING + ["ctrl+r", "ctrl+l", "ctrl+e", "ctrl+b", "ctrl+i", "ctrl+u"],
    "Image": ["ctrl+z", "ctrl+y", "ctrl+s", "ctrl+p", "Delete", "ctrl+c"],
    "Hex": ["ctrl+z", "ctrl+y", "ctrl+x", "ctrl+v", "Delete", "ctrl+f", "F3", "ctrl+s"],
    "Archive": ["Delete", "ctrl+a", "ctrl+c", "alt+Return"],
    # The preview of a program file (its version list): Copy and Print of its menu.
    "Preview": ["ctrl+Insert", "ctrl+c", "ctrl+p"],
}
# Keys that act on the tree's selected folder: pressed on a folder of no other use only.
ON_FOLDER = ("Delete", "ctrl+x", "ctrl+v", "F2", "ctrl+d")


def parse_docs(line):
    """{kind: (changed, split)} of a "docs" hook line."""
    out = {}
    for item in line.split()[1:]:
        parts = item.split(":")
        out[parts[0]] = (parts[1], parts[2] if len(parts) > 2 else "")
    return out


class Session:
    def __init__(self, j, run, win):
        self.j = j
        self.run = run
        self.d = j.display
        self.x, self.y, self.w, self.h = self.d.geometry(win)
        self.failures = []

    def lines(self):
        return self.run.hook_lines()

    def last(self, prefix, lines=None):
        for line in reversed(lines if lines is not None else self.lines()):
            if line.startswith(prefix):
                return line
        return ""

    def settle(self, since, quiet=0.2):
        """Until the hook has been quiet for `quiet` seconds (a second at most past the first)."""
        deadline = time.time() + 3 * SLOW
        count = len(self.lines())
        calm = time.time()
        while time.time() < deadline:
            time.sleep(0.1)
            n = len(self.lines())
            if n != count:
                count, calm = n, time.time()
            elif time.time() - calm >= quiet * SLOW:
                break

    def focus(self, where, how, expect):
        """Clicks at `how` (x, y relative to the window) until the hook names `expect` as the
        focus (a regex on the "focus" line)."""
        rx = re.compile(expect)
        for attempt in range(4):
            since = len(self.lines())
            self.d.click(self.x + how[0], self.y + how[1])
            self.settle(since)
            # A click on the tree's selected folder may start the edit of its name.
            if "wxTreeTextCtrl" in self.last("focus "):
                self.d.key("Escape")
                self.settle(since)
            if rx.search(self.last("focus ")):
                return True
            time.sleep(0.5 * SLOW)
        self.j.shot("no-focus-" + where)
        raise JourneyFailed("%s: the focus went to %r, not %r" % (where, self.last("focus "), expect))

    def close_dialogs(self, since):
        """Escape for each dialog opened after `since`, and the properties windows (they stay
        beside the main window) closed; the focus back where it was is the caller's."""
        opened = [l for l in self.lines()[since:] if l.startswith("dialog ")]
        for _ in opened:
            self.d.key("Escape")
        if opened:
            time.sleep(0.5 * SLOW)
        for w in self.d.windows(r"Properties$"):
            self.d.close_window(w)
            time.sleep(0.3 * SLOW)
        return opened

    def press(self, where, owner, key, refocus):
        """Presses `key` with the focus in `where` (a viewer kind `owner`, "page" for an HTML
        window's page, or None for a pane of the frame); records what reached another window."""
        before = parse_docs(self.last("docs"))
        since = len(self.lines())
        self.d.xdo("key", "--clearmodifiers", key)
        self.settle(since)
        dialogs = self.close_dialogs(since)
        after = parse_docs(self.last("docs"))
        bad = []
        own = "HTML" if owner == "page" else owner
        for line in dialogs:
            by, cls = line.split()[1:3]
            # The RTF window's find dialogs are made over the main frame.
            if cls == "wxFindReplaceDialog":
                by = "RTF"
            if by not in ("frame", own):
                bad.append(line)
        for kind, state in before.items():
            now = after.get(kind)
            if now is None or now == state:
                continue
            if kind == own and owner != "page":
                continue
            # The page shares the HTML window's split keys, but never edits its source.
            if kind == own and owner == "page" and now[0] == state[0]:
                continue
            bad.append("%s %s -> %s" % (kind, state, now))
        if bad:
            self.failures.append("%s %s: %s" % (where, key, "; ".join(bad)))
            print("FAILED CASE:", self.failures[-1], flush=True)
        # The key may have moved the focus (a dialog, a rename box): back to the window.
        refocus()


def colour_profile(path, box, size):
    """The share (0 to 1) of the selection's colour in each row (size "1xH") or column ("Wx1") of
    an area of a screen shot."""
    left, top, width, height = box
    colour = "srgb(53,132,228)"
    out = subprocess.run([CONVERT, path, "-crop", "%dx%d+%d+%d" % (width, height, left, top), "+repage", "-fuzz",
                          "2%", "-fill", "black", "+opaque", colour, "-fill", "white", "-opaque", colour,
                          "-colorspace", "gray", "-scale", size + "!", "-depth", "8", "txt:-"],
                         stdout=subprocess.PIPE, text=True, check=True).stdout
    shares = []
    for line in out.splitlines():
        m = re.match(r"(\d+),(\d+):.*gray\(([\d.]+)%?\)", line)
        if m:
            shares.append(float(m.group(3)) / (100 if "%" in line else 255))
    return shares


def selected_row(path, box):
    """(x, y) on the screen of the middle of a selected row (a band of the selection's colour at
    least a fifth of the area wide), or None. The folders' icons share the colour in thin lines."""
    left, top, width, height = box
    rows = [k for k, share in enumerate(colour_profile(path, box, "1x%d" % height)) if share >= 0.2]
    if not rows or rows[-1] - rows[0] > 40:
        return None
    band = (left, top + rows[0], width, rows[-1] - rows[0] + 1)
    columns = [k for k, share in enumerate(colour_profile(path, band, "%dx1" % width)) if share >= 0.5]
    if not columns:
        return None
    return (left + (columns[0] + columns[-1]) // 2, top + (rows[0] + rows[-1]) // 2)


def make_files(j):
    f = j.files
    with open(os.path.join(f, "notes.txt"), "w") as o:
        o.write("alpha line\nbeta line\n")
    with open(os.path.join(f, "page.html"), "w") as o:
        o.write("<html><body><p>words of the page</p></body></html>\n")
    with open(os.path.join(f, "letter.rtf"), "w") as o:
        o.write("{\\rtf1\\ansi\\deff0 {\\fonttbl{\\f0 Times;}}\\f0 Hello letter\\par}\n")
    with open(os.path.join(f, "blob.bin"), "wb") as o:
        o.write(b"\0\x01\x02\xff binary text" * 8)
    subprocess.run([CONVERT, "-size", "64x48", "xc:#3060C0", os.path.join(f, "pic.png")], check=True)
    with zipfile.ZipFile(os.path.join(f, "pack.zip"), "w") as z:
        z.writestr("inside.txt", "inside\n")
    # A program file (any executable will do): it opens in the preview, as its version list.
    shutil.copy("/bin/true", os.path.join(f, "prog.exe"))
    with open(os.path.join(f, "zz-other.txt"), "w") as o:
        o.write("other\n")


def press_all(s, where, owner, click, expect, keys, guard=None):
    """The focus put in `where` by clicks at `click` (relative to the main window) until the hook
    names it (`expect`), then each key pressed there; after each key the focus comes back (a
    dialog closed, a rename box left with Escape)."""
    s.focus(where, click, expect)
    rx = re.compile(expect)

    def refocus():
        if not rx.search(s.last("focus ")):
            s.d.key("Escape")
            s.focus(where, click, expect)

    for key in keys:
        # Keys that act on what is selected there are pressed only on what the journey chose.
        check(not guard or guard(), "%s: not on the journey's own item before %s" % (where, key))
        s.press(where, owner, key, refocus)


def j_keys_go_to_the_focused_window(j):
    """Every key of the table pressed in every window that takes the keyboard focus, with a text,
    an HTML page, an RTF, a picture, a binary file, an archive and a program file's preview open
    beside it: only the focused window's document (or the frame) answers."""
    need_tools(TESSERACT)
    make_files(j)
    # A folder of its own for the tree's keys (Delete, Ctrl+X there touch nothing else).
    os.makedirs(os.path.join(j.work, "spare"))
    j.write_settings("[Frame]\nfolder mode=int:0\nLast Folder=str:%s\n"
                     "[Default]\nnumber of view=int:10\neditor limit=int:0\n" % j.files)
    run = Orvix(j, label="keys")
    win = run.wait_ready()
    s = Session(j, run, win)
    x, y, w, h = s.x, s.y, s.w, s.h
    rows = (x + 240, y + 200, 420, 200)
    # The rows' places, read once: the list shows the same folder until the tree's turn.
    shot = j.shot("rows")
    at = {}
    for name in [v[0] for v in VIEWERS] + ["zz-other.txt"]:
        at[name] = j.find_text(shot, name, rows)
        check(at[name], "%s is not on the screen" % name)

    def open_row(name, kind):
        since = len(run.hook_lines())
        for attempt in range(3):
            s.d.click(*at[name], double=True)
            try:
                run.wait_hook(r"^viewer %s .*%s$" % (kind, name.replace(".", r"\.")), since=since, timeout=10)
                break
            except JourneyFailed:
                if attempt == 2:
                    raise
        s.d.xdo("mousemove", str(x + w - 100), str(y + h - 60))

    def bring(name, kind):
        """The viewer brought to the front by the tab strip's arrows (each steps to the next
        window)."""
        rx = re.compile(r"^viewer %s .*%s$" % (kind, re.escape(name)))
        for arrow in [(x + 815, 94)] * 7 + [(x + w - 13, 94)] * 7:
            if rx.search(s.last("viewer ")):
                return
            since = len(run.hook_lines())
            s.d.click(*arrow)
            s.settle(since)
        raise JourneyFailed("no tab of %s" % name)

    for name, kind in VIEWERS:
        open_row(name, kind)
    j.shot("all-open")
    # The texts changed once by their own windows, so that an undo, a redo or a Delete that
    # reaches them from elsewhere shows: the text left changed, the HTML source saved (its undo
    # then changes it again); the RTF stays unchanged, so that a change of its format shows.
    for name, kind in VIEWERS[:2]:
        bring(name, kind)
        s.focus(kind, VIEWER_AT[kind], r"^focus viewer %s( source)?$" % kind)
        s.d.xdo("key", "--clearmodifiers", "ctrl+End")
        s.d.type("Q")
        # The caret at the start: a Delete that reaches the text takes a character.
        s.d.xdo("key", "--clearmodifiers", "ctrl+Home")
        wait_for("%s changed" % kind, lambda: parse_docs(s.last("docs")).get(kind, ("0",))[0] == "1", 10)
        if kind == "HTML":
            s.d.key("ctrl+s")
            wait_for("the HTML saved", lambda: parse_docs(s.last("docs"))["HTML"][0] == "0", 10)

    def both_panes():
        """The HTML window with both panes, stacked, as it opened."""
        bring("page.html", "HTML")
        s.d.click(x + VIEWER_AT["HTML"][0], y + VIEWER_AT["HTML"][1])
        s.d.key("ctrl+3")
        if parse_docs(s.last("docs"))["HTML"][1].startswith("v"):
            s.d.key("ctrl+0")

    # The viewers, each brought to the front by a double click on its row, and clicked.
    # (The RTF window's own turn comes last: its keys change it.)
    for name, kind in VIEWERS:
        if kind == "HTML":
            both_panes()
            press_all(s, "HTML page", "page", PAGE_AT, r"^focus viewer HTML page$", SPLIT_WINDOW_KEYS)
            press_all(s, "HTML source", kind, VIEWER_AT[kind], r"^focus viewer HTML source$", OWN_WINDOW_KEYS)
        elif kind != "RTF":
            bring(name, kind)
            press_all(s, kind, kind, VIEWER_AT[kind], r"^focus viewer %s$" % kind, OWN_WINDOW_KEYS)
    # Windows of the frame with each viewer active in turn: the address box, the list, the tree
    # (on the folder the list shows).
    o = at["zz-other.txt"]
    spare_path = os.path.join(j.work, "spare")
    on_spare = lambda: s.last("tree ") == "tree " + spare_path

    tree_focus = r"^focus window .*FolderTree"
    address_focus = r"^focus window .*(ComboBox|TextCtrl|Text)"
    tree_box = (x, y + 60, 235, h - 80)

    def go_to(where, path):
        s.focus(where + ": address", ADDRESS_AT, address_focus)
        s.d.key("ctrl+a")
        s.d.type(path)
        s.d.key("Return")

    def selection_in_tree(shot):
        """The middle of the tree's selected row: the selection's colour, or where it is grey, its
        name read."""
        return selected_row(shot, (tree_box[0] + 80, tree_box[1], 150, tree_box[3])) or \
            j.find_text(shot, "spare", tree_box)

    def select_spare(where):
        """The spare folder selected in the tree, the tree holding the focus."""
        # Other programs' folders come and go in the system's temporary folder, which the tree
        # shows: its rows may move between the shot and the click, so each try is checked.
        lost = False
        tries = 6
        for attempt in range(tries):
            if lost:
                # Out of sight: the list sent elsewhere first, so that coming back selects it anew.
                go_to(where, j.work)
                try:
                    wait_for("the tree on the work folder", lambda: s.last("tree ") == "tree " + j.work, 10 * SLOW)
                except JourneyFailed:
                    pass  # the spare folder's turn below says whether the tree follows
            if lost or not on_spare():
                # The list sent to the spare folder by its address: the tree follows the list and
                # scrolls its selection into view, wherever the folder lies in the tree.
                go_to(where, spare_path)
                try:
                    wait_for("the tree on the spare folder", on_spare, 10 * SLOW)
                except JourneyFailed:
                    check(attempt < tries - 1, "%s: the tree does not follow the list (%s)" % (where, s.last("tree ")))
                    continue
            # A long name selected scrolls the tree sideways: back to its left edge.
            s.d.xdo("mousemove", str(x + 120), str(y + h // 2))
            s.d.xdo("click", "--repeat", "20", "6")
            spare = None
            for wheel in range(4):
                # The pointer off the tree, so that no tip over a row hides the selection.
                s.d.xdo("mousemove", str(x + w - 100), str(y + h - 60))
                time.sleep(0.5 * SLOW)
                spare = selection_in_tree(j.shot("tree"))
                # A row at the tree's edge may show in part only: the tree scrolled to bring it in.
                edge = spare and (spare[1] < tree_box[1] + 20 and "4" or
                                  spare[1] > tree_box[1] + tree_box[3] - 20 and "5")
                if not edge:
                    break
                s.d.xdo("mousemove", str(x + 120), str(y + h // 2))
                s.d.xdo("click", "--repeat", "3", edge)
                spare = None
            lost = spare is None
            if lost:
                check(attempt < tries - 1, "%s: the spare folder is not on the screen" % where)
                continue
            s.focus(where, (spare[0] - x, spare[1] - y), tree_focus)
            try:
                wait_for("the spare folder selected", on_spare, 5 * SLOW)
                return
            except JourneyFailed:
                check(attempt < tries - 1, "%s: the spare folder is not selected (%s)" % (where, s.last("tree ")))

    def tree_pass(where, keys):
        # Every key is pressed on the spare folder with the focus in the tree: a key that moved
        # either (a rename box, a dialog, the tree scrolled) is followed by a new selection.
        select_spare(where)
        for key in keys:
            if not (on_spare() and re.search(tree_focus, s.last("focus "))):
                s.d.key("Escape")
                select_spare(where)
            s.press(where, None, key, lambda: None)

    panes = [("address", ADDRESS_AT, address_focus),
             ("list", (o[0] - x, o[1] - y), r"^focus window .*(FileGridCtrl|FileListView)")]
    for name, kind in VIEWERS:
        if kind == "HTML":
            both_panes()
        else:
            bring(name, kind)
        for where, click, expect in panes:
            press_all(s, "%s (%s active)" % (where, kind), None, click, expect, HELD[kind])
        tree_pass("tree (%s active)" % kind, [k for k in HELD[kind] if k not in ON_FOLDER])
    tree_pass("tree", KEYS)
    bring("letter.rtf", "RTF")
    press_all(s, "RTF", "RTF", VIEWER_AT["RTF"], r"^focus viewer RTF$", OWN_WINDOW_KEYS)
    j.shot("end")
    check(not s.failures, "keys reached a window without the focus:\n  " + "\n  ".join(s.failures))
    run.terminate()
    run.proc.wait(30)


def j_find_current_files_folder(j):
    """View > Find Current File's Folder with the list elsewhere: the tree selects the folder of
    the active viewer's file, the list shows it and selects the file's row."""
    need_tools(TESSERACT)
    make_files(j)
    os.makedirs(os.path.join(j.work, "spare"))
    j.write_settings("[Frame]\nfolder mode=int:0\nLast Folder=str:%s\n" % j.files)
    run = Orvix(j, label="find")
    win = run.wait_ready()
    x, y, w, h = j.display.geometry(win)
    notes = os.path.join(j.files, "notes.txt")
    at = j.find_text(j.shot("rows"), "notes.txt", (x + 240, y + 200, 420, 200))
    check(at, "notes.txt is not on the screen")
    j.display.click(*at, double=True)
    run.wait_hook(r"^viewer Source .*notes\.txt$")
    # The list sent elsewhere through its address box (the tree follows it).
    j.display.click(x + ADDRESS_AT[0], y + ADDRESS_AT[1])
    j.display.key("ctrl+a")
    j.display.type(os.path.join(j.work, "spare"))
    j.display.key("Return")
    run.wait_hook(r"^tree .*spare$")
    run.wait_hook(r"^selected $")
    since = len(run.hook_lines())
    for attempt in range(3):
        j.menu_command("View", "Find")
        try:
            run.wait_hook(r"^command 41073$", since=since, timeout=5)
            break
        except JourneyFailed:
            j.display.key("Escape")
            check(attempt < 2, "Find Current File's Folder was not chosen")
    run.wait_hook(r"^tree %s$" % re.escape(j.files), since=since)
    run.wait_hook(r"^selected %s\|$" % re.escape(notes), since=since, timeout=15)
    j.shot("found")
    run.terminate()
    run.proc.wait(30)


def j_html_page_bar_copy(j):
    """With the focus in an HTML window's page, the bar's Copy copies the page's selected text
    (the bar follows the pane in use) and its Cut stays disabled."""
    need_tools(TESSERACT, XCLIP)
    make_files(j)
    j.write_settings("[Frame]\nfolder mode=int:0\nLast Folder=str:%s\n" % j.files)
    run = Orvix(j, label="copy")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    at = j.find_text(j.shot("rows"), "page.html", (x + 240, y + 200, 420, 200))
    check(at, "page.html is not on the screen")
    d.click(*at, double=True)
    run.wait_hook(r"^viewer HTML .*page\.html$")
    j.wait_screen_text("page", ["words"], box=(x + 780, y + 500, w - 780, h - 500))
    s = Session(j, run, win)
    s.focus("page", PAGE_AT, r"^focus viewer HTML page$")
    subprocess.run([XCLIP, "-selection", "clipboard", "-i", "/dev/null"], env=d.env, check=True)
    d.key("ctrl+a")
    d.click(*BAR_COPY)
    time.sleep(1.0 * SLOW)
    got = subprocess.run([XCLIP, "-selection", "clipboard", "-o"], env=d.env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout
    j.shot("copied")
    check("words of the page" in got, "the bar's Copy left %r on the clipboard" % got)
    run.terminate()
    run.proc.wait(30)


def j_keys_in_the_ftp_panes(j):
    """The keys an open viewer's menus or key table hold, pressed in the FTP view and in the FTP
    site tree with a viewer of each kind opened beside them (handed over by a second start):
    none reaches the viewer."""
    from journeys_ftp import ROW0, Site
    need_tools(TESSERACT)
    make_files(j)
    site = Site(j, {"remote.txt": b"remote\n"})
    try:
        run = site.run
        s = Session(j, run, site.window)
        # The site tree's top item (read once: selected, its name reads less surely).
        top = j.find_text(j.shot("sites"), "Neighborhood", (0, 60, 240, 400))
        check(top, "the site tree is not on the screen")
        for n, (name, kind) in enumerate([("letter.rtf", "RTF"), ("page.html", "HTML"), ("pic.png", "Image"),
                                          ("notes.txt", "Source")]):
            since = len(run.hook_lines())
            Orvix(j, [os.path.join(j.files, name)], label="open%d" % n).wait_exit()
            run.wait_hook(r"^viewer %s .*%s$" % (kind, re.escape(name)), since=since)
            keys = [k for k in HELD[kind] if k not in ON_FOLDER]
            press_all(s, "FTP view (%s active)" % kind, None, (300 - s.x, ROW0 - s.y), FTP_VIEW_FOCUS, keys)
            press_all(s, "FTP site tree (%s active)" % kind, None, (top[0] - s.x, top[1] - s.y), FTP_TREE_FOCUS, keys)
        check(not s.failures, "keys reached a window without the focus:\n  " + "\n  ".join(s.failures))
        site.run.terminate()
        site.run.proc.wait(30)
    finally:
        site.srv.stop()


def j_keys_in_the_search_form(j):
    """The keys an open RTF's menus hold, pressed in the search form's "Containing text" box with
    the RTF window active: the box takes them, the RTF stays as it was."""
    need_tools(TESSERACT)
    make_files(j)
    j.write_settings("[Frame]\nfolder mode=int:0\nLast Folder=str:%s\n" % j.files)
    run = Orvix(j, label="search")
    win = run.wait_ready()
    s = Session(j, run, win)
    x, y, w, h = s.x, s.y, s.w, s.h
    at = j.find_text(j.shot("rows"), "letter.rtf", (x + 240, y + 200, 420, 200))
    check(at, "letter.rtf is not on the screen")
    s.d.click(*at, double=True)
    run.wait_hook(r"^viewer RTF .*letter\.rtf$")
    j.click_text("search-button", "Search", box=(x, y + 30, 400, 40))
    label = None
    deadline = time.time() + 15 * SLOW
    while not label and time.time() < deadline:
        label = j.find_text(j.shot("form"), "Containing", (x, y + 60, 240, h - 80))
    check(label, "the search form shows no Containing text box")
    # The box lies below its label.
    press_all(s, "search form", None, (label[0] - x + 20, label[1] - y + 24), r"^focus window .*(TextCtrl|ComboBox)",
              HELD["RTF"])
    j.shot("end")
    check(not s.failures, "keys reached a window without the focus:\n  " + "\n  ".join(s.failures))
    run.terminate()
    run.proc.wait(30)


def j_keys_in_the_resource_viewer(j):
    """The resource viewer of a program file, with an RTF and an HTML window open behind it: the
    keys those windows' menus and key tables hold, pressed in the resource viewer, change neither
    and open none of their dialogs."""
    from journeys_resview import CPP, ICOTOOL, LD, WINDRES, make_dll
    need_tools(TESSERACT, WINDRES, LD, ICOTOOL, CPP)
    make_files(j)
    for name in os.listdir(j.files):
        if name not in ("letter.rtf", "page.html"):
            os.remove(os.path.join(j.files, name))
    make_dll(j)
    j.write_settings("[Default]\nnumber of view=int:10\neditor limit=int:0\n")
    run = Orvix(j, [j.files], label="resource")
    win = run.wait_ready()
    s = Session(j, run, win)
    x, y, w, h = s.x, s.y, s.w, s.h
    shot = j.shot("rows")
    at = {name: j.find_text(shot, name, (x, y + 200, 500, 200)) for name in ("letter.rtf", "page.html", "res.dll")}
    for name, place in at.items():
        check(place, "%s is not on the screen" % name)
    for name, kind in (("letter.rtf", "RTF"), ("page.html", "HTML")):
        since = len(run.hook_lines())
        s.d.click(*at[name], double=True)
        run.wait_hook(r"^viewer %s .*%s$" % (kind, re.escape(name)), since=since)
    # res.dll's row menu: Open As Resource.
    s.d.click(*at["res.dll"])
    since = len(run.hook_lines())
    s.d.click(*at["res.dll"], button=3)
    j.click_text("open-as", "Resource", box=(at["res.dll"][0], at["res.dll"][1], 400, 400))
    run.wait_hook(r"^viewer Resource .*res\.dll$", since=since)
    keys = OWN_WINDOW_KEYS + ["ctrl+2", "ctrl+h", "F3", "ctrl+b", "ctrl+e", "ctrl+l", "ctrl+u"]
    press_all(s, "Resource", "Resource", (1000, 450), r"^focus viewer Resource$", keys)
    j.shot("end")
    check(not s.failures, "keys reached a window without the focus:\n  " + "\n  ".join(s.failures))
    run.terminate()
    run.proc.wait(30)


JOURNEYS = {
    "keys_in_the_search_form": j_keys_in_the_search_form,
    "keys_in_the_ftp_panes": j_keys_in_the_ftp_panes,
    "html_page_bar_copy": j_html_page_bar_copy,
    "keys_go_to_the_focused_window": j_keys_go_to_the_focused_window,
    "find_current_files_folder": j_find_current_files_folder,
    "keys_in_the_resource_viewer": j_keys_in_the_resource_viewer,
}
