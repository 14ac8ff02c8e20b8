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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "journeys"))
import journeys  # noqa: E402 - the X server with a window manager that the journeys use

SETXKBMAP = "/usr/bin/setxkbmap"

# Key sequences and the text they leave at the end of the line.
SEQUENCES = [
    (["dead_acute", "e"], "\u00e9"),
    (["dead_tilde", "n"], "\u00f1"),
    (["Multi_key", "apostrophe", "e"], "\u00e9"),
    (["Multi_key", "asciitilde", "n"], "\u00f1"),
    (["dead_diaeresis", "u"], "\u00fc"),
]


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
    for tool in (journeys.XVFB, journeys.OPENBOX, journeys.XDOTOOL, SETXKBMAP):
        if not os.path.exists(tool):
            print("SKIPPED: %s is not installed" % tool)
            return 0
    os.makedirs(work, exist_ok=True)
    text_path = os.path.join(work, "dead-keys.txt")
    log_path = os.path.join(work, "dead-keys.log")
    with open(text_path, "w") as f:
        f.write("x\n")
    display = journeys.Display(work)
    env = dict(display.env, ASAN_OPTIONS="detect_leaks=0", NO_AT_BRIDGE="1", GTK_A11Y="none")
    env.pop("GTK_IM_MODULE", None)
    demo_proc = None
    try:
        display.run(SETXKBMAP, "-layout", "us", "-variant", "intl", "-option", "compose:ralt")
        with open(log_path, "w") as log:
            demo_proc = subprocess.Popen([demo, text_path, "--log-keys"], env=env, stdout=log,
                                         stderr=subprocess.STDOUT)
        deadline = time.time() + 60
        windows = []
        while not windows and time.time() < deadline:
            time.sleep(0.3)
            windows = display.windows("dead-keys")
        if not windows:
            print("FAILED: the demo's window did not appear")
            return 1
        display.xdo("windowactivate", "--sync", windows[-1])
        expected = "x"
        display.xdo("key", "End")
        for keys, letter in SEQUENCES:
            expected += letter
            display.xdo("key", "--delay", "100", *keys)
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
        display.close()


if __name__ == "__main__":
    sys.exit(main())
