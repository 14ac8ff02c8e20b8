/*
 * Computes new pixel colours from small windows of neighbours. ApplyFilter copies the picture,
 * then asks the filter for each pixel's colour from that copy and writes it into the original, so
 * results never feed into later windows. Neighbours outside the picture or masked out are skipped,
 * which is why the filters count what they took instead of assuming a full window.
 */
#include "imaging/KernelFilters.h"

#include <algorithm>
#include <cstdio>

#include "imaging/Darkroom.h"
#include "imaging/DibImage.h"
#include "imaging/ImagingTexts.h"

namespace img {

namespace {

uint8_t Clamp(int v) { return v > 254 ? 255 : v < 1 ? 0 : uint8_t(v); }

uint32_t Pack(int r, int g, int b) { return MakeRgb(Clamp(r), Clamp(g), Clamp(b)); }

// Reads neighbour (x, y) when it counts: inside the picture and not masked out.
bool Neighbour(CDibImage& picture, uint8_t* bits, int x, int y, uint32_t& color) {
    if (x < 0 || y < 0 || x >= picture.GetWidth() || y >= picture.GetHeight()) return false;
    if (picture.GetMaskValue(x, y) == 0) return false;
    return picture.GetPixelColor24(x, y, color, bits);
}

// Skips the mask test of Neighbour, so a masked-out centre still yields its own colour.
uint32_t CenterOrZero(CDibImage& picture, uint8_t* bits, int x, int y) {
    uint32_t c = 0;
    return picture.GetPixelColor24(x, y, c, bits) ? c : 0;
}

// Weighted sum over an n x n window; byCount: divide by the neighbours taken, else by weights.
template <int N>
uint32_t Convolve(const int32_t (&w)[N][N], int32_t offset, bool byCount, CDibImage& picture, uint8_t* bits, int x,
                  int y) {
    // 64-bit sums, so large weights cannot overflow while the window is added up.
    int64_t sr = 0, sg = 0, sb = 0, div = 0;
    constexpr int half = N / 2;
    for (int i = -half; i <= half; ++i) {
        for (int j = -half; j <= half; ++j) {
            uint32_t c;
            if (!Neighbour(picture, bits, x + i, y + j, c)) continue;
            // The first index is the column offset, so a kernel written out row by row appears
            // transposed here.
            int32_t k = w[i + half][j + half];
            sr += int64_t(k) * RedOf(c);
            sg += int64_t(k) * GreenOf(c);
            sb += int64_t(k) * BlueOf(c);
            // With nine weights of 2 over a flat value of 50 the sum is 900: by count it gives 900
            // / 9 = 100, by weights 900 / 18 = 50.
            div += byCount ? 1 : k;
        }
    }
    // Reached when no neighbour counted or the weights taken cancel out; the centre is returned
    // without the offset.
    if (div == 0) return CenterOrZero(picture, bits, x, y);
    return Pack(int(sr / div) + offset, int(sg / div) + offset, int(sb / div) + offset);
}

// With this start a 5 x 5 or 7 x 7 filter returns the pixel unchanged until its weights are
// edited.
template <int N>
void Identity(int32_t (&w)[N][N]) {
    for (auto& col : w)
        for (int32_t& v : col) v = 0;
    w[N / 2][N / 2] = 1;
}

}  // namespace

CConvolve3x3Filter::CConvolve3x3Filter() { Identity(weights); }
CConvolve5x5Filter::CConvolve5x5Filter() { Identity(weights); }
CConvolve7x7Filter::CConvolve7x7Filter() { Identity(weights); }

uint32_t CConvolve3x3Filter::Apply(CDibImage& p, uint8_t* bits, int x, int y) {
    return Convolve(weights, offset, true, p, bits, x, y);
}
uint32_t CConvolve5x5Filter::Apply(CDibImage& p, uint8_t* bits, int x, int y) {
    return Convolve(weights, offset, false, p, bits, x, y);
}
uint32_t CConvolve7x7Filter::Apply(CDibImage& p, uint8_t* bits, int x, int y) {
    return Convolve(weights, offset, false, p, bits, x, y);
}

// Picks a whole existing colour by brightness sum, so no new colour arises. The window is
// collected in a member, so one filter object must not serve two threads at once.
uint32_t CMedian3x3Filter::Apply(CDibImage& p, uint8_t* bits, int x, int y) {
    int n = 0;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
            uint32_t c;
            if (Neighbour(p, bits, x + i, y + j, c)) scratch[n++] = int32_t(c);
        }
    if (n == 0) return 0;
    auto sum = [](int32_t c) { return RedOf(uint32_t(c)) + GreenOf(uint32_t(c)) + BlueOf(uint32_t(c)); };
    std::sort(scratch, scratch + n, [&](int32_t a, int32_t b) { return sum(a) < sum(b); });
    // The upper median when n is even: 9 neighbours give index 4, the 4 at a corner give index 2,
    // the third darkest.
    return uint32_t(scratch[n / 2]);
}

uint32_t CMean3x3Filter::Apply(CDibImage& p, uint8_t* bits, int x, int y) {
    int r = 0, g = 0, b = 0, n = 0;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
            uint32_t c;
            if (!Neighbour(p, bits, x + i, y + j, c)) continue;
            r += RedOf(c), g += GreenOf(c), b += BlueOf(c), ++n;
        }
    if (n == 0) return CenterOrZero(p, bits, x, y);
    return Pack(r / n, g / n, b / n);
}

bool CDibImage::ApplyFilter(CKernelFilter& filter) {
    if (dib.IsNull()) return false;
    CDibImage copy(settings_);
    if (!CopyRect(copy)) return false;
    uint8_t* copyBits = copy.GetBits();
    uint8_t* bits = GetBits();
    // Both buffers are checked before the first write, so a failure leaves the picture unchanged.
    if (!copyBits || !bits) {
        NotifyMemoryTooLow();
        return false;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t c;
            if (copy.GetPixelColor24(x, y, c, copyBits))
                SetPixelColor24(x, y, filter.Apply(copy, copyBits, x, y), bits);
        }
    return true;
}

bool CDibImage::Blur() {
    // The 3 x 3 kernel 1 4 1 / 4 -4 4 / 1 4 1 of a 7 x 7 filter, walked over pixel rows.
    return BlurRows(*this);
}

}  // namespace img
