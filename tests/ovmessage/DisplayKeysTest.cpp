// Escape and Enter pressed on the display (xdotool) in the progress window and in Confirm File
// Replace. Keys go to the window with the keyboard focus: this program runs alone.
#include <wx/frame.h>

#include <cstdio>
#include <filesystem>

#include "ovmessage/OVMessage.h"
#include "ovmessage/core/ProgressModel.h"
#include "tests/ovmessage/OvMessageGuiSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::ovmessage {
namespace {

using namespace orv::ovmessage::test;

// Real key presses are sent to open windows from a helper thread while the UI thread runs the
// event loop, and the outcome is read from the progress state or from Confirm's result. The helper
// finds its window by caption and is joined before the results are checked.
struct DisplayKeys : testing::Test {
    void SetUp() override {
        if (!orv::test::HaveTool("/usr/bin/xdotool")) ORV_SKIP_MISSING() << "xdotool missing";
        frame = new wxFrame(nullptr, wxID_ANY, "owner");
        frame->Show();
    }
    void TearDown() override {
        // SetUp may skip before the frame is made, and TearDown still runs then.
        if (frame) frame->Destroy();
        Settle();
    }
    wxFrame* frame = nullptr;
};

TEST_F(DisplayKeys, EscapeAndEnterCancelTheProgressWindow) {
    for (const char* key : {"Escape", "Return"}) {
        // Each round has its own caption, so the key cannot be meant for the window of the round
        // before.
        std::string caption = std::string("Keys ") + key;
        _PROGRESS_INIT init;
        init.bShow = 1;
        init.nKind = kKindTransfer;
        init.pParentWnd = frame;
        init.bShowPause = 1;
        ProgressWindow* h = CreateProgress(&init);
        InitProgress(h, 0, 2, 0, 100, caption.c_str());
        wxDialog* dlg = FindDialog("ProgressDlg");
        ASSERT_TRUE(dlg);
        Settle();
        std::thread press = PressKeyIn(caption, key);
        bool cancelled = PumpUntil([&] { return ProgressSendMessage(h, WM_OV_PROGRESS_IS_CANCELLED, 0, 0) == 1; });
        press.join();
        EXPECT_TRUE(cancelled) << key;
        // Pause also sets the cancelled state but says "stopping...", so this text proves that the
        // key reached Cancel although the Pause button is there.
        EXPECT_EQ(LabelOf(dlg, "status"), "Please wait, cancelling...") << key;
        ProgressSendMessage(h, WM_OV_PROGRESS_CLOSE, 0, 0);
        Settle();
    }
    frame->Enable();
}

TEST_F(DisplayKeys, EscapeCancelsAndEnterSaysYesInConfirm) {
    orv::test::ScratchDir dir;
    auto existing = dir / "a.txt";
    orv::test::WriteFile(existing, "abc");
    archives::ZIPINFO entry;
    entry.unpackedSize = 3;
    entry.dateText = "01/02/03 04:05";
    struct Case {
        const char* key;
        int result;
    };
    for (auto c : {Case{"Escape", 4}, Case{"Return", 0}}) {
        // The key thread starts first because Confirm blocks until the dialog is answered. Escape
        // must give Cancel (4) and Enter must give Yes (0).
        std::thread press = PressKeyIn("Confirm File Replace", c.key);
        int r = Confirm(existing.c_str(), &entry, frame);
        press.join();
        EXPECT_EQ(r, c.result) << c.key;
        Settle();
    }
}

}  // namespace
}  // namespace orv::ovmessage
