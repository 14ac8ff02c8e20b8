/*
 * Shrinks a 24-bit picture to its screen size by averaging, into a new buffer, into part of an
 * existing one or into another picture. Each of the three entry points has the source checked and
 * described as SourceRows, tests the sizes, then hands ReduceBlocks a function that finds an
 * output row. Every refusal comes before the first output pixel is written, so a false return
 * leaves the caller's data as it was.
 */
#include "photo/ScreenPicture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "imaging/DibImage.h"
#include "imaging/PackedDib.h"
#include "photo/DirtyRects.h"

namespace photo {

namespace {

// The rows of a 24-bit uncompressed picture without a mask, or null for any other.
struct SourceRows {
    const uint8_t* bits = nullptr;
    size_t stride = 0;
    int w = 0, h = 0;
    bool topDown = false;
    // Row y counts from the top: in a bottom-up picture of 100 rows, row 0 is the stored row 99.
    const uint8_t* Row(int y) const { return bits + size_t(topDown ? y : h - 1 - y) * stride; }
};

bool ReadableSource(const img::CDibImage& picture, SourceRows& s) {
    const img::PackedDib& dib = picture.GetDibHandle();
    if (dib.IsNull() || picture.HasMask()) return false;
    const uint8_t* p = dib.Data();
    if (img::GetDibBitCount(p) != 24 || img::GetDibCompression(p) != 0) return false;
    s.w = img::GetDibWidth(p);
    const int rawH = img::GetDibHeight(p);
    s.topDown = rawH < 0;
    s.h = s.topDown ? -rawH : rawH;
    if (s.w < 1 || s.h < 1) return false;
    s.bits = img::LocateDibPixels(p);
    s.stride = size_t(img::DibStride(s.w, 24));
    // The last row must end inside the handle's data, since ReduceBlocks reads the rows without
    // further checks.
    return size_t(s.bits - p) + s.stride * size_t(s.h) <= dib.Size();
}

// Reducing 6000 x 4000 to 1500 x 1000 gives 5 * 5 * 255 = 6375 and passes; reducing it to 1 x 1
// gives 6001 * 4001 * 255, above UINT32_MAX, and is refused.
bool SizesFit(const SourceRows& s, int width, int height) {
    // Only reductions pass: with no more blocks than source pixels each way, every block can hold
    // a pixel and ReduceBlocks has a divisor.
    if (width < 1 || height < 1 || width > s.w || height > s.h) return false;
    // The sums of one block stay inside 32 bits.
    return uint64_t(s.w / width + 1) * uint64_t(s.h / height + 1) * 255 <= UINT32_MAX;
}

// Averages the blocks of `blocks` (inside width x height) into rows found by `outRow`, each pixel
// written red, green, blue (`rgbOrder`) or as the picture's blue, green, red.
template <typename OutRow>
void ReduceBlocks(const SourceRows& s, int width, int height, const img::Rect& blocks, bool rgbOrder, OutRow outRow) {
    const int bw = blocks.Width();
    // One entry more than there are blocks: xs[i] and xs[i + 1] bound block i, worked out once for
    // all the rows.
    std::vector<int> xs(size_t(bw) + 1);
    for (int i = 0; i <= bw; ++i) xs[size_t(i)] = BlockStart(blocks.left + i, s.w, width);
    std::vector<uint32_t> sums(size_t(bw) * 3);
    for (int oy = blocks.top; oy < blocks.bottom; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        const int y0 = BlockStart(oy, s.h, height), y1 = BlockStart(oy + 1, s.h, height);
        for (int sy = y0; sy < y1; ++sy) {
            const uint8_t* row = s.Row(sy);
            uint32_t* sum = sums.data();
            for (int ox = 0; ox < bw; ++ox, sum += 3) {
                const uint8_t* px = row + size_t(xs[size_t(ox)]) * 3;
                const uint8_t* end = row + size_t(xs[size_t(ox) + 1]) * 3;
                uint32_t b = 0, g = 0, r = 0;
                for (; px < end; px += 3) {
                    b += px[0];
                    g += px[1];
                    r += px[2];
                }
                sum[0] += b;
                sum[1] += g;
                sum[2] += r;
            }
        }
        const uint32_t rows = uint32_t(y1 - y0);
        uint8_t* o = outRow(oy) + size_t(blocks.left) * 3;
        const uint32_t* sum = sums.data();
        // The sums lie in blue, green, red order: for RGB output first is 2 and last is 0, so o[0]
        // takes red and o[2] blue.
        const int first = rgbOrder ? 2 : 0, last = 2 - first;
        for (int ox = 0; ox < bw; ++ox, sum += 3, o += 3) {
            const uint32_t n = rows * uint32_t(xs[size_t(ox) + 1] - xs[size_t(ox)]);
            // Half the divisor is added to round to nearest: a sum of 43 over 4 pixels gives 45 /
            // 4 = 11, where plain division gives 10.
            o[0] = uint8_t((sum[first] + n / 2) / n);
            o[1] = uint8_t((sum[1] + n / 2) / n);
            o[2] = uint8_t((sum[last] + n / 2) / n);
        }
    }
}

img::Rect ClipBlocks(const img::Rect& blocks, int width, int height) {
    return img::Rect{std::clamp(blocks.left, 0, width), std::clamp(blocks.top, 0, height),
                     std::clamp(blocks.right, 0, width), std::clamp(blocks.bottom, 0, height)};
}

}  // namespace

bool ReduceToScreen(const img::CDibImage& picture, int width, int height, ScreenPixels& out) {
    SourceRows s;
    if (!ReadableSource(picture, s) || !SizesFit(s, width, height)) return false;
    auto* rgb = static_cast<uint8_t*>(std::malloc(size_t(width) * size_t(height) * 3));
    if (!rgb) return false;
    const size_t rowBytes = size_t(width) * 3;
    ReduceBlocks(s, width, height, img::Rect{0, 0, width, height}, true,
                 [&](int y) { return rgb + size_t(y) * rowBytes; });
    out.width = width;
    out.height = height;
    // Replaces, and so frees, a block that `out` held from an earlier reduction.
    out.rgb.reset(rgb);
    return true;
}

bool ReduceBlocksToScreen(const img::CDibImage& picture, const img::Rect& blocks, uint8_t* rgb, int width, int height) {
    SourceRows s;
    if (!rgb || !ReadableSource(picture, s) || !SizesFit(s, width, height)) return false;
    const img::Rect b = ClipBlocks(blocks, width, height);
    if (b.IsEmpty()) return true;
    const size_t rowBytes = size_t(width) * 3;
    // The block bounds follow from the full width and height, not the clipped rectangle, so redone
    // pixels match those of a whole reduction.
    ReduceBlocks(s, width, height, b, true, [&](int y) { return rgb + size_t(y) * rowBytes; });
    return true;
}

bool ReduceIntoPicture(const img::CDibImage& picture, img::CDibImage& target) {
    SourceRows s;
    const int width = target.GetWidth(), height = target.GetHeight();
    if (!ReadableSource(picture, s) || !SizesFit(s, width, height) || target.GetBitsPerPixel() != 24 ||
        target.HasMask() || !target.GetBits())
        return false;
    ReduceBlocks(s, width, height, img::Rect{0, 0, width, height}, false,
                 [&](int y) { return target.GetPixelAddress(0, y); });
    return true;
}

}  // namespace photo
