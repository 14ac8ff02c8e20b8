/*
 * Blends two rows of pixels into an output row, and converts between RGB and the hue-based models
 * that some modes need. The byte-wise modes hand a formula to one row loop; the hue-based modes
 * hand a converter to another, which passes it both pixels and packs the red, green and blue it
 * returns. Both loops settle the output alpha through one helper, while Dissolve and the add-alpha
 * row write their own. The Dissolve seed table is the only shared state. The last two functions
 * are filters that change pixels in place once their format and region checks pass.
 */
#include "imaging/BlendModes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "imaging/DibImage.h"
#include "imaging/PixelRegion.h"

namespace img {

namespace {

// The common alpha rule of the blend rows for pixel i.
inline void BlendAlpha(const BlendRow& row, int i) {
    if (!row.outAlpha) return;
    // An alpha row counts only when its flag and its pointer are both set. If neither branch is
    // taken, outAlpha keeps what the caller left there.
    if (row.hasAlpha1 && row.hasAlpha2 && row.alpha1 && row.alpha2)
        row.outAlpha[i] = std::min(row.alpha1[i], row.alpha2[i]);
    else if (row.hasAlpha2 && row.alpha2)
        row.outAlpha[i] = row.alpha2[i];
}

// Applies a per-byte blend to every pixel. Only the bytes both pixels have are blended (callers
// pass equal counts).
template <typename Op>
void PerByteRow(const BlendRow& row, Op op) {
    const int n = std::min(row.bytes1, row.bytes2);
    const uint8_t* a = row.src1;
    const uint8_t* b = row.src2;
    uint8_t* o = row.out;
    // Each byte is read before its output is stored, and the output steps like source 2, so out
    // may be the same row as src2.
    for (int i = 0; i < row.length; ++i, a += row.bytes1, b += row.bytes2, o += row.bytes2) {
        for (int k = 0; k < n; ++k) o[k] = uint8_t(op(a[k], b[k]));
        BlendAlpha(row, i);
    }
}

// Hue of the hexcone model in 255ths of a turn, before truncation; max > min.
double Hue255(int r, int g, int b, int max, int min) {
    const double d = max - min;
    double h;
    if (r == max)
        h = (g - b) / d;
    else if (g == max)
        h = 2 + (b - r) / d;
    else
        h = 4 + (r - g) / d;
    // A sixth of the circle is 42.5 units. Pure blue gives 4 x 42.5 = 170; red 255, green 0, blue
    // 128 gives about -21.3, which wraps to 233.7.
    h *= 42.5;
    if (h < 0)
        h += 255;
    else if (h > 255)
        h -= 255;
    return h;
}

// Truncates, so 0.5 becomes 127; the clamp catches values that rounding errors push just outside
// 0..1.
int ToChannel(double unit) { return std::clamp(int(unit * 255), 0, 255); }

template <typename Convert>
void PerPixelRgbRow(const BlendRow& row, Convert convert) {
    const uint8_t* a = row.src1;
    const uint8_t* b = row.src2;
    uint8_t* o = row.out;
    for (int i = 0; i < row.length; ++i, a += row.bytes1, b += row.bytes2, o += row.bytes2) {
        if (row.bytes1 < 3 || row.bytes2 < 3) {
            std::memmove(o, b, size_t(row.bytes2));
        } else {
            // The converter fills locals, so both source pixels are read in full before the output
            // bytes are stored.
            int r, g, bl;
            convert(a, b, r, g, bl);
            o[0] = uint8_t(bl);
            o[1] = uint8_t(g);
            o[2] = uint8_t(r);
        }
        BlendAlpha(row, i);
    }
}

std::array<int, 4096> BuildDissolveTable() {
    std::array<int, 4096> table{};
    DissolveRandom random(314159265u);
    for (int& v : table) v = random.Next();
    // Swaps entry i with one from i..4095, so the modulus never falls below 1. The draws continue
    // the sequence that filled the table; drawing in another order would give other row seeds.
    for (int i = 0; i < 4096; ++i) std::swap(table[size_t(i)], table[size_t(i + random.Next() % (4096 - i))]);
    return table;
}

}  // namespace

const std::array<int, 4096>& DissolveTable() {
    static const std::array<int, 4096> table = BuildDissolveTable();
    return table;
}

void MultiplyRow(const BlendRow& row) {
    PerByteRow(row, [](int a, int b) { return IntMult(a, b); });
}
void ScreenRow(const BlendRow& row) {
    PerByteRow(row, [](int a, int b) { return 255 - IntMult(255 - a, 255 - b); });
}
void OverlayRow(const BlendRow& row) {
    // The factor 2b reaches 510, beyond a byte, yet the result stays within 0..255. For a = 128, b
    // = 0 gives 64, b = 128 gives 128 and b = 255 gives 192.
    PerByteRow(row, [](int a, int b) { return IntMult(a, a + IntMult(2 * b, 255 - a)); });
}
void DifferenceRow(const BlendRow& row) {
    PerByteRow(row, [](int a, int b) { return std::abs(a - b); });
}
void DarkenRow(const BlendRow& row) {
    PerByteRow(row, [](int a, int b) { return std::min(a, b); });
}
void LightenRow(const BlendRow& row) {
    PerByteRow(row, [](int a, int b) { return std::max(a, b); });
}

void HsvModeRow(const BlendRow& row, int mode) {
    PerPixelRgbRow(row, [mode](const uint8_t* a, const uint8_t* b, int& r, int& g, int& bl) {
        int h1, s1, v1, h2, s2, v2;
        RgbToHsv255(a[2], a[1], a[0], h1, s1, v1);
        RgbToHsv255(b[2], b[1], b[0], h2, s2, v2);
        // Grey has hue 0, so mode 11 with a grey source 2 turns a coloured source 1 red. Any other
        // mode number just sends source 1 through both truncating conversions.
        if (mode == 11)
            h1 = h2;
        else if (mode == 12)
            s1 = s2;
        else if (mode == 14)
            v1 = v2;
        Hsv255ToRgb(h1, s1, v1, r, g, bl);
    });
}

void ColorModeRow(const BlendRow& row) {
    PerPixelRgbRow(row, [](const uint8_t* a, const uint8_t* b, int& r, int& g, int& bl) {
        int h1, l1, s1, h2, l2, s2;
        RgbToHls255(a[2], a[1], a[0], h1, l1, s1);
        RgbToHls255(b[2], b[1], b[0], h2, l2, s2);
        // A grey source 2 has saturation 0, which makes the result a grey of source 1's lightness.
        Hls255ToRgb(h2, l1, s2, r, g, bl);
    });
}

void DissolveRow(const uint8_t* src2, uint8_t* out, const uint8_t* alpha2, uint8_t* outAlpha, int x, int y, int opacity,
                 int length, int bytes, bool hasAlpha2) {
    const std::array<int, 4096>& table = DissolveTable();
    // The double remainder also maps negative rows into the table: y = -1 takes entry 4095, y =
    // 4096 entry 0.
    const uint32_t seed = uint32_t(table[size_t(((y % 4096) + 4096) % 4096)]);
    DissolveRandom random(seed);
    // Skips the draws of the pixels left of x, so a row painted in pieces matches one painted
    // whole. The cost grows with x.
    for (int i = 0; i < x; ++i) random.Next();
    if (out != src2) std::memmove(out, src2, size_t(length) * size_t(bytes));
    for (int i = 0; i < length; ++i) {
        const int r = random.Next() & 255;
        if (!outAlpha) continue;
        // With source alpha, opacity plays no part, and alpha 255 always survives because r is at
        // most 255. Without it, opacity 127 keeps the pixels whose r is 0..127, half of the
        // possible values.
        if (hasAlpha2 && alpha2)
            outAlpha[i] = alpha2[i] < r ? 0 : alpha2[i];
        else
            outAlpha[i] = opacity >= r ? 255 : 0;
    }
}

void AddAlphaRow(const uint8_t* src2, uint8_t* out, uint8_t* outAlpha, int length, int bytes) {
    if (out != src2) std::memmove(out, src2, size_t(length) * size_t(bytes));
    if (outAlpha) std::memset(outAlpha, 255, size_t(length));
}

void RgbToHsv255(int r, int g, int b, int& h, int& s, int& v) {
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    v = max;
    s = max == 0 ? 0 : int((max - min) * 255.0 / max);
    // Saturation 0 means max equals min here: the smallest difference, 1 at max 255, still gives
    // 1. The test therefore also keeps Hue255 from dividing by zero.
    h = s == 0 ? 0 : int(Hue255(r, g, b, max, min));
}

void Hsv255ToRgb(int h, int s, int v, int& r, int& g, int& b) {
    if (s == 0) {
        r = g = b = v;
        return;
    }
    h %= 255;  // hue 255 would index a seventh sextant: it is the same hue as 0
    if (h < 0) h += 255;
    // The hue is now 0..254, so the sextant i is 0..5. Hue 170 gives x = 4 and f = 0: blue is V,
    // red and green are both p.
    const double x = h * 6.0 / 255.0;
    const int i = int(x);
    const double f = x - i, S = s / 255.0, V = v / 255.0;
    const double p = V * (1 - S), q = V * (1 - S * f), t = V * (1 - S * (1 - f));
    double rr, gg, bb;
    switch (i) {
    case 0: rr = V, gg = t, bb = p; break;
    case 1: rr = q, gg = V, bb = p; break;
    case 2: rr = p, gg = V, bb = t; break;
    case 3: rr = p, gg = q, bb = V; break;
    case 4: rr = t, gg = p, bb = V; break;
    default: rr = V, gg = p, bb = q; break;
    }
    r = ToChannel(rr);
    g = ToChannel(gg);
    b = ToChannel(bb);
}

void RgbToHls255(int r, int g, int b, int& h, int& l, int& s) {
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    const double lightness = (max + min) / 2.0;
    l = int(lightness);
    if (max == min) {
        s = h = 0;
        return;
    }
    const double d = max - min;
    // Chooses by the untruncated lightness: pure red has 127.5 and takes the first form, 255 x 255
    // / 255 = 255. Grey has already returned, so max + min is above zero.
    s = lightness < 128 ? int(d * 255 / (max + min)) : int(d * 255 / (511 - max - min));
    h = int(Hue255(r, g, b, max, min));
}

int HlsComponent(double lo, double hi, double hue) {
    // One wrap is enough, because Hls255ToRgb shifts a hue of 0..254 by 85 at most.
    if (hue > 255)
        hue -= 255;
    else if (hue < 0)
        hue += 255;
    double value;
    if (hue < 42.5)
        value = lo + (hi - lo) * hue / 42.5;
    else if (hue < 127.5)
        value = hi;
    else if (hue < 170)
        value = lo + (hi - lo) * (170 - hue) / 42.5;
    else
        value = lo;
    return ToChannel(value);
}

void Hls255ToRgb(int h, int l, int s, int& r, int& g, int& b) {
    if (s == 0) {
        r = g = b = l;
        return;
    }
    // hi and lo are the largest and smallest channel in 0..1. lo is twice the lightness minus hi,
    // so the two average to l / 255.
    const double hi = l < 128 ? l * (255.0 + s) / 65025.0 : (l + s - l * s / 255.0) / 255.0;
    const double lo = l / 127.5 - hi;
    r = HlsComponent(lo, hi, h + 85);
    g = HlsComponent(lo, hi, h);
    b = HlsComponent(lo, hi, h - 85);
}

double RgbLightness(int r, int g, int b) { return (std::max({r, g, b}) + std::min({r, g, b})) / 2.0; }

bool Desaturate(CDibImage& image) {
    if (image.GetBitsPerPixel() != 24) return false;
    PixelRegion region;
    InitPixelRegion(region, &image, 0, 0, image.GetWidth(), image.GetHeight(), true);
    if (!CheckPixelRegion(region)) return false;
    PixelRowCursor c = FirstPixelRow(region);
    for (int row = 0; row < region.h; ++row, c.Next()) {
        uint8_t* p = c.pixels;
        for (int i = 0; i < region.w; ++i, p += 3) {
            // The sum is formed as an int, since it can reach 510. Bytes 10, 200 and 90 give (200
            // + 10) / 2 = 105.
            const int grey = (std::max({p[0], p[1], p[2]}) + std::min({p[0], p[1], p[2]})) / 2;
            p[0] = p[1] = p[2] = uint8_t(grey);
        }
    }
    return true;
}

bool ReduceRedEye(PixelRegion& image, const PixelRegion& marker) {
    if (!CheckPixelRegion(image) || !CheckPixelRegion(marker)) return false;
    // The marker must cover the image, or the loop below would read past its rows; the image stays
    // untouched on failure.
    if (image.bytes < 3 || marker.bytes != 1 || marker.w < image.w || marker.h < image.h) return false;
    PixelRowCursor c = FirstPixelRow(image), m = FirstPixelRow(marker);
    for (int row = 0; row < image.h; ++row, c.Next(), m.Next()) {
        uint8_t* p = c.pixels;
        for (int i = 0; i < image.w; ++i, p += image.bytes)
            if (m.pixels[i]) p[2] = uint8_t((p[0] + p[1]) / 2);
    }
    return true;
}

}  // namespace img
