// Pixel regions: addressing of bottom-up pictures and their top-down mask planes, the packed
// buffer layout, the whole-region operations, and refusal of rectangles outside the picture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/PixelRegion.h"
#include "tests/imaging/engine/EngineTestSupport.h"

namespace {

using namespace orv::test;
using img::PixelRegion;

// A packed pixel is the colour bytes plus one mask byte where there is a mask, so 24 bits with a
// mask gives 3 + 1 = 4. The bytes field stays 3 in that case, because the mask lies in a plane of
// its own and does not widen the stored pixel.
TEST(PixelRegionTest, DepthGivesBytesAndPackedLayout) {
    struct Case {
        const char* name;
        int bits;
        bool mask;
        int bytes, packed;
    } cases[] = {
        {"grey", 8, false, 1, 1},
        {"grey with mask", 8, true, 1, 2},
        {"colour", 24, false, 3, 3},
        {"colour with mask", 24, true, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = RandomImage(5, 3, c.bits, 1, c.mask);
        PixelRegion r = WholeRegion(*image);
        EXPECT_EQ(r.bytes, c.bytes);
        EXPECT_EQ(r.rowstride, image->stride);
        EXPECT_EQ(img::PixelRegionHasMask(r), c.mask);
        EXPECT_EQ(img::PackedPixelBytes(r), c.packed);
    }
}

// Rows read through a region equal the picture's pixels counted from the top, for widths with
// and without row padding, rows far longer than any fixed buffer, and one-pixel pictures.
TEST(PixelRegionTest, RowsAndRectanglesRoundTripAgainstGetPixel) {
    // The 30000-pixel rows reach 30000 x 4 = 120000 packed bytes with colour and mask. Row sizes
    // of 3, 7, 9 or 6003 bytes are not multiples of four, while 30000 and 90000 are, which gives
    // both padded and unpadded rows.
    struct Case {
        int w, h, bits;
        bool mask;
    } cases[] = {{1, 1, 24, false},   {1, 1, 8, true},     {3, 4, 24, true},     {7, 5, 8, false},
                 {2001, 3, 24, true}, {2001, 2, 8, false}, {30000, 1, 24, true}, {30000, 2, 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.bits << (c.mask ? " mask" : ""));
        auto image = RandomImage(c.w, c.h, c.bits, unsigned(c.w + c.h), c.mask);
        PixelRegion r = WholeRegion(*image, true);
        const int n = img::PackedPixelBytes(r);
        // The packed rectangle has no row padding, so row y starts at y x width x n. The product
        // is formed in size_t before it sizes the buffer.
        std::vector<uint8_t> rect(size_t(c.w) * size_t(c.h) * size_t(n));
        ASSERT_TRUE(img::GetPixelRegionRect(r, 0, 0, c.w, c.h, rect));
        for (int y = 0; y < c.h; ++y) {
            std::vector<uint8_t> row(size_t(c.w) * size_t(n));
            ASSERT_TRUE(img::GetPixelRegionRow(r, 0, y, c.w, row));
            // The row reader and the rectangle reader must agree byte for byte. In the 7 x 5 grey
            // case row 2 is compared with the rectangle from byte 14.
            ASSERT_EQ(0, std::memcmp(row.data(), rect.data() + size_t(y) * row.size(), row.size()));
            // Wide rows are sampled rather than checked in full: a width of 2001 gives a step of
            // 285 and columns 0, 285 and so on to 1995. For widths below 7 the division gives 0,
            // and without the lower bound of 1 the loop would not advance.
            for (int x = 0; x < c.w; x += std::max(1, c.w / 7)) {
                uint32_t v = 0;
                ASSERT_TRUE(image->GetPixel(x, y, v));
                const uint8_t* p = row.data() + size_t(x) * size_t(n);
                // A 24-bit value is a colour reference: red in the low byte, memory holds blue first.
                for (int k = 0; k < r.bytes; ++k) EXPECT_EQ(p[k], uint8_t(v >> (r.bytes == 3 ? 16 - 8 * k : 0)));
                if (c.mask) EXPECT_EQ(p[r.bytes], image->GetMaskValue(x, y));
            }
        }
        // Writing the buffer back after inverting it changes every byte, mask included.
        for (uint8_t& b : rect) b = uint8_t(~b);
        ASSERT_TRUE(img::SetPixelRegionRect(r, 0, 0, c.w, c.h, rect));
        // The second read goes into a fresh buffer, so equality shows that the inverted bytes
        // reached the picture and came back from it.
        std::vector<uint8_t> again(rect.size());
        ASSERT_TRUE(img::GetPixelRegionRect(r, 0, 0, c.w, c.h, again));
        EXPECT_EQ(again, rect);
    }
}

TEST(PixelRegionTest, StepsColumnsAndSwappedWrites) {
    auto image = RandomImage(9, 6, 24, 3, true);
    PixelRegion r = WholeRegion(*image, true);
    // Reads one packed pixel as a 1 x 1 rectangle: three colour bytes, then the mask byte. The
    // stepped rows and columns below are compared with this, so they rest on the rectangle reader
    // that the round-trip test checks against GetPixel.
    auto pixel = [&](int x, int y) {
        std::vector<uint8_t> p(4);
        img::GetPixelRegionRect(r, x, y, 1, 1, p);
        return p;
    };
    std::vector<uint8_t> row(3 * 4);
    // The buffer holds the pixels taken, not the span they cover: three pixels need 12 bytes
    // although they stretch over seven columns. The last column read is 1 + 2 x 3 = 7, inside the
    // width of 9.
    ASSERT_TRUE(img::GetPixelRegionRow(r, 1, 2, 3, row, 3));  // columns 1, 4, 7
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::vector<uint8_t>(row.begin() + 4 * i, row.begin() + 4 * i + 4), pixel(1 + 3 * i, 2)) << i;
    std::vector<uint8_t> column(3 * 4);
    // Column 8 and row 1 + 2 x 2 = 5 are the last ones of this 9 x 6 picture, so the stepped read
    // ends exactly on the corner pixel.
    ASSERT_TRUE(img::GetPixelRegionColumn(r, 8, 1, 3, column, 2));  // rows 1, 3, 5
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::vector<uint8_t>(column.begin() + 4 * i, column.begin() + 4 * i + 4), pixel(8, 1 + 2 * i)) << i;

    const std::vector<uint8_t> down = {1, 2, 3, 4, 5, 6, 7, 8};
    // Pixels of a column lie next to each other in the buffer even though they are a whole row
    // apart in the picture. Bytes 1 to 4 go to row 4 and bytes 5 to 8 to row 5, each with its mask
    // value last.
    ASSERT_TRUE(img::SetPixelRegionColumn(r, 0, 4, 2, down));
    EXPECT_EQ(pixel(0, 4), std::vector<uint8_t>({1, 2, 3, 4}));
    EXPECT_EQ(pixel(0, 5), std::vector<uint8_t>({5, 6, 7, 8}));

    // Red, green, blue in the buffer land as blue, green, red in memory; the mask byte as it is.
    const std::vector<uint8_t> rgb = {10, 20, 30, 77};
    ASSERT_TRUE(img::SetPixelRegionRectSwapped(r, 4, 3, 1, 1, rgb));
    // The result is read from picture memory and not through a region, so the order of the colour
    // bytes is checked by itself; a reader that swapped them back would hide a mistake.
    const uint8_t* memory = image->GetPixelAddress(4, 3);
    EXPECT_EQ(memory[0], 30);
    EXPECT_EQ(memory[1], 20);
    EXPECT_EQ(memory[2], 10);
    EXPECT_EQ(image->GetMaskValue(4, 3), 77);
}

// An own buffer is addressed by the region's rectangle: its rows and its own mask take the
// packed pixels.
TEST(PixelRegionTest, OwnBufferRowsAndMask) {
    // Rows of an own buffer follow each other without padding: 4 x 2 pixels of 3 bytes make 24
    // data bytes, and the mask has one byte for each pixel, 8 in all.
    std::vector<uint8_t> data(4 * 2 * 3, 0), mask(4 * 2, 0);
    PixelRegion own;
    img::InitBufferRegion(own, data.data(), mask.data(), 4, 2, 3);
    const std::vector<uint8_t> packed = {1, 2, 3, 40, 5, 6, 7, 80};
    // Writing starts at column 2 of row 1, which is pixel 1 x 4 + 2 = 6. The colour bytes
    // therefore land from data byte 6 x 3 = 18, and the mask values 40 and 80 are split off into
    // mask bytes 6 and 7.
    ASSERT_TRUE(img::SetPixelRegionRow(own, 2, 1, 2, packed));
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 18, data.end()), std::vector<uint8_t>({1, 2, 3, 5, 6, 7}));
    EXPECT_EQ(mask, std::vector<uint8_t>({0, 0, 0, 0, 0, 0, 40, 80}));
    std::vector<uint8_t> column(2 * 4);
    // The column read joins the two planes again. Row 0 was not written and gives four zeros; row
    // 1 gives the colour 5, 6, 7 followed by its mask value 80.
    ASSERT_TRUE(img::GetPixelRegionColumn(own, 3, 0, 2, column));
    EXPECT_EQ(column, std::vector<uint8_t>({0, 0, 0, 0, 5, 6, 7, 80}));
}

TEST(PixelRegionTest, FillWritesTheRectangleAndMaskOnlyWhereThereIsOne) {
    for (bool withMask : {false, true}) {
        SCOPED_TRACE(withMask);
        auto image = RandomImage(7, 5, 24, 4, withMask);
        const std::vector<uint8_t> before = ImageBytes(*image);
        PixelRegion r;
        // The rectangle starts at (2, 1) and is 3 x 2 pixels, so it covers columns 2 to 4 and rows
        // 1 and 2. Some picture is left on all four sides to show a fill that runs over.
        img::InitPixelRegion(r, image.get(), 2, 1, 3, 2, true);
        // The fourth value is the mask. It is passed in both rounds; where the picture has no mask
        // plane, only the three colour bytes are checked.
        const std::vector<uint8_t> colour = {11, 22, 33, 44};
        ASSERT_TRUE(img::FillPixelRegion(r, colour));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
                const uint8_t* p = image->GetPixelAddress(x, y);
                // The snapshot holds the pixel rows from the top without padding, followed by the
                // mask plane if there is one. Pixel (2, 1) is at (7 + 2) x 3 = 27, and its mask
                // byte is at 105 + 9 = 114.
                const size_t at = (size_t(y) * 7 + size_t(x)) * 3;
                for (int k = 0; k < 3; ++k) EXPECT_EQ(p[k], inside ? colour[size_t(k)] : before[at + size_t(k)]);
                if (withMask)
                    EXPECT_EQ(image->GetMaskValue(x, y), inside ? 44 : before[7 * 5 * 3 + size_t(y) * 7 + size_t(x)]);
            }
    }
    // Without a mask plane the colour needs no mask value.
    auto grey = RandomImage(4, 4, 8, 5, false);
    PixelRegion g = WholeRegion(*grey, true);
    const std::vector<uint8_t> one = {9};
    ASSERT_TRUE(img::FillPixelRegion(g, one));
    // A 4 x 4 grey picture without a mask gives exactly 16 snapshot bytes, with no row padding and
    // nothing behind them.
    EXPECT_EQ(ImageBytes(*grey), std::vector<uint8_t>(16, 9));
}

TEST(PixelRegionTest, CopyAndSwapMoveMaskRowsOnlyBetweenRegionsThatHaveThem) {
    auto withMask = RandomImage(6, 4, 24, 6, true);
    auto without = RandomImage(6, 4, 24, 7, false);
    // The mask plane has 6 x 4 = 24 bytes without row padding, row 0 on top, so the value of (x,
    // y) is at y x 6 + x. The copy is kept to show later that rows outside the target stay as they
    // were.
    const std::vector<uint8_t> maskBefore(withMask->mask.get(), withMask->mask.get() + 24);
    // The region that receives pixels is made with true, the one that is only read without it.
    PixelRegion a = WholeRegion(*withMask), b = WholeRegion(*without, true);
    ASSERT_TRUE(img::CopyPixelRegion(a, b));
    std::vector<uint8_t> pixelsA = ImageBytes(*withMask);
    // The snapshot of the masked picture ends with its mask plane. Cutting it to 6 x 4 x 3 = 72
    // bytes leaves just the pixels, which is all that the picture without a mask can have
    // received.
    pixelsA.resize(6 * 4 * 3);
    EXPECT_EQ(ImageBytes(*without), pixelsA);

    // Own buffer with a mask into a picture with a mask plane: both rows move.
    std::vector<uint8_t> data(6 * 2 * 3, 200), mask(6 * 2, 50);
    PixelRegion own;
    img::InitBufferRegion(own, data.data(), mask.data(), 6, 2, 3);
    PixelRegion lower;
    img::InitPixelRegion(lower, withMask.get(), 0, 2, 6, 2, true);
    ASSERT_TRUE(img::CopyPixelRegion(own, lower));
    // Pixel (5, 3) is the last one of the target and byte 2 its last colour byte, so the copy must
    // have reached the far end of both rows.
    EXPECT_EQ(withMask->GetPixelAddress(5, 3)[2], 200);
    EXPECT_EQ(withMask->GetMaskValue(5, 3), 50);
    // Row 1 lies directly above the target, which starts at row 2. Its mask value, at 1 x 6 + 5 in
    // the saved plane, must not have changed.
    EXPECT_EQ(withMask->GetMaskValue(5, 1), maskBefore[6 + 5]);

    // Swapping two halves twice gives the picture back; once exchanges them.
    auto image = RandomImage(8, 6, 24, 8, true);
    const std::vector<uint8_t> original = ImageBytes(*image);
    PixelRegion top, bottom;
    // The rectangles cover rows 0 to 2 and rows 3 to 5, so they do not overlap. They start at
    // different columns, 1 and 2, so taking one region's column offset for the other would show.
    img::InitPixelRegion(top, image.get(), 1, 0, 5, 3, true);
    img::InitPixelRegion(bottom, image.get(), 2, 3, 5, 3, true);
    ASSERT_TRUE(img::SwapPixelRegions(top, bottom));
    // After one swap (1, 0) holds what was at (2, 3). In the snapshot that mask value follows 8 x
    // 6 x 3 = 144 pixel bytes, at 144 + 3 x 8 + 2 = 170.
    EXPECT_EQ(image->GetMaskValue(1, 0), original[8 * 6 * 3 + 3 * 8 + 2]);
    // One row of the region is 5 pixels x 3 bytes = 15 bytes. It came from row 0, column 1, which
    // is byte 3 of the snapshot.
    EXPECT_EQ(0, std::memcmp(image->GetPixelAddress(2, 3), original.data() + 1 * 3, 15));
    ASSERT_TRUE(img::SwapPixelRegions(top, bottom));
    EXPECT_EQ(ImageBytes(*image), original);
}

TEST(PixelRegionTest, GreyExpansionRepeatsTheByteAndMakesTheMaskOpaque) {
    auto image = std::make_unique<img::CDibImage>();
    ASSERT_TRUE(image->Create(5, 3, 24));
    // The mask starts at 0 everywhere, so the 255 checked at the end can only come from the
    // expansion.
    image->CreateMask(0);
    std::vector<uint8_t> grey(5 * 3);
    // The 15 values run from 0 to 14 x 17 = 238 without wrapping. They all differ, so a pixel
    // taken from the wrong place is noticed.
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 17);
    PixelRegion source;
    img::InitBufferRegion(source, grey.data(), nullptr, 5, 3, 1);
    PixelRegion destination = WholeRegion(*image, true);
    ASSERT_TRUE(img::ExpandGrayPixelRegion(source, destination));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint8_t* p = image->GetPixelAddress(x, y);
            const uint8_t v = grey[size_t(y) * 5 + size_t(x)];
            EXPECT_EQ(p[0], v);
            EXPECT_EQ(p[1], v);
            EXPECT_EQ(p[2], v);
            EXPECT_EQ(image->GetMaskValue(x, y), 255);
        }
}

TEST(PixelRegionTest, RegionsThatDoNotFitAreNamed) {
    auto image = RandomImage(10, 8, 24, 9, false);
    auto mono = std::make_unique<img::CDibImage>();
    // At one bit a pixel, eight pixels share a byte and no pixel has an address of its own, so a
    // region cannot describe the picture.
    ASSERT_TRUE(mono->Create(8, 8, 1));
    struct Case {
        const char* name;
        img::CDibImage* image;
        int x, y, w, h;
        bool fits;
    } cases[] = {
        {"whole picture", image.get(), 0, 0, 10, 8, true},
        {"zero width at the right edge", image.get(), 10, 0, 0, 8, true},
        {"bottom-right pixel", image.get(), 9, 7, 1, 1, true},
        {"one column past the right", image.get(), 1, 0, 10, 8, false},
        {"one row past the bottom", image.get(), 0, 1, 10, 8, false},
        {"left of the picture", image.get(), -1, 0, 2, 2, false},
        {"above the picture", image.get(), 0, -1, 2, 2, false},
        {"negative width", image.get(), 2, 2, -1, 2, false},
        {"no picture", nullptr, 0, 0, 1, 1, false},
        {"bits without whole bytes", mono.get(), 0, 0, 8, 8, false},
    };
    for (const Case& c : cases) {
        PixelRegion r;
        // Setting up a region with a bad rectangle or without a picture has to return normally;
        // the verdict comes from PixelRegionFits. A right edge equal to the width still fits, as
        // in 10 + 0 = 10, while 1 + 10 = 11 does not.
        img::InitPixelRegion(r, c.image, c.x, c.y, c.w, c.h, true);
        EXPECT_EQ(img::PixelRegionFits(r), c.fits) << c.name;
    }
}

// Rectangles come from files in the readers: one outside the picture is refused before anything
// is written (a debug build stops on it).
TEST(PixelRegionDeathTest, OutsideRectanglesAreRefusedWithNothingWritten) {
    // The threadsafe style starts the test program afresh for each death check and runs this test
    // again up to that statement, so the child does not depend on a fork of a process with running
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto image = RandomImage(10, 8, 24, 10, true);
    const std::vector<uint8_t> before = ImageBytes(*image);
    PixelRegion past;
    img::InitPixelRegion(past, image.get(), 6, 0, 5, 2, true);  // one column past the right edge
    PixelRegion inside;
    img::InitPixelRegion(inside, image.get(), 0, 0, 5, 2, true);
    // At 320 bytes the buffer is large enough for the requests that pass it whole, so those can
    // only fail on the rectangle. The short case gets 39 bytes where 5 x 2 pixels of 4 bytes need
    // 40.
    std::vector<uint8_t> buffer(10 * 8 * 4, 1);
    const std::vector<uint8_t> colour = {1, 2, 3, 4};
    // In a debug build the statement runs in a child process that must die with this message. With
    // NDEBUG it runs here instead, so the false result is checked and the picture comparison
    // further down becomes meaningful.
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(img::FillPixelRegion(past, colour)), "outside its image");
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(img::CopyPixelRegion(inside, past)), "outside its image");
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(img::SwapPixelRegions(inside, past)), "outside its image");
    // Each of these three calls goes one step too far in a 10 x 8 picture: columns 8 to 10, then
    // row 8, then rows 7 and 8.
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(img::SetPixelRegionRect(inside, 8, 7, 3, 1, buffer)), "outside its image");
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(img::SetPixelRegionRow(inside, 0, 8, 1, buffer)), "outside its image");
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(img::SetPixelRegionColumn(inside, 0, 7, 2, buffer)), "outside its image");
    // A buffer shorter than the request is refused the same way.
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(img::SetPixelRegionRect(inside, 0, 0, 5, 2, std::span(buffer).first(39))),
                       "too short");
    EXPECT_EQ(ImageBytes(*image), before);

    // A zero-width rectangle is no fault: nothing to do.
    PixelRegion none;
    // The width is 0 but the height is 4, so one empty side is enough to make the fill succeed
    // without touching a byte.
    img::InitPixelRegion(none, image.get(), 3, 3, 0, 4, true);
    EXPECT_TRUE(img::FillPixelRegion(none, colour));
    EXPECT_EQ(ImageBytes(*image), before);
}

}  // namespace
