#!/usr/bin/python3
"""Dead keys and the Compose key type composed letters into the edit view.

The toolkit hands key presses the view does not take to the desktop's input method, which
delivers what it composes as typed characters. Key presses come from the X server, so this runs
on an X server of its own (never the display the other gui tests share), with a keyboard layout
that has dead keys and Compose on right Alt. The demo program logs the caret's line after every
released key.

Usage: dead_keys.py EDIT_VIEW_DEMO WORK_DIR
"""

import os
import subprocess
import sys
import time

XVFB = "/usr/bin/Xvfb"
XDOTOOL = "/usr/bin/xdotool"
SETXKBMAP = "/usr/bin/setxkbmap"

# Key sequences and the text they leave at the end of the line.
SEQUENCES = [
    (["dead_acute", "e"], "\u00e9"),
    (["dead_tilde", "n"], "\u00f1"),
    (["Multi_key", "apostrophe", "e"], "\u00e9"),
    (["Multi_key", "asciitilde", "n"], "\u00f1"),
    (["dead_diaeresis", "u"], "\u00fc"),
]


def start_xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen([XVFB, "-displayfd", str(w), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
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
    if not number.strip().isdigit():
        proc.kill()
        raise RuntimeError("Xvfb did not start")
    return proc, ":" + number.strip().decode()


def last_line(log_path):
    try:
        with open(log_path, encoding="utf-8", errors="replace") as f:
            lines = [l for l in f.read().splitlines() if l.startswith("key ")]
    except OSError:
        return None
    if not lines:
        return None
    text = lines[-1]
    return text[text.index('line "') + 6:-1] if 'line "' in text else None


def main():
    demo, work = sys.argv[1], sys.argv[2]
    for tool in (XVFB, XDOTOOL, SETXKBMAP):
        if not os.path.exists(tool):
            print("SKIPPED: %s is not installed" % tool)
            return 0
    os.makedirs(work, exist_ok=True)
    text_path = os.path.join(work, "dead-keys.txt")
    log_path = os.path.join(work, "dead-keys.log")
    with open(text_path, "w") as f:
        f.write("x\n")
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, ASAN_OPTIONS="detect_leaks=0", NO_AT_BRIDGE="1", GTK_A11Y="none")
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("GTK_IM_MODULE", None)
    demo_proc = None
    try:
        subprocess.run([SETXKBMAP, "-layout", "us", "-variant", "intl", "-option", "compose:ralt"], env=env,
                       check=True)
        with open(log_path, "w") as log:
            demo_proc = subprocess.Popen([demo, text_path, "--log-keys"], env=env, stdout=log,
                                         stderr=subprocess.STDOUT)
        found = subprocess.run([XDOTOOL, "search", "--sync", "--onlyvisible", "--name", "dead-keys"], env=env,
                               capture_output=True, text=True, timeout=60)
        window = found.stdout.split()[0]
        subprocess.run([XDOTOOL, "windowfocus", "--sync", window], env=env, timeout=30)
        expected = "x"
        subprocess.run([XDOTOOL, "key", "--delay", "100", "End"], env=env, timeout=30)
        for keys, letter in SEQUENCES:
            expected += letter
            subprocess.run([XDOTOOL, "key", "--delay", "100"] + keys, env=env, timeout=30)
            deadline = time.time() + 20
            while last_line(log_path) != expected and time.time() < deadline:
                time.sleep(0.1)
            got = last_line(log_path)
            if got != expected:
                print("FAILED: %s gave %r, expected %r" % (" ".join(keys), got, expected))
                return 1
        print("dead keys and Compose typed %r" % expected)
        return 0
    finally:
        if demo_proc:
            demo_proc.kill()
            demo_proc.wait()
        xvfb.kill()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
