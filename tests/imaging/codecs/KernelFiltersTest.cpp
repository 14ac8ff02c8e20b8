// Neighbourhood filters: divisors, borders, masks, depths.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/DibImage.h"
#include "imaging/KernelFilters.h"
#include "tests/imaging/ImagingTestSupport.h"

namespace orv::test {
namespace {

using img::CDibImage;

void Fill(CDibImage& image, uint32_t colour) {
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) image.SetPixelColor(x, y, colour);
}

TEST(KernelFiltersTest, ConvolutionDivisors) {
    CDibImage image;
    ASSERT_TRUE(image.Create(5, 5, 24));
    Fill(image, img::MakeRgb(90, 180, 45));
    // The identity 3 x 3 divides by the neighbours taken (9 inside): the centre colour / 9.
    img::CConvolve3x3Filter identity;
    EXPECT_EQ(identity.Apply(image, image.GetBits(), 2, 2), img::MakeRgb(10, 20, 5));
    // At a corner only four neighbours count.
    EXPECT_EQ(identity.Apply(image, image.GetBits(), 0, 0), img::MakeRgb(22, 45, 11));
    // The blur weights (sum 16) keep a flat area; at a corner the weights of the outside
    // neighbours drop out of the divisor, so the colour stays as well.
    img::CConvolve7x7Filter blur;
    const int32_t k[3][3] = {{1, 4, 1}, {4, -4, 4}, {1, 4, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) blur.weights[2 + i][2 + j] = k[i][j];
    EXPECT_EQ(blur.Apply(image, image.GetBits(), 2, 2), img::MakeRgb(90, 180, 45));
    EXPECT_EQ(blur.Apply(image, image.GetBits(), 0, 0), img::MakeRgb(90, 180, 45));
    ASSERT_TRUE(image.Blur());
    uint32_t c = 0;
    ASSERT_TRUE(image.GetPixelColor(4, 4, c));
    EXPECT_EQ(c, img::MakeRgb(90, 180, 45));
    // A weight sum of 0 at the window keeps the pixel.
    img::CConvolve5x5Filter zero;
    zero.weights[2][2] = 0;
    EXPECT_EQ(zero.Apply(image, image.GetBits(), 1, 1), img::MakeRgb(90, 180, 45));
}

TEST(KernelFiltersTest, MaskedNeighboursDropOut) {
    CDibImage image;
    ASSERT_TRUE(image.Create(3, 3, 24));
    Fill(image, img::MakeRgb(100, 100, 100));
    image.SetPixelColor(0, 0, img::MakeRgb(250, 250, 250));
    img::CMean3x3Filter mean;
    EXPECT_EQ(mean.Apply(image, image.GetBits(), 1, 1), img::MakeRgb(116, 116, 116));  // (8*100+250)/9
    image.CreateMask(255);
    image.SetMaskValue(0, 0, 0);
    EXPECT_EQ(mean.Apply(image, image.GetBits(), 1, 1), img::MakeRgb(100, 100, 100));
    img::CMedian3x3Filter median;
    EXPECT_EQ(median.Apply(image, image.GetBits(), 1, 1), img::MakeRgb(100, 100, 100));
    // Everything masked: the median answers 0, the mean the centre.
    image.CreateMask(0);
    EXPECT_EQ(median.Apply(image, image.GetBits(), 1, 1), 0u);
    EXPECT_EQ(mean.Apply(image, image.GetBits(), 1, 1), img::MakeRgb(100, 100, 100));
}

TEST(KernelFiltersTest, OtherDepthsAreLeftAlone) {
    CDibImage image;
    ASSERT_TRUE(image.Attach(MakeTestDib(8, 6, 4)));
    img::PackedDib before = img::CopyGlobalBlock(image.GetDibHandle());
    img::CMean3x3Filter mean;
    EXPECT_TRUE(image.ApplyFilter(mean));
    EXPECT_EQ(std::memcmp(before.Data(), image.GetDibHandle().Data(), before.Size()), 0);
    CDibImage empty;
    EXPECT_FALSE(empty.ApplyFilter(mean));
}

}  // namespace
}  // namespace orv::test
