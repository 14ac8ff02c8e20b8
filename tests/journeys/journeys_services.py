"""Journeys of the frame's services: mailing the open file from the editor and the hex viewer
through the real xdg-email, the FTP log file against a real FTP server, and Help > Check Update
and Support Page reaching a web server through the desktop's browser."""

import http.server
import os
import re
import stat
import threading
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


class PageServer:
    """A web server on the loopback address that answers every GET with a small page and keeps
    the paths asked for."""

    def __init__(self):
        paths = self.paths = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                paths.append(self.path)
                body = b"<html><body>up to date</body></html>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def browser_handler(j, record, port):
    """The desktop's default browser for https links, in the journey's own data folder: it keeps
    the link in `record` and asks the page of the local server (the link's host swapped for it)."""
    apps = os.path.join(j.home, ".local", "share", "applications")
    os.makedirs(apps, exist_ok=True)
    script = os.path.join(j.work, "browser.py")
    with open(script, "w") as f:
        f.write("#!/usr/bin/python3\n"
                "import sys, urllib.parse, urllib.request\n"
                "url = sys.argv[1]\n"
                "with open(%r, 'a') as f:\n"
                "    f.write(url + '\\n')\n"
                "u = urllib.parse.urlsplit(url)\n"
                "local = urllib.parse.urlunsplit(('http', '127.0.0.1:%d', u.path, u.query, ''))\n"
                "urllib.request.urlopen(local, timeout=10).read()\n" % (record, port))
    os.chmod(script, stat.S_IRWXU)
    with open(os.path.join(apps, "journey-browser.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Browser\nExec=%s %%u\n"
                "MimeType=x-scheme-handler/https;x-scheme-handler/http;\n" % script)
    with open(os.path.join(j.config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/https=journey-browser.desktop\n"
                "x-scheme-handler/http=journey-browser.desktop\n")


def j_check_update_and_support(j):
    """Help > Check Update opens the update page of this version over https in the desktop's
    browser, which gets it from the (local) web server: the version and build are in the query,
    no installation identifier is; Help > Support Page opens the support page the same way."""
    record = os.path.join(j.work, "browser.links")
    srv = PageServer()
    try:
        browser_handler(j, record, srv.port)
        run = Orvix(j, label="help", extra_env={"XDG_CURRENT_DESKTOP": "GNOME", "BROWSER": ""})
        win = run.wait_ready()
        j.display.xdo("windowactivate", "--sync", win)
        j.menu_command("Help", "Check")
        wait_for("the web server got no update page", lambda: srv.paths)
        links = read_lines(record)
        check(len(links) == 1 and links[0].startswith("https://"), "the browser got %r" % links)
        path = srv.paths[0]
        check(path.startswith("/update/index.htm?"), "the server was asked for %r" % path)
        query = dict(p.split("=", 1) for p in path.split("?", 1)[1].split("&"))
        check(query.get("app") == "ov" and query.get("ver") == "0.1" and query.get("build") == "1",
              "the update query is %r" % query)
        check("iid" not in query, "an installation identifier went out: %r" % path)

        j.menu_command("Help", "Support")
        wait_for("the web server got no support page", lambda: len(srv.paths) > 1)
        check(srv.paths[1] == "/support.html", "the server was asked for %r" % srv.paths[1])
        check(read_lines(record)[1].startswith("https://"), "the browser got %r" % read_lines(record))
        run.terminate()
        run.wait_exit()
    finally:
        srv.stop()


JOURNEYS = {"ftp_log_file": j_ftp_log_file, "mail_from_editor_and_hex_viewer": j_mail_from_editor_and_hex_viewer,
            "check_update_and_support": j_check_update_and_support}
