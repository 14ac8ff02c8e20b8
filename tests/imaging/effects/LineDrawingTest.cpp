// Anti-aliased lines: the coverage table's numbers, the walk, the inverted trail cells, the
// coverage a long line lays down per column, and lines far outside the picture.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "imaging/DrawLine.h"
#include "tests/imaging/effects/EffectsTestSupport.h"

namespace line_drawing_test {

using img::CDrawLine;
using img::LinePoint;

// A white-on-black surface of w x h in memory.
struct Canvas {
    int w, h;
    std::vector<uint8_t> bytes;
    img::MemorySurface32 surface;
    Canvas(int width, int height)
        : w(width), h(height), bytes(size_t(width) * size_t(height) * 4, 0), surface(bytes.data(), w, h, w * 4) {}
    int Red(int x, int y) const { return bytes[(size_t(y) * size_t(w) + size_t(x)) * 4 + 2]; }
    // The coverage a white drawing left: ((255 c) >> 8) is c - 1 for c > 0.
    int Coverage(int x, int y) const { return Red(x, y) ? Red(x, y) + 1 : 0; }
};

TEST(LineDrawing, CoverageTableOfTheDefaultLine) {
    CDrawLine line;
    line.BuildCoverageTable();
    EXPECT_EQ(line.IndexShift(), 11);
    EXPECT_EQ(line.DistanceLimit(), 157696);
    ASSERT_EQ(line.CoverageTable().size(), 79u);
    EXPECT_EQ(line.CoverageTable()[0], 209);  // the disk inside a band of width 2 through its centre
    EXPECT_EQ(line.CoverageTable()[77], 0);
    EXPECT_EQ(line.CoverageTable()[78], 0);
    for (size_t i = 1; i < 77; ++i) EXPECT_LE(line.CoverageTable()[i], line.CoverageTable()[i - 1]) << i;
    EXPECT_EQ(CDrawLine::SlopeNormTable()[0], 65536);
    EXPECT_EQ(CDrawLine::SlopeNormTable()[1024], 46341);
}

TEST(LineDrawing, HorizontalLineTouchesTwoRowsEitherSide) {
    auto image = orv::test::SolidPicture(20, 12, 0, 0, 0);
    CDrawLine line;
    const img::Rect bounds = line.Draw(*image, {10, 5}, {0, 5}, 1, 0xFFFFFF, 100);
    EXPECT_EQ(bounds, (img::Rect{0, 3, 11, 8}));
    for (int y = 0; y < 12; ++y) {
        const bool touched = orv::test::RgbAt(*image, 5, y)[0] != 0;
        EXPECT_EQ(touched, y >= 3 && y <= 7) << "row " << y;
    }
    EXPECT_EQ(orv::test::RgbAt(*image, 11, 5)[0], 0);
}

TEST(LineDrawing, WalkAndTrailCells) {
    img::LineWalk walk;
    int x = 0, y = 0;
    ASSERT_TRUE(CDrawLine::StartStep(walk, 0, 0, 3, 1, x, y));
    std::vector<LinePoint> visited;
    while (CDrawLine::NextStep(walk, x, y)) visited.push_back({x, y});
    EXPECT_EQ(visited, (std::vector<LinePoint>{{1, 0}, {2, 1}, {3, 1}}));
    EXPECT_FALSE(CDrawLine::StartStep(walk, 4, 4, 4, 4, x, y));

    // Zoom 4, 3 x 3 cells around (13, 9): cells of 4 x 4 from (8, 4) to (16, 12), inverted.
    Canvas c(32, 24);
    CDrawLine line;
    line.InvertBlock(c.surface, {13, 9}, 3, 4.0f);
    for (int py = 0; py < 24; ++py)
        for (int px = 0; px < 32; ++px)
            EXPECT_EQ(c.Red(px, py), (px >= 8 && px < 20 && py >= 4 && py < 16) ? 255 : 0) << px << "," << py;

    // A zoom below 1 has cells of no pixels: nothing is drawn; nor for negative sizes or points.
    Canvas d(16, 16);
    std::vector<LinePoint> points;
    line.InvertTrail(d.surface, {2, 2}, {10, 10}, 3, 0.5f, &points);
    line.InvertBlock(d.surface, {5, 5}, -3, 2.0f);
    line.InvertBlock(d.surface, {-1, 5}, 3, 2.0f);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(d.bytes, std::vector<uint8_t>(d.bytes.size(), 0));

    // The trail divides by the zoom and hands back the view points of the walk.
    line.InvertTrail(d.surface, {0, 0}, {6, 2}, 1, 2.0f, &points);
    EXPECT_EQ(points, (std::vector<LinePoint>{{0, 0}, {2, 0}, {4, 2}, {6, 2}}));
    EXPECT_EQ(d.Red(0, 0), 255);
    EXPECT_EQ(d.Red(7, 3), 255);
}

// Each column of a long line (each row when steep) holds 255 x 2w / cos(angle) of coverage.
TEST(LineDrawing, LongLinesLayDownTheirWidth) {
    for (double degrees : {0.0, 30.0, 45.0, 80.0})
        for (int w : {1, 3}) {
            SCOPED_TRACE(testing::Message() << degrees << " degrees, half width " << w);
            const double a = degrees * M_PI / 180;
            const int length = 600;
            const LinePoint from{50, 50},
                to{50 + int(std::lround(length * std::cos(a))), 50 + int(std::lround(length * std::sin(a)))};
            Canvas c(700, 700);
            CDrawLine line;
            line.DrawScaled(c.surface, from, to, w, 1.0f, 0xFFFFFF);
            const bool steep = degrees > 45;
            const double expected = 255.0 * 2 * w / (steep ? std::sin(a) : std::cos(a));
            const int first = steep ? from.y : from.x, last = steep ? to.y : to.x;
            double worst = 0;
            for (int k = first + 20; k <= last - 20; ++k) {
                int64_t sum = 0;
                for (int j = 0; j < 700; ++j) sum += steep ? c.Coverage(j, k) : c.Coverage(k, j);
                worst = std::max(worst, std::fabs(double(sum) - expected) / expected);
            }
            EXPECT_LT(worst, 0.03);

            // The same line given right to left draws the same pixels.
            Canvas back(700, 700);
            line.DrawScaled(back.surface, to, from, w, 1.0f, 0xFFFFFF);
            EXPECT_EQ(back.bytes, c.bytes);
        }
}

TEST(LineDrawing, FarEndPointsAndExtremeWidths) {
    // Through the picture from +-2^31: the same pixels as the part near the picture, at once.
    struct Case {
        LinePoint far0, far1, near0, near1;
    } cases[] = {
        {{INT_MIN, 5}, {INT_MAX, 5}, {-100, 5}, {200, 5}},
        {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {-100, -100}, {200, 200}},
        {{INT_MAX, INT_MIN + 1}, {INT_MIN + 1, INT_MAX}, {100, -100}, {-100, 100}},
    };
    for (const Case& k : cases) {
        auto far = orv::test::SolidPicture(40, 30, 0, 0, 0), near = orv::test::SolidPicture(40, 30, 0, 0, 0);
        CDrawLine line;
        const img::Rect farBounds = line.Draw(*far, k.far0, k.far1, 2, 0x00FFFF, 100);
        line.Draw(*near, k.near0, k.near1, 2, 0x00FFFF, 100);
        EXPECT_EQ(orv::test::PictureState(*far), orv::test::PictureState(*near)) << k.far0.x << "," << k.far0.y;
        EXPECT_FALSE(farBounds.IsEmpty());
        EXPECT_GE(farBounds.left, 0);
        EXPECT_LE(farBounds.right, 40);
    }

    // A half width of 10^6 covers the columns of the line's span fully, top to bottom, without
    // walking its runs out.
    Canvas wide(50, 40);
    CDrawLine line;
    line.DrawScaled(wide.surface, {10, 10}, {30, 12}, 1000000, 1.0f, 0xFFFFFF);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) ASSERT_EQ(wide.Coverage(x, y), x >= 10 && x <= 30 ? 255 : 0) << x << "," << y;

    // Half width 0 covers nothing; equal end points draw nothing; a negative half width neither.
    auto image = orv::test::NoisePicture(20, 20, 4);
    const std::string before = orv::test::PictureState(*image);
    line.Draw(*image, {2, 2}, {18, 15}, 0, 0xFFFFFF, 100);
    line.Draw(*image, {5, 5}, {5, 5}, 3, 0xFFFFFF, 100);
    line.Draw(*image, {2, 2}, {18, 15}, -4, 0xFFFFFF, 100);
    EXPECT_EQ(orv::test::PictureState(*image), before);
}

TEST(LineDrawing, ImageDrawingOpacityMaskAndDepths) {
    // Half opacity over grey: the mix of the line's colour and the pixel, then half of each.
    auto image = orv::test::SolidPicture(20, 10, 100, 100, 100);
    CDrawLine line;
    line.Draw(*image, {0, 5}, {19, 5}, 3, 0xFFFFFF, 50);
    const int full = (((255 - 255) * 100) >> 8) + ((255 * 255) >> 8);
    EXPECT_EQ(orv::test::RgbAt(*image, 10, 5)[0], 50 * full / 100 + 100 * 50 / 100);

    // Where the mask is 0 the pixel's own colour does not count, and the mask becomes opaque
    // unless it is locked.
    for (int locked : {0, 1}) {
        auto masked = orv::test::SolidPicture(20, 10, 100, 100, 100);
        masked->CreateMask(0);
        masked->maskLimitsEffects = locked;
        line.Draw(*masked, {0, 5}, {19, 5}, 3, 0xFFFFFF, 50);
        EXPECT_EQ(orv::test::RgbAt(*masked, 10, 5)[0], 50 * full / 100);
        EXPECT_EQ(masked->GetMaskValue(10, 5), locked ? 0 : 255);
        EXPECT_EQ(masked->GetMaskValue(10, 0), 0);
    }

    // Pictures of 8 bits or less refuse and stay as they were.
    img::CDibImage indexed;
    ASSERT_TRUE(indexed.CreateGray(10, 10));
    const std::string before = orv::test::PictureState(indexed);
    EXPECT_FALSE(line.DrawLineOnImage(indexed, 0, 0, 9, 9, 0xFFFFFF, 100));
    EXPECT_EQ(orv::test::PictureState(indexed), before);
}

// Two objects of different widths drawing in turn each keep their own table.
TEST(LineDrawing, ObjectsKeepTheirOwnTables) {
    CDrawLine thin, thick;
    thick.halfWidth = 6;
    thick.BuildCoverageTable();
    thin.BuildCoverageTable();
    EXPECT_EQ(thin.CoverageTable().size(), 79u);
    EXPECT_GT(thick.DistanceLimit(), thin.DistanceLimit());
    EXPECT_EQ(thick.CoverageTable()[0], 255);

    // Widths and radii set directly: a reach of nothing draws nothing, a huge one stays finite.
    auto image = orv::test::NoisePicture(12, 10, 6);
    const std::string before = orv::test::PictureState(*image);
    CDrawLine none;
    none.radius = 0;
    none.halfWidth = 0;
    EXPECT_TRUE(none.DrawLineOnImage(*image, 0, 0, 11, 9, 0xFFFFFF, 100));
    none.radius = std::nanf("");
    EXPECT_TRUE(none.DrawLineOnImage(*image, 0, 0, 11, 9, 0xFFFFFF, 100));
    EXPECT_EQ(orv::test::PictureState(*image), before);
    CDrawLine huge;
    huge.halfWidth = 1e30f;
    EXPECT_TRUE(huge.DrawLineOnImage(*image, 0, 0, 11, 9, 0xFFFFFF, 100));
    EXPECT_EQ(orv::test::RgbAt(*image, 11, 0), (std::array<int, 3>{254, 254, 254}));
}

}  // namespace line_drawing_test
