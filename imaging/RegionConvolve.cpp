/*
 * Weighs each source pixel's neighbourhood with a square integer kernel and writes the scaled sums
 * to a second region, for the pixel bytes first and then for the mask plane. Both public functions
 * check their arguments, collect one pointer per row through the cursors and hand the two pointer
 * lists to one shared routine, which treats a mask as a picture of one byte a pixel. The row lists
 * let that routine reach the rows above and below without knowing how they are stored. Source and
 * destination must stay separate, because later rows still read the unfiltered values of earlier
 * ones.
 */
#include "imaging/RegionConvolve.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace img {

namespace {

bool Acceptable(const PixelRegion& source, const PixelRegion& destination, std::span<const int32_t> kernel, int size,
                int divisor) {
    if (!CheckPixelRegion(source) || !CheckPixelRegion(destination)) return false;
    if (divisor == 0 || size < 1 || kernel.size() < size_t(size) * size_t(size)) return false;
    // ConvolvePlanes keeps four running sums, one per pixel byte, so a deeper pixel would write
    // past them.
    if (source.bytes > 4 || source.bytes != destination.bytes) return false;
    return destination.w >= source.w && destination.h >= source.h;
}

// Convolves planes given as row pointers (`bytes` bytes a pixel).
void ConvolvePlanes(const std::vector<const uint8_t*>& in, const std::vector<uint8_t*>& out, int w, int h, int bytes,
                    std::span<const int32_t> kernel, int size, int divisor, ConvolveMode mode) {
    // Size 3 gives a margin of 1. An even size 4 gives 2, and its window runs from x - 2 to x + 1.
    const int margin = size / 2;
    const size_t rowBytes = size_t(w) * size_t(bytes);
    const int offset = mode == ConvolveMode::Offset ? 128 : 0;
    for (int y = 0; y < h; ++y) {
        const bool marginRow = y < margin || y >= h - margin;
        if (marginRow) {
            std::memcpy(out[size_t(y)], in[size_t(y)], rowBytes);
            continue;
        }
        uint8_t* d = out[size_t(y)];
        const uint8_t* s = in[size_t(y)];
        std::memcpy(d, s, size_t(margin) * size_t(bytes));
        // With w equal to size - 1 the two side copies may overlap, which is harmless as both take
        // the same source bytes.
        const size_t tail = size_t(w - margin) * size_t(bytes);
        std::memcpy(d + tail, s + tail, size_t(margin) * size_t(bytes));
        for (int x = margin; x < w - margin; ++x) {
            int64_t sums[4] = {0, 0, 0, 0};
            for (int i = 0; i < size; ++i) {
                const uint8_t* row = in[size_t(y - margin + i)] + size_t(x - margin) * size_t(bytes);
                const int32_t* k = kernel.data() + size_t(i) * size_t(size);
                for (int j = 0; j < size; ++j)
                    for (int b = 0; b < bytes; ++b) sums[b] += int64_t(k[j]) * row[size_t(j) * size_t(bytes) + b];
            }
            for (int b = 0; b < bytes; ++b) {
                // The order matters: divide, add the offset, negate, clamp. A sum of -300 with
                // divisor 2 gives -150, stored as 0 in Normal and 150 in Absolute; Offset makes it
                // -22, stored as 0.
                int64_t v = sums[b] / divisor + offset;
                if (mode == ConvolveMode::Absolute && v < 0) v = -v;
                d[size_t(x) * size_t(bytes) + size_t(b)] = uint8_t(std::clamp<int64_t>(v, 0, 255));
            }
        }
    }
}

}  // namespace

bool ConvolvePixelRegion(const PixelRegion& source, PixelRegion& destination, std::span<const int32_t> kernel, int size,
                         int divisor, ConvolveMode mode) {
    if (!Acceptable(source, destination, kernel, size, divisor)) return false;
    // Past this test w and h are at least the margin, so the unsigned tail size in ConvolvePlanes
    // cannot wrap.
    if (source.w < size - 1 || source.h < size - 1) return true;
    std::vector<const uint8_t*> in(size_t(source.h));
    std::vector<uint8_t*> out(size_t(source.h));
    PixelRowCursor s = FirstPixelRow(source), d = FirstPixelRow(destination);
    for (int y = 0; y < source.h; ++y, s.Next(), d.Next()) in[size_t(y)] = s.pixels, out[size_t(y)] = d.pixels;
    ConvolvePlanes(in, out, source.w, source.h, source.bytes, kernel, size, divisor, mode);
    return ConvolvePixelRegionMask(source, destination, kernel, size, divisor, mode);
}

bool ConvolvePixelRegionMask(const PixelRegion& source, PixelRegion& destination, std::span<const int32_t> kernel,
                             int size, int divisor, ConvolveMode mode) {
    if (!Acceptable(source, destination, kernel, size, divisor)) return false;
    if (source.w < size - 1 || source.h < size - 1) return true;
    if (!PixelRegionHasMask(source) || !PixelRegionHasMask(destination)) return true;
    std::vector<const uint8_t*> in(size_t(source.h));
    std::vector<uint8_t*> out(size_t(source.h));
    PixelRowCursor s = FirstPixelRow(source), d = FirstPixelRow(destination);
    for (int y = 0; y < source.h; ++y, s.Next(), d.Next()) in[size_t(y)] = s.mask, out[size_t(y)] = d.mask;
    ConvolvePlanes(in, out, source.w, source.h, 1, kernel, size, divisor, mode);
    return true;
}

}  // namespace img
