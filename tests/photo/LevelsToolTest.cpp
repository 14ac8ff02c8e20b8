// The Fix run's levels tool: marker arithmetic, what each change redraws, the bar pictures,
// clamping of typed values, and the picture a Save leaves beside ImageMagick's -level/+level.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../imaging/ImagingTestSupport.h"
#include "AdjustTestSupport.h"
#include "imaging/LoadDispatch.h"
#include "photo/ImageDocumentModel.h"
#include "photo/ImagePreviewLayout.h"
#include "photo/LevelsTool.h"
#include "tests/support/TestSupport.h"

namespace {

using orv::test::Bgr;
using photo::LevelsTool;

// Keeps the flags of each refresh in the order they came and counts preview wishes apart from
// them, so a test can tell a change that only redraws the tool from one that also wants the
// picture rendered again.
struct LevelsRecordingView : photo::ILevelsToolView {
    std::vector<unsigned> refreshes;
    int previewWishes = 0;
    void LevelsRefresh(unsigned flags) override { refreshes.push_back(flags); }
    void LevelsPreviewWanted() override { ++previewWishes; }
};

// The casts wrap modulo 256, so the picture has jumps as well as slopes: at (7, 5) the first
// component is 259 + 55 = 314, stored as 58. The value depends on the coordinates alone, so every
// run starts from the same pixels.
Bgr FixPattern(int x, int y) {
    return {uint8_t(x * 37 + y * 11), uint8_t(x * 5 + y * 29), uint8_t(200 - x * 13 - y * 7)};
}

// The expected gammas fit ten to the power (middle - x) / half width, rounded to two decimals.
// With markers at 0 and 256, x = 192 gives (128 - 192) / 128 = -0.5, and 10^-0.5 = 0.316 becomes
// 0.32. Positions beyond the markers stop at 0.10 and 10.00.
TEST(LevelsToolMarkers, GammaMarkerDraggedBetweenBlackAndWhite) {
    // Black at level 0 (position 0), white at 255 (position 256).
    struct Row {
        const char* name;
        int x, low, high;
        // An empty value stands for a drag that must leave the gamma alone: with black and white
        // on one position there is no span to measure the drag against.
        std::optional<double> gamma;
    } rows[] = {
        {"middle", 128, 0, 256, 1.00},
        {"on the white marker", 256, 0, 256, 0.10},
        {"on the black marker", 0, 0, 256, 10.00},
        {"past the white marker", 300, 0, 256, 0.10},
        {"left of the black marker", -20, 40, 200, 10.00},
        {"three quarters", 192, 0, 256, 0.32},
        {"equal markers keep the gamma", 100, 100, 100, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto g = photo::LevelsGammaAt(r.x, r.low, r.high);
        // A mismatch has to end the test here, because the next line reads r.gamma after testing
        // only g.
        ASSERT_EQ(g.has_value(), r.gamma.has_value());
        if (g) EXPECT_DOUBLE_EQ(*g, *r.gamma);
    }
    // The marker sits where a drag to it gives its gamma back.
    for (double gamma : {0.1, 0.5, 1.0, 2.0, 10.0}) {
        // Marker positions are whole numbers, so the way back is not exact. Between 20 and 220 the
        // half width is 100, and one position changes the gamma by 10^0.01, about 2.3 percent; the
        // 5 percent margin covers this and the rounding to two decimals.
        const int x = photo::LevelsGammaPosition(20, 220, gamma);
        EXPECT_NEAR(*photo::LevelsGammaAt(x, 20, 220), gamma, gamma * 0.05) << gamma;
    }
    // Levels run from 0 to 255 but bar positions from 0 to 256, so white sits one past its level
    // while 128 stays at 128.
    EXPECT_EQ(photo::LevelsMarkerPosition(255), 256);
    EXPECT_EQ(photo::LevelsMarkerPosition(128), 128);
    // The way back scales by 255 / 256, and positions off either end of the bar give the end
    // level.
    EXPECT_EQ(photo::LevelsLevelAt(256), 255);
    EXPECT_EQ(photo::LevelsLevelAt(-5), 0);
    EXPECT_EQ(photo::LevelsLevelAt(400), 255);
}

// All blocks share one tool. Reset comes before a block that needs the black, gamma and white
// markers back at positions 0, 128 and 256.
TEST(LevelsToolMarkers, DragsPickTheNearestMarkerAndEqualMarkersKeepTheGamma) {
    photo::ImageDocumentModel doc;
    orv::test::FillColorPicture(doc.Image(), 8, 6, FixPattern);
    LevelsRecordingView view;
    LevelsTool tool(doc, doc.Image(), &view);
    tool.SetLowInput(100);
    tool.SetHighInput(100);
    tool.SetGamma(2.5);
    // The gamma marker sits on both others; the black marker is first and wins the tie.
    tool.BarPress(true, 100);
    EXPECT_EQ(tool.ActiveMarker(), photo::kMarkerLowInput);
    tool.BarRelease();
    // The press picked the black marker on a span of zero width, where no gamma can be worked out,
    // so 2.5 has to survive it.
    EXPECT_DOUBLE_EQ(tool.Current().gamma, 2.5);

    tool.Reset();
    // The white marker at 256 is 6 away and the gamma marker at 128 is 122 away.
    tool.BarPress(true, 250);  // nearest: white
    EXPECT_EQ(tool.ActiveMarker(), photo::kMarkerHighInput);
    tool.BarMotion(200);
    // Position 200 gives 200 * 255 / 256 = 199.2, stored as 199.
    EXPECT_EQ(tool.Current().highInput, 199);
    tool.BarMotion(-50);  // never below the black point
    EXPECT_EQ(tool.Current().highInput, 0);
    tool.BarRelease();
    EXPECT_FALSE(tool.Dragging());
    tool.BarMotion(128);  // no button: nothing moves
    EXPECT_EQ(tool.Current().highInput, 0);

    tool.Reset();
    tool.BarPress(true, 120);  // gamma marker at 128
    ASSERT_EQ(tool.ActiveMarker(), photo::kMarkerGamma);
    // Dragging the gamma marker onto the white one gives the lower end of its range.
    tool.BarMotion(256);
    tool.BarRelease();
    EXPECT_DOUBLE_EQ(tool.Current().gamma, 0.1);

    // The false picks the output bar, which has its own markers at 0 and 256, so position 10
    // belongs to the low one.
    tool.BarPress(false, 10);
    EXPECT_EQ(tool.ActiveMarker(), photo::kMarkerLowOutput);
    // Position 300 lies past the bar and gives level 255, as LevelsLevelAt does for 400.
    tool.BarMotion(300);
    tool.BarRelease();
    EXPECT_EQ(tool.Current().lowOutput, 255);
}

// The rows share one tool and run in order, each building on the state left before it. The second
// row is silent only because the first stored 10, and a low input of 250 is capped only because
// the high input was set to 240. Moving or removing a row changes what later ones must expect.
TEST(LevelsToolRefresh, EachChangeRedrawsWhatItTouches) {
    photo::ImageDocumentModel doc;
    orv::test::FillColorPicture(doc.Image(), 8, 6, FixPattern);
    LevelsRecordingView view;
    LevelsTool tool(doc, doc.Image(), &view);
    struct Row {
        const char* name;
        std::function<void()> change;
        // One entry for each refresh, in order; an empty list means the value was refused or
        // already set. A clamped value adds one bit to the plain pattern: 0x2A0 becomes 0x2A1 when
        // the low input is capped, and 0x340 becomes 0x350 when the high output is.
        std::vector<unsigned> flags;
        // Counts the wishes for a new preview. Choosing a channel expects 0, since it refreshes
        // the tool without changing a level.
        int renders;
    } rows[] = {
        {"low input", [&] { tool.SetLowInput(10); }, {0x2A0}, 1},
        {"same low input", [&] { tool.SetLowInput(10); }, {}, 0},
        {"gamma", [&] { tool.SetGamma(1.5); }, {0x2A0}, 1},
        {"high input", [&] { tool.SetHighInput(240); }, {0x2A0}, 1},
        {"low output", [&] { tool.SetLowOutput(5); }, {0x340}, 1},
        {"high output", [&] { tool.SetHighOutput(250); }, {0x340}, 1},
        {"low input above high: stored as high, field shows it", [&] { tool.SetLowInput(250); }, {0x2A1}, 1},
        {"output 300: 255, field shows it", [&] { tool.SetHighOutput(300); }, {0x350}, 1},
        {"output -5: 0", [&] { tool.SetLowOutput(-5); }, {0x348}, 1},
        {"gamma 1e999 is no number", [&] { tool.SetGamma(std::numeric_limits<double>::infinity()); }, {}, 0},
        {"gamma NaN", [&] { tool.SetGamma(std::nan("")); }, {}, 0},
        {"gamma 0 clamps to 0.1", [&] { tool.SetGamma(0); }, {0x2A2}, 1},
        {"channel", [&] { tool.SetChannel(2); }, {4095}, 0},
        {"auto", [&] { tool.Auto(); }, {4095}, 1},
        {"reset", [&] { tool.Reset(); }, {4095}, 1},
        {"press and drag the black marker",
         [&] {
             // The reset row left the black marker at position 0, so this press picks it. Press
             // and motion refresh once each but wish for no preview; that waits for the release,
             // which is the next row and needs this drag still open.
             tool.BarPress(true, 0);
             tool.BarMotion(30);
         },
         {0x2A0, 0x2A0},
         0},
        {"release the black marker", [&] { tool.BarRelease(); }, {0x203}, 1},
        {"drag and release an output marker",
         [&] {
             // The high output marker stands at 256 after the reset. No motion comes between press
             // and release, and the release still asks for one preview.
             tool.BarPress(false, 256);
             tool.BarRelease();
         },
         {0x300, 0x210},
         1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The view is shared too, so it is emptied before each change; otherwise a row would also
        // count the refreshes of the rows before it.
        view.refreshes.clear();
        view.previewWishes = 0;
        r.change();
        EXPECT_EQ(view.refreshes, r.flags);
        EXPECT_EQ(view.previewWishes, r.renders);
    }
    // Channel 2 was chosen in an earlier row and is still current after Auto and Reset. The drag
    // to position 30 gives 30 * 255 / 256 = 29.9, cut to 29.
    EXPECT_EQ(tool.Settings()[2].lowInput, 29) << "the drag moved the black point of the channel shown";
}

// A null view is allowed here: the tool clamps and stores values with nobody to redraw.
TEST(LevelsToolRefresh, ClampedValuesAreTheOnesStored) {
    photo::ImageDocumentModel doc;
    orv::test::FillColorPicture(doc.Image(), 4, 4, FixPattern);
    LevelsTool tool(doc, doc.Image(), nullptr);
    // This has to come first, as 120 is the cap that the low input of 200 runs into. The low input
    // is then 120 itself and stops the later high input of 50.
    tool.SetHighInput(120);
    tool.SetLowInput(200);
    EXPECT_EQ(tool.Current().lowInput, 120);
    tool.SetHighInput(50);
    EXPECT_EQ(tool.Current().highInput, 120) << "white never below black";
    tool.SetHighOutput(300);
    tool.SetLowOutput(-5);
    tool.SetGamma(10.01);
    EXPECT_EQ(tool.Current().highOutput, 255);
    EXPECT_EQ(tool.Current().lowOutput, 0);
    EXPECT_DOUBLE_EQ(tool.Current().gamma, 10.0);
    // A damaged script's values are clamped as typed ones are.
    photo::LevelsSettings wild;
    // The fields are low input, high input, gamma, low output and high output. The high input -4
    // becomes 0 and then caps the low input, so 300 ends at 0 and not at 255. NaN falls back to
    // 1.0, and the outputs -1 and 999 stop at 0 and 255.
    wild[1] = {300, -4, std::nan(""), -1, 999};
    tool.Load(wild);
    const photo::LevelsChannel expected{0, 0, 1.0, 0, 255};
    EXPECT_EQ(tool.Settings()[1], expected);
}

TEST(LevelsToolBars, BarPicturesFollowTheChannel) {
    photo::ImageDocumentModel doc;
    orv::test::FillColorPicture(doc.Image(), 4, 4, FixPattern);
    LevelsTool tool(doc, doc.Image(), nullptr);
    // A bar is stored as rows of 256 pixels, three bytes each, without padding: pixel (77, 14)
    // starts at byte (14 * 256 + 77) * 3 = 10983.
    auto px = [](const photo::LevelsBarImage& bar, int x, int y) {
        const uint8_t* p = bar.data() + (size_t(y) * 256 + size_t(x)) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    using A = std::array<int, 3>;
    tool.SetChannel(1);
    tool.SetLowInput(100);  // red curve: 0 up to 100
    // Level 50 lies below the red black point of 100 and gives 0, while the untouched green and
    // blue curves give back 50.
    EXPECT_EQ(px(tool.InputBar(), 50, 0), (A{0, 50, 50})) << "colour channels show all three curves";
    // Row 6 is the last with the curves and row 7 the first with the ramp, so these two checks pin
    // the border between them.
    EXPECT_EQ(px(tool.InputBar(), 50, 6), (A{0, 50, 50}));
    EXPECT_EQ(px(tool.InputBar(), 50, 7), (A{50, 50, 50})) << "lower rows: grey ramp";
    EXPECT_EQ(px(tool.OutputBar(), 77, 14), (A{77, 0, 0})) << "output: red ramp";
    tool.SetChannel(3);
    EXPECT_EQ(px(tool.OutputBar(), 77, 0), (A{0, 0, 77}));
    tool.SetChannel(0);
    tool.SetHighInput(200);
    // With white at 200, level 100 gives 100 / 200 * 255 = 127.5, rounded up to 128.
    EXPECT_EQ(px(tool.InputBar(), 100, 3), (A{128, 128, 128})) << "value channel: its own curve";
    EXPECT_EQ(px(tool.OutputBar(), 200, 5), (A{200, 200, 200}));
}

TEST(LevelsToolChannels, FourEntriesOrFiveWithAMask) {
    photo::ImageDocumentModel plain, masked;
    orv::test::FillColorPicture(plain.Image(), 3, 3, FixPattern);
    // The mask alone makes the difference between the two pictures; both have the same size and
    // colours.
    orv::test::FillColorPicture(masked.Image(), 3, 3, FixPattern, [](int x, int) { return uint8_t(x * 100); });
    LevelsTool a(plain, plain.Image(), nullptr), b(masked, masked.Image(), nullptr);
    EXPECT_EQ(a.ChannelCount(), 4);
    EXPECT_EQ(b.ChannelCount(), 5);
    // The request for entry 4 ends on 3, the last entry there is.
    a.SetChannel(4);
    EXPECT_EQ(a.Channel(), 3) << "no alpha entry without a mask";
}

// --- Save, Cancel and Skip on real pictures ----------------------------------------------------

std::string LevelPercent(int v) { return std::to_string(v * 100.0 / 255.0) + "%"; }

// Edits go into the picture itself while the tool is open, so both ways out have to restore the
// pixels and leave the history recording again.
TEST(LevelsToolFinish, CancelAndSkipLeaveThePixelsAndNoUndoEntry) {
    for (int code : {photo::kFixCancel, photo::kFixSkip}) {
        SCOPED_TRACE(code);
        photo::ImageDocumentModel doc;
        // The mask is what lets SetChannel(4) below reach a fifth channel.
        orv::test::FillColorPicture(doc.Image(), 9, 7, FixPattern, [](int x, int y) { return uint8_t(x * 20 + y); });
        // Taken before the tool exists; once it has drawn its preview, the picture no longer holds
        // the unedited bytes.
        const std::string before = orv::test::PictureBytes(doc.Image());
        LevelsTool tool(doc, doc.Image(), nullptr);
        tool.SetLowInput(40);
        tool.SetGamma(0.4);
        tool.SetChannel(4);
        tool.SetHighOutput(90);
        // Without this check, edits that had no effect would let the restore check below pass.
        EXPECT_NE(orv::test::PictureBytes(doc.Image()), before) << "the preview shows the levels";
        EXPECT_EQ(tool.Finish(code), code);
        EXPECT_EQ(orv::test::PictureBytes(doc.Image()), before);
        EXPECT_EQ(doc.History().UndoEntries(), 0u);
        EXPECT_TRUE(doc.History().Recording());
        // A second Finish returns 0 and not the code it was given, so a caller can tell that
        // nothing was saved.
        EXPECT_EQ(tool.Finish(photo::kFixSave), 0) << "a finished picture stays finished";
    }
    // A tool dropped without a decision (its run went) puts the pixels back too.
    photo::ImageDocumentModel doc;
    orv::test::FillColorPicture(doc.Image(), 5, 5, FixPattern);
    const std::string before = orv::test::PictureBytes(doc.Image());
    {
        // The inner block ends the tool before the bytes are compared, so only its destructor can
        // have put them back.
        LevelsTool tool(doc, doc.Image(), nullptr);
        tool.SetLowInput(90);
    }
    EXPECT_EQ(orv::test::PictureBytes(doc.Image()), before);
}

// The same file goes through the tool and through ImageMagick with the same levels, and the raw
// samples are compared, so no expected pixels are stored here.
TEST(LevelsToolFinish, SaveMatchesConvertLevelPerChannel) {
    if (!orv::test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "ImageMagick missing";
    orv::test::ScratchDir dir;
    struct Picture {
        const char* name;
        std::vector<std::string> make;  // convert's arguments before the output
        // Decides the kind of PNG written, whether the opened picture must have a mask, and
        // whether three or four samples per pixel are compared.
        bool alpha;
    } pictures[] = {
        {"plasma", {"-size", "64x48", "-seed", "7", "plasma:yellow-navy"}, false},
        {"grey ramp", {"-size", "16x256", "gradient:black-white", "-type", "TrueColor"}, false},
        {"RGBA",
         {"-size", "40x30", "-seed", "3", "plasma:red-green", "(", "-size", "40x30", "gradient:white-black", ")",
          "-alpha", "off", "-compose", "CopyOpacity", "-composite"},
         true},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        const std::string file = (dir / (std::string(p.name) + ".png")).string();
        std::vector<std::string> argv{"/usr/bin/convert"};
        argv.insert(argv.end(), p.make.begin(), p.make.end());
        // The prefix fixes the PNG type. Left to choose, ImageMagick may write the grey ramp as a
        // grey or palette PNG, and the test would start from another kind of picture.
        argv.insert(argv.end(), {"-depth", "8", (p.alpha ? "PNG32:" : "PNG24:") + file});
        ASSERT_TRUE(orv::test::Run(argv));
        photo::ImageDocumentModel doc;
        ASSERT_TRUE(doc.Open(file, img::kTypePng));
        ASSERT_EQ(doc.Image().HasMask(), p.alpha);

        LevelsTool tool(doc, doc.Image(), nullptr);
        // Channel 1 pairs with R in the command below, 3 with B and 0 with RGB; green gets no
        // curve of its own.
        tool.SetChannel(1);
        tool.SetLowInput(30);
        tool.SetHighInput(200);
        tool.SetGamma(0.5);
        tool.SetChannel(3);
        tool.SetLowOutput(40);
        tool.SetHighOutput(210);
        tool.SetChannel(0);
        tool.SetLowInput(10);
        tool.SetGamma(1.7);
        if (p.alpha) {
            tool.SetChannel(4);
            tool.SetHighInput(180);
        }
        ASSERT_EQ(tool.Finish(photo::kFixSave), photo::kFixSave);
        EXPECT_EQ(doc.History().UndoEntries(), 1u);
        EXPECT_EQ(doc.History().UndoText(), "Level");

        // Colour curves first, then the value curve on red, green and blue.
        std::vector<std::string> level{"/usr/bin/convert", file,
                                       "-channel",         "R",
                                       "-level",           LevelPercent(30) + "," + LevelPercent(200) + ",0.5",
                                       "-channel",         "B",
                                       "+level",           LevelPercent(40) + "," + LevelPercent(210),
                                       "-channel",         "RGB",
                                       "-level",           LevelPercent(10) + "," + LevelPercent(255) + ",1.7"};
        // The mask has its own curve and takes no part in the RGB step. A gamma left out counts as
        // 1.
        if (p.alpha) level.insert(level.end(), {"-channel", "A", "-level", LevelPercent(0) + "," + LevelPercent(180)});
        // The +channel lifts the channel limit before writing. The output goes to standard output
        // as bare samples of one byte without a header, so its size is width * height * 3, or * 4
        // with alpha.
        level.insert(level.end(), {"+channel", "-depth", "8", p.alpha ? "rgba:-" : "rgb:-"});
        auto out = orv::test::Run(level);
        ASSERT_TRUE(out);
        std::string ours = orv::test::ImageRgb(doc.Image());
        // ImageRgb gives three bytes per pixel, so the mask value is put in after each pixel to
        // match the rgba order.
        if (p.alpha) {
            std::string rgba;
            const int w = doc.Image().GetWidth(), h = doc.Image().GetHeight();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    rgba.append(ours, size_t(y * w + x) * 3, 3);
                    rgba += char(doc.Image().GetMaskValue(x, y));
                }
            ours = rgba;
        }
        // The loop below indexes both strings with the same i, so differing sizes must end the
        // test first.
        ASSERT_EQ(out->size(), ours.size());
        int worst = 0;
        // Without the casts, samples above 127 would turn negative where char is signed. The
        // subtraction itself is done in int, so abs sees the true difference.
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::abs(uint8_t(ours[i]) - uint8_t((*out)[i])));
        // One level of difference is accepted, as the two programs may round differently.
        EXPECT_LE(worst, 1);
    }
}

TEST(LevelsToolFinish, PalettePictureIsMadeColourAndSavesAsOneStep) {
    photo::ImageDocumentModel doc;
    ASSERT_TRUE(doc.Image().Attach(orv::test::MakeTestDib(8, 12, 9)));
    // Colours are compared rather than stored bytes, since the picture changes between 8 and 24
    // bits during the test.
    const std::string before = orv::test::ImageRgb(doc.Image());
    {
        // The block closes the first tool before a second one opens on the same picture.
        LevelsTool tool(doc, doc.Image(), nullptr);
        tool.SetLowInput(60);
        tool.Finish(photo::kFixCancel);
    }
    EXPECT_EQ(doc.Image().GetBitsPerPixel(), 8) << "Cancel takes the colour promotion back";
    EXPECT_EQ(orv::test::ImageRgb(doc.Image()), before);
    LevelsTool tool(doc, doc.Image(), nullptr);
    tool.SetLowInput(60);
    tool.Finish(photo::kFixSave);
    EXPECT_EQ(doc.Image().GetBitsPerPixel(), 24);
    EXPECT_EQ(doc.History().UndoText(), "Level");
    // One undo has to be enough to bring the old colours back after the save.
    ASSERT_TRUE(doc.UndoLast());
    EXPECT_EQ(orv::test::ImageRgb(doc.Image()), before);
}

// --- The preview window's arithmetic ----------------------------------------------------------

TEST(PreviewScrollBars, BarsFollowWhatDoesNotFit) {
    using B = photo::PreviewScrollBars;
    // Holds the client size, the picture size, and the expected answer: horizontal bar, vertical
    // bar, then the width and height left for the picture.
    struct Row {
        const char* name;
        int cw, ch, pw, ph;
        B expected;
    } rows[] = {
        {"exactly the client size", 100, 80, 100, 80, {false, false, 100, 80}},
        {"one pixel wider", 100, 80, 101, 80, {true, true, 84, 64}},
        {"wider, height still fits", 100, 80, 101, 50, {true, false, 100, 64}},
        {"taller, then too wide", 100, 80, 90, 81, {true, true, 84, 64}},
        {"taller, width still fits", 100, 80, 50, 81, {false, true, 84, 80}},
        {"nothing to show", 100, 80, 0, 0, {false, false, 100, 80}},
        {"30000 wide in one pixel", 1, 1, 30000, 2, {true, true, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A bar is 16 thick and takes its room from the other direction, which may call for the
        // second bar. A 101 x 80 picture in 100 x 80 needs the horizontal one; that leaves 64 for
        // 80 rows, so the vertical one follows and the width drops to 84. A height of 50 still
        // fits in 64. Room smaller than a bar counts as 0.
        EXPECT_EQ(photo::DecidePreviewScrollBars(r.cw, r.ch, r.pw, r.ph, 16), r.expected);
    }
    // The scroll position stays between 0 and picture size minus view size, here 300 - 100 = 200.
    // A picture smaller than the view stays at 0.
    EXPECT_EQ(photo::ClampPreviewScroll(-1, 300, 100), 0);
    EXPECT_EQ(photo::ClampPreviewScroll(500, 300, 100), 200);
    EXPECT_EQ(photo::ClampPreviewScroll(5, 50, 100), 0);
    // A drag past an edge keeps that direction where it was.
    EXPECT_EQ(photo::DragPreviewScroll(190, 20, 300, 100), 190);
    // 190 + 10 lands exactly on the limit and is taken, while the 20 above would pass it and is
    // dropped whole instead of being cut to 200.
    EXPECT_EQ(photo::DragPreviewScroll(190, 10, 300, 100), 200);
    EXPECT_EQ(photo::DragPreviewScroll(3, -4, 300, 100), 3);
}

TEST(PreviewScrollBars, PixelsOfThePartShownOnly) {
    img::CDibImage masked;
    orv::test::FillColorPicture(
        masked, 6, 4,
        [](int x, int y) {
            return Bgr{uint8_t(x), uint8_t(y), 200};
        },
        [](int x, int) { return uint8_t(x == 5 ? 0 : 255); });
    // The size goes in as the wish and comes back cut to what the picture holds: from column 4 of
    // 6 only 2 of the 10 columns are left, while 2 rows from row 1 of 4 fit.
    int w = 10, h = 2;
    const std::vector<uint8_t> rgb = photo::PreviewPixels(masked, 4, 1, w, h);
    ASSERT_EQ(w, 2);
    ASSERT_EQ(h, 2);
    // The result is ordered red, green, blue, so the pixel (4, 1), filled as blue 4, green 1, red
    // 200, reads 200, 1, 4. The next one is in column 5, where the mask is 0.
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 6), (std::vector<uint8_t>{200, 1, 4, 255, 255, 255}))
        << "a transparent pixel shows the white below";
    // At one bit per pixel a row of 9 runs into a second byte, so this covers unpacking the bits
    // and looking up the colours.
    img::CDibImage palette;
    ASSERT_TRUE(palette.Attach(orv::test::MakeTestDib(1, 9, 3)));
    w = 9;
    h = 3;
    const std::vector<uint8_t> bits = photo::PreviewPixels(palette, 0, 0, w, h);
    const std::string expected = orv::test::ImageRgb(palette);
    EXPECT_EQ(std::string(bits.begin(), bits.end()), expected);
    // The start (20, 20) lies outside the 9 x 3 picture, so the width must come back as 0 along
    // with the empty result.
    w = h = 5;
    EXPECT_TRUE(photo::PreviewPixels(palette, 20, 20, w, h).empty());
    EXPECT_EQ(w, 0);
}

}  // namespace
