// The rename-template edit box in a window: typed characters at a selection, and pastes from the
// X clipboard (put there by this process and by xclip).
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>

#include <chrono>
#include <thread>

#include "common/Process.h"
#include "tests/support/TestSupport.h"
#include "ui/TemplateEdit.h"
#include "ui/core/TemplateText.h"

using namespace orv::ui;

namespace {

struct TemplateEditWindow : testing::Test {
    void SetUp() override {
        ASSERT_TRUE(wxTheApp);
        frame = new wxFrame(nullptr, wxID_ANY, "template");
        edit = new CTemplateEdit(frame, wxID_ANY);
        frame->Show();
    }
    void TearDown() override {
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    // Sends a paste request as the edit box's menu or Ctrl+V does.
    void Paste() {
        wxClipboardTextEvent ev(wxEVT_TEXT_PASTE, edit->GetId());
        ev.SetEventObject(edit);
        edit->GetEventHandler()->ProcessEvent(ev);
    }
    wxFrame* frame = nullptr;
    CTemplateEdit* edit = nullptr;
};

TEST_F(TemplateEditWindow, TypedStarsAtTheSelection) {
    const struct {
        const char* name;
        long from, to;
        wxChar32 ch;
        bool accepted;
    } rows[] = {
        {"caret at the end of a*b", 3, 3, '*', false},
        {"its star selected", 1, 2, '*', true},
        {"caret just before its star", 1, 1, '*', false},
        {"backslash", 3, 3, '\\', true},
        {"question mark", 3, 3, '?', true},
        {"colon", 3, 3, ':', false},
    };
    for (const auto& row : rows) {
        edit->ChangeValue("a*b");
        edit->SetSelection(row.from, row.to);
        EXPECT_EQ(edit->AcceptsChar(row.ch), row.accepted) << row.name;
        // A refused key is eaten; an accepted one goes on to the box.
        wxKeyEvent key(wxEVT_CHAR);
        key.m_uniChar = row.ch;
        key.m_keyCode = row.ch;
        key.SetEventObject(edit);
        key.Skip(false);
        edit->GetEventHandler()->ProcessEvent(key);
        EXPECT_EQ(key.GetSkipped(), row.accepted) << row.name;
    }
}

TEST_F(TemplateEditWindow, PasteFromTheClipboard) {
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject("x:y*z*"));
    wxTheClipboard->Close();
    edit->ChangeValue("");
    Paste();
    EXPECT_EQ(edit->GetValue(), "x$y*z");

    // Pasted over the selection, beside the star already there.
    edit->ChangeValue("ab*");
    edit->SetSelection(0, 1);
    Paste();
    EXPECT_EQ(edit->GetValue(), "x$y*zb");
}

TEST_F(TemplateEditWindow, PasteOfTextPutThereByXclip) {
    const char* xclip = "/usr/bin/xclip";
    if (!orv::test::HaveTool(xclip)) ORV_SKIP_MISSING() << xclip << " missing";
    orv::test::ScratchDir dir;
    const std::string pasted = "Ferien\t2024:\r\nTag|<1>;\"Фото\"*?*\\";
    orv::test::WriteFile(dir / "paste.txt", pasted);
    // xclip stays behind to serve the selection: without our output streams (the test runner waits
    // for them to close), and until the clipboard is taken back below.
    orv::SpawnOptions options;
    options.nullStdio = true;
    ASSERT_EQ(orv::RunProcess({xclip, "-selection", "clipboard", "-i", (dir / "paste.txt").string()}, options), 0);
    // xclip owns the selection once its first process has left.
    edit->ChangeValue("");
    for (int tries = 0; tries < 100 && edit->GetValue().empty(); ++tries) {
        wxTheClipboard->Clear();
        Paste();
        if (edit->GetValue().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject("done"));
    wxTheClipboard->Close();
    std::string want = SanitizeTemplatePaste(pasted);
    want.erase(want.rfind('*'), 1);  // the second star goes
    EXPECT_EQ(edit->GetValue().utf8_string(), want);
    EXPECT_EQ(want, "Ferien$2024$$$Tag$$1$$$Фото$*?\\");
}

}  // namespace
