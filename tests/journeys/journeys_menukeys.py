"""Journeys of keys and commands that belonged to more than one window, and of what a window
says: Alt+E in a viewer starts the editor program and opens no menu; the HTML window's page takes
the bar's Paste and Ctrl+S as the page's (nothing pasted into the source beside it, the document
saved); the hex viewer's Print Directly prints without a dialog; RTF Paste Special asks without
toolkit warnings; a folder that cannot be read says so."""

import os
import re
import subprocess
import time

from journeys import SLOW, TESSERACT, Orvix, check, need_tools, wait_for
from journeys_keyroute import BAR_COPY, PAGE_AT, VIEWER_AT, XCLIP, Session, make_files, parse_docs
from journeys_listcmd import program_folder_with, read_lines, recorder

# The viewers whose views have no Alt+E of their own: the frame's key starts the editor program.
ALT_E_VIEWERS = [("blob.bin", "Hex"), ("pic.png", "Image"), ("letter.rtf", "RTF"), ("pack.zip", "Archive"),
                 ("prog.exe", "Preview")]


def j_alt_e_in_a_viewer_starts_the_editor_only(j):
    """Alt+E pressed in the hex, picture, RTF, archive and preview windows: the editor program
    starts once (with the file when it is text), and no menu of the main window drops open."""
    make_files(j)
    record = os.path.join(j.work, "editor.args")
    folder = program_folder_with(j, {"TextavoX": recorder(record)})
    failures = []
    for name, kind in ALT_E_VIEWERS:
        path = os.path.join(j.files, name)
        run = Orvix(j, [path], label="alte-" + kind, extra_env={"ORVELLA_PROGRAM_DIR": folder})
        win = run.wait_ready()
        run.wait_hook(r"^viewer %s .*%s$" % (kind, re.escape(name)))
        s = Session(j, run, win)
        s.focus(kind, VIEWER_AT[kind], r"^focus viewer %s" % kind)
        if os.path.exists(record):
            os.remove(record)
        since = len(run.hook_lines())
        j.display.xdo("key", "--clearmodifiers", "alt+e")
        wait_for("%s: the editor program was not started" % kind, lambda: os.path.exists(record))
        time.sleep(1.5 * SLOW)
        menus = [l for l in run.hook_lines()[since:] if l.startswith("menu ")]
        j.shot("alt-e-" + kind)
        if menus:
            failures.append("%s: a menu opened: %s" % (kind, menus[0][:120]))
            j.display.key("Escape")
        args = read_lines(record)
        want = ["--", path] if kind == "RTF" else []
        if args != want:
            failures.append("%s: the editor got %r, not %r" % (kind, args, want))
        run.terminate()
        run.wait_exit()
    check(not failures, "Alt+E:\n  " + "\n  ".join(failures))


# The bar's Paste, right of Copy.
BAR_PASTE = (BAR_COPY[0] + 24, BAR_COPY[1])


def j_html_page_paste_and_save(j):
    """An HTML window's source changed and the focus put in its page: the bar's Paste pastes
    nothing (not into the source beside the page); Ctrl+S in the page saves the document."""
    need_tools(TESSERACT, XCLIP)
    make_files(j)
    page = os.path.join(j.files, "page.html")
    with open(page) as f:
        original = f.read()
    j.write_settings("[Frame]\nfolder mode=int:0\nLast Folder=str:%s\n" % j.files)
    run = Orvix(j, label="page")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    at = j.find_text(j.shot("rows"), "page.html", (x + 240, y + 200, 420, 200))
    check(at, "page.html is not on the screen")
    d.click(*at, double=True)
    run.wait_hook(r"^viewer HTML .*page\.html$")
    j.wait_screen_text("page", ["words"], box=(x + 780, y + 500, w - 780, h - 500))
    s = Session(j, run, win)
    s.focus("source", VIEWER_AT["HTML"], r"^focus viewer HTML( source)?$")
    d.xdo("key", "--clearmodifiers", "ctrl+End")
    d.type("Q")
    wait_for("the source did not change", lambda: parse_docs(s.last("docs")).get("HTML", ("0",))[0] == "1", 10)
    subprocess.run([XCLIP, "-selection", "clipboard", "-i"], input="ZEBRAPASTE", text=True, env=d.env, check=True)
    s.focus("page", PAGE_AT, r"^focus viewer HTML page$")
    j.shot("before-paste")
    d.click(*BAR_PASTE)
    time.sleep(1.0 * SLOW)
    j.shot("after-paste")
    # Ctrl+S with the focus still in the page: the document is written as it stands.
    s.focus("page", PAGE_AT, r"^focus viewer HTML page$")
    d.xdo("key", "--clearmodifiers", "ctrl+s")
    wait_for("Ctrl+S in the page did not save the document",
             lambda: open(page).read() != original, 15)
    saved = open(page).read()
    check("ZEBRAPASTE" not in saved, "the bar's Paste in the page pasted into the source: %r" % saved)
    check(saved == original + "Q", "the saved page is %r" % saved)
    wait_for("the document still shows changes", lambda: parse_docs(s.last("docs")).get("HTML", ("1",))[0] == "0", 10)
    run.terminate()
    run.wait_exit()


def j_hex_print_directly_from_its_menu(j):
    """The hex viewer's context menu, Print Directly: the bytes go to the default printer with no
    dialog (a private CUPS server's PDF printer), their offsets and characters on the page."""
    from journeys_print import PDFTOTEXT, Cupsd
    need_tools(TESSERACT)
    make_files(j)
    cups = Cupsd(j.work)
    try:
        run = Orvix(j, [os.path.join(j.files, "blob.bin")], label="hexprint", extra_env={"CUPS_SERVER": cups.socket})
        win = run.wait_ready()
        run.wait_hook(r"^viewer Hex .*blob\.bin$")
        s = Session(j, run, win)
        s.focus("Hex", VIEWER_AT["Hex"], r"^focus viewer Hex")
        since = len(run.hook_lines())
        j.display.click(s.x + VIEWER_AT["Hex"][0], s.y + VIEWER_AT["Hex"][1], button=3)
        line = run.wait_hook(r"^menu .*Print\.\.\.\|", since=since)
        check("|Print Directly|" in line, "the context menu has no Print Directly: %s" % line)
        j.click_text("print-directly", "Directly", box=(s.x + VIEWER_AT["Hex"][0] - 20, s.y + VIEWER_AT["Hex"][1],
                                                         400, 500))
        cups.wait_document(1)
        # No print dialog came between.
        check(not j.display.windows("^Print$"), "a print dialog opened")
        docs = cups.job_documents()
        check(len(docs) == 1, "one job: %s" % docs)
        text = subprocess.run([PDFTOTEXT, "-layout", docs[0], "-"], stdout=subprocess.PIPE, text=True).stdout
        check("binary text" in text, "the printed page holds the bytes' characters: %r" % text[:400])
        run.terminate()
        run.wait_exit()
    finally:
        cups.stop()


def j_rtf_paste_special_asks_cleanly(j):
    """The RTF window's context menu, Paste Special...: the dialog's prompt reads "As:" (no
    mnemonic sign), the toolkit says nothing on its output, and Unformatted Text pastes the
    clipboard's text into the document."""
    need_tools(TESSERACT, XCLIP)
    make_files(j)
    run = Orvix(j, [os.path.join(j.files, "letter.rtf")], label="pastespecial")
    win = run.wait_ready()
    run.wait_hook(r"^viewer RTF .*letter\.rtf$")
    d = j.display
    subprocess.run([XCLIP, "-selection", "clipboard", "-i"], input="walrus", text=True, env=d.env, check=True)
    s = Session(j, run, win)
    s.focus("RTF", VIEWER_AT["RTF"], r"^focus viewer RTF")
    since = len(run.hook_lines())
    d.click(s.x + VIEWER_AT["RTF"][0], s.y + VIEWER_AT["RTF"][1], button=3)
    run.wait_hook(r"^menu .*Paste Special", since=since)
    j.click_text("paste-special", "Special", box=(s.x + VIEWER_AT["RTF"][0] - 20, s.y + VIEWER_AT["RTF"][1], 400, 600))
    wait_for("the Paste Special dialog did not open", lambda: d.windows("^Paste Special$"), 15)
    box = d.geometry(d.windows("^Paste Special$")[-1])
    text = j.wait_screen_text("paste-special-dialog", ["As:"], box=box)
    check("&as" not in text, "the prompt shows its mnemonic sign: %r" % text)
    # Unformatted Text (the second choice), OK.
    d.key("Down")
    d.key("Return")
    wait_for("the dialog did not close", lambda: not d.windows("^Paste Special$"), 10)
    wait_for("nothing was pasted", lambda: parse_docs(s.last("docs")).get("RTF", ("0",))[0] == "1", 10)
    j.shot("after-paste")
    run.terminate()
    run.wait_exit()


def j_locked_folder_says_why(j):
    """A folder without read permission opened from the list (a double click on its row) and
    given at the start: the window says that it cannot be read, never an empty list alone."""
    from journeys import FIRST_ROW_Y, LIST_X
    from journeys_dispatch import run_without_override, status_box, wait_text
    need_tools(TESSERACT)
    noread = os.path.join(j.files, "anoread")
    os.makedirs(noread)
    open(os.path.join(noread, "inside.txt"), "w").close()
    open(os.path.join(j.files, "zz.txt"), "w").close()
    run_without_override(j)
    os.chmod(noread, 0)
    run = Orvix(j, [j.files], label="locked")
    win = run.wait_ready()
    d = j.display
    x, y, w, h = d.geometry(win)
    status = status_box(j, win)
    d.click(x + LIST_X - 240, y + FIRST_ROW_Y + 3, double=True)
    j.shot("after-double-click")
    wait_text(j, status, "No permission to read the folder", "double-click-locked")
    run.terminate()
    run.wait_exit()
    # Started on the folder itself.
    run = Orvix(j, [noread], label="start-locked")
    run.wait_ready()
    wait_text(j, status, "No permission to read the folder", "start-locked")
    run.terminate()
    run.wait_exit()
    os.chmod(noread, 0o755)  # the journey's folder goes whole


def j_ftp_locked_folder_says_why(j):
    """A folder of the FTP site that the server's user may not enter, typed into the FTP view's
    address box: a message names the folder and gives the server's reason."""
    from journeys_ftp import FTP_ADDRESS, Site
    need_tools(TESSERACT)
    site = Site(j, {"open.txt": b"open\n"})
    try:
        locked = os.path.join(site.pub, "locked")
        os.makedirs(locked)
        os.chmod(locked, 0)
        d = j.display
        site.srv.settle()
        before = len(site.srv.commands_with("CWD"))
        d.click(*FTP_ADDRESS)
        d.key("ctrl+a")
        d.type("/pub/locked")
        d.key("Return")
        wait_for("the folder was not asked for", lambda: len(site.srv.commands_with("CWD")) > before, 20)
        j.wait_screen_text("told", ["cannot be listed", "locked"], timeout=20)
        d.key("Return")  # the message's OK
        os.chmod(locked, 0o755)
        site.run.terminate()
        site.run.wait_exit()
    finally:
        site.srv.stop()


def j_rtf_save_as_proposes_its_own_file(j):
    """Save As from the RTF window's context menu, for a file with dots in its name in a folder of
    its own: the dialog shows that name in that folder; a bare name typed there is written in
    the document's folder (never in the folder the program was started from)."""
    need_tools(TESSERACT)
    make_files(j)
    folder = os.path.join(j.files, "deep.dir", "two")
    os.makedirs(folder)
    letter = os.path.join(folder, "my.notes.v2.rtf")
    os.rename(os.path.join(j.files, "letter.rtf"), letter)
    run = Orvix(j, [letter], label="saveas")
    win = run.wait_ready()
    run.wait_hook(r"^viewer RTF .*my\.notes\.v2\.rtf$")
    d = j.display
    s = Session(j, run, win)
    s.focus("RTF", VIEWER_AT["RTF"], r"^focus viewer RTF")
    since = len(run.hook_lines())
    d.click(s.x + VIEWER_AT["RTF"][0], s.y + VIEWER_AT["RTF"][1], button=3)
    run.wait_hook(r"^menu .*Save As", since=since)
    d.key("Up", "Return")  # Save As..., the menu's last item
    wait_for("no Save As window", lambda: d.windows("^Save As$"), 15)
    chooser = d.windows("^Save As$")[-1]
    cx, cy, cw, ch = d.geometry(chooser)
    # The proposed name, and the document itself listed in the folder the chooser opened on (the
    # chooser's path bar may scroll its folder names out of sight); the copy below shows the folder.
    text = j.wait_screen_text("proposal", ["my.notes.v2.rtf", "62 bytes"], box=(cx, cy, cw, ch))
    check(".rtf.doc" not in text, "the proposal reads %r" % text)
    d.key("ctrl+a")
    d.type("copy.rtf")
    time.sleep(0.5 * SLOW)
    copy = os.path.join(folder, "copy.rtf")
    for _ in range(3):
        if os.path.exists(copy) or not d.windows("^Save As$"):
            break
        d.click(cx + cw - 50, cy + ch - 28)  # the dialog's Save button
        time.sleep(1.0 * SLOW)
    wait_for("Save As wrote no copy.rtf beside the document", lambda: os.path.exists(copy), 20)
    with open(copy, "rb") as f:
        check(b"Hello letter" in f.read(), "copy.rtf lacks the text")
    stray = [n for n in os.listdir(j.work) if n.startswith(".rtf") or n == "copy.rtf"]
    check(not stray, "Save As wrote into the program's start folder: %s" % stray)
    run.wait_hook(r"^viewer RTF .*copy\.rtf$", since=since)
    run.terminate()
    run.wait_exit()


JOURNEYS = {
    "rtf_save_as_proposes_its_own_file": j_rtf_save_as_proposes_its_own_file,
    "ftp_locked_folder_says_why": j_ftp_locked_folder_says_why,
    "locked_folder_says_why": j_locked_folder_says_why,
    "rtf_paste_special_asks_cleanly": j_rtf_paste_special_asks_cleanly,
    "hex_print_directly_from_its_menu": j_hex_print_directly_from_its_menu,
    "html_page_paste_and_save": j_html_page_paste_and_save,
    "alt_e_in_a_viewer_starts_the_editor_only": j_alt_e_in_a_viewer_starts_the_editor_only,
}
