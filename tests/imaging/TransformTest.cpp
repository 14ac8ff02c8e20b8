// Flips and rotations against ImageMagick and netpbm doing the same to the same picture.
#include <gtest/gtest.h>

#include "imaging/DibImage.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace img;
using orv::test::ScratchDir;

namespace {

// Checks flips and rotations of CDibImage by comparing pixels with two outside tools and with
// positions worked out by hand. The two tool tests need both programs and attach a fresh clone of
// the source for each operation, since Apply changes the image in place. The other tests need no
// tools: they follow masks, rectangles, the colour table and the undo step through the same calls.
// Palette sorting is tested last and shares nothing with the rest.
bool HaveTools() { return orv::test::HaveTool("/usr/bin/convert") && orv::test::HaveTool("/usr/bin/pamflip"); }

// A failed read is recorded but does not stop the test; the caller then compares against 0.
uint32_t Pixel(CDibImage& im, int x, int y) {
    uint32_t v = 0;
    EXPECT_TRUE(im.GetPixel(x, y, v));
    return v;
}

enum class Op { Right, Left, Half, FlipV, FlipH };

// ASSERT_TRUE needs a function returning void and leaves only Apply. After a failed operation the
// calling test goes on, with the image not turned as asked.
void Apply(CDibImage& im, Op op) {
    switch (op) {
    case Op::Right: ASSERT_TRUE(im.RotateRight()); break;
    case Op::Left: ASSERT_TRUE(im.RotateLeft()); break;
    case Op::Half: ASSERT_TRUE(im.Rotate180()); break;
    case Op::FlipV: ASSERT_TRUE(im.FlipVertical()); break;
    case Op::FlipH: ASSERT_TRUE(im.FlipHorizontal()); break;
    }
}

}  // namespace

TEST(Transform, EveryDepthAndOddSizeMatchesImageMagick) {
    if (!HaveTools()) ORV_SKIP_MISSING() << "ImageMagick or netpbm missing";
    ScratchDir dir;
    struct OpCase {
        Op op;
        // Options for convert: -flip swaps top and bottom, -flop swaps left and right.
        std::vector<std::string> magick;
    } ops[] = {
        {Op::Right, {"-rotate", "90"}}, {Op::Left, {"-rotate", "-90"}}, {Op::Half, {"-rotate", "180"}},
        {Op::FlipV, {"-flip"}},         {Op::FlipH, {"-flop"}},
    };
    // Sizes whose rows need padding and whose width changes in a quarter turn. At 24 bits, 13 x 6
    // has rows of 39 bytes stored in 40; turned, it has rows of 18 bytes stored in 20. At 1 and 4
    // bits an odd width also leaves the last byte of a row partly used.
    struct Size {
        int w, h;
    } sizes[] = {{1, 1}, {2, 7}, {5, 5}, {13, 6}};
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        for (auto sz : sizes) {
            PackedDib source = orv::test::MakeTestDib(bits, sz.w, sz.h, unsigned(bits * 31 + sz.w));
            auto in = dir / "in.bmp";
            orv::test::WriteBmpForTest(in, source);
            for (const auto& oc : ops) {
                CDibImage im;
                ASSERT_TRUE(im.Attach(source.Clone()));
                Apply(im, oc.op);
                auto ours = dir / "ours.bmp";
                orv::test::WriteBmpForTest(ours, im.dib);
                std::vector<std::string> argv = {"/usr/bin/convert", in.string()};
                argv.insert(argv.end(), oc.magick.begin(), oc.magick.end());
                // Asks for bare RGB bytes on standard output, without header or row padding, so
                // that they can be compared as one string.
                argv.insert(argv.end(), {"-depth", "8", "rgb:-"});
                auto expected = orv::test::Run(argv);
                ASSERT_TRUE(expected);
                EXPECT_EQ(orv::test::DecodeRgb(ours), *expected)
                    << "bits " << bits << " size " << sz.w << "x" << sz.h << " op " << oc.magick[0];
            }
        }
    }
}

TEST(Transform, TrueColourMatchesPamflip) {
    if (!HaveTools()) ORV_SKIP_MISSING() << "ImageMagick or netpbm missing";
    ScratchDir dir;
    PackedDib source = orv::test::MakeTestDib(24, 11, 7, 5);
    CDibImage original;
    ASSERT_TRUE(original.Attach(source.Clone()));
    std::string rgb = orv::test::ImageRgb(original);
    // The picture goes to pamflip as raw RGB after a text header: 11 x 7 pixels of three bytes,
    // 231 bytes in all.
    orv::test::WriteFile(dir / "in.ppm", "P6\n11 7\n255\n" + rgb);
    struct Case {
        Op op;
        const char* flag;
    } cases[] = {{Op::Right, "-cw"}, {Op::Left, "-ccw"}, {Op::Half, "-r180"}, {Op::FlipV, "-tb"}, {Op::FlipH, "-lr"}};
    for (auto c : cases) {
        auto out = orv::test::Run({"/usr/bin/pamflip", c.flag, (dir / "in.ppm").string()});
        ASSERT_TRUE(out) << c.flag;
        CDibImage im;
        ASSERT_TRUE(im.Attach(source.Clone()));
        Apply(im, c.op);
        std::string ours = orv::test::ImageRgb(im);
        ASSERT_GE(out->size(), ours.size());
        // The output of pamflip begins with a header, so only its last bytes, as many as ours has,
        // are compared. The check above keeps the subtraction from wrapping when the output is too
        // short.
        EXPECT_EQ(out->substr(out->size() - ours.size()), ours) << c.flag;
    }
}

TEST(Transform, MasksFollowAndRectanglesStayPut) {
    CDibImage im;
    ASSERT_TRUE(im.Create(3, 2, 24));
    im.CreateMask(0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Each pixel and its mask byte get the same number, 1 to 3 in the upper row and 11 to
            // 13 in the lower. None is 0, so a position that was never filled stands out.
            im.SetPixel(x, y, uint32_t(10 * y + x + 1));
            im.SetMaskValue(x, y, uint8_t(10 * y + x + 1));
        }
    // A right turn moves (x, y) to (height - 1 - y, x). With height 2, the 1 at (0, 0) goes to (1,
    // 0) and the 13 at (2, 1) goes to (0, 2), for the mask as for the pixels.
    ASSERT_TRUE(im.RotateRight());
    ASSERT_EQ(im.width, 2);
    ASSERT_EQ(im.height, 3);
    EXPECT_EQ(Pixel(im, 1, 0), 1u);  // the old top-left is the new top-right
    EXPECT_EQ(im.GetMaskValue(1, 0), 1);
    EXPECT_EQ(im.GetMaskValue(0, 2), 13);
    ASSERT_TRUE(im.RotateLeft());
    EXPECT_EQ(Pixel(im, 2, 1), 13u);
    EXPECT_EQ(im.GetMaskValue(2, 1), 13);

    // Flipping twice gives back image and mask; a rectangle flip touches only the rectangle.
    CDibImage big;
    ASSERT_TRUE(big.Attach(orv::test::MakeTestDib(8, 9, 9, 3)));
    big.CreateMask(0);
    for (int i = 0; i < 81; ++i) big.mask[i] = uint8_t(i);
    // The reference needs its own picture and mask, because the flips below change big in place.
    CDibImage before(big, true);
    Rect r{2, 2, 6, 6};
    ASSERT_TRUE(big.FlipVertical(&r));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            // Right and bottom are exclusive, so the rectangle covers rows 2 to 5. Row 2 must now
            // show old row 2 + 6 - 1 - 2 = 5, and row 3 old row 4; outside, the rows stay.
            int sy = inside ? 2 + 6 - 1 - y : y;
            EXPECT_EQ(Pixel(big, x, y), Pixel(before, x, sy)) << x << "," << y;
            EXPECT_EQ(big.GetMaskValue(x, y), before.GetMaskValue(x, sy));
        }
    // This second flip undoes the first. Without it the comparison with before would fail.
    ASSERT_TRUE(big.FlipVertical(&r));
    ASSERT_TRUE(big.FlipHorizontal());
    ASSERT_TRUE(big.FlipHorizontal());
    EXPECT_EQ(orv::test::ImageRgb(big), orv::test::ImageRgb(before));
    EXPECT_EQ(0, std::memcmp(big.mask.get(), before.mask.get(), 81));

    CDibImage empty;
    // An image that holds no picture must refuse, not crash.
    EXPECT_FALSE(empty.FlipVertical());
    EXPECT_FALSE(empty.RotateRight());
}

TEST(Transform, RotationsKeepTheColourTableAndRoundTrip) {
    CDibImage im;
    ASSERT_TRUE(im.Attach(orv::test::MakeTestDib(8, 7, 4, 9)));
    // The 256 entries of four bytes follow the 40-byte header. They are copied out, so the later
    // comparison does not depend on the old block outliving the turns.
    std::vector<uint8_t> table(im.dib.Data() + 40, im.dib.Data() + 40 + 1024);
    std::string rgb = orv::test::ImageRgb(im);
    // Four quarter turns go from 7 x 4 to 4 x 7 and back twice, so any pixel lost at a row end
    // would show.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(im.RotateRight());
    EXPECT_EQ(std::vector<uint8_t>(im.dib.Data() + 40, im.dib.Data() + 40 + 1024), table);
    EXPECT_EQ(orv::test::ImageRgb(im), rgb);
    ASSERT_TRUE(im.RotateRight());
    ASSERT_TRUE(im.RotateLeft());
    EXPECT_EQ(orv::test::ImageRgb(im), rgb);

    auto turned = im.Rotate180(true);
    ASSERT_TRUE(turned);
    ASSERT_TRUE(turned.image);
    EXPECT_EQ(orv::test::ImageRgb(im), rgb);  // unchanged with the return-new flag
    // In a half turn of 7 x 4 the first pixel comes from the last, (6, 3).
    EXPECT_EQ(Pixel(*turned.image, 0, 0), Pixel(im, 6, 3));
}

TEST(Transform, RotationRecordsAnUndoStep) {
    // A minimal owner that keeps its undo steps as a stack.
    struct Owner : IImageOwner {
        std::vector<UndoStep> steps;
        void AddUndoStep(UndoStep s) override { steps.push_back(std::move(s)); }
        bool Undo() override {
            if (steps.empty()) return false;
            // The step is popped only after apply has run, because apply works on the record that
            // the step holds. A step that fails is dropped as well.
            bool ok = steps.back().apply(*this, *steps.back().record);
            steps.pop_back();
            return ok;
        }
        void UpdateAfterUndo() override {}
    } owner;
    CDibImage im;
    // The owner is declared before the image and so outlives it. The single step counted below
    // also shows that Attach adds none.
    im.owner = &owner;
    ASSERT_TRUE(im.Attach(orv::test::MakeTestDib(24, 5, 3, 2)));
    std::string rgb = orv::test::ImageRgb(im);
    ASSERT_TRUE(im.RotateLeft());
    ASSERT_EQ(owner.steps.size(), 1u);
    EXPECT_EQ(owner.steps[0].textId, 1025u);
    ASSERT_TRUE(im.Rotate180());
    EXPECT_EQ(owner.steps.size(), 1u);  // no step for a half turn
    // The only step dates from before the left turn, yet the half turn came after it. Merely
    // turning right again would leave the picture upside down, so the undo has to bring back the
    // earlier picture itself.
    ASSERT_TRUE(owner.Undo());
    EXPECT_EQ(im.width, 5);
    EXPECT_EQ(orv::test::ImageRgb(im), rgb);
}

TEST(Transform, PaletteSorting) {
    // Entries are red, green, blue and flags. The flags 1, 3, 2 are out of order, so a sort that
    // does nothing is noticed.
    Palette pal({{0, 0, 0, 1}, {255, 255, 255, 3}, {255, 0, 0, 2}});
    auto byLight = SortPaletteEntries(true, &pal);
    ASSERT_TRUE(byLight);
    ASSERT_EQ(byLight->palNumEntries, 3);
    EXPECT_EQ(byLight->palPalEntry[0].peGreen, 255);  // white
    EXPECT_EQ(byLight->palPalEntry[1].peRed, 255);    // red
    EXPECT_EQ(byLight->palPalEntry[1].peGreen, 0);
    EXPECT_EQ(byLight->palPalEntry[2].peRed, 0);  // black
    auto byFlags = SortPaletteByFlags(&pal);
    EXPECT_EQ(byFlags->palPalEntry[0].peFlags, 3);
    EXPECT_EQ(byFlags->palPalEntry[2].peFlags, 1);
    // Hue from high to low: blue (240) before green (120) before red (0).
    Palette hues({{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}});
    auto byHue = SortPaletteEntries(false, &hues);
    EXPECT_EQ(byHue->palPalEntry[0].peBlue, 255);
    EXPECT_EQ(byHue->palPalEntry[1].peGreen, 255);
    EXPECT_EQ(byHue->palPalEntry[2].peRed, 255);
    EXPECT_FALSE(SortPaletteEntries(false, nullptr));
}
