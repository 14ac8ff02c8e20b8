#!/usr/bin/env python3
"""The pixel gate's check against a table of code: each decoder given a file or a stream outside
the gate is reported with its line; pixels made in memory, copies and the gate's own calls are
not.
Usage: check-picture-gate-cases.py <check-picture-gate.py>"""
import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]

# (what, code, reported)
CASES = [
    ("wxImage::LoadFile of a name", "void F(const fs::path& p) {\n wxImage image;\n"
     " image.LoadFile(orv::gui::ToolkitFileName(p));\n}\n", True),
    ("LoadFile of a stream with a type", "void F(wxInputStream& in) {\n wxImage i;\n"
     " i.LoadFile(in, wxBITMAP_TYPE_PNG);\n}\n", True),
    ("a member image loaded", "class V {\n wxImage picture_;\n void F() { picture_.LoadFile(name_); }\n};\n", True),
    ("a wxImage made from a file", "void F() {\n wxImage image(orv::gui::ToolkitFileName(p), wxBITMAP_TYPE_ANY);\n}\n",
     True),
    ("a wxImage made from a stream", "void F(wxMemoryInputStream& stream) {\n wxImage image(stream);\n}\n", True),
    ("a wxBitmap from a file", "void F() {\n wxBitmap b(name, wxBITMAP_TYPE_PNG);\n}\n", True),
    ("a bitmap from PNG bytes", "void F() {\n auto b = wxBitmap::NewFromPNGData(data, size);\n}\n", True),
    ("an animation", "void F() {\n wxAnimation a = wxGenericAnimationCtrl::CreateCompatibleAnimation();\n"
     " a.LoadFile(n);\n}\n", True),
    ("the toolkit's GIF decoder", "void F() {\n auto* gif = new wxGIFDecoder;\n}\n", True),
    ("gdk-pixbuf", "void F() {\n GdkPixbuf* p = gdk_pixbuf_new_from_file(name, nullptr);\n}\n", True),
    ("a GStreamer file source", "void F() {\n auto* s = gst_element_factory_make(\"filesrc\", nullptr);\n}\n", True),
    ("a GStreamer pipeline as text", "void F() {\n gst_parse_launch(text.c_str(), nullptr);\n}\n", True),
    ("the gate", "void F() {\n img::PictureLoad l = img::LoadPicture(p, r);\n"
     " wxImage i = img::LoadPictureImage(p);\n}\n", False),
    ("the dispatcher inside the gate", "void F() {\n img::CDibImage image;\n image.LoadFile(path, code, true);\n}\n", False),
    ("pixels made in memory", "void F() {\n wxImage image(w, h, false);\n wxImage copy(image);\n"
     " wxBitmap b(image);\n wxBitmap c(16, 16, 24);\n}\n", False),
    ("a comment naming a decoder", "// wxImage::LoadFile decodes every frame of a GIF\nvoid F() {}\n", False),
]


def main():
    faults = []
    with tempfile.TemporaryDirectory() as root:
        for i, (what, code, reported) in enumerate(CASES):
            case = os.path.join(root, str(i))
            os.makedirs(os.path.join(case, "src"))
            with open(os.path.join(case, "src", "Case.cpp"), "w", encoding="utf-8") as f:
                f.write(code)
            empty = os.path.join(case, "allowed")
            open(empty, "w").close()
            run = subprocess.run([sys.executable, CHECK, case, empty], capture_output=True, text=True)
            lines = [l for l in run.stdout.splitlines() if l.strip()]
            found = run.returncode != 0
            if found != reported:
                faults.append("%s: %s (%s)" % (what, "reported" if found else "not reported", run.stdout.strip()))
            elif reported and not all(l.startswith(os.path.join("src", "Case.cpp") + ":") for l in lines):
                faults.append("%s: reported without its file and line: %s" % (what, run.stdout.strip()))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
