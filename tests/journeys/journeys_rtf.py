"""Journeys of the RTF word processor: an RTF file made by pandoc at test time opens by double
click in the editable RTF window; a word made bold and saved through the save dialog is bold in
the file on disk, as pandoc reads it."""

import json
import os
import re
import subprocess
import time

from journeys import (FIRST_ROW_Y, SLOW, JourneyFailed, Orvix, check, menu_has, need_tools)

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


def open_pandoc_rtf(j, name, text, label):
    """`name`.rtf made by pandoc from one line of text, the only row of the list, opened by
    double click in the RTF window; the run."""
    md = os.path.join(j.work, name + ".md")
    with open(md, "w") as f:
        f.write(text + "\n")
    subprocess.run([PANDOC, "-s", md, "-t", "rtf", "-o", os.path.join(j.files, name + ".rtf")], check=True)
    run = Orvix(j, [j.files], label=label)
    win = run.wait_ready()
    x, y, w, h = j.display.geometry(win)
    since = len(run.hook_lines())
    j.display.click(x + 50, y + FIRST_ROW_Y, double=True)
    run.wait_hook(r"^viewer RTF .*%s\.rtf$" % re.escape(name), since=since)
    return run


def save_as(j, path):
    """Ctrl+S in the RTF window, the save dialog, the new name typed; until the file is there."""
    d = j.display
    d.key("ctrl+s")
    j.wait_screen_text("save-dialog", ["save"])
    d.key("ctrl+a")
    d.type(path)
    d.key("Return")
    deadline = time.time() + 20 * SLOW
    while not os.path.exists(path) and time.time() < deadline:
        time.sleep(0.3)
    check(os.path.exists(path), "the save wrote no %s" % os.path.basename(path))


def j_rtf_bold_save_reopen(j):
    """letter.rtf (pandoc) by double click: the RTF window shows its text; double click selects
    "zebra", Ctrl+B makes it bold, Ctrl+S brings the save dialog, a new name is typed; the saved
    file has "zebra" bold and the other words not; reopened, the window shows it again."""
    need_tools(PANDOC)
    run = open_pandoc_rtf(j, "letter", "Dear friend the zebra runs fast", "edit")
    d = j.display
    j.wait_screen_text("opened", ["zebra"])
    at = j.click_text("word", "zebra")
    d.click(*at, double=True)
    time.sleep(0.5 * SLOW)
    d.key("ctrl+b")
    time.sleep(0.5 * SLOW)
    j.shot("bold")
    saved = os.path.join(j.files, "saved.rtf")
    save_as(j, saved)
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
    saved = os.path.join(j.files, "notes.rtf")
    save_as(j, saved)
    text = subprocess.run([PANDOC, "-f", "rtf", "-t", "plain", saved], check=True, stdout=subprocess.PIPE,
                          text=True).stdout
    year = time.strftime("%y")
    check("walrus notes" in text and year in text.split("walrus notes", 1)[1],
          "the saved file lacks the text or the date: %r" % text)
    run.terminate()
    run.proc.wait(30)


JOURNEYS["rtf_text_open_as_rtf_date"] = j_rtf_text_open_as_rtf_date


def j_rtf_paragraph_tabs_save(j):
    """memo.rtf (pandoc) by double click; with the caret in its paragraph, Paragraph from the Edit
    menu takes a left indent of 2 cm and Tabs a stop at 4 cm (a centimetre is 568 twips); Ctrl+S
    saves under a new name and the saved RTF holds the indent (\\li1136) and the tab stop
    (\\tx2272) on that paragraph, whose text is unchanged. F1 in the Paragraph dialog shows the
    help of the field."""
    need_tools(PANDOC)
    run = open_pandoc_rtf(j, "memo", "The pelican flies over the harbour", "memo")
    d = j.display
    j.click_text("text", "pelican")
    j.menu_command("Edit", "Paragraph...")
    j.wait_screen_text("paragraph-dialog", ["indentation"])
    # F1 on the focused Left field shows its help; a click on the field's label closes it.
    d.key("F1")
    j.wait_screen_text("paragraph-help", ["from the left margin"])
    j.click_text("paragraph-left", "Left:")
    time.sleep(0.5 * SLOW)
    d.key("ctrl+a")
    d.type("2 cm")
    d.key("Return")
    time.sleep(0.5 * SLOW)
    j.menu_command("Edit", "Tabs...")
    j.wait_screen_text("tabs-dialog", ["stop"])
    d.type("4 cm")
    j.click_text("tabs-ok", "OK")
    time.sleep(0.5 * SLOW)
    j.shot("formatted")
    saved = os.path.join(j.files, "memo2.rtf")
    save_as(j, saved)
    time.sleep(0.5)
    with open(saved, errors="replace") as f:
        rtf = f.read()
    para = [p for p in rtf.split("\\pard") if "pelican" in p]
    check(len(para) == 1, "the paragraph is not in the saved file once: %r" % rtf)
    # The fields show lengths in the user's unit at two decimals: a typed length comes back
    # within half a hundredth of an inch.
    li = re.search(r"\\li(\d+)", para[0])
    tx = re.search(r"\\tx(\d+)", para[0])
    check(li and abs(int(li.group(1)) - 1136) <= 8 and tx and abs(int(tx.group(1)) - 2272) <= 8,
          "the indent or the tab stop is not on the paragraph: %r" % para[0][:300])
    text = subprocess.run([PANDOC, "-f", "rtf", "-t", "plain", saved], check=True, stdout=subprocess.PIPE,
                          text=True).stdout
    check(" ".join(text.split()) == "The pelican flies over the harbour", "the text changed: %r" % text)
    run.terminate()
    run.proc.wait(30)


JOURNEYS["rtf_paragraph_tabs_save"] = j_rtf_paragraph_tabs_save


def j_rtf_context_menu_save_as(j):
    """The RTF window's context menu holds Font..., Paste Special..., Go to Line..., Go to Last
    Change, Open in Textavo and Save As...; Save As asks before it replaces a file (answered No:
    the file stays), then writes the text under a new name, which the window takes."""
    need_tools(PANDOC)
    taken = os.path.join(j.files, "taken.rtf")
    with open(taken, "w") as f:
        f.write("KEEP\n")
    run = open_pandoc_rtf(j, "letter", "Dear friend the zebra runs fast", "menu")
    d = j.display
    x, y, w, h = d.geometry(j.display.windows("^Orvella$")[-1])
    d.click(x + w - 200, y + 300)
    since = len(run.hook_lines())
    d.click(x + w - 200, y + 300, button=3)
    menu_has(j, run, since, "rtf-menu", ["Font...", "Paste Special...", "Go to Line...", "Go to Last Change",
                                          "Open in Textavo", "Save As..."])
    # Save As, the menu's last item.
    d.key("Up", "Return")
    j.wait_screen_text("save-dialog", ["save"])
    d.key("ctrl+a")
    d.type(taken)
    time.sleep(0.5 * SLOW)
    # The dialog's Save button, at its lower right corner (the name's completion list takes
    # Return, and the first click that closes it).
    chooser = d.windows("^Save As$")
    check(chooser, "no Save As window")
    cx, cy, cw, ch = d.geometry(chooser[-1])
    for _ in range(3):
        d.click(cx + cw - 50, cy + ch - 28)
        if len(d.windows(".")) and j.find_text(j.shot("replace-question"), "Replace"):
            break
    # The chooser asks before it replaces taken.rtf: No (Escape) leaves it.
    j.wait_screen_text("replace-question", ["replace"])
    d.key("Escape")
    time.sleep(1.0 * SLOW)
    with open(taken) as f:
        check(f.read() == "KEEP\n", "taken.rtf was replaced")
    copy = os.path.join(j.files, "copy.rtf")
    d.click(cx + cw // 2, cy + 35)
    d.key("ctrl+a")
    d.type(copy)
    time.sleep(0.5 * SLOW)
    d.click(cx + cw - 50, cy + ch - 28)
    if not os.path.exists(copy):
        time.sleep(1.0 * SLOW)
        if d.windows("^Save As$"):
            d.click(cx + cw - 50, cy + ch - 28)
    deadline = time.time() + 20 * SLOW
    while not os.path.exists(copy) and time.time() < deadline:
        time.sleep(0.3)
    check(os.path.exists(copy), "Save As wrote no copy.rtf")
    check(("zebra", False) in pandoc_words(copy), "copy.rtf lacks the text: %s" % pandoc_words(copy))
    with open(taken) as f:
        check(f.read() == "KEEP\n", "taken.rtf was replaced")
    # The window now bears the new name.
    run.wait_hook(r"^viewer RTF .*copy\.rtf$", since=since)
    run.terminate()
    run.proc.wait(30)


JOURNEYS["rtf_context_menu_save_as"] = j_rtf_context_menu_save_as
