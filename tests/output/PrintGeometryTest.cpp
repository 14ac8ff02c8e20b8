// Where pictures go on the page: the aspect fit, the four size modes on portrait and landscape
// Letter with and without the header band, and the part of a picture a clip leaves.
#include <gtest/gtest.h>

#include "imaging/FitAspectRect.h"
#include "output/PrintGeometry.h"

namespace {

using orv::output::ComputePrintRect;
using orv::output::PageMetrics;
using orv::output::Rect;

// The side that limits the picture fills the frame; the other is scaled and centred. For 100 x 50
// in 1000 x 1000 the height is 1000 * 50 / 100 = 500, and (1000 - 500) / 2 = 250 goes above it. In
// the 9 x 4 frame one dot is left over, and its half is cut to 0.
TEST(FitAspectRectInRect, NamedRows) {
    struct Row {
        const char* name;
        Rect r;
        int w, h;
        Rect want;
    } rows[] = {
        {"wide picture: full width, centred vertically", {0, 0, 1000, 1000}, 100, 50, {0, 250, 1000, 750}},
        {"tall picture: full height, centred across", {0, 0, 1000, 1000}, 50, 100, {250, 0, 750, 1000}},
        {"same aspect: the frame unchanged", {10, 20, 210, 120}, 2, 1, {10, 20, 210, 120}},
        {"odd leftover: the half toward zero", {0, 0, 9, 4}, 3, 1, {0, 0, 9, 3}},
        {"frame off the origin", {100, 200, 500, 400}, 1, 1, {200, 200, 400, 400}},
        {"zero-width picture: nothing", {0, 0, 100, 100}, 0, 10, {0, 0, 0, 0}},
        {"zero-height picture: nothing", {0, 0, 100, 100}, 10, 0, {0, 0, 0, 0}},
        {"empty frame: nothing", {5, 5, 5, 100}, 10, 10, {5, 5, 5, 5}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(img::FitAspectRectInRect(r.r, r.w, r.h), r.want);
    }
}

// A 600 dpi Letter page with a quarter-inch border (150 dots) on each side.
PageMetrics Letter600(bool landscape) {
    // Letter is 8.5 x 11 inches: 5100 x 6600 dots, 4800 x 6300 inside the borders. Landscape swaps
    // only the paper sides, which is enough because both borders and both resolutions are equal.
    PageMetrics m{5100, 6600, 150, 150, 600, 600};
    if (landscape) std::swap(m.paperWidth, m.paperHeight);
    return m;
}

TEST(ComputePrintRect, ModesOnPortraitAndLandscapeWithAndWithoutHeader) {
    using namespace orv::output;
    // Rectangles count from the corner of the printable area, not of the paper. Best fit makes 100
    // x 50 into 4800 x 2400; under a header band of 600 dots, (6300 - 600 - 2400) / 2 = 1650 is
    // left above it, so its top is 600 + 1650 = 2250.
    struct Row {
        const char* name;
        bool landscape;
        int mode, header, w, h, sx, sy;
        // Inches from the paper's edge, so the border is taken off: 1 inch is 600 - 150 = 450 on
        // the left and 5100 - 600 - 150 = 4350 on the right. A header band adds to the top margin,
        // 450 + 600 = 1050. Margins of 0 would give -150 and are held at 0.
        PictureMargins margins;
        Rect want;
    } rows[] = {
        {"best fit, portrait, no header", false, kModeBestFit, 0, 100, 50, 1, 1, {}, {0, 1950, 4800, 4350}},
        {"best fit, portrait, header band", false, kModeBestFit, 600, 100, 50, 1, 1, {}, {0, 2250, 4800, 4650}},
        {"best fit, landscape, tall picture", true, kModeBestFit, 0, 50, 100, 1, 1, {}, {1950, 0, 4350, 4800}},
        {"stretch: the printable frame", false, kModeStretch, 0, 7, 3, 1, 1, {}, {0, 0, 4800, 6300}},
        {"stretch below the header", true, kModeStretch, 600, 7, 3, 1, 1, {}, {0, 600, 6300, 4800}},
        {"scale 3 x 2: top left", false, kModeScale, 0, 100, 100, 3, 2, {}, {0, 0, 300, 200}},
        {"scale below the header", false, kModeScale, 600, 100, 100, 3, 2, {}, {0, 600, 300, 800}},
        {"scale 0: nothing", false, kModeScale, 0, 100, 100, 0, 2, {}, {}},
        {"margins of one inch", false, kModeMargins, 0, 1, 1, 1, 1, {1, 1, 1, 1}, {450, 1200, 4350, 5100}},
        {"margins, landscape", true, kModeMargins, 0, 1, 1, 1, 1, {1, 1, 1, 1}, {1200, 450, 5100, 4350}},
        {"margins below the header", false, kModeMargins, 600, 1, 1, 1, 1, {1, 1, 1, 1}, {450, 1500, 4350, 5400}},
        // Margins narrower than the border keep every side on the printable area.
        {"zero margins: the printable frame",
         false,
         kModeMargins,
         0,
         4800,
         6300,
         1,
         1,
         {0, 0, 0, 0},
         {0, 0, 4800, 6300}},
        {"margins wider than the paper: nothing", false, kModeMargins, 0, 1, 1, 1, 1, {5, 1, 5, 1}, {}},
        {"zero-size picture: nothing", false, kModeBestFit, 0, 0, 50, 1, 1, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ComputePrintRect(Letter600(r.landscape), r.mode, r.header, r.w, r.h, r.sx, r.sy, r.margins), r.want);
    }
}

TEST(ComputePrintRect, OptionsMapToModes) {
    using namespace orv::output;
    EXPECT_EQ(PrintSizeModeForOption(3701), kModeBestFit);
    EXPECT_EQ(PrintSizeModeForOption(3702), kModeStretch);
    EXPECT_EQ(PrintSizeModeForOption(3703), kModeMargins);
    EXPECT_EQ(PrintSizeModeForOption(3704), kModeScale);
    // A value that is none of the four options reads as margins, so an unset option still gives a
    // usable mode.
    EXPECT_EQ(PrintSizeModeForOption(0), kModeMargins);
}

TEST(StretchDibToRect, SourceOfAnAsymmetricPictureUnderAClip) {
    using namespace orv::output;
    // A 40 x 10 picture drawn 4 times wide and 10 times high into (100, 100)-(260, 200).
    const Rect dest{100, 100, 260, 200};
    // Clips are turned back into picture cells of 4 x 10 dots: cutting the top at 170 gives row
    // (170 - 100) / 10 = 7. BottomUpY counts rows from the bottom edge, so source rows 0 to 2 of
    // 10 start at 10 - 2 = 8.
    struct Row {
        const char* name;
        Rect clip;
        Rect wantDest, wantSource;
        int wantBottomUpY;
    } rows[] = {
        {"whole picture", dest, dest, {0, 0, 40, 10}, 0},
        {"left half", {0, 0, 180, 1000}, {100, 100, 180, 200}, {0, 0, 20, 10}, 0},
        {"bottom three rows", {0, 170, 1000, 1000}, {100, 170, 260, 200}, {0, 7, 40, 10}, 0},
        {"top two rows", {0, 0, 1000, 120}, {100, 100, 260, 120}, {0, 0, 40, 2}, 8},
        {"outside: nothing", {0, 0, 50, 50}, {}, {}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const StretchPlan plan = PlanStretchDibToRect(dest, r.clip, 40, 10);
        EXPECT_EQ(plan.dest, r.wantDest);
        EXPECT_EQ(plan.source, r.wantSource);
        if (!plan.dest.IsEmpty()) EXPECT_EQ(plan.BottomUpY(10), r.wantBottomUpY);
    }
}

TEST(TextLayoutTable, RowsAndTwips) {
    using namespace orv::output;
    EXPECT_EQ(TextLayoutRow(0).columns, 1);
    EXPECT_EQ(TextLayoutRow(1).columns, 2);
    // Positions are in twips, 20 to the point: 8772 is 438.6 points, where the A4 two-column print
    // job test looks for its second column.
    EXPECT_EQ(TextLayoutRow(1).a4X[1], 8772);
    EXPECT_EQ(TextLayoutRow(2).columnWidth, 13700);
    EXPECT_EQ(TextLayoutRow(7).columnWidth, 10080) << "an unknown row reads as row 0";
    // 1440 twips make an inch, so an inch at 600 dpi is 600 dots, and minus half an inch at 300
    // dpi is -150.
    EXPECT_EQ(TwipsToDevice(1440, 600), 600);
    EXPECT_EQ(TwipsToDevice(-720, 300), -150);
    EXPECT_EQ(HeaderBand(Letter600(false)), (Rect{300, 150, 4500, 300}));
}

}  // namespace
