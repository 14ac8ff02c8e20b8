// TextavoX, the separate text and HTML editor program.
#include <wx/wx.h>

namespace {

class CTextavoApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Textavo", wxDefaultPosition, wxSize(900, 680));
        frame->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(CTextavoApp);
