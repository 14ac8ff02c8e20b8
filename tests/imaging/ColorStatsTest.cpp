// Colour statistics against ImageMagick's count of colours, and compositing.
#include <gtest/gtest.h>

#include "imaging/DibImage.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace img;
using orv::test::ScratchDir;

namespace {

// GetPixel reports failure by its return value, so it is checked here for each read; v starts at 0
// so that a refused read still returns a defined number. The result is a palette index for an
// 8-bit picture and a colour for a 24-bit one.
uint32_t Pixel(CDibImage& im, int x, int y) {
    uint32_t v = 0;
    EXPECT_TRUE(im.GetPixel(x, y, v));
    return v;
}

}  // namespace

TEST(ColorStats, CountsAgreeWithImageMagick) {
    if (!orv::test::HaveTool("/usr/bin/identify")) ORV_SKIP_MISSING();
    ScratchDir dir;
    // (colours drawn, what we report): counting stops at 256.
    struct Case {
        // For the depths up to 8 bits this is the number of indexes used, so it must fit the
        // colour table: 2 of 2, 9 of 16, 200 of 256.
        int colors;
        int bits;
    } cases[] = {{1, 24}, {2, 24}, {100, 24}, {255, 24}, {256, 24}, {300, 24}, {2, 1}, {9, 4}, {200, 8}};
    for (auto c : cases) {
        CDibImage im;
        ASSERT_TRUE(im.Create(40, 20, c.bits));
        if (c.bits <= 8) {
            // Distinct colours in the table so that indexes and colours count alike.
            uint8_t* table = im.dib.Data() + 40;
            // The table follows the 40-byte header, four bytes an entry in the order blue, green,
            // red, reserved. The first byte alone already makes each entry different.
            for (int i = 0; i < CDibImage::ColorsForBitCount(c.bits); ++i) {
                table[4 * i] = uint8_t(i);
                table[4 * i + 1] = uint8_t(255 - i);
                table[4 * i + 2] = 7;
            }
        }
        // 40 x 20 is 800 pixels, visited row by row. Even with 300 colours each one is drawn at
        // least twice.
        for (int i = 0; i < 800; ++i) {
            uint32_t v = uint32_t(i % c.colors);
            // The number is split over red and green so that more than 256 colours are possible:
            // 299 becomes red 43, green 1, blue 33.
            if (c.bits == 24) v = MakeRgb(uint8_t(v), uint8_t(v >> 8), 33);
            im.SetPixel(i % 40, i / 40, v);
        }
        auto path = dir / "c.bmp";
        orv::test::WriteBmpForTest(path, im.dib);
        auto k = orv::test::Run({"/usr/bin/identify", "-format", "%k", path.string()});
        ASSERT_TRUE(k);
        int magick = std::stoi(*k);
        EXPECT_EQ(im.CountColors(), std::min(magick, 256)) << c.colors << " at " << c.bits;
        LogPalette pal;
        int exact = im.CollectExactPalette(pal, 256);
        // Unlike CountColors, which stops at 256 and returns it, the palette collection gives 0
        // once the maximum is reached: 255 colours return 255, but 256 and 300 both return 0.
        EXPECT_EQ(exact, magick < 256 ? magick : 0) << c.colors;
        if (exact > 1 && c.bits == 24) {
            EXPECT_EQ(pal.palNumEntries, exact);
            EXPECT_EQ(pal.palPalEntry[1], (PaletteEntry{1, 0, 33, 0}));  // order of first appearance
        }
    }
    CDibImage empty;
    EXPECT_EQ(empty.CountColors(), 0);
    LogPalette pal;
    EXPECT_EQ(empty.CollectExactPalette(pal, 256), 0);
}

TEST(ColorStats, TwoColoursInOrderOfAppearance) {
    CDibImage im;
    ASSERT_TRUE(im.Create(3, 2, 24));
    im.FillColor(MakeRgb(9, 8, 7));
    // The fill colour was written first, yet this pixel must become entry 0: the order comes from
    // scanning the pixels from row 0, not from the order of the writes.
    im.SetPixel(0, 0, MakeRgb(1, 2, 3));
    LogPalette pal;
    pal.palPalEntry[0].peFlags = 5;
    ASSERT_EQ(im.CollectExactPalette(pal, 256), 2);
    EXPECT_EQ(pal.palPalEntry[0], (PaletteEntry{1, 2, 3, 5}));  // the flags byte stays
    EXPECT_EQ(pal.palPalEntry[1], (PaletteEntry{9, 8, 7, 0}));
    EXPECT_EQ(im.CollectExactPalette(pal, 2), 0);  // the maximum reached
}

TEST(ColorStats, CopyPixelsToComposesByMask) {
    CDibImage target;
    ASSERT_TRUE(target.Create(4, 4, 24));
    target.FillColor(0xFFFFFF);
    CDibImage src;
    ASSERT_TRUE(src.Create(3, 3, 24));
    src.FillColor(MakeRgb(10, 100, 200));
    // Each mask value weighs the source against the target. 128 mixes the two, 0 at (2, 2) leaves
    // the target's white, and 255 at (1, 2) takes the source colour unchanged.
    src.CreateMask(128);
    src.SetMaskValue(2, 2, 0);
    src.SetMaskValue(1, 2, 255);
    src.CopyPixelsTo(target, 0, 0, 3, 3, 0, 0);
    // Integer division truncates the weighted mean over a white target: for 10 it is (1280 +
    // 32385) / 255 = 132, for 100 it is 177 and for 200 it is 227.
    auto mix = [](int v) { return uint8_t((128 * v + 127 * 255) / 255); };
    EXPECT_EQ(Pixel(target, 0, 0), MakeRgb(mix(10), mix(100), mix(200)));
    EXPECT_EQ(Pixel(target, 2, 2), 0xFFFFFFu);
    EXPECT_EQ(Pixel(target, 1, 2), MakeRgb(10, 100, 200));
    EXPECT_EQ(Pixel(target, 3, 3), 0xFFFFFFu);

    // An 8-bit target receives the nearest index of its palette.
    CDibImage eight;
    ASSERT_TRUE(eight.Create(2, 2, 8));
    CDibImage red;
    ASSERT_TRUE(red.Create(2, 2, 24));
    red.FillColor(MakeRgb(250, 0, 0));
    red.CopyPixelsTo(eight, 0, 0, 2, 2, 0, 0);
    // Pixel returns an index here, so the colour has to be looked up. Red 250 is not kept exactly:
    // the nearest entry is 255.
    EXPECT_EQ(HalftonePalette()[Pixel(eight, 1, 1)], (PaletteEntry{255, 0, 0, 0}));
    // and back: the index becomes its colour.
    CDibImage back;
    ASSERT_TRUE(back.Create(2, 2, 24));
    eight.CopyPixelsTo(back, 0, 0, 2, 2, 0, 0);
    EXPECT_EQ(Pixel(back, 0, 1), MakeRgb(255, 0, 0));

    // Equal depths copy rows; a block wider than the target copies only what fits.
    CDibImage narrow;
    ASSERT_TRUE(narrow.Create(2, 3, 24));
    CDibImage wide;
    ASSERT_TRUE(wide.Attach(orv::test::MakeTestDib(24, 5, 2, 6)));
    wide.CopyPixelsTo(narrow, 0, 0, 5, 2, 0, 0);
    EXPECT_EQ(Pixel(narrow, 1, 1), Pixel(wide, 1, 1));
    // Only rows 0 and 1 were copied, so row 2 still holds the zeros it had after Create.
    EXPECT_EQ(Pixel(narrow, 0, 2), 0u);
    wide.CopyPixelsTo(narrow, 0, 0, 0, 2, 0, 0);  // nothing for an empty block
}

TEST(ColorStats, FormatQueries) {
    CDibImage im;
    EXPECT_FALSE(im.IsRleCompressed());
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        ASSERT_TRUE(im.Create(2, 2, bits));
        EXPECT_EQ(im.IsStandardFormat(), bits != 16 && bits != 32) << bits;
    }
    PackedDib rle = CreateEmptyDib(4, 4, 8);
    // Offset 16 of the header is the compression field. Only that field changes, the pixel bytes
    // do not, so the answers below depend on the header alone.
    StoreU32LE(rle.Data() + 16, BI_RLE8);
    ASSERT_TRUE(im.Attach(std::move(rle)));
    EXPECT_TRUE(im.IsRleCompressed());
    EXPECT_FALSE(im.IsStandardFormat());
    uint32_t v;
    EXPECT_FALSE(im.GetPixel(0, 0, v));  // compressed rows are not addressed
    im.offsetX = 3;
    im.offsetY = 4;
    int x, y;
    im.GetOffset(x, y);
    EXPECT_EQ(x + y, 7);
}
