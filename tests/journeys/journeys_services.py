"""Journeys of the frame's services: mailing the open file from the editor and the hex viewer
through the real xdg-email, and the FTP log file against a real FTP server."""

import os
import re
import time

from journeys import TESSERACT, VSFTPD, SLOW, Orvix, Vsftpd, check, need_tools, quick_connect
from journeys_listcmd import attachments, mail_handler, read_lines, wait_for

STAMP = re.compile(r"^\d\d/\d\d/\d\d \d\d:\d\d:\d\d  ")


def log_lines(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace").split("\r\n")[:-1]
    except OSError:
        return []


def wait_log(path, pattern, timeout=20):
    deadline = time.time() + timeout * SLOW
    while time.time() < deadline:
        if any(re.search(pattern, line) for line in log_lines(path)):
            return log_lines(path)
        time.sleep(0.3)
    check(False, "no log line %r in %s: %r" % (pattern, path, log_lines(path)))


def j_ftp_log_file(j):
    """With "Log" on, the FTP log named in the options starts with its started line and gets a
    stamped line for the connection to vsftpd, with no password in it; with "Log Clear" it is
    empty after the start, and with "Log" off a connection writes nothing."""
    need_tools(VSFTPD)
    root = os.path.join(j.work, "ftproot")
    os.makedirs(os.path.join(root, "pub"))
    log = os.path.join(j.files, "logs", "my ftp.log")
    srv = Vsftpd(j.work, root)
    try:
        j.write_settings("[Frame]\nfolder mode=int:2\n[Log]\nName=str:%s\n[FTP]\nLog=int:1\nLog Clear=int:0\n" % log)
        run = Orvix(j, label="log-on")
        run.wait_ready()
        lines = log_lines(log)
        check(len(lines) == 1 and STAMP.match(lines[0]) and lines[0].endswith("Orvella FTP Log Started"),
              "the log begins %r" % lines)
        quick_connect(j, srv)
        lines = wait_log(log, r"FTP: Connected: ")
        check(all(STAMP.match(l) for l in lines), "unstamped lines in %r" % lines)
        check(not any("PASS" in l or "@example" in l for l in lines), "a password in the log: %r" % lines)
        run.terminate()
        run.wait_exit()

        j.write_settings("[Frame]\nfolder mode=int:2\n[Log]\nName=str:%s\n[FTP]\nLog=int:0\nLog Clear=int:1\n" % log)
        run = Orvix(j, label="log-off")
        run.wait_ready()
        check(os.path.getsize(log) == 0, "Log Clear left %r" % log_lines(log))
        logons = srv.commands().count("USER anonymous")
        quick_connect(j, srv)
        deadline = time.time() + 20 * SLOW
        while srv.commands().count("USER anonymous") == logons and time.time() < deadline:
            time.sleep(0.3)
        check(srv.commands().count("USER anonymous") > logons, "the second run did not log on")
        srv.settle()
        check(os.path.getsize(log) == 0, "with Log off the log got %r" % log_lines(log))
        run.terminate()
        run.wait_exit()
    finally:
        srv.stop()


def j_mail_from_editor_and_hex_viewer(j):
    """Send via E-mail in the Edit menu of the editor and of the hex viewer reaches the
    desktop's mail program through the real xdg-email, the open file attached once."""
    need_tools(TESSERACT, "/usr/bin/xdg-email")
    record = os.path.join(j.work, "mailto.args")
    mail_handler(j, record)
    source = os.path.join(j.files, "note book.c")
    with open(source, "w") as f:
        f.write("int main(void) { return 0; }\n")
    data = os.path.join(j.files, "blob.bin")
    with open(data, "wb") as f:
        f.write(bytes(range(256)) * 8)
    for label, path, kind in (("editor", source, "Source"), ("hex", data, "Hex")):
        run = Orvix(j, [path], label=label, extra_env={"XDG_CURRENT_DESKTOP": "GNOME"})
        win = run.wait_ready()
        run.wait_hook(r"^viewer %s .*%s$" % (kind, re.escape(os.path.basename(path))))
        x, y, w, h = j.display.geometry(win)
        time.sleep(1.0 * SLOW)
        # The viewer's document commands are in the frame's Edit menu while it is active.
        j.display.click(x + w // 2, y + h // 2)
        since = len(run.hook_lines())
        j.click_text("menu-" + label, "Edit", box=(0, 0, 700, 50))
        run.wait_hook(r"^menu .*Send via E-mail", since=since)
        j.click_text("entry-" + label, "E-mail", box=(0, 30, 700, 900))
        wait_for("the mail program got nothing from the %s" % label, lambda: os.path.exists(record))
        got = attachments(read_lines(record)[0])
        check(got == [path], "the %s attached %r" % (label, got))
        os.remove(record)
        run.terminate()
        run.wait_exit()


JOURNEYS = {"ftp_log_file": j_ftp_log_file, "mail_from_editor_and_hex_viewer": j_mail_from_editor_and_hex_viewer}
