// The Darkroom and the Navigator over a real picture view: tunings kept and undone on the
// picture, compared with ImageMagick; the Navigator's zoom, presets and frame drag.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/spinbutt.h>
#include <wx/utils.h>

#include <cmath>
#include <condition_variable>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "photo/ImageDocumentModel.h"
#include "photo/gui/DarkroomWindow.h"
#include "photo/gui/ImageView.h"
#include "photo/gui/ImageViewer.h"
#include "photo/gui/NavigatorWindow.h"
#include "photo/gui/PictureTools.h"
#include "platform/profile/Profile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/PercentageBar.h"

namespace {

using namespace orv::test;
using photo::DarkroomSlider;
using photo::DarkroomTuning;
using photo::DarkroomWindow;
using photo::NavigatorWindow;

class DarkroomTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "convert missing";
        path = dir / "p.png";
        // 300x200: a gradient of every level in each channel, so gammas show everywhere.
        ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "200x300", "gradient:rgb(250,240,230)-rgb(5,15,25)",
                                    "-rotate", "90", "-depth", "8", "PNG24:" + path.string()}));
        original = dir / "original.png";
        std::filesystem::copy_file(path, original);
        Open(path);
    }
    void Open(const std::filesystem::path& file) {
        ASSERT_TRUE(doc.Open(file));
        frame = new wxFrame(nullptr, wxID_ANY, "test", wxDefaultPosition, wxSize(420, 340));
        canvas = new photo::ImageCanvas(frame, doc.model, false);
        doc.canvas = canvas;
        frame->Show();
        frame->SetClientSize(400, 300);
        Pump();
    }
    void TearDown() override {
        photo::DestroyPictureToolWindows();
        canvas = nullptr;
        if (frame) frame->Destroy();
        Pump();
    }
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
    DarkroomWindow& Darkroom() {
        if (!DarkroomWindow::Existing()) canvas->RunCommand(photo::kCmdDarkroom);
        Pump();
        return *DarkroomWindow::Existing();
    }
    std::string Pixels() { return ImageRgb(doc.model->CurrentPage()); }
    // The largest difference of two RGB byte strings of one size.
    static int MaxDiff(const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return 1000;
        int most = 0;
        for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
        return most;
    }
    // ImageMagick's per-channel gamma of the original file.
    std::string ConvertGamma(double r, double g, double b) {
        char arg[96];
        std::snprintf(arg, sizeof arg, "%.9f,%.9f,%.9f", r, g, b);
        // Raw bytes: a PNG would carry the new gamma in its header, and readers apply it.
        const auto out = dir / "ref.rgb";
        EXPECT_TRUE(orv::test::Run(
            {"/usr/bin/convert", original.string(), "-gamma", arg, "-depth", "8", "rgb:" + out.string()}));
        std::ifstream in(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    ScratchDir dir;
    std::filesystem::path path, original;
    photo::ImageViewerDocument doc;
    wxFrame* frame = nullptr;
    photo::ImageCanvas* canvas = nullptr;
};

// White balance, backlighting and fill flash kept on the picture equal ImageMagick's gamma with
// the same per-channel gammas, each as one undo step; undo gives the original back.
TEST_F(DarkroomTest, GammaTuningsEqualImageMagick) {
    const std::string original = Pixels();
    ASSERT_TRUE(original == DecodeRgb(path));
    DarkroomWindow& w = Darkroom();
    ASSERT_TRUE(w.IsShown());
    EXPECT_TRUE(canvas->IsChecked(photo::kCmdDarkroom));
    struct Row {
        const char* name;
        DarkroomSlider slider;
        int value;
        std::array<double, 3> gammas;
    } rows[] = {
        {"white balance 3500K", DarkroomSlider::Temperature, 15, photo::WhiteBalanceGammas(15, 40)},
        {"backlighting 80",
         DarkroomSlider::Backlight,
         80,
         {photo::BacklightGamma(80), photo::BacklightGamma(80), photo::BacklightGamma(80)}},
        {"fill flash 60",
         DarkroomSlider::FillFlash,
         60,
         {photo::FillFlashGamma(60), photo::FillFlashGamma(60), photo::FillFlashGamma(60)}},
    };
    for (const Row& r : rows) {
        w.MoveSlider(r.slider, r.value);
        EXPECT_TRUE(w.UndoTuningEnabled()) << r.name;
        EXPECT_TRUE(Pixels() != original) << r.name << ": the preview shows on the picture";
        EXPECT_FALSE(doc.model->History().CanUndo()) << r.name << ": nothing recorded while previewing";
        // Any other work on the picture keeps the tuning first: here Save a copy's way in.
        doc.model->BeforeWork();
        EXPECT_EQ(w.Model().Tuning(), DarkroomTuning::None) << r.name;
        EXPECT_FALSE(w.UndoTuningEnabled()) << r.name;
        EXPECT_EQ(doc.model->History().UndoEntries(), 1u) << r.name;
        EXPECT_LE(MaxDiff(Pixels(), ConvertGamma(r.gammas[0], r.gammas[1], r.gammas[2])), 1)
            << r.name << " gammas " << r.gammas[0] << " " << r.gammas[1] << " " << r.gammas[2];
        ASSERT_TRUE(canvas->RunCommand(photo::kCmdUndo));
        Pump();
        EXPECT_TRUE(Pixels() == original) << r.name;
    }
    EXPECT_EQ(w.Label(DarkroomSlider::Temperature), "6500K") << "white balance reset";
    EXPECT_EQ(w.Label(DarkroomSlider::Green), "1.00");
    EXPECT_EQ(w.Label(DarkroomSlider::Backlight), "Backlighting");
}

// Undo Tuning puts the pixels back exactly; a spin continues from a bar drag; a one-click
// button keeps the open tuning first (two undo steps).
TEST_F(DarkroomTest, UndoTuningBarsSpinsAndButtons) {
    const std::string original = Pixels();
    DarkroomWindow& w = Darkroom();
    // A drag of the brightness bar's border to three quarters of the bar.
    orv::ui::CPercentageBar* bar = w.Bar(DarkroomSlider::Brightness);
    const int extent = bar->Extent();
    ASSERT_GT(extent, 20);
    bar->LeftDown(wxPoint(extent / 2, 3));
    bar->MouseMove(wxPoint(extent * 3 / 4, 3));
    bar->LeftUp();
    const int dragged = w.Model().Value(DarkroomSlider::Brightness);
    EXPECT_GT(dragged, 50);
    EXPECT_LT(dragged, 80);
    EXPECT_EQ(w.Spin(DarkroomSlider::Brightness)->GetValue(), dragged) << "the spin follows the bar";
    EXPECT_EQ(w.Label(DarkroomSlider::Brightness), wxString::Format("%d", dragged));
    EXPECT_TRUE(Pixels() != original) << "the preview shows";
    w.MoveSlider(DarkroomSlider::Brightness, w.Spin(DarkroomSlider::Brightness)->GetValue() + 1);
    EXPECT_EQ(w.Model().Value(DarkroomSlider::Brightness), dragged + 1);
    w.PressUndoTuning();
    EXPECT_TRUE(Pixels() == original);
    EXPECT_FALSE(doc.model->History().CanUndo());
    EXPECT_EQ(w.Model().Value(DarkroomSlider::Brightness), 0);

    // Contrast open, then Negative: the contrast is kept, then the negative is its own step.
    w.MoveSlider(DarkroomSlider::Contrast, 60);
    w.PressButton(photo::kCmdNegative);
    Pump();
    EXPECT_EQ(doc.model->History().UndoEntries(), 2u);
    // Undo recording works after the tunings (a flip records its step).
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdFlipHorizontal));
    Pump();
    EXPECT_EQ(doc.model->History().UndoEntries(), 3u);
}

// A tuning previewed on the reduced copy at zoom 0.5 keeps the same pixels as one made at 1.0.
TEST_F(DarkroomTest, ReducedPreviewCommitsWhatFullSizeCommits) {
    DarkroomWindow& w = Darkroom();
    w.MoveSlider(DarkroomSlider::Temperature, 80);
    w.MoveSlider(DarkroomSlider::Green, 70);
    w.PressClose();
    EXPECT_FALSE(w.IsShown());
    const std::string atFull = Pixels();
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdUndo));
    Pump();

    ASSERT_TRUE(canvas->RunCommand(photo::kCmdZoomDivisorBase + 2));
    Pump();
    ASSERT_DOUBLE_EQ(canvas->Zoom().Scale(), 0.5);
    canvas->RunCommand(photo::kCmdDarkroom);
    w.MoveSlider(DarkroomSlider::Temperature, 80);
    EXPECT_TRUE(canvas->IsReducedPreview());
    w.MoveSlider(DarkroomSlider::Green, 70);
    EXPECT_TRUE(Pixels() == DecodeRgb(path)) << "the picture waits while the copy previews";
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdZoomIn));  // a zoom change keeps the tuning
    Pump();
    EXPECT_FALSE(canvas->IsReducedPreview());
    EXPECT_EQ(doc.model->History().UndoEntries(), 1u);
    EXPECT_LE(MaxDiff(Pixels(), atFull), 0);
}

// Pictures the tunings find awkward: a palette GIF, a 1-bit picture, 1x1, 1xN and 16000x10 (the
// widest ImageMagick makes here); each
// tuning is kept as one step that Undo takes back, at 100 % and below it.
TEST_F(DarkroomTest, AwkwardPictures) {
    struct Row {
        const char* name;
        std::vector<std::string> make;
        const char* file;
    } rows[] = {
        {"palette GIF", {"-size", "64x48", "gradient:red-blue", "-colors", "16"}, "p.gif"},
        {"1-bit", {"-size", "40x30", "pattern:checkerboard", "-monochrome"}, "bw.png"},
        {"1x1", {"-size", "1x1", "xc:rgb(120,90,60)"}, "one.png"},
        {"1xN", {"-size", "1x900", "gradient:white-black"}, "tall.png"},
        {"16000x10", {"-size", "16000x10", "gradient:white-black"}, "wide.png"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto file = dir / r.file;
        std::vector<std::string> argv{"/usr/bin/convert"};
        argv.insert(argv.end(), r.make.begin(), r.make.end());
        argv.push_back(file.string());
        ASSERT_TRUE(orv::test::Run(argv));
        if (frame) frame->Destroy();
        frame = nullptr;
        canvas = nullptr;
        Pump();
        Open(file);
        const std::string before = Pixels();
        for (double zoom : {1.0, 0.5}) {
            canvas->ZoomTo(zoom);
            Pump();
            DarkroomWindow& w = Darkroom();
            w.MoveSlider(DarkroomSlider::FillFlash, 60);
            w.MoveSlider(DarkroomSlider::Contrast, 50);  // keeps the fill flash
            doc.model->BeforeWork();
            EXPECT_EQ(w.Model().Tuning(), DarkroomTuning::None);
            EXPECT_TRUE(doc.model->History().CanUndo()) << zoom;
            EXPECT_EQ(doc.model->OpenPreviews(), 0u);
            ASSERT_TRUE(canvas->RunCommand(photo::kCmdUndo));
            Pump();
            ASSERT_TRUE(canvas->RunCommand(photo::kCmdUndo));
            Pump();
            EXPECT_TRUE(ImageRgb(doc.model->CurrentPage()) == before) << zoom;
            EXPECT_FALSE(doc.model->History().CanUndo()) << zoom << ": two steps, one per tuning";
            photo::DestroyPictureToolWindows();
        }
    }
}

// Save with a tuning open (nothing recorded yet) keeps the tuning and writes it.
TEST_F(DarkroomTest, SavingKeepsTheOpenTuning) {
    Darkroom().MoveSlider(DarkroomSlider::Backlight, 100);
    EXPECT_FALSE(doc.model->IsModified());
    EXPECT_TRUE(canvas->IsEnabled(photo::kCmdSave)) << "the preview is a change to save";
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdSave));
    Pump();
    EXPECT_EQ(DarkroomWindow::Existing()->Model().Tuning(), DarkroomTuning::None);
    const double g = photo::BacklightGamma(100);
    EXPECT_LE(MaxDiff(DecodeRgb(path), ConvertGamma(g, g, g)), 1) << "the file holds the darkened picture";
}

// Destroying the window with a tuning open keeps the tuning (its preview is not dropped) and
// the document records undo steps again.
TEST_F(DarkroomTest, DestroyingTheWindowKeepsTheOpenTuning) {
    const std::string original = Pixels();
    Darkroom().MoveSlider(DarkroomSlider::FillFlash, 50);
    const std::string previewed = Pixels();
    ASSERT_TRUE(previewed != original);
    photo::DestroyPictureToolWindows();
    EXPECT_EQ(DarkroomWindow::Existing(), nullptr);
    EXPECT_TRUE(Pixels() == previewed);
    EXPECT_EQ(doc.model->History().UndoEntries(), 1u);
    EXPECT_EQ(doc.model->OpenPreviews(), 0u);
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdFlipVertical));
    Pump();
    EXPECT_EQ(doc.model->History().UndoEntries(), 2u);
    // A picture window closing mid-tuning: its pixels come back, nothing is left open.
    Darkroom().MoveSlider(DarkroomSlider::Brightness, 40);
    EXPECT_EQ(doc.model->OpenPreviews(), 1u);
    DarkroomWindow::Forget(canvas);
    EXPECT_EQ(doc.model->OpenPreviews(), 0u);
    EXPECT_EQ(DarkroomWindow::Existing()->Model().Tuning(), DarkroomTuning::None);
}

// The Navigator follows the view's zoom, sets it by steps and presets, and its frame dragged to
// the right edge scrolls the view fully right.
TEST_F(DarkroomTest, NavigatorZoomPresetsAndFrameDrag) {
    // A picture larger than the view: 1200x600.
    const auto big = dir / "big.png";
    ASSERT_TRUE(
        orv::test::Run({"/usr/bin/convert", "-size", "1200x600", "gradient:red-blue", "PNG24:" + big.string()}));
    frame->Destroy();
    frame = nullptr;
    canvas = nullptr;
    Pump();
    Open(big);
    canvas->RunCommand(photo::kCmdNavigator);
    NavigatorWindow* nav = NavigatorWindow::Existing();
    ASSERT_NE(nav, nullptr);
    ASSERT_TRUE(nav->IsShown());
    nav->Idle();
    EXPECT_EQ(nav->Shown(), canvas);
    EXPECT_EQ(nav->Thumbnail().width, 200);
    EXPECT_EQ(nav->Thumbnail().height, 100);
    ASSERT_TRUE(nav->ThumbnailBitmap().IsOk());
    EXPECT_EQ(nav->Step(), 15);
    EXPECT_EQ(nav->ZoomText(), "1.00");

    nav->SetStep(7);
    Pump();
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), 0.5);
    nav->SetStep(16);
    Pump();
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), 2.0);
    nav->Idle();
    // The frame: the view's client area of the 2400x1200 picture, at 1/6 and zoom 2.
    const photo::NavRect f = nav->Frame();
    const wxSize client = canvas->GetClientSize();
    EXPECT_EQ(f.width, int(std::floor(client.x / 12.0 + 0.5)));
    EXPECT_EQ(f.height, int(std::floor(client.y / 12.0 + 0.5)));
    // Drag it far to the right: the view ends at the picture's right edge.
    ASSERT_TRUE(nav->PressThumb(wxPoint(f.x + 5, f.y + 5)));
    nav->DragThumb(wxPoint(f.x + 5 + 500, f.y + 5));
    nav->ReleaseThumb();
    Pump();
    const wxPoint scrolled = canvas->CalcUnscrolledPosition(wxPoint(0, 0));
    EXPECT_GE(scrolled.x + canvas->GetClientSize().x, canvas->GetVirtualSize().x);
    nav->Idle();
    EXPECT_EQ(nav->Frame().x + nav->Frame().width, 200);

    // Shift+click stores the current zoom for that button only, in memory and in the settings;
    // a plain click applies it.
    nav->PressPreset(2, true);
    EXPECT_EQ(nav->Preset(2), 2.0);
    EXPECT_EQ(nav->PresetText(2), "2.00");
    EXPECT_EQ(plat::AppProfile().GetString("Default", "navigator 3"), "2.00  ");
    EXPECT_EQ(nav->Preset(1), 0.25);
    nav->PressPreset(1, false);
    Pump();
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), 0.25);
    nav->PressPreset(2, false);
    Pump();
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), 2.0);

    // The view goes: the window forgets it.
    canvas->Destroy();
    canvas = nullptr;
    Pump();
    EXPECT_EQ(nav->Shown(), nullptr);
    nav->Idle();
    EXPECT_FALSE(nav->ThumbnailBitmap().IsOk());
}

// The thumbnail of a large picture is made off the UI thread: the window's idle pass returns while
// the worker is held, and a result made for the picture before a change is never shown; the one
// made after it is.
TEST_F(DarkroomTest, NavigatorThumbnailByWorkerNeverStale) {
    const auto big = dir / "red.png";
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "3000x2000", "xc:rgb(255,0,0)", "PNG24:" + big.string()}));
    frame->Destroy();
    frame = nullptr;
    canvas = nullptr;
    Pump();
    Open(big);
    canvas->ZoomTo(1.0);  // the view's copy is the whole picture: too large to serve
    Pump();

    // The worker waits at the gate until the test lets its request through.
    std::mutex m;
    std::condition_variable cv;
    uint64_t open = 0, lastSeen = 0;
    std::vector<uint64_t> seen;
    NavigatorWindow::SetThumbnailGateForTest([&](uint64_t request) {
        std::unique_lock lock(m);
        seen.push_back(request);
        lastSeen = request;
        cv.notify_all();
        cv.wait(lock, [&] { return open >= request; });
    });
    auto release = [&](uint64_t upTo) {
        std::lock_guard lock(m);
        open = upTo;
        cv.notify_all();
    };
    auto waitSeen = [&](auto pred) {
        for (int i = 0; i < 20000; ++i) {
            {
                std::lock_guard lock(m);
                if (pred()) return true;
            }
            wxTheApp->ProcessPendingEvents();
            wxMilliSleep(1);
        }
        return false;
    };
    struct Ungate {
        std::function<void()> f;
        ~Ungate() { f(); }
    } ungate{[&] {
        release(UINT64_MAX);
        NavigatorWindow::SetThumbnailGateForTest(nullptr);
    }};

    canvas->RunCommand(photo::kCmdNavigator);
    NavigatorWindow* nav = NavigatorWindow::Existing();
    ASSERT_NE(nav, nullptr);
    nav->Idle();
    ASSERT_TRUE(waitSeen([&] { return !seen.empty(); }));
    // Back here with the worker held: the UI thread did not wait for the thumbnail.
    EXPECT_TRUE(nav->ThumbnailPending());
    EXPECT_FALSE(nav->ThumbnailBitmap().IsOk());
    const uint64_t before = seen.front();

    // The picture changes while the first thumbnail is under way.
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdNegative));
    Pump();
    nav->Idle();
    release(before);
    // The next request reaches the gate only once the first job has ended.
    ASSERT_TRUE(waitSeen([&] { return lastSeen > before; }));
    for (int i = 0; i < 20; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
    EXPECT_EQ(nav->ThumbnailsShown(), 0u) << "the thumbnail of the picture before the change was shown";
    EXPECT_TRUE(nav->ThumbnailPending());

    release(UINT64_MAX);
    for (int i = 0; i < 20000 && nav->ThumbnailPending(); ++i) {
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(1);
    }
    ASSERT_FALSE(nav->ThumbnailPending());
    EXPECT_EQ(nav->ThumbnailsShown(), 1u);
    ASSERT_TRUE(nav->ThumbnailBitmap().IsOk());
    const wxImage shown = nav->ThumbnailBitmap().ConvertToImage();
    EXPECT_EQ(shown.GetWidth(), 200);
    EXPECT_EQ(shown.GetHeight(), 133);
    EXPECT_EQ(int(shown.GetRed(100, 60)), 0) << "the negative of red";
    EXPECT_EQ(int(shown.GetGreen(100, 60)), 255);
    EXPECT_EQ(int(shown.GetBlue(100, 60)), 255);

    // The window goes while a thumbnail is under way: the job ends and nothing reaches it.
    release(lastSeen);
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdNegative));
    Pump();
    nav->Idle();
    ASSERT_TRUE(waitSeen([&] { return seen.size() >= 3; }));
    release(UINT64_MAX);
    photo::DestroyPictureToolWindows();
    Pump();
    EXPECT_EQ(NavigatorWindow::Existing(), nullptr);
}

// Each one-click button and pick of the Darkroom, on a JPEG and on a GIF (palette), changes the
// picture as the engine's own operation does on the same file; Undo gives the picture back.
TEST_F(DarkroomTest, ButtonsEqualTheEngineOnJpegAndGif) {
    using Engine = std::function<bool(photo::ImageDocumentModel&)>;
    // A gradient, a tinted grey square (the cast pick at 30,30) and a red disc (the red-eye pick
    // at 130,60) on a blue field.
    const std::vector<std::string> draw{"-size",
                                        "160x120",
                                        "gradient:rgb(200,120,40)-rgb(30,60,140)",
                                        "+antialias",
                                        "-fill",
                                        "rgb(60,90,160)",
                                        "-draw",
                                        "rectangle 95,20 159,100",
                                        "-fill",
                                        "rgb(200,180,150)",
                                        "-draw",
                                        "rectangle 10,10 49,49",
                                        "-fill",
                                        "rgb(220,30,30)",
                                        "-draw",
                                        "circle 130,60 134,60"};
    struct Button {
        const char* name;
        int command;
        Engine engine;
        wxPoint pick;  // (-1, -1): no pick
    };
    const Button buttons[] = {
        {"Levels", photo::kCmdAutoLevels, [](auto& d) { return d.AutoLevels(); }, {-1, -1}},
        {"Contrast",
         photo::kCmdAutoContrast,
         [](auto& d) { return d.ApplyCorrection(photo::Correction::AutoContrast); },
         {-1, -1}},
        {"Noise",
         photo::kCmdReduceNoise,
         [](auto& d) { return d.ApplyCorrection(photo::Correction::ReduceNoise); },
         {-1, -1}},
        {"Sharpen",
         photo::kCmdSmartSharpen,
         [](auto& d) { return d.ApplyCorrection(photo::Correction::SmartSharpen); },
         {-1, -1}},
        {"Blur", photo::kCmdBlur, [](auto& d) { return d.ApplyCorrection(photo::Correction::Blur); }, {-1, -1}},
        {"Old", photo::kCmdOldPhoto, [](auto& d) { return d.OldPhoto(); }, {-1, -1}},
        {"B/W",
         photo::kCmdBlackAndWhite,
         [](auto& d) { return d.ApplyCorrection(photo::Correction::BlackAndWhite); },
         {-1, -1}},
        {"Negative",
         photo::kCmdNegative,
         [](auto& d) { return d.ApplyCorrection(photo::Correction::Negative); },
         {-1, -1}},
        {"Red Eye", photo::kCmdRedEye, [](auto& d) { return d.RedEyeAt(130, 60); }, {130, 60}},
        {"Cast",
         photo::kCmdColorCast,
         [](auto& d) {
             // The colour at any depth (the GIF's pixel is a palette index).
             const std::string rgb = ImageRgb(d.Image());
             const size_t at = (size_t(30) * size_t(d.Image().GetWidth()) + 30) * 3;
             const uint8_t bgr[3] = {uint8_t(rgb[at + 2]), uint8_t(rgb[at + 1]), uint8_t(rgb[at])};
             return d.AutoLevels(bgr);
         },
         {30, 30}},
    };
    for (const char* file : {"pic.jpg", "pic.gif"}) {
        SCOPED_TRACE(file);
        const auto picture = dir / file;
        std::vector<std::string> argv{"/usr/bin/convert"};
        argv.insert(argv.end(), draw.begin(), draw.end());
        argv.push_back(picture.string());
        ASSERT_TRUE(orv::test::Run(argv));
        photo::DestroyPictureToolWindows();
        if (frame) frame->Destroy();
        frame = nullptr;
        canvas = nullptr;
        Pump();
        Open(picture);
        const std::string original = Pixels();
        DarkroomWindow& w = Darkroom();
        for (const Button& b : buttons) {
            SCOPED_TRACE(b.name);
            w.PressButton(b.command);
            if (b.pick.x >= 0) {
                int cx = 0, cy = 0;
                canvas->ImageToClientInPicture(b.pick.x, b.pick.y, cx, cy);
                canvas->MouseDown(cx, cy, 0);
                canvas->MouseUp(cx, cy, 0);
            }
            Pump();
            photo::ImageDocumentModel reference;
            ASSERT_TRUE(reference.Open(picture, photo::TypeCodeForExtension(picture)));
            ASSERT_TRUE(b.engine(reference));
            const std::string got = Pixels();
            EXPECT_TRUE(got != original) << "the picture did not change";
            EXPECT_TRUE(got == ImageRgb(reference.CurrentPage())) << "differs from the engine's result";
            ASSERT_TRUE(canvas->RunCommand(photo::kCmdUndo));
            Pump();
            ASSERT_TRUE(Pixels() == original);
        }
    }
}

}  // namespace
