// Lookup tables: filling from value functions, mapping regions by channel count, and the
// brightness-contrast curve.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AdjustTestSupport.h"
#include "imaging/PixelRegion.h"
#include "photo/LookupTable.h"

namespace {

using orv::test::Bgr;
using photo::LookupTable;

TEST(LookupTable, FillRoundsAndClamps) {
    struct Row {
        const char* name;
        float value;
        uint8_t expected;
    } rows[] = {
        {"above 1 gives 255", 1.2f, 255},
        {"below 0 gives 0", -0.1f, 0},
        {"NaN gives 0", std::numeric_limits<float>::quiet_NaN(), 0},
        {"+inf gives 255", std::numeric_limits<float>::infinity(), 255},
        {"half rounds up", 127.5f / 255, 128},
    };
    for (const Row& r : rows) {
        LookupTable t;
        t.Fill([&](int, int, float) { return r.value; }, 2);
        ASSERT_EQ(t.Channels(), 2);
        EXPECT_EQ(t.Table(1)[7], r.expected) << r.name;
    }
    LookupTable identity;
    identity.Fill([](int, int, float v) { return v; }, 1);
    for (int j = 0; j < 256; ++j) ASSERT_EQ(identity.Table(0)[size_t(j)], j);
}

// Each table serves its pixel byte; the last of 2 or 4 serves the mask when both regions have one.
TEST(LookupTable, ApplyByChannelCount) {
    img::CDibImage src, dst;
    orv::test::FillColorPicture(
        src, 3, 2,
        [](int x, int y) {
            return Bgr{uint8_t(x), uint8_t(y), 9};
        },
        [](int x, int) { return uint8_t(100 + x); });
    orv::test::FillColorPicture(
        dst, 3, 2, [](int, int) { return Bgr{}; }, [](int, int) { return uint8_t(0); });
    LookupTable t;
    t.Fill([](int, int c, float v) { return v + float(c + 1) / 255; }, 4);
    img::PixelRegion s, d;
    img::InitPixelRegion(s, &src, 0, 0, 3, 2, false);
    img::InitPixelRegion(d, &dst, 0, 0, 3, 2, true);
    ASSERT_TRUE(t.Apply(s, d));
    EXPECT_EQ(dst.GetPixelAddress(2, 1)[0], 3);   // blue 2 through table 0
    EXPECT_EQ(dst.GetPixelAddress(2, 1)[1], 3);   // green 1 through table 1
    EXPECT_EQ(dst.GetPixelAddress(2, 1)[2], 12);  // red 9 through table 2
    EXPECT_EQ(dst.GetMaskValue(2, 1), 106);       // mask 102 through table 3

    // Three tables leave the mask alone.
    dst.SetMaskValue(0, 0, 0);
    LookupTable three;
    three.Fill([](int, int, float v) { return v; }, 3);
    ASSERT_TRUE(three.Apply(s, d));
    EXPECT_EQ(dst.GetMaskValue(0, 0), 0);

    // Counts that do not fit the pixels map nothing.
    LookupTable one;
    one.Fill([](int, int, float) { return 1.0f; }, 1);
    EXPECT_FALSE(one.Apply(s, d));
    LookupTable five;
    five.Fill([](int, int, float) { return 1.0f; }, 5);
    EXPECT_FALSE(five.Apply(s, d));
    EXPECT_EQ(dst.GetPixelAddress(0, 0)[0], 0);

    // An 8-bit picture with a mask: table 1 maps the mask.
    img::CDibImage g, g2;
    orv::test::FillGreyPicture(
        g, 2, 2, [](int x, int) { return uint8_t(x * 50); }, [](int, int) { return uint8_t(9); });
    orv::test::FillGreyPicture(
        g2, 2, 2, [](int, int) { return uint8_t(0); }, [](int, int) { return uint8_t(0); });
    LookupTable two;
    two.Fill([](int, int c, float v) { return c == 0 ? 1 - v : v * 2; }, 2);
    img::InitPixelRegion(s, &g, 0, 0, 2, 2, false);
    img::InitPixelRegion(d, &g2, 0, 0, 2, 2, true);
    ASSERT_TRUE(two.Apply(s, d));
    EXPECT_EQ(g2.GetPixelAddress(1, 0)[0], 205);
    EXPECT_EQ(g2.GetMaskValue(1, 1), 18);
}

TEST(BrightnessContrastTable, IdentityStepAndMaskKept) {
    LookupTable t;
    photo::MakeBrightnessContrastTable(t, 0, 0, 4);
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j < 256; ++j) ASSERT_NEAR(t.Table(c)[size_t(j)], j, 1) << "channel " << c << " input " << j;

    // Contrast exactly 1 raises to the power 127: a near step at one half.
    photo::MakeBrightnessContrastTable(t, 0, 1.0, 2);
    EXPECT_EQ(t.Table(0)[100], 0);
    EXPECT_EQ(t.Table(0)[155], 255);
    EXPECT_EQ(t.Table(1)[100], 100) << "the mask table stays the identity";

    struct Row {
        const char* name;
        double brightness, contrast;
        int input, output;
    } rows[] = {
        {"brightness -1 is black", -1, 0, 200, 0},
        {"brightness 1 is white", 1, 0, 20, 255},
        {"brightness +0.5 halves the way to white", 0.5, 0, 0, 128},
        {"brightness -0.5 halves the value", -0.5, 0, 200, 100},
        {"contrast -1 is flat grey", 0, -1, 10, 128},
        {"contrast 0.5 squares the distance", 0, 0.5, 64, 32},
    };
    for (const Row& r : rows) {
        photo::MakeBrightnessContrastTable(t, r.brightness, r.contrast, 1);
        EXPECT_NEAR(t.Table(0)[size_t(r.input)], r.output, 1) << r.name;
    }
}

}  // namespace
