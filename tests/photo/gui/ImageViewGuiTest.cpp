// The picture view in a real frame: zoom, fit, status texts in the frame's status bar, commands
// run in the background and their undo and redo.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/mdi.h>

#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/xrc/xmlres.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/init.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "imaging/LoadDispatch.h"
#include "imaging/formats/JpegFile.h"
#include "photo/gui/ImageView.h"
#include "app/core/CommandIds.h"
#include "archives/ZipEntryUpdate.h"
#include "app/core/DocumentServices.h"
#include "app/core/Viewers.h"
#include "photo/gui/ImageViewer.h"
#include "app/core/FrameBars.h"
#include "photo/CropTool.h"
#include "photo/gui/PictureTools.h"
#include "photo/ColorAdjustments.h"
#include "photo/ScreenPicture.h"
#include "photo/gui/PicturePrintout.h"
#include "platform/profile/Profile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestSupport.h"
#include "ui/SmallDialogs.h"
#include "common/Process.h"
#include "common/gui/ShownText.h"
#include "common/gui/WxNotifier.h"
#include "common/TempFolder.h"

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

// A metafile zoomed in is drawn again from the file at the scale shown: a thin line stays one
// or two screen pixels wide at 400 % (the pixels made at the open would show it four wide),
// until the picture is edited, from when on the view shows the edited pixels.
TEST_F(ImageViewTest, AZoomedInMetafileStaysSharpUntilEdited) {
    const std::filesystem::path wmf = dir / "line.wmf";
    WriteFile(wmf, PlaceableMetafile(1000, 1000, {{0x0214, 0, 500}, {0x0213, 1000, 500}}));  // 96 x 96
    doc.model->screenWidth = 800, doc.model->screenHeight = 600;
    ASSERT_TRUE(doc.Open(wmf));
    Pump();
    ASSERT_EQ(doc.model->PictureWidth(), 96);
    // The dark pixels of the client area's middle row.
    auto darkInMiddleRow = [&] {
        canvas->Refresh();
        canvas->Update();
        const wxSize c = canvas->GetClientSize();
        int dark = 0;
        unsigned char rgb[3];
        for (int x = 0; x < c.x; ++x)
            if (canvas->ClientPixel(x, c.y / 2, rgb) && rgb[0] < 128 && rgb[1] < 128 && rgb[2] < 128) ++dark;
        return dark;
    };
    canvas->ZoomTo(4.0);
    Pump();
    const int sharp = darkInMiddleRow();
    EXPECT_TRUE(canvas->ShowsRedrawnDrawing());
    EXPECT_GE(sharp, 1);
    EXPECT_LE(sharp, 2);
    // Scrolled (another part drawn) and through the zoom command: still thin.
    canvas->Scroll(1, 1);
    EXPECT_LE(darkInMiddleRow(), 2);
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdZoomIn));
    Pump();
    EXPECT_TRUE(canvas->ShowsRedrawnDrawing());
    EXPECT_LE(darkInMiddleRow(), 2);

    ASSERT_TRUE(canvas->RunCommand(photo::kCmdFlipHorizontal));
    Pump();
    const int edited = darkInMiddleRow();
    EXPECT_FALSE(canvas->ShowsRedrawnDrawing());
    EXPECT_GE(edited, 4);
}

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

// A picture whose name is not UTF-8: the save question names it, as the user reads it.
TEST_F(ImageViewTest, TheSaveQuestionNamesAFileWhoseNameIsNotUtf8) {
    const auto latin = dir / "caf\xe9.png";
    std::filesystem::copy_file(path, latin);
    ASSERT_TRUE(doc.Reopen(latin));
    Pump();
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdFlipVertical));
    Pump();
    wxString asked;
    canvas->SetQuestion([&](const wxString& text) {
        asked = text;
        return wxNO;
    });
    EXPECT_TRUE(doc.Reopen(path));
    EXPECT_NE(asked.Find(orv::gui::ShownFileName(latin)), wxNOT_FOUND) << asked.utf8_string();
    EXPECT_NE(asked.utf8_string().find("caf"), std::string::npos) << asked.utf8_string();
}

// In a document window (a tab), a change of the picture shows the change mark in the tab, as the
// text windows' tabs do, and saving takes it away.
TEST_F(ImageViewTest, ThePictureTabMarksAChange) {
    auto* parent = new wxMDIParentFrame(nullptr, wxID_ANY, "Orvella", wxDefaultPosition, wxSize(600, 500));
    parent->Show();
    auto* child = new wxMDIChildFrame(parent, wxID_ANY, orv::gui::ShownFileName(path));
    auto* tabCanvas = new photo::ImageCanvas(child, doc.model, true);
    child->Show();
    const auto idle = [] {
        for (int i = 0; i < 20; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
            wxTheApp->ProcessIdle();
            wxMilliSleep(5);
        }
    };
    idle();
    EXPECT_EQ(child->GetTitle(), "p.png");
    ASSERT_TRUE(tabCanvas->RunCommand(photo::kCmdFlipVertical));
    Pump();
    idle();
    EXPECT_TRUE(doc.model->IsModified());
    EXPECT_EQ(child->GetTitle(), "p.png *");
    ASSERT_TRUE(tabCanvas->RunCommand(photo::kCmdSave));
    Pump();
    idle();
    EXPECT_EQ(child->GetTitle(), "p.png");
    parent->Destroy();
    idle();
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
    EXPECT_GT(corner & 0xFF, 0xC0u);              // red, give or take the writer's rounding
    EXPECT_LT((corner >> 8) & 0xFF, 0x40u);

    // The main frame closes windows through the document (Close All, the window limit, the
    // program's end): it must see the changes and save them without a second question.
    orv::app::ViewerDocument& asViewer = doc;
    EXPECT_FALSE(asViewer.IsModified());
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdFlipVertical));
    Pump();
    EXPECT_TRUE(asViewer.IsModified());
    asked = 0;
    ASSERT_TRUE(asViewer.Save());
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(asViewer.IsModified());
    photo::ImageDocumentModel flipped;
    ASSERT_TRUE(flipped.Open(other, img::kTypePng));
    EXPECT_EQ(flipped.Image().GetWidth(), 50);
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

// A picture not read within a moment (a stand-in for the picture helper that takes its time)
// opens its window at once, which says "Opening..."; what the helper answers then comes to the
// window: its own failure is said in its own words and the window goes. Stopped (Esc), the
// window goes and nothing is said.
TEST_F(ImageViewTest, APictureReadLongerThanAMomentOpensItsWindowFirst) {
    const std::filesystem::path helperDir = dir / "helper";
    std::filesystem::create_directories(helperDir);
    WriteFile(helperDir / "orv-picture-loader", "#!/bin/sh\nsleep 2\nprintf 'no answer of any kind'\n");
    ::chmod((helperDir / "orv-picture-loader").c_str(), 0755);
    orv::test::ScopedEnv programDir("ORVELLA_PROGRAM_DIR", helperDir.string());
    WriteFile(dir / "drawing.pct", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>\n");
    orv::app::ViewerRegistry registry;
    photo::RegisterImageViewer(registry, {});
    const auto& entry = registry[orv::app::ViewerKind::Image];
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "the helper's answer");
        notes.shown.clear();
        auto* host = new HostFrame(entry, dir / "drawing.pct");
        ASSERT_TRUE(host->ok);
        auto* image = dynamic_cast<photo::ImageViewerDocument*>(host->doc.get());
        ASSERT_TRUE(image && image->canvas);
        EXPECT_TRUE(image->Opening());
        EXPECT_TRUE(image->canvas->ShowsOpening());
        host->Show();
        if (stopped) image->StopOpening(true);
        for (int i = 0; i < 3000 && HostFrameStillListed(host); ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
        EXPECT_FALSE(HostFrameStillListed(host));
        EXPECT_EQ(notes.shown, stopped
                                   ? std::vector<std::string>{}
                                   : std::vector<std::string>{img::LoadFailureText(img::DecodeResult::HelperGarbled)});
    }
}

// A Photo CD picture opened in the picture viewer kind asks its size first (the program's own
// chooser, set where the document is made): each answer reads the listed size or, for the
// sizes this reader has not, Base; Cancel opens nothing and says nothing.
TEST_F(ImageViewTest, PhotoCdAsksItsSizeBeforeItIsRead) {
    const std::filesystem::path source = dir / "pcd.ppm", pcd = dir / "a.pcd";
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "768x512", "gradient:red-blue", source.string()}));
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", source.string(), "PCD:" + pcd.string()}));
    orv::app::ViewerRegistry registry;
    photo::RegisterImageViewer(registry);
    const auto& entry = registry[orv::app::ViewerKind::Image];
    using orv::ui::CPhotoCdSizeDlg;
    auto pick = [](int index) {
        return [index](CPhotoCdSizeDlg& dlg) {
            if (index >= 0) XRCCTRL(dlg, "IDC_SIZE", wxChoice)->SetSelection(index);
            orv::test::ClickButton(dlg, wxID_OK);
        };
    };
    const struct {
        const char* what;
        std::function<void(CPhotoCdSizeDlg&)> answer;
        bool opened;
        int width, height;
    } rows[] = {
        {"confirmed at once (512 x 768): Base", pick(-1), true, 768, 512},
        {"64 x 96: Base/16", pick(0), true, 192, 128},
        {"128 x 192: Base/16", pick(1), true, 192, 128},
        {"256 x 384: Base/4", pick(2), true, 384, 256},
        {"1024 x 1536: Base", pick(4), true, 768, 512},
        {"4096 x 6144: Base", pick(6), true, 768, 512},
        {"Cancel", [](CPhotoCdSizeDlg& dlg) { orv::test::ClickButton(dlg, wxID_CANCEL); }, false, 0, 0},
    };
    for (const auto& row : rows) {
        orv::test::RecordingNotifierScope notices;
        auto doc = entry.makeDocument();
        doc->typeCode = img::kTypePhotoCd;
        auto* image = dynamic_cast<photo::ImageViewerDocument*>(doc.get());
        ASSERT_NE(image, nullptr);
        wxString preset;
        orv::test::AnswerModal<CPhotoCdSizeDlg> answer({[&](CPhotoCdSizeDlg& dlg) {
            preset = XRCCTRL(dlg, "IDC_SIZE", wxChoice)->GetStringSelection();
            row.answer(dlg);
        }});
        EXPECT_EQ(doc->Open(pcd), row.opened) << row.what;
        EXPECT_EQ(answer.StepsRun(), 1u) << row.what;
        EXPECT_EQ(preset, " 512 x 768") << row.what;
        EXPECT_EQ(doc->openCancelled, !row.opened) << row.what;
        EXPECT_TRUE(notices.shown.empty()) << row.what;
        if (row.opened) {
            EXPECT_EQ(image->model->PictureWidth(), row.width) << row.what;
            EXPECT_EQ(image->model->PictureHeight(), row.height) << row.what;
        } else {
            EXPECT_FALSE(image->model->HasPicture()) << row.what;
        }
    }
    // A truncated Photo CD, answered OK: the load fails with its reason, not as a cancel.
    const std::string bytes = orv::test::ReadFile(pcd);
    WriteFile(dir / "cut.pcd", bytes.substr(0, 0x4000));
    orv::test::RecordingNotifierScope notices;
    auto doc = entry.makeDocument();
    doc->typeCode = img::kTypePhotoCd;
    orv::test::AnswerModal<CPhotoCdSizeDlg> answer({pick(-1)});
    EXPECT_FALSE(doc->Open(dir / "cut.pcd"));
    EXPECT_FALSE(doc->openCancelled);
    EXPECT_EQ(notices.shown.size(), 1u);
}

// Runs queued events until `done` answers true; bounded (about ten seconds), no clock read.
template <typename Pred>
bool PumpUntil(Pred done) {
    for (int i = 0; i < 10000; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        if (done()) return true;
        wxMilliSleep(1);
    }
    return done();
}

// Holds the background decode of the full picture until released.
struct HeldDecoder {
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    std::atomic<bool> cancelled{false};
    photo::ImageDocumentModel::FullDecoder Make() {
        return [this](const std::filesystem::path& p, const std::atomic<bool>& keepGoing) -> img::PackedDib {
            std::unique_lock<std::mutex> lock(mutex);
            for (int i = 0; i < 2000 && !released && keepGoing; ++i) cv.wait_for(lock, std::chrono::milliseconds(10));
            if (!keepGoing) {
                cancelled = true;
                return {};
            }
            return img::ReadJpegFile(p);
        };
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        cv.notify_all();
    }
};

// A 1600 x 1200 JPEG shown in a 400 x 300 view: a one-pixel checkerboard (grey when reduced)
// under a red block in the top-left quarter.
class LargePictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "convert missing";
        path = dir / "big.jpg";
        ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "1600x1200", "pattern:gray50", "-fill", "red", "-draw",
                                    "rectangle 0,0 799,599", "-quality", "95", path.string()}));
        doc = std::make_unique<photo::ImageViewerDocument>();
        doc->viewWidth = 400;
        doc->viewHeight = 300;
    }
    void Show() {
        frame = new wxFrame(nullptr, wxID_ANY, "large", wxDefaultPosition, wxSize(420, 340));
        frame->CreateStatusBar(2);
        canvas = new photo::ImageCanvas(frame, doc->model, true);
        doc->canvas = canvas;
        frame->Show();
        frame->SetClientSize(400, 300);
        int passes = 0;
        PumpUntil([&] { return ++passes > 20; });
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        doc.reset();
        PumpUntil([] { return true; });
    }
    std::string Pane(int i) { return frame->GetStatusBar()->GetStatusText(i).utf8_string(); }
    // Opens and shows the picture with its full decode held, and asks for 100 %.
    void OpenAtFullSizeWhileHeld(HeldDecoder& held) {
        doc->model->SetFullDecoder(held.Make());
        ASSERT_TRUE(doc->Open(path));
        Show();
        ASSERT_TRUE(canvas->RunCommand(photo::kCmdZoom100));
    }
    // The green channel at a client position.
    int Green(int x, int y) {
        unsigned char rgb[3] = {};
        EXPECT_TRUE(canvas->ClientPixel(x, y, rgb)) << x << "," << y;
        return rgb[1];
    }

    ScratchDir dir;
    RecordingNotifierScope notes;
    std::filesystem::path path;
    std::unique_ptr<photo::ImageViewerDocument> doc;
    wxFrame* frame = nullptr;
    photo::ImageCanvas* canvas = nullptr;
};

TEST_F(LargePictureTest, ReducedPictureShowsAtOnceAndZoomTakesTheFullOne) {
    ASSERT_TRUE(doc->Open(path));
    ASSERT_TRUE(doc->model->IsReduced());
    Show();
    EXPECT_TRUE(canvas->ShowsReducedPicture());
    // Status and zoom speak of the picture itself, not of the reduced pixels.
    EXPECT_EQ(Pane(1).rfind("1600 x 1200", 0), 0u) << Pane(1);
    EXPECT_LE(canvas->Zoom().Scale(), 0.25);
    const wxSize c = canvas->GetClientSize();
    const int cx = c.x * 3 / 4, cy = c.y * 3 / 4;  // inside the checkerboard
    EXPECT_NEAR(Green(cx, cy), 128, 40);

    // Once the reduced picture is drawn the full one is decoded in the background; at a fitted
    // scale the view keeps drawing the reduced pixels (nothing to gain from the full ones there).
    ASSERT_TRUE(PumpUntil([&] { return !doc->model->IsReduced(); }));
    EXPECT_TRUE(canvas->ShowsReducedPicture());

    // 100 %: drawn from the full picture, whose neighbouring checkerboard pixels differ.
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdZoom100));
    ASSERT_TRUE(PumpUntil([&] { return !canvas->WaitsForFullPicture(); }));
    EXPECT_FALSE(canvas->ShowsReducedPicture());
    EXPECT_EQ(Pane(0), "100.00% (1/1)");
    EXPECT_GT(std::abs(Green(cx, cy) - Green(cx + 1, cy)), 120);
    canvas->Refresh();
    canvas->Update();
    EXPECT_TRUE(notes.shown.empty());
}

// A zoom beyond the reduced pixels before the full picture has arrived waits for it; a command
// waits for it too, with the wait cursor at once and the wait message soon after.
TEST_F(LargePictureTest, ZoomAndCommandsWaitForTheFullPicture) {
    HeldDecoder held;
    ASSERT_NO_FATAL_FAILURE(OpenAtFullSizeWhileHeld(held));
    EXPECT_TRUE(canvas->WaitsForFullPicture());
    EXPECT_TRUE(canvas->ShowsReducedPicture());  // enlarged meanwhile
    frame->Raise();
    canvas->SetFocus();
    const bool focused = PumpUntil([&] { return wxWindow::FindFocus() == canvas; });
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdRotateRight));
    EXPECT_TRUE(canvas->IsBusy());
    EXPECT_TRUE(PumpUntil([&] { return canvas->ShowsWaitMessage(); })) << "no wait message";
    held.Release();
    ASSERT_TRUE(PumpUntil([&] { return !canvas->IsBusy(); }));
    EXPECT_FALSE(canvas->ShowsWaitMessage());
    // The keys typed next still go to the view. Other test programs share this display and a
    // window they map can take the display's focus away from this program as a whole; that
    // leaves no focused window here and says nothing about the view.
    if (focused) {
        wxWindow* now = wxWindow::FindFocus();
        if (now != nullptr || frame->IsActive()) EXPECT_EQ(now, canvas);
    }
    EXPECT_FALSE(canvas->ShowsReducedPicture());
    EXPECT_FALSE(canvas->WaitsForFullPicture());
    EXPECT_EQ(Pane(1).rfind("1200 x 1600", 0), 0u) << Pane(1);
    EXPECT_EQ(doc->model->Image().GetWidth(), 1200);
    EXPECT_TRUE(notes.shown.empty());
}

// Closing the window and its document while the full decode runs stops the decode.
TEST_F(LargePictureTest, ClosingDuringTheFullDecode) {
    HeldDecoder held;
    ASSERT_NO_FATAL_FAILURE(OpenAtFullSizeWhileHeld(held));
    frame->Destroy();
    frame = nullptr;
    canvas = nullptr;
    doc.reset();  // the last owner of the document goes with the window
    PumpUntil([] { return true; });
    EXPECT_TRUE(held.cancelled);
}

// "+" is Shift+= on a US keyboard: the key event carries '=' (or '+') with Shift down.
TEST_F(ImageViewTest, PlusKeyZoomsIn) {
    const wxAcceleratorTable* table = canvas->GetAcceleratorTable();
    ASSERT_NE(table, nullptr);
    struct Key {
        int code;
        bool shift;
    } keys[] = {{'=', true}, {'+', true}, {'+', false}, {'=', false}, {WXK_NUMPAD_ADD, false}};
    for (const Key& k : keys) {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = k.code;
        e.m_shiftDown = k.shift;
        EXPECT_EQ(table->GetCommand(e), int(photo::kCmdZoomIn)) << k.code << (k.shift ? " with Shift" : "");
    }

    // The real key, where this display gives the view the keyboard focus. The display is shared
    // with other tests' windows, which may take the focus in between: the key is sent again then.
    const double before = canvas->Zoom().Scale();
    bool zoomed = false, focused = false;
    for (int attempt = 0; attempt < 3 && !zoomed; ++attempt) {
        frame->Raise();
        canvas->SetFocus();
        PumpUntil([&] { return wxWindow::FindFocus() == canvas; });
        if (wxWindow::FindFocus() != canvas) continue;
        focused = true;
        wxUIActionSimulator sim;
        sim.Char('=', wxMOD_SHIFT);
        zoomed = PumpUntil([&] { return canvas->Zoom().Scale() != before; });
        if (!zoomed && wxWindow::FindFocus() == canvas) break;  // the view had the key and did nothing
    }
    if (!focused) ORV_SKIP_MISSING() << "no keyboard focus on this display";
    if (!zoomed && wxWindow::FindFocus() != canvas) ORV_SKIP_MISSING() << "the simulated key went to another window";
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), 2.0);
}

// A failed open or reload tells the user why through the Notifier; a failed reload keeps the
// picture shown.
TEST_F(ImageViewTest, FailedLoadsSayWhy) {
    // A JPEG cut in its pixel data.
    auto jpeg = dir / "cut.jpg";
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "300x200", "plasma:", "-quality", "90", jpeg.string()}));
    const std::string whole = ReadFile(jpeg);
    WriteFile(jpeg, whole.substr(0, whole.size() / 2));
    // A BMP whose header claims 30000 x 30000 pixels.
    std::string bmp(54, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + size_t(i)] = char(v >> (8 * i));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    put32(10, 54);
    put32(14, 40);
    put32(18, 30000);
    put32(22, 30000);
    bmp[26] = 1, bmp[28] = 24;
    WriteFile(dir / "huge.bmp", bmp);
    // A metafile cut in its records, and an empty file under a metafile's name: damaged files,
    // not kinds the program cannot read.
    const std::string wmf = PlaceableMetafile(100, 96, {{0x02FC, 0, 0x00FF, 0, 0}, {0x041B, 50, 50, 0, 0}});
    WriteFile(dir / "cut.wmf", wmf.substr(0, wmf.size() - 10));
    WriteFile(dir / "empty.wmf", "");
    // A PNG that lost only its last byte (every pixel is there), and a progressive JPEG whose
    // scans lost bytes (libjpeg makes up the blocks it cannot decode).
    const std::string png = ReadFile(path);
    WriteFile(dir / "no-last-byte.png", png.substr(0, png.size() - 1));
    // The bytes go where libjpeg's own djpeg warns of them (exit status 2), a place it notices.
    auto progressive = dir / "progressive.jpg";
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-seed", "7", "-size", "300x200", "plasma:", "-interlace", "JPEG",
                                "-quality", "90", progressive.string()}));
    const std::string scans = ReadFile(progressive);
    int warned = 0;
    for (size_t percent = 30; percent <= 80 && warned != 2; percent += 5) {
        const size_t at = scans.size() * percent / 100;
        WriteFile(progressive, scans.substr(0, at) + scans.substr(at + 8));
        orv::RunProcessCapture({"/usr/bin/djpeg", "-outfile", "/dev/null", progressive.string()}, &warned);
    }
    ASSERT_EQ(warned, 2);
    // The JPEGs and the PNG open with the rows they hold and the notice; the others fail with
    // their reason.
    const struct {
        std::filesystem::path file;
        img::DecodeResult why;
        bool opens;
    } cases[] = {{jpeg, img::DecodeResult::Truncated, true},
                 {dir / "no-last-byte.png", img::DecodeResult::Truncated, true},
                 {progressive, img::DecodeResult::Damaged, true},
                 {dir / "huge.bmp", img::DecodeResult::TooLarge, false},
                 {dir / "cut.wmf", img::DecodeResult::Damaged, false},
                 {dir / "empty.wmf", img::DecodeResult::Damaged, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        photo::ImageViewerDocument other;
        notes.shown.clear();
        EXPECT_EQ(other.Open(c.file), c.opens);
        ASSERT_EQ(notes.shown.size(), 1u);
        EXPECT_EQ(notes.shown[0], c.opens ? img::PartialLoadText(c.why) : img::LoadFailureText(c.why));
        EXPECT_FALSE(notes.shown[0].empty());
    }

    // The view's own file cut short before its picture data: the reload fails on the pool, the
    // text comes on the UI thread, and the picture stays.
    WriteFile(path, png.substr(0, png.find("IDAT") + 8));
    notes.shown.clear();
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdReload));
    EXPECT_TRUE(canvas->IsBusy()) << "the reload runs on the pool";
    PumpUntil([&] { return !canvas->IsBusy(); });
    ASSERT_FALSE(canvas->IsBusy());
    ASSERT_EQ(notes.shown.size(), 1u);
    EXPECT_EQ(notes.shown[0], img::LoadFailureText(img::DecodeResult::Truncated));
    EXPECT_TRUE(doc.model->HasPicture());
}

// A picture that cannot be written says which file and why, through the Notifier, for Save, for
// Save As and for the save on closing; nothing is left behind and the picture stays changed.
TEST_F(ImageViewTest, AFailedSaveNamesTheFileAndTheReason) {
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdFlipVertical));
    Pump();
    // The picture's own name taken by a folder: the new file cannot take its place.
    std::filesystem::remove(path);
    std::filesystem::create_directories(path / "in the way");
    // A name longer than a file name may be.
    const auto tooLong = dir / (std::string(300, 'a') + ".png");
    const struct {
        const char* name;
        std::function<void()> save;
        std::filesystem::path file;
        std::string reason;
    } cases[] = {
        {"Save", [&] { ASSERT_TRUE(canvas->RunCommand(photo::kCmdSave)); }, path, std::strerror(EISDIR)},
        {"save on closing", [&] { EXPECT_FALSE(canvas->SaveNow()); }, path, std::strerror(EISDIR)},
        {"Save As",
         [&] {
             AnswerFileChoosers answer({tooLong});
             ASSERT_TRUE(canvas->RunCommand(photo::kCmdSaveAs));
             Pump();
             EXPECT_EQ(answer.Shown(), 1);
         },
         tooLong, std::strerror(ENAMETOOLONG)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notes.shown.clear();
        c.save();
        PumpUntil([&] { return !canvas->IsBusy(); });
        ASSERT_EQ(notes.shown.size(), 1u);
        EXPECT_EQ(notes.shown[0], c.file.string() + " cannot be saved:\n" + c.reason);
        EXPECT_TRUE(doc.model->IsModified());
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file is left";
}

// Services that write down each file handed to them, as "mail <file>", "publish <file> <folder>"
// and "zip <file> <entry> <archive>".
orv::app::DocumentServices RecordingServices(std::vector<std::string>& calls) {
    orv::app::DocumentServices services;
    services.mailFiles = [&calls](const std::vector<std::filesystem::path>& files) {
        for (const auto& f : files) calls.push_back("mail " + f.string());
        return true;
    };
    services.publish = [&calls](const std::filesystem::path& file, const std::string& folder) {
        calls.push_back("publish " + file.string() + " " + folder);
        return true;
    };
    services.updateZip = [&calls](const std::filesystem::path& file, const std::string& entry,
                                  const std::filesystem::path& archive, std::function<void(bool)>) {
        calls.push_back("zip " + file.string() + " " + entry + " " + archive.string());
        return true;
    };
    return services;
}

// Send via E-mail, Publish and Update ZIP of a changed picture whose type cannot be written:
// "Yes, save" writes a copy under the name chosen, and that copy is what goes.
TEST_F(ImageViewTest, FileCommandsSendTheCopySavedUnderANewName) {
    const auto ppm = dir / "p.ppm";
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "40x30", "xc:white", "-fill", "red", "-draw",
                                "rectangle 0,0 9,9", ppm.string()}));
    std::vector<std::string> calls;
    orv::app::DocumentServices services = RecordingServices(calls);
    const struct {
        int command;
        int openMode;
        std::string sent;  // the call, after the copy's path
    } cases[] = {
        {photo::kCmdSendMail, 0, ""},
        {photo::kCmdPublish, orv::app::kOpenFtpDownload, " FTP Neighborhood\\site\\pub\\"},
        // (into the archive beside the entry, under its name with the copy's extension)
        {photo::kCmdUpdateZip, orv::app::kOpenArchiveCopy, " pics/p.jpg " + (dir / "pack.zip").string()},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        orv::app::ViewerRegistry registry;
        photo::ImageViewerOptions options;
        options.services = services;
        photo::RegisterImageViewer(registry, options);
        auto* host = new HostFrame(registry[orv::app::ViewerKind::Image], ppm);
        ASSERT_TRUE(host->ok);
        auto* image = dynamic_cast<photo::ImageViewerDocument*>(host->doc.get());
        ASSERT_TRUE(image && image->canvas);
        image->openMode = c.openMode;
        image->displayPath = "pics/p.ppm";
        image->secondPath =
            c.command == photo::kCmdPublish ? std::filesystem::path("FTP Neighborhood\\site\\pub\\") : dir / "pack.zip";
        photo::ImageCanvas* view = image->canvas;
        host->Show();
        view->SetQuestion([](const wxString&) { return wxYES; });
        ASSERT_TRUE(view->RunCommand(photo::kCmdFlipVertical));
        ASSERT_TRUE(PumpUntil([&] { return !view->IsBusy(); }));
        const auto copy = dir / ("copy" + std::to_string(++n) + ".jpg");
        AnswerFileChoosers answer({copy});
        calls.clear();
        ASSERT_TRUE(view->RunCommand(c.command));
        PumpUntil([&] { return !view->IsBusy(); });
        EXPECT_EQ(answer.Shown(), 1);
        ASSERT_TRUE(std::filesystem::exists(copy));
        const std::string verb = c.command == photo::kCmdSendMail  ? "mail "
                                 : c.command == photo::kCmdPublish ? "publish "
                                                                   : "zip ";
        EXPECT_EQ(calls, std::vector<std::string>{verb + copy.string() + c.sent});
        photo::ImageDocumentModel sent;
        ASSERT_TRUE(sent.Open(copy, img::kTypeJpeg));
        uint32_t corner = 0;
        sent.Image().GetPixelColor(0, 29, corner);  // the red block went to the bottom
        EXPECT_GT(corner & 0xFF, 0xA0u);
        host->Destroy();
        Pump();
    }
}

// Update ZIP of a changed PPM (a type that cannot be written) into a real archive made by zip:
// the JPEG copy goes in beside the entry as pics/p.jpg and pics/p.ppm stays as it was. An entry
// pics/p.jpg already there is replaced only when the user answers Yes to the question.
TEST_F(ImageViewTest, UpdateZipPutsACopyOfAnotherTypeBesideItsEntry) {
    if (!orv::test::HaveTool("/usr/bin/zip") || !orv::test::HaveTool("/usr/bin/unzip"))
        ORV_SKIP_MISSING() << "zip and unzip are needed";
    struct AskingNotifier : orv::Notifier {
        std::vector<std::string> asked, shown;
        orv::NoticeAnswer answer = orv::NoticeAnswer::No;
        AskingNotifier() { orv::SetNotifier(this); }
        ~AskingNotifier() override { orv::SetNotifier(nullptr); }
        void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
        void AskAsync(orv::Question q, orv::AnswerCallback reply) override {
            asked.push_back(q.text);
            reply({answer, {}});
        }
    };
    const auto ppm = dir / "pack" / "pics" / "p.ppm";
    std::filesystem::create_directories(ppm.parent_path());
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "40x30", "xc:white", "-fill", "red", "-draw",
                                "rectangle 0,0 9,9", ppm.string()}));
    const std::string ppmBytes = orv::test::ReadFile(ppm);
    orv::test::WriteFile(dir / "pack" / "pics" / "p.jpg", "an older picture");
    const struct {
        const char* name;
        bool jpgThere;
        orv::NoticeAnswer answer;
        bool questioned, copyWritten;
    } cases[] = {
        {"no entry of the copy's name: added", false, orv::NoticeAnswer::No, false, true},
        {"an entry of that name, No: the archive as it was", true, orv::NoticeAnswer::No, true, false},
        {"an entry of that name, Yes: replaced by the copy", true, orv::NoticeAnswer::Yes, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto archive = dir / ("pack" + std::to_string(++n) + ".zip");
        ASSERT_TRUE(orv::test::Run({"/bin/sh", "-c",
                                    "cd '" + (dir / "pack").string() + "' && /usr/bin/zip -q '" + archive.string() +
                                        "' pics/p.ppm" + (c.jpgThere ? " pics/p.jpg" : "")}));
        const std::string before = orv::test::ReadFile(archive);
        AskingNotifier notes;
        notes.answer = c.answer;
        orv::app::DocumentServices services;
        std::vector<std::string> updates;
        services.updateZip = [&updates](const std::filesystem::path& file, const std::string& entry,
                                        const std::filesystem::path& zip, std::function<void(bool)> done) {
            updates.push_back(entry);
            const bool ok = orv::archives::UpdateZipEntry(file, entry, zip) == orv::archives::ZipUpdateResult::Updated;
            // As the program's service does: the outcome comes later, on the UI thread.
            wxTheApp->CallAfter([done, ok] {
                if (done) done(ok);
            });
            return true;
        };
        orv::app::ViewerRegistry registry;
        photo::ImageViewerOptions options;
        options.services = services;
        photo::RegisterImageViewer(registry, options);
        // The entry as the archive view extracts it, opened from there.
        const auto extracted = dir / ("extracted" + std::to_string(n) + ".ppm");
        std::filesystem::copy_file(ppm, extracted);
        auto* host = new HostFrame(registry[orv::app::ViewerKind::Image], extracted);
        ASSERT_TRUE(host->ok);
        auto* image = dynamic_cast<photo::ImageViewerDocument*>(host->doc.get());
        ASSERT_TRUE(image && image->canvas);
        image->openMode = orv::app::kOpenArchiveCopy;
        image->displayPath = "pics/p.ppm";
        image->secondPath = archive;
        photo::ImageCanvas* view = image->canvas;
        host->Show();
        view->SetQuestion([](const wxString&) { return wxYES; });
        ASSERT_TRUE(view->RunCommand(photo::kCmdFlipVertical));
        ASSERT_TRUE(PumpUntil([&] { return !view->IsBusy(); }));
        const auto copy = dir / ("copy" + std::to_string(n) + ".jpg");
        AnswerFileChoosers answer({copy});
        ASSERT_TRUE(view->RunCommand(photo::kCmdUpdateZip));
        PumpUntil([&] { return !view->IsBusy(); });
        Pump();
        // Written back, the changes are kept: nothing is left to save (no "*", no question).
        EXPECT_EQ(image->model->IsModified(), !c.copyWritten);
        host->Destroy();
        Pump();

        EXPECT_EQ(notes.asked.size(), c.questioned ? 1u : 0u);
        if (c.questioned && !notes.asked.empty()) {
            EXPECT_NE(notes.asked[0].find("pics/p.jpg"), std::string::npos) << notes.asked[0];
        }
        EXPECT_EQ(updates, c.copyWritten ? std::vector<std::string>{"pics/p.jpg"} : std::vector<std::string>{});
        if (!c.copyWritten) {
            EXPECT_EQ(orv::test::ReadFile(archive), before);
            continue;
        }
        const auto listing = orv::test::Run({"/usr/bin/unzip", "-l", archive.string()});
        ASSERT_TRUE(listing);
        EXPECT_NE(listing->find("pics/p.ppm"), std::string::npos) << *listing;
        EXPECT_NE(listing->find("pics/p.jpg"), std::string::npos) << *listing;
        // (Compared whole, shown by size: the bytes are a picture's.)
        const auto ppmNow = orv::test::Run({"/usr/bin/unzip", "-p", archive.string(), "pics/p.ppm"});
        ASSERT_TRUE(ppmNow);
        EXPECT_TRUE(*ppmNow == ppmBytes) << "pics/p.ppm is " << ppmNow->size() << " bytes, was " << ppmBytes.size();
        const auto jpeg = orv::test::Run({"/usr/bin/unzip", "-p", archive.string(), "pics/p.jpg"});
        ASSERT_TRUE(jpeg);
        const std::string written = orv::test::ReadFile(copy);
        EXPECT_TRUE(*jpeg == written) << "pics/p.jpg is " << jpeg->size() << " bytes, the copy " << written.size();
        EXPECT_EQ(jpeg->substr(0, 3), std::string("\xFF\xD8\xFF"));
    }
}

// The toolkit's own message boxes, answered as a user clicks their buttons: every visible one
// has its text noted and is answered with `response` (a GTK response such as GTK_RESPONSE_YES).
class MessageBoxUser : public wxTimer {
public:
    explicit MessageBoxUser(int response) : response_(response) { Start(50); }
    ~MessageBoxUser() override { Stop(); }
    std::vector<std::string> texts;

    void Notify() override {
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next) {
            auto* w = static_cast<GtkWidget*>(l->data);
            if (!GTK_IS_MESSAGE_DIALOG(w) || !gtk_widget_get_visible(w)) continue;
            // (Answered, it stays on the screen until its window is destroyed.)
            if (std::find(answered_.begin(), answered_.end(), w) != answered_.end()) continue;
            answered_.push_back(w);
            gchar* text = nullptr;
            gchar* secondary = nullptr;
            g_object_get(w, "text", &text, "secondary-text", &secondary, nullptr);
            texts.push_back(std::string(text ? text : "") + (secondary ? std::string("\n") + secondary : ""));
            g_free(text);
            g_free(secondary);
            gtk_dialog_response(GTK_DIALOG(w), response_);
        }
        g_list_free(all);
    }

private:
    int response_;
    std::vector<GtkWidget*> answered_;
};

// The same Update ZIP with the program's own notifier: the replace question, asked on the UI
// thread right after the save box, is a real message box, and the button clicked decides.
TEST_F(ImageViewTest, UpdateZipReplaceQuestionIsShownOnTheUiThreadAndAnswered) {
    if (!orv::test::HaveTool("/usr/bin/zip") || !orv::test::HaveTool("/usr/bin/unzip"))
        ORV_SKIP_MISSING() << "zip and unzip are needed";
    const auto ppm = dir / "pack" / "pics" / "p.ppm";
    std::filesystem::create_directories(ppm.parent_path());
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "40x30", "xc:white", "-fill", "red", "-draw",
                                "rectangle 0,0 9,9", ppm.string()}));
    orv::test::WriteFile(dir / "pack" / "pics" / "p.jpg", "an older picture");
    orv::WxNotifierInstallation realNotifier;
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        const auto archive = dir / (yes ? "yes.zip" : "no.zip");
        ASSERT_TRUE(orv::test::Run({"/bin/sh", "-c",
                                    "cd '" + (dir / "pack").string() + "' && /usr/bin/zip -q '" + archive.string() +
                                        "' pics/p.ppm pics/p.jpg"}));
        const std::string before = orv::test::ReadFile(archive);
        orv::app::DocumentServices services;
        services.updateZip = [](const std::filesystem::path& file, const std::string& entry,
                                const std::filesystem::path& zip, std::function<void(bool)> done) {
            return orv::archives::UpdateZipEntry(file, entry, zip) == orv::archives::ZipUpdateResult::Updated;
        };
        orv::app::ViewerRegistry registry;
        photo::ImageViewerOptions options;
        options.services = services;
        photo::RegisterImageViewer(registry, options);
        const auto extracted = dir / (yes ? "yes.ppm" : "no.ppm");
        std::filesystem::copy_file(ppm, extracted);
        auto* host = new HostFrame(registry[orv::app::ViewerKind::Image], extracted);
        ASSERT_TRUE(host->ok);
        auto* image = dynamic_cast<photo::ImageViewerDocument*>(host->doc.get());
        ASSERT_TRUE(image && image->canvas);
        image->openMode = orv::app::kOpenArchiveCopy;
        image->displayPath = "pics/p.ppm";
        image->secondPath = archive;
        photo::ImageCanvas* view = image->canvas;
        host->Show();
        view->SetQuestion([](const wxString&) { return wxYES; });
        ASSERT_TRUE(view->RunCommand(photo::kCmdFlipVertical));
        ASSERT_TRUE(PumpUntil([&] { return !view->IsBusy(); }));
        const auto copy = dir / (yes ? "yes.jpg" : "no.jpg");
        AnswerFileChoosers chooser({copy});
        MessageBoxUser user(yes ? GTK_RESPONSE_YES : GTK_RESPONSE_NO);
        ASSERT_TRUE(view->RunCommand(photo::kCmdUpdateZip));
        PumpUntil([&] { return !view->IsBusy(); });
        host->Destroy();
        Pump();

        // (The save box's note that the picture's own type cannot be written comes first.)
        const auto asked = std::count_if(user.texts.begin(), user.texts.end(), [](const std::string& t) {
            return t.find("already holds an entry named pics/p.jpg") != std::string::npos;
        });
        EXPECT_EQ(asked, 1) << "the question was shown once: " << testing::PrintToString(user.texts);
        if (!yes) {
            EXPECT_EQ(orv::test::ReadFile(archive), before);
            continue;
        }
        const auto jpeg = orv::test::Run({"/usr/bin/unzip", "-p", archive.string(), "pics/p.jpg"});
        ASSERT_TRUE(jpeg);
        const std::string written = orv::test::ReadFile(copy);
        EXPECT_TRUE(*jpeg == written) << "pics/p.jpg is " << jpeg->size() << " bytes, the copy " << written.size();
    }
}

// With "Notify file changes" on, a picture's window says when another program deletes or
// renames its file; with it off, it keeps quiet, as the other windows do. The option counts as it
// stands when the file changes, not as it stood when the picture opened.
TEST_F(ImageViewTest, APictureDeletedOrRenamedByAnotherProgramIsSaid) {
    const auto remove = [](const std::filesystem::path& p) { std::filesystem::remove(p); };
    const struct {
        const char* name;
        bool notifyAtOpen, notify;  // the option when the picture opens, and when its file changes
        std::function<void(const std::filesystem::path&)> change;
    } cases[] = {
        {"deleted", true, true, remove},
        {"renamed", true, true,
         [](const std::filesystem::path& p) { std::filesystem::rename(p, p.parent_path() / "elsewhere.png"); }},
        {"deleted, notices off", false, false, remove},
        {"deleted, notices turned on after the picture opened", false, true, remove},
        {"deleted, notices turned off after the picture opened", true, false, remove},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / "watched \xC3\xA9.png";
        std::filesystem::copy_file(path, file, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(dir / "elsewhere.png");
        orv::app::ViewerRegistry registry;
        photo::ImageViewerOptions options;
        auto notify = std::make_shared<bool>(c.notifyAtOpen);
        options.notifyChange = [notify] { return *notify; };
        photo::RegisterImageViewer(registry, options);
        auto* host = new HostFrame(registry[orv::app::ViewerKind::Image], file);
        ASSERT_TRUE(host->ok);
        host->Show();
        Pump();
        notes.shown.clear();
        *notify = c.notify;
        c.change(file);
        const std::string said = file.string() + "\n\nThis file has been deleted or renamed.";
        if (c.notify) {
            EXPECT_TRUE(PumpUntil([&] { return !notes.shown.empty(); }));
            EXPECT_EQ(notes.shown, std::vector<std::string>{said});
        } else {
            // The same change, watched by a window that notifies, is reported; this one stays quiet.
            orv::app::ViewerRegistry other;
            photo::ImageViewerOptions on;
            on.notifyChange = [] { return true; };
            photo::RegisterImageViewer(other, on);
            std::filesystem::copy_file(path, dir / "witness.png", std::filesystem::copy_options::overwrite_existing);
            auto* witness = new HostFrame(other[orv::app::ViewerKind::Image], dir / "witness.png");
            ASSERT_TRUE(witness->ok);
            std::filesystem::remove(dir / "witness.png");
            EXPECT_TRUE(PumpUntil([&] { return !notes.shown.empty(); }));
            EXPECT_EQ(notes.shown.size(), 1u);
            for (const std::string& s : notes.shown) EXPECT_EQ(s.find("watched"), std::string::npos) << s;
            witness->Destroy();
        }
        host->Destroy();
        Pump();
    }
}

// The chooser of a changed picture whose type cannot be written, as Save and the save on closing
// show it: it has a title, it proposes the name with the extension of the type its box is on
// (JPG), and the user is told that the picture's own format cannot be written.
TEST_F(ImageViewTest, SavingAPictureOfATypeWeCannotWriteSaysSoAndProposesAJpeg) {
    const auto ppm = dir / "pic.ppm";
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "40x30", "xc:white", "-fill", "red", "-draw",
                                "rectangle 0,0 9,9", ppm.string()}));
    const std::string before = orv::test::ReadFile(ppm);
    // What the chooser showed, before it is answered with the name it proposed.
    struct Seen : wxModalDialogHook {
        int shown = 0;
        std::string title, name;
        int filter = -1;
        std::filesystem::path folder;
        int Enter(wxDialog* dialog) override {
            auto* chooser = dynamic_cast<wxFileDialog*>(dialog);
            if (!chooser) return wxID_CANCEL;
            ++shown;
            const char* shown = gtk_window_get_title(GTK_WINDOW(chooser->GetHandle()));
            title = shown ? shown : "";
            // The name as the chooser's name box shows it.
            gchar* proposed = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser->GetHandle()));
            name = proposed ? proposed : "";
            g_free(proposed);
            filter = chooser->GetFilterIndex();
            chooser->SetPath(wxString::FromUTF8((folder / name).string()));
            for (int i = 0; i < 200 && chooser->GetPath().empty(); ++i) {
                wxYield();
                wxMilliSleep(10);
            }
            return wxID_OK;
        }
        void Exit(wxDialog*) override {}
    };
    const struct {
        const char* name;
        std::function<void(photo::ImageCanvas*)> save;
    } cases[] = {
        {"Save", [](photo::ImageCanvas* view) { ASSERT_TRUE(view->RunCommand(photo::kCmdSave)); }},
        {"save on closing", [](photo::ImageCanvas* view) { EXPECT_TRUE(view->SaveNow()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "pic.jpg");
        orv::app::ViewerRegistry registry;
        photo::RegisterImageViewer(registry, {});
        auto* host = new HostFrame(registry[orv::app::ViewerKind::Image], ppm);
        ASSERT_TRUE(host->ok);
        auto* image = dynamic_cast<photo::ImageViewerDocument*>(host->doc.get());
        ASSERT_TRUE(image && image->canvas);
        photo::ImageCanvas* view = image->canvas;
        host->Show();
        ASSERT_TRUE(view->RunCommand(photo::kCmdFlipVertical));
        ASSERT_TRUE(PumpUntil([&] { return !view->IsBusy(); }));
        notes.shown.clear();
        Seen seen;
        seen.folder = dir.Path();
        seen.Register();
        c.save(view);
        PumpUntil([&] { return !view->IsBusy(); });
        seen.Unregister();
        ASSERT_EQ(seen.shown, 1);
        EXPECT_EQ(seen.title, "Save As");
        EXPECT_EQ(seen.name, "pic.jpg");
        EXPECT_EQ(seen.filter, 3) << "the type box on JPG";
        ASSERT_EQ(notes.shown.size(), 1u);
        EXPECT_NE(notes.shown[0].find("pic.ppm"), std::string::npos) << notes.shown[0];
        EXPECT_NE(notes.shown[0].find("cannot be written"), std::string::npos) << notes.shown[0];
        photo::ImageDocumentModel saved;
        EXPECT_TRUE(saved.Open(dir / "pic.jpg", img::kTypeJpeg));
        EXPECT_EQ(orv::test::ReadFile(ppm), before) << "the picture's own file is left as it was";
        host->Destroy();
        Pump();
    }
}

// A copy saved beside an archive's extracted entry lands in the program's temporary folder: the
// save says the file goes at exit, that folder is not remembered, and the next picture's Save a
// Copy As proposes that picture's own folder.
TEST_F(ImageViewTest, AFolderRemovedAtExitIsNeitherRememberedNorProposed) {
    const std::filesystem::path temp = orv::ProgramTempFolder();
    ASSERT_FALSE(temp.empty());
    const auto extracted = temp / "open-entry" / "pic.ppm";
    std::filesystem::create_directories(extracted.parent_path());
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "40x30", "xc:white", extracted.string()}));
    const auto other = dir / "pictures" / "other.ppm";
    std::filesystem::create_directories(other.parent_path());
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "40x30", "xc:blue", other.string()}));
    plat::AppProfile().WriteString("save", "original folder", "");
    // Each chooser is answered with the name it proposed, in the folder it opened in.
    struct Proposed : wxModalDialogHook {
        std::vector<std::filesystem::path> folders;
        int Enter(wxDialog* dialog) override {
            auto* chooser = dynamic_cast<wxFileDialog*>(dialog);
            if (!chooser) return wxID_CANCEL;
            // The chooser takes its folder in a moment.
            gchar* folder = nullptr;
            for (int i = 0; i < 500 && !folder; ++i) {
                folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser->GetHandle()));
                if (folder) break;
                wxYield();
                wxMilliSleep(10);
            }
            gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser->GetHandle()));
            folders.push_back(folder ? folder : "");
            chooser->SetPath(wxString::FromUTF8((folders.back() / (name ? name : "")).string()));
            g_free(folder);
            g_free(name);
            for (int i = 0; i < 200 && chooser->GetPath().empty(); ++i) {
                wxYield();
                wxMilliSleep(10);
            }
            return wxID_OK;
        }
        void Exit(wxDialog*) override {}
    } proposed;
    orv::app::ViewerRegistry registry;
    photo::RegisterImageViewer(registry, {});
    for (const auto& picture : {extracted, other}) {
        SCOPED_TRACE(picture.string());
        auto* host = new HostFrame(registry[orv::app::ViewerKind::Image], picture);
        ASSERT_TRUE(host->ok);
        auto* image = dynamic_cast<photo::ImageViewerDocument*>(host->doc.get());
        ASSERT_TRUE(image && image->canvas);
        host->Show();
        notes.shown.clear();
        proposed.Register();
        ASSERT_TRUE(image->canvas->RunCommand(photo::kCmdSaveAs));
        PumpUntil([&] { return !image->canvas->IsBusy(); });
        Pump();
        proposed.Unregister();
        host->Destroy();
        Pump();
        if (picture == extracted) {
            ASSERT_TRUE(std::filesystem::exists(extracted.parent_path() / "pic.jpg"))
                << testing::PrintToString(proposed.folders) << testing::PrintToString(notes.shown);
            ASSERT_EQ(notes.shown.size(), 1u);
            EXPECT_NE(notes.shown[0].find("removed when the program ends"), std::string::npos) << notes.shown[0];
            EXPECT_EQ(plat::AppProfile().GetString("save", "original folder"), "");
        } else {
            EXPECT_TRUE(std::filesystem::exists(dir / "pictures" / "other.jpg"));
            EXPECT_TRUE(notes.shown.empty()) << testing::PrintToString(notes.shown);
            EXPECT_EQ(plat::AppProfile().GetString("save", "original folder"), (dir / "pictures").string());
        }
    }
    ASSERT_EQ(proposed.folders.size(), 2u);
    EXPECT_EQ(proposed.folders[0], extracted.parent_path()) << "the entry's own folder, for Update ZIP";
    EXPECT_EQ(proposed.folders[1], dir / "pictures") << "the picture's own folder";
    std::filesystem::remove_all(extracted.parent_path());
}

}  // namespace

namespace {

// The view's picture point (x, y) in client coordinates (fitted at 100 %, centred).
wxPoint ClientOf(photo::ImageCanvas* canvas, int x, int y) {
    int cx = 0, cy = 0;
    canvas->ImageToClientInPicture(x, y, cx, cy);
    return {cx, cy};
}

TEST_F(ImageViewTest, CropToolDragsAndCropsThroughTheDialog) {
    using namespace photo;
    plat::AppProfile().WriteInt("crop", "type", kCropFree);
    ASSERT_TRUE(canvas->RunCommand(kCmdCropTool));
    Pump();  // the dialog is on the screen before the tool hides it again
    EXPECT_EQ(canvas->Tool(), kToolCropMode);
    EXPECT_TRUE(canvas->IsChecked(kCmdCropTool));
    {
        // The context menu shows the tool checked; its update checks only items that take a
        // check mark (any other would be a toolkit assertion).
        wxMenu menu;
        canvas->FillContextMenu(menu);
        menu.UpdateUI(canvas);
        const wxMenuItem* crop = menu.FindItem(menu.FindItem("Crop Tool..."));
        ASSERT_NE(crop, nullptr);
        EXPECT_TRUE(crop->IsCheckable() && crop->IsChecked());
        const wxMenuItem* histogram = menu.FindItem(menu.FindItem("Histogram..."));
        ASSERT_NE(histogram, nullptr);
        EXPECT_TRUE(histogram->IsCheckable() && !histogram->IsChecked());
        const wxMenuItem* reload = menu.FindItem(menu.FindItem("Reload"));
        ASSERT_NE(reload, nullptr);
        EXPECT_FALSE(reload->IsCheckable());
    }
    CropDialog* dialog = CropDialog::Existing();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_FALSE(dialog->CropEnabled());

    // A drag from (100, 80) to (40, 20): the rectangle from its corners; Crop becomes enabled.
    // The last move is folded into the release, as a quick drag gives it: the band still ends
    // where the button came up.
    const wxPoint a = ClientOf(canvas, 100, 80), m = ClientOf(canvas, 70, 50), b = ClientOf(canvas, 40, 20);
    canvas->MouseDown(a.x, a.y, 0);
    canvas->MouseMove(m.x, m.y, 0);
    canvas->MouseUp(b.x, b.y, 0);
    CropToolData* data = ActiveCropData(PictureToolHolder());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ((img::Rect{data->x1, data->y1, data->x2, data->y2}), (img::Rect{40, 20, 100, 80}));
    EXPECT_TRUE(dialog->CropEnabled());
    canvas->Update();  // the outline paints without disturbing the tool's pause count
    EXPECT_EQ(PictureToolHolder().Active()->pausedCount, 0);

    // The 4 x 6 type holds the rectangle to it at once; arrow keys move it.
    dialog->ChooseType(kCrop4x6);
    EXPECT_EQ(data->y2 - data->y1, 40);
    EXPECT_TRUE(canvas->ToolKey(WXK_RIGHT, 0));
    EXPECT_EQ(data->x1, 41);

    dialog->PressCrop();
    Pump();
    EXPECT_EQ(doc.model->CurrentPage().GetWidth(), 60);
    EXPECT_EQ(doc.model->CurrentPage().GetHeight(), 40);
    EXPECT_EQ(canvas->Tool(), kToolNone);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_FALSE(dialog->CropEnabled());
    EXPECT_EQ(doc.model->History().UndoText(), "Resize");

    // Close halts without cropping; a second Crop Tool frees the tool and hides the dialog.
    ASSERT_TRUE(canvas->RunCommand(kCmdCropTool));
    const wxPoint c = ClientOf(canvas, 5, 5), d = ClientOf(canvas, 30, 30);
    canvas->MouseDown(c.x, c.y, 0);
    canvas->MouseMove(d.x, d.y, 0);
    canvas->CaptureLost();  // ends the drag as a release
    EXPECT_NE(ActiveCropData(PictureToolHolder()), nullptr);
    dialog->PressClose();
    EXPECT_EQ(canvas->Tool(), kToolNone);
    EXPECT_EQ(doc.model->CurrentPage().GetWidth(), 60);
    ASSERT_TRUE(canvas->RunCommand(kCmdCropTool));
    ASSERT_TRUE(canvas->RunCommand(kCmdCropTool));
    EXPECT_EQ(PictureToolHolder().Active(), nullptr);
    EXPECT_FALSE(dialog->IsShown());

    // The tool windows go when the main frame's picture toolbar leaves.
    ASSERT_TRUE(canvas->RunCommand(kCmdHistogram));
    ASSERT_TRUE(canvas->RunCommand(kCmdCropTool));
    orv::app::DestroyImageToolWindows();
    Pump();
    EXPECT_EQ(CropDialog::Existing(), nullptr);
    EXPECT_EQ(HistogramWindow::Existing(), nullptr);
    EXPECT_EQ(PictureToolHolder().Active(), nullptr);
    canvas->LeaveToolMode();
}

TEST_F(ImageViewTest, ZoomToolPickerAndWheel) {
    using namespace photo;
    ASSERT_TRUE(canvas->RunCommand(kCmdZoomTool));
    EXPECT_TRUE(canvas->IsChecked(kCmdZoomTool));
    const wxPoint p = ClientOf(canvas, 150, 100);
    canvas->MouseDown(p.x, p.y, 0);
    canvas->MouseUp(p.x, p.y, 0);
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), 2.0);
    canvas->MouseDown(p.x, p.y, kToolShift);  // Shift+click zooms out
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), 1.0);
    canvas->WheelTool(1, p);
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), 0.8);
    canvas->WheelTool(-1, p);
    EXPECT_NEAR(canvas->Zoom().Scale(), 0.96, 1e-9);
    canvas->WheelTool(10, p);  // ten notches at once: never zero or below
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), ZoomState::kMinScale);
    ASSERT_TRUE(canvas->RunCommand(kCmdZoomTool));  // off again: back to 100 %
    EXPECT_EQ(canvas->Tool(), kToolNone);
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), 1.0);

    ASSERT_TRUE(canvas->RunCommand(kCmdZoomFit));
    ASSERT_TRUE(canvas->RunCommand(kCmdPickerTool));
    const wxPoint red = ClientOf(canvas, 3, 3), white = ClientOf(canvas, 200, 150);
    canvas->MouseDown(white.x, white.y, 0);
    EXPECT_EQ(ImageCanvas::ForegroundColour(), 0xFFFFFFu);
    canvas->MouseDown(red.x, red.y, 0);
    EXPECT_EQ(ImageCanvas::ForegroundColour(), 0x0000FFu);
    canvas->MouseDown(1, 1, 0);  // the margin: nothing picked
    EXPECT_EQ(ImageCanvas::ForegroundColour(), 0x0000FFu);
}

TEST_F(ImageViewTest, HistogramWindowFollowsEditsWithoutMoving) {
    using namespace photo;
    ASSERT_TRUE(canvas->RunCommand(kCmdHistogram));
    HistogramWindow* window = HistogramWindow::Existing();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(window->GetClientSize(), wxSize(256 + 2, 100 + 2));  // the bars and the view's frame
    EXPECT_EQ(window->Following(), doc.model.get());
    EXPECT_DOUBLE_EQ(window->Counts().Value(2, 255), 300.0 * 200.0 - 400.0);  // white: green 255
    window->Move(30, 40);
    const wxPoint at = window->GetPosition();
    const int counts = window->Recounts();
    ASSERT_TRUE(canvas->RunCommand(kCmdNegative));
    Pump();
    EXPECT_GT(window->Recounts(), counts);
    EXPECT_DOUBLE_EQ(window->Counts().Value(2, 0), 300.0 * 200.0 - 400.0);  // white became black
    EXPECT_EQ(window->GetPosition(), at);
    window->Close();  // a close request is ignored
    Pump();
    EXPECT_NE(HistogramWindow::Existing(), nullptr);
    ASSERT_TRUE(canvas->RunCommand(kCmdHistogram));
    EXPECT_FALSE(window->IsShown());
    DestroyPictureToolWindows();
    Pump();
}

TEST_F(ImageViewTest, RedEyePickRebuildsOnlyItsRectangle) {
    using namespace photo;
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "300x200", "xc:#c8a080", "+antialias", "-fill", "#e01010",
                                "-draw", "circle 150,100 150,106", path.string()}));
    ASSERT_TRUE(canvas->RunCommand(kCmdReload));
    Pump();
    const int rebuilds = canvas->FullRebuilds();
    ASSERT_TRUE(canvas->RunCommand(kCmdRedEye));
    EXPECT_EQ(canvas->Pick(), kPickRedEye);
    const wxPoint eye = ClientOf(canvas, 150, 100);
    canvas->MouseDown(eye.x, eye.y, 0);
    EXPECT_EQ(canvas->Pick(), kPickNone);
    Pump();
    EXPECT_EQ(doc.model->History().UndoText(), "Red Eye");
    EXPECT_EQ(canvas->FullRebuilds(), rebuilds);
    EXPECT_EQ(canvas->LastRegionRebuild(), (img::Rect{144, 94, 157, 107}));
    // What the window shows equals the picture now, inside and around the eye.
    for (auto [x, y] : {std::pair{150, 100}, std::pair{144, 100}, std::pair{140, 90}}) {
        const wxPoint c = ClientOf(canvas, x, y);
        unsigned char rgb[3];
        ASSERT_TRUE(canvas->ClientPixel(c.x, c.y, rgb));
        uint32_t colour = 0;
        ASSERT_TRUE(doc.model->CurrentPage().GetPixelColor(x, y, colour));
        EXPECT_EQ((std::array<int, 3>{rgb[0], rgb[1], rgb[2]}),
                  (std::array<int, 3>{img::RedOf(colour), img::GreenOf(colour), img::BlueOf(colour)}));
    }
    unsigned char rgb[3];
    ASSERT_TRUE(canvas->ClientPixel(eye.x, eye.y, rgb));
    EXPECT_EQ(rgb[0], 0x10);
}

// Below 100 % the view shows the picture averaged down to the screen: a region change averages
// again only the blocks it meets, repaints only their screen area, and what the window shows
// equals a whole reduction of the changed picture.
TEST_F(ImageViewTest, RegionChangeBelowFullSizeRepaintsOnlyItsBlocks) {
    using namespace photo;
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "1200x800", "-seed", "4", "plasma:", "-depth", "8",
                                "-type", "TrueColor", "+antialias", "-fill", "#e01010", "-draw",
                                "circle 600,400 600,412", path.string()}));
    ASSERT_TRUE(canvas->RunCommand(kCmdReload));
    Pump();
    ASSERT_LT(canvas->Zoom().Scale(), 0.5);
    ASSERT_TRUE(canvas->ShowsReducedPicture());
    const int rebuilds = canvas->FullRebuilds();
    ASSERT_TRUE(canvas->RunCommand(kCmdRedEye));
    const wxPoint eye = ClientOf(canvas, 600, 400);
    canvas->MouseDown(eye.x, eye.y, 0);
    Pump();
    EXPECT_EQ(doc.model->History().UndoText(), "Red Eye");
    EXPECT_EQ(canvas->FullRebuilds(), rebuilds);
    const img::Rect changed = canvas->LastRegionRebuild();
    EXPECT_FALSE(changed.IsEmpty());
    EXPECT_LE(changed.Width(), 30);
    const wxRect repainted = canvas->LastRegionRepaint();
    EXPECT_TRUE(repainted.Contains(eye));
    EXPECT_LE(repainted.width, 30);  // not the whole picture (400 pixels wide on the screen)

    const int sw = canvas->Zoom().ScaledWidth(1200), sh = canvas->Zoom().ScaledHeight(800);
    ScreenPixels whole;
    ASSERT_TRUE(ReduceToScreen(doc.model->CurrentPage(), sw, sh, whole));
    const wxImage& shown = canvas->DisplayPixels();
    ASSERT_EQ(shown.GetWidth(), sw);
    ASSERT_EQ(shown.GetHeight(), sh);
    int differing = 0;
    for (size_t i = 0; i < size_t(sw) * sh * 3; ++i) differing += shown.GetData()[i] != whole.rgb.get()[i];
    EXPECT_EQ(differing, 0);
}

// A live adjustment below 100 % works on a copy at the screen's size: the document is untouched
// until the mode ends (here by a zoom), when the adjustment is rendered on the full picture.
TEST_F(ImageViewTest, ReducedPreviewRendersOnTheCopyAndKeepsOnTheFullPicture) {
    using namespace photo;
    EXPECT_FALSE(canvas->SetReducedPreview(true)) << "refused at 100 %";
    EXPECT_EQ(canvas->GetWorkImage(), &doc.model->CurrentPage());
    ASSERT_TRUE(canvas->RunCommand(kCmdZoomDivisorBase + 2));
    BrightnessContrast bc;
    ASSERT_TRUE(canvas->SetReducedPreview(true, [&] { bc.CommitOn(canvas->WorkDocument(), canvas->GetWorkImage()); }));
    img::CDibImage* work = canvas->GetWorkImage();
    ASSERT_NE(work, &doc.model->CurrentPage());
    EXPECT_EQ(work->GetWidth(), 150);
    EXPECT_EQ(work->GetHeight(), 100);
    EXPECT_TRUE(canvas->IsReducedPreview());
    IPreviewDocument* workDoc = canvas->WorkDocument();
    EXPECT_NE(workDoc, static_cast<IPreviewDocument*>(doc.model.get()));

    // The histogram window counts what is shown: the copy, and follows its previews.
    ASSERT_TRUE(canvas->RunCommand(kCmdHistogram));
    HistogramWindow* histogram = HistogramWindow::Existing();
    ASSERT_NE(histogram, nullptr);
    EXPECT_DOUBLE_EQ(histogram->Counts().Count(0, 255), 150.0 * 100.0);
    EXPECT_GT(histogram->Counts().Value(2, 255), 0.0);

    bc.Begin(workDoc, work, true);
    bc.SetBrightness(-100);
    Pump();
    EXPECT_DOUBLE_EQ(histogram->Counts().Count(0, 255), 150.0 * 100.0);
    EXPECT_EQ(histogram->Counts().Value(2, 255), 0.0) << "white no longer counted";
    const wxPoint white = ClientOf(canvas, 200, 150);
    unsigned char rgb[3];
    ASSERT_TRUE(canvas->ClientPixel(white.x, white.y, rgb));
    EXPECT_LT(rgb[1], 200) << "the window shows the darkened copy";
    EXPECT_EQ(canvas->LastRegionRepaint().GetSize(), wxSize(150, 100));
    uint32_t colour = 0;
    ASSERT_TRUE(doc.model->CurrentPage().GetPixelColor(200, 150, colour));
    EXPECT_EQ(colour, 0xFFFFFFu);
    EXPECT_FALSE(doc.model->History().CanUndo());

    ASSERT_TRUE(canvas->RunCommand(kCmdZoomIn));
    Pump();
    EXPECT_FALSE(canvas->IsReducedPreview());
    EXPECT_EQ(canvas->GetWorkImage(), &doc.model->CurrentPage());
    ASSERT_TRUE(doc.model->CurrentPage().GetPixelColor(200, 150, colour));
    EXPECT_LT(img::GreenOf(colour), 200);
    EXPECT_EQ(doc.model->History().UndoText(), "Brightness/Contrast");
    EXPECT_EQ(doc.model->History().UndoEntries(), 1u);
    const wxPoint shown = ClientOf(canvas, 200, 150);
    ASSERT_TRUE(canvas->ClientPixel(shown.x, shown.y, rgb));
    EXPECT_EQ(rgb[1], img::GreenOf(colour));
    // Back on the full picture, kept darker.
    EXPECT_DOUBLE_EQ(histogram->Counts().Count(0, 255), 300.0 * 200.0);
    EXPECT_EQ(histogram->Counts().Value(2, 255), 0.0);
    EXPECT_GT(histogram->Counts().Value(2, img::GreenOf(colour)), 0.0);
    DestroyPictureToolWindows();
    Pump();
}

}  // namespace

// The printed page: the whole picture, proportions kept, centred; nothing drawn around it.
TEST_F(ImageViewTest, PrintoutPlacesTheWholePictureCentred) {
    wxBitmap page(500, 500, 24);
    wxMemoryDC dc(page);
    dc.SetBackground(*wxBLUE_BRUSH);
    dc.Clear();
    photo::PicturePrintout printout(doc.model, "p.png");
    printout.SetDC(&dc);
    printout.SetPageSizePixels(500, 500);
    printout.SetPaperRectPixels(wxRect(0, 0, 500, 500));
    printout.SetPPIScreen(96, 96);
    printout.SetPPIPrinter(96, 96);
    int minPage = 0, maxPage = 0, from = 0, to = 0;
    printout.GetPageInfo(&minPage, &maxPage, &from, &to);
    EXPECT_EQ(maxPage, 1);
    EXPECT_FALSE(printout.HasPage(2));
    ASSERT_TRUE(printout.OnPrintPage(1));
    EXPECT_EQ(printout.LastPlacement(), wxRect(0, 83, 500, 333));
    dc.SelectObject(wxNullBitmap);
    const wxImage shot = page.ConvertToImage();
    auto colour = [&](int x, int y) { return wxColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)); };
    EXPECT_EQ(colour(250, 40), *wxBLUE);   // above the picture
    EXPECT_EQ(colour(250, 470), *wxBLUE);  // below it
    EXPECT_EQ(colour(250, 250), *wxWHITE);
    EXPECT_EQ(colour(10, 93), *wxRED);  // the red block, enlarged from 20 to 33 pixels
    EXPECT_EQ(colour(40, 93), *wxWHITE);
}

namespace {

// The scale a zoom menu label names: "&200%" is 2, "12&.5%" is 0.125; 0 for other labels.
double LabelScale(const wxString& label) {
    wxString plain = wxMenuItem::GetLabelText(label);
    double percent = 0;
    if (!plain.EndsWith("%") || !plain.RemoveLast().ToCDouble(&percent)) return 0;
    return percent / 100;
}

}  // namespace

// The program's one-step zoom commands (the main window's Ctrl+= and Ctrl+- send them) zoom one
// step each way, as + and - do, and never stand for a fixed scale.
TEST_F(ImageViewTest, StepZoomCommandsZoomOneStep) {
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdZoom100));
    struct Step {
        int command;
        double scale;
    } steps[] = {{photo::kCmdZoomInStep, 2.0},
                 {photo::kCmdZoomInStep, 3.0},
                 {photo::kCmdZoomOutStep, 2.0},
                 {photo::kCmdZoomOutStep, 1.0},
                 {photo::kCmdZoomOutStep, 0.5}};
    for (const Step& s : steps) {
        // As the frame's key sends it: a menu event with the command's toolkit id.
        wxCommandEvent key(wxEVT_MENU,
                           orv::app::ProgramCommandIds().UiId(s.command, [] { return wxWindow::NewControlId(); }));
        canvas->GetEventHandler()->ProcessEvent(key);
        EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), s.scale) << s.command;
    }
    EXPECT_FALSE(canvas->IsChecked(photo::kCmdZoomInStep));
}

// The context menu's Zoom submenu: each fixed scale shows the picture at the scale its label says
// and is then the one checked; Large Size enlarges four times and, again, returns to 100 %.
TEST_F(ImageViewTest, ZoomSubmenuSetsTheScalesItNames) {
    std::unique_ptr<wxMenu> menu = canvas->MakeContextMenu();
    wxMenu* zoom = nullptr;
    for (wxMenuItem* item : menu->GetMenuItems())
        if (item->GetSubMenu() && item->GetItemLabelText() == "Zoom") zoom = item->GetSubMenu();
    ASSERT_NE(zoom, nullptr);
    std::vector<double> scales;
    wxMenuItem* large = nullptr;
    for (wxMenuItem* item : zoom->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        const double want = LabelScale(item->GetItemLabel());
        if (want == 0) {
            large = item;
            continue;
        }
        scales.push_back(want);
        wxCommandEvent choose(wxEVT_MENU, item->GetId());
        canvas->GetEventHandler()->ProcessEvent(choose);
        Pump();
        EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), want) << item->GetItemLabelText();
        EXPECT_TRUE(canvas->IsChecked(orv::app::ProgramCommandIds().CommandOf(item->GetId())));
        // The menu made now checks the scale shown, and only it.
        std::unique_ptr<wxMenu> again = canvas->MakeContextMenu();
        int checked = 0;
        for (wxMenuItem* i : again->GetMenuItems())
            if (wxMenu* sub = i->GetSubMenu(); sub && i->GetItemLabelText() == "Zoom")
                for (wxMenuItem* z : sub->GetMenuItems()) checked += z->IsCheckable() && z->IsChecked() ? 1 : 0;
        EXPECT_EQ(checked, 1) << item->GetItemLabelText();
    }
    EXPECT_EQ(scales, (std::vector<double>{2, 3, 4, 8, 16, 0.5, 0.25, 0.125}));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->GetItemLabelText(), "Large Size");
    wxCommandEvent choose(wxEVT_MENU, large->GetId());
    canvas->GetEventHandler()->ProcessEvent(choose);
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), 4.0);
    EXPECT_TRUE(canvas->IsChecked(photo::kCmdLargeSize));
    canvas->GetEventHandler()->ProcessEvent(choose);
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), 1.0);
    EXPECT_FALSE(canvas->IsChecked(photo::kCmdLargeSize));
}

// Send via E-mail, Publish and Update ZIP of the picture window hand the picture's file to the
// program's services; each is enabled only where the picture came from the place it goes back
// to; unsaved changes are asked about first, and Cancel sends nothing.
TEST_F(ImageViewTest, FileCommandsHandThePictureToTheServices) {
    std::vector<std::string> calls;
    orv::app::DocumentServices services = RecordingServices(calls);
    orv::app::ViewerRegistry registry;
    photo::ImageViewerOptions options;
    options.services = services;
    photo::RegisterImageViewer(registry, options);
    auto* host = new HostFrame(registry[orv::app::ViewerKind::Image], path);
    ASSERT_TRUE(host->ok);
    auto* image = dynamic_cast<photo::ImageViewerDocument*>(host->doc.get());
    ASSERT_TRUE(image && image->canvas);
    photo::ImageCanvas* view = image->canvas;
    host->Show();
    auto send = [&](int command) {
        wxCommandEvent click(wxEVT_MENU,
                             orv::app::ProgramCommandIds().UiId(command, [] { return wxWindow::NewControlId(); }));
        view->GetEventHandler()->ProcessEvent(click);
        PumpUntil([&] { return !view->IsBusy(); });
    };

    // An ordinary file: mail only.
    EXPECT_TRUE(view->IsEnabled(photo::kCmdSendMail));
    EXPECT_FALSE(view->IsEnabled(photo::kCmdPublish));
    EXPECT_FALSE(view->IsEnabled(photo::kCmdUpdateZip));
    send(photo::kCmdSendMail);
    send(photo::kCmdPublish);
    EXPECT_EQ(calls, std::vector<std::string>{"mail " + path.string()});

    // A download from an FTP folder goes back there; an entry of a ZIP goes back into it.
    calls.clear();
    image->openMode = orv::app::kOpenFtpDownload;
    image->secondPath = "FTP Neighborhood\\site\\pub\\";
    EXPECT_TRUE(view->IsEnabled(photo::kCmdPublish));
    EXPECT_FALSE(view->IsEnabled(photo::kCmdUpdateZip));
    send(photo::kCmdPublish);
    image->openMode = orv::app::kOpenArchiveCopy;
    image->displayPath = "pics/p.png";
    image->secondPath = dir / "pack.zip";
    EXPECT_FALSE(view->IsEnabled(photo::kCmdPublish));
    EXPECT_TRUE(view->IsEnabled(photo::kCmdUpdateZip));
    send(photo::kCmdUpdateZip);
    EXPECT_EQ(calls, (std::vector<std::string>{"publish " + path.string() + " FTP Neighborhood\\site\\pub\\",
                                               "zip " + path.string() + " pics/p.png " + (dir / "pack.zip").string()}));

    // A changed picture: the question first. Cancel sends nothing; Yes saves, then sends the file.
    calls.clear();
    int asked = 0, answer = wxCANCEL;
    view->SetQuestion([&](const wxString&) { return ++asked, answer; });
    ASSERT_TRUE(view->RunCommand(photo::kCmdFlipVertical));
    ASSERT_TRUE(PumpUntil([&] { return !view->IsBusy(); }));
    send(photo::kCmdUpdateZip);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(calls.empty());
    answer = wxYES;
    send(photo::kCmdSendMail);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(calls, std::vector<std::string>{"mail " + path.string()});
    EXPECT_FALSE(image->model->IsModified());
    photo::ImageDocumentModel saved;
    ASSERT_TRUE(saved.Open(path, img::kTypePng));
    uint32_t corner = 0;
    saved.Image().GetPixelColor(0, 199, corner);  // the red block went to the bottom before it was sent
    EXPECT_GT(corner & 0xFF, 0xC0u);

    // Without the services (a program that has none) the commands stay off.
    host->Destroy();
    Pump();
    orv::app::ViewerRegistry bare;
    photo::RegisterImageViewer(bare);
    auto* plain = new HostFrame(bare[orv::app::ViewerKind::Image], path);
    ASSERT_TRUE(plain->ok);
    auto* plainImage = dynamic_cast<photo::ImageViewerDocument*>(plain->doc.get());
    for (int command : {photo::kCmdSendMail, photo::kCmdPublish, photo::kCmdUpdateZip})
        EXPECT_FALSE(plainImage->canvas->IsEnabled(command)) << command;
    plain->Destroy();
    Pump();
}
