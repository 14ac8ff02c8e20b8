// The picture view in a real frame: zoom, fit, status texts in the frame's status bar, commands
// run in the background and their undo and redo.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "imaging/LoadDispatch.h"
#include "photo/gui/ImageView.h"
#include "app/core/Viewers.h"
#include "photo/gui/ImageViewer.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        int argc = 1;
        static char name[] = "photo_gui_tests";
        char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp());
        ok_ = wxEntryStart(argc, argv);
    }
    void TearDown() override {
        if (ok_) wxEntryCleanup();
    }
    bool ok_ = false;
};

::testing::Environment* const kWx = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

using namespace orv::test;

bool HostFrameStillListed(wxWindow* w) {
    for (wxWindow* top : wxTopLevelWindows)
        if (top == w) return true;
    return false;
}

class ImageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "convert missing";
        path = dir / "p.png";
        // 300x200, red top-left corner block.
        ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "300x200", "xc:white", "-fill", "red", "-draw",
                         "rectangle 0,0 19,19", path.string()}));
        ASSERT_TRUE(doc.Open(path));
        frame = new wxFrame(nullptr, wxID_ANY, "test", wxDefaultPosition, wxSize(420, 340));
        frame->CreateStatusBar(2);
        canvas = new photo::ImageCanvas(frame, doc.model, true);
        doc.canvas = canvas;
        frame->Show();
        frame->SetClientSize(400, 300);
        Pump();
    }
    void TearDown() override {
        canvas = nullptr;
        if (frame) frame->Destroy();
        Pump();
    }
    // Runs queued events until the view is idle (no timing: a bounded number of passes).
    void Pump() {
        for (int i = 0; i < 200000; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
            if (!canvas || !canvas->IsBusy()) {
                if (i > 3) break;
            } else {
                wxMilliSleep(1);
            }
        }
    }
    std::string Pane(int i) { return frame->GetStatusBar()->GetStatusText(i).utf8_string(); }

    ScratchDir dir;
    RecordingNotifierScope notes;
    std::filesystem::path path;
    photo::ImageViewerDocument doc;
    wxFrame* frame = nullptr;
    photo::ImageCanvas* canvas = nullptr;
};

TEST_F(ImageViewTest, ZoomFitAndStatusBar) {
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), 1.0);  // fitting magnifies by whole steps only
    EXPECT_EQ(Pane(0), "100.00% (1/1)");
    EXPECT_EQ(Pane(1).rfind("300 x 200", 0), 0u) << Pane(1);
    unsigned char rgb[3];
    // The picture is centred: its corner sits at the margins.
    const wxSize c = canvas->GetClientSize();
    const int mx = (c.x - 300) / 2, my = (c.y - 200) / 2;
    ASSERT_TRUE(canvas->ClientPixel(mx + 1, my + 1, rgb));
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_FALSE(canvas->ClientPixel(0, 0, rgb) && mx > 0);

    EXPECT_TRUE(canvas->RunCommand(photo::kCmdZoomIn));
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), 2.0);
    EXPECT_EQ(Pane(0), "200.00% (1/1)");
    EXPECT_TRUE(canvas->RunCommand(photo::kCmdZoomOut));
    EXPECT_TRUE(canvas->RunCommand(photo::kCmdZoomOut));
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), 0.5);
    canvas->Refresh();
    canvas->Update();
    EXPECT_TRUE(canvas->RunCommand(photo::kCmdZoomFit));
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), 1.0);

    // Ctrl+wheel far out and far in: the scale stays positive and bounded.
    for (int notches : {-400, 400}) {
        wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
        wheel.SetControlDown(true);
        wheel.m_wheelRotation = notches * 120;
        wheel.m_wheelDelta = 120;
        wheel.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(wheel);
        EXPECT_GT(canvas->Zoom().Scale(), 0.0);
        canvas->Update();
    }
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), photo::ZoomState::kMaxScale);
}

TEST_F(ImageViewTest, BackgroundCommandsUndoAndRedo) {
    EXPECT_FALSE(canvas->IsEnabled(photo::kCmdSave));
    EXPECT_FALSE(canvas->IsEnabled(photo::kCmdUndo));
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdRotateRight));
    EXPECT_TRUE(canvas->IsBusy());
    EXPECT_FALSE(canvas->RunCommand(photo::kCmdRotateRight));  // one at a time
    Pump();
    ASSERT_FALSE(canvas->IsBusy());
    EXPECT_EQ(Pane(1).rfind("200 x 300", 0), 0u) << Pane(1);
    EXPECT_TRUE(canvas->IsEnabled(photo::kCmdSave));
    EXPECT_TRUE(doc.model->IsModified());

    ASSERT_TRUE(canvas->RunCommand(photo::kCmdFlipHorizontal));
    Pump();
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdUndo));
    Pump();
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdUndo));
    Pump();
    EXPECT_EQ(Pane(1).rfind("300 x 200", 0), 0u) << Pane(1);
    EXPECT_FALSE(doc.model->IsModified());
    EXPECT_FALSE(canvas->IsEnabled(photo::kCmdSave));
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdRedo));
    Pump();
    EXPECT_EQ(Pane(1).rfind("200 x 300", 0), 0u) << Pane(1);

    // Saved in the background; the file on disk is then the turned picture.
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdSave));
    Pump();
    EXPECT_FALSE(doc.model->IsModified());
    photo::ImageDocumentModel check;
    ASSERT_TRUE(check.Open(path, img::kTypePng));
    EXPECT_EQ(check.Image().GetWidth(), 200);
    EXPECT_EQ(check.Image().GetHeight(), 300);
    EXPECT_TRUE(notes.shown.empty());
}

TEST_F(ImageViewTest, UnsavedChangesAskBeforeOpeningOrClosing) {
    const auto other = dir / "q.png";
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "50x40", "xc:green", other.string()}));
    int asked = 0;
    int answer = wxCANCEL;
    canvas->SetQuestion([&](const wxString& text) {
        ++asked;
        EXPECT_NE(text.Find(wxString::FromUTF8(path.string())), wxNOT_FOUND);
        return answer;
    });
    // Not modified: no question.
    ASSERT_TRUE(doc.Reopen(path));
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdFlipVertical));
    Pump();

    // Cancel keeps the modified picture, for an open and for closing the window.
    EXPECT_FALSE(doc.Reopen(other));
    EXPECT_EQ(doc.model->Path(), path);
    EXPECT_TRUE(doc.model->IsModified());
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, frame->GetId());
    close.SetEventObject(frame);
    close.SetCanVeto(true);
    frame->ProcessWindowEvent(close);
    EXPECT_TRUE(close.GetVeto());
    EXPECT_EQ(asked, 2);

    // Yes saves first, then opens.
    answer = wxYES;
    ASSERT_TRUE(doc.Reopen(other));
    EXPECT_EQ(doc.model->Path(), other);
    EXPECT_FALSE(doc.model->IsModified());
    photo::ImageDocumentModel saved;
    ASSERT_TRUE(saved.Open(path, img::kTypePng));
    uint32_t corner = 0;
    saved.Image().GetPixelColor(0, 199, corner);  // the red block went to the bottom
    EXPECT_GT(corner & 0xFF, 0xC0u);  // red, give or take the writer's rounding
    EXPECT_LT((corner >> 8) & 0xFF, 0x40u);
    Pump();
}

// A host frame that owns its document and view as members, as the program's child frames do:
// its members go before its child windows.
struct HostFrame : wxFrame {
    HostFrame(const orv::app::ViewerKindEntry& entry, const std::filesystem::path& file)
        : wxFrame(nullptr, wxID_ANY, "host", wxDefaultPosition, wxSize(300, 200)) {
        doc = entry.makeDocument();
        ok = doc->Open(file);
        if (ok) view = entry.makeView(*doc, this);
    }
    std::unique_ptr<orv::app::ViewerDocument> doc;
    std::unique_ptr<orv::app::ViewerView> view;
    bool ok = false;
};

TEST_F(ImageViewTest, RegisteredKindSurvivesClosingDuringACommand) {
    orv::app::ViewerRegistry registry;
    img::ImagingSettings settings;
    settings.undoLevel = 5;
    photo::RegisterImageViewer(registry, {[settings] { return settings; }, [] { return false; }});
    const auto& entry = registry[orv::app::ViewerKind::Image];
    auto* host = new HostFrame(entry, path);
    ASSERT_TRUE(host->ok);
    auto* image = dynamic_cast<photo::ImageViewerDocument*>(host->doc.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->model->History().Limit(), 5);
    ASSERT_TRUE(image->canvas);
    EXPECT_FALSE(image->canvas->Zoom().FitMode());
    host->Show();
    ASSERT_TRUE(image->canvas->RunCommand(photo::kCmdRotateLeft));
    host->Destroy();  // the document goes first, the view after; the command is still running
    Pump();
    EXPECT_FALSE(HostFrameStillListed(host));
    // A file that cannot be read gives no document.
    WriteFile(dir / "bad.png", "not a picture");
    auto* bad = new HostFrame(entry, dir / "bad.png");
    EXPECT_FALSE(bad->ok);
    bad->Destroy();
    Pump();
}

}  // namespace
