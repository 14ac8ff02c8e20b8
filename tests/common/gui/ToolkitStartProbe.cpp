// Starts the toolkit as the programs do and prints what the start left: whether the GL driver's
// libraries are loaded, GDK_GL as the environment has it now (what a program started from here
// would inherit), and how many arguments are left.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <wx/app.h>
#include <wx/init.h>

#include "common/gui/ToolkitStart.h"

int main(int argc, char** argv) {
    orv::gui::SkipGlAtToolkitStart(argc, argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return 2;
    std::ifstream in("/proc/self/maps");
    const std::string maps((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool gl = maps.find("libGLX") != std::string::npos || maps.find("_dri.so") != std::string::npos;
    const char* setting = std::getenv("GDK_GL");
    std::printf("gl=%d env=%s args=%d\n", gl ? 1 : 0, setting ? setting : "-", argc);
    wxEntryCleanup();
    return 0;
}
