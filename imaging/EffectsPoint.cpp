// Point effects: each pixel from its own value. Also the hidden-image bits and the opacity blend.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "imaging/EffectFrame.h"
#include "imaging/Effects.h"

namespace img {

// A luma equal to the threshold turns white; below it the pixel turns black.
bool Threshold(CDibImage& image, double threshold, orv::ProgressSink* progress) {
    return fx::ForEachPixel(image, progress, [threshold](uint8_t* p) {
        const uint8_t v = fx::Luma(p) >= threshold ? 255 : 0;
        p[0] = p[1] = p[2] = v;
    });
}

bool Solarize(CDibImage& image, double percent, orv::ProgressSink* progress) {
    // Compared in doubles: a huge percent must not overflow an int.
    const double t = std::trunc(percent * 256 / 100);
    return fx::ForEachPixel(image, progress, [t](uint8_t* p) {
        for (int c = 0; c < 3; ++c)
            if (p[c] > t) p[c] = uint8_t(255 - p[c]);
    });
}

bool ConvertToGrey(CDibImage& image, orv::ProgressSink* progress) {
    return fx::ForEachPixel(image, progress,
                            [](uint8_t* p) { p[0] = p[1] = p[2] = uint8_t(0.3 * p[2] + 0.59 * p[1] + 0.11 * p[0]); });
}

// Writes the hidden picture's luma into the lowest bit of the copy's channels, one bit plane of
// the whole hidden picture after another, highest plane first, going on at the carrier's first
// pixel after its last. Each hidden pixel needs 16 channels: 10 x 10 hidden pixels take 1600
// channels, or 534 carrier pixels. A smaller carrier is used up with the lowest planes still
// unwritten, and the copy is returned all the same.
std::unique_ptr<CDibImage> HideImageInLowBits(CDibImage& carrier, CDibImage& hidden, int start) {
    if (start < 0 || !fx::Accepts(carrier) || !fx::Accepts(hidden)) return nullptr;
    auto copy = std::make_unique<CDibImage>(carrier.Settings());
    if (!fx::MakeWorkCopy(carrier, *copy)) return nullptr;
    const int64_t w = copy->width, total = w * copy->height;
    const int64_t hw = hidden.width, hiddenTotal = hw * hidden.height;
    int64_t c = start, n = 0;
    // Luma fits in 8 bits, so planes 15 to 8 write zeros.
    int plane = 15;
    for (int row = 0; row < carrier.height; ++row)
        for (int col = 0; col < carrier.width; ++col) {
            if (c == total) c = 0;
            if (c > total) break;  // no such carrier pixel: the rest of the row is skipped
            uint8_t* p = fx::Row(*copy, int(c / w)) + 3 * (c % w);
            for (int channel = 2; channel >= 0; --channel) {  // red, green, blue
                const uint8_t* h = fx::Row(hidden, int(n / hw)) + 3 * (n % hw);
                const int luma = int(fx::Luma(h));
                p[channel] = uint8_t((p[channel] & ~1) | ((luma >> plane) & 1));
                if (++n == hiddenTotal) {
                    n = 0;
                    if (--plane < 0) return copy;
                }
            }
            ++c;
        }
    return copy;
}

bool BlendImage(CDibImage& image, const char* parameter, int mode, CDibImage& other, orv::ProgressSink* progress) {
    if (mode != kBlendOpacity || !fx::Accepts(other) || &other == &image) return false;
    if (other.width != image.width || other.height != image.height) return false;
    int alpha = 150;
    if (parameter) {
        int v = 0;
        const char* end = parameter + std::strlen(parameter);
        // from_chars stops at the first character that is no digit and skips no blanks: 80x gives
        // 80, while a blank before the 80 leaves alpha at 150.
        if (std::from_chars(parameter, end, v).ec == std::errc()) alpha = v;
    }
    return fx::RunOnCopy(image, [&](CDibImage& work) {
        fx::Steps steps(progress, work.height);
        for (int y = 0; y < work.height; ++y) {
            fx::BlendOpacityRow(fx::Row(work, y), fx::Row(other, y), size_t(work.width) * 3, alpha);
            if (!steps.Step()) return false;
        }
        return true;
    });
}

}  // namespace img
