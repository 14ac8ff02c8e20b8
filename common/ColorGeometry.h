// Plain numeric helpers of the colour picker: RGB <-> HSV, placing a hue and saturation on the
// colour wheel, straight lines through two points, their intersections, distances and angles.
//
// Points are window coordinates (y grows downwards). IntersectLineWithCircle, GetPointAngle and
// HueSatToPoint work in a y-up system and negate y on the way in or out; GetLineSlope and the
// LineRecord routines take coordinates unchanged. Every conversion of a double to an integer
// truncates toward zero and saturates at the int32 range (NaN gives 0), so no input is undefined.
#pragma once

#include <cstdint>

namespace orv {

struct HsvColor {
    int32_t hue = 0;         // degrees, 0..359
    int32_t saturation = 0;  // 0..255
    int32_t value = 0;       // 0..255
};

struct RgbColor {
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
};

struct IntPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const IntPoint&, const IntPoint&) = default;
};

// The slope that marks a vertical line: x is then the line's x and the intercept is unused.
inline constexpr double kVerticalSlope = 1000000.0;

struct LineRecord {
    double x = 0;  // a point on the line
    double y = 0;
    double slope = 0;      // kVerticalSlope for a vertical line
    double intercept = 0;  // y at x = 0
};

RgbColor HsvToRgb(const HsvColor& hsv);
HsvColor RgbToHsv(const RgbColor& rgb);

// The wheel point of a hue (degrees) and saturation (0..255) around a centre; radius 100 at
// full saturation.
IntPoint HueSatToPoint(double hue, double saturation, int32_t centreX, int32_t centreY);

// Angle in radians of the first point seen from the second, y pointing up; 0 when they coincide.
double GetPointAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Euclidean distance, truncated.
int32_t GetPointDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// (y2 - y1) / (x2 - x1); kVerticalSlope when x1 == x2.
double GetLineSlope(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// y - slope * x of the record; its y when the line is vertical.
double GetLineIntercept(const LineRecord& line);

// Intersection of two lines; (0, 0) when the slopes are equal (parallel or the same line).
IntPoint IntersectLines(const LineRecord& l1, const LineRecord& l2);

// The point on the line through (x1, y1) and (x2, y2) at `radius` from the first point: the
// candidate with the larger x (the upper one on a vertical line) when it lies within `limit` of
// both points, else the other one.
IntPoint IntersectLineWithCircle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t radius, int32_t limit);

}  // namespace orv
