// Brightness-contrast and colour balance on picture documents.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "AdjustTestSupport.h"
#include "imaging/BlendModes.h"
#include "imaging/PixelRegion.h"
#include "photo/ColorAdjustments.h"
#include "photo/ImageDocumentModel.h"
#include "photo/LivePreview.h"

namespace {

using orv::test::Bgr;
using orv::test::PictureBytes;

// Within the 6 by 5 pixels used here nothing wraps: blue reaches 5 * 31 + 4 = 159, green falls to
// 255 - 65 = 190 and red reaches 4 * 40 + 5 = 165. Pixel (0, 0) has blue 0, which leaves room for
// the brightening checked further down.
Bgr Mixed(int x, int y) { return Bgr{uint8_t(x * 31 + y), uint8_t(255 - x * 13), uint8_t(y * 40 + x)}; }

TEST(ColorBalance, TransferCurvesAndWorkedLookups) {
    const auto& t = photo::GetColorBalanceTransfers();
    EXPECT_EQ(t.shadowsAdd[0], 0.0);
    EXPECT_NEAR(t.shadowsAdd[64], 0.5029, 1e-4);
    EXPECT_NEAR(t.highlightsAdd[0], 0.075, 1e-12);
    EXPECT_NEAR(t.shadowsSubtract[255], 0.075, 1e-12);
    // Comparing addresses shows that both calls hand out one shared table set, not a fresh copy.
    EXPECT_EQ(&t, &photo::GetColorBalanceTransfers());

    photo::ColorBalance cb;
    cb.MakeTables();
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(cb.RedLookup()[size_t(i)], i);
        ASSERT_EQ(cb.BlueLookup()[size_t(i)], i);
    }
    // The shifts go into element 0 of the arrays, the shadows. Red 64 with +30 gives 64 + 30 *
    // 0.5029 = 79.09, so 79. Blue 255 with -30 gives 255 - 30 * 0.075 = 252.75 and is expected as
    // 252, so the fraction is dropped and not rounded.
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
        // The shifts were written straight into the public arrays, so the lookups must be rebuilt
        // before they are read.
        c.MakeTables();
        const auto& lookup = r.channel == 0 ? c.RedLookup() : c.BlueLookup();
        EXPECT_EQ(lookup[size_t(r.input)], r.output) << r.name;
    }
    photo::ColorBalance c;
    // The ranges are numbered 0 to 2, and a larger number is held at 2.
    c.SetRange(7);
    EXPECT_EQ(c.Range(), 2);
    c.SetRange(1);
    EXPECT_EQ(c.Range(), 1);
}

TEST(ColorBalance, KeepsLightnessAndRendersOnlyOnChange) {
    photo::ImageDocumentModel doc;
    // The mask bytes run from 0 to 5 * 50 = 250, a different one for each column, so a mask
    // shifted sideways or rewritten by a render would show.
    orv::test::FillColorPicture(doc.Image(), 6, 5, Mixed, [](int x, int) { return uint8_t(x * 50); });
    const std::string before = PictureBytes(doc.Image());
    photo::ColorBalance cb;
    cb.Begin(&doc, &doc.Image());
    cb.SetCyanRed(0);  // no change, no render
    EXPECT_EQ(cb.Renders(), 0);
    EXPECT_EQ(PictureBytes(doc.Image()), before) << "all shifts 0 with kept lightness is the identity";
    cb.SetCyanRed(30);
    cb.SetCyanRed(30);
    // Two calls with the same value count as one render, because the second changes nothing.
    EXPECT_EQ(cb.Renders(), 1);
    // Choosing another range does not render by itself. The count goes from 1 to 2 over this line
    // and the next, and that one comes from the yellow-blue shift.
    cb.SetRange(2);
    cb.SetYellowBlue(-20);
    EXPECT_EQ(cb.Renders(), 2);
    // The document's pixels are already shifted, so the unshifted colours are built again to
    // compare with.
    img::CDibImage original;
    orv::test::FillColorPicture(original, 6, 5, Mixed);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const uint8_t* p = doc.Image().GetPixelAddress(x, y);
            const uint8_t* o = original.GetPixelAddress(x, y);
            // The lightness may be off by 1, since the converted colour is rounded to whole bytes.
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
    // The undo above has put the first pixels back, so the earlier bytes still serve as the
    // reference for this second object.
    off.Begin(&doc, &doc.Image());
    // The preview has to be off before the shift is set, or the setter would render and the count
    // of 0 below would fail.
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
    // 2048 * 1024 is 2^21 pixels, fewer than the 2^24 colours, so the bijection below gives no
    // colour twice.
    constexpr int kW = 2048, kH = 1024;
    const auto colour = [](int x, int y) {
        // The product is formed first and then cut to 24 bits. An odd multiplier is invertible
        // modulo 2^24, and the wrap at 2^32 does no harm because 2^24 divides it.
        const uint32_t c = (uint32_t(y) * kW + uint32_t(x)) * 2654435761u & 0xFFFFFFu;  // a bijection
        return Bgr{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
    };
    img::CDibImage picture, out;
    orv::test::FillColorPicture(picture, kW, kH, colour);
    // The output needs its full size and depth before a region can be laid over it. It is reused
    // by the three cases, whose regions cover the whole picture and so overwrite the former
    // result.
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
        // The last argument is false for the region that is read and true for the one that is
        // written.
        img::InitPixelRegion(s, &picture, 0, 0, kW, kH, false);
        img::InitPixelRegion(d, &out, 0, 0, kW, kH, true);
        cb.Pixels(s, d);
        // Stops a case after five reported pixels, since a systematic error would otherwise print
        // two million lines. The break leaves the row, and the outer condition then ends the case.
        int wrong = 0;
        for (int y = 0; y < kH && wrong < 5; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t* p = picture.GetPixelAddress(x, y);
                int r = cb.RedLookup()[p[2]], g = cb.GreenLookup()[p[1]], b = cb.BlueLookup()[p[0]];
                int h = 0, l = 0, sat = 0;
                img::RgbToHls255(r, g, b, h, l, sat);
                // The lightness comes from the unshifted pixel p. The value l of the shifted
                // colour is computed but deliberately not passed on, which is what keeps the
                // lightness.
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

// The plain conversion of one pixel (blue, green, red): lookups, hue and saturation of the shifted
// colour, back to RGB at the pixel's own lightness.
std::array<uint8_t, 3> KeptByConversion(const uint8_t* p, const uint8_t* red, const uint8_t* green,
                                        const uint8_t* blue) {
    // The lookups are indexed in the pixel's byte order, so red reads p[2] and blue p[0]. The
    // result goes back in the same blue, green, red order and can be compared bytewise with a
    // picture row.
    int r = red[p[2]], g = green[p[1]], b = blue[p[0]];
    int h = 0, l = 0, sat = 0;
    img::RgbToHls255(r, g, b, h, l, sat);
    img::Hls255ToRgb(h, int(img::RgbLightness(p[2], p[1], p[0])), sat, r, g, b);
    return {uint8_t(b), uint8_t(g), uint8_t(r)};
}

// Every way of the kept-lightness row this processor has (AVX-512, AVX2, tables) against the plain
// conversion: every 23rd colour of the 2^24 and the corners of the
// colour cube, through the lookups of real settings and through random ones
// (which reach shifted colours no setting makes), in rows of every length up to 40 pixels and rows
// that cross the 512-pixel blocks, written in place or to another row.
TEST(ColorBalance, KeptLightnessRowMatchesTheConversionOnEveryWay) {
    // Packed blue, green, red triples without row padding, so colour i starts at byte 3 * i and
    // any stretch of the vector can serve as a row.
    std::vector<uint8_t> colours;
    // 23 shares no factor with 256, so the low byte passes through all its values instead of
    // repeating a few. The loop yields 729445 colours.
    for (uint32_t c = 0; c < (1u << 24); c += 23) {
        colours.push_back(uint8_t(c));
        colours.push_back(uint8_t(c >> 8));
        colours.push_back(uint8_t(c >> 16));
    }
    // Greys, primaries and the corners of the cube.
    for (int v : {0, 1, 127, 128, 254, 255})
        for (int k = 0; k < 8; ++k) {
            // With v = 127, k = 7 gives the grey 127, 127, 127, while k = 0 gives blue 128, green
            // 0 and red 255.
            colours.push_back(uint8_t(k & 1 ? v : 255 - v));
            colours.push_back(uint8_t(k & 2 ? v : 0));
            colours.push_back(uint8_t(k & 4 ? v : 255));
        }
    const size_t count = colours.size() / 3;
    // Holds the three tables by value, so an entry outlives the object that computed it.
    struct Lookups {
        const char* name;
        std::array<uint8_t, 256> red, green, blue;
    };
    std::vector<Lookups> lookups;
    // Writes the arrays directly and takes copies of the finished lookups. The ColorBalance object
    // ends with the call, so pointers into it would dangle.
    const auto settings = [&](const char* name, std::array<double, 3> cr, std::array<double, 3> mg,
                              std::array<double, 3> yb) {
        photo::ColorBalance cb;
        cb.cyanRed = cr;
        cb.magentaGreen = mg;
        cb.yellowBlue = yb;
        cb.MakeTables();
        lookups.push_back({name, cb.RedLookup(), cb.GreenLookup(), cb.BlueLookup()});
    };
    settings("all 0", {0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    settings("old photo", {30, 0, 0}, {0, 0, 0}, {-30, 0, 0});
    settings("+255 everywhere", {255, 255, 255}, {255, 255, 255}, {255, 255, 255});
    settings("-255 everywhere", {-255, -255, -255}, {-255, -255, -255}, {-255, -255, -255});
    settings("mixed extremes", {-100, 100, 0}, {100, 0, -100}, {0, -100, 100});
    // The seed is fixed and the sequence of mt19937 is laid down by the standard, so a failure can
    // be repeated on another machine.
    std::mt19937 random(12345);
    for (int k = 0; k < 2; ++k) {
        Lookups l{"random", {}, {}, {}};
        for (int i = 0; i < 256; ++i) {
            l.red[size_t(i)] = uint8_t(random());
            l.green[size_t(i)] = uint8_t(random());
            l.blue[size_t(i)] = uint8_t(random());
        }
        lookups.push_back(l);
    }
    std::vector<uint8_t> expected(colours.size()), out(colours.size());
    for (const Lookups& l : lookups) {
        // The expected bytes are worked out once for a set of lookups and then serve all three
        // ways.
        for (size_t i = 0; i < count; ++i) {
            const auto e = KeptByConversion(&colours[3 * i], l.red.data(), l.green.data(), l.blue.data());
            std::memcpy(&expected[3 * i], e.data(), 3);
        }
        for (const auto& [way, wayName] : {std::pair{photo::KeptLightnessWay::kAvx512, ", AVX-512"},
                                           std::pair{photo::KeptLightnessWay::kAvx2, ", AVX2"},
                                           std::pair{photo::KeptLightnessWay::kTables, ", tables"}}) {
            // A way whose instructions this processor lacks must not be called, so it is passed
            // over without a failure.
            if (!photo::KeptLightnessWayAvailable(way)) continue;
            // Rows of 1 to 40 pixels, then rows of 1037 (two 512-pixel blocks and a tail).
            out = colours;
            // The output was just reset to the source colours. The rows done in place read their
            // input from it, and without the reset a second way would start from the first one's
            // results.
            size_t at = 0;
            // Widths 1 to 40 take 820 pixels, and after that the width stays at 1037 = 2 * 512 +
            // 13. The colours end inside a row, so the last one is cut to the 699 that are left.
            for (int width = 1; at < count; width = width < 40 ? width + 1 : 1037) {
                const int w = int(std::min<size_t>(size_t(width), count - at));
                // The choice goes by the nominal width. Odd widths, 1037 among them, run in place,
                // and even widths up to 40 write to a separate row.
                if (width % 2)  // in place
                    photo::KeepLightnessRow(&out[3 * at], &out[3 * at], w, l.red.data(), l.green.data(), l.blue.data(),
                                            way);
                else
                    photo::KeepLightnessRow(&colours[3 * at], &out[3 * at], w, l.red.data(), l.green.data(),
                                            l.blue.data(), way);
                at += size_t(w);
            }
            // Counts anew for each way, so one broken way does not hide the failures of the next.
            int wrong = 0;
            for (size_t i = 0; i < count && wrong < 5; ++i)
                if (std::memcmp(&out[3 * i], &expected[3 * i], 3) != 0) {
                    ++wrong;
                    ADD_FAILURE() << l.name << wayName << ": colour " << int(colours[3 * i + 2]) << " "
                                  << int(colours[3 * i + 1]) << " " << int(colours[3 * i]) << " became "
                                  << int(out[3 * i + 2]) << " " << int(out[3 * i + 1]) << " " << int(out[3 * i])
                                  << ", expected " << int(expected[3 * i + 2]) << " " << int(expected[3 * i + 1]) << " "
                                  << int(expected[3 * i]);
                }
        }
    }
}

// A region narrower than the picture, with its mask: kept lightness on and off gives the
// conversion's (or the lookups') bytes inside the region, copies the mask and leaves every byte
// outside the region as it was.
TEST(ColorBalance, RegionInsideAPictureWithAndWithoutKeptLightness) {
    // The region used below is 50 by 5 pixels at (3, 2), which leaves untouched pixels on all four
    // sides.
    constexpr int kW = 61, kH = 9;
    const auto colour = [](int x, int y) {
        const uint32_t c = (uint32_t(y) * kW + uint32_t(x)) * 2654435761u;
        return Bgr{uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
    };
    img::CDibImage picture, out;
    orv::test::FillColorPicture(picture, kW, kH, colour, [](int x, int y) { return uint8_t(x * 4 + y); });
    for (bool keep : {true, false}) {
        // Refilled for both settings with a fixed colour and mask byte, so that a write outside
        // the region shows. Inside, the copied mask bytes run from 3 * 4 + 2 = 14 to 52 * 4 + 6 =
        // 214 and can't be mistaken for the 3 that was there.
        orv::test::FillColorPicture(
            out, kW, kH,
            [](int, int) {
                return Bgr{7, 8, 9};
            },
            [](int, int) { return uint8_t(3); });
        photo::ColorBalance cb;
        cb.SetPreserveLuminosity(keep);
        cb.cyanRed = {40, -10, 0};
        cb.magentaGreen = {0, 25, -60};
        cb.yellowBlue = {-35, 0, 90};
        cb.MakeTables();
        img::PixelRegion s, d;
        img::InitPixelRegion(s, &picture, 3, 2, 50, 5, false);
        img::InitPixelRegion(d, &out, 3, 2, 50, 5, true);
        cb.Pixels(s, d);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t* q = out.GetPixelAddress(x, y);
                // The right and bottom limits are exclusive: 3 + 50 = 53 and 2 + 5 = 7.
                const bool inside = x >= 3 && x < 53 && y >= 2 && y < 7;
                std::array<uint8_t, 3> want{7, 8, 9};
                if (inside) {
                    const uint8_t* p = picture.GetPixelAddress(x, y);
                    // With kept lightness off, the result is the plain lookup of each channel,
                    // again in blue, green, red order.
                    want = keep ? KeptByConversion(p, cb.RedLookup().data(), cb.GreenLookup().data(),
                                                   cb.BlueLookup().data())
                                : std::array<uint8_t, 3>{cb.BlueLookup()[p[0]], cb.GreenLookup()[p[1]],
                                                         cb.RedLookup()[p[2]]};
                }
                // ASSERT ends the test at the first wrong byte, so a shifted region does not print
                // a failure for every pixel.
                ASSERT_EQ(q[0], want[0]) << keep << " " << x << "," << y;
                ASSERT_EQ(q[1], want[1]) << keep << " " << x << "," << y;
                ASSERT_EQ(q[2], want[2]) << keep << " " << x << "," << y;
                ASSERT_EQ(out.GetMaskValue(x, y), inside ? picture.GetMaskValue(x, y) : 3)
                    << keep << " " << x << "," << y;
            }
    }
}

// A grey picture made without a palette handle (its colours only in the DIB's table) becomes
// 24-bit inside the colour balance's undo step, so the shift shows; Undo brings the grey back.
TEST(ColorBalance, GreyPictureWithoutPaletteHandleIsPromotedInTheSameStep) {
    photo::ImageDocumentModel doc;
    orv::test::FillGreyPicture(doc.Image(), 5, 3, [](int x, int y) { return uint8_t(40 + x * 30 + y * 10); });
    // Checks the premise: without a palette handle the greys exist only in the DIB's own colour
    // table.
    ASSERT_EQ(doc.Image().GetPalette(), nullptr);
    // Must be taken before Begin, which already turns the picture into 24 bits.
    const std::string before = PictureBytes(doc.Image());
    photo::ColorBalance cb;
    // With kept lightness the conversion would move green and blue as well, and the exact checks
    // on them below would fail.
    cb.SetPreserveLuminosity(false);
    cb.Begin(&doc, &doc.Image());
    ASSERT_EQ(doc.Image().GetBitsPerPixel(), 24);
    cb.SetCyanRed(60);
    cb.Commit();
    for (int x = 0; x < 5; ++x) {
        const uint8_t* p = doc.Image().GetPixelAddress(x, 1);
        // Row 1 holds the greys 50, 80, 110, 140 and 170, far enough from 255 for red to rise.
        const int grey = 40 + x * 30 + 10;
        EXPECT_GT(p[2], grey) << x;  // red rose
        EXPECT_EQ(p[1], grey);
        EXPECT_EQ(p[0], grey);
    }
    EXPECT_EQ(doc.History().UndoText(), "Color Balance");
    ASSERT_TRUE(doc.UndoLast());  // the whole group: the shift and the promotion
    EXPECT_EQ(doc.Image().GetBitsPerPixel(), 8);
    EXPECT_EQ(PictureBytes(doc.Image()), before);
    // One undo emptied the history, so the promotion was not left behind as a step of its own.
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
    // Three different settings, 40, -20 and -70, make three renders, and the repeated 40 adds
    // none.
    EXPECT_EQ(bc.Renders(), 3);
    bc.Cancel();
    EXPECT_EQ(PictureBytes(doc.Image()), before);
    // Cancel puts the pixels back without leaving an undo entry.
    EXPECT_EQ(doc.History().UndoEntries(), 0u);

    // Neutral settings leave the pixels (within rounding); a commit always renders once more.
    bc.Begin(&doc, &doc.Image(), true);
    bc.Commit();
    // The count runs on from the 3 before the cancel. This Begin rendered nothing, and the commit
    // adds one although the preview was on. Unlike here, the colour balance commit above adds none
    // in that case.
    EXPECT_EQ(bc.Renders(), 4);
    EXPECT_EQ(doc.History().UndoText(), "Brightness/Contrast");
    const std::string after = PictureBytes(doc.Image());
    // The casts matter because char may be signed: a byte of 200 would read as -56 and spoil the
    // distance.
    for (size_t i = 0; i < after.size(); ++i) ASSERT_NEAR(uint8_t(after[i]), uint8_t(before[i]), 1);

    // A brightened picture, undone and redone.
    bc.Begin(&doc, &doc.Image(), true);
    bc.SetBrightness(127);
    bc.Commit();
    const std::string bright = PictureBytes(doc.Image());
    // Byte 0 is the blue of the top-left pixel, which Mixed makes 0.
    EXPECT_GT(uint8_t(bright[0]), uint8_t(before[0]));
    ASSERT_TRUE(doc.UndoLast());
    // The redo must bring back the same bytes as the commit did.
    ASSERT_TRUE(doc.RedoLast());
    EXPECT_EQ(PictureBytes(doc.Image()), bright);
    // Commit and cancel without a Begin do nothing.
    photo::BrightnessContrast idle;
    idle.Commit();
    idle.Cancel();
}

}  // namespace
