#!/usr/bin/python3
"""FTP servers for the FTP engine's tests. They listen on 127.0.0.1 only, on a port the
system picks, and write that port to --port-file once they accept connections.

  pyftpd  a real pyftpdlib server over --root, anonymous read-only, with handler subclasses
          for listing styles (--style unix|dos|eplf), a refused REST (--rest-reply) and a
          multi-line banner whose inner lines begin with reply codes (--odd-banner), and one
          named user (--user, --password). Transfer faults, once per server, downloads and
          uploads alike: --break-after N (the data connection closes after N bytes, then 426),
          --stall-after N (silence for --stall-seconds); --refuse-resume (REST other than the login's probe gets 502);
          --throttle B (data channel bytes per second); --writable (anonymous may write).
  script  a scripted peer: checks the client's commands against a JSON script (--script),
          answers as told, and records every command line to --record. After the script it
          serves a minimal session (REST, PWD, CWD, TYPE, PASV, PORT, LIST, NOOP, QUIT).
          Script keys for broken servers: "byte_delay" (seconds between the bytes of every
          control reply), "pasv_format" (the 227 reply, %s the address, %d %d the port),
          "final_reply" (the reply after a listing in place of 226), and the "list_order"
          values "reset" (the data connection is reset after the listing), "close_control"
          (the control connection closes before any final reply) and "trickle" (the listing
          goes a byte every "data_byte_delay" seconds until the client drops it), "trickle_blocks"
          (the listing, then its lines again and again, in blocks of "block_size" bytes every
          "block_delay" seconds until the client drops it; the first "trickle_after" listings of
          the session go whole); "list_delay"
          (seconds before a listing's data); "retr" for downloads: "data" (the file's bytes),
          "final" (the reply after them; "none" for no reply), "before_final" (raw bytes sent just
          before that reply), "refuse" (the reply to RETR in place of a transfer); "size_reply" (the
          reply line to SIZE), "mlst_reply" and "stat_reply" (the reply lines to MLST and STAT);
          without them these commands get 502.
"""
import argparse
import json
import os
import socket
import struct
import sys
import time
import datetime


def write_port(path, port):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, path)


def run_pyftpd(args):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.filesystems import AbstractedFS
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

    style = args.style

    class StyledFS(AbstractedFS):
        def format_list(self, basedir, listing, ignore_err=True):
            if style == "unix":
                yield from super().format_list(basedir, listing, ignore_err)
                return
            for name in listing:
                path = os.path.join(basedir, name)
                st = os.stat(path)
                t = datetime.datetime.fromtimestamp(st.st_mtime, datetime.timezone.utc)
                isdir = os.path.isdir(path)
                if style == "dos":
                    hour = t.hour % 12 or 12
                    ampm = "AM" if t.hour < 12 else "PM"
                    what = "<DIR>" if isdir else str(st.st_size)
                    line = "%02d-%02d-%02d  %02d:%02d%s  %14s %s\r\n" % (
                        t.month, t.day, t.year % 100, hour, t.minute, ampm, what, name)
                else:  # EPLF
                    facts = "+i%d.%d,m%d," % (st.st_dev, st.st_ino, int(st.st_mtime))
                    facts += "/," if isdir else "r,s%d," % st.st_size
                    line = "%s\t%s\r\n" % (facts, name)
                yield line.encode("utf8", self.cmd_channel.unicode_errors)

    class Handler(FTPHandler):
        abstracted_fs = StyledFS

        def ftp_REST(self, line):
            if args.rest_reply:
                self.respond(args.rest_reply)
            elif args.refuse_resume and line.strip() not in ("0", "100"):
                self.respond("502 REST not implemented.")
            else:
                FTPHandler.ftp_REST(self, line)

        def respond(self, resp, logfun=None):
            # A transfer broken by a fault is answered once: pyftpdlib would send a second 426
            # as the data channel finishes closing.
            if resp.startswith("426") and getattr(self, "_sent426", False):
                return
            self._sent426 = resp.startswith("426")
            if logfun is None:
                return FTPHandler.respond(self, resp)
            return FTPHandler.respond(self, resp, logfun)

        def ftp_LIST(self, path):
            # A folder whose LIST is refused, and one whose entering ends the session.
            if args.refuse_list and self.fs.cwd.rstrip("/").endswith("/" + args.refuse_list):
                self.respond("550 Listing refused.")
                return
            return FTPHandler.ftp_LIST(self, path)

        def ftp_CWD(self, path):
            if args.drop_on_cwd and path.rstrip("/").endswith("/" + args.drop_on_cwd):
                self.respond("421 Service not available, closing control connection.")
                self.close_when_done()
                return
            return FTPHandler.ftp_CWD(self, path)

        def ftp_PWD(self, line):
            if args.pwd_unquoted:
                self.respond("257 current directory is %s" % self.fs.cwd)
                return
            return FTPHandler.ftp_PWD(self, line)

        def ftp_RETR(self, file):
            # Faults of a download, once per server: the transfer breaks off after N bytes (the
            # data connection closes, then 426), or the server falls silent for a while.
            if faults["break_after"] is not None or faults["stall_after"] is not None:
                self.use_sendfile = False
            return FTPHandler.ftp_RETR(self, file)

    faults = {"break_after": args.break_after, "stall_after": args.stall_after}

    class FaultyFile:
        def __init__(self, f):
            self.f = f
            self.sent = 0

        def read(self, n):
            for key in ("break_after", "stall_after"):
                limit = faults[key]
                if limit is not None and self.sent >= limit:
                    faults[key] = None
                    if key == "break_after":
                        raise OSError(5, "Input/output error")
                    time.sleep(args.stall_seconds)
            pending = [v for v in faults.values() if v is not None]
            if pending:
                n = max(1, min(n, min(pending) - self.sent))
            data = self.f.read(n)
            self.sent += len(data)
            return data

        def write(self, data):
            # An upload breaks off once the server has N bytes (426), or falls silent there.
            for key in ("break_after", "stall_after"):
                limit = faults[key]
                if limit is not None and self.sent + len(data) >= limit:
                    keep = max(0, limit - self.sent)
                    self.f.write(data[:keep])
                    self.sent += keep
                    faults[key] = None
                    if key == "break_after":
                        raise OSError(28, "No space left on device")
                    time.sleep(args.stall_seconds)
                    data = data[keep:]
            self.sent += len(data)
            return self.f.write(data)

        def __getattr__(self, name):
            return getattr(self.f, name)

    base_open = StyledFS.open

    def faulty_open(self, filename, mode):
        f = base_open(self, filename, mode)
        return FaultyFile(f) if any(v is not None for v in faults.values()) else f

    StyledFS.open = faulty_open
    if args.throttle:
        from pyftpdlib.handlers import ThrottledDTPHandler

        class Throttled(ThrottledDTPHandler):
            read_limit = args.throttle
            write_limit = args.throttle

        Handler.dtp_handler = Throttled

    if args.odd_banner:
        # pyftpdlib sends a long banner as "220-<text>" then "220 ": inner lines that begin
        # with another code must stay part of the reply.
        Handler.banner = ("Welcome to the test server, a banner long enough to be sent as a multi-line reply\r\n"
                          "230 this inner line starts with a code\r\n"
                          " and this one with a space")

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(args.root, perm="elradfmwM" if args.writable else "elr")
    if args.user:
        authorizer.add_user(args.user, args.password, args.root, perm="elr")
    Handler.authorizer = authorizer
    Handler.permit_foreign_addresses = False
    # Names are bytes on this system: names that are not UTF-8 travel unchanged both ways.
    Handler.unicode_errors = "surrogateescape"
    Handler.use_gmt_times = True
    server = FTPServer(("127.0.0.1", 0), Handler)
    write_port(args.port_file, server.socket.getsockname()[1])
    server.serve_forever(timeout=0.5)


class Session:
    def __init__(self, conn, script, record):
        self.conn = conn
        self.script = script
        self.record = record
        self.buf = b""
        self.pasv = None
        self.port_addr = None
        self.listings = 0

    def send(self, text):
        data = text.encode("latin-1") if isinstance(text, str) else text
        if self.script.get("byte_delay"):
            for i in range(len(data)):
                self.conn.sendall(data[i:i + 1])
                time.sleep(self.script["byte_delay"])
        elif self.script.get("byte_by_byte"):
            for i in range(len(data)):
                self.conn.sendall(data[i:i + 1])
                time.sleep(0.001)
        else:
            self.conn.sendall(data)

    def reply(self, lines):
        for line in lines:
            self.send(line + "\r\n")

    def read_line(self):
        while b"\n" not in self.buf:
            chunk = self.conn.recv(4096)
            if not chunk:
                return None
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        return line.rstrip(b"\r").decode("latin-1")

    def log(self, line):
        with open(self.record, "a") as f:
            f.write(line + "\n")

    def hang(self):
        # Never answer again; keep the connection until the client goes.
        while self.conn.recv(4096):
            pass

    def data_connection(self):
        if self.pasv is not None:
            self.pasv.settimeout(10)
            conn, _ = self.pasv.accept()
            self.pasv.close()
            self.pasv = None
            return conn
        if self.port_addr is not None:
            foreign = self.script.get("active_from_foreign")
            if foreign:
                # First knock from another loopback address; the client must refuse it.
                s = socket.socket()
                s.bind((foreign, 0))
                try:
                    s.connect(self.port_addr)
                    s.sendall(b"-rw-r--r-- 1 u g 1 Jan 1 2000 forged\r\n")
                except OSError:
                    pass
                time.sleep(0.2)
                s.close()
            s = socket.socket()
            s.bind(("127.0.0.1", 0))
            s.connect(self.port_addr)
            return s
        return None

    def serve_default(self, line):
        verb = line.split(" ", 1)[0].upper()
        arg = line[len(verb) + 1:] if " " in line else ""
        fail = self.script.get("fail_at")
        if fail and fail["verb"] == verb:
            self.reply([fail["reply"]])
            return False
        if verb == "USER":
            self.reply(["331 Password please."])
        elif verb == "PASS":
            self.reply(["230 Logged in."])
        elif verb == "REST":
            self.reply([self.script.get("rest_reply", "350 Restarting at %s." % arg)])
        elif verb == "PWD":
            self.reply([self.script.get("pwd_reply", '257 "/" is the current folder.')])
        elif verb == "CWD":
            self.reply(["250 OK."])
        elif verb == "TYPE":
            self.reply(["200 Type set."])
        elif verb == "NOOP":
            self.reply(["200 NOOP ok."])
        elif verb == "SIZE" and self.script.get("size_reply"):
            self.reply([self.script["size_reply"]])
        elif verb == "MLST" and self.script.get("mlst_reply"):
            self.reply(self.script["mlst_reply"])
        elif verb == "STAT" and self.script.get("stat_reply"):
            self.reply(self.script["stat_reply"])
        elif verb == "PASV":
            self.pasv = socket.socket()
            self.pasv.bind(("127.0.0.1", 0))
            self.pasv.listen(1)
            port = self.pasv.getsockname()[1]
            host = self.script.get("pasv_host", "127,0,0,1")
            form = self.script.get("pasv_format", "227 Entering Passive Mode (%s,%d,%d).")
            self.reply([form % (host, port >> 8, port & 255)])
        elif verb == "PORT":
            nums = [int(x) for x in arg.split(",")]
            self.port_addr = ("%d.%d.%d.%d" % tuple(nums[:4]), nums[4] * 256 + nums[5])
            self.reply(["200 PORT ok."])
        elif verb == "LIST":
            listing = self.script.get("listing", "").encode("latin-1")
            order = self.script.get("list_order", "close_first")
            self.listings += 1
            if order == "trickle_blocks" and self.listings <= self.script.get("trickle_after", 0):
                order = "close_first"
            final = self.script.get("final_reply", "226 Transfer complete.")
            self.reply(["150 Opening data connection."])
            data = self.data_connection()
            time.sleep(self.script.get("list_delay", 0))
            if order == "reset":
                data.sendall(listing)
                time.sleep(0.2)
                # SO_LINGER with a zero time-out: close() resets the connection.
                data.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                data.close()
                time.sleep(0.1)
                self.reply([final])
                return True
            if order == "close_control":
                data.sendall(listing)
                data.close()
                time.sleep(0.2)
                return False
            if order == "trickle":
                delay = self.script.get("data_byte_delay", 1.0)
                try:
                    for i in range(len(listing)):
                        data.sendall(listing[i:i + 1])
                        time.sleep(delay)
                except OSError:
                    pass
                data.close()
                self.reply(["426 Connection closed; transfer aborted."])
                return True
            if order == "trickle_blocks":
                size = self.script.get("block_size", 8192)
                endless = listing * (size // max(1, len(listing)) + 2)
                try:
                    at = 0
                    while True:
                        block = endless[at:at + size]
                        data.sendall(block)
                        at = (at + size) % len(listing)
                        time.sleep(self.script.get("block_delay", 1.0))
                except OSError:
                    pass
                data.close()
                self.reply(["426 Connection closed; transfer aborted."])
                return True
            if order == "226_first":
                self.reply(["226 Transfer complete."])
                time.sleep(0.3)
            if data is not None:
                data.sendall(listing)
                if order != "never_close":
                    data.close()
            if order == "never_close":
                self.reply(["226 Transfer complete."])
                self.hang()
                return False
            if order != "226_first":
                time.sleep(0.1)
                self.reply([final])
        elif verb == "RETR":
            retr = self.script.get("retr", {})
            if retr.get("refuse"):
                self.reply([retr["refuse"]])
                return True
            self.reply(["150 Opening data connection."])
            data = self.data_connection()
            if data is not None:
                data.sendall(retr.get("data", "").encode("latin-1"))
                data.close()
            time.sleep(0.1)
            if retr.get("final") == "none":
                return True
            if retr.get("final") == "close":
                # The server goes away: no final reply, the control connection closes.
                return False
            # Raw bytes may come before the reply (Telnet commands glued to it).
            self.send(retr.get("before_final", "") + retr.get("final", "226 Transfer complete.") + "\r\n")
        elif verb == "QUIT":
            self.reply(["221 Bye."])
            return False
        else:
            self.reply(["502 Not implemented."])
        return True

    def run(self):
        banner = self.script.get("banner", ["220 Scripted server ready."])
        if banner == "hang":
            self.hang()
            return
        self.send(self.script.get("banner_raw", "") or "".join(l + "\r\n" for l in banner))
        steps = list(self.script.get("steps", []))
        while True:
            line = self.read_line()
            if line is None:
                return
            self.log(line)
            if steps:
                step = steps.pop(0)
                if step.get("expect") not in (None, line):
                    self.log("MISMATCH expected %r" % step["expect"])
                    self.reply(["500 Unexpected command."])
                    return
                action = step.get("then")
                if action == "hang":
                    self.hang()
                    return
                self.reply(step.get("reply", []))
                if action == "close":
                    return
                continue
            if self.script.get("after") == "hang":
                self.hang()
                return
            if not self.serve_default(line):
                return


def run_script(args):
    with open(args.script) as f:
        script = json.load(f)
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    write_port(args.port_file, server.getsockname()[1])
    for _ in range(script.get("sessions", 1)):
        conn, _ = server.accept()
        try:
            Session(conn, script, args.record).run()
        except OSError:
            pass
        finally:
            conn.close()
    # Stay until stopped, so the test's stop by pid finds the process.
    while True:
        time.sleep(1)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mode", choices=["pyftpd", "script"])
    p.add_argument("--port-file", required=True)
    p.add_argument("--root")
    p.add_argument("--style", default="unix")
    p.add_argument("--rest-reply")
    p.add_argument("--odd-banner", action="store_true")
    p.add_argument("--refuse-resume", action="store_true")  # REST other than the login's probe: 502
    p.add_argument("--break-after", type=int)  # the first RETR breaks off after N bytes
    p.add_argument("--stall-after", type=int)  # the first RETR falls silent after N bytes
    p.add_argument("--stall-seconds", type=float, default=3.0)
    p.add_argument("--throttle", type=int)  # data channel bytes per second
    p.add_argument("--writable", action="store_true")
    p.add_argument("--refuse-list")  # LIST in a folder of this name: 550
    p.add_argument("--drop-on-cwd")  # CWD into a folder of this name: 421 and the end of the session
    p.add_argument("--pwd-unquoted", action="store_true")  # PWD answers without a quoted path
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--script")
    p.add_argument("--record")
    args = p.parse_args()
    if args.mode == "pyftpd":
        run_pyftpd(args)
    else:
        run_script(args)


if __name__ == "__main__":
    main()
