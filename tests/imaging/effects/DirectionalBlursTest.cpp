// Motion, spin and zoom blurs: the samples each takes, the in-place order, the mask, and bad
// parameters.
#include <gtest/gtest.h>

#include <climits>

#include "imaging/DirectionalBlurs.h"
#include "tests/imaging/effects/EffectsTestSupport.h"

namespace directional_blurs_test {

using img::CDibImage;
using orv::test::PictureState;
using orv::test::RgbAt;

// The means the motion blur must give along a row (angle 0) or a column (angle 90): samples ahead
// of the pixel are not processed yet, so the original values count.
TEST(DirectionalBlurs, MotionBlurAveragesAheadAlongTheAngle) {
    auto image = orv::test::NoisePicture(9, 7, 21);
    auto original = std::make_unique<CDibImage>(*image, true);
    ASSERT_TRUE(img::MotionBlur(*image, 0, 5));
    for (int x = 0; x < 9; ++x) {
        int sum = 0, n = 0;
        for (int k = x; k < std::min(9, x + 5); ++k, ++n) sum += RgbAt(*original, k, 3)[1];
        EXPECT_EQ(RgbAt(*image, x, 3)[1], sum / n) << x;
    }
    auto down = std::make_unique<CDibImage>(*original, true);
    ASSERT_TRUE(img::MotionBlur(*down, 90, 3));
    for (int y = 0; y < 7; ++y) {
        int sum = 0, n = 0;
        for (int k = y; k < std::min(7, y + 3); ++k, ++n) sum += RgbAt(*original, 4, k)[0];
        EXPECT_EQ(RgbAt(*down, 4, y)[0], sum / n) << y;
    }
    // Angle 180 samples backwards, over pixels already blurred: x = 1 averages its original
    // value with the new value of x = 0.
    auto back = std::make_unique<CDibImage>(*original, true);
    ASSERT_TRUE(img::MotionBlur(*back, 180, 2));
    EXPECT_EQ(RgbAt(*back, 0, 2)[2], RgbAt(*original, 0, 2)[2]);
    EXPECT_EQ(RgbAt(*back, 1, 2)[2], (RgbAt(*original, 1, 2)[2] + RgbAt(*back, 0, 2)[2]) / 2);
}

TEST(DirectionalBlurs, IdentitiesAndMask) {
    auto odd = orv::test::NoisePicture(9, 7, 3);
    const std::string before = PictureState(*odd);
    // Spin by 0 on an odd size, one zoom sample, motion lengths below 2: every sample is the pixel.
    ASSERT_TRUE(img::SpinBlur(*odd, 0));
    ASSERT_TRUE(img::ZoomBlur(*odd, 1));
    for (int length : {1, 0, -5}) ASSERT_TRUE(img::MotionBlur(*odd, 33, length));
    for (int samples : {0, -3}) ASSERT_TRUE(img::ZoomBlur(*odd, samples));
    EXPECT_EQ(PictureState(*odd), before);

    // The centre of an odd picture is never changed by the zoom blur; others are.
    auto zoomed = std::make_unique<CDibImage>(*odd, true);
    ASSERT_TRUE(img::ZoomBlur(*zoomed, 30));
    EXPECT_EQ(RgbAt(*zoomed, 4, 3), RgbAt(*odd, 4, 3));
    EXPECT_NE(PictureState(*zoomed), before);

    // With a mask the mask is blurred with the same samples; without one none appears.
    auto masked = orv::test::NoisePicture(6, 1, 8);
    masked->CreateMask(0);
    masked->SetMaskValue(5, 0, 200);
    ASSERT_TRUE(img::MotionBlur(*masked, 0, 2));
    EXPECT_EQ(masked->GetMaskValue(4, 0), 100);
    EXPECT_EQ(masked->GetMaskValue(5, 0), 200);
    EXPECT_EQ(masked->GetMaskValue(3, 0), 0);
    EXPECT_FALSE(odd->HasMask());
}

TEST(DirectionalBlurs, SpinBlurTurnsAboutTheCentre) {
    // A bright right half on a dark left: a spin blur mixes pixels above and below the centre
    // only across the turn and keeps the centre pixel of an odd picture; a corner whose arc lies
    // wholly outside takes the background (white).
    std::string rgb;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x) rgb += std::string(3, char(x > 10 ? 240 : 0));
    for (int angle : {30, -30}) {
        auto image = orv::test::PictureFromRgb(21, 21, rgb);
        ASSERT_TRUE(img::SpinBlur(*image, angle));
        EXPECT_EQ(RgbAt(*image, 10, 10)[0], 0);
        EXPECT_GT(RgbAt(*image, 10, 0)[0], 0) << angle;     // above the centre: the arc crosses the edge
        EXPECT_EQ(RgbAt(*image, 0, 20)[0], 0) << angle;     // the lower left stays dark
        EXPECT_EQ(RgbAt(*image, 0, 0)[0], 255) << angle;    // the background
        EXPECT_GT(RgbAt(*image, 20, 10)[0], 200) << angle;  // the right middle stays bright
    }
}

TEST(DirectionalBlurs, BadParametersAndTinyPictures) {
    for (auto [w, h] : {std::pair{1, 1}, {1, 9}, {9, 1}, {40, 30}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        auto image = orv::test::NoisePicture(w, h, 4);
        EXPECT_TRUE(img::SpinBlur(*image, -720));
        EXPECT_TRUE(img::SpinBlur(*image, 1000000));
        EXPECT_TRUE(img::SpinBlur(*image, INT_MIN));
        EXPECT_TRUE(img::MotionBlur(*image, -720, 1000000));
        EXPECT_TRUE(img::MotionBlur(*image, 1000000, 7));
        EXPECT_TRUE(img::ZoomBlur(*image, 1000000));
    }
    // Pictures of other depths, and none, are refused.
    CDibImage grey, empty;
    ASSERT_TRUE(grey.CreateGray(4, 4));
    EXPECT_FALSE(img::SpinBlur(grey, 10));
    EXPECT_FALSE(img::MotionBlur(empty, 10, 3));
    EXPECT_FALSE(img::ZoomBlur(empty, 3));
}

}  // namespace directional_blurs_test
