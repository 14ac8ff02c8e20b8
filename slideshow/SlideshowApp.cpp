// glvss, the full-screen slideshow program.
#include <wx/wx.h>

namespace {

class CSlideshowApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "glvss");
        frame->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(CSlideshowApp);
