/*
 * Checks picture resizing from its parts up to whole images. The filter functions and the
 * contributor lists, which name the source pixels and weights of each output pixel, are tested
 * first, then the nearest-pixel stepping, then ResizeDib over both paths at several depths and
 * sizes. Two tests compare whole pictures: one against ImageMagick by signal-to-noise ratio, the
 * other against a plain two-pass sum over the same contributor lists, which must match in every
 * colour byte. Changes to the order of summing, rounding or clamping show up in that last one.
 */
#include "imaging/Resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "imaging/DibImage.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace img;
using orv::test::ScratchDir;

namespace {

// Returns 0 when the read fails, so a wrong coordinate looks like a black pixel.
uint32_t At(const PackedDib& d, int x, int y) {
    uint32_t v = 0;
    GetDibPixelValue(x, y, v, const_cast<uint8_t*>(d.Data()));
    return v;
}

// Returns the likeness of two byte buffers in decibels from their mean squared error; an error of
// 65.025 gives 10 * log10(1000) = 30. Buffers of unequal size, or empty ones, give 0 and so miss
// any positive minimum. Equal buffers give a fixed 99, which avoids a division by zero.
double Psnr(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        double d = double(uint8_t(a[i])) - double(uint8_t(b[i]));
        se += d * d;
    }
    if (se == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (se / double(a.size())));
}

}  // namespace

TEST(Resample, FiltersAndContributors) {
    EXPECT_EQ(Sinc(0), 1.0);
    // The short value of pi is needed here: with a more exact one the result would differ by far
    // more than the allowed 1e-15.
    EXPECT_NEAR(Sinc(0.5), std::sin(3.141592 * 0.5) / (3.141592 * 0.5), 1e-15);
    EXPECT_EQ(TriangleFilter(0.25), 0.75);
    EXPECT_EQ(TriangleFilter(-1.0), 0.0);
    EXPECT_EQ(Lanczos3Filter(3.0), 0.0);
    EXPECT_NE(Lanczos3Filter(2.5), 0.0);

    auto shrink = BuildContributors(1000, 100, Lanczos3Filter, 3.0);
    ASSERT_EQ(shrink.size(), 100u);
    // At a scale of 0.1 the filter's radius of 3 widens to 3 / 0.1 = 30 source pixels, and output
    // 50 is centred on 50 / 0.1 = 500. That gives pixels 470 to 530, both ends included.
    EXPECT_EQ(shrink[50].size(), 61u);  // width 30 on each side of the centre 500
    EXPECT_EQ(shrink[50].front().pixel, 470);
    EXPECT_EQ(shrink[50].back().pixel, 530);

    auto same = BuildContributors(100, 100, Lanczos3Filter, 3.0);
    // The list starts at column -3, so its second item is -2. The two edges reflect differently:
    // on the left column 0 is not repeated (-1 would give 1), while on the right column 99 is (100
    // gives 99).
    EXPECT_EQ(same[0][1].pixel, 2);        // column -2 reflects to 2
    EXPECT_EQ(same[99].back().pixel, 97);  // column 102 reflects to 97
    EXPECT_EQ(same[99][4].pixel, 99);      // column 100 reflects to 99
    EXPECT_EQ(same[99][5].pixel, 98);      // column 101 reflects to 98
    // With two source columns and a radius of 3, one reflection can still land outside the
    // picture, so the range check matters most here.
    auto tiny = BuildContributors(2, 9, Lanczos3Filter, 3.0);
    for (const auto& list : tiny)
        for (const auto& c : list) ASSERT_TRUE(c.pixel >= 0 && c.pixel < 2);  // reflected again, then clamped
}

TEST(Resample, NearestStepping) {
    // The index is the output position times the source size over the output size, rounded down:
    // for 10 to 5, position 3 reads 6.
    EXPECT_EQ(NearestSourceIndexes(10, 5), (std::vector<int>{0, 2, 4, 6, 8}));
    EXPECT_EQ(NearestSourceIndexes(5, 5), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(NearestSourceIndexes(5, 10), (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4}));
    auto up = NearestSourceIndexes(3, 8);
    EXPECT_EQ(up.front(), 0);
    EXPECT_EQ(up.back(), 2);

    PackedDib rows = CreateEmptyDib(1, 10, 8);
    for (int y = 0; y < 10; ++y) SetDibPixelValue(0, y, uint32_t(y), rows.Data());
    PackedDib half = ResizeDib(rows, 1, 5, 0);
    // Stored rows 0, 2, 4, 6, 8 (from the bottom) are top-down rows 9, 7, 5, 3, 1.
    for (int y = 0; y < 5; ++y) EXPECT_EQ(At(half, 0, y), uint32_t(9 - 2 * (4 - y))) << y;
    PackedDib again = ResizeDib(rows, 1, 10, kResizeTriangle);  // no filter flag: nearest
    EXPECT_EQ(again.Size(), rows.Size());
    EXPECT_EQ(0, std::memcmp(again.Data(), rows.Data(), rows.Size()));
}

TEST(Resample, TriangleIdentityIsExactAndLanczosClamps) {
    PackedDib src = orv::test::MakeTestDib(24, 17, 9, 4);
    PackedDib same = ResizeDib(src, 17, 9, kResizeFiltered | kResizeTriangle);
    ASSERT_FALSE(same.IsNull());
    // At equal size the triangle filter weighs the pixel itself with 1 and its neighbours with 0,
    // so even the truncation to bytes changes nothing.
    EXPECT_EQ(0, std::memcmp(FindDibPixels(same.Data()), FindDibPixels(src.Data()), DibStride(17, 24) * 9));

    // Hard black and white stripes: the negative lobes overshoot both ways and must clamp.
    PackedDib stripes = CreateEmptyDib(8, 1, 24);
    for (int x = 0; x < 8; ++x) SetDibPixelValue(x, 0, x % 4 < 2 ? 0xFFFFFF : 0, stripes.Data());
    PackedDib big = ResizeDib(stripes, 64, 1, kResizeFiltered);
    ASSERT_FALSE(big.IsNull());
    bool sawWhite = false, sawBlack = false;
    for (int x = 0; x < 64; ++x) {
        uint32_t v = At(big, x, 0);
        sawWhite |= v == 0xFFFFFF;
        sawBlack |= v == 0;
    }
    EXPECT_TRUE(sawWhite);
    EXPECT_TRUE(sawBlack);
}

TEST(Resample, PaletteDepthsSmallAndDegenerateSizes) {
    PackedDib four = CreateEmptyDib(3, 2, 4);
    uint8_t* t = four.Data() + 40;
    t[4 * 5 + 2] = 255;  // entry 5 red
    t[4 * 9 + 1] = 255;  // entry 9 green
    SetDibPixelValue(0, 0, 5, four.Data());
    SetDibPixelValue(1, 0, 9, four.Data());
    for (uint32_t flags : {0u, kResizeFiltered, kResizeFiltered | kResizeTriangle}) {
        PackedDib wide = ResizeDib(four, 6, 2, flags);
        ASSERT_FALSE(wide.IsNull()) << flags;
        // The filtered paths work on colours, yet the result comes back at 4 bits with the
        // source's table, so the colours are matched to indexes again.
        EXPECT_EQ(GetDibBitCount(wide.Data()), 4);
        EXPECT_EQ(At(wide, 0, 0), 5u) << flags;  // the left-most pixel stays on the left
        EXPECT_EQ(wide.Data()[40 + 4 * 5 + 2], 255);
    }
    PackedDib one = orv::test::MakeTestDib(24, 1, 1, 3);
    for (uint32_t flags : {0u, kResizeFiltered, kResizeFiltered | kResizeTriangle}) {
        PackedDib big = ResizeDib(one, 40, 30, flags);
        ASSERT_FALSE(big.IsNull());
        PackedDib back = ResizeDib(big, 1, 1, flags);
        ASSERT_FALSE(back.IsNull());
        // The weights are not normalised: on a uniform picture they sum to a little under 1
        // (about 0.98 for Lanczos-3 at 1:40), and truncation takes a level or two more.
        uint32_t a = At(back, 0, 0), b = At(one, 0, 0);
        // The shifts take the red, green and blue bytes in turn. A channel may not get brighter,
        // and may lose 3 percent and two levels: 200 may fall to 194 - 2 = 192.
        for (int shift : {0, 8, 16}) {
            int ca = int((a >> shift) & 255), cb = int((b >> shift) & 255);
            EXPECT_LE(ca, cb) << flags;
            EXPECT_GE(ca, cb * 97 / 100 - 2) << flags;
        }
    }
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 3}}) {
        // Zero and negative sizes must be refused on both the nearest and the filtered path.
        EXPECT_TRUE(ResizeDib(one, w, h, 0).IsNull());
        EXPECT_TRUE(ResizeDib(one, w, h, kResizeFiltered).IsNull());
    }
    EXPECT_TRUE(ResizeDib(PackedDib(), 3, 3, 0).IsNull());
    PackedDib wide = ResizeDib(orv::test::MakeTestDib(24, 2, 2, 1), 10000, 1, kResizeFiltered);
    EXPECT_FALSE(wide.IsNull());

    // 16-bit pictures are widened to 24 bits for the filters.
    PackedDib sixteen = CreateEmptyDib(2, 2, 16);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) StoreU16LE(GetDibPixelAddressTopDown(sixteen.Data(), x, y), 0x7C00);
    PackedDib wider = ResizeDib(sixteen, 4, 4, kResizeFiltered | kResizeTriangle);
    ASSERT_FALSE(wider.IsNull());
    EXPECT_EQ(GetDibBitCount(wider.Data()), 24);
    EXPECT_EQ(At(wider, 1, 1), 0x0000FFu);
}

TEST(Resample, PhotoAgreesWithImageMagick) {
    if (!orv::test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING();
    ScratchDir dir;
    auto photo = dir / "photo.bmp";
    // The fixed seed is there to make the random picture repeatable between runs.
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-seed", "7", "-size", "480x320", "plasma:fractal", "-blur", "0x2",
                                "-type", "truecolor", "BMP3:" + photo.string()}));
    PackedDib src = orv::test::ReadBmpForTest(photo);
    ASSERT_FALSE(src.IsNull());
    // The centres differ by half a source pixel (our filters centre on i / scale) and our weights
    // are not normalised, so agreement is close, not exact. Measured: about 35-40 dB.
    struct Case {
        uint32_t flags;
        const char* filter;
        int w, h;
        double minPsnr;
    } cases[] = {
        {kResizeFiltered, "Lanczos", 120, 80, 28},
        {kResizeFiltered | kResizeTriangle, "Triangle", 120, 80, 28},
        {kResizeFiltered, "Lanczos", 960, 640, 28},
        {0, "Point", 240, 160, 28},
    };
    for (const auto& c : cases) {
        PackedDib ours = ResizeDib(src, c.w, c.h, c.flags);
        ASSERT_FALSE(ours.IsNull());
        auto oursPath = dir / "ours.bmp";
        orv::test::WriteBmpForTest(oursPath, ours);
        // The exclamation mark makes ImageMagick use exactly this size instead of keeping the
        // picture's proportions.
        std::string size = std::to_string(c.w) + "x" + std::to_string(c.h) + "!";
        auto ref = orv::test::Run(
            {"/usr/bin/convert", photo.string(), "-filter", c.filter, "-resize", size, "-depth", "8", "rgb:-"});
        ASSERT_TRUE(ref);
        double psnr = Psnr(orv::test::DecodeRgb(oursPath), *ref);
        EXPECT_GT(psnr, c.minPsnr) << c.filter << " " << size;
        RecordProperty(std::string(c.filter) + "_" + std::to_string(c.w), std::to_string(psnr));
    }
}

TEST(Resample, ImageResampleCarriesTheMask) {
    CDibImage im;
    ASSERT_TRUE(im.Attach(orv::test::MakeTestDib(24, 4, 4, 2)));
    im.CreateMask(255);
    // Doubling spreads this corner over columns and rows 6 and 7, so (7, 7) reads 0, while (5, 5)
    // comes from source (2, 2) and stays 255.
    im.SetMaskValue(3, 3, 0);
    ASSERT_TRUE(im.Resample(8, 8, kResizeFiltered));
    EXPECT_EQ(im.width, 8);
    EXPECT_EQ(im.maskSize, 64);
    EXPECT_EQ(im.GetMaskValue(7, 7), 0);
    EXPECT_EQ(im.GetMaskValue(5, 5), 255);
    // The copy has the new size and the source image keeps its own, unlike Resample, which changes
    // the image in place.
    auto copy = im.ResampledCopy(2, 3, 0);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->height, 3);
    EXPECT_EQ(im.height, 8);
    EXPECT_FALSE(im.Resample(0, 3, 0));
}

// The filtered resampler gives, byte for byte, the sums of its contributors taken in their order
// (each pass rounded down and clamped to a byte), whatever it does to be fast.
TEST(Resample, FilteredResultIsTheContributorSums) {
    // The fixed seed gives the same picture bytes on each run, so a mismatch can be reproduced.
    std::mt19937 rng(24);
    for (int bits : {24, 32}) {
        // The sizes cover shrinking, enlarging, and a tall picture only three columns wide after
        // resizing.
        for (auto [W, H, w, h] : {std::array<int, 4>{61, 37, 29, 17}, {40, 30, 97, 51}, {9, 70, 3, 30}}) {
            PackedDib src = CreateEmptyDib(W, H, bits);
            ASSERT_FALSE(src.IsNull());
            uint8_t* sp = FindDibPixels(src.Data());
            const int64_t sstride = DibStride(W, bits);
            // This also fills the row padding and, at 32 bits, the fourth byte. Neither is
            // compared later, as the loops stop at three channels.
            for (int64_t i = 0; i < sstride * H; ++i) sp[i] = uint8_t(rng());
            PackedDib out = ResizeDib(src, w, h, kResizeFiltered);
            ASSERT_FALSE(out.IsNull());
            const uint8_t* op = FindDibPixels(out.Data());
            const int64_t ostride = DibStride(w, bits);
            const auto hList = BuildContributors(W, w, Lanczos3Filter, 3.0);
            const auto vList = BuildContributors(H, h, Lanczos3Filter, 3.0);
            const int bpp = bits / 8;
            // Holds the result of the horizontal pass: all H source rows at the new width, three
            // bytes a pixel without padding. Rows stay in stored order here, in the source and in
            // the output, so no row is flipped.
            std::vector<uint8_t> mid(size_t(w) * size_t(H) * 3);
            for (int r = 0; r < H; ++r)
                for (int i = 0; i < w; ++i)
                    for (int ch = 0; ch < 3; ++ch) {
                        double sum = 0;
                        // The order of the additions matters: floating-point sums depend on it in
                        // their last bits, and near a whole number that can change the truncated
                        // byte.
                        for (const Contributor& c : hList[size_t(i)])
                            sum += c.weight * sp[r * sstride + c.pixel * bpp + ch];
                        // Clamping must come before the cast, since converting a double outside
                        // the byte range is undefined. The fraction is dropped here, so the
                        // vertical pass starts from whole bytes; carrying the exact sum over would
                        // give other results.
                        mid[(size_t(r) * size_t(w) + size_t(i)) * 3 + size_t(ch)] =
                            uint8_t(std::clamp(sum, 0.0, 255.0));
                    }
            int wrong = 0;
            for (int t = 0; t < h; ++t)
                for (int i = 0; i < w; ++i)
                    for (int ch = 0; ch < 3; ++ch) {
                        double sum = 0;
                        for (const Contributor& c : vList[size_t(t)])
                            sum += c.weight * mid[(size_t(c.pixel) * size_t(w) + size_t(i)) * 3 + size_t(ch)];
                        // Mismatches are counted and checked once per case, so a broken resampler
                        // gives one message and not thousands.
                        wrong += op[t * ostride + i * bpp + ch] != uint8_t(std::clamp(sum, 0.0, 255.0));
                    }
            EXPECT_EQ(wrong, 0) << bits << " bits, " << W << "x" << H << " to " << w << "x" << h;
        }
    }
}
