// Blend rows, colour conversions and the two picture filters: exact small tables, the whole RGB
// cube through both conversions, and the Dissolve generator's sequence and thread independence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <vector>

#include "imaging/BlendModes.h"
#include "tests/imaging/engine/EngineTestSupport.h"

namespace {

using namespace orv::test;

TEST(ColorConversionTest, NamedColoursConvertAsExpected) {
    struct Case {
        const char* name;
        int r, g, b, h, s, v;
    } cases[] = {
        {"red", 255, 0, 0, 0, 255, 255},
        {"green", 0, 255, 0, 85, 255, 255},
        {"blue", 0, 0, 255, 170, 255, 255},
        {"black", 0, 0, 0, 0, 0, 0},
        {"grey", 128, 128, 128, 0, 0, 128},
        {"white", 255, 255, 255, 0, 0, 255},
        {"half red", 128, 64, 64, 0, 127, 128},
        // Hue just below 0 wraps to the top of the range, never to 255.
        {"red leaning to blue", 255, 0, 1, 254, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int h, s, v;
        img::RgbToHsv255(c.r, c.g, c.b, h, s, v);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(v, c.v);
    }
    int r, g, b;
    img::Hsv255ToRgb(85, 255, 255, r, g, b);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({0, 255, 0}));
    // Hue 255 is the same hue as 0 (it would otherwise fall past the last sextant).
    int r0, g0, b0;
    img::Hsv255ToRgb(0, 200, 180, r0, g0, b0);
    img::Hsv255ToRgb(255, 200, 180, r, g, b);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({r0, g0, b0}));

    int h, l, s;
    img::RgbToHls255(255, 0, 0, h, l, s);
    EXPECT_EQ(std::vector<int>({h, l, s}), std::vector<int>({0, 127, 255}));
    img::RgbToHls255(100, 100, 100, h, l, s);
    EXPECT_EQ(std::vector<int>({h, l, s}), std::vector<int>({0, 100, 0}));
    EXPECT_DOUBLE_EQ(img::RgbLightness(255, 0, 0), 127.5);
}

// Every colour of the 2^24 cube there and back: the conversions truncate, so small errors are
// expected; the largest is printed and held to what the integer forms can give.
TEST(ColorConversionTest, WholeCubeRoundTrips) {
    int worstHsv = 0, worstHls = 0;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                int h, s, v, x, y, z;
                img::RgbToHsv255(r, g, b, h, s, v);
                img::Hsv255ToRgb(h, s, v, x, y, z);
                worstHsv = std::max({worstHsv, std::abs(x - r), std::abs(y - g), std::abs(z - b)});
                int l;
                img::RgbToHls255(r, g, b, h, l, s);
                img::Hls255ToRgb(h, l, s, x, y, z);
                worstHls = std::max({worstHls, std::abs(x - r), std::abs(y - g), std::abs(z - b)});
            }
    std::printf("largest round-trip error: RGB-HSV-RGB %d, RGB-HLS-RGB %d\n", worstHsv, worstHls);
    // A hue unit is 6 channel steps at full saturation and value; truncated saturation, value
    // and lightness add one or two more.
    EXPECT_LE(worstHsv, 7);
    EXPECT_LE(worstHls, 8);
}

struct Pixels {
    std::vector<uint8_t> s1, s2, out, a1, a2, outAlpha;
};

img::BlendRow MakeRow(Pixels& p, int length, int bytes, bool alpha1, bool alpha2) {
    img::BlendRow row;
    row.src1 = p.s1.data();
    row.src2 = p.s2.data();
    row.out = p.out.data();
    row.alpha1 = p.a1.data();
    row.alpha2 = p.a2.data();
    row.outAlpha = p.outAlpha.data();
    row.length = length;
    row.bytes1 = row.bytes2 = bytes;
    row.hasAlpha1 = alpha1;
    row.hasAlpha2 = alpha2;
    return row;
}

TEST(BlendRowTest, EachModeOnExactValues) {
    using Fn = void (*)(const img::BlendRow&);
    struct Case {
        const char* name;
        Fn fn;
        int s1, s2, expected;
    } cases[] = {
        {"multiply by 255 keeps s1", img::MultiplyRow, 77, 255, 77},
        {"multiply by 0", img::MultiplyRow, 77, 0, 0},
        {"multiply rounds", img::MultiplyRow, 128, 128, 64},
        {"screen of 0 gives s2", img::ScreenRow, 0, 91, 91},
        {"screen of 255", img::ScreenRow, 255, 3, 255},
        {"screen of halves", img::ScreenRow, 128, 128, 192},
        {"overlay of black", img::OverlayRow, 0, 200, 0},
        {"overlay of white", img::OverlayRow, 255, 10, 255},
        {"overlay mid", img::OverlayRow, 128, 128, 128},
        {"difference", img::DifferenceRow, 30, 200, 170},
        {"darken", img::DarkenRow, 30, 200, 30},
        {"lighten", img::LightenRow, 30, 200, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pixels p{{uint8_t(c.s1)}, {uint8_t(c.s2)}, {0}, {0}, {0}, {0}};
        c.fn(MakeRow(p, 1, 1, false, false));
        EXPECT_EQ(p.out[0], c.expected);
    }
}

TEST(BlendRowTest, OutputAlphaFollowsWhichSourcesHaveIt) {
    struct Case {
        const char* name;
        bool alpha1, alpha2;
        int expected;  // -1: not written
    } cases[] = {
        {"both: the smaller", true, true, 100},
        {"only source 2: its alpha", false, true, 100},
        {"only source 1: none", true, false, -1},
        {"neither: none", false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pixels p{{10, 20, 30}, {40, 50, 60}, {0, 0, 0}, {200}, {100}, {7}};
        img::DarkenRow(MakeRow(p, 1, 3, c.alpha1, c.alpha2));
        EXPECT_EQ(p.outAlpha[0], c.expected < 0 ? 7 : c.expected);
        EXPECT_EQ(p.out, std::vector<uint8_t>({10, 20, 30}));
    }
    // Alpha both ways round: the smaller wins wherever it is.
    Pixels q{{1}, {2}, {0}, {30}, {250}, {0}};
    img::ScreenRow(MakeRow(q, 1, 1, true, true));
    EXPECT_EQ(q.outAlpha[0], 30);
}

TEST(BlendRowTest, HsvAndColourModesTakeTheRightComponents) {
    // Blue, green, red in memory.
    const std::vector<uint8_t> red = {0, 0, 255}, darkBlue = {128, 0, 0}, grey = {128, 128, 128};
    struct Case {
        const char* name;
        int mode;  // 11 hue, 12 saturation, 14 value, 13 colour
        std::vector<uint8_t> s1, s2, expected;
    } cases[] = {
        {"hue of blue on red", 11, red, darkBlue, {255, 0, 0}},
        {"value of dark blue on red", 14, red, darkBlue, {0, 0, 128}},
        {"saturation of grey on red", 12, red, grey, {255, 255, 255}},
        {"saturation of red on grey", 12, grey, red, {0, 0, 128}},
        {"colour of red on grey", 13, grey, red, {0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pixels p{c.s1, c.s2, {0, 0, 0}, {0}, {0}, {0}};
        const img::BlendRow row = MakeRow(p, 1, 3, false, false);
        if (c.mode == 13)
            img::ColorModeRow(row);
        else
            img::HsvModeRow(row, c.mode);
        EXPECT_EQ(p.out, c.expected);
    }
}

TEST(DissolveTest, GeneratorAndRowsDependOnlyOnPosition) {
    // The generator's well-known first numbers from seed 1.
    img::DissolveRandom random(1);
    std::vector<int> first;
    for (int i = 0; i < 5; ++i) first.push_back(random.Next());
    EXPECT_EQ(first, std::vector<int>({41, 18467, 6334, 26500, 19169}));

    const int n = 4096;
    std::vector<uint8_t> src(n, 9), out(n), alpha(n);
    img::DissolveRow(src.data(), out.data(), nullptr, alpha.data(), 0, 5, 255, n, 1, false);
    EXPECT_EQ(out, src);
    EXPECT_TRUE(std::all_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a == 255; }));
    // Opacity 0 keeps only the pixels that drew 0: about one in 256.
    long kept = 0;
    for (int y = 0; y < 64; ++y) {
        img::DissolveRow(src.data(), out.data(), nullptr, alpha.data(), 0, y, 0, n, 1, false);
        kept += std::count(alpha.begin(), alpha.end(), 255);
    }
    EXPECT_NEAR(double(kept) / (64.0 * n), 1.0 / 256, 0.5 / 256);

    // A pixel's fate depends on its position only: the tail of a row from x 0 equals the row
    // started at its x; and y 4096 rows later repeats.
    std::vector<uint8_t> whole(300), tail(100), wrap(300);
    img::DissolveRow(src.data(), out.data(), nullptr, whole.data(), 0, 17, 128, 300, 1, false);
    img::DissolveRow(src.data(), out.data(), nullptr, tail.data(), 200, 17, 128, 100, 1, false);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + 200));
    img::DissolveRow(src.data(), out.data(), nullptr, wrap.data(), 0, 17 + 4096, 128, 300, 1, false);
    EXPECT_EQ(wrap, whole);

    // With source alpha the draw is compared to each pixel's alpha.
    std::vector<uint8_t> a2(n, 0), outAlpha(n);
    img::DissolveRow(src.data(), out.data(), a2.data(), outAlpha.data(), 0, 3, 255, n, 1, true);
    EXPECT_TRUE(std::all_of(outAlpha.begin(), outAlpha.end(), [](uint8_t a) { return a == 0; }));
    std::fill(a2.begin(), a2.end(), 255);
    img::DissolveRow(src.data(), out.data(), a2.data(), outAlpha.data(), 0, 3, 0, n, 1, true);
    EXPECT_TRUE(std::all_of(outAlpha.begin(), outAlpha.end(), [](uint8_t a) { return a == 255; }));

    // The table is read from many threads at once, first use included.
    auto rowAt = [&](int y) {
        std::vector<uint8_t> s(1000, 1), o(1000), a(1000);
        img::DissolveRow(s.data(), o.data(), nullptr, a.data(), 3, y, 128, 1000, 1, false);
        return a;
    };
    std::vector<std::future<std::vector<uint8_t>>> runs;
    for (int t = 0; t < 8; ++t) runs.push_back(std::async(std::launch::async, rowAt, 99));
    const std::vector<uint8_t> expected = rowAt(99);
    for (auto& r : runs) EXPECT_EQ(r.get(), expected);
}

TEST(PictureFilterTest, DesaturateAndRedEye) {
    auto image = std::make_unique<img::CDibImage>();
    ASSERT_TRUE(image->Create(2, 1, 24));
    uint8_t* p = image->GetPixelAddress(0, 0);
    const uint8_t pixels[] = {40, 60, 250, 10, 200, 30};
    std::copy(std::begin(pixels), std::end(pixels), p);
    auto marker = std::make_unique<img::CDibImage>();
    ASSERT_TRUE(marker->CreateGray(2, 1));
    marker->GetPixelAddress(0, 0)[0] = 255;
    img::PixelRegion region = WholeRegion(*image, true), markerRegion = WholeRegion(*marker);
    ASSERT_TRUE(img::ReduceRedEye(region, markerRegion));
    EXPECT_EQ(std::vector<uint8_t>(p, p + 6), std::vector<uint8_t>({40, 60, 50, 10, 200, 30}));

    ASSERT_TRUE(img::Desaturate(*image));
    EXPECT_EQ(std::vector<uint8_t>(p, p + 6), std::vector<uint8_t>({50, 50, 50, 105, 105, 105}));
    auto grey = RandomImage(3, 3, 8, 1, false);
    EXPECT_FALSE(img::Desaturate(*grey));
}

}  // namespace
