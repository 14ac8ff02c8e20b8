// The hidden rich-text control in a real (hidden) window.
#include "docviewers/gui/HiddenRichEdit.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/richtext/richtextctrl.h>

using orv::doc::CreateHiddenRichEdit;
using orv::doc::kHiddenRichEditLimit;

// Fills one control to its limit through WriteText, then writes one character more; the checks
// build on each other's text, so their order matters.
TEST(HiddenRichEdit, HiddenReadOnlyAndRefusesTextPastTheLimit) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "rich", wxDefaultPosition, wxSize(300, 200));
    wxRichTextCtrl* ctrl = CreateHiddenRichEdit(frame);
    ASSERT_NE(ctrl, nullptr);
    EXPECT_FALSE(ctrl->IsShown());
    EXPECT_FALSE(ctrl->IsEditable());
    EXPECT_TRUE(ctrl->IsMultiLine());
    EXPECT_EQ(ctrl->GetSize(), frame->GetClientSize());
    EXPECT_EQ(ctrl->GetLastPosition(), 0);
    int maxLenEvents = 0;
    // Bound before the first write, so an event raised while filling up to the limit would be
    // counted too.
    ctrl->Bind(wxEVT_TEXT_MAXLEN, [&](wxCommandEvent&) { ++maxLenEvents; });

    // 512 lines of 1023 letters and a line end: exactly the limit.
    const wxString line = wxString('a', 1023) + "\n";
    wxString all;
    for (int i = 0; i < 512; ++i) all += line;
    // Without the final line end this is 512 * 1024 - 1 = 524,287 characters, leaving room for
    // just the "b".
    ctrl->WriteText(all.Left(all.length() - 1));
    ctrl->WriteText("b");
    EXPECT_EQ(ctrl->GetLastPosition(), kHiddenRichEditLimit);
    EXPECT_EQ(maxLenEvents, 0);
    // The 524,289th character is refused.
    ctrl->WriteText("c");
    EXPECT_EQ(ctrl->GetLastPosition(), kHiddenRichEditLimit);
    EXPECT_EQ(maxLenEvents, 1);
    // The last "a" of the fill and the "b" still end the text: the refused "c" replaced neither.
    EXPECT_EQ(ctrl->GetRange(kHiddenRichEditLimit - 2, kHiddenRichEditLimit), "ab");
    frame->Destroy();
}
