#!/usr/bin/python3
"""End-to-end journeys of the real Orvix program.

Each journey runs on an X server of its own (Xvfb on a free display, with openbox as the window
manager), so journeys do not share keyboard focus or a window manager with each other or with the
other gui tests. Input goes through xdotool, the screen is captured with ImageMagick's `import`.

A journey fails on a wrong final state (the settings file, the window's geometry, the saved
picture), on a crash or a non-zero exit, and on any sanitizer report, toolkit assertion or toolkit
warning (Gtk-CRITICAL, Gtk-WARNING) in the program's output. On failure the screenshots and the program's output stay in the artifacts folder.

Usage: journeys.py --orvix PATH --artifacts DIR JOURNEY
"""

import argparse
import configparser
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback

XVFB = "/usr/bin/Xvfb"
OPENBOX = "/usr/bin/openbox"
XDOTOOL = "/usr/bin/xdotool"
XWININFO = "/usr/bin/xwininfo"
WMCTRL = "/usr/bin/wmctrl"
IMPORT = "/usr/bin/import"
CONVERT = "/usr/bin/convert"
IDENTIFY = "/usr/bin/identify"
ZIP = "/usr/bin/zip"
VSFTPD = "/usr/sbin/vsftpd"
CURL = "/usr/bin/curl"
CMP = "/usr/bin/cmp"
TRUNCATE = "/usr/bin/truncate"
SETPRIV = "/usr/bin/setpriv"
TESSERACT = "/usr/bin/tesseract"
# ImageMagick and OCR in one thread: the machine runs other journeys beside each one, and threads
# that wait for each other on a busy processor only burn it.
os.environ.setdefault("MAGICK_THREAD_LIMIT", "1")
OCR_ENV = dict(os.environ, OMP_THREAD_LIMIT="1")
# A screenshot made ready for OCR: grey, twice the size (screen fonts are small for it), written as
# an 8-bit PGM (the pixels a PNG would hold, without a second of compressing them).
OCR_PREPARE = ["-colorspace", "Gray", "-resize", "200%", "-depth", "8"]
VALGRIND = "/usr/bin/valgrind"
VALGRIND_ERROR = 99  # the exit status of a run in which valgrind found an error
NOBODY = 65534

SCREEN = (1280, 1024)
# What the program's output must never hold.
BAD_OUTPUT = re.compile(r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|"
                        r"toolkit assertion failed|malloc\(\)|double free|Segmentation fault|Invalid rectangle")
# Toolkit warnings are layout or usage faults of the program: each fails the journey, except
# those a desktop without a session bus (the journeys' X servers have none) gives every program.
TOOLKIT_WARNING = re.compile(r"Gtk-(?:CRITICAL|WARNING) \*\*: [^\n]*")
NO_SESSION_BUS = (
)
# The toolkit's own file chooser (the folder and file dialogs) lays the buttons of a path longer
# than its path bar out at one pixel; the journeys' temporary folders are deep enough for that.
TOOLKIT_OWN = ("(allocation 1, extents 10x10) while allocating gadget (node button, owner GtkToggleButton)",
               "(allocation 1, extents 5x5) while allocating gadget (node button, owner GtkToggleButton)")
# Where list 1 has its address box and rows in the default layout (client coordinates of the
# maximised main window: the tree pane is 240 pixels wide, list 1 beside it).
LIST_X = 300
ADDRESS_Y = 155
FIRST_ROW_Y = 226
ROW_H = 21
SLOW = float(os.environ.get("ORV_JOURNEY_SLOWNESS", "1"))  # stretch waits on slow machines


class JourneyFailed(Exception):
    pass


class ToolMissing(Exception):
    """A tool a journey needs is not installed: the journey skips, except in CI, where it fails."""


def need_tools(*tools):
    for tool in tools:
        if not os.path.exists(tool):
            raise ToolMissing("%s is not installed" % tool)


def tree(root):
    """Every path below root, as bytes relative to it (folders end in "/")."""
    out = set()
    for folder, dirs, names in os.walk(root):
        rel = os.path.relpath(folder, root)
        for d in dirs:
            out.add(os.path.normpath(os.path.join(rel, d)) + b"/")
        for n in names:
            out.add(os.path.normpath(os.path.join(rel, n)))
    return out


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check(condition, message):
    if not condition:
        raise JourneyFailed(message)


class Display:
    """An Xvfb server on a free display number, with openbox running on it. The server has no GLX:
    nothing here draws with OpenGL, and with it the toolkit loads the software GL driver at every
    start of the program."""

    def __init__(self, work):
        self.work = work
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            [XVFB, "-displayfd", str(w), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp", "-extension", "GLX"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        deadline = time.time() + 30
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        check(number.strip().isdigit(), "Xvfb did not start")
        self.name = ":" + number.strip().decode()
        # The program's sounds stay silent unless a journey listens to them (journeys_sizes.py).
        self.env = dict(os.environ, DISPLAY=self.name, ORV_MUTE_SOUNDS="1")
        self.env.pop("WAYLAND_DISPLAY", None)
        # Without a session bus GIO's desktop file system daemons cannot be reached; with them
        # installed, GIO still tries and waits on each try. The journeys have no bus: local files
        # only, as on a machine without those daemons.
        if not self.env.get("DBUS_SESSION_BUS_ADDRESS"):
            self.env["GIO_USE_VFS"] = "local"
        self.wm = subprocess.Popen([OPENBOX, "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        time.sleep(1.0 * SLOW)

    def close(self):
        for p in (self.wm, self.xvfb):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()

    def run(self, *args, check_rc=True):
        r = subprocess.run(list(args), env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                           timeout=60)
        if check_rc:
            check(r.returncode == 0, "%s failed: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout

    def xdo(self, *args):
        return self.run(XDOTOOL, *args, check_rc=False)

    def key(self, *keys):
        for k in keys:
            self.xdo("key", "--clearmodifiers", k)
            time.sleep(0.3 * SLOW)

    def type(self, text):
        self.xdo("type", "--delay", "20", text)

    def click(self, x, y, button=1, double=False):
        self.xdo("mousemove", str(x), str(y))
        time.sleep(0.2 * SLOW)
        if double:
            self.xdo("click", "--repeat", "2", "--delay", "80", str(button))
        else:
            self.xdo("click", str(button))
        time.sleep(0.5 * SLOW)

    def close_window(self, window):
        """Asks the window manager to close a window, as its title bar's close button does (the
        program is told and takes the window down itself)."""
        self.run(WMCTRL, "-i", "-c", window)

    def windows(self, title_regex):
        out = self.xdo("search", "--onlyvisible", "--name", title_regex)
        return [w for w in out.split() if w.strip()]

    def geometry(self, window):
        """(x, y, width, height) of a window's client area on the screen."""
        out = self.run(XWININFO, "-id", window)
        val = {}
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            m = re.search(re.escape(key) + r":\s+(-?\d+)", out)
            val[key] = int(m.group(1)) if m else 0
        return (val["Absolute upper-left X"], val["Absolute upper-left Y"], val["Width"], val["Height"])

    def screenshot(self, path):
        # The fastest compression PNG has (zlib level 1): the same pixels at half the time.
        self.run(IMPORT, "-window", "root", "-quality", "11", path, check_rc=False)


class Vsftpd:
    """vsftpd on 127.0.0.1 serving `root` to anonymous users, writable, with its protocol log."""

    def __init__(self, work, root):
        self.root = root
        # Without a chroot the server reaches every path its user may write: started by root, it
        # runs as nobody, and only the served tree (and its log) are writable for it.
        as_nobody = os.geteuid() == 0
        if as_nobody:
            check(os.path.exists(SETPRIV), "%s is needed to run vsftpd as nobody" % SETPRIV)
            for path in (work, os.path.dirname(root)):
                os.chmod(path, 0o711)
            for folder, dirs, files in os.walk(root):
                os.chown(folder, NOBODY, NOBODY)
                for f in files:
                    os.chown(os.path.join(folder, f), NOBODY, NOBODY)
        logs = os.path.join(work, "vsftpd-logs")
        os.makedirs(logs, exist_ok=True)
        if as_nobody:
            os.chown(logs, NOBODY, NOBODY)
        self.log = os.path.join(logs, "vsftpd.log")
        empty = os.path.join(work, "vsftpd-empty")
        os.makedirs(empty, exist_ok=True)
        for _ in range(3):
            with socket.socket() as s:
                s.bind(("127.0.0.1", 0))
                self.port = s.getsockname()[1]
            conf = os.path.join(work, "vsftpd.conf")
            with open(conf, "w") as f:
                f.write("listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%d\n"
                        "background=NO\nanonymous_enable=YES\nno_anon_password=YES\nanon_root=%s\n"
                        "local_enable=NO\nrun_as_launching_user=YES\nwrite_enable=YES\nanon_upload_enable=YES\n"
                        "anon_mkdir_write_enable=YES\nanon_other_write_enable=YES\nanon_umask=022\n"
                        "secure_chroot_dir=%s\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
                        "log_ftp_protocol=YES\nxferlog_enable=YES\nxferlog_std_format=NO\nvsftpd_log_file=%s\n"
                        "syslog_enable=NO\npasv_enable=YES\npasv_address=127.0.0.1\nport_enable=YES\n"
                        "connect_from_port_20=NO\nuse_localtime=NO\nhide_ids=NO\n"
                        % (self.port, root, empty, self.log))
            os.chmod(conf, 0o644)
            argv = [VSFTPD, conf]
            if as_nobody:
                os.chown(conf, NOBODY, NOBODY)  # vsftpd reads only a file its own user owns
                argv = [SETPRIV, "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "--"] + argv
            self.proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         start_new_session=True)
            deadline = time.time() + 10
            while time.time() < deadline and self.proc.poll() is None:
                try:
                    with socket.create_connection(("127.0.0.1", self.port), timeout=2) as c:
                        if c.recv(64).startswith(b"220"):
                            return
                except OSError:
                    time.sleep(0.1)
            self.stop()
        raise JourneyFailed("vsftpd did not start")

    def settle(self, quiet=1.5, timeout=30):
        """Until the client has sent nothing for `quiet` seconds."""
        deadline = time.time() + timeout * SLOW
        count, since = -1, time.time()
        while time.time() < deadline:
            now = len(self.commands())
            if now != count:
                count, since = now, time.time()
            elif time.time() - since >= quiet * SLOW:
                return
            time.sleep(0.2)

    def url(self, path):
        """The URL of an absolute server path (curl takes a URL's path below the logon folder
        unless it starts with an encoded "/")."""
        return "ftp://127.0.0.1:%d/%%2F%s" % (self.port, path.lstrip("/"))

    def commands(self):
        """The protocol log's commands in order ("RNFR /pub/a.txt")."""
        try:
            with open(self.log, errors="replace") as f:
                text = f.read()
        except OSError:
            return []
        return re.findall(r'FTP command: Client "[^"]*", "([^"]*)"', text)

    def commands_with(self, verb):
        """The logged commands that begin with `verb`."""
        return [c for c in self.commands() if c.split(" ", 1)[0] == verb]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()


class Orvix:
    """One run of the program with its own profile folders."""

    def __init__(self, journey, args=(), label="run", extra_env=None):
        self.journey = journey
        self.label = label
        self.out_path = os.path.join(journey.artifacts, "%s-%s.log" % (journey.name, label))
        self.hook = os.path.join(journey.work, "hook-%s.log" % label)
        if os.path.exists(self.hook):
            os.remove(self.hook)
        env = dict(journey.display.env, XDG_CONFIG_HOME=journey.config, XDG_RUNTIME_DIR=journey.runtime,
                   XDG_STATE_HOME=os.path.join(journey.work, "state"), HOME=journey.home,
                   ORVIX_TEST_HOOK_FILE=self.hook, ASAN_OPTIONS="detect_leaks=0",
                   UBSAN_OPTIONS="print_stacktrace=1", NO_AT_BRIDGE="1", GTK_A11Y="none")
        env.update(extra_env or {})
        self.out = open(self.out_path, "w")
        self.proc = subprocess.Popen(journey.wrapper + [journey.orvix] + list(args), env=env, cwd=journey.work,
                                     stdout=self.out, stderr=subprocess.STDOUT)
        journey.runs.append(self)

    def hook_lines(self):
        try:
            # Paths in it are bytes: a name that is no UTF-8 must not stop the reading.
            with open(self.hook, errors="surrogateescape") as f:
                return f.read().splitlines()
        except OSError:
            return []

    def wait_ready(self, timeout=60):
        """Until the first idle pass (the frame is up) and its window is mapped; the window id."""
        deadline = time.time() + timeout * SLOW
        while time.time() < deadline:
            check(self.proc.poll() is None, "%s ended early with status %s" % (self.label, self.proc.returncode))
            if "idle" in self.hook_lines():
                wins = self.journey.display.windows("^Orvella$")
                if wins:
                    time.sleep(1.0 * SLOW)  # the first paint
                    return wins[-1]
            time.sleep(0.2)
        raise JourneyFailed("%s: no main window within %d s" % (self.label, timeout))

    def wait_hook(self, pattern, timeout=30, since=0):
        """Until a hook line after the first `since` lines matches `pattern` (a regex); the line."""
        rx = re.compile(pattern)
        deadline = time.time() + timeout * SLOW
        while time.time() < deadline:
            check(self.proc.poll() is None, "%s ended early with status %s" % (self.label, self.proc.returncode))
            for line in self.hook_lines()[since:]:
                if rx.search(line):
                    return line
            time.sleep(0.2)
        lines = self.hook_lines()
        seen = [l for l in lines if l.startswith("viewer ")]
        raise JourneyFailed("%s: no hook line %r within %d s (viewers: %s; last lines: %s)"
                            % (self.label, pattern, timeout, seen, lines[-8:]))

    def wait_exit(self, timeout=60):
        try:
            rc = self.proc.wait(timeout * SLOW)
        except subprocess.TimeoutExpired:
            self.journey.shot("hung-" + self.label)
            self.proc.kill()
            raise JourneyFailed("%s did not end within %d s" % (self.label, timeout))
        self.out.flush()
        check(rc == 0, "%s ended with status %d" % (self.label, rc))
        return rc

    def terminate(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)

    def output(self):
        self.out.flush()
        with open(self.out_path, errors="replace") as f:
            return f.read()


def wait_for(what, condition, timeout=30):
    """Until `condition()` gives a true value (returned); a failure naming `what` after `timeout`
    seconds (times SLOW). The condition is tried twice at least: on a busy machine one try (a
    reading of the screen) can take the whole time, and what it read was on the screen at its
    start."""
    deadline = time.time() + timeout * SLOW
    tries = 0
    while True:
        value = condition()
        tries += 1
        if value:
            return value
        if time.time() >= deadline and tries >= 2:
            raise JourneyFailed("%s within %d s" % (what, timeout))
        time.sleep(0.2)


def start_with_rows_selected(j, folder, label, extra_env=None):
    """Orvix on `folder` with every row of list 1 selected (a click on the first row, Ctrl+A):
    the run, its main window and the window's (x, y, width, height)."""
    run = Orvix(j, [folder], label=label, extra_env=extra_env)
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    time.sleep(1.0 * SLOW)
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3)
    d.key("ctrl+a")
    time.sleep(0.5 * SLOW)
    return run, win, (x, y, w, h)


class Journey:
    def __init__(self, name, orvix, artifacts, wrapper=()):
        self.name = name
        self.orvix = orvix
        self.wrapper = list(wrapper)  # a program that runs Orvix (valgrind), or nothing
        self.artifacts = artifacts
        os.makedirs(artifacts, exist_ok=True)
        # The journey's files, servers and spools live in the system's temporary folder, which every
        # user may pass through: the servers run as other users (vsftpd as nobody, the print filters
        # as lp), and a build folder inside a home such as /root is closed to them. A failed
        # journey's folder stays, linked from the artifacts folder.
        self.work = tempfile.mkdtemp(prefix="journey-%s-" % name)
        self.config = os.path.join(self.work, "config")
        self.runtime = os.path.join(self.work, "run")
        self.home = os.path.join(self.work, "home")
        for d in (self.config, self.runtime, self.home):
            os.makedirs(d, mode=0o700, exist_ok=True)
        self.files = os.path.join(self.work, "files")
        os.makedirs(self.files)
        self.display = Display(self.work)
        self.runs = []
        self.shots = 0

    @property
    def ini(self):
        return os.path.join(self.config, "Kestrane", "Orvella.ini")

    def shot(self, what):
        self.shots += 1
        path = os.path.join(self.artifacts, "%s-%02d-%s.png" % (self.name, self.shots, what))
        self.display.screenshot(path)
        return path

    def colour_pixels(self, shot, colour, fuzz="4%"):
        """How many pixels of a screenshot have `colour` ("#RRGGBB", within `fuzz`)."""
        # The matching pixels made transparent, then counted in the alpha channel (a white
        # pixel of the screen is not a match of another colour).
        out = subprocess.run([CONVERT, shot, "-alpha", "off", "-fuzz", fuzz, "-transparent", colour, "-alpha",
                              "extract", "-negate", "-format", "%[fx:mean*w*h]", "info:"],
                             stdout=subprocess.PIPE, text=True).stdout.strip()
        return int(float(out or 0) + 0.5)

    def screen_text(self, shot, box=None):
        """The text OCR reads on a screenshot (or a box (x, y, w, h) of it), lower case, spaces
        folded; the picture is enlarged first, as screen fonts are small for OCR."""
        big = shot + ".ocr.pgm"
        args = [CONVERT, shot]
        if box:
            args += ["-crop", "%dx%d+%d+%d" % (box[2], box[3], box[0], box[1]), "+repage"]
        subprocess.run(args + OCR_PREPARE + [big], check=True)
        out = subprocess.run([TESSERACT, big, "-", "--psm", "11"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True, env=OCR_ENV).stdout
        os.remove(big)
        return re.sub(r"\s+", " ", out.lower())

    def find_text(self, shot, word, box=None, last=False):
        """The screen point at the middle of the first place OCR reads `word` (one word, any case)
        on a screenshot, or in a box (x, y, w, h) of it (with `last`, the lowest such place); None
        when it is not there."""
        big = shot + ".ocr.pgm"
        left0, top0 = (box[0], box[1]) if box else (0, 0)
        args = [CONVERT, shot]
        if box:
            args += ["-crop", "%dx%d+%d+%d" % (box[2], box[3], box[0], box[1]), "+repage"]
        subprocess.run(args + OCR_PREPARE + [big], check=True)
        out = subprocess.run([TESSERACT, big, "-", "--psm", "11", "tsv"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True, env=OCR_ENV).stdout
        os.remove(big)
        found = None
        for line in out.splitlines()[1:]:
            cols = line.split("\t")
            if len(cols) == 12 and cols[11].strip().lower() == word.lower():
                left, top, width, height = (int(v) for v in cols[6:10])
                at = (left0 + (left + width // 2) // 2, top0 + (top + height // 2) // 2)
                if not last:
                    return at
                if not found or at[1] > found[1]:
                    found = at
        return found

    def click_text(self, what, word, box=None, timeout=15, last=False):
        """Clicks where OCR reads `word` on the screen or a box of it (a menu entry, a button),
        once it is there. As in wait_screen_text, the screen is read twice at least."""
        deadline = time.time() + timeout * SLOW
        readings = 0
        while True:
            at = self.find_text(self.shot(what), word, box, last)
            readings += 1
            if at:
                self.display.click(*at)
                return at
            if time.time() >= deadline and readings >= 2:
                raise JourneyFailed("%s: %r is not on the screen" % (what, word))
            time.sleep(0.5)

    def menu_command(self, menu, entry):
        """A command of the main window's menu bar by mouse: the menu's title, then its entry (one
        word of it), both found on the screen."""
        self.click_text("menu-" + menu.lower(), menu, box=(0, 0, 700, 50))
        self.click_text("entry-" + entry.lower(), entry, box=(0, 30, 700, 900))

    def wait_screen_text(self, what, words, box=None, timeout=20):
        """Until OCR reads every one of `words` on the screen; the text read. The screen is read
        twice at least: on a busy machine one reading can take the whole time, and the screen it
        read was taken at its start."""
        deadline = time.time() + timeout * SLOW
        text = ""
        readings = 0
        while True:
            shot = self.shot(what)
            text = self.screen_text(shot, box)
            readings += 1
            missing = [w for w in words if w.lower() not in text]
            if not missing:
                return text
            if time.time() >= deadline and readings >= 2:
                raise JourneyFailed("%s: %s not on the screen; OCR read: %r" % (what, missing, text[:600]))
            time.sleep(1.0)

    def settings(self):
        """The settings file as sections of key -> raw value (the type prefix removed)."""
        check(os.path.exists(self.ini), "no settings file was written")
        parser = configparser.RawConfigParser(strict=False, interpolation=None, delimiters=("=",))
        parser.optionxform = str
        with open(self.ini, errors="replace") as f:
            parser.read_string(f.read())
        out = {}
        for section in parser.sections():
            out[section] = {k: re.sub(r"^(str|int|list|bin):", "", v) for k, v in parser.items(section)}
        return out

    def write_settings(self, text):
        os.makedirs(os.path.dirname(self.ini), exist_ok=True)
        with open(self.ini, "wb") as f:
            f.write(text.encode() if isinstance(text, str) else text)

    def make(self, name, *convert_args, fmt=""):
        """A picture made by ImageMagick; `fmt` picks a variant ("BMP3" for the 40-byte header)."""
        path = os.path.join(self.files, name)
        subprocess.run([CONVERT] + list(convert_args) + [(fmt + ":" if fmt else "") + path], check=True,
                       stdout=subprocess.DEVNULL)
        return path

    def open_menu(self, run, key, tries=4):
        """Presses `key` (a menu bar mnemonic) until the program says a menu opened; on a busy
        machine the first press may come before the menu bar takes keys."""
        for _ in range(tries):
            since = len(run.hook_lines())
            self.display.key(key)
            deadline = time.time() + 2 * SLOW
            while time.time() < deadline:
                if any(l.startswith("menu ") for l in run.hook_lines()[since:]):
                    time.sleep(0.3 * SLOW)  # the menu settles and takes the keys
                    return
                time.sleep(0.1)
            self.display.key("Escape")
        self.shot("no-menu")
        raise JourneyFailed("%s: the menu of %s did not open" % (run.label, key))

    def exit_by_menu(self, run, window):
        """File > Exit, with the keyboard, as a user closes the program."""
        self.display.xdo("windowactivate", "--sync", window)
        self.open_menu(run, "alt+f")
        self.display.key("x")
        run.wait_exit()

    def finish(self, ok):
        self.display.close()
        for r in self.runs:
            if r.proc.poll() is None:
                r.proc.kill()
                r.proc.wait()
            r.out.close()
        if not ok or os.environ.get("ORV_JOURNEY_KEEP") == "1":
            os.symlink(self.work, os.path.join(self.artifacts, os.path.basename(self.work)))
        else:
            shutil.rmtree(self.work, ignore_errors=True)
            for r in self.runs:
                os.remove(r.out_path)
            for f in os.listdir(self.artifacts):
                if f.startswith(self.name + "-") and f.endswith(".png"):
                    os.remove(os.path.join(self.artifacts, f))

    def check_outputs(self):
        for r in self.runs:
            out = r.output()
            m = BAD_OUTPUT.search(out)
            check(not m, "%s reported: %s (see %s)" % (r.label, m.group(0) if m else "", r.out_path))
            warnings = [w for w in TOOLKIT_WARNING.findall(out) if not any(e in w for e in NO_SESSION_BUS + TOOLKIT_OWN)]
            check(not warnings, "%s: toolkit warning %s (see %s)" % (r.label, warnings[0] if warnings else "", r.out_path))


# ---- the journeys ----

def placement(settings):
    text = settings.get("Frame", {}).get("Window Placement", "")
    nums = [int(n) for n in text.split(",")] if text else []
    check(len(nums) == 10, "placement %r is not ten numbers" % text)
    return nums


def j_browse_open_edit_save(j):
    """Empty profile: browse to a folder, open a JPEG by double click, zoom, rotate, undo, rotate,
    save, exit. The picture on disk is turned; the settings file is written."""
    jpeg = j.make("photo.jpg", "-size", "160x100", "gradient:red-blue")
    j.make("other.png", "-size", "30x30", "xc:green")
    run = Orvix(j, label="first")
    win = run.wait_ready()
    j.shot("first-window")
    d = j.display
    x, y, w, h = d.geometry(win)
    check(w >= 400 and h >= 300, "first window is %dx%d" % (w, h))
    # Browse: type the folder into list 1's address box (below its caption and toolbar).
    d.click(x + LIST_X, y + ADDRESS_Y)
    d.key("ctrl+a")
    d.type(j.files)
    d.key("Return")
    time.sleep(1.5 * SLOW)
    j.shot("folder")
    # Rows in name order: other.png, photo.jpg. Double click the second row.
    d.click(x + LIST_X - 30, y + FIRST_ROW_Y + ROW_H, double=True)
    time.sleep(2.5 * SLOW)
    j.shot("picture")
    # Focus the picture and edit it.
    d.click(x + w - 200, y + h // 2)
    d.key("plus", "ctrl+r", "ctrl+z", "ctrl+r")
    time.sleep(1.0 * SLOW)
    d.key("ctrl+s")
    time.sleep(2.0 * SLOW)
    j.shot("saved")
    j.exit_by_menu(run, win)
    size = subprocess.run([IDENTIFY, "-format", "%w %h", jpeg], stdout=subprocess.PIPE, text=True).stdout
    check(size.strip() == "100 160", "the saved picture is %r, not turned to 100 x 160" % size)
    s = j.settings()
    placement(s)
    check("Layout" in s.get("DockBars", {}), "no dock layout saved")


def j_restart_same_state(j):
    """Start, show list 2 and a folder, exit; start again: same placement, panes, view mode."""
    run = Orvix(j, [j.files], label="first")
    win = run.wait_ready()
    geo1 = j.display.geometry(win)
    j.exit_by_menu(run, win)
    s1 = j.settings()
    run = Orvix(j, [j.files], label="second")
    win = run.wait_ready()
    j.shot("second-start")
    geo2 = j.display.geometry(win)
    check(geo1 == geo2, "window at %s after the restart, was %s" % (geo2, geo1))
    j.exit_by_menu(run, win)
    s2 = j.settings()
    check(placement(s1) == placement(s2), "placement changed: %s -> %s" % (placement(s1), placement(s2)))
    check(s1.get("DockBars") == s2.get("DockBars"), "the dock layout changed over a restart")
    for key in ("list type1", "2 file panels"):
        for sect in s1:
            if key in s1[sect]:
                check(s1[sect][key] == s2.get(sect, {}).get(key), "%s changed over a restart" % key)


def j_unmaximize_resize_restart(j):
    """Un-maximize, resize, exit; the next start shows the same size (the settings that used to
    give a 242 x 25 window)."""
    run = Orvix(j, label="first")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    # Openbox: a double click on the title bar toggles maximisation.
    d.click(x + w // 2, max(y - 10, 3), double=True)
    time.sleep(1.5 * SLOW)
    # Un-maximised after a maximised first start: a good share of the screen, not the smallest size.
    _, _, w0, h0 = d.geometry(win)
    check(w0 >= SCREEN[0] // 2 and h0 >= SCREEN[1] // 2, "un-maximised to %dx%d" % (w0, h0))
    d.xdo("windowsize", "--sync", win, "900", "650")
    time.sleep(1.0 * SLOW)
    d.xdo("windowmove", "--sync", win, "60", "50")
    time.sleep(1.0 * SLOW)
    j.shot("resized")
    geo1 = d.geometry(win)
    check(abs(geo1[2] - 900) <= 2 and abs(geo1[3] - 650) <= 2, "resize gave %s" % (geo1,))
    j.exit_by_menu(run, win)
    p = placement(j.settings())
    check(p[1] == 1, "saved as maximised: %s" % p)
    check(abs((p[8] - p[6]) - 900) <= 16 and abs((p[9] - p[7]) - 650) <= 48, "saved size %s" % p)
    run = Orvix(j, label="second")
    win = run.wait_ready()
    j.shot("restarted")
    geo2 = d.geometry(win)
    check(abs(geo2[2] - geo1[2]) <= 2 and abs(geo2[3] - geo1[3]) <= 2, "restart size %s, was %s" % (geo2, geo1))
    # The position comes back too, give or take the window manager's frame.
    check(abs(geo2[0] - geo1[0]) <= 12 and abs(geo2[1] - geo1[1]) <= 40, "restart at %s, was %s" % (geo2, geo1))
    # Maximise and close again: the placement stays usable.
    d.click(geo2[0] + geo2[2] // 2, max(geo2[1] - 10, 3), double=True)
    time.sleep(1.5 * SLOW)
    j.exit_by_menu(run, win)
    p = placement(j.settings())
    check(p[8] - p[6] >= 400 and p[9] - p[7] >= 300, "unusable placement saved: %s" % p)


# Settings files that crashed or shrank the next start, and damaged or foreign ones.
def damaged_settings():
    layout = ("layout2|name=mdiclient;caption=;state=256;dir=5;layer=0;row=0;pos=0;prop=100000;bestw=20;besth=20|"
              "name=navbar;caption=;state=2106108;dir=1;layer=10;row=0;pos=0;prop=100000;bestw=460;besth=27|"
              "name=tree;caption=All Folders;state=2099196;dir=4;layer=0;row=0;pos=0;prop=100000;bestw=240;"
              "besth=400;minw=120;minh=80;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=360;floath=480|"
              "name=list1;caption=File List;state=2099196;dir=4;layer=0;row=1;pos=0;prop=100000;bestw=560;"
              "besth=400;minw=120;minh=80;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=560;floath=480|"
              "name=list2;caption=File List 2;state=2099198;dir=4;layer=0;row=2;pos=0;prop=100000;bestw=400;"
              "besth=400;minw=120;minh=80;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=400;floath=480|"
              "dock_size(5,0,0)=22|dock_size(1,10,0)=29|dock_size(4,0,0)=242|dock_size(4,0,1)=562|")

    def ini(placement_text, layout_text):
        return ("[Frame]\nWindow Placement=str:%s\n\n[DockBars]\nLayout=str:%s\n\n[Default]\nstart=int:1\n"
                % (placement_text, layout_text))

    good = ini("0,1,-1,-1,-1,-1,100,60,900,700", layout)
    return [
        ("tiny-unmaximized", ini("0,1,-1,-1,-1,-1,100,60,344,110", layout)),
        ("saved-while-unrealized", ini("0,1,-1,-1,-1,-1,0,0,4,26", layout)),
        ("negative-zero-huge", ini("0,1,-1,-1,-1,-1,-99999,-5,2147483647,0", layout)),
        ("off-screen", ini("0,1,-1,-1,-1,-1,9000,9000,9800,9600", layout)),
        ("negative-proportion", ini("0,1,-1,-1,-1,-1,100,60,900,700",
                                    layout.replace("prop=100000;bestw=240", "prop=-100000;bestw=-280"))),
        ("floating-moved-closed", ini("0,3,-1,-1,-1,-1,100,60,900,700",
                                      layout.replace("state=2099196;dir=4;layer=0;row=1", "state=2099197;dir=4;layer=0;row=1")
                                      .replace("floatx=-1;floaty=-1;floatw=560", "floatx=300;floaty=200;floatw=560")
                                      .replace("name=tree;caption=All Folders;state=2099196;dir=4",
                                               "name=tree;caption=All Folders;state=2099198;dir=2"))),
        ("other-version", ini("0,1,-1,-1,-1,-1,100,60,900,700",
                              layout.replace("name=list1", "name=filelist").replace("|dock_size", "|name=ribbon;dir=1|dock_size", 1))),
        ("cut-mid-line", good[: good.index("bestw=560") + 4]),
        ("foreign", "\x00\x01PK\x03\x04 not a settings file \xff\xfe\n[[[\n=novalue\n"),
        ("empty", ""),
    ]


def j_damaged_settings(j):
    """Each damaged, truncated or foreign settings file starts a usable window and ends cleanly."""
    for name, text in damaged_settings():
        j.write_settings(text)
        run = Orvix(j, label=name)
        win = run.wait_ready()
        x, y, w, h = j.display.geometry(win)
        if w < 400 or h < 300:
            j.shot(name)
        check(w >= 400 and h >= 300, "%s: window %dx%d" % (name, w, h))
        check(x + 100 <= SCREEN[0] and y + 30 <= SCREEN[1] and x + w >= 100 and y >= 0,
              "%s: window at %d,%d is off the screen" % (name, x, y))
        run.terminate()
        run.wait_exit()
        placement(j.settings())  # a usable file was written back
        j.check_outputs()


def menu_has(j, run, since, what, entries):
    """A menu opened after the first `since` hook lines, with `entries` among its entries (the
    program records every menu that opens), and on the screen (a screenshot is kept)."""
    line = run.wait_hook(r"^menu ", since=since)
    shown = line[len("menu "):].split("|")
    j.shot(what)
    missing = [e for e in entries if e not in shown]
    check(not missing, "%s: %s missing from the menu %s" % (what, missing, shown))


def j_right_click_menus(j):
    """Right-click on a picture and on a row of the file list: each menu comes up with its own
    entries, and goes again with Escape."""
    pic = j.make("pic.png", "-size", "200x150", "xc:#3366CC")
    run = Orvix(j, [pic], label="picture")
    win = run.wait_ready()
    run.wait_hook(r"^viewer Image .*pic\.png$")
    d = j.display
    x, y, w, h = d.geometry(win)
    # The picture is drawn in its window: click on its own colour.
    shot = j.shot("picture")
    check(j.colour_pixels(shot, "#3366CC") > 20000, "the picture is not on the screen")
    since = len(run.hook_lines())
    d.click(x + w // 2, y + h // 2, button=3)
    menu_has(j, run, since, "picture-menu", ["Rotate Right", "Histogram...", "Zoom In", "Save"])
    d.key("Escape")
    run.terminate()
    run.wait_exit()
    # The folder: a row of the list.
    run = Orvix(j, [j.files], label="list")
    win = run.wait_ready()
    x, y, w, h = d.geometry(win)
    d.click(x + 50, y + FIRST_ROW_Y)
    since = len(run.hook_lines())
    d.click(x + 50, y + FIRST_ROW_Y, button=3)
    menu_has(j, run, since, "list-menu", ["Open", "Copy", "Delete", "Rename", "Properties"])
    d.key("Escape")
    run.terminate()
    run.wait_exit()


def j_open_each_kind(j):
    """One file of each kind from the command line and from the list: each opens in the viewer of
    its kind (the program's record of the active viewer), and its content is on the screen: the
    picture's colour, the text read by OCR, the archive's entry names."""
    need_tools(TESSERACT)
    f = j.files
    # Pictures of one colour each, large enough to tell from the window's own pixels.
    pictures = [("a.png", "#E02020", ""), ("b.bmp", "#2040E0", "BMP3"), ("c.gif", "#20C040", ""),
                ("d.jpg", "#F0E010", ""), ("e.tif", "#8030B0", "")]
    for name, colour, fmt in pictures:
        j.make(name, "-size", "200x150", "xc:" + colour, fmt=fmt)
    with open(os.path.join(f, "f.txt"), "w") as t:
        t.write("Sunflower meadow\nplain text\n")
    with open(os.path.join(f, "g.html"), "w") as t:
        t.write("<html><body><h1>Lighthouse</h1><p>A page.</p></body></html>\n")
    subprocess.run([ZIP, "-q", os.path.join(f, "h.zip"), "f.txt", "g.html"], cwd=f, check=True)
    # (file, viewer kind, colour on screen or words on screen)
    kinds = [(n, "Image", c, None) for n, c, _ in pictures] + [
        ("f.txt", "Source", None, ["sunflower"]),
        ("g.html", "HTML", None, ["lighthouse"]),
        ("h.zip", "Archive", None, ["deflated", "uncompr"]),
    ]

    def shows(run, win, n, kind, colour, words, how):
        run.wait_hook(r"^viewer %s .*%s$" % (kind, re.escape(n)))
        if colour:
            deadline = time.time() + 15 * SLOW
            while True:
                count = j.colour_pixels(j.shot("%s-%s" % (how, n)), colour)
                if count > 20000:
                    break
                check(time.time() < deadline, "%s (%s): the picture's colour is on %d pixels" % (n, how, count))
                time.sleep(0.5)
        else:
            # The text is at the top of its window.
            x, y, w, h = j.display.geometry(win)
            j.wait_screen_text("%s-%s" % (how, n), words, box=(x, y + 60, w, 320))

    for n, kind, colour, words in kinds:
        run = Orvix(j, [os.path.join(f, n)], label="cmdline-" + n)
        win = run.wait_ready()
        shows(run, win, n, kind, colour, words, "cmdline")
        run.terminate()
        run.wait_exit()
    # From the list: a folder start, then each row in turn (rows in name order).
    run = Orvix(j, [f], label="list")
    win = run.wait_ready()
    x, y, w, h = j.display.geometry(win)
    for i, (n, kind, colour, words) in enumerate(kinds):
        j.display.click(x + 50, y + FIRST_ROW_Y + ROW_H * i, double=True)
        shows(run, win, n, kind, colour, words, "list")
    run.terminate()
    run.wait_exit()


def j_fifty_files(j):
    """A start with 50 files on the command line."""
    paths = []
    for i in range(50):
        p = os.path.join(j.files, "t%02d.txt" % i)
        with open(p, "w") as t:
            t.write("file %d\n" % i)
        paths.append(p)
    run = Orvix(j, paths, label="fifty")
    run.wait_ready()
    j.shot("fifty")
    run.terminate()
    run.wait_exit()
    placement(j.settings())


def j_two_instances_close_at_once(j):
    """Two instances (one-instance option off) ended together: both end cleanly and the settings
    file stays whole."""
    j.write_settings("[Options]\nOne Instance=int:0\n")
    a = Orvix(j, label="a")
    a.wait_ready()
    b = Orvix(j, label="b")
    b.wait_ready()
    a.terminate()
    b.terminate()
    a.wait_exit()
    b.wait_exit()
    s = j.settings()
    placement(s)
    check(s.get("Options", {}).get("One Instance") == "0", "the settings file lost a value")


def j_close_while_picture_opens(j):
    """Ending the program while a large picture is still being opened."""
    big = j.make("big.jpg", "-size", "4000x3000", "plasma:fractal", "-quality", "90")
    run = Orvix(j, [big], label="closing")
    deadline = time.time() + 60 * SLOW
    while "ready" not in run.hook_lines() and time.time() < deadline:
        check(run.proc.poll() is None, "ended before it was ready")
        time.sleep(0.05)
    run.terminate()
    run.wait_exit()
    placement(j.settings())


def j_navigation_band(j):
    """The navigation band in its three label modes with the user's button set, a window too
    narrow for it, and keys of the accelerator table reaching their commands; a restart keeps
    the label mode and the button set."""
    buttons = "43547,10834,-43385,-43865,10880"
    for mode in (0, 1, 2):
        j.write_settings("[APP]\nText Label Toolbar=int:%d\n[Toolbars\\Navigation]\nButtons=str:%s\n"
                         % (mode, buttons if mode == 1 else ""))
        run = Orvix(j, label="mode%d" % mode)
        win = run.wait_ready()
        j.shot("labels-mode%d" % mode)
        if mode == 0:
            # Keys of the table reach the frame's commands (the hook records each command).
            d = j.display
            d.xdo("windowactivate", "--sync", win)
            for key, command in (("F11", 43581), ("F4", 10834), ("F6", 43385), ("F10", 43547), ("F10", 43547),
                                 ("ctrl+p", 43839), ("ctrl+shift+l", 43396), ("ctrl+shift+w", 43944)):
                before = len(run.hook_lines())
                d.key(key)
                # A loaded machine may take a while to deliver the key.
                deadline = time.time() + 10 * SLOW
                while True:
                    got = [l for l in run.hook_lines()[before:] if l.startswith("command ")]
                    if "command %d" % command in got or time.time() > deadline:
                        break
                    time.sleep(0.2)
                check("command %d" % command in got, "%s reached %s, not %d" % (key, got, command))
            j.shot("after-keys")
        j.exit_by_menu(run, win)
        s = j.settings()
        check(s.get("APP", {}).get("Text Label Toolbar") == str(mode), "label mode %d not kept" % mode)
        if mode == 1:
            check(s.get("Toolbars\\Navigation", {}).get("Buttons") == buttons, "button set not kept: %r" % s)
        if mode == 0:
            check(s.get("Default", {}).get("no preview") == "0", "Ctrl+P did not write the setting at once")
    # A window narrower than the band: the buttons that do not fit go behind the overflow button.
    j.write_settings("[APP]\nText Label Toolbar=int:0\n[Frame]\nWindow Placement=str:0,1,-1,-1,-1,-1,20,20,440,620\n")
    run = Orvix(j, label="narrow")
    win = run.wait_ready()
    x, y, w, h = j.display.geometry(win)
    check(w < 480, "the narrow window is %d wide" % w)
    j.shot("narrow")
    j.exit_by_menu(run, win)
    j.check_outputs()


def j_list_click_delete_rename(j):
    """Previews on: a click shows the file; Delete asks and moves the row's file to the trash;
    F2 renames in place; a refused name keeps the old one."""
    j.make("a.png", "-size", "60x40", "xc:red")
    j.make("b.png", "-size", "60x40", "xc:blue")
    j.make("c.png", "-size", "60x40", "xc:green")
    j.write_settings("[Default]\nno preview=int:0\n")
    run = Orvix(j, [j.files], label="list")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    time.sleep(1.0 * SLOW)
    row = y + FIRST_ROW_Y + 3  # the list mode's first row
    # Rows by name: a.png, b.png, c.png. A click on the first previews it.
    d.click(x + LIST_X - 240, row)
    time.sleep(2.0 * SLOW)
    j.shot("click-previews")
    # The viewer's bar shares the navigation band's row: the list stays where it was.
    # Delete asks (the question box takes Return as Yes) and sends a.png to the trash.
    d.click(x + LIST_X - 240, row)
    d.key("Delete")
    time.sleep(1.0 * SLOW)
    j.shot("delete-question")
    d.key("Return")
    time.sleep(2.0 * SLOW)
    j.shot("after-delete")
    trash = os.path.join(j.home, ".local", "share", "Trash")
    check(not os.path.exists(os.path.join(j.files, "a.png")), "a.png is still there")
    check(os.path.exists(os.path.join(trash, "files", "a.png")), "a.png is not in the trash")
    check(os.path.exists(os.path.join(trash, "info", "a.png.trashinfo")), "a.png has no trash info")

    def rename_first_row(name, what):
        d.click(x + LIST_X - 240, row)
        d.key("F2")
        time.sleep(0.8 * SLOW)
        d.key("ctrl+a")
        d.type(name)
        d.key("Return")
        time.sleep(1.5 * SLOW)
        j.shot(what)

    # F2 on the first row (now b.png): a name that exists is refused, a new one is taken.
    rename_first_row("c.png", "refused-name")
    d.key("Return")  # the message about the refused name
    time.sleep(0.8 * SLOW)
    check(os.path.exists(os.path.join(j.files, "b.png")), "b.png went away on a refused name")
    rename_first_row("renamed.png", "renamed")
    check(os.path.exists(os.path.join(j.files, "renamed.png")), "b.png was not renamed")
    check(os.path.exists(os.path.join(j.files, "c.png")), "c.png went away")
    j.exit_by_menu(run, win)


def edit_only_file(j, shot=None):
    """Orvix on the journey's folder, the only file of the list opened in the editor (with a shot
    of it when `shot` names one) and a click into the text, which starts the view's timers (caret,
    selection by dragging). Gives the run and its main window."""
    run = Orvix(j, [j.files], label="first")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    d.click(x + 45, y + FIRST_ROW_Y, double=True)  # the name of the only row
    time.sleep(2.0 * SLOW)
    if shot:
        j.shot(shot)
    d.click(x + w - 300, y + h // 3)
    time.sleep(1.0 * SLOW)
    return run, win


def j_edit_source_save_restart(j):
    """A C file from the list opens in the editor; a click into the text, typing and Ctrl+S save
    it, and the program keeps running through all of it; exit, and the next start comes up."""
    src = os.path.join(j.files, "hello.c")
    with open(src, "w") as f:
        f.write("#include <stdio.h>\n\nint main(void) {\n    return 0;\n}\n")
    run, win = edit_only_file(j, "editor")
    d = j.display
    check(run.proc.poll() is None, "Orvix ended after a click into the editor")
    d.key("ctrl+End")
    d.type("/* edited */")
    d.key("ctrl+s")
    time.sleep(1.5 * SLOW)
    j.shot("saved")
    check(run.proc.poll() is None, "Orvix ended while typing into the editor")
    with open(src) as f:
        text = f.read()
    check(text.endswith("}\n/* edited */"), "the saved file is %r" % text)
    j.exit_by_menu(run, win)
    run = Orvix(j, [j.files], label="second")
    win = run.wait_ready()
    j.exit_by_menu(run, win)


def j_upper_case_save_undo(j):
    """A text of 20,000 lines (tabs and lines wider than the window among them) from the list:
    Ctrl+A, Ctrl+U and Ctrl+S write it in upper case; Ctrl+Z and Ctrl+S write it back byte for byte;
    exit, and the next start comes up."""
    src = os.path.join(j.files, "notes.txt")
    lines = []
    for i in range(20000):
        line = "line %d: alpha Beta gamma" % i
        if i % 7 == 0:
            line = "\t" + line
        if i % 1000 == 0:
            line = line * 12
        lines.append(line)
    original = ("\n".join(lines) + "\n").encode()
    with open(src, "wb") as f:
        f.write(original)

    def wait_file(want, what):
        deadline = time.time() + 15 * SLOW
        while time.time() < deadline:
            with open(src, "rb") as f:
                if f.read() == want:
                    return
            time.sleep(0.3)
        j.shot("not-" + what)
        raise JourneyFailed("the file on disk is not %s" % what)

    run, win = edit_only_file(j)
    d = j.display
    d.key("ctrl+a")
    d.key("ctrl+u")
    time.sleep(0.5 * SLOW)
    d.key("ctrl+s")
    wait_file(original.upper(), "in upper case")
    j.shot("upper")
    d.key("ctrl+z")
    time.sleep(0.5 * SLOW)
    d.key("ctrl+s")
    wait_file(original, "as it was")
    check(run.proc.poll() is None, "Orvix ended while the case changed")
    j.exit_by_menu(run, win)
    run = Orvix(j, [j.files], label="second")
    win = run.wait_ready()
    j.exit_by_menu(run, win)


def j_terminate_with_menu_open(j):
    """SIGTERM while a row's popup menu is open: the program closes the menu, saves its state and
    ends at once with status 0 (the menu's own loop used to keep it alive)."""
    j.make("pic.png", "-size", "64x48", "xc:red")
    run = Orvix(j, [j.files], label="menu")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    d.click(x + LIST_X, y + FIRST_ROW_Y + ROW_H // 2, button=3)
    time.sleep(1.0 * SLOW)
    j.shot("row-menu")
    started = time.time()
    run.terminate()
    run.wait_exit(timeout=20)
    check(time.time() - started < 20 * SLOW, "the program took %.1f s to end" % (time.time() - started))
    s = j.settings()
    placement(s)
    check("RebarStateInfo" in s.get("ListRebar10", {}), "the list pane's band layout was not saved")


def magenta_share(path):
    """The share of a screenshot's pixels that are pure magenta (the test picture's colour)."""
    out = subprocess.run([CONVERT, path, "-fuzz", "3%", "-fill", "black", "+opaque", "#FF00FF", "-fill", "white",
                          "-opaque", "#FF00FF", "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"],
                         stdout=subprocess.PIPE, text=True).stdout
    try:
        return float(out.strip())
    except ValueError:
        return 0.0


def highlight_box(path, left, top, width, height):
    """(x, y, w, h) on the screen of the selection colour's bounding box inside an area."""
    out = subprocess.run([CONVERT, path, "-crop", "%dx%d+%d+%d" % (width, height, left, top), "+repage", "-fuzz",
                          "8%", "-fill", "black", "+opaque", "srgb(53,132,228)", "-trim", "info:"],
                         stdout=subprocess.PIPE, text=True).stdout
    m = re.search(r" (\d+)x(\d+) \d+x\d+\+(\d+)\+(\d+) ", out)
    check(m is not None, "no selection found in %s: %r" % (path, out))
    w, h, x, y = (int(v) for v in m.groups())
    return left + x, top + y, w, h


def quick_connect(j, srv):
    """Connects to `srv` through the quick-connect form below the site tree (the tree pane is 240
    pixels wide): the address, the port, and Return in the address. Until the logon reaches the
    server: a click made while the form is still being laid out leaves the address box without
    the focus, and the form then answers Return with its "Please enter FTP address." message,
    which is closed before the form is filled again."""
    d = j.display
    address, port = (120, 529), (120, 814)
    for attempt in range(4):
        d.click(*address)
        d.key("ctrl+a")
        d.type("127.0.0.1")
        d.click(*port)
        d.key("ctrl+a")
        d.type(str(srv.port))
        d.click(*address)
        d.key("Return")
        deadline = time.time() + 20 * SLOW
        message = []
        while time.time() < deadline and not message:
            if "USER anonymous" in srv.commands():
                srv.settle()
                j.shot("connected")
                return
            # The message box takes the program's name as its title, beside the main window.
            message = d.windows("^Orvella$")[1:]
            time.sleep(0.3)
        j.shot("connect-attempt-%d" % attempt)
        for w in message:
            d.xdo("windowactivate", "--sync", w)
            d.key("Return")
        time.sleep(0.5 * SLOW)
    raise JourneyFailed("no logon reached vsftpd: %s" % srv.commands()[:5])


def j_ftp_view(j):
    """The FTP file view against vsftpd on 127.0.0.1: the quick-connect form connects, a folder typed
    into the FTP address box with Return is listed, a picture row opens in a picture window, a
    selection downloads through its context menu, the list of names is saved, a local file dragged
    from list 2 onto the view is uploaded, a row dragged onto a folder of the site tree is moved."""
    need_tools(VSFTPD, CURL, CMP, TRUNCATE)
    root = os.path.join(j.work, "ftproot")
    pub = os.path.join(root, "pub")
    os.makedirs(os.path.join(pub, "target"))
    subprocess.run([CONVERT, "-size", "320x240", "xc:#FF00FF", os.path.join(pub, "picture.png")], check=True)
    with open(os.path.join(pub, "a file.txt"), "w") as f:
        f.write("a file with a space in its name\n")
    with open(os.path.join(pub, "\u00fc.txt"), "w") as f:
        f.write("a UTF-8 name\n")
    subprocess.run([TRUNCATE, "-s", "5G", os.path.join(pub, "big.bin")], check=True)  # sparse
    downloads = os.path.join(j.files, "downloads")
    local = os.path.join(j.files, "local")
    os.makedirs(downloads)
    os.makedirs(local)
    with open(os.path.join(local, "one.txt"), "w") as f:
        f.write("uploaded by a drop\n")
    srv = Vsftpd(j.work, root)
    try:
        # The Server page; the server's files in list 1 with list 2 beside it; downloads start in
        # their own folder.
        j.write_settings("[Frame]\nfolder mode=int:2\n[APP]\nDownload dir=str:%s\n[FTP]\nFile List=int:1\n"
                         % downloads)
        run = Orvix(j, label="ftp")
        run.wait_ready()
        d = j.display
        quick_connect(j, srv)
        # The view and the site tree show the start folder (the wait window went at the greeting).
        j.shot("connected")
        # The folder typed into the FTP address box of list 1, and Return.
        d.click(500, 175)
        d.key("ctrl+a")
        d.type(pub)
        d.key("Return")
        time.sleep(1.0 * SLOW)
        srv.settle()
        j.shot("listed")
        # Rows: target, a file.txt, big.bin, picture.png, ü.txt. A double click opens the picture.
        row0, rh = 270, 23
        d.click(300, row0 + 3 * rh, double=True)
        deadline = time.time() + 20 * SLOW
        share = 0.0
        while time.time() < deadline and share < 0.0015:
            time.sleep(1.0)
            j.shot("picture")
            share = magenta_share(os.path.join(j.artifacts, "%s-%02d-picture.png" % (j.name, j.shots)))
        check(share >= 0.0015, "no picture window shows the remote picture (%.4f of the screen)" % share)
        # (The picture window is narrow beside list 2: a small share.) The panes stay where they
        # were: the viewer's bar shares the navigation band's row.
        # Download a file.txt and ü.txt: their menu's fourth entry, the folder dialog's Open.
        d.click(300, row0 + rh)
        d.xdo("keydown", "ctrl")
        d.click(300, row0 + 4 * rh)
        d.xdo("keyup", "ctrl")
        d.click(300, row0 + 4 * rh, button=3)
        time.sleep(1.0 * SLOW)
        d.key("Down", "Down", "Down", "Down", "Return")
        time.sleep(2.0 * SLOW)
        j.shot("download-folder")
        d.key("alt+o")
        for name in ("a file.txt", "\u00fc.txt"):
            target = os.path.join(downloads, name)
            deadline = time.time() + 20 * SLOW
            while time.time() < deadline and not os.path.exists(target):
                time.sleep(0.3)
            time.sleep(0.5)
            r = subprocess.run([CMP, os.path.join(pub, name), target], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            check(r.returncode == 0, "%s was not downloaded equal: %s" % (name, (r.stdout + r.stderr).decode()))
        # Save File List: the background's menu, fourth entry; the save dialog takes the name.
        d.click(400, 600)
        d.click(400, 600, button=3)
        time.sleep(1.0 * SLOW)
        d.key("Down", "Down", "Down", "Down", "Return")
        time.sleep(2.0 * SLOW)
        saved = os.path.join(j.files, "list.txt")
        d.key("ctrl+a")
        d.type(saved)
        d.key("Return")
        deadline = time.time() + 10 * SLOW
        while time.time() < deadline and not os.path.exists(saved):
            time.sleep(0.3)
        expected = (pub + "\t\r\ntarget\r\na file.txt\r\nbig.bin\r\npicture.png\r\n\u00fc.txt\r\n").encode()
        got = open(saved, "rb").read() if os.path.exists(saved) else b""
        check(got == expected, "the saved list is %r" % got)

        def drag(x1, y1, x2, y2):
            d.xdo("mousemove", str(x1), str(y1))
            time.sleep(0.3 * SLOW)
            d.xdo("mousedown", "1")
            time.sleep(0.3 * SLOW)
            for k in range(1, 11):
                d.xdo("mousemove", str(x1 + (x2 - x1) * k // 10), str(y1 + (y2 - y1) * k // 10))
                time.sleep(0.1 * SLOW)
            time.sleep(0.5 * SLOW)
            d.xdo("mousemove", str(x2 + 2), str(y2 + 2))
            time.sleep(0.5 * SLOW)
            d.xdo("mouseup", "1")
            time.sleep(2.0 * SLOW)

        # A local file dragged from list 2 onto the view's background is uploaded into /pub.
        d.click(982, 175)
        d.key("ctrl+a")
        d.type(local)
        d.key("Return")
        time.sleep(2.0 * SLOW)
        fetched = ""
        # A drag made while the machine is busy can end before the toolkit took it up (the pointer
        # released before the drag began): nothing is dropped then, and the drag is made again.
        for attempt in range(2):
            drag(850, 249, 450, 600)
            deadline = time.time() + 15 * SLOW
            while time.time() < deadline and fetched != "uploaded by a drop\n":
                time.sleep(0.5)
                fetched = subprocess.run([CURL, "-s", srv.url(pub + "/one.txt")], stdout=subprocess.PIPE,
                                         text=True).stdout
            if fetched or srv.commands_with("STOR"):
                break
        j.shot("uploaded")
        check(fetched == "uploaded by a drop\n", "curl reads %r for the dropped file" % fetched)
        # The row "a file.txt" dragged onto the tree's folder "target": the row below the tree's
        # selected folder (pub), one level in.
        tx, ty, tw, th = highlight_box(os.path.join(j.artifacts, "%s-%02d-uploaded.png" % (j.name, j.shots)), 10,
                                       100, 220, 230)
        moved = os.path.join(pub, "target", "a file.txt")
        for attempt in range(2):
            drag(300, row0 + rh, tx + 35, ty + th // 2 + 21)
            deadline = time.time() + 15 * SLOW
            while time.time() < deadline and not os.path.exists(moved):
                time.sleep(0.3)
            if os.path.exists(moved) or srv.commands_with("RNFR"):
                break
        j.shot("moved")
        commands = srv.commands()
        check("RNFR %s/a file.txt" % pub in commands and "RNTO %s/target/a file.txt" % pub in commands,
              "vsftpd saw no move: %s" % [c for c in commands if c.startswith("RN")])
        check(os.path.exists(moved) and not os.path.exists(os.path.join(pub, "a file.txt")), "the row was not moved")
        run.terminate()
        run.wait_exit()
    finally:
        srv.stop()


JOURNEYS = {
    "browse_open_edit_save": j_browse_open_edit_save,
    "restart_same_state": j_restart_same_state,
    "unmaximize_resize_restart": j_unmaximize_resize_restart,
    "damaged_settings": j_damaged_settings,
    "right_click_menus": j_right_click_menus,
    "open_each_kind": j_open_each_kind,
    "fifty_files": j_fifty_files,
    "two_instances_close_at_once": j_two_instances_close_at_once,
    "close_while_picture_opens": j_close_while_picture_opens,
    "navigation_band": j_navigation_band,
    "list_click_delete_rename": j_list_click_delete_rename,
    "edit_source_save_restart": j_edit_source_save_restart,
    "upper_case_save_undo": j_upper_case_save_undo,
    "terminate_with_menu_open": j_terminate_with_menu_open,
    "ftp_view": j_ftp_view,
}


def load_area_journeys():
    """Journeys of one area live in journeys_<area>.py beside this file; each such module imports
    its helpers from `journeys` and defines a JOURNEYS dict of its own, merged here."""
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, here)
    # The area modules import this file by name: let them share this very module (its classes
    # and exceptions) instead of loading a second copy.
    sys.modules.setdefault("journeys", sys.modules[__name__])
    import importlib
    for name in sorted(os.listdir(here)):
        if name.startswith("journeys_") and name.endswith(".py"):
            module = importlib.import_module(name[:-3])
            for key, fn in module.JOURNEYS.items():
                if key in JOURNEYS:
                    raise SystemExit("journey %s defined twice" % key)
                JOURNEYS[key] = fn


def main():
    load_area_journeys()
    ap = argparse.ArgumentParser()
    ap.add_argument("--orvix", required=True)
    ap.add_argument("--artifacts", required=True)
    ap.add_argument("--valgrind", action="store_true",
                    help="run Orvix under valgrind: any error it finds fails the journey")
    ap.add_argument("journey", choices=sorted(JOURNEYS))
    a = ap.parse_args()
    wrapper = []
    if a.valgrind:
        # A fault inside a library the sanitizers do not see into (the toolkit) shows only here.
        here = os.path.dirname(os.path.abspath(__file__))
        wrapper = [VALGRIND, "--trace-children=yes", "--error-exitcode=%d" % VALGRIND_ERROR, "--leak-check=no",
                   "--num-callers=30",
                   "--suppressions=" + os.path.join(here, "valgrind.supp")]
        global SLOW
        SLOW *= 5
    # A missing tool skips a journey on a developer's machine; in CI every tool is installed by
    # the set-up, so a missing one is a failure, never a silent pass.
    in_ci = os.environ.get("CI", "").lower() in ("1", "true", "yes")

    def missing(what):
        if in_ci:
            print("JOURNEY FAILED: %s: %s (CI installs every tool of tools/packages.txt)" % (a.journey, what))
            return 1
        print("SKIPPED: %s" % what)
        return 0

    try:
        need_tools(XVFB, OPENBOX, XDOTOOL, XWININFO, IMPORT, CONVERT, IDENTIFY, ZIP)
    except ToolMissing as e:
        return missing(str(e))
    j = Journey(a.journey, os.path.abspath(a.orvix), os.path.abspath(a.artifacts), wrapper)
    ok = False
    skipped = None
    try:
        JOURNEYS[a.journey](j)
        j.check_outputs()
        ok = True
    except ToolMissing as e:
        skipped = str(e)
        ok = True  # nothing failed: the journey's files go
    except Exception as e:  # noqa: BLE001 - any failure is reported with its artifacts
        try:
            j.shot("failure")
        except Exception:  # noqa: BLE001
            pass
        if not isinstance(e, JourneyFailed):
            traceback.print_exc()
        print("JOURNEY FAILED: %s: %s" % (a.journey, e))
        for r in j.runs:
            print("---- output of %s (%s) ----" % (r.label, r.out_path))
            print(r.output()[-4000:])
        print("artifacts: %s" % a.artifacts)
    finally:
        j.finish(ok)
    if skipped:
        return missing(skipped)
    if ok:
        print("journey %s passed" % a.journey)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
