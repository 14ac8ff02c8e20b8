// Nearest resizes, the ordered dither, the smoothings, coverage pictures, the crop to the mask and
// points scaled about their centre.
#include <gtest/gtest.h>

#include <set>

#include "imaging/ResizeDitherSmooth.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/effects/EffectsTestSupport.h"

namespace resize_dither_smooth_test {

using img::CDibImage;
using orv::test::PictureState;
using orv::test::RgbAt;

std::unique_ptr<CDibImage> Attached(img::PackedDib dib) {
    auto image = std::make_unique<CDibImage>();
    if (dib.IsNull() || !image->Attach(std::move(dib))) return nullptr;
    return image;
}

TEST(NearestResize, SameSizeReproducesEvenPastTheIntegerRange) {
    // 60,000 columns: Ws x i passes 2^31 from i = 35,792 on.
    for (int w : {5, 60000}) {
        auto image = orv::test::NoisePicture(w, 2, 11);
        auto copy = Attached(img::ResizeNearest(*image, w, 2, w, 2));
        ASSERT_TRUE(copy);
        EXPECT_EQ(orv::test::ImageRgb(*copy), orv::test::ImageRgb(*image)) << w;
    }
}

TEST(NearestResize, SamplesRoundingHalvesUpAndKeepsZeroOutside) {
    // Columns 0..5 of values 0, 10 ... 50: to 4 columns from 6 the sources are 0, 1.5 -> 2, 3, 4.5 -> 5.
    std::string rgb;
    for (int x = 0; x < 6; ++x) rgb += {char(10 * x), char(10 * x), char(10 * x)};
    auto image = orv::test::PictureFromRgb(6, 1, rgb);
    auto smaller = Attached(img::ResizeNearest(*image, 4, 1, 6, 1));
    ASSERT_TRUE(smaller);
    std::vector<int> got;
    for (int x = 0; x < 4; ++x) got.push_back(RgbAt(*smaller, x, 0)[0]);
    EXPECT_EQ(got, (std::vector<int>{0, 20, 30, 50}));
    // A source extent twice the picture: the right half's sources lie outside and stay 0.
    auto wide = Attached(img::ResizeNearest(*image, 6, 1, 12, 1));
    ASSERT_TRUE(wide);
    EXPECT_EQ(RgbAt(*wide, 1, 0)[0], 20);
    EXPECT_EQ(RgbAt(*wide, 4, 0)[0], 0);
    // Grey: the red of a 24-bit pixel.
    auto grey = Attached(img::ResizeNearestToGray(*orv::test::SolidPicture(3, 3, 77, 5, 6), 2, 2, 3, 3));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->bitCount, 8);
    EXPECT_EQ(orv::test::ImageRgb(*grey), std::string(12, char(77)));
    // Indexed pictures keep their depth and palette.
    CDibImage indexed;
    ASSERT_TRUE(indexed.Attach(orv::test::MakeTestDib(4, 9, 7)));
    auto same = Attached(img::ResizeNearest(indexed, 9, 7, 9, 7));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->bitCount, 4);
    EXPECT_EQ(orv::test::ImageRgb(*same), orv::test::ImageRgb(indexed));
    // Sizes of 0, negative or past the decode limits.
    for (auto [w, h] : {std::pair{0, 5}, {5, -1}, {1 << 21, 1}, {100000, 100000}})
        EXPECT_TRUE(img::ResizeNearest(*image, w, h, 6, 1).IsNull()) << w << "x" << h;
}

TEST(OrderedDither, BlackAndWhiteAtEveryDepth) {
    // A grey ramp: contrast stretched, then white where the luma exceeds the threshold.
    std::string rgb;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) rgb += std::string(3, char(x * 16 + y));
    for (int bits : {1, 4, 8, 24}) {
        auto image = orv::test::PictureFromRgb(16, 16, rgb);
        ASSERT_TRUE(img::DitherToBlackAndWhite(*image, bits)) << bits;
        EXPECT_EQ(image->bitCount, bits);
        if (bits <= 8) {
            ASSERT_TRUE(image->GetPalette());
            EXPECT_EQ((*image->GetPalette())[0], (img::PaletteEntry{0, 0, 0, 0}));
            EXPECT_EQ((*image->GetPalette())[1], (img::PaletteEntry{255, 255, 255, 0}));
        }
        std::set<std::array<int, 3>> colours;
        const std::string out = orv::test::ImageRgb(*image);
        for (size_t i = 0; i < out.size(); i += 3)
            colours.insert({uint8_t(out[i]), uint8_t(out[i + 1]), uint8_t(out[i + 2])});
        EXPECT_EQ(colours, (std::set<std::array<int, 3>>{{0, 0, 0}, {255, 255, 255}})) << bits;
    }
    // Black stays black at the threshold 0; other depths are refused.
    auto black = orv::test::SolidPicture(8, 8, 0, 0, 0);
    ASSERT_TRUE(img::DitherToBlackAndWhite(*black, 24));
    EXPECT_EQ(PictureState(*black), PictureState(*orv::test::SolidPicture(8, 8, 0, 0, 0)));
    EXPECT_FALSE(img::DitherToBlackAndWhite(*black, 16));
}

TEST(Smoothing, ThreeByThreeInsideTheMask) {
    // Centre column bright; the mask leaves out the right column.
    std::string rgb;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) rgb += std::string(3, char(x == 1 ? 90 : x == 0 ? 0 : 200));
    auto image = orv::test::PictureFromRgb(3, 3, rgb);
    auto plain = std::make_unique<CDibImage>(*image, true);
    img::SmoothDibSection3x3(*plain, nullptr);
    EXPECT_EQ(RgbAt(*plain, 1, 1)[0], (3 * 0 + 3 * 90 + 3 * 200 + 4) / 9);  // 96.67 -> 97
    EXPECT_EQ(RgbAt(*plain, 0, 0)[0], 0);                                   // the border stays
    uint8_t mask[9] = {255, 255, 0, 255, 0, 0, 255, 255, 0};
    img::SmoothDibSection3x3(*image, mask);
    EXPECT_EQ(RgbAt(*image, 1, 1)[0], (3 * 0 + 2 * 90 + 2) / 5);  // 36
    EXPECT_EQ(mask[4], 255);

    // Pictures of 2 pixels or less in either direction stay.
    for (auto [w, h] : {std::pair{2, 5}, {5, 2}, {1, 1}}) {
        auto small = orv::test::NoisePicture(w, h, 2);
        const std::string before = PictureState(*small);
        img::SmoothDibSection3x3(*small, nullptr);
        EXPECT_EQ(PictureState(*small), before);
    }

    // At double size: a flat picture stays flat; mask bytes take their block's mean above 64.
    auto flat = orv::test::SolidPicture(5, 4, 40, 50, 60);
    std::vector<uint8_t> flatMask(20, 255);
    flatMask[7] = 0;
    ASSERT_TRUE(img::SmoothBitmapInMask(*flat, flatMask.data()));
    EXPECT_EQ(PictureState(*flat), PictureState(*orv::test::SolidPicture(5, 4, 40, 50, 60)));
    EXPECT_EQ(flatMask[7], 255);  // every pixel of its block was smoothed
    EXPECT_EQ(flatMask[0], 255);
    CDibImage grey;
    ASSERT_TRUE(grey.CreateGray(4, 4));
    EXPECT_FALSE(img::SmoothBitmapInMask(grey, nullptr));
}

TEST(Coverage, ColourWhereCoveredWhiteWhereNot) {
    CDibImage coverage;
    ASSERT_TRUE(coverage.CreateGray(4, 2));
    const uint8_t values[8] = {0, 255, 128, 7, 9, 9, 9, 9};
    for (int i = 0; i < 8; ++i) coverage.SetPixel(i % 4, i / 4, values[i]);
    auto image = img::CreateImageFromCoverage(coverage, 1, 2, img::MakeRgb(200, 0, 100));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(RgbAt(*image, 0, 0), (std::array<int, 3>{200, 0, 100}));
    EXPECT_EQ(RgbAt(*image, 1, 0), (std::array<int, 3>{200 * 128 / 255 + 127, 127, 100 * 128 / 255 + 127}));
    auto white = img::CreateImageFromCoverage(coverage, 0, 1, 0);
    ASSERT_TRUE(white);
    EXPECT_EQ(RgbAt(*white, 0, 0), (std::array<int, 3>{255, 255, 255}));
    for (auto [first, count] : {std::pair{3, 2}, {-1, 1}, {0, 0}, {2, INT32_MAX}})
        EXPECT_FALSE(img::CreateImageFromCoverage(coverage, first, count, 0)) << first << " " << count;
}

TEST(CropToMask, BoxBorderAndRefusals) {
    auto image = orv::test::NoisePicture(10, 8, 5);
    image->CreateMask(0);
    for (int y = 2; y <= 4; ++y)
        for (int x = 3; x <= 6; ++x) image->SetMaskValue(x, y, uint8_t(100 + x));
    auto box = img::CropToMaskBounds(*image, 0);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetSize(), (img::Size{4, 3}));
    EXPECT_EQ(RgbAt(*box, 0, 0), RgbAt(*image, 3, 2));
    EXPECT_EQ(box->GetMaskValue(3, 2), 106);
    auto framed = img::CropToMaskBounds(*image, 2);
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->GetSize(), (img::Size{8, 7}));
    EXPECT_EQ(RgbAt(*framed, 2, 2), RgbAt(*image, 3, 2));
    for (auto [x, y] : {std::pair{0, 0}, {1, 3}, {7, 6}, {6, 2}}) {
        EXPECT_EQ(RgbAt(*framed, x, y), (std::array<int, 3>{0, 0, 0})) << x << "," << y;
        EXPECT_EQ(framed->GetMaskValue(x, y), 0) << x << "," << y;
    }

    // A mask of 255 everywhere: nothing to crop without a border; 4 wider and higher with 2.
    auto opaque = orv::test::NoisePicture(6, 5, 1);
    opaque->CreateMask(255);
    EXPECT_FALSE(img::CropToMaskBounds(*opaque, 0));
    auto wider = img::CropToMaskBounds(*opaque, 2);
    ASSERT_TRUE(wider);
    EXPECT_EQ(wider->GetSize(), (img::Size{10, 9}));
    // An all-0 mask, no mask, borders outside 0..255.
    auto clear = orv::test::NoisePicture(6, 5, 1);
    clear->CreateMask(0);
    EXPECT_FALSE(img::CropToMaskBounds(*clear, 0));
    EXPECT_FALSE(img::CropToMaskBounds(*clear, 255));
    EXPECT_FALSE(img::CropToMaskBounds(*orv::test::NoisePicture(6, 5, 1), 2));
    EXPECT_FALSE(img::CropToMaskBounds(*opaque, 256));
    EXPECT_FALSE(img::CropToMaskBounds(*opaque, -1));
}

TEST(ScalePoints, AboutTheCentreOfTheirBox) {
    const std::vector<img::PointD> in{{0, 0}, {4, 2}, {2, 6}};
    std::vector<img::PointD> out(3);
    EXPECT_EQ(img::ScalePointsAboutCenter(in, 1, out), 3);
    EXPECT_EQ(out, in);
    img::ScalePointsAboutCenter(in, 0, out);
    EXPECT_EQ(out, (std::vector<img::PointD>{{2, 3}, {2, 3}, {2, 3}}));
    img::ScalePointsAboutCenter(in, 2, out);
    EXPECT_EQ(out, (std::vector<img::PointD>{{-2, -3}, {6, 1}, {2, 9}}));
    std::vector<img::PointD> untouched{{7, 7}};
    EXPECT_EQ(img::ScalePointsAboutCenter({}, 3, untouched), 0);
    EXPECT_EQ(untouched[0], (img::PointD{7, 7}));
}

}  // namespace resize_dither_smooth_test
