"""Journeys of the RTF word processor: an RTF file made by pandoc at test time opens by double
click in the editable RTF window; a word made bold and saved through the save dialog is bold in
the file on disk, as pandoc reads it."""

import json
import os
import subprocess
import time

from journeys import (FIRST_ROW_Y, SLOW, JourneyFailed, Orvix, check, need_tools)

PANDOC = "/usr/bin/pandoc"


def pandoc_words(path):
    """(word, bold) of every word pandoc reads in an RTF file."""
    doc = json.loads(subprocess.run([PANDOC, "-f", "rtf", "-t", "json", path], check=True,
                                    stdout=subprocess.PIPE, text=True).stdout)
    out = []

    def walk(node, bold):
        if isinstance(node, list):
            for n in node:
                walk(n, bold)
        elif isinstance(node, dict):
            if node.get("t") == "Str":
                out.append((node["c"], bold))
            elif node.get("t") == "Strong":
                walk(node.get("c"), True)
            elif "c" in node:
                walk(node["c"], bold)

    walk(doc["blocks"], False)
    return out


def j_rtf_bold_save_reopen(j):
    """letter.rtf (pandoc) by double click: the RTF window shows its text; double click selects
    "zebra", Ctrl+B makes it bold, Ctrl+S brings the save dialog, a new name is typed; the saved
    file has "zebra" bold and the other words not; reopened, the window shows it again."""
    need_tools(PANDOC)
    md = os.path.join(j.work, "letter.md")
    with open(md, "w") as f:
        f.write("Dear friend the zebra runs fast\n")
    rtf = os.path.join(j.files, "letter.rtf")
    subprocess.run([PANDOC, "-s", md, "-t", "rtf", "-o", rtf], check=True)
    run = Orvix(j, [j.files], label="edit")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    since = len(run.hook_lines())
    d.click(x + 50, y + FIRST_ROW_Y, double=True)
    run.wait_hook(r"^viewer RTF .*letter\.rtf$", since=since)
    j.wait_screen_text("opened", ["zebra"])
    at = j.click_text("word", "zebra")
    d.click(*at, double=True)
    time.sleep(0.5 * SLOW)
    d.key("ctrl+b")
    time.sleep(0.5 * SLOW)
    j.shot("bold")
    d.key("ctrl+s")
    j.wait_screen_text("save-dialog", ["save"])
    saved = os.path.join(j.files, "saved.rtf")
    d.key("ctrl+a")
    d.type(saved)
    d.key("Return")
    deadline = time.time() + 20 * SLOW
    while not os.path.exists(saved) and time.time() < deadline:
        time.sleep(0.3)
    check(os.path.exists(saved), "the save wrote no saved.rtf")
    words = pandoc_words(saved)
    check(("zebra", True) in words, "zebra is not bold in the saved file: %r" % words)
    check(("Dear", False) in words and ("fast", False) in words, "other words changed: %r" % words)
    j.shot("saved")
    run.terminate()
    run.proc.wait(30)
    # Reopened, the file shows its text again in the RTF window.
    again = Orvix(j, [saved], label="reopen")
    again.wait_ready()
    again.wait_hook(r"^viewer RTF .*saved\.rtf$")
    j.wait_screen_text("reopened", ["zebra", "runs"])


JOURNEYS = {"rtf_bold_save_reopen": j_rtf_bold_save_reopen}


def j_rtf_text_open_as_rtf_date(j):
    """notes.txt by Open As RTF from its row's menu: the RTF window shows it; Date and Time from
    the window's Edit menu inserts the first line (today's date); Ctrl+S saves it as RTF under a
    new name, and the saved file holds the text and the date."""
    need_tools(PANDOC)
    with open(os.path.join(j.files, "notes.txt"), "w") as f:
        f.write("walrus notes\n")
    run = Orvix(j, [j.files], label="notes")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    d.click(x + 50, y + FIRST_ROW_Y)
    d.click(x + 50, y + FIRST_ROW_Y, button=3)
    since = len(run.hook_lines())
    # The Open As submenu's mnemonic A, then its RTF entry's F, once the menu is up (OCR misreads
    # the underlined letters).
    j.wait_screen_text("row-menu", ["resource"])
    d.key("a")
    time.sleep(0.5 * SLOW)
    d.key("f")
    run.wait_hook(r"^viewer RTF .*notes\.txt$", since=since)
    at = j.click_text("text", "walrus")
    d.key("End")
    d.type(" ")
    j.menu_command("Edit", "Date")
    j.wait_screen_text("date-dialog", ["formats"])
    d.key("Return")
    time.sleep(0.5 * SLOW)
    d.key("ctrl+s")
    j.wait_screen_text("save-dialog", ["save"])
    saved = os.path.join(j.files, "notes.rtf")
    d.key("ctrl+a")
    d.type(saved)
    d.key("Return")
    deadline = time.time() + 20 * SLOW
    while not os.path.exists(saved) and time.time() < deadline:
        time.sleep(0.3)
    check(os.path.exists(saved), "the save wrote no notes.rtf")
    text = subprocess.run([PANDOC, "-f", "rtf", "-t", "plain", saved], check=True, stdout=subprocess.PIPE,
                          text=True).stdout
    year = time.strftime("%y")
    check("walrus notes" in text and year in text.split("walrus notes", 1)[1],
          "the saved file lacks the text or the date: %r" % text)
    run.terminate()
    run.proc.wait(30)


JOURNEYS["rtf_text_open_as_rtf_date"] = j_rtf_text_open_as_rtf_date
