// The picture effects' named cases: each row is one case of an effect's rules; rows marked
// "(changed)" are where the library mends what the rules leave unsafe or wrong.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>

#include "common/ProgressSink.h"
#include "imaging/Darkroom.h"
#include "imaging/Effects.h"
#include "imaging/ImageMasking.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/effects/EffectsTestSupport.h"

namespace {

using img::CDibImage;
using orv::test::NoisePicture;
using orv::test::PictureFromRgb;
using orv::test::PictureState;
using orv::test::RgbAt;
using orv::test::SetRgb;
using orv::test::SolidPicture;
using Rgb = std::array<int, 3>;

// One named check in a table of cases. The name becomes the trace text, so a failure deep inside a
// shared helper still tells which row it came from.
struct Row {
    const char* name;
    // Returns void because the ASSERT macros leave a function with a plain return. The rows
    // capture the test's locals by reference, which holds because RunRows calls them before those
    // locals go out of scope.
    std::function<void()> check;
};

// Runs the rows in the order given. A failed ASSERT leaves just the lambda it stands in, so the
// rows after it still run and report.
void RunRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        // The trace lives for one turn of the loop, so a row's name does not stick to the failures
        // of the next row.
        SCOPED_TRACE(row.name);
        row.check();
    }
}

// ---- rectangle and mask helpers ----

TEST(EffectsCases, MaskAndTileHelpers) {
    // Builds a tile whose red is the column and green the row, so a colour read back from the
    // result names the tile pixel it came from. EXPECT is used rather than ASSERT because the
    // lambda returns a value.
    auto tile = [] {
        auto t = std::make_unique<CDibImage>();
        EXPECT_TRUE(t->Create(20, 20, 24));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) SetRgb(*t, x, y, x, y, 100);
        return t;
    };
    RunRows({
        {"x = -5 and width 20 work on columns 0 to 14",
         [&] {
             auto image = SolidPicture(30, 3, 200, 0, 0);
             image->CreateMask(0);
             auto t = tile();
             // Columns -5 to 14 are asked for, and the part left of 0 is dropped. Red 14 at column
             // 14 shows that the tile is laid from the picture's own origin: counted from the
             // rectangle's left edge it would be 14 + 5 = 19.
             image->BlendOverTiledImage(-5, 0, 20, 3, t.get());
             EXPECT_EQ(RgbAt(*image, 14, 1), (Rgb{14, 1, 100}));
             EXPECT_EQ(RgbAt(*image, 15, 1), (Rgb{200, 0, 0}));
         }},
        {"pixel (45, 7) takes the tile's (5, 7) where the mask is 0",
         [&] {
             auto image = SolidPicture(50, 10, 200, 0, 0);
             image->CreateMask(255);
             // The one pixel where the tile shows through. The 20 x 20 tile repeats, so column 45
             // reads tile column 45 - 2 x 20 = 5 and row 7 reads row 7; the neighbour at 44 has
             // mask 255 and keeps its red.
             image->SetMaskValue(45, 7, 0);
             auto t = tile();
             image->BlendOverTiledImage(0, 0, 50, 10, t.get());
             EXPECT_EQ(RgbAt(*image, 45, 7), (Rgb{5, 7, 100}));
             EXPECT_EQ(RgbAt(*image, 44, 7), (Rgb{200, 0, 0}));
         }},
        {"mask 128 over S = (200, 0, 0) and T = (0, 0, 100): red 100, blue 49",
         [&] {
             // The arguments are the picture's value, the tile's value and the mask. The picture
             // gets 200 x 128 / 255 = 100.4, cut to 100; the tile gets the remaining 127 parts,
             // 100 x 127 / 255 = 49.8, cut to 49 and not rounded to 50.
             EXPECT_EQ(img::BlendOverTile(200, 0, 128), 100);
             EXPECT_EQ(img::BlendOverTile(0, 100, 128), 49);
         }},
        {"(changed) a rectangle past the right and bottom edges is clipped there",
         [&] {
             auto image = SolidPicture(10, 10, 1, 2, 3);
             image->CreateMask(0);
             auto t = tile();
             // The right and bottom edges here would be 5 + INT_MAX, which does not fit an int, so
             // the case covers the clipping arithmetic as well as the clipping. Pixel (9, 9) takes
             // tile pixel (9, 9), again counted from the picture's origin and not from (5, 5).
             image->BlendOverTiledImage(5, 5, INT_MAX, INT_MAX, t.get());
             EXPECT_EQ(RgbAt(*image, 9, 9), (Rgb{9, 9, 100}));
             EXPECT_EQ(RgbAt(*image, 4, 9), (Rgb{1, 2, 3}));
         }},
        {"flattened colours: maximum 1 adds the first half-transparent pixel only",
         [&] {
             auto image = SolidPicture(4, 2, 200, 100, 0);
             SetRgb(*image, 1, 0, 10, 20, 30);
             SetRgb(*image, 2, 0, 40, 50, 60);
             image->CreateMask(255);
             image->SetMaskValue(0, 0, 0);    // transparent: never counts
             image->SetMaskValue(1, 0, 128);  // the first one
             image->SetMaskValue(2, 0, 128);
             img::LogPalette palette;
             // The background is black, so a flattened channel is just value x mask / 255: red 10
             // x 128 / 255 = 5 and blue 30 x 128 / 255 = 15. The pixel at (2, 0) would qualify
             // too, but the limit of 1 is used up by then.
             image->AddFlattenedMaskColors(0x000000, palette, 1);
             ASSERT_EQ(palette.palNumEntries, 1);
             EXPECT_EQ(palette.palPalEntry[0].peRed, 10 * 128 / 255);
             EXPECT_EQ(palette.palPalEntry[0].peBlue, 30 * 128 / 255);
         }},
        {"flattened colours: each colour once, opaque and transparent pixels never",
         [&] {
             auto image = SolidPicture(4, 4, 200, 100, 0);
             image->CreateMask(255);
             image->SetMaskValue(0, 0, 10);
             // Flattened on white, mask 10 gives green 248 and mask 20 gives 242, so the two
             // results differ. One entry is still expected: duplicates are told by the colour
             // before flattening, and the first pixel met decides the entry.
             image->SetMaskValue(3, 3, 20);  // same colour: nothing more
             image->SetMaskValue(1, 1, 0);
             img::LogPalette palette;
             image->AddFlattenedMaskColors(0xFFFFFF, palette, 256);
             ASSERT_EQ(palette.palNumEntries, 1);
             EXPECT_EQ(palette.palPalEntry[0].peGreen, (100 * 10 + 255 * 245) / 255);
         }},
        {"(changed) flattened colours never pass the palette's 256 entries",
         [&] {
             auto image = NoisePicture(8, 8, 3);
             image->CreateMask(77);
             img::LogPalette palette;
             // Leaves room for two more entries. The limit of 50 passed below counts colours to
             // add, not the total: were it a total, 254 would already be past it and nothing would
             // be added.
             palette.palNumEntries = 254;
             image->AddFlattenedMaskColors(0xFFFFFF, palette, 50);
             EXPECT_EQ(palette.palNumEntries, 256);
         }},
        {"mask bounds: right and bottom exclusive; no mask or all zero answers false",
         [&] {
             auto image = SolidPicture(10, 8, 0, 0, 0);
             // The value -1 cannot come from a search, so it shows whether the call wrote to its
             // outputs at all.
             int l = -1, t = -1, r = -1, b = -1;
             EXPECT_FALSE(image->GetMaskBounds(&l, &t, &r, &b));
             EXPECT_EQ(l, -1);
             image->CreateMask(0);
             EXPECT_FALSE(image->GetMaskBounds(&l, &t, &r, &b));
             // An all-zero mask answers false but has already written to the outputs: the left
             // bound is then 10, the picture's width. Callers must go by the return value and not
             // read the bounds after a false.
             EXPECT_EQ(l, 10);
             image->SetMaskValue(3, 2, 1);
             // The content now spans (3, 2) to (7, 5), so the exclusive bounds are right 7 + 1 = 8
             // and bottom 5 + 1 = 6. The mask value 1 set above counts as content just as 255
             // does.
             image->SetMaskValue(7, 5, 255);
             ASSERT_TRUE(image->GetMaskBounds(&l, &t, &r, &b));
             // Rgb serves here merely as an array of three ints, to compare left, top and right in
             // one go.
             EXPECT_EQ((Rgb{l, t, r}), (Rgb{3, 2, 8}));
             EXPECT_EQ(b, 6);
             image->SetMaskValue(0, 0, 9);  // content only at (0, 0) is found too
             ASSERT_TRUE(image->GetMaskBounds(&l, &t, &r, &b));
             EXPECT_EQ(l, 0);
         }},
        {"size and stride",
         [&] {
             auto image = SolidPicture(5, 3, 0, 0, 0);
             EXPECT_EQ(image->GetSize(), (img::Size{5, 3}));
             // Rows are padded to a multiple of 4 bytes: 5 pixels x 3 bytes = 15, rounded up to
             // 16.
             EXPECT_EQ(image->GetStride(), 16);
         }},
    });
}

// ---- point effects and hidden bits ----

TEST(EffectsCases, PointEffects) {
    RunRows({
        {"threshold 128: grey 128 white, (127, 128, 129) with luma 127.815 black",
         [] {
             auto image = PictureFromRgb(2, 1, std::string("\x80\x80\x80\x7f\x80\x81", 6));
             // The luma is compared without rounding and the threshold itself counts as white. The
             // second pixel has 0.299 x 127 + 0.587 x 128 + 0.114 x 129 = 127.815; rounded to 128
             // first, it would turn white.
             ASSERT_TRUE(img::Threshold(*image, 128));
             EXPECT_EQ(RgbAt(*image, 0, 0), (Rgb{255, 255, 255}));
             EXPECT_EQ(RgbAt(*image, 1, 0), (Rgb{0, 0, 0}));
         }},
        {"threshold above 255.0000000026 turns white black; 0 turns black white",
         [] {
             auto white = SolidPicture(2, 2, 255, 255, 255);
             // The luma weights written out in the hidden image test sum to 1.00000000001, which
             // puts white at 255.00000000255. This threshold lies just above that, so even white
             // falls below it.
             ASSERT_TRUE(img::Threshold(*white, 255.0000000027));
             EXPECT_EQ(RgbAt(*white, 1, 1), (Rgb{0, 0, 0}));
             auto black = SolidPicture(2, 2, 0, 0, 0);
             // Black's luma 0 equals the threshold, and equal is enough for white.
             ASSERT_TRUE(img::Threshold(*black, 0));
             EXPECT_EQ(RgbAt(*black, 1, 1), (Rgb{255, 255, 255}));
         }},
        {"solarize 50: t = 128, 128 stays, 129 becomes 126",
         [] {
             auto image = PictureFromRgb(1, 1, std::string("\x80\x81\x00", 3));
             // Values above t are inverted and the rest stay: 128 is not above 128, 129 becomes
             // 255 - 129 = 126, and 0 stays.
             ASSERT_TRUE(img::Solarize(*image, 50));
             EXPECT_EQ(RgbAt(*image, 0, 0), (Rgb{128, 126, 0}));
         }},
        {"solarize 100 changes nothing; 0 inverts every non-zero value",
         [] {
             auto image = PictureFromRgb(1, 1, std::string("\xff\x01\x00", 3));
             ASSERT_TRUE(img::Solarize(*image, 100));
             EXPECT_EQ(RgbAt(*image, 0, 0), (Rgb{255, 1, 0}));
             // The calls in this row work on one picture in turn. With t = 0, 255 becomes 0 and 1
             // becomes 254, while 0 is not above t and stays. The huge percentage after it must
             // leave that result alone, where a low t would turn 254 into 1.
             ASSERT_TRUE(img::Solarize(*image, 0));
             EXPECT_EQ(RgbAt(*image, 0, 0), (Rgb{0, 254, 0}));
             ASSERT_TRUE(img::Solarize(*image, 1e300));  // (changed) no int overflow
             EXPECT_EQ(RgbAt(*image, 0, 0), (Rgb{0, 254, 0}));
         }},
    });
}

// The hidden luma planes read back from the carrier's low bits, plane 15 first, red green blue.
std::vector<int> ReadHiddenLuma(CDibImage& carrier, int start, int hiddenPixels) {
    // Reads the layout HideImageInLowBits writes. The slot number counts the carrier's channels;
    // its remainder by the hidden pixel count names the hidden pixel and its quotient the plane,
    // counted down from 15. With 4 hidden pixels, slot 6 is pixel 6 % 4 = 2 in plane 15 - 6 / 4 =
    // 14.
    std::vector<int> luma(size_t(hiddenPixels), 0);
    const int total = carrier.width * carrier.height;
    int bit = 0;
    // The start is used as it is and is reduced only from the second pixel on, so it must be below
    // the carrier's pixel count. The carrier also needs at least 16 slots per hidden pixel; with
    // fewer, the walk would come round and mix earlier slots into later planes.
    for (int c = start; bit < 16 * hiddenPixels; c = (c + 1) % total) {
        const Rgb p = RgbAt(carrier, c % carrier.width, c / carrier.width);
        // The bit count is tested again inside the pixel because 16 planes need not fill whole
        // carrier pixels: 64 bits end after the first channel of the 22nd pixel, and its other two
        // channels hold no hidden data.
        for (int ch = 0; ch < 3 && bit < 16 * hiddenPixels; ++ch, ++bit)
            luma[size_t(bit % hiddenPixels)] |= (p[size_t(ch)] & 1) << (15 - bit / hiddenPixels);
    }
    return luma;
}

TEST(EffectsCases, HiddenImageBits) {
    auto hidden = PictureFromRgb(2, 2, std::string("\x7f\x80\x81\xff\xff\xff\x00\x00\x00\x10\xc0\x37", 12));
    // The lumas are cut to whole numbers: 127.815 gives 127, and the last pixel gives 4.784 +
    // 112.704 + 6.27 = 123.758, so 123. The expression is kept in the code so that the expected
    // value goes through the same arithmetic.
    const std::vector<int> luma = {127, 255, 0, int(0.299 * 0x10 + 0.587 * 0xc0 + 0.11400000001 * 0x37)};
    RunRows({
        {"the low bits read back give the hidden luma planes; the seven high bits stay",
         [&] {
             auto carrier = NoisePicture(6, 4, 5);  // 72 slots for 64 bits
             auto copy = img::HideImageInLowBits(*carrier, *hidden, 0);
             ASSERT_TRUE(copy);
             EXPECT_EQ(ReadHiddenLuma(*copy, 0, 4), luma);
             for (int y = 0; y < 4; ++y)
                 for (int x = 0; x < 6; ++x)
                     for (int c = 0; c < 3; ++c)
                         EXPECT_EQ(RgbAt(*copy, x, y)[size_t(c)] >> 1, RgbAt(*carrier, x, y)[size_t(c)] >> 1);
         }},
        {"2 x 2 in 4 x 4: pixel 1 holds plane 15 of hidden pixel 3, then plane 14 of pixels 0 and 1",
         [&] {
             // Planes 15..8 of 8-bit lumas are 0: all low bits of the first 11 pixels are cleared.
             auto carrier = SolidPicture(4, 4, 255, 255, 255);
             // In an all-255 carrier a channel reads 254 where a 0 was written and 255 where a 1
             // was. Pixel 1 covers slots 3, 4 and 5: slot 3 is the fourth of plane 15, and slots 4
             // and 5 open plane 14.
             auto copy = img::HideImageInLowBits(*carrier, *hidden, 0);
             ASSERT_TRUE(copy);
             EXPECT_EQ(RgbAt(*copy, 0, 0), (Rgb{254, 254, 254}));
             EXPECT_EQ(RgbAt(*copy, 1, 0), (Rgb{254, 254, 254}));
             // 48 slots hold planes 15..4: carrier pixel 15 holds plane 4 of hidden pixels 1, 2, 3.
             EXPECT_EQ(RgbAt(*copy, 3, 3), (Rgb{254 | ((255 >> 4) & 1), 254, 254 | ((luma[3] >> 4) & 1)}));
         }},
        {"a start equal to the pixel count begins at pixel 0",
         [&] {
             auto carrier = NoisePicture(6, 4, 5);
             auto a = img::HideImageInLowBits(*carrier, *hidden, 0);
             auto b = img::HideImageInLowBits(*carrier, *hidden, 24);
             ASSERT_TRUE(a && b);
             EXPECT_EQ(PictureState(*a), PictureState(*b));
         }},
        {"a start wraps round the carrier's end",
         [&] {
             auto carrier = NoisePicture(6, 4, 5);
             // The 64 bits take 22 carrier pixels: 10 to 23 up to the end, then 0 to 7. The reader
             // walks the same wrapped path, so it must be given the same start.
             auto copy = img::HideImageInLowBits(*carrier, *hidden, 10);
             ASSERT_TRUE(copy);
             EXPECT_EQ(ReadHiddenLuma(*copy, 10, 4), luma);
         }},
        {"a larger start finds no carrier pixel: an unchanged copy",
         [&] {
             auto carrier = NoisePicture(6, 4, 5);
             // The carrier has 24 pixels, so 25 is the first start past the accepted range. The
             // answer is still a picture and not null, unlike the refusals in the next row, so a
             // caller cannot tell from the pointer that nothing was hidden.
             auto copy = img::HideImageInLowBits(*carrier, *hidden, 25);
             ASSERT_TRUE(copy);
             EXPECT_EQ(PictureState(*copy), PictureState(*carrier));
         }},
        {"(changed) start -1, an empty or a non-24-bit hidden picture give null",
         [&] {
             auto carrier = NoisePicture(6, 4, 5);
             EXPECT_FALSE(img::HideImageInLowBits(*carrier, *hidden, -1));
             CDibImage empty;
             EXPECT_FALSE(img::HideImageInLowBits(*carrier, empty, 0));
             CDibImage indexed;
             // The size matches the valid hidden picture, so the depth is the one thing left to
             // refuse.
             ASSERT_TRUE(indexed.Create(2, 2, 8));
             EXPECT_FALSE(img::HideImageInLowBits(*carrier, indexed, 0));
         }},
        {"a hidden picture larger than the carrier fills what the carrier holds",
         [&] {
             auto carrier = NoisePicture(2, 2, 5);
             auto big = NoisePicture(9, 9, 6);
             // The carrier has 4 x 3 = 12 slots and the hidden picture asks for 81 x 16 = 1296.
             // Running out of slots is no failure: the copy comes back with a part of the top
             // plane in it, and its upper seven bits are untouched.
             auto copy = img::HideImageInLowBits(*carrier, *big, 0);
             ASSERT_TRUE(copy);
             EXPECT_EQ(RgbAt(*copy, 1, 1)[0] >> 1, RgbAt(*carrier, 1, 1)[0] >> 1);
         }},
    });
}

// ---- neighbourhood filters ----

TEST(EffectsCases, NeighbourhoodFilters) {
    RunRows({
        {"oil paint radius 1 on 5 x 5 changes only (1..3, 1..2)",
         [] {
             auto image = NoisePicture(5, 5, 11);
             auto before = NoisePicture(5, 5, 11);
             ASSERT_TRUE(img::OilPaint(*image, 1));
             int changed = 0;
             for (int y = 0; y < 5; ++y)
                 for (int x = 0; x < 5; ++x) {
                     // The changed area is not symmetric: with radius 1 the columns stop one short
                     // of the right edge, but the rows stop two short of the bottom, so row 3
                     // stays as it was.
                     const bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 2;
                     if (!inside) EXPECT_EQ(RgbAt(*image, x, y), RgbAt(*before, x, y)) << x << "," << y;
                     changed += RgbAt(*image, x, y) != RgbAt(*before, x, y);
                 }
             // Without this, a filter that did nothing would pass the checks on the untouched
             // border.
             EXPECT_GT(changed, 0);
         }},
        {"oil paint with all brightnesses different takes (x - 1, y - a)",
         [] {
             std::string rgb;
             // The 49 greys all differ, so no brightness occurs more often than another and the
             // result rests on the order in which the window is searched. Pixel (4, 3) gets the
             // value of (3, 1), number 1 x 7 + 3 = 10, grey 50.
             for (int i = 0; i < 49; ++i) rgb += {char(i * 5), char(i * 5), char(i * 5)};
             auto image = PictureFromRgb(7, 7, rgb);
             ASSERT_TRUE(img::OilPaint(*image, 2));
             EXPECT_EQ(RgbAt(*image, 2, 2)[0], (0 * 7 + 1) * 5);  // from (1, 0)
             EXPECT_EQ(RgbAt(*image, 4, 3)[0], (1 * 7 + 3) * 5);  // from (3, 1)
         }},
        {"median size 2 on a flat picture changes nothing",
         [] {
             auto image = SolidPicture(6, 6, 9, 99, 199);
             const std::string before = PictureState(*image);
             ASSERT_TRUE(img::Median(*image, 2));
             EXPECT_EQ(PictureState(*image), before);
         }},
        {"median size 1 (n = 2) takes the third smallest of four",
         [] {
             auto image = PictureFromRgb(2, 2, std::string("\x0a\0\0\x28\0\0\x14\0\0\x1e\0\0", 12));
             // The red values are 10, 40, 20 and 30; sorted, the third is 30. Both opposite
             // corners expect it, so the 2 x 2 window is kept inside the picture and covers the
             // same four pixels for each.
             ASSERT_TRUE(img::Median(*image, 1));
             EXPECT_EQ(RgbAt(*image, 0, 0)[0], 30);
             EXPECT_EQ(RgbAt(*image, 1, 1)[0], 30);
         }},
        {"despeckle {0, 0, 0, 5, 9, 9, 9, 9, 9}: the median 9 is the maximum, 5 is taken",
         [] {
             const int v[9] = {9, 0, 9, 5, 9, 0, 9, 0, 9};
             std::string rgb;
             for (int i : v) rgb += {char(i), char(i), char(i)};
             auto image = PictureFromRgb(3, 3, rgb);
             // Sorted, the middle one of the nine values is the fifth, a 9. As 9 is also the
             // window's largest value it is passed over for the next smaller value present, 5.
             ASSERT_TRUE(img::Despeckle(*image, 2));
             EXPECT_EQ(RgbAt(*image, 1, 1), (Rgb{5, 5, 5}));
         }},
        {"despeckle of equal values keeps them",
         [] {
             auto image = SolidPicture(4, 4, 7, 7, 7);
             // With equal values the median is the maximum here too, but there is no smaller value
             // to fall back on.
             ASSERT_TRUE(img::Despeckle(*image, 2));
             EXPECT_EQ(RgbAt(*image, 2, 2), (Rgb{7, 7, 7}));
         }},
        {"(changed) a window larger than the picture is cut to its smaller side; sizes below 1 are refused",
         [] {
             auto image = NoisePicture(3, 5, 2);
             EXPECT_TRUE(img::Median(*image, 1000000));
             EXPECT_TRUE(img::Despeckle(*image, INT_MAX));
             EXPECT_FALSE(img::Median(*image, 0));
             EXPECT_FALSE(img::Despeckle(*image, -1));
             EXPECT_FALSE(img::OilPaint(*image, 0));
             EXPECT_TRUE(img::OilPaint(*image, 1000000));  // nothing lies that far inside
         }},
        {"find edges: size 1 is 3 x 3, sizes 2 and 3 are 5 x 5",
         [] {
             auto small = NoisePicture(4, 4, 3);
             EXPECT_TRUE(img::FindEdges(*small, 1));
             // Unlike the median and despeckle, find edges refuses a window larger than the
             // picture and does not cut it down: 5 x 5 does not fit 4 x 4, while it just fits the
             // 5 x 5 picture below.
             EXPECT_FALSE(img::FindEdges(*small, 2));
             EXPECT_FALSE(img::FindEdges(*small, 3));
             auto five = NoisePicture(5, 5, 3);
             EXPECT_TRUE(img::FindEdges(*five, 3));
             EXPECT_FALSE(img::FindEdges(*five, 1000000));
             EXPECT_FALSE(img::FindEdges(*five, 0));
         }},
        {"find edges of a flat picture is black",
         [] {
             auto image = SolidPicture(6, 6, 50, 60, 70);
             ASSERT_TRUE(img::FindEdges(*image, 1));
             // The corner is checked as well because part of its window lies outside the picture;
             // the border must not show up as an edge.
             EXPECT_EQ(RgbAt(*image, 0, 0), (Rgb{0, 0, 0}));
             EXPECT_EQ(RgbAt(*image, 5, 3), (Rgb{0, 0, 0}));
         }},
        {"diffuse size 0: each pixel from itself or one to the right or below; the corner keeps itself",
         [] {
             auto image = NoisePicture(9, 7, 4);
             auto before = NoisePicture(9, 7, 4);
             ASSERT_TRUE(img::Diffuse(*image, 0, nullptr, 42));
             for (int y = 0; y < 7; ++y)
                 for (int x = 0; x < 9; ++x) {
                     // The candidates are clamped to the last column and row, so at (8, 6) all
                     // four are the pixel itself. The picture was made twice from the same noise
                     // number, which keeps the original colours at hand.
                     std::set<Rgb> allowed;
                     for (int dy = 0; dy <= 1; ++dy)
                         for (int dx = 0; dx <= 1; ++dx)
                             allowed.insert(RgbAt(*before, std::min(x + dx, 8), std::min(y + dy, 6)));
                     EXPECT_TRUE(allowed.count(RgbAt(*image, x, y))) << x << "," << y;
                 }
             EXPECT_EQ(RgbAt(*image, 8, 6), RgbAt(*before, 8, 6));
         }},
        {"diffuse: one generator start gives one picture, another start another",
         [] {
             auto a = NoisePicture(20, 20, 4), b = NoisePicture(20, 20, 4), c = NoisePicture(20, 20, 4);
             ASSERT_TRUE(img::Diffuse(*a, 6, nullptr, 7));
             ASSERT_TRUE(img::Diffuse(*b, 6, nullptr, 7));
             ASSERT_TRUE(img::Diffuse(*c, 6, nullptr, 8));
             EXPECT_EQ(PictureState(*a), PictureState(*b));
             EXPECT_NE(PictureState(*a), PictureState(*c));
         }},
        {"diffuse refuses pictures of 2 pixels or less either way, and negative sizes",
         [] {
             auto narrow = NoisePicture(2, 30, 1);
             EXPECT_FALSE(img::Diffuse(*narrow, 2));
             auto image = NoisePicture(5, 5, 1);
             EXPECT_FALSE(img::Diffuse(*image, -5));
             // A size far beyond the picture is accepted, in contrast to a negative one, so
             // offsets have to be held inside the picture.
             EXPECT_TRUE(img::Diffuse(*image, 1000000));
         }},
        {"(changed) sketch of a flat picture fails in auto contrast and leaves the picture as it was",
         [] {
             auto image = SolidPicture(8, 8, 90, 20, 30);
             const std::string before = PictureState(*image);
             EXPECT_FALSE(img::Sketch(*image, 1));
             EXPECT_EQ(PictureState(*image), before);
         }},
        {"sketch gives grey dark lines on a light ground",
         [] {
             auto image = SolidPicture(20, 20, 240, 240, 240);
             // The black column at 10 is the one source of contrast. The ground is sampled eight
             // columns away, beyond the line's reach, and must end as pure white although it
             // started at 240.
             for (int y = 0; y < 20; ++y) SetRgb(*image, 10, y, 0, 0, 0);
             ASSERT_TRUE(img::Sketch(*image, 1));
             const Rgb line = RgbAt(*image, 10, 10), ground = RgbAt(*image, 2, 10);
             EXPECT_EQ(line[0], line[1]);
             EXPECT_LT(line[0], ground[0]);
             EXPECT_EQ(ground, (Rgb{255, 255, 255}));
         }},
    });
}

// ---- emboss, pinch, motion trail ----

TEST(EffectsCases, ReliefPinchTrail) {
    RunRows({
        {"emboss of a flat picture without texture: trunc(Lz), elevation 30 gives 127",
         [] {
             auto image = SolidPicture(5, 5, 80, 80, 80);
             // A flat surface has no slope, so the direction 45 plays no part and just the
             // elevation counts: sin 30° is one half, and half of full light is cut down to 127,
             // not rounded to 128. The corner at (0, 4) must agree with the middle.
             ASSERT_TRUE(img::Emboss(*image, false, 45, 30, 1));
             EXPECT_EQ(RgbAt(*image, 2, 2), (Rgb{127, 127, 127}));
             EXPECT_EQ(RgbAt(*image, 0, 4), (Rgb{127, 127, 127}));
         }},
        {"emboss with texture, elevation 90: 200 becomes 199",
         [] {
             auto image = SolidPicture(4, 4, 200, 200, 200);
             // Light from straight overhead is the strongest a flat surface can get, and the
             // texture still loses one level to truncation. A result of 200 would mean the scaling
             // had changed.
             ASSERT_TRUE(img::Emboss(*image, true, 0, 90, 1));
             EXPECT_EQ(RgbAt(*image, 1, 1), (Rgb{199, 199, 199}));
         }},
        {"(changed) emboss: depth -1 is refused; negative shades are 0, not wrapped",
         [] {
             auto image = SolidPicture(4, 4, 200, 200, 200);
             EXPECT_FALSE(img::Emboss(*image, false, 0, 30, -1));
             // A negative elevation puts the light below the surface, so the shade is negative.
             // Stored in a byte without clamping it would come out as some bright value.
             ASSERT_TRUE(img::Emboss(*image, false, 0, -30, 1));
             EXPECT_EQ(RgbAt(*image, 1, 1), (Rgb{0, 0, 0}));
         }},
        {"emboss of fewer than 3 rows leaves the picture as it is",
         [] {
             auto image = NoisePicture(1, 2, 9);
             const std::string before = PictureState(*image);
             // Too few rows is not an error: the call answers true and changes nothing, unlike the
             // negative depth above.
             EXPECT_TRUE(img::Emboss(*image, false, 0, 30, 1));
             EXPECT_EQ(PictureState(*image), before);
             auto column = NoisePicture(1, 5, 9);  // one column: neighbours are the pixel itself
             EXPECT_TRUE(img::Emboss(*column, false, 0, 30, 1));
         }},
        {"(changed) pinch amount 0 is the identity, mask included",
         [] {
             auto image = NoisePicture(31, 17, 5);
             image->CreateMask(200);
             image->SetMaskValue(15, 8, 3);
             const std::string before = PictureState(*image);
             ASSERT_TRUE(img::Pinch(*image, 0, 0xFFFFFF));
             EXPECT_EQ(PictureState(*image), before);
         }},
        {"pinch of 200 x 100: R = 100, ys = 2, (100, 0) lies at 50 x 2 = R and keeps its value; (0, 50) too",
         [] {
             // The vertical distance is stretched by 200 / 100 = 2 to make the affected area an
             // ellipse. (100, 0) lies 50 x 2 = 100 from the centre and (0, 50) lies 100 from it,
             // both on the rim and so outside; (100, 25) lies at 25 x 2 = 50 and moves.
             auto image = NoisePicture(200, 100, 6);
             auto before = NoisePicture(200, 100, 6);
             ASSERT_TRUE(img::Pinch(*image, 50, 0xFFFFFF));
             EXPECT_EQ(RgbAt(*image, 100, 0), RgbAt(*before, 100, 0));
             EXPECT_EQ(RgbAt(*image, 0, 50), RgbAt(*before, 0, 50));
             EXPECT_EQ(RgbAt(*image, 100, 50), RgbAt(*before, 100, 50));  // the centre: f = 1
             EXPECT_NE(RgbAt(*image, 100, 25), RgbAt(*before, 100, 25));
         }},
        {"motion trail with 4 steps blends with alpha 175, 200, 225",
         [] {
             const int v[6] = {0, 60, 120, 180, 240, 30};
             std::string rgb;
             for (int i : v) rgb += {char(i), 0, 0};
             auto image = PictureFromRgb(6, 1, rgb);
             // Four steps make three blends, because step 0 is the picture itself.
             ASSERT_TRUE(img::MotionTrail(*image, 0, 4));
             // Step i shifts the row i columns to the right into the (not reset) shifted copy.
             int shifted[6], acc[6];
             // The shifted copy and the running result both start as the original row and then
             // change separately.
             for (int k = 0; k < 6; ++k) shifted[k] = acc[k] = v[k];
             const int alpha[3] = {175, 200, 225};
             for (int i = 1; i <= 3; ++i) {
                 // Step i writes from column i on, and the columns before it keep what earlier
                 // steps left there. After step 1, column 1 holds 0; step 2 starts at column 2, so
                 // column 1 stays 0 and does not go back to 60.
                 for (int k = 0; k + i < 6; ++k) shifted[k + i] = v[k];
                 // Alpha is the shifted copy's share in 256. At column 1 in the first step the
                 // shifted value is 0 and the result 60: (-60 x 175 + 60 x 256) >> 8 = 4860 >> 8 =
                 // 18. The shift cuts at every step, so the steps cannot be folded into one sum.
                 for (int k = 0; k < 6; ++k) acc[k] = ((shifted[k] - acc[k]) * alpha[i - 1] + acc[k] * 256) >> 8;
             }
             for (int k = 0; k < 6; ++k) EXPECT_EQ(RgbAt(*image, k, 0)[0], acc[k]) << k;
         }},
        {"motion trail with 1, 0 or -5 steps leaves the picture as it is",
         [] {
             auto image = NoisePicture(6, 6, 1);
             const std::string before = PictureState(*image);
             for (int steps : {1, 0, -5}) EXPECT_TRUE(img::MotionTrail(*image, 45, steps));
             EXPECT_EQ(PictureState(*image), before);
         }},
    });
}

// ---- bevels, frames, trims, gradients ----

TEST(EffectsCases, BevelsFramesTrimsGradients) {
    RunRows({
        {"bevel 10 x 10 on 100 x 50 runs; 50 on a 100-pixel-wide picture is refused",
         [] {
             auto image = SolidPicture(100, 50, 1, 2, 3);
             EXPECT_TRUE(img::BevelEdges(*image, 10, 10, true));
             // The two bands on opposite sides must leave something between them: 2 x 50 uses up
             // the whole width of 100, and 2 x 25 below uses up the height of 50.
             EXPECT_FALSE(img::BevelEdges(*image, 50, 10, true));
             EXPECT_FALSE(img::BevelEdges(*image, 10, 25, true));
         }},
        {"raised bevel: 100 becomes 172 in the top band and 139 in the left band",
         [] {
             auto image = SolidPicture(100, 50, 100, 100, 100);
             ASSERT_TRUE(img::BevelEdges(*image, 10, 10, true));
             // The light bands mix towards white in parts of 255. The top is strong, (100 x 135 +
             // 255 x 120) / 255 = 172; the left is soft, (100 x 190 + 255 x 65) / 255 = 139. The
             // dark bands use the same weights towards black, giving 74 and 52.
             EXPECT_EQ(RgbAt(*image, 50, 0)[0], 172);
             EXPECT_EQ(RgbAt(*image, 0, 25)[0], 139);
             EXPECT_EQ(RgbAt(*image, 99, 25)[0], 100 * 190 / 255);  // right band: soft dark
             EXPECT_EQ(RgbAt(*image, 50, 49)[0], 100 * 135 / 255);  // bottom band: strong dark
             EXPECT_EQ(RgbAt(*image, 50, 25)[0], 100);
         }},
        {"(changed) bevel bands higher than the side bands, and wider than half the row, stay inside the row",
         [] {
             auto image = SolidPicture(10, 50, 100, 100, 100);
             ASSERT_TRUE(img::BevelEdges(*image, 2, 20, true));
             // Row 19 of the top band: 19 corner pixels clamped to half the row, 5 light and 5 dark.
             EXPECT_EQ(RgbAt(*image, 4, 19)[0], (100 * 190 + 255 * 65) / 255);
             // The split falls in the middle of the 10-pixel row: column 4 is the last with the
             // left side's soft light, 139, and column 5 the first with the right side's soft
             // dark, 74.
             EXPECT_EQ(RgbAt(*image, 5, 19)[0], 100 * 190 / 255);
             auto other = SolidPicture(10, 50, 100, 100, 100);
             ASSERT_TRUE(img::BevelEdges(*other, 1, 20, false));
             // Bottom row: 1 - 19 corner pixels clamped to 0, the whole row strong (dark 255 when sunken).
             EXPECT_EQ(RgbAt(*other, 0, 49)[0], (100 * 135 + 255 * 120) / 255);
             EXPECT_EQ(RgbAt(*other, 9, 49)[0], (100 * 135 + 255 * 120) / 255);
             EXPECT_FALSE(img::BevelEdges(*other, -1, 2, true));
         }},
        {"border 0 and 0 is a copy at (0, 0, width, height)",
         [] {
             auto image = NoisePicture(7, 5, 3);
             const std::string before = PictureState(*image);
             img::Rect placed;
             ASSERT_TRUE(img::AddBorder(*image, 0, 0, 0x0000FF, nullptr, placed));
             EXPECT_EQ(placed, (img::Rect{0, 0, 7, 5}));
             EXPECT_EQ(PictureState(*image), before);
         }},
        {"frame colour (200, 100, 0): T1 (217, 148, 80) top, T2 (226, 175, 125) left, T3 (105, 52, 0) right, "
         "T4 (86, 43, 0) bottom",
         [] {
             auto image = SolidPicture(10, 6, 1, 2, 3);
             image->CreateMask(200);
             img::Rect placed;
             // The frame gives the picture's left and top, the canvas width and height, and the
             // two bevel widths. A 10 x 6 picture at (8, 7) leaves 8 columns to its right and 9
             // rows below.
             ASSERT_TRUE(img::AddFrame(*image, {8, 7, 26, 22, 2, 3}, img::MakeRgb(200, 100, 0), nullptr, placed));
             // The placed rectangle has exclusive ends: 8 + 10 = 18 and 7 + 6 = 13.
             EXPECT_EQ(placed, (img::Rect{8, 7, 18, 13}));
             ASSERT_EQ(image->GetSize(), (img::Size{26, 22}));
             // The light shades mix in white and the dark ones black, in parts of 255. T1 red is
             // (200 x 175 + 255 x 80) / 255 = 217 and T2 red is (200 x 130 + 255 x 125) / 255 =
             // 226; T3 is 200 x 135 / 255 = 105 and T4 is 200 x 110 / 255 = 86.
             EXPECT_EQ(RgbAt(*image, 13, 0), (Rgb{217, 148, 80}));
             EXPECT_EQ(RgbAt(*image, 0, 11), (Rgb{226, 175, 125}));
             EXPECT_EQ(RgbAt(*image, 25, 11), (Rgb{105, 52, 0}));
             EXPECT_EQ(RgbAt(*image, 13, 21), (Rgb{86, 43, 0}));
             EXPECT_EQ(RgbAt(*image, 4, 11), (Rgb{200, 100, 0}));  // the flat part
             // The inner bevel uses the shades the other way round: its left takes the outer
             // right's T3 and its top the outer bottom's T4, so the flat part looks raised against
             // the picture.
             EXPECT_EQ(RgbAt(*image, 7, 10), (Rgb{105, 52, 0}));   // inner bevel's left: T3
             EXPECT_EQ(RgbAt(*image, 12, 6), (Rgb{86, 43, 0}));    // inner bevel's top: T4
             EXPECT_EQ(RgbAt(*image, 12, 10), (Rgb{1, 2, 3}));
             // The picture brings its own mask along, and the added frame is fully opaque.
             EXPECT_EQ(image->GetMaskValue(12, 10), 200);
             EXPECT_EQ(image->GetMaskValue(2, 2), 255);
         }},
        {"(changed) frames with left or top below inner + outer, a picture that does not fit, or a canvas past "
         "the limits are refused",
         [] {
             auto image = NoisePicture(10, 6, 3);
             const std::string before = PictureState(*image);
             img::Rect placed;
             EXPECT_FALSE(img::AddFrame(*image, {4, 7, 26, 22, 2, 3}, 0, nullptr, placed));
             EXPECT_FALSE(img::AddFrame(*image, {8, 4, 26, 22, 2, 3}, 0, nullptr, placed));
             // The picture ends at column 18 of 20, so 2 columns remain on the right, fewer than
             // the 2 + 3 the bevels take.
             EXPECT_FALSE(img::AddFrame(*image, {8, 7, 20, 22, 2, 3}, 0, nullptr, placed));
             EXPECT_FALSE(img::AddFrame(*image, {8, 7, 26, 22, -1, 3}, 0, nullptr, placed));
             // With no margins, no bevels and the picture's own height, the width of one past 2^20
             // is the sole reason to refuse. The next case has a canvas whose area is far beyond
             // an int.
             EXPECT_FALSE(img::AddFrame(*image, {0, 0, (1 << 20) + 1, 6, 0, 0}, 0, nullptr, placed));
             EXPECT_FALSE(img::AddFrame(*image, {0, 0, INT_MAX, INT_MAX, 0, 0}, 0, nullptr, placed));
             EXPECT_FALSE(img::AddBorder(*image, -1, 0, 0, nullptr, placed));
             EXPECT_FALSE(img::AddBorder(*image, INT_MAX, 0, 0, nullptr, placed));
             // One comparison at the end covers the whole row, since every refused call worked on
             // the same picture.
             EXPECT_EQ(PictureState(*image), before);
         }},
        {"trim of a picture that is all background answers false",
         [] {
             auto image = SolidPicture(8, 8, 5, 5, 5);
             img::Rect kept;
             EXPECT_FALSE(img::Trim(*image, {}, 0, 15, 0, kept));
         }},
        {"trim flags 15 trim all four sides; flags 0 keep the picture and answer false",
         [] {
             auto image = SolidPicture(20, 10, 5, 5, 5);
             SetRgb(*image, 4, 3, 200, 0, 0);
             SetRgb(*image, 9, 6, 200, 0, 0);
             img::Rect kept;
             EXPECT_FALSE(img::Trim(*image, {}, 0, 0, 0, kept));
             // Only the chosen sides move: left and top go to the first content at (4, 3), right
             // and bottom stay at 20 and 10. This call crops the picture, which is why the next
             // case builds a fresh one.
             ASSERT_TRUE(img::Trim(*image, {}, 0, img::kTrimTop | img::kTrimLeft, 0, kept));
             EXPECT_EQ(kept, (img::Rect{4, 3, 20, 10}));
             auto again = SolidPicture(20, 10, 5, 5, 5);
             SetRgb(*again, 4, 3, 200, 0, 0);
             SetRgb(*again, 9, 6, 200, 0, 0);
             // When sides are trimmed by content, the last two numbers are margins across and
             // down. The content box (4, 3, 10, 7) grows by 1 and 2 to (3, 1, 11, 9), which is 8 x
             // 8.
             ASSERT_TRUE(img::Trim(*again, {0, 0, 1, 2}, 0, 15, 0, kept));
             EXPECT_EQ(kept, (img::Rect{3, 1, 11, 9}));
             EXPECT_EQ(again->GetSize(), (img::Size{8, 8}));
         }},
        {"(changed) content only at (0, 0) is a box of one pixel, not an empty one",
         [] {
             auto image = SolidPicture(6, 6, 5, 5, 5);
             SetRgb(*image, 0, 0, 255, 255, 255);
             img::Rect kept;
             // Corner 1 supplies the background here. Corner 0 would read the white pixel at (0,
             // 0), the very content that is to be kept.
             ASSERT_TRUE(img::Trim(*image, {}, 1, 15, 0, kept));
             EXPECT_EQ(kept, (img::Rect{0, 0, 1, 1}));
         }},
        {"trim tolerance: colours within the distance are background; pixels masked out never count",
         [] {
             auto image = SolidPicture(10, 10, 100, 100, 100);
             SetRgb(*image, 2, 2, 103, 104, 100);  // distance 5
             SetRgb(*image, 7, 7, 0, 0, 0);
             image->CreateMask(255);
             image->SetMaskValue(7, 7, 0);
             img::Rect kept;
             // The distance is the square root of 3 x 3 + 4 x 4, exactly 5, and a colour at the
             // tolerance itself is background. The black pixel has mask 0 and does not count, so
             // nothing is left to keep; at tolerance 4 the box is the one pixel (2, 2).
             EXPECT_FALSE(img::Trim(*image, {}, 0, 15, 5, kept));
             ASSERT_TRUE(img::Trim(*image, {}, 0, 15, 4, kept));
             EXPECT_EQ(kept, (img::Rect{2, 2, 3, 3}));
         }},
        {"(changed) trim: corner 7 and tolerance -1 are refused; margins past the picture refuse",
         [] {
             auto image = SolidPicture(10, 10, 5, 5, 5);
             SetRgb(*image, 5, 5, 0, 0, 0);
             img::Rect kept;
             EXPECT_FALSE(img::Trim(*image, {}, 7, 15, 0, kept));
             EXPECT_FALSE(img::Trim(*image, {}, 0, 15, -1, kept));
             // The content at column 5 with a margin of 6 would start at column -1. Margins are
             // not clipped to the picture, in contrast to the explicit rectangles below.
             EXPECT_FALSE(img::Trim(*image, {0, 0, 6, 0}, 0, 15, 0, kept));
         }},
        {"explicit trims are clipped; outside or whole-picture rectangles refuse",
         [] {
             auto image = NoisePicture(10, 10, 5);
             img::Rect kept;
             // With flags 0 the four numbers are an explicit rectangle: width, height, left, top.
             // This one spans columns -20 to -10 and the next 10 to 15, both outside a 10-pixel
             // picture; the third covers the whole picture, so there is nothing to trim.
             EXPECT_FALSE(img::Trim(*image, {10, 10, -20, 0}, 0, 0, 0, kept));
             EXPECT_FALSE(img::Trim(*image, {5, 5, 10, 0}, 0, 0, 0, kept));
             EXPECT_FALSE(img::Trim(*image, {20, 20, 0, 0}, 0, 0, 0, kept));
             // Width 100 from column -3 is clipped to columns 0 to 10; height 4 from row 2 gives
             // rows 2 to 6.
             ASSERT_TRUE(img::Trim(*image, {100, 4, -3, 2}, 0, 0, 0, kept));
             EXPECT_EQ(kept, (img::Rect{0, 2, 10, 6}));
         }},
        {"gradient (0, 10) to (0, 90) on 100 x 100: rows 0..9 c0, rows 90..99 c1, between in order",
         [] {
             auto image = NoisePicture(100, 100, 5);
             image->CreateMask(9);
             ASSERT_TRUE(
                 img::FillLinearGradient(*image, 0, 10, 0, 90, img::MakeRgb(0, 0, 0), img::MakeRgb(255, 100, 50)));
             EXPECT_EQ(RgbAt(*image, 50, 9), (Rgb{0, 0, 0}));
             EXPECT_EQ(RgbAt(*image, 3, 90), (Rgb{255, 100, 50}));
             EXPECT_EQ(RgbAt(*image, 99, 99), (Rgb{255, 100, 50}));
             // The gradient runs straight down, so the column must make no difference.
             EXPECT_EQ(RgbAt(*image, 0, 50), RgbAt(*image, 99, 50));
             EXPECT_NEAR(RgbAt(*image, 0, 50)[0], 128, 2);
             // The fill replaces the whole picture, and the mask goes with the old content.
             EXPECT_FALSE(image->HasMask());
         }},
        {"gradient: equal points refuse; ends at +-2^31 work",
         [] {
             auto image = NoisePicture(10, 10, 5);
             EXPECT_FALSE(img::FillLinearGradient(*image, 3, 3, 3, 3, 0, 0xFFFFFF));
             // The distance between the ends is 2^32 - 1 each way, more than an int holds, so the
             // differences need a wider type. The small picture lies at about the middle of that
             // span and comes out nearly uniform at half grey.
             ASSERT_TRUE(img::FillLinearGradient(*image, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0xFFFFFF));
             EXPECT_NEAR(RgbAt(*image, 5, 5)[0], 127, 1);
             ASSERT_TRUE(img::FillLinearGradient(*image, 0, 0, 9, 0, 0xFFFFFF, 0));  // horizontal
             // Colours are worked out in 256ths, 255 x 256 = 65280, and taken at the pixel's
             // centre. Column 0 lies 0.5 of the way into 9: 65280 - 3626 = 61654, >> 8 = 240.
             // Column 9 has its centre past the end and takes the end colour.
             EXPECT_EQ(RgbAt(*image, 0, 5)[0], (65280 - int(65280 * 0.5 / 9)) >> 8);
             EXPECT_EQ(RgbAt(*image, 9, 5)[0], 0);
         }},
    });
}

// ---- the frame: all or nothing ----

// A sink that cancels once the position reaches a row.
class CancelAt : public orv::ProgressSink {
public:
    // Takes the position at which to cancel. It is compared with the raw position, and the range
    // is ignored, so the sink suits effects that count their progress in rows from 0.
    explicit CancelAt(int64_t row) : row_(row) {}
    void SetRange(int64_t, int64_t) override {}
    void SetPos(int64_t pos) override {
        // Once set, the cancel stays set even if a later position is lower, so every run needs a
        // sink of its own.
        if (pos >= row_) cancelled_ = true;
    }
    void SetStatus(const std::string&) override {}
    bool IsCancelled() const override { return cancelled_; }

private:
    int64_t row_;
    bool cancelled_ = false;
};

// Gives effects with different parameters one call shape, so the frame tests below can put each of
// them through the same rules. The result of run is the effect's own success.
struct Effect {
    const char* name;
    std::function<bool(CDibImage&, orv::ProgressSink*)> run;
    bool rowProgress = true;  // reports a step per row (Cancel at row 10 stops it)
};

// The list behind the frame tests; an effect added here is run through cancelling, failed
// allocation, wrong depths and tiny pictures. Its parameters must therefore succeed on a 40 x 30
// picture, since the allocation test expects a second run to work.
std::vector<Effect> AllEffects() {
    // Takes the rectangle some effects hand back, which these tests do not look at. The lambdas
    // capture it by copy because they outlive this function, and are mutable so the effect can
    // write to the copy.
    img::Rect r;
    return {
        {"threshold", [](CDibImage& i, orv::ProgressSink* p) { return img::Threshold(i, 100, p); }},
        {"solarize", [](CDibImage& i, orv::ProgressSink* p) { return img::Solarize(i, 40, p); }},
        {"grey", [](CDibImage& i, orv::ProgressSink* p) { return img::ConvertToGrey(i, p); }},
        {"softblur", [](CDibImage& i, orv::ProgressSink* p) { return img::SoftBlur(i, 1, p, 1); }},
        {"oilpaint", [](CDibImage& i, orv::ProgressSink* p) { return img::OilPaint(i, 2, p); }},
        {"median", [](CDibImage& i, orv::ProgressSink* p) { return img::Median(i, 2, p); }},
        {"despeckle", [](CDibImage& i, orv::ProgressSink* p) { return img::Despeckle(i, 2, p); }},
        {"findedges", [](CDibImage& i, orv::ProgressSink* p) { return img::FindEdges(i, 1, p); }},
        {"sketch", [](CDibImage& i, orv::ProgressSink* p) { return img::Sketch(i, 1, p); }},
        {"diffuse", [](CDibImage& i, orv::ProgressSink* p) { return img::Diffuse(i, 2, p); }},
        {"median3x3", [](CDibImage& i, orv::ProgressSink* p) { return img::MedianFilter3x3(i, p); }, false},
        {"mean3x3", [](CDibImage& i, orv::ProgressSink* p) { return img::MeanFilter3x3(i, p); }, false},
        {"emboss", [](CDibImage& i, orv::ProgressSink* p) { return img::Emboss(i, true, 30, 40, 2, p); }},
        {"pinch", [](CDibImage& i, orv::ProgressSink* p) { return img::Pinch(i, 60, 0, p); }},
        {"motiontrail", [](CDibImage& i, orv::ProgressSink* p) { return img::MotionTrail(i, 30, 20, p); }},
        {"bevel", [](CDibImage& i, orv::ProgressSink* p) { return img::BevelEdges(i, 3, 3, false, p); }},
        {"frame",
         [r](CDibImage& i, orv::ProgressSink* p) mutable {
             // The canvas follows the picture's size, leaving 5 pixels on each side, enough for
             // the 2 + 2 of the bevels whatever picture comes in.
             return img::AddFrame(i, {5, 5, i.width + 10, i.height + 10, 2, 2}, 0x00FF00, p, r);
         }},
        {"border", [r](CDibImage& i, orv::ProgressSink* p) mutable { return img::AddBorder(i, 2, 3, 0, p, r); }},
        {"blend",
         [](CDibImage& i, orv::ProgressSink* p) {
             // The second picture is made to the first one's size on each run, so a size mismatch
             // cannot be what makes the blend fail.
             auto other = NoisePicture(i.width, i.height, 77);
             return img::BlendImage(i, "99", img::kBlendOpacity, *other, p);
         }},
        {"trim",
         [r](CDibImage& i, orv::ProgressSink*) mutable {
             // An explicit 2 x 2 cut at (5, 5). Trim gets no sink, hence the false below, which
             // keeps it out of the cancel test.
             return img::Trim(i, {2, 2, 5, 5}, 0, 0, 0, r);
         },
         false},
        {"gradient", [](CDibImage& i, orv::ProgressSink*) { return img::FillLinearGradient(i, 0, 0, 9, 9, 0, 255); },
         false},
    };
}

TEST(EffectFrame, CancelAtRowTenLeavesThePictureAsItWas) {
    for (const Effect& e : AllEffects()) {
        if (!e.rowProgress) continue;
        SCOPED_TRACE(e.name);
        auto image = NoisePicture(40, 30, 12);
        image->CreateMask(0);
        // A different mask value in each row makes a moved or partly written mask show up in the
        // comparison. The largest is 29 x 8 = 232, which still fits the byte.
        for (int i = 0; i < 30; ++i) image->SetMaskValue(i, i, uint8_t(i * 8));
        const std::string before = PictureState(*image);
        CancelAt cancel(10);
        // The picture has 30 rows, so the cancel comes after some rows are done and before the
        // last. The effect must answer false and leave no trace of the finished rows.
        EXPECT_FALSE(e.run(*image, &cancel));
        EXPECT_EQ(PictureState(*image), before);
    }
    // A million steps, cancelled early.
    auto image = NoisePicture(40, 30, 12);
    const std::string before = PictureState(*image);
    CancelAt cancel(10);
    EXPECT_FALSE(img::MotionTrail(*image, 10, 1000000, &cancel));
    EXPECT_EQ(PictureState(*image), before);
}

TEST(EffectFrame, ConvolutionCancelledGivesThePictureBackAndClampsOrWrapsAtTheBorder) {
    auto image = NoisePicture(12, 20, 8);
    image->CreateMask(31);
    const std::string before = PictureState(*image);
    const double box[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    CancelAt cancel(10);
    EXPECT_FALSE(img::Convolve(*image, 3, box, &cancel, img::ConvolveBorder::Clamp));
    EXPECT_EQ(PictureState(*image), before);
    // One bright corner pixel: clamped, the opposite corner's window never sees it; wrapped, it does.
    for (auto [border, far] : {std::pair{img::ConvolveBorder::Clamp, 0}, {img::ConvolveBorder::Wrap, 28}}) {
        auto corner = SolidPicture(6, 6, 0, 0, 0);
        SetRgb(*corner, 0, 0, 255, 255, 255);
        ASSERT_TRUE(img::Convolve(*corner, 3, box, nullptr, border));
        EXPECT_EQ(RgbAt(*corner, 5, 5)[0], far);
        // The box sums to 9 and the result is divided by that. Clamped, the corner's window reads
        // the bright pixel four times, 4 x 255 / 9 = 113; wrapped, it reads it once, 255 / 9 = 28.
        // The opposite corner meets it only through wrapping.
        EXPECT_EQ(RgbAt(*corner, 0, 0)[0], border == img::ConvolveBorder::Clamp ? 113 : 28);
    }
}

TEST(EffectFrame, FailedAllocationLeavesThePictureAsItWas) {
    for (const Effect& e : AllEffects()) {
        SCOPED_TRACE(e.name);
        auto image = NoisePicture(40, 30, 12);
        image->CreateMask(128);
        const std::string before = PictureState(*image);
        // Made anew for each effect, so the count below is that of this one run.
        orv::test::RecordingNotifierScope notices;
        img::FailEffectAllocations(1);
        // An EXPECT and not an ASSERT: leaving the test here would skip the reset on the next line
        // and let later tests run with failing allocations.
        EXPECT_FALSE(e.run(*image, nullptr));
        img::FailEffectAllocations(0);
        // One failed run must tell the user exactly once. ASSERT is right here because the next
        // line reads the first entry.
        ASSERT_EQ(notices.shown.size(), 1u);
        EXPECT_NE(notices.shown[0].find("memory is too low"), std::string::npos);
        EXPECT_EQ(PictureState(*image), before);
        EXPECT_TRUE(e.run(*image, nullptr));  // and runs once memory is there
    }
}

TEST(EffectFrame, PicturesOfOtherDepthsAndEmptyPicturesAreRefused) {
    for (const Effect& e : AllEffects()) {
        SCOPED_TRACE(e.name);
        for (int bits : {1, 4, 8}) {
            CDibImage image;
            ASSERT_TRUE(image.Create(12, 12, bits));
            // Compared afterwards because a refusal must come before anything is written.
            const std::string before = PictureState(image);
            EXPECT_FALSE(e.run(image, nullptr)) << bits;
            EXPECT_EQ(PictureState(image), before);
        }
        CDibImage empty;
        EXPECT_FALSE(e.run(empty, nullptr));
    }
}

TEST(EffectFrame, TinyAndThinPictures) {
    // 1 x 1, 2 x 2 and 1 x 30000: every effect answers, none reads outside the picture.
    for (const Effect& e : AllEffects())
        for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {1, 30000}}) {
            SCOPED_TRACE(std::string(e.name) + " " + std::to_string(w) + "x" + std::to_string(h));
            auto image = NoisePicture(w, h, 3);
            orv::RecordingProgress progress;
            // The answer is not checked, since some effects rightly refuse such sizes: diffuse,
            // for one, wants more than 2 pixels each way.
            e.run(*image, &progress);
            // The size is not compared because the frame and border enlarge the picture; what must
            // hold is that a 24-bit picture is still there.
            EXPECT_EQ(image->bitCount, 24);
        }
}

TEST(EffectFrame, ProgressRangeIsTheRowsAndThePositionEndsThere) {
    // Width and height differ, so a range counted in columns would give 17 and fail.
    auto image = NoisePicture(17, 23, 1);
    orv::RecordingProgress progress;
    ASSERT_TRUE(img::Threshold(*image, 50, &progress));
    EXPECT_EQ(progress.High(), 23);
    EXPECT_EQ(progress.Pos(), 23);
}

}  // namespace
