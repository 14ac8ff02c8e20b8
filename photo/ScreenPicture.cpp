#include "photo/ScreenPicture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "imaging/DibImage.h"
#include "imaging/PackedDib.h"

namespace photo {

namespace {

// The first source index of each of `out` blocks over `in` items, and one past the last; every
// block holds at least one item when out <= in.
std::vector<int> BlockStarts(int in, int out) {
    std::vector<int> starts(size_t(out) + 1);
    for (int i = 0; i <= out; ++i) starts[size_t(i)] = int(int64_t(i) * in / out);
    return starts;
}

}  // namespace

bool ReduceToScreen(const img::CDibImage& picture, int width, int height, ScreenPixels& out) {
    const img::PackedDib& dib = picture.GetDibHandle();
    if (dib.IsNull() || picture.HasMask()) return false;
    const uint8_t* p = dib.Data();
    if (img::GetDibBitCount(p) != 24 || img::GetDibCompression(p) != 0) return false;
    const int w = img::GetDibWidth(p);
    const int rawH = img::GetDibHeight(p);
    const bool topDown = rawH < 0;
    const int h = topDown ? -rawH : rawH;
    if (w < 1 || h < 1 || width < 1 || height < 1 || width > w || height > h) return false;
    const uint8_t* bits = img::LocateDibPixels(p);
    const size_t stride = size_t(img::DibStride(w, 24));
    if (size_t(bits - p) + stride * size_t(h) > dib.Size()) return false;
    // The sums of one block stay inside 32 bits.
    if (uint64_t(w / width + 1) * uint64_t(h / height + 1) * 255 > UINT32_MAX) return false;

    const std::vector<int> xs = BlockStarts(w, width), ys = BlockStarts(h, height);
    auto* rgb = static_cast<uint8_t*>(std::malloc(size_t(width) * size_t(height) * 3));
    if (!rgb) return false;
    std::vector<uint32_t> sums(size_t(width) * 3);
    for (int oy = 0; oy < height; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int sy = ys[size_t(oy)]; sy < ys[size_t(oy) + 1]; ++sy) {
            const uint8_t* row = bits + size_t(topDown ? sy : h - 1 - sy) * stride;
            uint32_t* s = sums.data();
            for (int ox = 0; ox < width; ++ox, s += 3) {
                const uint8_t* px = row + size_t(xs[size_t(ox)]) * 3;
                const uint8_t* end = row + size_t(xs[size_t(ox) + 1]) * 3;
                uint32_t b = 0, g = 0, r = 0;
                for (; px < end; px += 3) {
                    b += px[0];
                    g += px[1];
                    r += px[2];
                }
                s[0] += b;
                s[1] += g;
                s[2] += r;
            }
        }
        const uint32_t rows = uint32_t(ys[size_t(oy) + 1] - ys[size_t(oy)]);
        uint8_t* o = rgb + size_t(oy) * size_t(width) * 3;
        const uint32_t* s = sums.data();
        for (int ox = 0; ox < width; ++ox, s += 3, o += 3) {
            const uint32_t n = rows * uint32_t(xs[size_t(ox) + 1] - xs[size_t(ox)]);
            o[0] = uint8_t((s[2] + n / 2) / n);  // DIB pixels are blue, green, red
            o[1] = uint8_t((s[1] + n / 2) / n);
            o[2] = uint8_t((s[0] + n / 2) / n);
        }
    }
    out.width = width;
    out.height = height;
    out.rgb.reset(rgb);
    return true;
}

}  // namespace photo
