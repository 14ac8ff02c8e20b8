#include "common/ColorGeometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>

namespace orv {
namespace {

TEST(ColorSpace, KnownConversions) {
    struct Row {
        RgbColor rgb;
        HsvColor hsv;
    };
    const Row toHsv[] = {
        {{255, 0, 0}, {0, 255, 255}},     {{0, 255, 0}, {120, 255, 255}}, {{0, 0, 255}, {240, 255, 255}},
        {{128, 128, 128}, {0, 0, 128}},   {{0, 0, 0}, {0, 0, 0}},         {{255, 255, 0}, {60, 255, 255}},
        {{255, 0, 255}, {300, 255, 255}}, {{255, 0, 1}, {359, 255, 255}}, {{100, 50, 25}, {20, 191, 100}},
    };
    for (const auto& r : toHsv) {
        SCOPED_TRACE(testing::Message() << r.rgb.red << "," << r.rgb.green << "," << r.rgb.blue);
        const HsvColor h = RgbToHsv(r.rgb);
        EXPECT_EQ(h.hue, r.hsv.hue);
        EXPECT_EQ(h.saturation, r.hsv.saturation);
        EXPECT_EQ(h.value, r.hsv.value);
    }
    const Row toRgb[] = {
        {{200, 200, 200}, {0, 0, 200}},  {{0, 255, 0}, {120, 255, 255}}, {{255, 0, 0}, {0, 255, 255}},
        {{0, 0, 255}, {240, 255, 255}},  {{255, 0, 0}, {360, 255, 255}}, {{0, 255, 255}, {180, 255, 255}},
        {{255, 127, 0}, {30, 255, 255}},  // m + C x 30 / 60 truncated
    };
    for (const auto& r : toRgb) {
        SCOPED_TRACE(testing::Message() << r.hsv.hue << "," << r.hsv.saturation << "," << r.hsv.value);
        const RgbColor c = HsvToRgb(r.hsv);
        EXPECT_EQ(c.red, r.rgb.red);
        EXPECT_EQ(c.green, r.rgb.green);
        EXPECT_EQ(c.blue, r.rgb.blue);
    }
}

// Every colour survives RGB -> HSV -> RGB up to the truncation of hue (whole degrees) and
// saturation: the largest component exactly, the others within a few steps.
TEST(ColorSpace, RoundTripSweep) {
    int worst = 0;
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 3) {
                const RgbColor in{r, g, b};
                const HsvColor hsv = RgbToHsv(in);
                ASSERT_TRUE(hsv.hue >= 0 && hsv.hue < 360) << r << "," << g << "," << b;
                ASSERT_TRUE(hsv.saturation >= 0 && hsv.saturation <= 255);
                const RgbColor out = HsvToRgb(hsv);
                ASSERT_EQ(std::max({out.red, out.green, out.blue}), std::max({r, g, b})) << r << "," << g << "," << b;
                worst = std::max({worst, std::abs(out.red - r), std::abs(out.green - g), std::abs(out.blue - b)});
            }
    EXPECT_LE(worst, 5);  // the worst case over all 16.7 million colours
}

TEST(Geometry, WheelPointsAnglesAndDistances) {
    // Radius 100 at full saturation; y grows downwards on screen.
    EXPECT_EQ(HueSatToPoint(0, 255, 150, 150), (IntPoint{250, 150}));
    EXPECT_EQ(HueSatToPoint(90, 255, 150, 150), (IntPoint{150, 50}));
    EXPECT_EQ(HueSatToPoint(180, 255, 150, 150), (IntPoint{50, 150}));
    EXPECT_EQ(HueSatToPoint(270, 127.5, 150, 150), (IntPoint{150, 200}));
    EXPECT_EQ(HueSatToPoint(45, 0, 10, 20), (IntPoint{10, 20}));

    // The first point seen from the second, y up: straight above the centre is pi/2.
    EXPECT_DOUBLE_EQ(GetPointAngle(100, 50, 100, 100), M_PI / 2);
    EXPECT_DOUBLE_EQ(GetPointAngle(100, 150, 100, 100), -M_PI / 2);
    EXPECT_DOUBLE_EQ(GetPointAngle(150, 100, 100, 100), 0.0);
    EXPECT_DOUBLE_EQ(GetPointAngle(50, 100, 100, 100), M_PI);
    EXPECT_DOUBLE_EQ(GetPointAngle(7, 7, 7, 7), 0.0);

    EXPECT_EQ(GetPointDistance(0, 0, 3, 4), 5);
    EXPECT_EQ(GetPointDistance(0, 0, 1, 1), 1);  // 1.41 truncated
    // Far-apart points: the squares do not overflow.
    EXPECT_EQ(GetPointDistance(-100000, 0, 100000, 0), 200000);
    EXPECT_EQ(GetPointDistance(INT_MIN, 0, INT_MAX, 0), INT_MAX);
}

TEST(Geometry, LinesAndIntersections) {
    EXPECT_DOUBLE_EQ(GetLineSlope(0, 0, 10, 5), 0.5);
    EXPECT_DOUBLE_EQ(GetLineSlope(3, 0, 3, 5), kVerticalSlope);
    EXPECT_DOUBLE_EQ(GetLineSlope(INT_MIN, INT_MIN, INT_MAX, INT_MAX), 1.0);

    auto line = [](double x1, double y1, double x2, double y2) {
        LineRecord l{x1, y1, GetLineSlope(int(x1), int(y1), int(x2), int(y2)), 0};
        l.intercept = GetLineIntercept(l);
        return l;
    };
    EXPECT_DOUBLE_EQ(line(2, 3, 4, 7).intercept, -1);
    EXPECT_DOUBLE_EQ(line(5, 9, 5, 1).intercept, 9);  // vertical: the record's y

    struct Row {
        const char* name;
        LineRecord a, b;
        IntPoint expected;
    };
    const Row rows[] = {
        {"crossing diagonals", line(0, 0, 10, 10), line(0, 10, 10, 0), {5, 5}},
        {"vertical first", line(3, 0, 3, 10), line(0, 0, 10, 10), {3, 3}},
        {"vertical second", line(0, 0, 10, 20), line(4, 0, 4, 10), {4, 8}},
        {"horizontal first", line(0, 6, 10, 6), line(0, 0, 10, 10), {6, 6}},
        {"horizontal first, vertical second", line(0, 6, 10, 6), line(2, 0, 2, 1), {2, 6}},
        {"parallel", line(0, 0, 10, 10), line(0, 5, 10, 15), {0, 0}},
        {"both vertical", line(1, 0, 1, 5), line(2, 0, 2, 5), {0, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(IntersectLines(r.a, r.b), r.expected);
    }
}

TEST(Geometry, LineWithCircle) {
    // Horizontal line to the right: the candidate with the larger x lies between the points.
    EXPECT_EQ(IntersectLineWithCircle(100, 100, 200, 100, 30, 1000), (IntPoint{130, 100}));
    // The larger-x candidate is too far from the second point: the other one is taken.
    EXPECT_EQ(IntersectLineWithCircle(100, 100, 50, 100, 30, 60), (IntPoint{70, 100}));
    // Vertical: the upper candidate (smaller window y) first.
    EXPECT_EQ(IntersectLineWithCircle(100, 100, 100, 300, 50, 1000), (IntPoint{100, 50}));
    EXPECT_EQ(IntersectLineWithCircle(100, 100, 100, 300, 50, 100), (IntPoint{100, 150}));
    // A 45-degree line: 5 * sqrt(2) along it, in window coordinates going up-right.
    EXPECT_EQ(IntersectLineWithCircle(0, 0, 10, -10, 10, 1000), (IntPoint{7, -7}));
}

}  // namespace
}  // namespace orv
