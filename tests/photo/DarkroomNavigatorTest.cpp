// The Darkroom's sliders, gammas and tuning state machine (over a recording engine), and the
// Navigator's zoom steps, presets, thumbnail, frame and drag arithmetic.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "photo/DarkroomModel.h"
#include "photo/NavigatorModel.h"
#include "photo/ZoomState.h"

namespace {

using namespace photo;

// Records what the model asks of the picture side.
class RecordingEngine final : public IDarkroomEngine {
public:
    // Later set to false to drive the branch in which sliders move but nothing is rendered.
    bool picture = true;
    // One entry per engine call, in call order. Tunings are logged by their integer value, so the
    // tests can pin both the sequence and the enum numbering.
    std::vector<std::string> calls;
    bool HasPicture() override { return picture; }
    bool Begin(DarkroomTuning t) override {
        calls.push_back("begin " + std::to_string(int(t)));
        return true;
    }
    // The log entry leaves the three values out, so the expected call lists do not depend on
    // floating-point results.
    void SetGammas(double r, double g, double b) override {
        gammas = {r, g, b};
        calls.push_back("gammas");
    }
    void SetBrightnessContrast(int b, int c) override {
        calls.push_back("bc " + std::to_string(b) + " " + std::to_string(c));
    }
    void Commit(DarkroomTuning t) override { calls.push_back("commit " + std::to_string(int(t))); }
    void Cancel(DarkroomTuning t) override { calls.push_back("cancel " + std::to_string(int(t))); }
    std::array<double, 3> gammas{};
};

// A bar is split into the part before the value and the part after it, both measured from the
// slider's minimum. Brightness runs from -127 to 127, so +50 gives 50 + 127 = 177 before and 254 -
// 177 = 77 after.
TEST(DarkroomSliders, BarsLabelsAndRanges) {
    struct Row {
        const char* name;
        DarkroomSlider slider;
        int value;
        unsigned first, rest;
        const char* label;
    } rows[] = {
        {"temperature default: 6500K", DarkroomSlider::Temperature, 45, 45, 55, "6500K"},
        {"temperature 0: 2000K", DarkroomSlider::Temperature, 0, 0, 100, "2000K"},
        {"green default: 1.00", DarkroomSlider::Green, 40, 40, 75, "1.00"},
        {"green 0: factor 0.2", DarkroomSlider::Green, 0, 0, 115, "0.20"},
        {"green 115: 2.50", DarkroomSlider::Green, 115, 115, 0, "2.50"},
        {"brightness +50", DarkroomSlider::Brightness, 50, 177, 77, "50"},
        {"contrast -127", DarkroomSlider::Contrast, -127, 0, 254, "-127"},
        {"backlighting 20", DarkroomSlider::Backlight, 20, 20, 80, "Darker: 20"},
        {"fill flash 100", DarkroomSlider::FillFlash, 100, 100, 0, "Lighter: 100"},
        {"out of range is kept inside", DarkroomSlider::Brightness, 400, 254, 0, "400"},
    };
    // The last row shows that only the bar is clamped: 400 fills all 254 units, while the label
    // still prints the number it was given.
    for (const Row& r : rows) {
        const auto seg = BarSegments(r.slider, r.value);
        EXPECT_EQ(seg.first, r.first) << r.name;
        EXPECT_EQ(seg.second, r.rest) << r.name;
        EXPECT_EQ(SliderLabel(r.slider, r.value, true), r.label) << r.name;
        // Reading the bar back must return the value the segments were built from. For the
        // out-of-range row that is the clamped 127, not 400.
        EXPECT_EQ(ValueFromBar(r.slider, seg.first), std::clamp(r.value, RangeOf(r.slider).min, RangeOf(r.slider).max))
            << r.name;
    }
    // With the last argument false the label is the control's plain name, without the Darker or
    // Lighter wording and the number.
    EXPECT_EQ(SliderLabel(DarkroomSlider::Backlight, 0, false), "Backlighting");
    EXPECT_EQ(SliderLabel(DarkroomSlider::FillFlash, 0, false), "Fill Flash");
}

TEST(DarkroomSliders, Gammas) {
    EXPECT_DOUBLE_EQ(BacklightGamma(0), 1.0);
    // The tolerance of 5e-4 matches the three decimals quoted here and for fill flash.
    EXPECT_NEAR(BacklightGamma(100), 0.699, 5e-4);
    EXPECT_DOUBLE_EQ(FillFlashGamma(0), 1.0);
    EXPECT_NEAR(FillFlashGamma(100), 2.041, 5e-4);
    // White balance: the smallest gamma is 1 and none is 0 or infinite, at every corner.
    for (int t : {0, 45, 100})
        for (int g : {0, 40, 115}) {
            const auto gam = WhiteBalanceGammas(t, g);
            const double lo = std::min({gam[0], gam[1], gam[2]});
            // The three gammas are scaled together so that the smallest is 1. White balance
            // therefore raises the other channels and does not push one below 1.
            EXPECT_NEAR(lo, 1.0, 1e-12) << t << " " << g;
            for (double v : gam) EXPECT_TRUE(std::isfinite(v) && v > 0) << t << " " << g;
        }
    // 6500 K and green 1.00 are close to neutral; a warm 2000 K raises blue's gamma above red's.
    const auto neutral = WhiteBalanceGammas(45, 40);
    // The slider defaults come close to neutral but not exactly to it, hence the 5 percent
    // allowance instead of an equality.
    for (double v : neutral) EXPECT_NEAR(v, 1.0, 0.05);
    const auto warm = WhiteBalanceGammas(0, 40);
    EXPECT_GT(warm[2], warm[0]);
    // More green: green's gamma rises relative to the others.
    EXPECT_GT(WhiteBalanceGammas(45, 115)[1] / WhiteBalanceGammas(45, 115)[0], neutral[1] / neutral[0]);
}

// At most one tuning is open at a time. Moving a slider of another tuning commits the open one
// first, then begins the new one, and the call log proves that order.
TEST(DarkroomTuning, StateMachine) {
    RecordingEngine engine;
    DarkroomModel m;
    // The model keeps the engine's address, so the engine is declared first and is destroyed after
    // the model.
    m.SetEngine(&engine);
    // The temperature, then the brightness: white balance is kept before brightness-contrast opens.
    m.SetSlider(DarkroomSlider::Temperature, 30);
    EXPECT_EQ(m.Tuning(), DarkroomTuning::WhiteBalance);
    // Green shares the white balance tuning with temperature, so this adds a second "gammas" entry
    // but no second begin.
    m.SetSlider(DarkroomSlider::Green, 50);
    m.SetSlider(DarkroomSlider::Brightness, 50);
    EXPECT_EQ(m.Tuning(), DarkroomTuning::BrightnessContrast);
    EXPECT_EQ(engine.calls,
              (std::vector<std::string>{"begin 0", "gammas", "gammas", "commit 0", "begin 1", "bc 50 0"}));
    // 45 and 40 are the neutral defaults. The committed change is already in the picture, so the
    // controls start again from there.
    EXPECT_EQ(m.Value(DarkroomSlider::Temperature), 45) << "white balance reset after its commit";
    EXPECT_EQ(m.Value(DarkroomSlider::Green), 40);
    // A bar drag to +50 then a spin click continues from +50.
    m.SetSlider(DarkroomSlider::Brightness, m.Value(DarkroomSlider::Brightness) + 1);
    EXPECT_EQ(engine.calls.back(), "bc 51 0");

    // The picture wanted for other work while the Darkroom renders: nothing is kept.
    engine.calls.clear();
    // Each rendering and commit callback calls back into the model, as happens when the engine's
    // own work asks for the picture. The model must recognise such nested calls and ignore them.
    struct Reentrant final : IDarkroomEngine {
        DarkroomModel* m = nullptr;
        int commits = 0;
        bool HasPicture() override { return true; }
        bool Begin(DarkroomTuning) override { return true; }
        void SetGammas(double, double, double) override { m->BeforeWork(); }
        void SetBrightnessContrast(int, int) override { m->BeforeWork(); }
        // Counts before calling back, so a model that committed again from inside its own commit
        // would show more than one commit here or recurse without end.
        void Commit(DarkroomTuning) override { ++commits, m->BeforeWork(); }
        void Cancel(DarkroomTuning) override {}
    } reentrant;
    DarkroomModel own;
    // Must be set before the first slider moves, because the callbacks use this pointer without
    // checking it.
    reentrant.m = &own;
    own.SetEngine(&reentrant);
    own.SetSlider(DarkroomSlider::FillFlash, 10);
    EXPECT_EQ(own.Tuning(), DarkroomTuning::FillFlash) << "its own rendering does not commit";
    // This call comes from outside any rendering, so it does close the open tuning.
    own.BeforeWork();
    EXPECT_EQ(own.Tuning(), DarkroomTuning::None);
    EXPECT_EQ(reentrant.commits, 1) << "one undo step";

    // Undo tuning resets only the open tuning's controls.
    m.SetSlider(DarkroomSlider::Backlight, 30);    // commits brightness-contrast
    m.SetSlider(DarkroomSlider::Temperature, 10);  // commits backlighting
    m.SetSlider(DarkroomSlider::Backlight, 20);    // commits white balance
    m.UndoTuning();
    // 3 is the backlight tuning. The earlier tunings were committed on the way, so only this one
    // is left to cancel.
    EXPECT_EQ(engine.calls.back(), "cancel 3");
    EXPECT_EQ(m.Tuning(), DarkroomTuning::None);
    EXPECT_EQ(m.Value(DarkroomSlider::Backlight), 0);
    m.UndoTuning();  // nothing open: nothing happens
    EXPECT_EQ(engine.calls.back(), "cancel 3");

    // Without a picture the sliders only move.
    engine.picture = false;
    engine.calls.clear();
    // The value is stored, yet no tuning opens and the engine hears nothing.
    m.SetSlider(DarkroomSlider::Contrast, -20);
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(m.Value(DarkroomSlider::Contrast), -20);
    EXPECT_EQ(m.Tuning(), DarkroomTuning::None);
}

// The table fits two scales. Below 1 the steps are sixteenths, so 0.5 is 0.5 * 16 - 1 = 7. From 1
// upwards they are whole zooms, so 2 is 2 + 14 = 16.
TEST(NavigatorSteps, ZoomsAndSteps) {
    struct Row {
        const char* name;
        double zoom;
        int step;
    } toStep[] = {
        {"1/64, the view's smallest", ZoomState::kMinScale, 0},
        {"1/16", 1.0 / 16, 0},
        {"0.5 shows step 7", 0.5, 7},
        {"1.0", 1.0, 15},
        {"2.0", 2.0, 16},
        {"16", 16.0, 30},
        {"64, the view's largest: kept at 30", ZoomState::kMaxScale, 30},
        {"not a number", std::nan(""), 0},
    };
    // NaN needs a defined result because converting it to an integer is undefined behaviour; it
    // lands on step 0.
    for (const Row& r : toStep) EXPECT_EQ(NavigatorStepOfZoom(r.zoom), r.step) << r.name;
    struct StepRow {
        int step;
        double zoom;
    } toZoom[] = {{0, 0.0625}, {7, 0.5}, {15, 1.0}, {16, 2.0}, {30, 16.0}, {-3, 0.0625}, {99, 16.0}};
    // Steps outside the range take the nearest end: -3 gives 1/16 and 99 gives 16.
    for (const StepRow& r : toZoom) EXPECT_DOUBLE_EQ(NavigatorZoomOfStep(r.step), r.zoom) << "step " << r.step;
    // Each step must survive the trip through its zoom, or the slider would jump when the view
    // reports the zoom back.
    for (int s = 0; s <= kNavigatorSteps; ++s) EXPECT_EQ(NavigatorStepOfZoom(NavigatorZoomOfStep(s)), s);
}

TEST(NavigatorPresets, StoredTextInAnyLocale) {
    struct Row {
        const char* text;
        std::optional<double> value;
    } rows[] = {
        {"0.125", 0.125},       {"0.50  ", 0.5},       {"0,5", 0.5},          {"16", 16.0},
        {"", std::nullopt},     {"nan", std::nullopt}, {"-1", std::nullopt},  {"1e9", std::nullopt},
        {"0.01", std::nullopt}, {"inf", std::nullopt}, {"abc", std::nullopt},
    };
    // A null locale only queries. The returned text may be overwritten by the next setlocale call,
    // so it is copied before the loop changes the locale.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        const bool have = std::setlocale(LC_ALL, locale) != nullptr;
        // A locale that is not installed is skipped, so the German pass runs only where the system
        // has it.
        if (!have) continue;
        for (const Row& r : rows) EXPECT_EQ(ParseNavigatorPreset(r.text), r.value) << locale << " '" << r.text << "'";
        // The stored form has two trailing spaces and a decimal point even under a locale that
        // writes a comma.
        EXPECT_EQ(FormatNavigatorPreset(0.5), "0.50  ") << locale;
        EXPECT_EQ(NavigatorButtonText(2.0), "2.00") << locale;
        EXPECT_EQ(ParseNavigatorPreset(FormatNavigatorPreset(0.75)), 0.75) << locale;
    }
    // The locale belongs to the whole process and would leak into later tests. The checks above
    // are all EXPECTs, so a failure still reaches this line.
    std::setlocale(LC_ALL, saved.c_str());
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(ParseNavigatorPreset(NavigatorDefaultPreset(i)).has_value());
}

TEST(NavigatorGeometry, ThumbnailFrameAndDrag) {
    struct Row {
        const char* name;
        int w, h, tw, th;
    } rows[] = {
        {"wider than high fills the width", 400, 200, 200, 100},
        {"square fills the height", 300, 300, 150, 150},
        {"tall fills the height", 100, 300, 50, 150},
        {"1x1", 1, 1, 150, 150},
        {"30000x10: at least 2 high", 30000, 10, 200, 2},
        {"1xN: at least 2 wide", 1, 5000, 2, 150},
        {"no pixels", 0, 0, 2, 2},
    };
    // The box is 200 by 150. 400x200 is scaled by 0.5 to 200x100; 30000x10 would be less than a
    // pixel high and is raised to 2.
    for (const Row& r : rows) {
        const ThumbnailGeometry t = NavigatorThumbnail(r.w, r.h, 200, 150);
        EXPECT_EQ(t.width, r.tw) << r.name;
        EXPECT_EQ(t.height, r.th) << r.name;
        // The scale is divided by when a drag is turned into a scroll position, so even a picture
        // without pixels needs a usable one.
        EXPECT_TRUE(std::isfinite(t.scale) && t.scale > 0) << r.name;
    }

    // A 1000x500 picture at zoom 2 in a 400x300 view: thumbnail 200x100, scale 0.2.
    const ThumbnailGeometry t = NavigatorThumbnail(1000, 500, 200, 150);
    ASSERT_DOUBLE_EQ(t.scale, 0.2);
    // Scroll and view sizes are divided by the zoom and multiplied by the thumbnail scale: 200 / 2
    // * 0.2 = 20 and 400 / 2 * 0.2 = 40.
    const NavRect f = NavigatorFrame(200, 100, 400, 300, 2.0, t);
    EXPECT_EQ(f, (NavRect{20, 10, 40, 30}));
    // Tiny and huge frames.
    EXPECT_EQ(NavigatorFrame(0, 0, 1, 1, 64.0, t).width, 2);
    // Uncapped, the width would be 4000 * 64 * 0.2 = 51200; it is held to the thumbnail's 200.
    EXPECT_EQ(NavigatorFrame(0, 0, 4000, 4000, 1.0 / 64, t).width, 200);

    // Dragged beyond the right edge: the frame stays whole and the view scrolls fully right
    // (to the scaled picture's end, 2000 pixels at zoom 2; the view clamps to its extent).
    int x = 500, y = -20;
    ClampNavigatorDrag(x, y, f, t);
    // The furthest left edge is the thumbnail width less the frame width, 200 - 40 = 160.
    EXPECT_EQ(x, 160);
    EXPECT_EQ(y, 0);
    int sx = 0, sy = 0;
    NavigatorScrollPosition(x, y, f, t, 2.0, sx, sy);
    // Plain scaling would give 160 / 0.2 * 2 = 1600. A frame touching the far edge asks for the
    // picture's end instead, so rounding cannot leave a strip out of reach.
    EXPECT_EQ(sx, 2000);
    EXPECT_EQ(sy, 0);
    NavigatorScrollPosition(50, 20, f, t, 2.0, sx, sy);
    // Away from the edge the plain formula holds: 50 / 0.2 * 2 = 500.
    EXPECT_EQ(sx, 500);
    EXPECT_EQ(sy, 200);
    // Presses strictly inside only.
    EXPECT_TRUE(f.Contains(21, 11));
    EXPECT_FALSE(f.Contains(20, 11));
    // The right edge is 20 + 40 = 60, and y = 20 lies well inside, so x alone decides.
    EXPECT_FALSE(f.Contains(60, 20));
}

}  // namespace
