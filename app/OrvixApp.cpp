// The Orvix program object.
#include <wx/wx.h>

#include "app/core/AppIdentity.h"
#include "common/ResourceText.h"
#include "common/TempFolder.h"
#include "platform/profile/Profile.h"

namespace {

class COrvixApp : public wxApp {
public:
    bool OnInit() override {
        res::RegisterStringTable(OrvixStringTable());
        plat::OpenAppProfile(orv::app::kProfileFileName);
        auto* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(orv::app::kProgramName),
                                  wxDefaultPosition, wxSize(1024, 720));
        frame->Show();
        SetTopWindow(frame);
        return true;
    }
    int OnExit() override {
        orv::RemoveProgramTempFolder();
        return wxApp::OnExit();
    }
};

}  // namespace

wxIMPLEMENT_APP(COrvixApp);
