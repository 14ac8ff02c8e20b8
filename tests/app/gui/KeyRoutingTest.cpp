// Whether keys typed into a focused text box reach it before the menu accelerators. wxGTK lets
// the focused widget see a key first and activates an accelerator only for keys it leaves, so
// the list panes' address and filter boxes (and in-place renames) need no filter of their own.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace {

void Pump() {
    for (int i = 0; i < 20; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

}  // namespace

TEST(KeyRouting, FocusedTextBoxGetsKeysBeforeAccelerators) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "keys", wxPoint(50, 50), wxSize(400, 200));
    auto* menu = new wxMenu;
    menu->Append(wxID_DELETE, "Delete\tDel");
    menu->Append(wxID_SELECTALL, "Select all\tCtrl+A");
    menu->Append(wxID_FORWARD, "Next\tN");  // a plain letter as accelerator, as file lists have
    auto* bar = new wxMenuBar;
    bar->Append(menu, "Edit");
    frame->SetMenuBar(bar);
    int fired = 0;
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++fired; });
    auto* text = new wxTextCtrl(frame, wxID_ANY, "abc", wxPoint(0, 0), wxSize(200, 30));
    auto* button = new wxButton(frame, wxID_ANY, "x", wxPoint(0, 60), wxSize(60, 30));
    frame->Show();
    frame->Raise();
    Pump();
    text->SetFocus();
    text->SetInsertionPointEnd();
    Pump();
    if (wxWindow::FindFocus() != text) {
        frame->Destroy();
        ORV_SKIP_MISSING() << "no keyboard focus on this display";
    }

    wxUIActionSimulator sim;
    sim.Char(WXK_BACK);
    sim.Char('n');
    sim.Char(WXK_DELETE);
    sim.Char('a', wxMOD_CONTROL);
    Pump();
    // Other gui tests may share the display and take the keyboard focus for a moment; keys that
    // reached neither window say nothing either way.
    if (fired == 0 && text->GetValue() == "abc") {
        frame->Destroy();
        ORV_SKIP_MISSING() << "the simulated keys went to another window";
    }
    EXPECT_EQ(fired, 0) << "an accelerator took a key typed into the text box";
    EXPECT_EQ(text->GetValue(), "abn");

    // The same key outside a text box does reach the accelerator (so the check above means something).
    button->SetFocus();
    Pump();
    sim.Char('n');
    Pump();
    if (wxWindow::FindFocus() == button) EXPECT_EQ(fired, 1);
    frame->Destroy();
    Pump();
}
