// The toolkit's floor for the start-time benchmark: the smallest program that shows one frame,
// built the same way as Orvix. Like Orvix under ORVIX_QUIT_AT_FIRST_IDLE=1, it writes "first frame"
// on its standard output at its first idle pass after the frame is shown, and ends there.
#include <unistd.h>

#include <wx/wx.h>

namespace {

class MinimalApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Minimal", wxDefaultPosition, wxSize(1024, 720));
        frame->Show();
        Bind(wxEVT_IDLE, [this](wxIdleEvent&) {
            if (!done_) {
                done_ = true;
                static constexpr char kLine[] = "first frame\n";
                (void)!::write(STDOUT_FILENO, kLine, sizeof kLine - 1);
                ExitMainLoop();
            }
        });
        return true;
    }

private:
    bool done_ = false;
};

}  // namespace

wxIMPLEMENT_APP(MinimalApp);
