/*
 * Turns a value function into byte tables and maps pixel regions through them. Fill samples the
 * function at 256 inputs per channel, so its cost does not depend on the picture's size, and Apply
 * then needs one array read per byte. Fill has to run first, since Apply refuses a table without
 * channels. The brightness and contrast curve is one such function.
 */
#include "photo/LookupTable.h"

#include <cmath>

#include "imaging/PixelRegion.h"

namespace photo {

uint8_t LookupByte(double value) {
    const double v = value * 255.0 + 0.5;
    // The negated test also catches NaN, which fails every comparison. Both limits are checked
    // before the cast because converting an out-of-range double to uint8_t is undefined. An input
    // of 0.5 gives 128.
    if (!(v >= 0)) return 0;  // negative or NaN
    if (v >= 255) return 255;
    return uint8_t(v);
}

void LookupTable::Fill(const LookupValueFunction& fn, int channels) {
    tables_.assign(size_t(std::max(channels, 0)), {});
    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < 256; ++j) tables_[size_t(c)][size_t(j)] = LookupByte(fn(channels, c, float(j / 255.0)));
}

namespace {

// Needs at least Bytes tables, and one more when mapMask is set. Without mapMask the destination's
// mask bytes are left as they are.
template <int Bytes>
void MapRows(const std::vector<std::array<uint8_t, 256>>& t, const img::PixelRegion& source,
             img::PixelRegion& destination, bool mapMask) {
    img::PixelRowCursor s = img::FirstPixelRow(source);
    img::PixelRowCursor d = img::FirstPixelRow(destination);
    const int w = source.w;
    const uint8_t* t0 = t[0].data();
    const uint8_t* t1 = Bytes == 3 ? t[1].data() : nullptr;
    const uint8_t* t2 = Bytes == 3 ? t[2].data() : nullptr;
    const uint8_t* tm = mapMask ? t[Bytes].data() : nullptr;
    for (int y = 0; y < source.h; ++y, s.Next(), d.Next()) {
        const uint8_t* sp = s.pixels;
        uint8_t* dp = d.pixels;
        if constexpr (Bytes == 1) {
            for (int x = 0; x < w; ++x) dp[x] = t0[sp[x]];
        } else {
            for (int x = 0; x < w; ++x, sp += 3, dp += 3) {
                dp[0] = t0[sp[0]];
                dp[1] = t1[sp[1]];
                dp[2] = t2[sp[2]];
            }
        }
        if (tm)
            for (int x = 0; x < w; ++x) d.mask[x] = tm[s.mask[x]];
    }
}

}  // namespace

// All checks come before the first write, so a refusal leaves the destination unchanged. A
// 4-channel table still maps the colours of regions without a mask.
bool LookupTable::Apply(const img::PixelRegion& source, img::PixelRegion& destination) const {
    const int n = Channels();
    const int bytes = n == 1 || n == 2 ? 1 : n == 3 || n == 4 ? 3 : 0;
    if (bytes == 0 || source.bytes != bytes || destination.bytes != bytes) return false;
    if (destination.w < source.w || destination.h < source.h) return false;
    if (!img::PixelRegionFits(source) || !img::PixelRegionFits(destination)) return false;
    if (source.w <= 0 || source.h <= 0) return true;
    const bool mapMask = (n == 2 || n == 4) && img::PixelRegionHasMask(source) && img::PixelRegionHasMask(destination);
    if (bytes == 1)
        MapRows<1>(tables_, source, destination, mapMask);
    else
        MapRows<3>(tables_, source, destination, mapMask);
    return true;
}

float BrightnessContrastValue(double brightness, double contrast, int channels, int channel, float value) {
    if ((channels == 2 || channels == 4) && channel == channels - 1) return value;
    const float b = float(brightness), c = float(contrast);
    float v = value;
    if (b < 0)
        v = v * (1 + b);
    else
        v = v + (1 - v) * b;
    // Contrast bends the curve symmetrically about 0.5: the upper half is mirrored down, raised to
    // a power and mirrored back. With v = 0.625 and c = 0.5, n is 0.375, the power is 2, n becomes
    // 0.28125 and the result is 0.71875.
    float n = v <= 0.5f ? v : 1 - v;
    // An input outside 0..1 would make n negative, and pow of a negative base with a fractional
    // exponent is NaN.
    if (n < 0) n = 0;
    if (c < 0) {
        n = 0.5f * std::pow(2 * n, 1 + c);
    } else {
        // Full contrast would divide by zero, so a fixed steep power stands in.
        const float power = c == 1.0f ? 127.0f : 1 / (1 - c);
        n = 0.5f * std::pow(2 * n, power);
    }
    return v > 0.5f ? 1 - n : n;
}

void MakeBrightnessContrastTable(LookupTable& table, double brightness, double contrast, int channels) {
    table.Fill([brightness, contrast](int n, int c,
                                      float v) { return BrightnessContrastValue(brightness, contrast, n, c, v); },
               channels);
}

}  // namespace photo
