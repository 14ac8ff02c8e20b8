// Daylight chromaticity from the CIE daylight-locus fits, then CIE XYZ to linear sRGB
// (IEC 61966-2-1).
#include "imaging/ColourTemperature.h"

#include <algorithm>
#include <cmath>

namespace img {

void TemperatureToRgb(double t, double rgb[3]) {
    // White is set first, so each early return below leaves a usable answer.
    rgb[0] = rgb[1] = rgb[2] = 1.0;
    if (!std::isfinite(t) || t <= 0) return;
    const double t2 = t * t, t3 = t2 * t;
    double x;
    if (t <= 4000)
        x = 2.7475e8 / t3 - 985980 / t2 + 1174.44 / t + 0.145986;
    else if (t <= 7000)
        x = -4.607e9 / t3 + 2967800 / t2 + 99.11 / t + 0.244063;
    else
        x = -2.0064e9 / t3 + 1901800 / t2 + 247.48 / t + 0.23704;
    const double y = -3 * x * x + 2.87 * x - 0.275;
    if (y == 0 || !std::isfinite(y)) return;
    const double X = x / y, Y = 1, Z = (1 - x - y) / y;
    const double c[3] = {3.24071 * X - 1.53726 * Y - 0.498571 * Z, -0.969258 * X + 1.87599 * Y + 0.0415557 * Z,
                         0.0556352 * X - 0.203996 * Y + 1.05707 * Z};
    const double top = std::max({0.0, c[0], c[1], c[2]});
    if (!(top > 0) || !std::isfinite(top)) return;
    // Only the largest component is fixed, at 1; negative ones are not raised to 0.
    for (int i = 0; i < 3; ++i) rgb[i] = c[i] / top;
}

void RgbToTemperature(const double rgb[3], double* kelvin, double* greenFactor) {
    double low = 2000, high = 12000, t = 7000;
    double test[3];
    TemperatureToRgb(t, test);
    // Blue over red grows with temperature, so a test ratio not above the wanted one moves the
    // lower end up. The 10,000 K range halves ten times, to about 9.8 K; ratios outside it end
    // near 2000 or 12000.
    while (high - low > 10) {
        TemperatureToRgb(t, test);
        if (test[2] / test[0] <= rgb[2] / rgb[0])
            low = t;
        else
            high = t;
        t = (low + high) / 2;
    }
    if (kelvin) *kelvin = t;
    // Red and green of rgb are divisors and must not be 0.
    if (greenFactor) *greenFactor = (test[1] / test[0]) / (rgb[1] / rgb[0]);
}

}  // namespace img
