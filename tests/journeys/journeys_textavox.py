"""Journeys of TextavoX, the editor program on its own: started from the command line, from a
second start and from Orvix; its tabs, New, recent files, tray mode, placement and Font page.

Each run of the editor writes what it did to its hook file ($TEXTAVO_TEST_HOOK_FILE): "ready",
"open source PATH", "open html PATH", "tabs N", "window hidden", "settings written"."""

import configparser
import os
import re
import signal
import subprocess
import time

from journeys import (BAD_OUTPUT, FIRST_ROW_Y, SLOW, TESSERACT, TOOLKIT_OWN, TOOLKIT_WARNING, JourneyFailed, Orvix, check,
                      need_tools, wait_for)

TRAYER = "/usr/bin/trayer"


class Textavo:
    """One run of TextavoX with the journey's profile folders."""

    def __init__(self, j, args=(), label="textavo", hook="textavo-hook.log", extra_env=None):
        self.j = j
        self.label = label
        self.program = os.path.join(os.path.dirname(j.orvix), "TextavoX")
        check(os.path.exists(self.program), "TextavoX is not built beside Orvix")
        self.hook = os.path.join(j.work, hook)
        self.out_path = os.path.join(j.artifacts, "%s-%s.log" % (j.name, label))
        self.out = open(self.out_path, "w")
        self.proc = subprocess.Popen([self.program] + list(args), env=dict(textavo_env(j, self.hook), **(extra_env or {})),
                                     cwd=j.work,
                                     stdout=self.out, stderr=subprocess.STDOUT)
        j.textavo_runs = getattr(j, "textavo_runs", []) + [self]

    def lines(self):
        try:
            with open(self.hook, errors="surrogateescape") as f:
                return f.read().splitlines()
        except OSError:
            return []

    def wait_line(self, pattern, since=0, timeout=30, alive=True):
        rx = re.compile(pattern)
        deadline = time.time() + timeout * SLOW
        while time.time() < deadline:
            if alive:
                check(self.proc.poll() is None, "%s ended early with status %s" % (self.label, self.proc.returncode))
            for line in self.lines()[since:]:
                if rx.search(line):
                    return line
            time.sleep(0.1)
        raise JourneyFailed("%s: no hook line %r within %d s (lines: %s)" % (self.label, pattern, timeout,
                                                                           self.lines()[-8:]))

    def window(self, timeout=30):
        deadline = time.time() + timeout * SLOW
        while time.time() < deadline:
            wins = self.j.display.windows("^Textavo$")
            if wins:
                return wins[-1]
            time.sleep(0.2)
        raise JourneyFailed("%s: no Textavo window" % self.label)

    def wait_exit(self, timeout=30):
        try:
            rc = self.proc.wait(timeout * SLOW)
        except subprocess.TimeoutExpired:
            self.j.shot("hung-" + self.label)
            self.proc.kill()
            raise JourneyFailed("%s did not end within %d s" % (self.label, timeout))
        check(rc == 0, "%s ended with status %d" % (self.label, rc))

    def exit_by_menu(self):
        """File > Exit with the keyboard."""
        d = self.j.display
        d.xdo("windowactivate", "--sync", self.window())
        d.key("alt+f")
        time.sleep(0.5 * SLOW)
        d.key("x")
        self.wait_exit()

    def check_output(self):
        self.out.flush()
        with open(self.out_path, errors="replace") as f:
            out = f.read()
        m = BAD_OUTPUT.search(out)
        check(not m, "%s reported: %s (see %s)" % (self.label, m.group(0) if m else "", self.out_path))
        warnings = [w for w in TOOLKIT_WARNING.findall(out) if not any(e in w for e in TOOLKIT_OWN)]
        check(not warnings, "%s: toolkit warning %s" % (self.label, warnings[0] if warnings else ""))


def textavo_env(j, hook):
    return dict(j.display.env, XDG_CONFIG_HOME=j.config, XDG_RUNTIME_DIR=j.runtime, HOME=j.home,
                XDG_STATE_HOME=os.path.join(j.work, "state"), TEXTAVO_TEST_HOOK_FILE=hook,
                ASAN_OPTIONS="detect_leaks=0", UBSAN_OPTIONS="print_stacktrace=1", NO_AT_BRIDGE="1",
                GTK_A11Y="none")


def second_start(j, args, hook="textavo-hook.log"):
    """A start while the editor runs: it hands over and ends at once."""
    r = subprocess.run([os.path.join(os.path.dirname(j.orvix), "TextavoX")] + list(args),
                       env=textavo_env(j, os.path.join(j.work, hook)), cwd=j.work, timeout=30 * SLOW,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    check(r.returncode == 0, "the second start ended with %d: %s" % (r.returncode, r.stdout))
    check(not BAD_OUTPUT.search(r.stdout), "the second start reported: %s" % r.stdout)


def textavo_ini(j):
    return os.path.join(j.config, "Kestrane", "Textavo.ini")


def read_settings(j):
    path = textavo_ini(j)
    check(os.path.exists(path), "Textavo.ini was not written")
    parser = configparser.RawConfigParser(strict=False, interpolation=None, delimiters=("=",))
    parser.optionxform = str
    with open(path, errors="replace") as f:
        parser.read_string(f.read())
    return {s: {k: re.sub(r"^(str|int|list|hex):", "", v) for k, v in parser.items(s)} for s in parser.sections()}


def write_settings(j, text):
    os.makedirs(os.path.dirname(textavo_ini(j)), exist_ok=True)
    with open(textavo_ini(j), "w") as f:
        f.write(text)


def save_in_chooser(j, saved):
    """Types the whole path into the open file chooser and confirms it, until the file is there."""
    d = j.display
    d.key("ctrl+a")
    d.type(saved)
    time.sleep(1.0 * SLOW)  # the chooser's completion of the typed name settles
    d.key("Return")
    deadline = time.time() + 15 * SLOW
    while not os.path.exists(saved) and time.time() < deadline:
        time.sleep(0.2)
        if time.time() > deadline - 10 * SLOW and d.windows("^Select a file$"):
            d.key("Return")  # the first Return took the completion popup's entry
    check(os.path.exists(saved), "Save As wrote no file")


def write(j, name, text):
    path = os.path.join(j.files, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def finish(j):
    for r in getattr(j, "textavo_runs", []):
        if r.proc.poll() is None:
            r.proc.kill()
            r.proc.wait()
        r.check_output()


def count(lines, prefix):
    return sum(1 for l in lines if l.startswith(prefix))


# ---- the journeys ----

def j_textavox_starts_and_hand_overs(j):
    """A .c file and an .html file made now: the source in a tab, the HTML in a tab with its page
    beside it. Later starts hand their files to the running editor (a path with blanks and quotes;
    three starts within 50 ms open three tabs). File > Exit writes the recent files."""
    need_tools(TESSERACT)
    try:
        c = write(j, "alpha beta.c", "int lighthouse = 42;\n")
        quoted = write(j, 'say "hi" now.c', "int quoted_name = 1;\n")
        page = write(j, "page one.html", "<html><body><h1>Zebra Crossing</h1></body></html>\n")
        quick = [write(j, "quick%d.txt" % i, "quick %d\n" % i) for i in range(3)]
        ed = Textavo(j, [c])
        ed.wait_line(r"^ready$")
        ed.wait_line(r"^open source %s$" % re.escape(c))
        ed.window()
        j.wait_screen_text("source", ["lighthouse"])

        second_start(j, [quoted])
        ed.wait_line(r"^open source %s$" % re.escape(quoted))
        second_start(j, ["--", page])
        ed.wait_line(r"^open html %s$" % re.escape(page))
        j.wait_screen_text("page", ["zebra crossing"])

        since = len(ed.lines())
        t0 = time.time()
        starts = [subprocess.Popen([ed.program, p], env=textavo_env(j, ed.hook), cwd=j.work) for p in quick]
        check(time.time() - t0 < 0.05 * SLOW + 0.05, "the three starts were not within 50 ms")
        for s in starts:
            check(s.wait(30 * SLOW) == 0, "a quick second start failed")
        for p in quick:
            ed.wait_line(r"^open source %s$" % re.escape(p), since=since)
        check(count(ed.lines()[since:], "open ") == 3, "three quick starts did not open three tabs: %s"
              % ed.lines()[since:])
        ed.wait_line(r"^tabs 6$", since=since)
        j.shot("six-tabs")

        ed.exit_by_menu()
        s = read_settings(j)
        recent = s.get("MyRecent File List", {})
        check(recent.get("MyFile1") in quick, "the last file opened is not first in the recent list: %s" % recent)
        check(page in recent.values() and c in recent.values(), "recent files: %s" % recent)
    finally:
        finish(j)


def j_textavox_new_and_recent(j):
    """New > HTML: the skeleton with the caret on the empty line under the comment (typed text
    lands there, saved to disk with Save As, the tab named after the file); New > text; then
    after a restart the recent list's first entry opens the saved file."""
    try:
        saved = os.path.join(j.files, "made.html")
        ed = Textavo(j, [], label="first")
        ed.wait_line(r"^ready$")
        d = j.display
        d.xdo("windowactivate", "--sync", ed.window())
        d.key("ctrl+n")
        time.sleep(1.0 * SLOW)
        j.shot("new-dialog")
        d.key("alt+h", "Return")  # the second choice: HTML
        ed.wait_line(r"^open html $")
        time.sleep(1.0 * SLOW)
        d.type("CARETMARK")
        d.key("ctrl+s")
        deadline = time.time() + 20 * SLOW
        while not d.windows("^Select a file$") and time.time() < deadline:
            time.sleep(0.2)
        time.sleep(2.0 * SLOW)  # the chooser fills its folders
        j.shot("save-as")
        save_in_chooser(j, saved)
        # The new document is known by its name from its first save on.
        ed.wait_line(r"^renamed %s, tab made\.html$" % re.escape(saved))
        time.sleep(0.5)
        with open(saved, newline="") as f:
            lines = f.read().splitlines()
        check(len(lines) > 9 and lines[8] == "<!-- Insert HTML here -->" and lines[9] == "CARETMARK",
              "the typed text is not on the line under the comment: %r" % lines[:12])

        since = len(ed.lines())
        d.key("ctrl+n")
        time.sleep(1.0 * SLOW)
        d.key("Return")  # the first choice: text
        ed.wait_line(r"^open source $", since=since)
        ed.exit_by_menu()

        s = read_settings(j)
        check(s.get("MyRecent File List", {}).get("MyFile1") == saved,
              "the saved file is not in the recent list: %s" % s.get("MyRecent File List"))
        ed = Textavo(j, [], label="second")
        ed.wait_line(r"^ready$")
        d.xdo("windowactivate", "--sync", ed.window())
        d.key("alt+f")
        time.sleep(0.5 * SLOW)
        d.key("f")
        time.sleep(0.5 * SLOW)
        j.shot("recent-menu")
        d.key("1")
        ed.wait_line(r"^open html %s$" % re.escape(saved))
        ed.exit_by_menu()
    finally:
        finish(j)


def j_textavox_save_as_type(j):
    """A text file made now, opened and typed into; File > Save As (reached with the keyboard, so a
    greyed item is passed over) to "x.html" in the file chooser: the new file holds the text, the
    first one is as it was, the tab shows "x.html" and the recent files have it first."""
    try:
        first = write(j, "typed.txt", "first line\n")
        saved = os.path.join(j.files, "x.html")
        ed = Textavo(j, [first])
        ed.wait_line(r"^open source %s$" % re.escape(first))
        d = j.display
        d.xdo("windowactivate", "--sync", ed.window())
        time.sleep(1.0 * SLOW)
        d.key("ctrl+End")
        d.type("TYPEDWORDS")
        since = len(ed.lines())
        d.key("alt+f")
        time.sleep(0.5 * SLOW)
        j.shot("file-menu")
        d.key("Down", "Down", "Down")  # New, Open, Save, then Save As
        d.key("Return")
        wait_for("no file chooser", lambda: d.windows("^Select a file$"), timeout=20)
        time.sleep(2.0 * SLOW)  # the chooser fills its folders
        save_in_chooser(j, saved)
        line = ed.wait_line(r"^renamed ", since=since)
        check(line == "renamed %s, tab x.html" % saved, "the tab after Save As: %r" % line)
        j.shot("saved-as")
        with open(saved, newline="") as f:
            text = f.read()
        check("first line" in text and "TYPEDWORDS" in text, "the saved file holds %r" % text)
        with open(first) as f:
            check(f.read() == "first line\n", "Save As changed the first file")
        ed.exit_by_menu()
        s = read_settings(j)
        check(s.get("MyRecent File List", {}).get("MyFile1") == saved,
              "the new name is not first in the recent files: %s" % s.get("MyRecent File List"))
    finally:
        finish(j)


def j_textavox_tray_and_placement(j):
    """With a tray host: tray mode keeps the program running when the window closes, a second start
    shows it again, File > Exit writes the settings; the saved placement (600 x 500) comes back.
    Without a tray host tray mode stays off, and closing the window ends the program."""
    need_tools(TRAYER)
    try:
        write_settings(j, "[APP]\nTray Icon=int:1\n[Frame]\nWindow Placement=str:0,1,-1,-1,-1,-1,100,80,700,580\n")
        tray = subprocess.Popen([TRAYER, "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                                 "--width", "60", "--height", "24"], env=j.display.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(1.5 * SLOW)
            ed = Textavo(j, [], label="tray")
            ed.wait_line(r"^tray on$")
            ed.wait_line(r"^ready$")
            win = ed.window()
            # The saved size is the window's with its frame: the client area is a little less. (The
            # window manager may take a moment to give the window its size.)
            deadline = time.time() + 10 * SLOW
            while True:
                x, y, w, h = j.display.geometry(win)
                if (540 <= w <= 600 and 420 <= h <= 500) or time.time() >= deadline:
                    break
                time.sleep(0.3)
            check(540 <= w <= 600 and 420 <= h <= 500, "the window is %dx%d, not the saved 600x500" % (w, h))
            j.display.xdo("windowactivate", "--sync", win)
            j.display.key("alt+F4")
            ed.wait_line(r"^window hidden$")
            time.sleep(1.0 * SLOW)
            check(ed.proc.poll() is None, "closing the window in tray mode ended the program")
            check(not j.display.windows("^Textavo$"), "the window still shows")
            since = len(ed.lines())
            second_start(j, [])
            ed.wait_line(r"^window shown$", since=since)
            ed.window()
            ed.exit_by_menu()
            check("settings written" in ed.lines(), "Exit wrote no settings")
            s = read_settings(j)
            check(s.get("APP", {}).get("Tray Icon") == "1", "tray mode was not kept: %s" % s.get("APP"))
            nums = [int(n) for n in s.get("Frame", {}).get("Window Placement", "").split(",")]
            check(len(nums) == 10 and nums[1] == 1 and (nums[8] - nums[6], nums[9] - nums[7]) == (600, 500),
                  "placement written: %s" % nums)
        finally:
            tray.terminate()
            tray.wait()
        time.sleep(1.0 * SLOW)
        # No tray host now: the window shows, and closing it ends the program.
        ed = Textavo(j, [], label="no-tray", hook="textavo-hook-2.log")
        ed.wait_line(r"^ready$")
        check("tray on" not in ed.lines(), "tray mode came on without a tray host")
        j.display.xdo("windowactivate", "--sync", ed.window())
        j.display.key("alt+F4")
        ed.wait_exit()
    finally:
        finish(j)


def two_source_tabs(j):
    """TextavoX started on walrus.c ("harbour"), then pelican.c ("pilot") handed over: two tabs."""
    one = write(j, "walrus.c", "int harbour = 7;\n")
    two = write(j, "pelican.c", "int pilot = 8;\n")
    ed = Textavo(j, [one])
    ed.wait_line(r"^open source ")
    second_start(j, [two])
    ed.wait_line(r"^tabs 2$")
    return ed


def j_textavox_tabs_never(j):
    """"Tabs" 100000: the tab strip never shows (the file names are not on the screen while the
    text is); View > Open Tabs brings it back."""
    need_tools(TESSERACT)
    try:
        write_settings(j, "[APP]\nTabs=int:100000\n")
        ed = two_source_tabs(j)
        text = j.wait_screen_text("no-strip", ["pilot"])
        check("walrus" not in text and "pelican" not in text, "a tab name shows: %r" % text[:300])
        check("tab strip shown" not in ed.lines(), "the strip was shown")
        d = j.display
        d.xdo("windowactivate", "--sync", ed.window())
        d.key("alt+v")
        time.sleep(0.5 * SLOW)
        # "b" marks Open Tabs and, below it, Preview in Browser: the first press selects Open Tabs.
        d.key("b", "Return")
        ed.wait_line(r"^tab strip shown$")
        # The strip under the toolbars.
        j.wait_screen_text("strip", ["walrus", "pelican"], box=(0, 178, 700, 40))
        ed.exit_by_menu()
        check(read_settings(j).get("APP", {}).get("Tabs") == "1", "Tabs was not written")
    finally:
        finish(j)


def j_textavox_tab_menu(j):
    """A right click on a tab that is not the active one opens the tabs' menu for that tab: its
    Close closes that tab, and the active one stays; Alt+E in its editor opens the Edit menu."""
    need_tools(TESSERACT)
    try:
        ed = two_source_tabs(j)
        d = j.display
        d.xdo("windowactivate", "--sync", ed.window())
        j.wait_screen_text("two-tabs", ["pilot"])
        # The strip under the toolbars (read on its own: OCR misses small words on a whole screen);
        # the tab's text is read with or without its ".c".
        strip = (0, 160, 900, 60)
        at = None
        deadline = time.time() + 20 * SLOW
        while not at and time.time() < deadline:
            shot = j.shot("strip")
            at = j.find_text(shot, "walrus.c", box=strip) or j.find_text(shot, "walrus", box=strip)
        check(at, "the walrus tab is not on the screen")
        since = len(ed.lines())
        # Pressed and held a moment, as a person clicks: the menu stays once the button is let go.
        d.xdo("mousemove", str(at[0]), str(at[1]))
        time.sleep(0.2 * SLOW)
        d.xdo("mousedown", "3")
        time.sleep(0.4)
        d.xdo("mouseup", "3")
        ed.wait_line(r"^tab menu walrus\.c$", since=since)
        # The toolkit says the menu opened before it is on the screen; on a busy machine the keys
        # could come first and go to the editor. They go once the menu can be read below the tab.
        j.wait_screen_text("tab-menu", ["close", "next"], box=(max(0, at[0] - 40), at[1], 500, 300))
        time.sleep(0.3 * SLOW)  # the menu settles and takes the keys
        d.key("Down", "Return")
        ed.wait_line(r"^closed, tabs 1$", since=since)
        text = j.wait_screen_text("one-tab", ["pelican"], box=strip)
        check("walrus" not in text, "the walrus tab is still there: %r" % text)
        check("pilot" in j.screen_text(j.shot("active")), "the active tab's text is gone")
        # Alt+E in the editor opens the Edit menu (in the file manager the view takes Alt+E to hand
        # the file to this program; here it would save the file and open it again).
        d.key("alt+e")
        j.wait_screen_text("edit-menu", ["undo", "replace", "reload"], box=(0, 30, 700, 600))
        d.key("Escape")
        time.sleep(0.3 * SLOW)
        check(count(ed.lines()[since:], "open ") == 0, "a file opened again: %s" % ed.lines()[since:])
        ed.exit_by_menu()
    finally:
        finish(j)


def j_textavox_font_page(j):
    """File > Preferences > Font: a face and a size chosen and OK change the editor's font (kept
    at exit); a change cancelled leaves it."""
    need_tools(TESSERACT)
    try:
        src = write(j, "font.c", "int walnut = 1;\n")
        ed = Textavo(j, [src])
        ed.wait_line(r"^open source ")
        d = j.display
        win = ed.window()
        # The keys go to the editor only once it is up on the screen.
        j.wait_screen_text("source", ["walnut"])

        def font_page(face, size, ok):
            d.xdo("windowactivate", "--sync", win)
            d.key("alt+f")
            time.sleep(0.5 * SLOW)
            d.key("p")
            sheets = wait_for("no Preference sheet", lambda: d.windows("^Preference$"), timeout=15)
            time.sleep(0.5 * SLOW)  # its pages laid out before the tab is clicked
            x, y, w, h = d.geometry(sheets[-1])
            d.click(x + 160, y + 22)  # the second tab: Font
            time.sleep(0.8 * SLOW)
            j.shot("font-page")
            d.key("Tab")  # from the tab into the page: the face list
            d.key("ctrl+a")
            d.type(face)
            d.key("Tab")
            d.key("ctrl+a")
            d.type(size)
            d.key("Tab")
            time.sleep(0.5 * SLOW)
            j.shot("font-chosen")
            if ok:
                d.click(x + w - 60, y + h - 28)  # OK
            else:
                d.key("Escape")
            time.sleep(1.0 * SLOW)

        font_page("Liberation Mono", "20", True)
        font_page("DejaVu Sans Mono", "9", False)
        ed.exit_by_menu()
        s = read_settings(j)
        logfont = bytes.fromhex(s.get("9\\syntax editor", {}).get("LogFont", ""))
        check(len(logfont) == 60, "no LogFont written: %s" % s.get("9\\syntax editor"))
        height = int.from_bytes(logfont[0:4], "little", signed=True)
        face = logfont[28:60].split(b"\0")[0].decode()
        check(face == "Liberation Mono", "the face kept is %r" % face)
        # 20 points at the display's pixels per inch (-27 at 96).
        check(-40 <= height <= -20, "the height kept is %d, not 20 points" % height)
    finally:
        finish(j)


def j_textavox_from_orvix(j):
    """Orvix shows a C file; its Edit > Open in Textavo starts TextavoX, which shows the file."""
    need_tools(TESSERACT)
    try:
        src = write(j, "from_orvix.c", "int orvix_handed = 3;\n")
        hook = os.path.join(j.work, "textavo-hook.log")
        run = Orvix(j, [os.path.dirname(src)], extra_env={"TEXTAVO_TEST_HOOK_FILE": hook})
        win = run.wait_ready()
        # Opened from its row, then the row clicked again: the keys are in the file list, and the
        # Edit menu's item is still the editor's, whatever a list reads its number as.
        x, y, _, _ = j.display.geometry(win)
        j.display.click(x + 50, y + FIRST_ROW_Y, double=True)
        run.wait_hook(r"^viewer Source .*from_orvix\.c$")
        time.sleep(1.0 * SLOW)
        j.display.click(x + 50, y + FIRST_ROW_Y)
        time.sleep(0.5 * SLOW)
        j.shot("keys-in-list")
        j.menu_command("Edit", "Textavo")
        # A cold start of the editor under a full parallel test run can take most of a minute.
        deadline = time.time() + 60 * SLOW
        line = ""
        while time.time() < deadline and not line.startswith("open source"):
            try:
                with open(hook) as f:
                    line = next((l.strip() for l in f if l.startswith("open source")), "")
            except OSError:
                pass
            time.sleep(0.2)
        check(line == "open source " + src, "TextavoX did not open the file: %r" % line)
        wins = j.display.windows("^Textavo$")
        check(wins, "no Textavo window")
        run.terminate()
        run.wait_exit()
        # The end of the session for the editor Orvix started: it writes its settings and ends.
        pid = int(j.display.xdo("getwindowpid", wins[-1]).strip() or 0)
        check(pid > 0, "no process for the Textavo window")
        os.kill(pid, signal.SIGTERM)
        deadline = time.time() + 20 * SLOW
        while time.time() < deadline and "settings written" not in open(hook).read():
            time.sleep(0.2)
        check("settings written" in open(hook).read(), "TextavoX wrote no settings at SIGTERM")
    finally:
        finish(j)



RECORDING_BROWSER = """import os, sys, urllib.parse, urllib.request
uri = sys.argv[1]
path = urllib.request.url2pathname(urllib.parse.urlparse(uri).path) if uri.startswith("file:") else uri
with open(os.environ["REC_OUT"], "a") as out:
    out.write(path + "\\n")
with open(path, "rb") as src, open(os.environ["REC_OUT"] + ".bytes", "wb") as dst:
    dst.write(src.read())
"""


def j_textavox_html_authoring(j):
    """In an HTML window: Alt+Shift+D inserts <DIV></DIV>, Helper > Header > Header 3 leaves the caret
    between its tags (typed text lands there), Insert File as Text of a Latin-1 file made by iconv
    inserts its bytes as opening it shows them, the table dialog (Alt+Shift+T) inserts
    its 3 x 3 table with Add Code and the page beside refreshes. Preview in Browser hands one file
    to the default http handler (a recording browser made default with xdg-mime): its bytes are
    the buffer's, the document stays modified (Exit asks), and at exit the preview copy is gone."""
    need_tools("/usr/bin/xdg-mime")
    try:
        page = write(j, "index.html", "<html><body>\nEND\n</body></html>\n")
        data = os.path.join(j.work, "data")
        apps = os.path.join(data, "applications")
        os.makedirs(apps, exist_ok=True)
        rec = os.path.join(j.work, "browser-record")
        script = os.path.join(j.work, "recbrowser.py")
        with open(script, "w") as f:
            f.write(RECORDING_BROWSER)
        with open(os.path.join(apps, "recbrowser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=/usr/bin/python3 %s %%u\n"
                    "MimeType=x-scheme-handler/http;\n" % script)
        env = dict(textavo_env(j, os.path.join(j.work, "unused.log")), XDG_DATA_HOME=data, REC_OUT=rec)
        subprocess.run(["/usr/bin/xdg-mime", "default", "recbrowser.desktop", "x-scheme-handler/http"], env=env,
                       check=True, timeout=30)
        ed = Textavo(j, [], extra_env={"XDG_DATA_HOME": data, "REC_OUT": rec})
        ed.wait_line(r"^ready$")
        ed.window()
        second_start(j, ["--", page])
        ed.wait_line(r"^open html %s$" % re.escape(page))
        ed.wait_line(r"^page loaded$")
        d = j.display
        d.xdo("windowactivate", "--sync", ed.window())
        time.sleep(1.0 * SLOW)
        d.key("ctrl+Home")
        since = len(ed.lines())
        d.key("alt+shift+d")
        ed.wait_line(r"^html inserted$", since=since)
        # Helper > Header > Header 3: the caret stops between the tags.
        since = len(ed.lines())
        d.key("alt+h")  # "&Helper" comes before "&Help"
        time.sleep(0.5 * SLOW)
        d.key("Down", "Right")
        time.sleep(0.3 * SLOW)
        d.key("Down", "Down")
        j.shot("header-menu")
        d.key("Return")
        ed.wait_line(r"^html inserted$", since=since)
        d.type("HEAD")
        d.key(*["Right"] * 5)  # past </H3>

        since = len(ed.lines())
        d.key("alt+shift+t")
        deadline = time.time() + 20 * SLOW
        while not d.windows("^Add Table Code$") and time.time() < deadline:
            time.sleep(0.2)
        check(d.windows("^Add Table Code$"), "the table dialog did not open")
        time.sleep(0.5 * SLOW)
        j.shot("table-dialog")
        d.key("Return")
        ed.wait_line(r"^html inserted$", since=since)
        ed.wait_line(r"^web view refreshed$", since=since)
        d.type("CELLTEXT")

        # Edit > Insert File as Text of a Latin-1 file made by iconv: its
        # bytes arrive as opening the file shows them.
        utf8 = write(j, "utf8.txt", "Caf\u00e9 INSERTED\n")
        latin1 = os.path.join(j.files, "latin 1.txt")
        with open(latin1, "wb") as f:
            f.write(subprocess.run(["/usr/bin/iconv", "-f", "UTF-8", "-t", "LATIN1", utf8], check=True,
                                   stdout=subprocess.PIPE).stdout)
        since = len(ed.lines())
        d.key("F10")  # the File menu; the Edit menu beside it
        time.sleep(0.5 * SLOW)
        d.key("Right")
        time.sleep(0.3 * SLOW)
        d.key("Up")  # its last item
        j.shot("edit-menu")
        d.key("Return")
        deadline = time.time() + 20 * SLOW
        while not d.windows("^Get File Name$") and time.time() < deadline:
            time.sleep(0.2)
        check(d.windows("^Get File Name$"), "the Insert File as Text chooser did not open")
        time.sleep(1.5 * SLOW)  # the chooser fills its folders
        d.type(latin1)
        time.sleep(1.0 * SLOW)  # the chooser's completion of the typed name settles
        d.key("Return")
        ed.wait_line(r"^file inserted$", since=since)

        since = len(ed.lines())
        d.key("alt+v")
        time.sleep(0.5 * SLOW)
        # View > Preview in Browser: "b" selects Open Tabs first, then Preview in Browser below it.
        d.key("b", "b")
        j.shot("view-menu")
        d.key("Return")
        ed.wait_line(r"^preview started$", since=since)
        deadline = time.time() + 20 * SLOW
        while not os.path.exists(rec + ".bytes") and time.time() < deadline:
            time.sleep(0.2)
        check(os.path.exists(rec + ".bytes"), "the default http handler was not started")
        time.sleep(0.5 * SLOW)
        # GIO hands the file:// URI over as the local path when the handler takes %u.
        with open(rec) as f:
            paths = f.read().splitlines()
        check(len(paths) == 1 and paths[0].endswith("/index.html") and paths[0] != page,
              "the browser got %r" % paths)
        with open(rec + ".bytes", "rb") as f:
            shown = f.read()
        preview_path = paths[0]
        check(b"<DIV></DIV><H3>HEAD</H3><TABLE border=1 cellpadding=1 cellspacing=1>" in shown and
              b"CELLTEXTCaf\xe9 INSERTED\n" in shown,
              "the preview lacks the edits: %r" % shown[:200])
        with open(page, "rb") as f:
            check(b"CELLTEXT" not in f.read(), "the preview wrote the document's own file")

        # Still modified: Exit asks, and Save writes what the browser was shown.
        d.key("alt+f")
        time.sleep(0.5 * SLOW)
        d.key("x")
        time.sleep(1.0 * SLOW)
        j.shot("save-question")
        d.key("alt+s")
        ed.wait_exit()
        with open(page, "rb") as f:
            check(f.read() == shown, "the saved file differs from the preview copy")
        check(not os.path.exists(preview_path), "the preview copy is still there after exit")
    finally:
        finish(j)


JOURNEYS = {
    "textavox_starts_and_hand_overs": j_textavox_starts_and_hand_overs,
    "textavox_new_and_recent": j_textavox_new_and_recent,
    "textavox_save_as_type": j_textavox_save_as_type,
    "textavox_tray_and_placement": j_textavox_tray_and_placement,
    "textavox_tabs_never": j_textavox_tabs_never,
    "textavox_tab_menu": j_textavox_tab_menu,
    "textavox_font_page": j_textavox_font_page,
    "textavox_from_orvix": j_textavox_from_orvix,
    "textavox_html_authoring": j_textavox_html_authoring,
}
