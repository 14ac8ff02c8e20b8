/*
 * Converts 8-bit RGB to whole-number hue, luminance and saturation and back, so that a colour can
 * be made lighter or darker by moving luminance alone. The slider's shades are each computed from
 * the same base, so rounding does not build up from one shade to the next. The end-mark geometry
 * is separate, and nothing here keeps state.
 */
#include "ui/core/Shades.h"

#include <algorithm>
#include <cmath>

namespace orv::ui {

namespace {

constexpr double kOneThird = 1.0 / 3.0, kOneSixth = 1.0 / 6.0, kTwoThirds = 2.0 / 3.0;

// Floating remainder with the divisor's sign.
double Mod1(double x) {
    // fmod takes the sign of x, so -0.25 must be lifted to 0.75 to stay a valid hue.
    double m = std::fmod(x, 1.0);
    if (m != 0.0 && m < 0.0) m += 1.0;
    return m;
}

int Quantize(double v, int scale) { return static_cast<int>(std::floor(v * scale + 0.5)); }

double Channel(double m1, double m2, double hue) {
    hue = Mod1(hue);
    if (hue < kOneSixth) return m1 + (m2 - m1) * hue * 6.0;
    if (hue < 0.5) return m2;
    if (hue < kTwoThirds) return m1 + (m2 - m1) * (kTwoThirds - hue) * 6.0;
    return m1;
}

uint8_t ToByte(double v) { return static_cast<uint8_t>(std::clamp(Quantize(v, 255), 0, 255)); }

}  // namespace

Hls RgbToHls(Rgb c) {
    double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    double maxc = std::max({r, g, b}), minc = std::min({r, g, b});
    double sumc = maxc + minc, rangec = maxc - minc;
    double l = sumc / 2.0;
    // Greys leave here because rangec is 0 and would be a divisor below.
    if (minc == maxc) return {0, Quantize(l, 240), 0};
    double s = l <= 0.5 ? rangec / sumc : rangec / (2.0 - sumc);
    double rc = (maxc - r) / rangec, gc = (maxc - g) / rangec, bc = (maxc - b) / rangec;
    double h = r == maxc ? bc - gc : g == maxc ? 2.0 + rc - bc : 4.0 + gc - rc;
    h = Mod1(h / 6.0);
    // A hue just under a full turn can round to 240, which the remainder folds back to 0.
    return {Quantize(h, 240) % 240, Quantize(l, 240), Quantize(s, 240)};
}

Rgb HlsToRgb(Hls c) {
    double h = c.h / 240.0, l = c.l / 240.0, s = c.s / 240.0;
    if (s == 0.0) return {ToByte(l), ToByte(l), ToByte(l)};
    double m2 = l <= 0.5 ? l * (1.0 + s) : l + s - (l * s);
    double m1 = 2.0 * l - m2;
    return {ToByte(Channel(m1, m2, h + kOneThird)), ToByte(Channel(m1, m2, h)), ToByte(Channel(m1, m2, h - kOneThird))};
}

Rgb AdjustLuma(Rgb c, int n) {
    // The round trip through 0..240 can alter a colour, so a zero shift skips it.
    if (n == 0) return c;
    Hls hls = RgbToHls(c);
    int room = n > 0 ? 240 - hls.l : hls.l;
    // With l = 100, n = 500 gives 100 + 140 * 500 / 1000 = 170, and n = -210 gives 79.
    hls.l = std::clamp(hls.l + room * n / 1000, 0, 240);  // truncates toward zero
    return HlsToRgb(hls);
}

SliderShades MakeSliderShades(Rgb base) {
    return {base, AdjustLuma(base, 500), AdjustLuma(base, -210), AdjustLuma(base, -333), AdjustLuma(base, -500)};
}

std::pair<MarkRect, MarkRect> EndMarkRects(int w, int h, bool vertical, bool ticksBefore) {
    // Exclusive edges make each mark 7 pixels square, one pixel in from the border: for w = 100
    // the right mark covers 92 to 98.
    constexpr int k = 8;
    if (!vertical) {
        if (!ticksBefore) return {{1, 1, k, k}, {w - k, 1, w - 1, k}};
        return {{1, h - k, k, h - 1}, {w - k, h - k, w - 1, h - 1}};
    }
    if (!ticksBefore) return {{1, 1, k, k}, {1, h - k, k, h - 1}};
    return {{w - k, 1, w - 1, 8}, {w - k, h - k, w - 1, h - 1}};
}

}  // namespace orv::ui
