// Brightness-contrast and colour balance on picture documents.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "AdjustTestSupport.h"
#include "imaging/BlendModes.h"
#include "imaging/PixelRegion.h"
#include "photo/ColorAdjustments.h"
#include "photo/ImageDocumentModel.h"
#include "photo/LivePreview.h"

namespace {

using orv::test::Bgr;
using orv::test::PictureBytes;

Bgr Mixed(int x, int y) { return Bgr{uint8_t(x * 31 + y), uint8_t(255 - x * 13), uint8_t(y * 40 + x)}; }

TEST(ColorBalance, TransferCurvesAndWorkedLookups) {
    const auto& t = photo::GetColorBalanceTransfers();
    EXPECT_EQ(t.shadowsAdd[0], 0.0);
    EXPECT_NEAR(t.shadowsAdd[64], 0.5029, 1e-4);
    EXPECT_NEAR(t.highlightsAdd[0], 0.075, 1e-12);
    EXPECT_NEAR(t.shadowsSubtract[255], 0.075, 1e-12);
    EXPECT_EQ(&t, &photo::GetColorBalanceTransfers());

    photo::ColorBalance cb;
    cb.MakeTables();
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(cb.RedLookup()[size_t(i)], i);
        ASSERT_EQ(cb.BlueLookup()[size_t(i)], i);
    }
    struct Row {
        const char* name;
        double cyanRedShadows, yellowBlueShadows;
        int channel;  // 0 red, 2 blue
        int input, output;
    } rows[] = {
        {"red 0 stays (m(0) = 0)", 30, 0, 0, 0, 0},    {"red 64 becomes 79", 30, 0, 0, 64, 79},
        {"blue 64 becomes 34", 0, -30, 2, 64, 34},     {"blue 128 becomes 99", 0, -30, 2, 128, 99},
        {"blue 255 becomes 252", 0, -30, 2, 255, 252}, {"blue 10 clamps to 0", 0, -30, 2, 10, 0},
    };
    for (const Row& r : rows) {
        photo::ColorBalance c;
        c.cyanRed[0] = r.cyanRedShadows;
        c.yellowBlue[0] = r.yellowBlueShadows;
        c.MakeTables();
        const auto& lookup = r.channel == 0 ? c.RedLookup() : c.BlueLookup();
        EXPECT_EQ(lookup[size_t(r.input)], r.output) << r.name;
    }
    photo::ColorBalance c;
    c.SetRange(7);
    EXPECT_EQ(c.Range(), 2);
    c.SetRange(1);
    EXPECT_EQ(c.Range(), 1);
}

TEST(ColorBalance, KeepsLightnessAndRendersOnlyOnChange) {
    photo::ImageDocumentModel doc;
    orv::test::FillColorPicture(doc.Image(), 6, 5, Mixed, [](int x, int) { return uint8_t(x * 50); });
    const std::string before = PictureBytes(doc.Image());
    photo::ColorBalance cb;
    cb.Begin(&doc, &doc.Image());
    cb.SetCyanRed(0);  // no change, no render
    EXPECT_EQ(cb.Renders(), 0);
    EXPECT_EQ(PictureBytes(doc.Image()), before) << "all shifts 0 with kept lightness is the identity";
    cb.SetCyanRed(30);
    cb.SetCyanRed(30);
    EXPECT_EQ(cb.Renders(), 1);
    cb.SetRange(2);
    cb.SetYellowBlue(-20);
    EXPECT_EQ(cb.Renders(), 2);
    img::CDibImage original;
    orv::test::FillColorPicture(original, 6, 5, Mixed);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const uint8_t* p = doc.Image().GetPixelAddress(x, y);
            const uint8_t* o = original.GetPixelAddress(x, y);
            EXPECT_NEAR(img::RgbLightness(p[2], p[1], p[0]), img::RgbLightness(o[2], o[1], o[0]), 1.0);
            EXPECT_EQ(doc.Image().GetMaskValue(x, y), x * 50);
        }
    cb.Commit();  // the preview is on: no render more
    EXPECT_EQ(cb.Renders(), 2);
    EXPECT_EQ(doc.History().UndoText(), "Color Balance");
    ASSERT_TRUE(doc.UndoLast());
    EXPECT_EQ(PictureBytes(doc.Image()), before);

    // With the preview off, the commit renders once.
    photo::ColorBalance off;
    off.Begin(&doc, &doc.Image());
    off.SetPreview(false);
    off.SetCyanRed(50);
    EXPECT_EQ(off.Renders(), 0);
    off.Commit();
    EXPECT_EQ(off.Renders(), 1);
    EXPECT_NE(PictureBytes(doc.Image()), before);
}

// Kept lightness gives exactly the pixels of the plain conversion (shifted colour to hue, lightness
// and saturation, back to RGB at the original lightness) over two million different colours.
TEST(ColorBalance, KeptLightnessMatchesTheHlsRoundTripOnEveryPixel) {
    constexpr int kW = 2048, kH = 1024;
    const auto colour = [](int x, int y) {
        const uint32_t c = (uint32_t(y) * kW + uint32_t(x)) * 2654435761u & 0xFFFFFFu;  // a bijection
        return Bgr{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
    };
    img::CDibImage picture, out;
    orv::test::FillColorPicture(picture, kW, kH, colour);
    orv::test::FillColorPicture(out, kW, kH, [](int, int) { return Bgr{}; });
    struct Shifts {
        std::array<double, 3> cyanRed, magentaGreen, yellowBlue;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{30, 0, -40}, {0, -20, 0}, {-20, 10, 0}},
        {{-100, 100, 0}, {100, 0, -100}, {0, -100, 100}},
    };
    for (const Shifts& c : cases) {
        photo::ColorBalance cb;
        cb.cyanRed = c.cyanRed;
        cb.magentaGreen = c.magentaGreen;
        cb.yellowBlue = c.yellowBlue;
        cb.MakeTables();
        img::PixelRegion s, d;
        img::InitPixelRegion(s, &picture, 0, 0, kW, kH, false);
        img::InitPixelRegion(d, &out, 0, 0, kW, kH, true);
        cb.Pixels(s, d);
        int wrong = 0;
        for (int y = 0; y < kH && wrong < 5; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t* p = picture.GetPixelAddress(x, y);
                int r = cb.RedLookup()[p[2]], g = cb.GreenLookup()[p[1]], b = cb.BlueLookup()[p[0]];
                int h = 0, l = 0, sat = 0;
                img::RgbToHls255(r, g, b, h, l, sat);
                img::Hls255ToRgb(h, int(img::RgbLightness(p[2], p[1], p[0])), sat, r, g, b);
                const uint8_t* q = out.GetPixelAddress(x, y);
                if (q[2] != r || q[1] != g || q[0] != b) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(q[2]) << " " << int(q[1]) << " "
                                  << int(q[0]) << ", expected " << r << " " << g << " " << b;
                    if (++wrong == 5) break;
                }
            }
    }
}

// A grey picture made without a palette handle (its colours only in the DIB's table) becomes
// 24-bit inside the colour balance's undo step, so the shift shows; Undo brings the grey back.
TEST(ColorBalance, GreyPictureWithoutPaletteHandleIsPromotedInTheSameStep) {
    photo::ImageDocumentModel doc;
    orv::test::FillGreyPicture(doc.Image(), 5, 3, [](int x, int y) { return uint8_t(40 + x * 30 + y * 10); });
    ASSERT_EQ(doc.Image().GetPalette(), nullptr);
    const std::string before = PictureBytes(doc.Image());
    photo::ColorBalance cb;
    cb.SetPreserveLuminosity(false);
    cb.Begin(&doc, &doc.Image());
    ASSERT_EQ(doc.Image().GetBitsPerPixel(), 24);
    cb.SetCyanRed(60);
    cb.Commit();
    for (int x = 0; x < 5; ++x) {
        const uint8_t* p = doc.Image().GetPixelAddress(x, 1);
        const int grey = 40 + x * 30 + 10;
        EXPECT_GT(p[2], grey) << x;  // red rose
        EXPECT_EQ(p[1], grey);
        EXPECT_EQ(p[0], grey);
    }
    EXPECT_EQ(doc.History().UndoText(), "Color Balance");
    ASSERT_TRUE(doc.UndoLast());  // the whole group: the shift and the promotion
    EXPECT_EQ(doc.Image().GetBitsPerPixel(), 8);
    EXPECT_EQ(PictureBytes(doc.Image()), before);
    EXPECT_FALSE(doc.History().CanUndo());
}

TEST(BrightnessContrast, PreviewCommitAndCancel) {
    photo::ImageDocumentModel doc;
    orv::test::FillColorPicture(doc.Image(), 5, 4, Mixed);
    const std::string before = PictureBytes(doc.Image());
    photo::BrightnessContrast bc;
    bc.Begin(&doc, &doc.Image(), true);
    bc.SetBrightness(40);
    bc.SetBrightness(40);
    EXPECT_EQ(bc.Renders(), 1) << "the same value renders once";
    bc.SetContrast(-20);
    bc.SetBrightness(-70);
    EXPECT_EQ(bc.Renders(), 3);
    bc.Cancel();
    EXPECT_EQ(PictureBytes(doc.Image()), before);
    EXPECT_EQ(doc.History().UndoEntries(), 0u);

    // Neutral settings leave the pixels (within rounding); a commit always renders once more.
    bc.Begin(&doc, &doc.Image(), true);
    bc.Commit();
    EXPECT_EQ(bc.Renders(), 4);
    EXPECT_EQ(doc.History().UndoText(), "Brightness/Contrast");
    const std::string after = PictureBytes(doc.Image());
    for (size_t i = 0; i < after.size(); ++i) ASSERT_NEAR(uint8_t(after[i]), uint8_t(before[i]), 1);

    // A brightened picture, undone and redone.
    bc.Begin(&doc, &doc.Image(), true);
    bc.SetBrightness(127);
    bc.Commit();
    const std::string bright = PictureBytes(doc.Image());
    EXPECT_GT(uint8_t(bright[0]), uint8_t(before[0]));
    ASSERT_TRUE(doc.UndoLast());
    ASSERT_TRUE(doc.RedoLast());
    EXPECT_EQ(PictureBytes(doc.Image()), bright);
    // Commit and cancel without a Begin do nothing.
    photo::BrightnessContrast idle;
    idle.Commit();
    idle.Cancel();
}

}  // namespace
