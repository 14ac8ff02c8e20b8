// TextavoX, the separate text and HTML editor program.
#include <wx/wx.h>

#include <memory>

#include "common/gui/WxNotifier.h"

namespace {

class CTextavoApp : public wxApp {
public:
    bool OnInit() override {
        notifier_ = std::make_unique<orv::WxNotifierInstallation>();
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Textavo", wxDefaultPosition, wxSize(900, 680));
        frame->Show();
        return true;
    }
    int OnExit() override {
        notifier_.reset();
        return wxApp::OnExit();
    }

private:
    std::unique_ptr<orv::WxNotifierInstallation> notifier_;  // messages and questions of core code
};

}  // namespace

wxIMPLEMENT_APP(CTextavoApp);
