#!/usr/bin/env python3
"""The toolkit-boundary check against a table of code.

Each row is a small source file: a way a text crosses to or from the toolkit outside its two pairs
(reported, once at least, with its line) or a right use of them (not reported). Then the check runs
again with each of its rules left out in turn: for every rule, some row that must be reported is no
longer reported, so no rule is dead weight and none is untested.
Usage: check-shown-names-cases.py <check-shown-names.py>"""
import importlib.util
import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]

# (what, file under the source root, code, reported)
CASES = [
    # The forms a check that guessed by variable names let through.
    ("a label edit read as utf8_string", "list/View.cpp",
     "void V::OnEnd(wxListEvent& e) {\n const std::string text = e.GetLabel().utf8_string();\n}\n", True),
    ("a converter of the file given a cast control's value", "ftp/Site.cpp",
     "std::string S(const wxString& s) { return std::string(s.utf8_str()); }\n"
     "void F() {\n auto v = S(static_cast<wxTextCtrl*>(Control(\"IDC_HOST\"))->GetValue());\n}\n", True),
    ("a dialog's member read as utf8_string", "ftp/Question.cpp",
     "void F(std::string& value) {\n wxTextEntryDialog dlg(w, T);\n value = dlg.m_strValue.utf8_string();\n}\n", True),
    ("a value kept in a wxString first", "ui/Kept.cpp",
     "void F() {\n const wxString v = answer_->GetValue();\n std::string s = v.ToStdString();\n}\n", True),
    ("a box read as utf8_str", "ui/Edit.cpp",
     "void F(wxTextCtrl* edit) {\n std::string s(edit->GetValue().utf8_str());\n}\n", True),
    ("a choice event's string", "ui/Choice.cpp",
     "void F(wxCommandEvent& e) {\n Use(e.GetString().utf8_string());\n}\n", True),
    ("a wxFileName's full path", "ui/FullPath.cpp",
     "void F(const wxFileName& fn) {\n Open(fn.GetFullPath().utf8_string());\n}\n", True),
    ("a path box given to PathFromToolkit", "ui/Box.cpp",
     "void F() {\n auto p = orv::gui::PathFromToolkit(folderBox_->GetValue());\n}\n", True),
    ("a path box given to TextFromToolkit", "ui/Box2.cpp",
     "void F() {\n auto p = orv::gui::TextFromToolkit(targetPath_->GetValue());\n}\n", True),
    ("a name shown with FromUTF8", "ftp/Folder.cpp",
     "void F(std::string& value) {\n dlg.m_strValue = wxString::FromUTF8(value);\n}\n", True),
    # Every other raw form, whatever its variable is called.
    ("mb_str", "a/MbStr.cpp", "void F(const wxString& x) {\n auto b = x.mb_str();\n}\n", True),
    ("ToUTF8", "a/ToUtf8.cpp", "void F(const wxString& x) {\n auto b = x.ToUTF8();\n}\n", True),
    ("wc_str", "a/WcStr.cpp", "void F(const wxString& x) {\n auto b = x.wc_str();\n}\n", True),
    ("FromUTF8 of a literal", "a/Literal.cpp", "void F() {\n Show(wxString::FromUTF8(\"caf\\xc3\\xa9\"));\n}\n",
     True),
    ("FromAscii", "a/Ascii.cpp", "void F(const std::string& t) {\n Draw(wxString::FromAscii(t.c_str()));\n}\n",
     True),
    ("wxConvUTF8", "a/ConvUtf8.cpp", "void F(const char* t) {\n wxWCharBuffer w = wxConvUTF8.cMB2WC(t);\n}\n", True),
    ("wxString of a char pointer", "a/Pointer.cpp", "void F(const char* t) {\n Show(wxString(t));\n}\n", True),
    ("wxString of a path's text", "a/PathText.cpp",
     "void F(const std::filesystem::path& p) {\n Show(wxString(p.string()));\n}\n", True),
    ("a wxString made from a buffer", "a/Buffer.cpp",
     "void F(const std::string& t) {\n wxString shown(t.data(), t.size());\n Show(shown);\n}\n", True),
    ("From8BitData", "a/Eight.cpp", "void F(const std::string& t) {\n Show(wxString::From8BitData(t.data()));\n}\n",
     True),
    ("the file-name conversion", "a/FileConv.cpp",
     "void F(const char* t) {\n wxWCharBuffer w = wxConvFileName->cMB2WC(t);\n}\n", True),
    ("the Latin-1 conversion", "a/Latin.cpp", "void F(const wchar_t* t) {\n wxCharBuffer b = wxConvISO8859_1.cWC2MB(t);\n}\n",
     True),
    ("fn_str", "a/FnStr.cpp", "void F(const wxString& t) {\n open(t.fn_str(), 0);\n}\n", True),
    # The way back from choosers and path boxes.
    ("a chooser's answer", "c/Answer.cpp", "void F(wxWindow* w) {\n wxFileDialog dlg(w, T, wxString(), wxString(), W, S);\n"
     " dlg.ShowModal();\n auto p = orv::gui::PathFromToolkit(dlg.GetPath());\n}\n", True),
    ("the answers of a multiple choice", "c/Paths.cpp", "void F(wxWindow* w) {\n wxFileDialog dlg(w, T, \"\", \"\", W, S);\n"
     " wxArrayString a;\n dlg.GetPaths(a);\n}\n", True),
    ("a chooser found by a cast", "c/Cast.cpp", "int Enter(wxDialog* d) {\n auto* chooser = dynamic_cast<wxFileDialog*>(d);\n"
     " chooser->SetPath(x);\n return 0;\n}\n", True),
    ("ShownText as the folder", "c/Folder.cpp", "void F(wxWindow* w, const std::string& f) {\n"
     " wxFileDialog dlg(w, T, orv::gui::ShownText(f), wxString(), W, S);\n}\n", True),
    ("ToolkitFileName as the folder of a folder dialog", "c/DirFolder.cpp",
     "void F(wxWindow* w) {\n wxDirDialog dlg(w, T, orv::gui::ToolkitFileName(start));\n}\n", True),
    ("a derived dialog given a shown name", "c/Derived.cpp",
     "class PicDialog : public wxFileDialog {};\nvoid F() {\n PicDialog dlg(true, orv::gui::ShownFileName(p));\n}\n", True),
    ("a path shown in a box", "c/Shown.cpp", "void F() {\n folder_->ChangeValue(orv::gui::ToolkitFileName(s.folder));\n}\n",
     True),
    ("a path box read through a converter of the file", "c/Converter.cpp",
     "std::string S(const wxString& s) { return orv::gui::TextFromToolkit(s); }\n"
     "void F() {\n auto t = S(fileName_->GetValue());\n}\n", True),
    # Right uses: not reported.
    ("the text pair", "ok/Text.cpp", "void F() {\n box_->ChangeValue(orv::gui::ToolkitText(host));\n"
     " host = orv::gui::TextFromToolkit(box_->GetValue());\n}\n", False),
    ("a label edit read as a name", "ok/Label.cpp",
     "void V::OnEnd(wxListEvent& e) {\n const auto name = orv::gui::PathFromToolkit(e.GetLabel()).native();\n}\n", False),
    ("the chooser wrapper and a path box", "ok/Chooser.cpp",
     "void F(wxWindow* w) {\n orv::gui::FileChoice c{T, folder, name, W, wxFD_SAVE};\n"
     " auto p = orv::gui::ChooseFile(w, c);\n box_.Set(*p);\n auto q = box_.Get();\n}\n", False),
    ("a dialog made bare for FileChooser", "ok/Bare.cpp",
     "void F(wxWindow* w) {\n wxFileDialog dlg(w, T, wxString(), wxString(), W, S);\n"
     " orv::gui::FileChooser chooser(dlg, folder, name);\n auto p = chooser.Choose();\n}\n", False),
    ("literals, characters, declarations and function types", "ok/Literals.cpp",
     "wxString Text(unsigned id);\nwxString Cell(long row, int column) const;\nwxString Name(const Item& item);\n"
     "std::function<wxString(int)> cell;\n"
     "void F() {\n Show(wxString(\"Open\"));\n Show(wxString('x'));\n Show(wxString(wxUniChar(0x2192)));\n"
     " wxString empty();\n Show(wxString(3, ' '));\n Show(wxString::Format(\"%d\", n));\n}\n", False),
    ("names in words, comments and messages", "ok/Words.cpp",
     "// utf8_str() and wxString::FromUTF8(x) are not written here\n"
     "void F(const char* t) {\n Log(\"no utf8_string() or mb_str() here\");\n"
     " auto n = g_utf8_strlen(t, -1);\n gchar* up = g_utf8_strup(t, -1);\n}\n", False),
    ("the boundary's own code", os.path.join("common", "gui", "Own.cpp"),
     "wxString ToolkitText(std::string_view t) { return wxString::FromUTF8(t.data(), t.size()); }\n"
     "std::string TextFromToolkit(const wxString& t) { return t.utf8_string(); }\n", False),
    ("tests and benchmarks", os.path.join("tests", "Probe.cpp"),
     "void F() {\n auto s = box->GetValue().utf8_string();\n}\n", False),
]


def run(src, allowed, without=()):
    args = [sys.executable, CHECK]
    for w in without:
        args += ["--without", w]
    done = subprocess.run(args + [src, allowed], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode not in (0, 1):
        sys.exit("the check failed to run: %s" % done.stderr)
    return done.stdout


def reported_rows(out):
    rows = set()
    for i, (_, path, _, _) in enumerate(CASES):
        if any(line.startswith(path + ":") for line in out.splitlines()):
            rows.add(i)
    return rows


def main():
    spec = importlib.util.spec_from_file_location("check_shown_names", CHECK)
    check = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(check)
    rules = check.RULE_NAMES
    faults = []
    if len(rules) < 10:
        faults.append("the check names %d rules" % len(rules))
    with tempfile.TemporaryDirectory() as root:
        allowed = os.path.join(root, "allowed")
        open(allowed, "w").close()
        src = os.path.join(root, "src")
        for _, path, code, _ in CASES:
            os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
            with open(os.path.join(src, path), "w") as f:
                f.write(code)
        out = run(src, allowed)
        reported = reported_rows(out)
        for i, (what, path, code, want) in enumerate(CASES):
            if want and i not in reported:
                faults.append("not reported: %s" % what)
            if not want and i in reported:
                faults.append("reported, though it is right: %s: %s" %
                              (what, [l for l in out.splitlines() if l.startswith(path + ":")]))
        # Each rule is the only one that finds some row.
        for rule in rules:
            without = reported_rows(run(src, allowed, [rule]))
            lost = [CASES[i][0] for i in reported - without if CASES[i][3]]
            if not lost:
                faults.append("with the rule %s left out every row is still found: no row needs it" % rule)
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
