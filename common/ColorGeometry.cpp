#include "common/ColorGeometry.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace orv {
namespace {

int32_t TruncToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);  // truncates toward zero
}

}  // namespace

RgbColor HsvToRgb(const HsvColor& hsv) {
    const double h = hsv.hue;
    const double v = hsv.value;
    const double c = v * hsv.saturation / 255.0;
    const double m = v - c;
    double r, g, b;
    if (h <= 60) {
        r = v, g = m + c * h / 60, b = m;
    } else if (h < 120) {
        r = m - c * (h / 60 - 2), g = v, b = m;
    } else if (h < 180) {
        r = m, g = v, b = m + c * (h / 60 - 2);
    } else if (h < 240) {
        r = m, g = m - c * (h / 60 - 4), b = v;
    } else if (h <= 300) {
        r = m + c * (h / 60 - 4), g = m, b = v;
    } else {
        r = v, g = m, b = m - c * (h - 360) / 60;
    }
    return {TruncToInt(r), TruncToInt(g), TruncToInt(b)};
}

HsvColor RgbToHsv(const RgbColor& rgb) {
    const double r = rgb.red, g = rgb.green, b = rgb.blue;
    const double mx = std::fmax(r, std::fmax(g, b));
    const double mn = std::fmin(r, std::fmin(g, b));
    const double d = mx - mn;
    HsvColor out;
    out.value = TruncToInt(mx);
    if (d == 0) return out;
    out.saturation = TruncToInt(d / mx * 255);
    double raw;
    if (r == mx)
        raw = (g - b) / d;
    else if (g == mx)
        raw = (b - r) / d + 2;
    else
        raw = (r - g) / d + 4;
    double hue = raw * 60;
    if (hue < 0) hue += 360;
    if (hue == 360) hue = 0;
    out.hue = TruncToInt(hue);
    return out;
}

IntPoint HueSatToPoint(double hue, double saturation, int32_t centreX, int32_t centreY) {
    // The wheel was laid out with this value of pi; keep it so markers land where they always did.
    const double a = hue * 3.14159265358 / 180;
    const double r = saturation * 100 / 255;
    return {TruncToInt(centreX + double(TruncToInt(r * std::cos(a)))),
            TruncToInt(centreY - double(TruncToInt(r * std::sin(a))))};
}

double GetPointAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 == x2 && y1 == y2) return 0.0;
    return std::atan2(double(y2) - y1, double(x1) - x2);
}

int32_t GetPointDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Differences in 64 bits and squares in doubles: coordinates far apart would overflow int.
    const int64_t dx = int64_t(x2) - x1;
    const int64_t dy = int64_t(y2) - y1;
    const double sum = double(dx) * double(dx) + double(dy) * double(dy);
    return TruncToInt(std::sqrt(sum));
}

double GetLineSlope(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 == x2) return kVerticalSlope;
    return (double(y2) - y1) / (double(x2) - x1);
}

double GetLineIntercept(const LineRecord& line) {
    if (line.slope == kVerticalSlope) return line.y;
    return line.y - line.slope * line.x;
}

IntPoint IntersectLines(const LineRecord& l1, const LineRecord& l2) {
    if (l1.slope == l2.slope) return {0, 0};
    double x, y;
    if (l1.slope == kVerticalSlope) {
        x = l1.x;
        y = l2.slope * x + l2.intercept;
    } else if (l2.slope == kVerticalSlope) {
        x = l2.x;
        y = l1.slope * x + l1.intercept;
    } else {
        y = (l1.intercept * l2.slope - l2.intercept * l1.slope) / (l2.slope - l1.slope);
        // A horizontal first line says nothing about x; the second line (whose slope differs,
        // so is not 0) does.
        if (l1.slope != 0)
            x = (y - l1.intercept) / l1.slope;
        else
            x = (y - l2.intercept) / l2.slope;
    }
    return {TruncToInt(x), TruncToInt(y)};
}

IntPoint IntersectLineWithCircle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t radius, int32_t limit) {
    // y-up coordinates of the two points.
    const double px1 = x1, py1 = -double(y1);
    const double px2 = x2, py2 = -double(y2);
    IntPoint first, second;
    if (x1 == x2) {
        first = {x1, TruncToInt(py1 + radius)};
        second = {x1, TruncToInt(py1 - radius)};
    } else {
        const double k = (py2 - py1) / (px2 - px1);
        const double t = py1 - k * px1;
        // (x - x1)^2 * (1 + k^2) = radius^2
        const double dx = std::fabs(double(radius)) / std::sqrt(1 + k * k);
        const double xa = px1 + dx, xb = px1 - dx;
        first = {TruncToInt(xa), TruncToInt(k * xa + t)};
        second = {TruncToInt(xb), TruncToInt(k * xb + t)};
    }
    const int32_t iy1 = TruncToInt(py1), iy2 = TruncToInt(py2);
    const bool firstFits =
        GetPointDistance(first.x, first.y, x1, iy1) <= limit && GetPointDistance(first.x, first.y, x2, iy2) <= limit;
    IntPoint chosen = firstFits ? first : second;
    chosen.y = TruncToInt(-double(chosen.y));
    return chosen;
}

}  // namespace orv
