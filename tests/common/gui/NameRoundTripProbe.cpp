// Starts the toolkit and then sets the process locale the environment names, as Orvix does,
// and sends every byte string of one and two bytes, and a table of longer ones, to the toolkit and back through the
// name pair. Prints the locale's character set, the number of strings tried and each one that did not come back (at
// most 20), as hex.
#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>

#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace {

std::string Hex(const std::string& bytes) {
    std::string out;
    char part[4];
    for (unsigned char c : bytes) {
        std::snprintf(part, sizeof part, "%02x", c);
        out += part;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return 2;
    // As Orvix's start does once the toolkit is up.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    std::vector<std::string> names;
    for (int a = 1; a < 256; ++a) {
        names.push_back(std::string(1, char(a)));
        for (int b = 1; b < 256; ++b) names.push_back(std::string{char(a), char(b)});
    }
    for (const char* longer : {"a\xc2\xa9", "caf\xc3\xa9.txt", "r\xe9sum\xe9.txt", "\xc2\x80\xc2\xbf.\xc2\xa0",
                               "\xf4\x80\x83\xa9.txt", "\xef\xbf\xbd\xc3\x28", "dossier\xe9-old", "\xe2\x82\xac 5"})
        names.push_back(longer);
    int failed = 0;
    std::string report;
    for (const std::string& name : names) {
        const wxString text = orv::gui::ToolkitFileName(name);
        const bool back = !text.empty() && orv::gui::PathFromToolkit(text).native() == name;
        // The text pair never gives an empty text for one that is not.
        const bool shown = !orv::gui::ToolkitText(name).empty();
        if (back && shown) continue;
        if (++failed <= 20) report += " " + Hex(name) + (back ? "(text)" : "");
    }
    std::printf("codeset=%s names=%zu failed=%d%s\n", nl_langinfo(CODESET), names.size(), failed, report.c_str());
    wxEntryCleanup();
    return 0;
}
