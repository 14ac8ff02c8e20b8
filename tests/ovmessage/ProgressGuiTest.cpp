// The progress window driven through its exports as the FTP client drives it: create, a batch,
// per file SET_POS / SET_STATUS posts, pumps and IS_CANCELLED sends, CLOSE at the end.
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>

#include <climits>
#include <cstring>

#include "ovmessage/OVMessage.h"
#include "ovmessage/core/ProgressModel.h"
#include "tests/ovmessage/OvMessageGuiSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::ovmessage {
namespace {

using namespace orv::ovmessage::test;

void StopSessionEvent(wxCloseEvent&) {}

struct ProgressWindowTest : testing::Test {
    void SetUp() override {
        ASSERT_TRUE(wxTheApp);
        frame = new wxFrame(nullptr, wxID_ANY, "owner");
        frame->Show();
    }
    void TearDown() override {
        frame->Destroy();
        Settle();
    }
    // Opens a shown window of `kind` owned by the frame, with a batch of `files`.
    ProgressWindow* Open(int32_t kind, int files, bool pause = false, const char* caption = "Uploading") {
        _PROGRESS_INIT init;
        init.bShow = 1;
        init.nKind = kind;
        init.pParentWnd = frame;
        init.bShowPause = pause ? 1 : 0;
        ProgressWindow* h = CreateProgress(&init);
        InitProgress(h, 0, files, 0, 100, caption);
        dlg = FindDialog("ProgressDlg");
        return h;
    }
    intptr_t Send(ProgressWindow* h, uint32_t m, uintptr_t w = 0, intptr_t l = 0) {
        return ProgressSendMessage(h, m, w, l);
    }
    intptr_t Post(ProgressWindow* h, uint32_t m, uintptr_t w = 0, intptr_t l = 0) {
        return ProgressPostMessage(h, m, w, l);
    }
    static uintptr_t Text(const char* s) { return reinterpret_cast<uintptr_t>(s); }
    void Click(const char* name) {
        wxWindow* b = name ? wxWindow::FindWindowByName(name, dlg) : dlg->FindWindow(wxID_CANCEL);
        ASSERT_TRUE(b);
        wxCommandEvent ev(wxEVT_BUTTON, b->GetId());
        ev.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(ev);
    }
    bool Enabled(const char* name) {
        wxWindow* b = name ? wxWindow::FindWindowByName(name, dlg) : dlg->FindWindow(wxID_CANCEL);
        return b && b->IsEnabled();
    }
    std::string Status() { return LabelOf(dlg, "status"); }
    wxFrame* frame = nullptr;
    wxDialog* dlg = nullptr;
};

TEST_F(ProgressWindowTest, TheTransferProtocolShowsTextsAndPercentages) {
    ProgressWindow* h = Open(kKindUpload, 12, false, "Uploading to 127.0.0.1");
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_FALSE(frame->IsEnabled());
    EXPECT_EQ(std::string(dlg->GetTitle().utf8_str()), "Uploading to 127.0.0.1");
    EXPECT_EQ(Status(), "Please wait...");

    // The name is posted from a buffer the caller reuses at once.
    char name[32];
    std::strcpy(name, "index.html");
    EXPECT_EQ(Post(h, WM_OV_PROGRESS_SET_POS, 0, 1), 1);
    EXPECT_EQ(Post(h, WM_OV_PROGRESS_SET_STATUS, Text(name), 1), 1);
    std::strcpy(name, "overwritten");
    EXPECT_EQ(Status(), "Please wait...");  // nothing before the pump
    ProgressPump(h);
    EXPECT_EQ(Status(), "Uploading file 1 of 12: index.html");
    EXPECT_EQ(LabelOf(dlg, "filePercent"), "0%");
    Post(h, WM_OV_PROGRESS_SET_POS, 50, 1);
    ProgressPump(h);
    EXPECT_EQ(Send(h, WM_OV_PROGRESS_IS_CANCELLED), 0);
    EXPECT_EQ(LabelOf(dlg, "filePercent"), "50%");
    EXPECT_EQ(LabelOf(dlg, "totalPercent"), "4%");
    Post(h, WM_OV_PROGRESS_SET_POS, 100, 1);
    Post(h, WM_OV_PROGRESS_SET_STATUS, Text("index.html"), 0);
    ProgressPump(h);
    EXPECT_EQ(Status(), "index.html");
    EXPECT_EQ(LabelOf(dlg, "filePercent"), "100%");
    Screenshot("progress-upload");

    // A batch of four: file 3 half done.
    InitProgress(h, 0, 4, 0, 100, "Downloading");
    EXPECT_EQ(LabelOf(dlg, "filePercent"), "100%");  // the texts stay until a new pair
    EXPECT_EQ(Send(h, WM_OV_PROGRESS_SET_POS, 50, 3), 1);
    EXPECT_EQ(LabelOf(dlg, "filePercent"), "50%");
    EXPECT_EQ(LabelOf(dlg, "totalPercent"), "62%");
    auto* total = dynamic_cast<wxGauge*>(wxWindow::FindWindowByName("totalBar", dlg));
    ASSERT_TRUE(total);
    EXPECT_EQ(total->GetRange(), 400);
    EXPECT_EQ(total->GetValue(), 250);

    // Texts that are data: format places, a long name, bytes that are not UTF-8.
    Send(h, WM_OV_PROGRESS_SET_STATUS, Text("%s%d%n.txt"), 2);
    EXPECT_EQ(Status(), "Uploading file 2 of 4: %s%d%n.txt");
    std::string longName(10000, 'n');
    Send(h, WM_OV_PROGRESS_SET_STATUS, Text(longName.c_str()), 0);
    EXPECT_EQ(Status().size(), 10000u);
    Send(h, WM_OV_PROGRESS_SET_STATUS, Text("caf\xe9 & co"), 0);
    EXPECT_EQ(Status(), "caf\\xE9 & co");
    // Positions and file numbers out of the ranges stay defined.
    for (auto [pos, file] : {std::pair<int, int>{-1, 1}, {101, 1}, {INT_MAX, INT_MAX}, {0, -5}, {0, 0}})
        EXPECT_EQ(Send(h, WM_OV_PROGRESS_SET_POS, uintptr_t(uint32_t(pos)), file), 1);
    EXPECT_EQ(Send(h, WM_OV_PROGRESS_CANCEL_ANSWER), 0);
    EXPECT_EQ(Send(h, 0x1234), 0);

    EXPECT_EQ(Send(h, WM_OV_PROGRESS_CLOSE), 1);
    EXPECT_FALSE(frame->IsEnabled());  // the caller enables its own window
    Settle();
    EXPECT_EQ(FindDialog("ProgressDlg"), nullptr);
    frame->Enable();
}

TEST_F(ProgressWindowTest, CancelPauseAndTheCloseBox) {
    BoxHook boxes;
    {  // Cancel: the flag, the text, Cancel disabled; the close box then asks nothing.
        ProgressWindow* h = Open(kKindDownload, 3);
        ASSERT_TRUE(dlg);
        Click(nullptr);
        EXPECT_EQ(Send(h, WM_OV_PROGRESS_IS_CANCELLED), 1);
        EXPECT_EQ(Status(), "Please wait, cancelling...");
        EXPECT_FALSE(Enabled(nullptr));
        dlg->Close();
        EXPECT_TRUE(boxes.seen.empty());
        EXPECT_EQ(FindDialog("ProgressDlg"), dlg);  // never closes itself
        EXPECT_EQ(Send(h, WM_OV_PROGRESS_SET_POS, 30, 1), 1);
        EXPECT_EQ(LabelOf(dlg, "filePercent"), "30%");
        Send(h, WM_OV_PROGRESS_CLOSE);
        Settle();
    }
    {  // Pause: both buttons off, the stopping text.
        ProgressWindow* h = Open(kKindDownload, 3, true);
        ASSERT_TRUE(wxWindow::FindWindowByName("pause", dlg)->IsShown());
        Click("pause");
        EXPECT_EQ(Send(h, WM_OV_PROGRESS_IS_CANCELLED), 1);
        EXPECT_EQ(Status(), "Please wait, stopping...");
        EXPECT_FALSE(Enabled(nullptr));
        EXPECT_FALSE(Enabled("pause"));
        Send(h, WM_OV_PROGRESS_CLOSE);
        Settle();
    }
    {  // The close box asks; No leaves the operation running, Yes cancels it.
        ProgressWindow* h = Open(kKindDownload, 3);
        EXPECT_FALSE(wxWindow::FindWindowByName("pause", dlg)->IsShown());
        boxes.answer = wxID_NO;
        dlg->Close();
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text,
                  "Closing this window will cancel the operation.\n\nAre you sure you want to cancel?");
        EXPECT_EQ(boxes.seen[0].caption, "Orvo Browser");
        EXPECT_EQ(Send(h, WM_OV_PROGRESS_IS_CANCELLED), 0);
        boxes.answer = wxID_YES;
        dlg->Close();
        EXPECT_EQ(Send(h, WM_OV_PROGRESS_IS_CANCELLED), 1);
        EXPECT_EQ(FindDialog("ProgressDlg"), dlg);
        Send(h, WM_OV_PROGRESS_CLOSE);
        Settle();
    }
    frame->Enable();
}

TEST_F(ProgressWindowTest, StopFreezesTheWindow) {
    BoxHook boxes;
    ProgressWindow* h = Open(kKindDownload, 4, true);
    Send(h, WM_OV_PROGRESS_SET_POS, 20, 1);
    Send(h, WM_OV_PROGRESS_SET_STATUS, Text("a.txt"), 1);
    EXPECT_EQ(Send(h, WM_OV_PROGRESS_STOP), 0);
    EXPECT_FALSE(Enabled(nullptr));
    EXPECT_EQ(Send(h, WM_OV_PROGRESS_SET_POS, 60, 2), 0);
    EXPECT_EQ(Send(h, WM_OV_PROGRESS_SET_TOTAL_RANGE, 0, 9), 0);
    EXPECT_EQ(Send(h, WM_OV_PROGRESS_SET_FILE_RANGE, 0, 9), 0);
    EXPECT_EQ(Send(h, WM_OV_PROGRESS_SET_STATUS, Text("b.txt"), 0), 0);
    EXPECT_EQ(LabelOf(dlg, "filePercent"), "20%");
    EXPECT_EQ(Status(), "Downloading file 1 of 4: a.txt");
    Click("pause");
    dlg->Close();
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(Send(h, WM_OV_PROGRESS_IS_CANCELLED), 0);
    Screenshot("progress-stopped");
    Send(h, WM_OV_PROGRESS_CLOSE);
    Settle();
    frame->Enable();
}

TEST_F(ProgressWindowTest, CloseInsideAPumpTwiceAndMessagesAfterwards) {
    {  // CLOSE queued between other messages and handled inside the pump.
        ProgressWindow* h = Open(kKindDownload, 2);
        Post(h, WM_OV_PROGRESS_SET_POS, 10, 1);
        EXPECT_EQ(Post(h, WM_OV_PROGRESS_CLOSE), 1);
        Post(h, WM_OV_PROGRESS_SET_STATUS, Text("late"), 0);
        Post(h, WM_OV_PROGRESS_CLOSE);
        ProgressPump(h);
        ProgressPump(h);
        Settle();
        EXPECT_EQ(FindDialog("ProgressDlg"), nullptr);
        // The pointer is stale now: everything answers 0 and touches nothing.
        EXPECT_EQ(Send(h, WM_OV_PROGRESS_IS_CANCELLED), 0);
        EXPECT_EQ(Post(h, WM_OV_PROGRESS_SET_POS, 1, 1), 0);
        EXPECT_EQ(Send(h, WM_OV_PROGRESS_CLOSE), 0);
        InitProgress(h, 0, 1, 0, 100, "x");
    }
    {  // CLOSE sent twice, with posts still queued for the window.
        ProgressWindow* h = Open(kKindDownload, 2);
        Post(h, WM_OV_PROGRESS_SET_POS, 10, 1);
        Post(h, WM_OV_PROGRESS_SET_STATUS, Text("queued"), 1);
        EXPECT_EQ(Send(h, WM_OV_PROGRESS_CLOSE), 1);
        EXPECT_EQ(Send(h, WM_OV_PROGRESS_CLOSE), 0);
        ProgressPump(h);
        Settle();
        EXPECT_EQ(FindDialog("ProgressDlg"), nullptr);
    }
    {  // A window that could not be made answers 0 and goes on CLOSE.
        ProgressWindow* h = CreateProgress(nullptr);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(Send(h, WM_OV_PROGRESS_SET_POS, 1, 1), 0);
        EXPECT_EQ(Send(h, WM_OV_PROGRESS_IS_CANCELLED), 0);
        EXPECT_EQ(Post(h, WM_OV_PROGRESS_SET_STATUS, Text("x"), 0), 0);
        InitProgress(h, 0, 1, 0, 100, "x");
        ProgressPump(h);
        EXPECT_EQ(Send(h, WM_OV_PROGRESS_CLOSE), 0);
        EXPECT_EQ(Send(h, WM_OV_PROGRESS_CLOSE), 0);
    }
    frame->Enable();
}

TEST_F(ProgressWindowTest, SessionEndQueryAndNotice) {
    BoxHook boxes;
    // The application's own handlers would close its top window; the test stops the events
    // after the progress window has seen them.
    wxTheApp->Bind(wxEVT_QUERY_END_SESSION, StopSessionEvent);
    wxTheApp->Bind(wxEVT_END_SESSION, StopSessionEvent);
    struct Case {
        int32_t kind;
        bool refused;
        const char* warning;
    };
    for (auto c :
         {Case{kKindExtract, true, "Leaving Windows while files are being decompressed"},
          Case{kKindCompress, true, "Leaving Windows while compressing files"}, Case{kKindDownload, false, nullptr}}) {
        boxes.seen.clear();
        ProgressWindow* h = Open(c.kind, 2);
        wxCloseEvent query(wxEVT_QUERY_END_SESSION);
        query.SetCanVeto(true);
        wxTheApp->ProcessEvent(query);
        EXPECT_EQ(query.GetVeto(), c.refused) << c.kind;
        if (c.warning) {
            ASSERT_EQ(boxes.seen.size(), 1u);
            EXPECT_EQ(boxes.seen[0].text.rfind(c.warning, 0), 0u) << boxes.seen[0].text;
        } else {
            EXPECT_TRUE(boxes.seen.empty());
            wxCloseEvent end(wxEVT_END_SESSION);
            wxTheApp->ProcessEvent(end);
            EXPECT_EQ(Send(h, WM_OV_PROGRESS_IS_CANCELLED), 1);
        }
        Send(h, WM_OV_PROGRESS_CLOSE);
        Settle();
    }
    wxTheApp->Unbind(wxEVT_QUERY_END_SESSION, StopSessionEvent);
    wxTheApp->Unbind(wxEVT_END_SESSION, StopSessionEvent);
    frame->Enable();
}

}  // namespace
}  // namespace orv::ovmessage
