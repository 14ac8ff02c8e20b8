// The bold static text and the progress dialog of long operations: a dialog that was never
// started changes nothing and never reports a cancel, a started one shows its lines (a long path
// loses its middle, not its name) and its share done, and going away closes it, also inside a
// pump of events by hand.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/evtloop.h>
#include <wx/progdlg.h>

#include <memory>

#include "common/gui/ShellProgress.h"

using namespace orv;

namespace {

bool TitledWindowShown(const wxString& title) {
    for (wxWindow* w : wxTopLevelWindows)
        if (w->GetLabel() == title && w->IsShown()) return true;
    return false;
}

TEST(ShellProgress, UnstartedDoesNothingStartedShowsAndGoesWithItsOwner) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(20, 20), wxSize(400, 300));
    frame->Show();
    {
        ShellProgressDialog never;
        never.SetTitle("Never");
        never.SetProgress(5, 10);
        EXPECT_FALSE(never.HasUserCancelled());
        never.Stop();
        EXPECT_FALSE(never.IsStarted());
    }
    {
        ShellProgressDialog p;
        p.SetTitle("Updating ZIP");
        p.SetCancelMsg("Cancelling zip...");
        p.SetLine(1, "Zip...", false);
        ASSERT_TRUE(p.StartModal(frame));
        EXPECT_TRUE(TitledWindowShown("Updating ZIP"));
        const std::string longPath = "/home/user/" + std::string(300, 'x') + "/the-last-name.txt";
        p.SetLine(2, longPath, true);
        const std::string message = p.Message();
        const std::string line2 = message.substr(message.find('\n') + 1);
        EXPECT_EQ(message.substr(0, message.find('\n')), "Zip...");
        EXPECT_LT(line2.size(), longPath.size());
        EXPECT_EQ(line2.substr(0, 6), "/home/");
        EXPECT_EQ(line2.substr(line2.size() - 4), ".txt");
        p.SetProgress(50, 200);
        EXPECT_EQ(p.Dialog()->GetValue(), 250);
        p.SetProgress(400);  // past the total: full, not beyond
        EXPECT_EQ(p.Dialog()->GetValue(), 1000);
        EXPECT_FALSE(p.HasUserCancelled());
        // A path whose bytes are not UTF-8 is shown, not left out, in the window itself.
        p.SetPathLine(2, "/tmp/dossier\xe9/caf\xe9.txt.zip");
        const std::string shown = p.Message();
        EXPECT_EQ(shown.substr(shown.find('\n') + 1), "/tmp/dossier\\xE9/caf\\xE9.txt.zip");
        EXPECT_NE(p.Dialog()->GetMessage().utf8_string().find("caf\\xE9.txt.zip"), std::string::npos)
            << p.Dialog()->GetMessage().utf8_string();
        // Destroyed while shown, without Stop.
    }
    EXPECT_FALSE(TitledWindowShown("Updating ZIP"));
    delete frame;
}

// The operation a progress dialog shows often ends in an event waiting on the UI thread (a worker
// says it is done). Where no main loop runs, events are pumped by hand (wxYield), and the dialog
// may be let go inside such a pump: it closes, the windows it kept disabled are usable again, and
// the pump returns.
TEST(ShellProgress, LetGoWhileEventsArePumpedByHand) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(20, 20), wxSize(400, 300));
    frame->Show();
    ASSERT_EQ(wxEventLoopBase::GetActive(), nullptr);
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "the owner goes away" : "Stop");
        auto p = std::make_unique<ShellProgressDialog>();
        p->SetTitle("Let go");
        ASSERT_TRUE(p->StartModal(frame));
        p->SetProgress(5, 10);
        EXPECT_FALSE(frame->IsEnabled()) << "application-modal";
        bool ran = false;
        wxTheApp->CallAfter([&] {
            ran = true;
            if (destroy)
                p.reset();
            else
                p->Stop();
        });
        for (int i = 0; i < 100 && !ran; ++i) {
            wxTheApp->Yield(true);
            if (!ran) wxMilliSleep(10);
        }
        ASSERT_TRUE(ran);
        EXPECT_FALSE(TitledWindowShown("Let go"));
        if (p) EXPECT_FALSE(p->IsStarted());
        EXPECT_TRUE(frame->IsEnabled());
        EXPECT_EQ(wxEventLoopBase::GetActive(), nullptr) << "no loop is left active once the dialog is gone";
    }
    delete frame;
}

TEST(ShellProgress, BoldTextKeepsTheFaceAndSize) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(20, 20), wxSize(400, 300));
    auto* text = new CStaticFont(frame, wxID_ANY, "Welcome");
    EXPECT_EQ(text->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(text->GetFont().GetFaceName(), frame->GetFont().GetFaceName());
    EXPECT_EQ(text->GetFont().GetPointSize(), frame->GetFont().GetPointSize());
    text->SetColors(*wxBLACK, *wxRED, true);
    EXPECT_EQ(text->GetForegroundColour(), *wxRED);
    text->SetColors(*wxBLACK, *wxRED, false);
    EXPECT_EQ(text->GetForegroundColour(), *wxBLACK);
    delete frame;
}

}  // namespace
