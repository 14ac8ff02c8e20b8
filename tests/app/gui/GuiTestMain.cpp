// Runs the gui tests inside a toolkit application (on the X server tests/support/own-display starts).
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "common/ResourceText.h"

namespace {
class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};
}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

// GTK and fontconfig keep allocations for the life of the process; leak reports there are noise.
// (Set here because the test's environment list reaches ctest with its first entry only.)
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    res::RegisterStringTable(OrvixStringTable());
    // On a busy test run the shared display has now and then refused a program's first
    // connection ("Unable to initialize GTK+"): a few more tries before giving up.
    bool started = false;
    for (int tries = 0; tries < 4 && !(started = wxEntryStart(argc, argv)); ++tries) wxMilliSleep(500);
    if (!started) return 2;
    wxTheApp->CallOnInit();
    // What the toolkit logs goes to the test's output: its message box, shown at the next idle
    // time, would wait for a click that never comes and stall the suite until its time runs out.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    int rc = RUN_ALL_TESTS();
    wxEntryCleanup();
    return rc;
}
