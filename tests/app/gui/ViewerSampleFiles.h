// One small file for each kind of viewer the frame opens: a text, a page, an RTF letter, bytes
// for the hex view, a program header for the preview, a PNG picture and a ZIP archive.
#pragma once

#include <gtest/gtest.h>

#include <wx/image.h>

#include <filesystem>
#include <string>

#include "common/Process.h"
#include "tests/support/TestSupport.h"

namespace orv::test {

inline void WriteViewerSampleFiles(const std::filesystem::path& d) {
    WriteFile(d / "notes.txt", "alpha\nbeta\n");
    WriteFile(d / "page.html", "<html><body><p>words</p></body></html>\n");
    WriteFile(d / "letter.rtf", "{\\rtf1\\ansi\\deff0 {\\fonttbl{\\f0 Times;}}\\f0 Hello}\n");
    WriteFile(d / "blob", std::string("\0\x01\x02\xff text", 9));
    WriteFile(d / "prog.exe", std::string("MZ\x90\0\x03\0\0\0", 8));
    wxInitAllImageHandlers();
    ASSERT_TRUE(wxImage(8, 8).SaveFile(wxString::FromUTF8((d / "picture.png").string()), wxBITMAP_TYPE_PNG));
    SpawnOptions o;
    o.workingFolder = d;
    o.searchPath = false;
    ASSERT_EQ(RunProcess({"/usr/bin/zip", "-q", (d / "pack.zip").string(), "notes.txt"}, o), 0);
}

}  // namespace orv::test
