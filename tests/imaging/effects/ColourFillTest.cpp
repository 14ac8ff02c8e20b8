// Colour replacement, flattening, blending, flood fills and square dabs. The flood fills are
// checked against the 4-connected components scipy labels on the same mazes.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "common/Process.h"
#include "common/ProgressSink.h"
#include "imaging/ColorFill.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/effects/EffectsTestSupport.h"
#include "tests/support/TestSupport.h"

namespace colour_fill_test {

using img::CDibImage;
using orv::test::PictureState;
using orv::test::RgbAt;
using orv::test::SetRgb;
using orv::test::SolidPicture;

const char* const kPython = "/usr/bin/python3";

// Reads a binary PGM of the maze (255 open) and the seed; prints one byte per pixel, 1 where the
// pixel lies in the seed's 4-connected component of open pixels.
const char* const kComponentScript = R"(
import sys, numpy, scipy.ndimage
data = open(sys.argv[1], 'rb').read()
parts = data.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
maze = numpy.frombuffer(parts[4][:w * h], dtype=numpy.uint8).reshape(h, w)
labels, _ = scipy.ndimage.label(maze == 255)
x, y = int(sys.argv[2]), int(sys.argv[3])
sys.stdout.buffer.write((labels == labels[y, x]).astype(numpy.uint8).tobytes())
)";

// Open pixels white, walls black.
std::unique_ptr<CDibImage> MazePicture(int w, int h, const std::vector<uint8_t>& open) {
    std::string rgb;
    for (uint8_t o : open) rgb += {char(o ? 255 : 0), char(o ? 255 : 0), char(o ? 255 : 0)};
    return orv::test::PictureFromRgb(w, h, rgb);
}

class FloodFillMaze : public ::testing::Test {
protected:
    void SetUp() override {
        if (!orv::test::HaveTool(kPython)) ORV_SKIP_MISSING() << kPython << " is missing";
        orv::test::WriteFile(dir_ / "component.py", kComponentScript);
    }
    // scipy's component of the seed.
    std::string Component(int w, int h, const std::vector<uint8_t>& open, int sx, int sy) {
        std::string pgm = "P5 " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
        for (uint8_t o : open) pgm += char(o ? 255 : 0);
        orv::test::WriteFile(dir_ / "maze.pgm", pgm);
        int code = -1;
        auto out = orv::RunProcessCapture({kPython, (dir_ / "component.py").string(), (dir_ / "maze.pgm").string(),
                                           std::to_string(sx), std::to_string(sy)},
                                          &code);
        EXPECT_EQ(code, 0) << "python3 with numpy and scipy";
        return out ? *out : std::string();
    }
    // 1 where the picture holds the colour.
    static std::string Where(CDibImage& image, std::array<int, 3> rgb) {
        std::string s;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) s += char(RgbAt(image, x, y) == rgb ? 1 : 0);
        return s;
    }
    orv::test::ScratchDir dir_;
};

TEST_F(FloodFillMaze, EveryFillTakesTheSeedsComponent) {
    struct Maze {
        const char* name;
        int w, h, sx, sy;
        std::vector<uint8_t> open;
    };
    std::vector<Maze> mazes;
    {
        // Random, open 62 % of the time: one large component of many thousand segments.
        Maze m{"random", 700, 500, 0, 0, {}};
        std::mt19937 rng(81);
        for (int i = 0; i < m.w * m.h; ++i) m.open.push_back(rng() % 100 < 62);
        for (int i = 0; i < 40 && !m.open[size_t(m.sy) * m.w + m.sx]; ++i) m.sx = i;
        m.open[size_t(m.sy) * m.w + m.sx] = 1;
        mazes.push_back(std::move(m));
    }
    {
        // A comb: an open top row with 35,001 teeth below it, all waiting on the stack at once.
        Maze m{"comb", 70001, 3, 0, 0, {}};
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x) m.open.push_back(y == 0 || x % 2 == 0);
        mazes.push_back(std::move(m));
    }
    {
        // A checkerboard: no pixel has an open 4-neighbour.
        Maze m{"checkerboard", 64, 64, 5, 7, {}};
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x) m.open.push_back((x + y) % 2 == 0);
        mazes.push_back(std::move(m));
    }
    for (const Maze& m : mazes) {
        SCOPED_TRACE(m.name);
        const std::string expected = Component(m.w, m.h, m.open, m.sx, m.sy);
        ASSERT_EQ(expected.size(), size_t(m.w) * m.h);
        const std::array<int, 3> red{255, 0, 0};
        auto byColour = MazePicture(m.w, m.h, m.open);
        ASSERT_TRUE(img::FloodFill(*byColour, 0x0000FF, 0, 0xFFFFFF, m.sx, m.sy, img::kFloodByColour));
        EXPECT_EQ(Where(*byColour, red), expected) << "by colour";
        auto toBorder = MazePicture(m.w, m.h, m.open);
        ASSERT_TRUE(img::FloodFill(*toBorder, 0x0000FF, 0, 0x000000, m.sx, m.sy, img::kFloodToBorder));
        EXPECT_EQ(Where(*toBorder, red), expected) << "up to a border";
        auto boundary = MazePicture(m.w, m.h, m.open);
        ASSERT_TRUE(img::BoundaryFill(*boundary, m.sx, m.sy, 0x0000FF, 0x000000));
        EXPECT_EQ(Where(*boundary, red), expected) << "boundary fill";
    }
}

TEST(ColourFill, FloodFillRefusalsAndEdges) {
    auto image = orv::test::NoisePicture(12, 9, 3);
    const std::string before = PictureState(*image);
    // A fill colour within the tolerance of the reference, seeds outside, a negative tolerance.
    EXPECT_FALSE(img::FloodFill(*image, 0x0A0A0A, 20, 0x000000, 1, 1, img::kFloodByColour));
    EXPECT_FALSE(img::FloodFill(*image, 0xFFFFFF, 500, 0x000000, 1, 1, img::kFloodByColour));
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {12, 0}, {0, 9}, {INT_MIN, INT_MAX}})
        EXPECT_FALSE(img::FloodFill(*image, 0xFFFFFF, 0, 0x000000, x, y, img::kFloodByColour));
    EXPECT_FALSE(img::FloodFill(*image, 0xFFFFFF, -1, 0x000000, 1, 1, img::kFloodByColour));
    EXPECT_FALSE(img::FloodFillMask(*image, 0xFFFFFF, -1, 0x000000, 1, 1, img::kFloodByColour));
    EXPECT_FALSE(img::BoundaryFill(*image, 12, 0, 0xFFFFFF, 0));
    EXPECT_EQ(PictureState(*image), before);

    // A cancel leaves the picture as it was; the range is the rows.
    std::vector<uint8_t> comb;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 20001; ++x) comb.push_back(y == 0 || x % 2 == 0);
    auto combed = MazePicture(20001, 3, comb);
    const std::string combBefore = PictureState(*combed);
    orv::RecordingProgress cancelled;
    cancelled.Cancel();
    EXPECT_FALSE(img::FloodFill(*combed, 0x0000FF, 0, 0xFFFFFF, 0, 0, img::kFloodByColour, &cancelled));
    EXPECT_EQ(cancelled.High(), 3);
    EXPECT_EQ(PictureState(*combed), combBefore);

    // A seed in the corner of a one-colour picture fills it all without leaving it; 1-pixel and
    // 1-row pictures too.
    for (auto [w, h, x, y] : {std::array{7, 5, 6, 4}, {1, 1, 0, 0}, {9, 1, 8, 0}, {1, 6, 0, 0}}) {
        auto flat = SolidPicture(w, h, 9, 9, 9);
        ASSERT_TRUE(img::FloodFill(*flat, 0x00FF00, 0, 0x090909, x, y, img::kFloodByColour));
        EXPECT_EQ(PictureState(*flat), PictureState(*SolidPicture(w, h, 0, 255, 0)));
    }
}

TEST(ColourFill, ToleranceTakesColoursWithinItsDistance) {
    // Greys 0, 5, 10, 20, 5, 0 along a row, filled red from the left: grey v lies v x 1.73 from
    // black, so 9 takes the 5 and 18 the 10 too; the 20 stops the fill before the last two.
    const int greys[6] = {0, 5, 10, 20, 5, 0};
    struct Row {
        int tolerance, filled;
    };
    for (const Row r : {Row{0, 1}, Row{9, 2}, Row{18, 3}}) {
        auto image = SolidPicture(6, 1, 0, 0, 0);
        for (int x = 0; x < 6; ++x) SetRgb(*image, x, 0, greys[x], greys[x], greys[x]);
        ASSERT_TRUE(img::FloodFill(*image, 0x0000FF, r.tolerance, 0x000000, 0, 0, img::kFloodByColour));
        for (int x = 0; x < 6; ++x) {
            const std::array<int, 3> want =
                x < r.filled ? std::array{255, 0, 0} : std::array{greys[x], greys[x], greys[x]};
            EXPECT_EQ(RgbAt(*image, x, 0), want) << "tolerance " << r.tolerance << ", x " << x;
        }
    }
}

TEST(ColourFill, PartialMasksWeightEachPixelOnItsOwn) {
    // Mask 255, 128, 0, 255, 64, 255 along a white row filled with grey 200 by colour: every
    // pixel takes fill x m / 255 (the 0 is not fillable), and the pixels after a partial one
    // still get the whole colour.
    auto image = SolidPicture(6, 1, 255, 255, 255);
    image->CreateMask(255);
    const uint8_t masks[6] = {255, 128, 0, 255, 64, 255};
    for (int x = 0; x < 6; ++x) image->SetMaskValue(x, 0, masks[x]);
    // Mask 0 splits the row: fill from both sides.
    ASSERT_TRUE(img::FloodFill(*image, 0xC8C8C8, 0, 0xFFFFFF, 0, 0, img::kFloodByColour));
    ASSERT_TRUE(img::FloodFill(*image, 0xC8C8C8, 0, 0xFFFFFF, 5, 0, img::kFloodByColour));
    const int expected[6] = {200, 200 * 128 / 255, 255, 200, 200 * 64 / 255, 200};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(RgbAt(*image, x, 0)[1], expected[x]) << x;

    // By mask value: pixels within the tolerance of the seed's mask value take fill x (255 - m)
    // / 255 and the mask 255 - m.
    auto byMask = SolidPicture(5, 1, 10, 10, 10);
    byMask->CreateMask(0);
    const uint8_t values[5] = {0, 20, 100, 30, 0};
    for (int x = 0; x < 5; ++x) byMask->SetMaskValue(x, 0, values[x]);
    ASSERT_TRUE(img::FloodFillMask(*byMask, 0xFFFFFF, 25, 0, 0, 0, img::kFloodByColour));
    const int colour[5] = {255, 255 * 235 / 255, 10, 10, 10};
    const int mask[5] = {255, 235, 100, 30, 0};
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(RgbAt(*byMask, x, 0)[0], colour[x]) << x;
        EXPECT_EQ(byMask->GetMaskValue(x, 0), mask[x]) << x;
    }
}

TEST(ColourFill, ReplaceFlattenBlend) {
    // Tolerance 0 takes exact matches only; tolerance 10 takes a pixel at distance exactly 10.
    auto image = orv::test::PictureFromRgb(3, 1, std::string("\x64\x64\x64\x6a\x6c\x64\x6a\x6c\x65", 9));
    auto exact = std::make_unique<CDibImage>(*image, true);
    ASSERT_TRUE(img::ReplaceColor(*exact, 0, 0x646464, 0xFF0000));
    EXPECT_EQ(RgbAt(*exact, 0, 0), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(RgbAt(*exact, 1, 0), (std::array<int, 3>{0x6a, 0x6c, 0x64}));
    ASSERT_TRUE(img::ReplaceColor(*image, 10, 0x646464, 0xFF0000));
    EXPECT_EQ(RgbAt(*image, 1, 0), (std::array<int, 3>{0, 0, 255}));  // 6, 8, 0: distance 10
    EXPECT_EQ(RgbAt(*image, 2, 0), (std::array<int, 3>{0x6a, 0x6c, 0x65}));
    EXPECT_FALSE(img::ReplaceColor(*image, -1, 0, 0));

    // Flattening: nothing without a mask; a mask of 0 gives the background and goes; partial.
    auto plain = SolidPicture(4, 3, 1, 2, 3);
    const std::string plainBefore = PictureState(*plain);
    ASSERT_TRUE(img::FlattenMaskOnColor(*plain, 0x00FF00));
    EXPECT_EQ(PictureState(*plain), plainBefore);
    auto masked = SolidPicture(4, 3, 100, 100, 100);
    masked->CreateMask(0);
    masked->SetMaskValue(1, 1, 51);
    ASSERT_TRUE(img::FlattenMaskOnColor(*masked, 0x00FF00));
    EXPECT_FALSE(masked->HasMask());
    EXPECT_EQ(RgbAt(*masked, 0, 0), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(RgbAt(*masked, 1, 1), (std::array<int, 3>{100 * 51 / 255, (255 * 204 + 100 * 51) / 255, 100 * 51 / 255}));

    // Blending: 100 % paints the colour, 0 % keeps the pixels; the mask goes unless kept.
    for (bool keep : {false, true}) {
        auto full = orv::test::NoisePicture(5, 4, 7);
        full->CreateMask(9);
        ASSERT_TRUE(img::BlendWithColor(*full, 0x204080, 100, keep));
        EXPECT_EQ(RgbAt(*full, 3, 2), (std::array<int, 3>{0x80, 0x40, 0x20}));
        EXPECT_EQ(full->HasMask(), keep);
    }
    auto none = orv::test::NoisePicture(5, 4, 7);
    auto reference = orv::test::NoisePicture(5, 4, 7);
    none->CreateMask(9);
    ASSERT_TRUE(img::BlendWithColor(*none, 0x204080, 0, false));
    EXPECT_EQ(PictureState(*none), PictureState(*reference));
    EXPECT_FALSE(img::BlendWithColor(*none, 0, 101, false));
}

TEST(ColourFill, SquareDabs) {
    struct Case {
        int x, y, size;
        img::LinePoint corner;  // handed back
        img::Rect painted;      // empty: nothing
    } cases[] = {
        {5, 5, 1, {5, 5}, {5, 5, 6, 6}},
        {5, 5, 4, {3, 3}, {3, 3, 7, 7}},  // even: further up and left
        {5, 5, 3, {4, 4}, {4, 4, 7, 7}},
        {0, 0, 5, {-2, -2}, {0, 0, 3, 3}},
        {5, 5, -3, {5, 5}, {}},
        {-1, -1, 1000000, {-1, -1}, {}},
        {9, 9, 1000000, {-499991, -499991}, {0, 0, 10, 8}},
        {12, 3, 2, {11, 2}, {}},  // the corner past the right edge
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y << " size " << k.size);
        auto image = SolidPicture(10, 8, 0, 0, 0);
        image->CreateMask(255);
        img::LinePoint p{k.x, k.y};
        img::PaintSquareDab(*image, p, k.size, 0x0000FF, 100);
        EXPECT_EQ(p, k.corner);
        img::LinePoint q{k.x, k.y};
        img::SetMaskSquare(*image, q, k.size, 7);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                const bool in =
                    x >= k.painted.left && x < k.painted.right && y >= k.painted.top && y < k.painted.bottom;
                ASSERT_EQ(RgbAt(*image, x, y)[0], in ? 255 : 0) << x << "," << y;
                ASSERT_EQ(image->GetMaskValue(x, y), in ? 7 : 255) << x << "," << y;
            }
    }

    // Opacity mixes with the pixel where the mask is not 0; where it is 0 the pixel's colour does
    // not count and the mask becomes 255 unless locked.
    auto image = SolidPicture(3, 1, 100, 100, 100);
    image->CreateMask(255);
    image->SetMaskValue(2, 0, 0);
    img::LinePoint p{1, 0};
    img::PaintSquareDab(*image, p, 3, 0xC8C8C8, 40);
    EXPECT_EQ(RgbAt(*image, 1, 0)[0], 40 * 200 / 100 + 100 * 60 / 100);
    EXPECT_EQ(RgbAt(*image, 2, 0)[0], 40 * 200 / 100);
    EXPECT_EQ(image->GetMaskValue(2, 0), 255);
}

}  // namespace colour_fill_test
