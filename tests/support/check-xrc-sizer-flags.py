#!/usr/bin/python3
"""Lists every sizer item of the dialog files under the given folder whose alignment flag has no
effect in its box sizer's direction (a vertical box aligns across, never along itself), or that
asks to expand and align in the same direction. The toolkit reports such an item only when the
dialog is built, in a message box of its own in a release build; exit status 1 when any is found."""

import glob
import os
import sys
import xml.etree.ElementTree as ET

NS = "{http://www.wxwidgets.org/wxxrc}"
ALONG = {
    "wxVERTICAL": {"wxALIGN_CENTER_VERTICAL", "wxALIGN_CENTRE_VERTICAL", "wxALIGN_TOP", "wxALIGN_BOTTOM"},
    "wxHORIZONTAL": {"wxALIGN_CENTER_HORIZONTAL", "wxALIGN_CENTRE_HORIZONTAL", "wxALIGN_RIGHT"},
}
ACROSS = {
    "wxVERTICAL": {"wxALIGN_CENTER_HORIZONTAL", "wxALIGN_CENTRE_HORIZONTAL", "wxALIGN_RIGHT", "wxALIGN_CENTER",
                   "wxALIGN_CENTRE"},
    "wxHORIZONTAL": {"wxALIGN_CENTER_VERTICAL", "wxALIGN_CENTRE_VERTICAL", "wxALIGN_BOTTOM", "wxALIGN_CENTER",
                     "wxALIGN_CENTRE"},
}


def faults(node, where):
    found = []
    if node.get("class") in ("wxBoxSizer", "wxStaticBoxSizer"):
        orient = node.find(NS + "orient")
        orient = orient.text.strip() if orient is not None and orient.text else "wxHORIZONTAL"
        for item in node.findall(NS + "object"):
            if item.get("class") != "sizeritem":
                continue
            flag = item.find(NS + "flag")
            flags = set((flag.text or "").replace(" ", "").split("|")) if flag is not None else set()
            wrong = flags & ALONG.get(orient, set())
            if "wxEXPAND" in flags:
                wrong |= flags & ACROSS.get(orient, set())
            if wrong:
                found.append("%s: %s in a %s box sizer" % (where, "|".join(sorted(wrong)), orient))
    for child in node:
        found += faults(child, where + "/" + (child.get("name") or child.get("class") or "?"))
    return found


def main():
    folder = sys.argv[1]
    found = []
    for path in sorted(glob.glob(os.path.join(folder, "**", "*.xrc"), recursive=True)):
        for top in ET.parse(path).getroot():
            found += faults(top, os.path.relpath(path, folder) + ":" + (top.get("name") or "?"))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
