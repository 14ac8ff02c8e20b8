// Prints the character height of an 8-point font on the display it starts on: the screen-metrics
// test runs it under different desktop text scales and HiDPI scales.
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>

#include "common/gui/ScreenMetrics.h"

wxIMPLEMENT_APP_NO_MAIN(wxApp);

// The toolkit's font caches live as long as the process: a short probe does not count them.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
    wxInitializer init(argc, argv);
    if (!init.IsOk()) return 2;
    const orv::gui::ScreenDisplayInfo screen;
    std::printf("%d %d\n", orv::gui::PointsToLogicalHeight(8), screen.LogPixelsY());
    return 0;
}
