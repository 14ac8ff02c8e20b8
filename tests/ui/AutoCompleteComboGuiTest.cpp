// The completing combo box typed into through the X server: the toolkit's input simulator sends
// real key presses to the focused box.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <chrono>
#include <thread>

#include "ui/AutoCompleteCombo.h"

using namespace orv::ui;

namespace {

void PumpFor(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(AutoCompleteComboWindow, TypingCompletesAndBackspaceDoesNot) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "combo");
    wxArrayString entries;
    entries.Add("Photo");
    entries.Add("Picture");
    auto* combo = new CAutoCompleteCombo(frame, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1), entries);
    frame->Show();
    wxUIActionSimulator sim;
    frame->Raise();
    PumpFor(300);
    combo->SetFocus();
    PumpFor(200);
    // Other test programs share this display, and a window they map can take its focus: a key
    // then goes to them and the box is left as it was. Such a key is typed again with this frame
    // raised (the focus is only set again where it left the box: setting it selects the text).
    auto type = [&](int key) {
        const wxString before = combo->GetValue();
        for (int tries = 0; tries < 4; ++tries) {
            if (tries > 0) {
                frame->Raise();
                if (wxWindow::FindFocus() != combo) combo->SetFocus();
                PumpFor(300);
            }
            sim.Char(key);
            PumpFor(300);
            if (combo->GetValue() != before) return;
        }
    };
    type('p');
    long from = -1, to = -1;
    combo->GetSelection(&from, &to);
    EXPECT_EQ(combo->GetValue(), "Photo");
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 5);
    type(WXK_BACK);
    EXPECT_EQ(combo->GetValue(), "P");  // the letter as the completion showed it
    type('i');
    EXPECT_EQ(combo->GetValue(), "Picture");
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}

}  // namespace
