// The one-click corrections of the image library: table cases of their arithmetic, and whole
// pictures compared with netpbm and ImageMagick computing the same thing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "common/ProgressSink.h"
#include "imaging/Darkroom.h"
#include "imaging/DibImage.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/effects/EffectsTestSupport.h"
#include "tests/imaging/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using img::CDibImage;

// A 24-bit picture from RGB bytes, rows from the top.
std::unique_ptr<CDibImage> FromRgb(int w, int h, const std::string& rgb) {
    auto image = orv::test::PictureFromRgb(w, h, rgb);
    // An ASSERT cannot be used in a function that returns a value, so a picture without pixels is
    // reported here and still handed to the caller.
    EXPECT_NE(image->GetBits(), nullptr);
    return image;
}

std::unique_ptr<CDibImage> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::string rgb;
    for (int i = 0; i < w * h; ++i) rgb += {char(r), char(g), char(b)};
    return FromRgb(w, h, rgb);
}

// The same seed gives the same bytes on each run and platform, because the standard fixes the
// output of mt19937. A failing case can therefore be repeated.
std::string RandomRgb(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(size_t(w) * h * 3, '\0');
    for (char& c : s) c = char(rng() & 255);
    return s;
}

// (r, g, b) of pixel (x, y).
std::array<int, 3> At(CDibImage& image, int x, int y) {
    // Pixels are stored as blue, green, red, so the order is reversed here. This holds for 24-bit
    // pictures only; an indexed one has a single byte or less per pixel.
    const uint8_t* p = image.GetPixelAddress(x, y);
    return {p[2], p[1], p[0]};
}

// A binary PPM of RGB bytes.
void WritePpm(const std::filesystem::path& path, int w, int h, const std::string& rgb) {
    orv::test::WriteFile(path, "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + rgb);
}

// The largest difference between two byte strings of one size, and where (-1: equal sizes differ).
int MaxDiff(const std::string& a, const std::string& b) {
    // 1000 is more than two bytes can ever differ, so a size mismatch fails whatever tolerance the
    // caller allows.
    if (a.size() != b.size()) return 1000;
    int worst = 0;
    // The bytes go through uint8_t because char may be signed: 0x7F and 0x80 would otherwise seem
    // 255 apart instead of 1.
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
    return worst;
}

// Base of the cases that need external programs. SetUp skips them when a tool is absent, and each
// test gets its own scratch directory for the files it exchanges with the tools.
class DarkroomTools : public ::testing::Test {
protected:
    void SetUp() override {
        if (!orv::test::HaveTool("/usr/bin/convert") || !orv::test::HaveTool("/usr/bin/pnminvert"))
            ORV_SKIP_MISSING() << "ImageMagick or netpbm missing";
    }
    orv::test::ScratchDir dir;
};

TEST(Darkroom, BlackAndWhiteAndNegativeArithmetic) {
    struct Row {
        std::array<int, 3> in;
        int grey;
        std::array<int, 3> negative;
    };
    // The greys are 0.3 r + 0.59 g + 0.11 b cut to a whole number: pure red gives 76.5, so 76, and
    // (10, 20, 30) gives 3 + 11.8 + 3.3 = 18.1, so 18. A negative is 255 minus each channel.
    const Row rows[] =
        {
            {{255, 0, 0}, 76, {0, 255, 255}},        {{0, 255, 0}, 150, {255, 0, 255}},
            {{0, 0, 255}, 28, {255, 255, 0}},        {{255, 255, 255}, 255, {0, 0, 0}},
            {{128, 128, 128}, 127, {127, 127, 127}},  // the weighted sum truncates below 128
            {{1, 1, 1}, 0, {254, 254, 254}},         {{10, 20, 30}, 18, {245, 235, 225}},
        };
    for (const Row& row : rows) {
        auto grey = Solid(2, 2, uint8_t(row.in[0]), uint8_t(row.in[1]), uint8_t(row.in[2]));
        ASSERT_TRUE(img::BlackAndWhite(*grey));
        EXPECT_EQ(At(*grey, 1, 1), (std::array<int, 3>{row.grey, row.grey, row.grey})) << row.in[0];
        auto negative = Solid(2, 2, uint8_t(row.in[0]), uint8_t(row.in[1]), uint8_t(row.in[2]));
        ASSERT_TRUE(img::Negative(*negative));
        EXPECT_EQ(At(*negative, 0, 1), row.negative) << row.in[0];
    }
    // Grey only: colours stay, greys invert.
    auto mixed = FromRgb(2, 1, std::string("\x0a\x14\x1e\x28\x28\x28", 6));
    ASSERT_TRUE(img::Negative(*mixed, nullptr, true));
    EXPECT_EQ(At(*mixed, 0, 0), (std::array<int, 3>{10, 20, 30}));
    EXPECT_EQ(At(*mixed, 1, 0), (std::array<int, 3>{215, 215, 215}));

    // Progress: range of rows, position after each.
    auto tall = Solid(3, 5, 1, 2, 3);
    orv::RecordingProgress progress;
    ASSERT_TRUE(img::BlackAndWhite(*tall, &progress));
    EXPECT_EQ(progress.High(), 5);
    EXPECT_EQ(progress.Pos(), 5);
}

TEST(Darkroom, PointOperationsLeaveOtherDepthsAloneAndSharpeningRefusesThem) {
    auto indexed = orv::test::RandomImage(8, 8, 8, 3, false);
    const auto before = orv::test::ImageBytes(*indexed);
    // These three report success although they change nothing, so a true result does not mean that
    // the picture was altered.
    EXPECT_TRUE(img::BlackAndWhite(*indexed));
    EXPECT_TRUE(img::Negative(*indexed));
    EXPECT_TRUE(indexed->Blur());
    EXPECT_EQ(orv::test::ImageBytes(*indexed), before);
    // At 8 x 8 the picture is large enough for sharpening, which accepts 7 x 7 elsewhere, so it is
    // the depth that causes the refusal.
    EXPECT_FALSE(img::SmartSharpen(*indexed, 1, 1, 1, 1));
    EXPECT_FALSE(img::ReduceNoise(*indexed));
    EXPECT_EQ(orv::test::ImageBytes(*indexed), before);
    CDibImage empty;
    EXPECT_FALSE(img::ReduceNoise(empty));
    EXPECT_FALSE(img::AutoContrast(empty));
}

TEST(Darkroom, BlurKeepsOneColourAndDividesCornersByTheirWeights) {
    auto solid = Solid(5, 4, 90, 120, 200);
    // All nine weights add up to 16, fewer at the edges. With one colour the sum is that colour
    // times whatever divisor remains, so borders must come back unchanged too.
    ASSERT_TRUE(solid->Blur());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(At(*solid, x, y), (std::array<int, 3>{90, 120, 200}));
    // Corner (0, 0), black among 100s: the taps present weigh -4, 4, 4 and 1, so the divisor is
    // 5: (-4 x 0 + 4 x 100 + 4 x 100 + 1 x 100) / 5 = 180.
    auto corner = Solid(3, 3, 100, 100, 100);
    uint8_t* p = corner->GetPixelAddress(0, 0);
    p[0] = p[1] = p[2] = 0;
    ASSERT_TRUE(corner->Blur());
    EXPECT_EQ(At(*corner, 0, 0)[0], 180);
    // A lone bright pixel turns black: the centre weight is negative.
    auto spot = Solid(5, 5, 0, 0, 0);
    p = spot->GetPixelAddress(2, 2);
    p[0] = p[1] = p[2] = 255;
    ASSERT_TRUE(spot->Blur());
    // The sum is -4 x 255 = -1020; divided by 16 it is negative and is clamped to 0.
    EXPECT_EQ(At(*spot, 2, 2)[0], 0);
    EXPECT_EQ(At(*spot, 1, 2)[0], 63);  // 4 x 255 / 16
    // Masked-out neighbours do not count: left 4 and centre -4 remain, weights summing to 0, so
    // the pixel keeps its colour instead of taking the black right neighbour.
    auto masked = Solid(3, 1, 100, 100, 100);
    masked->CreateMask(255);
    masked->GetPixelAddress(2, 0)[0] = 0;
    masked->SetMaskValue(2, 0, 0);
    ASSERT_TRUE(masked->Blur());
    // Index 2 of At is blue, the one byte set to 0 in the right neighbour. Had that neighbour
    // counted, the result would be (400 - 400 + 0) / 4 = 0.
    EXPECT_EQ(At(*masked, 1, 0)[2], 100);
}

TEST(Darkroom, AutoContrastStretchesTheRange) {
    // 100 x 100 grey picture with 100 pixels of each brightness 50..149.
    std::string rgb;
    // Brightness rises by one per row: row y holds 50 + y in all its 100 pixels.
    for (int i = 0; i < 10000; ++i) rgb += std::string(3, char(50 + i / 100));
    auto ramp = FromRgb(100, 100, rgb);
    ASSERT_TRUE(img::AutoContrast(*ramp));
    struct {
        int input, output;
    } const cases[] = {{50, 0}, {51, 0}, {100, 128}, {148, 254}, {149, 255}};
    // A plain stretch of 50..149 to 0..255 would turn 51 into 2 and 148 into 252. The expected 0
    // and 254 show that the limits used lie inside the extremes.
    for (auto c : cases) {
        // First pixel of that brightness: input 100 gives i = 5000, which is pixel (0, 50).
        const int i = (c.input - 50) * 100;
        EXPECT_EQ(At(*ramp, i % 100, i / 100)[1], c.output) << c.input;
    }
    auto one = Solid(4, 4, 30, 60, 90);
    // With a single colour there is no range to stretch, so the call returns false and leaves the
    // pixels as they were.
    EXPECT_FALSE(img::AutoContrast(*one));
    EXPECT_EQ(At(*one, 3, 3), (std::array<int, 3>{30, 60, 90}));
    auto two = FromRgb(2, 1, std::string("\x28\x28\x28\xa0\xa0\xa0", 6));
    ASSERT_TRUE(img::AutoContrast(*two));
    EXPECT_EQ(At(*two, 0, 0)[0], 0);
    // With only the greys 40 and 160 present the brighter one ends at 254, not 255, unlike the top
    // of the ramp above.
    EXPECT_EQ(At(*two, 1, 0)[0], 254);

    // A palette picture: the colour table changes, the indices stay.
    auto indexed = orv::test::RandomImage(16, 16, 8, 5, false, 4);
    const auto indices = orv::test::ImageBytes(*indexed);
    // ImageRgb resolves the indices through the colour table, so it shows a table change that
    // ImageBytes, compared above it, does not.
    const std::string rgbBefore = orv::test::ImageRgb(*indexed);
    ASSERT_TRUE(img::AutoContrast(*indexed));
    EXPECT_EQ(orv::test::ImageBytes(*indexed), indices);
    EXPECT_NE(orv::test::ImageRgb(*indexed), rgbBefore);
    EXPECT_NE(indexed->GetPalette(), nullptr);
}

TEST(Darkroom, SmartSharpenCases) {
    auto solid = Solid(9, 8, 40, 80, 160);
    ASSERT_TRUE(img::SmartSharpen(*solid, 5, 1, 2, 0.1));
    EXPECT_EQ(At(*solid, 4, 4), (std::array<int, 3>{40, 80, 160}));
    EXPECT_EQ(At(*solid, 0, 0), (std::array<int, 3>{40, 80, 160}));

    auto small = Solid(6, 9, 1, 2, 3);
    // Six columns are fewer than the 7 x 7 kernel covers, so the picture is refused. 7 x 7 is
    // accepted in the next test.
    EXPECT_FALSE(img::SmartSharpen(*small, 0, 0, 0, 0));

    // A black pixel on white: neighbours would pass 255 and stay there; the pixel stays 0.
    auto dot = Solid(9, 9, 255, 255, 255);
    uint8_t* p = dot->GetPixelAddress(4, 4);
    p[0] = p[1] = p[2] = 0;
    dot->CreateMask(255);
    dot->SetMaskValue(3, 3, 7);
    ASSERT_TRUE(img::SmartSharpen(*dot, 0, 0, 0, 0));
    // Sharpening gives twice the pixel minus its blurred value. Here that is 0 minus something
    // positive, clamped to 0; for a white neighbour it is 510 minus at most 255, clamped to 255.
    EXPECT_EQ(At(*dot, 4, 4)[0], 0);
    EXPECT_EQ(At(*dot, 5, 4)[0], 255);
    EXPECT_EQ(At(*dot, 3, 3)[0], 255);
    EXPECT_EQ(dot->GetMaskValue(3, 3), 7);  // the mask is untouched
    EXPECT_EQ(dot->GetMaskValue(4, 4), 255);

    // The blur wraps around the edges: a black left column darkens the right-most columns.
    auto column = Solid(12, 8, 255, 255, 255);
    for (int y = 0; y < 8; ++y) std::fill_n(column->GetPixelAddress(0, y), 3, uint8_t(0));
    ASSERT_TRUE(img::GaussianBlur(*column, 3.0, 1.0));
    // Across the wrapped edge column 11 is one step from the black column and column 10 two steps.
    // Column 6 is six steps away in either direction, beyond the kernel's reach of three, and
    // stays white.
    EXPECT_LT(At(*column, 11, 4)[0], 255);
    EXPECT_LT(At(*column, 10, 4)[0], 255);
    EXPECT_EQ(At(*column, 6, 4)[0], 255);
}

// Smart sharpen works in one pass over the rows: it equals the Gaussian blur of a copy and the
// unsharp combination at amount 1, threshold 0, byte for byte, edges included; the mask stays.
TEST(Darkroom, SmartSharpenEqualsBlurThenCombination) {
    // 7 x 7 is the smallest size the filter takes, so nearly every pixel there needs wrapped
    // neighbours. The other sizes are uneven, so that mixing up width and height would show.
    for (const auto& [w, h] : {std::pair{7, 7}, std::pair{13, 9}, std::pair{8, 21}}) {
        const std::string rgb = RandomRgb(w, h, unsigned(w * 31 + h));
        // Three copies of the same pixels are needed: one to sharpen, one to blur, and one left
        // unblurred, because the combination reads the original and writes its result into it.
        auto sharp = FromRgb(w, h, rgb), image = FromRgb(w, h, rgb), blurred = FromRgb(w, h, rgb);
        sharp->CreateMask(200);
        sharp->SetMaskValue(1, 1, 9);
        // Four zeros select the defaults, which the next two calls spell out: blur 3.0 and 1.0,
        // then amount 1.00 and threshold 0.00.
        ASSERT_TRUE(img::SmartSharpen(*sharp, 0, 0, 0, 0));
        ASSERT_TRUE(img::GaussianBlur(*blurred, 3.0, 1.0));
        ASSERT_TRUE(img::CombineUnsharp(*image, "1.00x0.00", img::kCombineUnsharp, *blurred));
        EXPECT_EQ(orv::test::ImageRgb(*sharp), orv::test::ImageRgb(*image)) << w << "x" << h;
        EXPECT_EQ(sharp->GetMaskValue(1, 1), 9);
        EXPECT_EQ(sharp->GetMaskValue(2, 1), 200);
    }
}

// Blur against the kernel written out: taps outside the picture or under a zero mask drop out
// of the sum and the divisor; the picture is read unblurred throughout.
TEST(Darkroom, BlurMatchesTheKernelAtEveryPixel) {
    static constexpr int k[3][3] = {{1, 4, 1}, {4, -4, 4}, {1, 4, 1}};
    // The thin pictures have neighbours along one axis only, and in the 2 x 2 one every pixel is a
    // corner, so the divisor differs from 16 in all of these.
    for (const auto& [w, h, masked] : {std::tuple{9, 7, false}, std::tuple{9, 7, true}, std::tuple{1, 5, false},
                                       std::tuple{6, 1, false}, std::tuple{2, 2, false}}) {
        const std::string rgb = RandomRgb(w, h, unsigned(w * 7 + h));
        auto image = FromRgb(w, h, rgb);
        if (masked) {
            image->CreateMask(255);
            image->SetMaskValue(3, 3, 0);
            image->SetMaskValue(0, 0, 0);
        }
        // The conditional applies to the whole condition: without a mask each position counts as
        // 255.
        auto maskAt = [&](int x, int y) { return masked && ((x == 3 && y == 3) || (x == 0 && y == 0)) ? 0 : 255; };
        std::string expected = rgb;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum[3] = {0, 0, 0}, div = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int tx = x + dx, ty = y + dy;
                        // A zero mask also drops the centre tap of its own pixel. At (3, 3) only
                        // the eight neighbours remain, with divisor 20, so a masked pixel is still
                        // replaced by the mean of its surroundings.
                        if (tx < 0 || ty < 0 || tx >= w || ty >= h || maskAt(tx, ty) == 0) continue;
                        for (int c = 0; c < 3; ++c)
                            sum[c] += k[dy + 1][dx + 1] * uint8_t(rgb[(size_t(ty) * w + tx) * 3 + c]);
                        div += k[dy + 1][dx + 1];
                    }
                // This happens at both ends of the 1 x 5 and 6 x 1 pictures: the centre's -4 and
                // the single neighbour's 4 cancel out. The pixel keeps its colour, and the
                // division below is avoided.
                if (div == 0) continue;
                for (int c = 0; c < 3; ++c) {
                    const int v = sum[c] / div;
                    // The negative centre weight lets the quotient leave the byte range: a black
                    // pixel among whites gives 20 x 255 / 16 = 318, stored as 255.
                    expected[(size_t(y) * w + x) * 3 + c] = char(v > 254 ? 255 : v < 1 ? 0 : v);
                }
            }
        ASSERT_TRUE(image->Blur());
        EXPECT_EQ(orv::test::ImageRgb(*image), expected) << w << "x" << h << (masked ? " masked" : "");
    }
}

TEST(Darkroom, ConvolveMatchesTheSeparableBlurAndConvolvesTheMask) {
    const std::string rgb = RandomRgb(10, 9, 11);
    auto a = FromRgb(10, 9, rgb), b = FromRgb(10, 9, rgb);
    a->CreateMask(255);
    b->CreateMask(255);
    a->SetMaskValue(5, 5, 0);
    b->SetMaskValue(5, 5, 0);
    double k[49];
    double sum = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) sum += k[(dy + 3) * 7 + dx + 3] = std::exp(-double(dx * dx + dy * dy));
    ASSERT_TRUE(img::Convolve(*a, 7, k));
    ASSERT_TRUE(img::GaussianBlur(*b, 3.0, 1.0));
    // One step of difference is allowed because the two routes may round differently.
    EXPECT_LE(MaxDiff(orv::test::ImageRgb(*a), orv::test::ImageRgb(*b)), 1);
    // The hole in the mask is blurred like a colour channel: its own weight is 1 / 3.14, so about
    // 255 x 0.68, or 174, flows in from the neighbours.
    EXPECT_GT(a->GetMaskValue(5, 5), 0);
    EXPECT_LT(a->GetMaskValue(5, 5), 255);
    EXPECT_EQ(a->GetMaskValue(5, 5), b->GetMaskValue(5, 5));
    // With maskLimitsEffects the mask stays.
    auto c = FromRgb(10, 9, rgb);
    c->CreateMask(255);
    c->SetMaskValue(5, 5, 0);
    c->maskLimitsEffects = 1;
    ASSERT_TRUE(img::GaussianBlur(*c, 3.0, 1.0));
    EXPECT_EQ(c->GetMaskValue(5, 5), 0);
    // A picture smaller than the kernel is refused. The temporary picture lives until the end of
    // the whole expression, so passing it by reference is valid here.
    EXPECT_FALSE(img::Convolve(*FromRgb(3, 3, RandomRgb(3, 3, 1)), 7, k));
}

TEST(Darkroom, ReduceNoiseCases) {
    auto solid = Solid(7, 6, 13, 200, 77);
    ASSERT_TRUE(img::ReduceNoise(*solid));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(At(*solid, x, y), (std::array<int, 3>{13, 200, 77}));

    auto red = Solid(7, 7, 0, 0, 0);
    uint8_t* p = red->GetPixelAddress(3, 3);
    p[2] = 255;
    ASSERT_TRUE(img::ReduceNoise(*red));
    // A colour far from its surroundings is not averaged with them, so the dot survives and does
    // not bleed into (2, 3). The next case has colours close enough to mix.
    EXPECT_EQ(At(*red, 3, 3), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(At(*red, 2, 3), (std::array<int, 3>{0, 0, 0}));

    // (100,100,100) among (104,100,100): distance 38.375, so they average:
    // (444/2 + 80 x 100 + 364 x 104 - 1) / 444 = 103.
    auto near = Solid(5, 5, 104, 100, 100);
    p = near->GetPixelAddress(2, 2);
    p[2] = 100;
    ASSERT_TRUE(img::ReduceNoise(*near));
    // Red is 46077 / 444 = 103.8, cut to 103. Green and blue are 100 everywhere, and the same
    // formula gives 44621 / 444, cut to 100.
    EXPECT_EQ(At(*near, 2, 2), (std::array<int, 3>{103, 100, 100}));

    // Edges: the two rows and columns at every side never change; 4-pixel pictures not at all.
    const std::string rgb = RandomRgb(9, 8, 21);
    auto noisy = FromRgb(9, 8, rgb);
    ASSERT_TRUE(img::ReduceNoise(*noisy));
    const std::string after = orv::test::ImageRgb(*noisy);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x) {
            // Only columns 2 to 6 and rows 2 to 5 may change, so they are left out of the
            // comparison.
            if (x >= 2 && x < 7 && y >= 2 && y < 6) continue;
            const size_t i = (size_t(y) * 9 + x) * 3;
            EXPECT_EQ(after.substr(i, 3), rgb.substr(i, 3)) << x << "," << y;
        }
    for (auto [w, h] : {std::pair{4, 9}, std::pair{9, 4}}) {
        const std::string s = RandomRgb(w, h, 5);
        auto thin = FromRgb(w, h, s);
        // With two pixels left alone on either side, four leave no interior. That counts as
        // success, whereas sharpening returns false for a picture that is too small.
        EXPECT_TRUE(img::ReduceNoise(*thin));
        EXPECT_EQ(orv::test::ImageRgb(*thin), s);
    }
}

TEST_F(DarkroomTools, NegativeEqualsPnminvert) {
    // A row is 37 x 3 = 111 bytes, which a DIB pads to 112, so a slip in skipping the padding
    // would show up in the comparison.
    const int w = 37, h = 23;
    const std::string rgb = RandomRgb(w, h, 7);
    WritePpm(dir / "in.ppm", w, h, rgb);
    // pnminvert writes to standard output, so a shell redirects it. The paths arrive as $0 and $1
    // in quotes and are never parsed as part of the command.
    auto out = orv::test::Run(
        {"/bin/sh", "-c", "/usr/bin/pnminvert \"$0\" > \"$1\"", (dir / "in.ppm").string(), (dir / "out.ppm").string()});
    ASSERT_TRUE(out);
    auto image = FromRgb(w, h, rgb);
    ASSERT_TRUE(img::Negative(*image));
    // Inverting involves no rounding, so the bytes must match exactly, unlike the comparisons
    // below that allow 1.
    EXPECT_EQ(orv::test::ImageRgb(*image), orv::test::DecodeRgb(dir / "out.ppm"));
}

TEST_F(DarkroomTools, BlackAndWhiteBlurAndSharpenMatchImageMagick) {
    const int w = 40, h = 30;
    const std::string rgb = RandomRgb(w, h, 9);
    WritePpm(dir / "in.ppm", w, h, rgb);
    // Each call overwrites the same out.ppm and decodes it before returning, so the results stay
    // independent. The operations must stand between the input and the output name, as convert
    // applies them in that order.
    auto magick = [&](std::vector<std::string> ops) {
        std::vector<std::string> argv{"/usr/bin/convert", (dir / "in.ppm").string()};
        argv.insert(argv.end(), ops.begin(), ops.end());
        argv.push_back((dir / "out.ppm").string());
        EXPECT_TRUE(orv::test::Run(argv));
        return orv::test::DecodeRgb(dir / "out.ppm");
    };

    auto grey = FromRgb(w, h, rgb);
    ASSERT_TRUE(img::BlackAndWhite(*grey));
    EXPECT_LE(MaxDiff(orv::test::ImageRgb(*grey), magick({"-fx", "floor(255*(0.3*r+0.59*g+0.11*b))/255"})), 1);

    auto blurred = FromRgb(w, h, rgb);
    ASSERT_TRUE(blurred->Blur());
    const std::string reference =
        magick({"-morphology", "Convolve", "3x3: 0.0625,0.25,0.0625 0.25,-0.25,0.25 0.0625,0.25,0.0625"});
    const std::string ours = orv::test::ImageRgb(*blurred);
    // The outermost rows and columns are left out: there Blur drops the missing taps and changes
    // its divisor, while ImageMagick fills in pixels beyond the edge.
    for (int y = 1; y < h - 1; ++y) {
        // Skips the first pixel of the row and stops before the last: 38 pixels, 114 bytes.
        const size_t i = (size_t(y) * w + 1) * 3, n = size_t(w - 2) * 3;
        ASSERT_LE(MaxDiff(ours.substr(i, n), reference.substr(i, n)), 1) << "row " << y;
    }

    // Smart sharpen is 2v - the 7 x 7 Gaussian of sigma 1/sqrt(2) with the edges wrapping.
    auto sharp = FromRgb(w, h, rgb);
    ASSERT_TRUE(img::SmartSharpen(*sharp, 0, 0, 0, 0));
    // With this sigma the weight at distance d is exp(-d x d), the same as in the kernel built for
    // Convolve above. The tile setting makes ImageMagick wrap at the edges as the sharpening does.
    const std::string gauss = magick({"-virtual-pixel", "tile", "-morphology", "Convolve", "Gaussian:3x0.70710678"});
    std::string expected(rgb.size(), '\0');
    for (size_t i = 0; i < rgb.size(); ++i)
        expected[i] = char(std::clamp(2 * int(uint8_t(rgb[i])) - int(uint8_t(gauss[i])), 0, 255));
    EXPECT_LE(MaxDiff(orv::test::ImageRgb(*sharp), expected), 1);
}

}  // namespace
