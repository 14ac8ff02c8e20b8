#!/usr/bin/env python3
"""The name check against a table of code: each way back from a chooser or a path box made outside
common/gui/PathChooser is reported, once, with its line; the wrapper's own uses are not.
Usage: check-shown-names-cases.py <check-shown-names.py>"""
import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]

# (what, code, reported)
CASES = [
    ("the answer as UTF-8", "void F(wxWindow* w) {\n wxFileDialog dlg(w, T, wxString(), wxString(), W, S);\n"
     " dlg.ShowModal();\n std::string p(dlg.GetPath().utf8_str());\n}\n", True),
    ("the answers of a multiple choice", "void F(wxWindow* w) {\n wxFileDialog dlg(w, T, \"\", \"\", W, S);\n"
     " wxArrayString a;\n dlg.GetPaths(a);\n}\n", True),
    ("the answer through PathFromToolkit", "void F(wxWindow* w) {\n wxDirDialog pick(w, T, wxString());\n"
     " auto p = orv::gui::PathFromToolkit(pick.GetPath());\n}\n", True),
    ("a chooser found by a cast", "int Enter(wxDialog* d) {\n auto* chooser = dynamic_cast<wxFileDialog*>(d);\n"
     " chooser->SetPath(x);\n return 0;\n}\n", True),
    ("ShownText as the folder", "void F(wxWindow* w, const std::string& f) {\n"
     " wxFileDialog dlg(w, T, orv::gui::ShownText(f), wxString(), W, S);\n}\n", True),
    ("ShownText as the name", "void F(wxWindow* w, const std::filesystem::path& p) {\n"
     " wxFileDialog dlg(w, T, wxString(), W(p.filename().string()), W, S);\n}\n", True),
    ("ToolkitFileName as the folder of a folder dialog",
     "void F(wxWindow* w) {\n wxDirDialog dlg(w, T, orv::gui::ToolkitFileName(start));\n}\n", True),
    ("a derived dialog given a shown name",
     "class PicDialog : public wxFileDialog {};\nvoid F() {\n PicDialog dlg(true, orv::gui::ShownFileName(p));\n}\n", True),
    ("a path shown in a box", "void F() {\n folder_->ChangeValue(orv::gui::ToolkitFileName(s.folder));\n}\n", True),
    ("a path box read as UTF-8", "void F() {\n s.folder = std::string(folder_->GetValue().utf8_str());\n}\n", True),
    ("a path box read as utf8_string", "void F() {\n auto t = target_->GetValue().utf8_string();\n}\n", True),
    ("a path box read with ToStdString", "void F() {\n auto t = pathField_->GetValue().ToStdString();\n}\n", True),
    ("a path box read through a converter of the file",
     "std::string S(const wxString& s) { return s.utf8_string(); }\nvoid F() {\n auto t = S(fileName_->GetValue());\n}\n",
     True),
    ("the wrapper", "void F(wxWindow* w) {\n orv::gui::FileChoice c{T, folder, name, W, wxFD_SAVE};\n"
     " auto p = orv::gui::ChooseFile(w, c);\n box_.Set(*p);\n auto q = box_.Get();\n}\n", False),
    ("a dialog made bare for FileChooser", "void F(wxWindow* w) {\n wxFileDialog dlg(w, T, wxString(), wxString(), W, S);\n"
     " orv::gui::FileChooser chooser(dlg, folder, name);\n auto p = chooser.Choose();\n}\n", False),
    ("a check box whose name says path", "void F() {\n s.path = path_->GetValue();\n}\n", False),
    ("a typed pattern in a box not named for a path", "void F() {\n auto t = pattern_->GetValue().utf8_string();\n}\n",
     False),
]


def main():
    faults = []
    with tempfile.TemporaryDirectory() as root:
        allowed = os.path.join(root, "allowed")
        open(allowed, "w").close()
        src = os.path.join(root, "src")
        os.makedirs(src)
        for i, (what, code, _) in enumerate(CASES):
            with open(os.path.join(src, "case%02d.cpp" % i), "w") as f:
                f.write(code)
        out = subprocess.run([sys.executable, CHECK, src, allowed], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True).stdout
        for i, (what, code, reported) in enumerate(CASES):
            lines = [l for l in out.splitlines() if l.startswith("case%02d.cpp:" % i)]
            if reported and not lines:
                faults.append("not reported: %s" % what)
            if not reported and lines:
                faults.append("reported, though it is right: %s: %s" % (what, lines))
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
