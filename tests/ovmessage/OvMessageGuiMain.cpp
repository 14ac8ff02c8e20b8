// Runs the library's gui tests inside a toolkit application (the display comes from xvfb-run).
// The library brings its own texts: no program table is registered here.
#include <gtest/gtest.h>

#include <wx/app.h>

namespace {
class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};
}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

// GTK and fontconfig keep allocations for the life of the process; leak reports there are noise.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (!wxEntryStart(argc, argv)) return 2;
    wxTheApp->CallOnInit();
    int rc = RUN_ALL_TESTS();
    wxEntryCleanup();
    return rc;
}
