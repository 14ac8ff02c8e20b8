// OVEXT's failure dialog, a module OVEXT loads only when Orvix could not be started, so that the
// action itself starts without the toolkit.
#include <wx/app.h>
#include <wx/init.h>
#include <wx/msgdlg.h>
#include "common/gui/ToolkitText.h"

extern "C" __attribute__((visibility("default"))) int OrvOvextShowFailure(const char* title, const char* text) {
    int argc = 1;
    char name[] = "OVEXT";
    char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return 0;
    wxTheApp->CallOnInit();
    {
        wxMessageDialog dialog(nullptr, orv::gui::ToolkitText(text), orv::gui::ToolkitText(title), wxOK | wxICON_ERROR);
        dialog.ShowModal();
    }
    wxEntryCleanup();
    return 1;
}
