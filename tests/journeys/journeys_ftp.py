"""Journeys of the FTP file view against vsftpd on 127.0.0.1: the replace question of downloads
and uploads, links to files downloaded, the transfer mode of the FTP menu, and rows opened in the
program's viewers.

Each journey connects through the quick-connect form below the site tree, lists the served
folder in list 1 and works on its rows (names sorted, folders first; the first row at ROW0)."""

import os
import subprocess
import time

from journeys import CONVERT, SLOW, JourneyFailed, Orvix, Vsftpd, check, magenta_share, quick_connect

ROW0, ROW_H = 270, 23        # the FTP view's first row and row height on the screen
FTP_ADDRESS = (500, 175)     # the FTP address box of list 1
REPLACE_TITLE = "Confirm File Replace"


class Site:
    """vsftpd over a served folder "pub" (the files `served`, the symbolic links `links`: name to
    target) and a running Orvix connected to it with "pub" listed."""

    def __init__(self, j, served, links=None):
        self.j = j
        self.root = os.path.join(j.work, "ftproot")
        self.pub = os.path.join(self.root, "pub")
        os.makedirs(self.pub)
        for name, data in served.items():
            if isinstance(data, tuple):  # a picture made by ImageMagick
                subprocess.run([CONVERT] + list(data) + [os.path.join(self.pub, name)], check=True)
            else:
                with open(os.path.join(self.pub, name), "wb") as f:
                    f.write(data)
        for name, target in (links or {}).items():
            os.symlink(target, os.path.join(self.pub, name))
        self.downloads = os.path.join(j.files, "downloads")
        os.makedirs(self.downloads)
        self.srv = Vsftpd(j.work, self.root)
        try:
            # The Server page; the server's files in list 1; downloads start in their own folder.
            j.write_settings("[Frame]\nfolder mode=int:2\n[APP]\nDownload dir=str:%s\n[FTP]\nFile List=int:1\n"
                             % self.downloads)
            self.run = Orvix(j, label="ftp")
            self.window = self.run.wait_ready()
            quick_connect(j, self.srv)
            self.list_folder(self.pub)
        except BaseException:
            self.srv.stop()
            raise

    def list_folder(self, path):
        d = self.j.display
        # The listing that connecting asks for first must not be taken for this one.
        self.srv.settle()
        before = len(self.srv.commands_with("LIST"))
        # A click while the view is still being laid out can land beside the address box: the
        # address is typed again until the listing reaches the server.
        for attempt in range(3):
            d.click(*FTP_ADDRESS)
            d.key("ctrl+a")
            d.type(path)
            d.key("Return")
            try:
                wait_for(lambda: len(self.srv.commands_with("LIST")) > before, "no listing of %s reached vsftpd" % path,
                         timeout=10 if attempt < 2 else 20)
                break
            except JourneyFailed:
                self.j.shot("not-listed")
                if attempt == 2:
                    raise
        self.srv.settle()
        self.j.shot("listed")

    def row_menu(self, row, entry, shift=0):
        """Selects a row and picks the `entry`-th item (from 0) of its context menu; `shift`: how
        far a viewer's tool bar pushed the panes down."""
        d = self.j.display
        y = ROW0 + shift + row * ROW_H
        d.click(300, y)
        d.click(300, y, button=3)
        time.sleep(1.0 * SLOW)
        d.key(*(["Down"] * (entry + 1) + ["Return"]))

    def stop(self):
        self.run.terminate()
        self.run.wait_exit()
        self.srv.stop()


def wait_for(condition, message, timeout=20):
    deadline = time.time() + timeout * SLOW
    while time.time() < deadline:
        if condition():
            return
        time.sleep(0.3)
    raise JourneyFailed(message)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def replace_dialog(j):
    """The Confirm File Replace window, once it is shown."""
    found = []

    def shown():
        found[:] = j.display.windows(REPLACE_TITLE)
        return bool(found)

    wait_for(shown, "no Confirm File Replace window was shown")
    time.sleep(0.5 * SLOW)
    j.shot("replace-question")
    return found[0]


def answer(j, window, key):
    j.display.xdo("windowactivate", "--sync", window)
    j.display.key(key)
    wait_for(lambda: not j.display.windows(REPLACE_TITLE), "the Confirm File Replace window stayed")


def j_ftp_download_replace(j):
    """Download... of a row onto a file that exists locally asks first: No keeps the old file and
    nothing is fetched; the same download again answered Yes replaces it with the server's file."""
    site = Site(j, {"a.txt": b"the server's new text\n"})
    try:
        target = os.path.join(site.downloads, "a.txt")
        with open(target, "wb") as f:
            f.write(b"the user's own text\n")
        for key, want in (("alt+n", b"the user's own text\n"), ("alt+y", b"the server's new text\n")):
            # Download... is the row menu's fourth item; the folder dialog starts in the download folder.
            site.row_menu(0, 3)
            time.sleep(2.0 * SLOW)
            j.display.key("alt+o")
            window = replace_dialog(j)
            check(not site.srv.commands_with("RETR"), "a file was fetched before the answer: %s"
                  % site.srv.commands_with("RETR"))
            answer(j, window, key)
            if key == "alt+n":
                site.srv.settle()
                check(not site.srv.commands_with("RETR"), "No fetched the file all the same")
            else:
                wait_for(lambda: read(target) == want, "Yes did not replace the file: %r" % read(target))
            check(read(target) == want, "after %s the file holds %r" % (key, read(target)))
            check(not os.path.exists(target + ".orvidex"), "a temporary file was left beside the target")
        site.stop()
    finally:
        site.srv.stop()


def j_ftp_link_download(j):
    """Download... of symbolic links on the server: the listing gives a link the length of its
    target's name as its size, yet a link to a small file and one to a large file both arrive
    whole under their own names."""
    big = bytes(range(256)) * 4096
    site = Site(j, {"long-target-name.txt": b"short\n", "big.bin": big},
                links={"to-small": "long-target-name.txt", "to-big": "big.bin"})
    try:
        # Rows: big.bin, long-target-name.txt, to-big, to-small.
        for row, name, want in ((3, "to-small", b"short\n"), (2, "to-big", big)):
            target = os.path.join(site.downloads, name)
            site.row_menu(row, 3)  # Download...
            time.sleep(2.0 * SLOW)
            j.display.key("alt+o")
            wait_for(lambda: read(target) == want, "%s holds %r" % (name, (read(target) or b"")[:40]))
            check(not os.path.exists(target + ".orvidex"), "a temporary file was left beside %s" % name)
        j.shot("links-downloaded")
        site.stop()
    finally:
        site.srv.stop()


def j_ftp_upload_replace(j):
    """Upload Files... of a local file onto a file that exists on the server asks first; Yes sends
    it over the server's file."""
    site = Site(j, {"up.txt": b"the server's old text\n"})
    try:
        local = os.path.join(j.files, "up.txt")
        with open(local, "wb") as f:
            f.write(b"uploaded anew\n")
        # The folder's menu (on the background below the rows): Upload Files... is its second item.
        d = j.display
        d.click(400, 600)
        d.click(400, 600, button=3)
        time.sleep(1.0 * SLOW)
        d.key("Down", "Down", "Return")
        time.sleep(2.0 * SLOW)
        j.shot("upload-dialog")
        d.key("ctrl+l")
        d.type(local)
        d.key("Return")
        window = replace_dialog(j)
        check(not site.srv.commands_with("STOR"), "the file was sent before the answer")
        answer(j, window, "alt+y")
        served = os.path.join(site.pub, "up.txt")
        wait_for(lambda: read(served) == b"uploaded anew\n", "the server's file holds %r" % read(served))
        check(site.srv.commands_with("STOR") == ["STOR up.txt"], "vsftpd saw %s" % site.srv.commands_with("STOR"))
        site.stop()
    finally:
        site.srv.stop()


def j_ftp_ascii_mode(j):
    """FTP > Transfer Mode > ASCII Mode: the next download of the connected site goes as TYPE A
    (vsftpd's log), and the mode is kept in the settings."""
    site = Site(j, {"lines.txt": b"one\ntwo\n"})
    try:
        d = j.display
        d.xdo("windowactivate", "--sync", site.window)
        # The FTP menu by its mnemonic, Transfer Mode, ASCII Mode.
        d.key("alt+p")
        time.sleep(0.5 * SLOW)
        j.shot("ftp-menu")
        d.key("m", "a")
        time.sleep(1.0 * SLOW)
        site.row_menu(0, 3)
        time.sleep(2.0 * SLOW)
        d.key("alt+o")
        target = os.path.join(site.downloads, "lines.txt")
        wait_for(lambda: os.path.exists(target), "lines.txt was not downloaded")
        site.srv.settle()
        commands = site.srv.commands()
        retr = [i for i, c in enumerate(commands) if c.startswith("RETR") and c.endswith("lines.txt")]
        check(retr, "no RETR of lines.txt: %s" % commands)
        types = [c for c in commands[:retr[0]] if c.startswith("TYPE")]
        check(types and types[-1] == "TYPE A", "the download went as %s: %s" % (types[-1:] or "?", commands))
        site.stop()
        check(j.settings().get("FTP", {}).get("Trans Mode") == "1", "ASCII mode was not kept")
    finally:
        site.srv.stop()


def dark_share(path, left, top, width, height):
    """The share of near-black pixels in an area of a screenshot (text on a white page)."""
    out = subprocess.run([CONVERT, path, "-crop", "%dx%d+%d+%d" % (width, height, left, top), "+repage",
                          "-colorspace", "Gray", "-threshold", "30%", "-negate", "-format", "%[fx:mean]", "info:"],
                         stdout=subprocess.PIPE, text=True).stdout
    try:
        return float(out.strip())
    except ValueError:
        return 0.0


def j_ftp_open_edit(j):
    """The row menu's Open gives the fetched file to its associated program (a recorder, the
    user's program for PNG pictures); its Edit starts the editor program, TextavoX, on a fetched
    text. Neither opens a window of the program's own."""
    opened = os.path.join(j.work, "opened.log")
    recorder = os.path.join(j.work, "recorder.sh")
    with open(recorder, "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> %s\n' % opened)
    os.chmod(recorder, 0o755)
    apps = os.path.join(j.home, ".local", "share", "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "orv-recorder.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%f\nMimeType=image/png;\n" % recorder)
    with open(os.path.join(j.config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nimage/png=orv-recorder.desktop\n")
    text = ("#" * 60 + "\n") * 60
    site = Site(j, {"notes.txt": text.encode(), "picture.png": ("-size", "320x240", "xc:#FF00FF")})
    try:
        # Rows: notes.txt, picture.png. Open is the row menu's second item, Edit its third.
        run = site.run
        since = len(run.hook_lines())
        site.row_menu(1, 1)
        # The fetched copy (in the program's temporary folder), with the served bytes.
        served = read(os.path.join(site.pub, "picture.png"))
        given = lambda: (read(opened) or b"").decode().split("\n")[0]
        wait_for(lambda: given().endswith("/picture.png") and read(given()) == served,
                 "the associated program was not given the fetched picture (%r)" % given())
        check(site.srv.commands_with("RETR"), "the picture was not fetched")
        site.row_menu(0, 2)
        # The editor program's window, on the fetched text (its tab names the file).
        wait_for(lambda: j.display.windows(r"^Textavo"), "no window of the editor program")
        j.wait_screen_text("editor", ["notes.txt"])
        check(len(site.srv.commands_with("RETR")) == 2, "the text was not fetched once")
        check(not [l for l in run.hook_lines()[since:] if l.startswith("viewer ")],
              "a window of the program's own opened: %s" % [l for l in run.hook_lines()[since:] if l.startswith("viewer ")])
        for w in j.display.windows(r"^Textavo"):
            j.display.xdo("windowclose", w)
        site.stop()
    finally:
        site.srv.stop()


def j_ftp_publish(j):
    """A text file of the FTP view opened with Open As Default (in the text window), changed there
    and sent back with Edit > Publish: the file on vsftpd's disk holds the new text, stored by one
    STOR."""
    site = Site(j, {"notes.txt": b"first line\n"})
    try:
        run, served = site.run, os.path.join(site.pub, "notes.txt")
        since = len(run.hook_lines())
        site.row_menu(0, 0)  # Open As Default, the row menu's first item: the text's viewer
        run.wait_hook(r"^viewer Source .*notes\.txt$", since=since)
        check(len(site.srv.commands_with("RETR")) == 1, "the file was not fetched once")
        # Into the editor (right of the panes), at the end of the text, a second line.
        x, y, w, h = j.display.geometry(site.window)
        j.display.click(x + w - 40, y + h // 2)
        j.display.key("ctrl+End")
        j.display.type("second line")
        j.display.key("Return")
        j.shot("edited")
        check(not site.srv.commands_with("STOR"), "something was stored before Publish")
        j.menu_command("Edit", "Publish")
        # The server's file is replaced only when the user says so.
        answer(j, replace_dialog(j), "alt+y")
        wait_for(lambda: read(served) == b"first line\nsecond line\n",
                 "the server's file holds %r" % read(served))
        site.srv.settle()
        check(site.srv.commands_with("STOR") == ["STOR notes.txt"], "vsftpd saw %s" % site.srv.commands_with("STOR"))
        site.stop()
    finally:
        site.srv.stop()


def j_ftp_tree_keys(j):
    """Keys pressed in the FTP site tree act on it, not on the folder tree behind the server page:
    F2 and Escape leave the hidden tree alone, Ctrl+D deletes the remote folder selected in the
    site tree on the server (RMD in vsftpd's log), and the local folder selected in the hidden
    folder tree stays, with no question about it."""
    root = os.path.join(j.work, "ftproot")
    gone = os.path.join(root, "pub", "gone")
    os.makedirs(gone)
    keep = os.path.join(j.files, "keepme")
    os.makedirs(keep)
    srv = Vsftpd(j.work, root)
    try:
        # The folder tree shows the local folder selected; F8 brings the server page over it.
        j.write_settings("[Frame]\nfolder mode=int:0\nLast Folder=str:%s\n[FTP]\nFile List=int:1\n" % keep)
        run = Orvix(j, label="keys")
        window = run.wait_ready()
        d = j.display
        j.wait_screen_text("folders", ["keepme"])
        d.xdo("windowactivate", "--sync", window)
        d.key("F8")
        time.sleep(1.0 * SLOW)
        quick_connect(j, srv)
        # The site's folders down to "pub" (the server's start folder lies inside the served
        # tree); "pub" opened, and its subfolder "gone" selected.
        j.click_text("site-tree", "pub", box=(0, 60, 240, 400))
        srv.settle()
        # Right opens "pub", or goes into it when it is open already; the selected folder is listed.
        for _ in range(2):
            if any(c.rstrip("/").endswith("/pub/gone") for c in srv.commands_with("CWD")):
                break
            d.key("Right")
            srv.settle()
        j.shot("gone-selected")
        check(any(c.rstrip("/").endswith("/pub/gone") for c in srv.commands_with("CWD")),
              "the site tree did not go into pub/gone")
        # Rename in the site tree, given up; then its Delete.
        d.key("F2")
        time.sleep(0.5 * SLOW)
        j.shot("renaming")
        d.key("Escape")
        time.sleep(0.5 * SLOW)
        d.key("ctrl+d")
        wait_for(lambda: any(c.rstrip("/").endswith("/pub/gone") for c in srv.commands_with("RMD")),
                 "no RMD of the folder reached vsftpd: %s" % srv.commands()[-6:])
        srv.settle()
        j.shot("deleted")
        check(not os.path.exists(gone), "the server still holds the folder")
        check(os.path.isdir(keep), "the local folder of the hidden folder tree went")
        # A question would take the program's name as its title, beside the main window.
        check(not d.windows("^Orvella$")[1:] and not d.windows("^Orvix$"), "a question came up beside the main window")
        run.terminate()
        run.wait_exit()
    finally:
        srv.stop()


JOURNEYS = {
    "ftp_download_replace": j_ftp_download_replace,
    "ftp_link_download": j_ftp_link_download,
    "ftp_upload_replace": j_ftp_upload_replace,
    "ftp_ascii_mode": j_ftp_ascii_mode,
    "ftp_open_edit": j_ftp_open_edit,
    "ftp_publish": j_ftp_publish,
    "ftp_tree_keys": j_ftp_tree_keys,
}
