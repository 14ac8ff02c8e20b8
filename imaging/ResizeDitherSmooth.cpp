/*
 * Resizes, dithers, smooths, colours and crops CDibImage pictures, and scales point sets.
 * Functions that produce a picture check their input and the size limits, fill a separate result
 * and hand it over at the end, so a failure gives an empty result. The nearest resizes share one
 * coordinate calculation and differ in how they move a pixel. The smoothing functions write into
 * the picture they are given: SmoothBitmapInMask enlarges it, runs SmoothDibSection3x3 on the
 * enlarged copy and takes the pixels back.
 */
#include "imaging/ResizeDitherSmooth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/Darkroom.h"
#include "imaging/EffectFrame.h"

namespace img {

namespace {

// Source coordinates of the destination columns (or rows): the nearest integer to S i / D, halves
// up, the product formed in 64 bits. -1 marks a coordinate outside the picture.
std::vector<int32_t> NearestCoordinates(int destination, int source, int extent) {
    // The range test uses the real picture size, which may differ from the source size that sets
    // the scale: 5 columns over a source of 10 in a picture 4 wide give 0, 2, -1, -1, -1. It is
    // made on the double, before the conversion to int32_t could overflow.
    std::vector<int32_t> out(static_cast<size_t>(destination));
    for (int i = 0; i < destination; ++i) {
        const double v = std::floor(double(int64_t(source) * i) / destination + 0.5);
        out[size_t(i)] = v >= 0 && v < extent ? int32_t(v) : -1;
    }
    return out;
}

// Calls write only for coordinates inside the picture, so the callbacks need no range test of
// their own. They get the start of the output row, the target position and the source position.
template <class Write>
PackedDib ResizeNearestInto(CDibImage& image, CDibImage& result, int W, int H, int Ws, int Hs, Write write) {
    const std::vector<int32_t> sx = NearestCoordinates(W, Ws, image.width);
    const std::vector<int32_t> sy = NearestCoordinates(H, Hs, image.height);
    for (int j = 0; j < H; ++j) {
        if (sy[size_t(j)] < 0) continue;
        uint8_t* to = result.GetPixelAddress(0, j);
        for (int i = 0; i < W; ++i)
            if (sx[size_t(i)] >= 0) write(to, i, j, sx[size_t(i)], sy[size_t(j)]);
    }
    return result.Detach();
}

// Whole-byte pixels of `Bytes` each: the source row is found once per output row, and the columns
// read through their precomputed byte offsets.
template <size_t Bytes>
PackedDib ResizeNearestBytes(CDibImage& image, CDibImage& result, int W, int H, int Ws, int Hs) {
    // Fixing the pixel size at compile time gives the copy in the inner loop a constant length.
    const std::vector<int32_t> sx = NearestCoordinates(W, Ws, image.width);
    const std::vector<int32_t> sy = NearestCoordinates(H, Hs, image.height);
    // Destination columns with a source column, and where that source pixel starts in its row.
    std::vector<size_t> columns, offsets;
    columns.reserve(size_t(W));
    offsets.reserve(size_t(W));
    // Columns without a source are dropped here once, which spares the inner loop a test per
    // pixel.
    for (int i = 0; i < W; ++i)
        if (sx[size_t(i)] >= 0) {
            columns.push_back(size_t(i) * Bytes);
            offsets.push_back(size_t(sx[size_t(i)]) * Bytes);
        }
    const size_t n = columns.size();
    for (int j = 0; j < H; ++j) {
        if (sy[size_t(j)] < 0) continue;
        uint8_t* to = result.GetPixelAddress(0, j);
        const uint8_t* from = image.GetPixelAddress(0, sy[size_t(j)]);
        for (size_t k = 0; k < n; ++k) std::memcpy(to + columns[k], from + offsets[k], Bytes);
    }
    return result.Detach();
}

// Has to come before the coordinate tables are built: they are sized by the target, and a negative
// size would turn into a huge one. The source size passed to the resizes is not checked here, as
// NearestCoordinates marks whatever falls outside.
bool ResizeAllowed(CDibImage& image, int W, int H) {
    return image.GetBits() != nullptr && image.width > 0 && image.height > 0 && DecodeLimits{}.Allows(W, H);
}

}  // namespace

PackedDib ResizeNearest(CDibImage& image, int W, int H, int Ws, int Hs) {
    if (!ResizeAllowed(image, W, H)) return {};
    CDibImage result(image.Settings());
    if (!result.Create(W, H, image.bitCount, image.GetPalette())) return {};
    if (image.bitCount >= 8) {
        switch (image.bitCount / 8) {
        case 1: return ResizeNearestBytes<1>(image, result, W, H, Ws, Hs);
        case 2: return ResizeNearestBytes<2>(image, result, W, H, Ws, Hs);
        case 3: return ResizeNearestBytes<3>(image, result, W, H, Ws, Hs);
        case 4: return ResizeNearestBytes<4>(image, result, W, H, Ws, Hs);
        // Any other whole-byte depth takes its pixel size at run time.
        default: {
            const size_t bytes = size_t(image.bitCount / 8);
            return ResizeNearestInto(image, result, W, H, Ws, Hs, [&](uint8_t* to, int i, int, int x, int y) {
                std::memcpy(to + size_t(i) * bytes, image.GetPixelAddress(x, y), bytes);
            });
        }
        }
    }
    // Below 8 bits several pixels share a byte, so they are moved one by one as values instead of
    // as bytes.
    return ResizeNearestInto(image, result, W, H, Ws, Hs, [&](uint8_t*, int i, int j, int x, int y) {
        uint32_t v = 0;
        if (image.GetPixel(x, y, v)) result.SetPixel(i, j, v);
    });
}

// No brightness is worked out and no palette looked up: index 7 comes out as grey 7 whatever its
// colour.
PackedDib ResizeNearestToGray(CDibImage& image, int W, int H, int Ws, int Hs) {
    if (!ResizeAllowed(image, W, H)) return {};
    CDibImage result(image.Settings());
    if (!result.CreateGray(W, H)) return {};
    return ResizeNearestInto(image, result, W, H, Ws, Hs, [&](uint8_t* to, int i, int, int x, int y) {
        uint32_t v = 0;
        if (image.GetPixel(x, y, v)) to[i] = uint8_t(v);
    });
}

// The 64 thresholds are the multiples of 4 from 0 to 252, each used once. A flat grey of 126
// exceeds 32 of them and gives an even half of white pixels; 0 exceeds none, and 255 exceeds them
// all.
const uint8_t kOrderedDither8x8[8][8] = {
    {0, 192, 48, 240, 12, 204, 60, 252},  {128, 64, 176, 112, 140, 76, 188, 124},
    {32, 224, 16, 208, 44, 236, 28, 220}, {160, 96, 144, 80, 172, 108, 156, 92},
    {8, 200, 56, 248, 4, 196, 52, 244},   {136, 72, 184, 120, 132, 68, 180, 116},
    {40, 232, 24, 216, 36, 228, 20, 212}, {168, 104, 152, 88, 164, 100, 148, 84},
};

// Runs in a fixed order: copy, widen to 24 bits, turn grey, stretch the contrast, compare with the
// thresholds, then attach the result. The stretch has to precede the comparison, since it decides
// which pixels pass.
bool DitherToBlackAndWhite(CDibImage& image, int bitCount) {
    if (!(bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24)) return false;
    if (image.GetBits() == nullptr || image.width <= 0 || image.height <= 0) return false;
    // The grey and contrast steps work on a copy: the picture changes only at the end.
    CDibImage grey(image.Settings());
    if (!fx::AllocationAllowed()) return false;
    grey.CopyFrom(image);
    // CopyFrom's outcome is read from the copy itself, which has no DIB if it failed.
    if (grey.dib.IsNull() || (grey.bitCount != 24 && !grey.ConvertToTrueColor())) return false;
    // The grey of ConvertToGrey, in place: the copy is ours already.
    for (int y = 0; y < grey.height; ++y) {
        // The sum is complete before any of the three bytes is overwritten. The fraction is
        // dropped: red 100, green 50, blue 10 give 30 + 29.5 + 1.1 = 60.6, stored as 60.
        uint8_t* p = fx::Row(grey, y);
        for (int x = 0; x < grey.width; ++x, p += 3)
            p[0] = p[1] = p[2] = uint8_t(0.3 * p[2] + 0.59 * p[1] + 0.11 * p[0]);
    }
    AutoContrast(grey);  // a picture of one brightness stays as it is
    // Black must stay first and white second, because the comparison result 0 or 1 is stored
    // directly as the palette index.
    const Palette blackWhite({PaletteEntry{0, 0, 0, 0}, PaletteEntry{255, 255, 255, 0}});
    CDibImage result(image.Settings());
    if (!fx::AllocationAllowed() || !result.Create(image.width, image.height, bitCount, &blackWhite)) return false;
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* p = fx::Row(grey, y);
        const uint8_t* thresholds = kOrderedDither8x8[y & 7];
        uint8_t* out = result.GetPixelAddress(0, y);
        // The 1-bit and 4-bit cases OR pixels into their bytes, so the row has to start at zero.
        std::memset(out, 0, size_t(result.stride));
        // Indexes 0 (black) and 1 (white) packed at the depth, or the bytes themselves.
        for (int x = 0; x < image.width; ++x, p += 3) {
            const int white = fx::Luma(p) > thresholds[x & 7] ? 1 : 0;
            switch (bitCount) {
            case 1: out[x >> 3] = uint8_t(out[x >> 3] | (white << (7 - (x & 7)))); break;
            case 4: out[x >> 1] = uint8_t(out[x >> 1] | (white << ((x & 1) ? 0 : 4))); break;
            case 8: out[x] = uint8_t(white); break;
            default: std::memset(out + 3 * size_t(x), white ? 255 : 0, 3);
            }
        }
    }
    // The palette handle is taken before Detach gives up the result's DIB, so that Attach receives
    // both.
    PaletteHandle palette = result.palette;
    return image.Attach(result.Detach(), std::move(palette));
}

// Results go to side buffers and are written back at the end, as a pixel changed early would
// otherwise enter its neighbours' means. The same holds for the mask. A pixel whose own mask byte
// is 0 is smoothed too if a neighbour is marked, so each call can grow the mask by one pixel.
void SmoothDibSection3x3(CDibImage& section, uint8_t* mask) {
    const int W = section.width, H = section.height;
    if (section.GetBits() == nullptr || section.bitCount != 24 || W <= 2 || H <= 2) return;
    const int iw = W - 2, ih = H - 2;
    std::vector<uint8_t> pixels(size_t(iw) * size_t(ih) * 3);
    std::vector<uint8_t> smoothed(mask ? size_t(iw) * size_t(ih) : 0);
    for (int y = 1; y <= H - 2; ++y) {
        const uint8_t* rows[3] = {fx::Row(section, y - 1), fx::Row(section, y), fx::Row(section, y + 1)};
        for (int x = 1; x <= W - 2; ++x) {
            int n = 0, sum[3] = {0, 0, 0};
            for (int dy = 0; dy < 3; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (mask && mask[size_t(y - 1 + dy) * size_t(W) + size_t(x + dx)] == 0) continue;
                    const uint8_t* p = rows[dy] + 3 * size_t(x + dx);
                    ++n;
                    for (int c = 0; c < 3; ++c) sum[c] += p[c];
                }
            uint8_t* out = pixels.data() + (size_t(y - 1) * size_t(iw) + size_t(x - 1)) * 3;
            const uint8_t* centre = rows[1] + 3 * size_t(x);
            // Adding half the divisor rounds to nearest: a sum of 5 over 2 pixels gives (10 + 2) /
            // 4 = 3. Without a marked neighbour the pixel keeps its colour, which also avoids
            // dividing by 0.
            for (int c = 0; c < 3; ++c) out[c] = n == 0 ? centre[c] : uint8_t((2 * sum[c] + n) / (2 * n));
            if (mask) smoothed[size_t(y - 1) * size_t(iw) + size_t(x - 1)] = n != 0;
        }
    }
    for (int y = 1; y <= H - 2; ++y) {
        // Starts 3 bytes in, past column 0, and copies only the interior, so the outer frame stays
        // untouched.
        std::memcpy(fx::Row(section, y) + 3, pixels.data() + size_t(y - 1) * size_t(iw) * 3, size_t(iw) * 3);
        if (mask)
            for (int x = 1; x <= W - 2; ++x)
                if (smoothed[size_t(y - 1) * size_t(iw) + size_t(x - 1)]) mask[size_t(y) * size_t(W) + size_t(x)] = 255;
    }
}

bool SmoothBitmapInMask(CDibImage& bitmap, uint8_t* mask) {
    const int w = bitmap.width, h = bitmap.height;
    if (bitmap.GetBits() == nullptr || bitmap.bitCount != 24 || w <= 0 || h <= 0) return false;
    CDibImage doubled(bitmap.Settings());
    // The doubled size is tested in 64 bits first; only when it is allowed does Create work out 2
    // * w as an int.
    if (!DecodeLimits{}.Allows(int64_t(w) * 2, int64_t(h) * 2) || !fx::AllocationAllowed() ||
        !doubled.Create(2 * w, 2 * h, 24))
        return false;
    for (int y = 0; y < 2 * h; ++y) {
        const uint8_t* from = fx::Row(bitmap, y / 2);
        uint8_t* to = fx::Row(doubled, y);
        for (int x = 0; x < 2 * w; ++x) std::memcpy(to + 3 * size_t(x), from + 3 * size_t(x / 2), 3);
    }
    std::vector<uint8_t> doubledMask;
    if (mask) {
        doubledMask.resize(size_t(w) * size_t(h) * 4);
        for (int y = 0; y < 2 * h; ++y)
            for (int x = 0; x < 2 * w; ++x)
                doubledMask[size_t(y) * size_t(2 * w) + size_t(x)] = mask[size_t(y / 2) * size_t(w) + size_t(x / 2)];
    }
    // A picture 1 pixel wide or high doubles to 2, which this call leaves alone; the function
    // still returns true.
    SmoothDibSection3x3(doubled, mask ? doubledMask.data() : nullptr);
    if (mask)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Points to the 2 x 2 block of one mask byte. One sample of 255 among zeros gives
                // 63 and changes nothing, while two give 127, which is stored.
                const uint8_t* b = doubledMask.data() + size_t(2 * y) * size_t(2 * w) + size_t(2 * x);
                const int mean = (b[0] + b[1] + b[2 * w] + b[2 * w + 1]) / 4;
                if (mean > 64) mask[size_t(y) * size_t(w) + size_t(x)] = uint8_t(mean);
            }
    for (int y = 0; y < h; ++y) {
        // Takes the top left pixel of each block. Unmasked, its mean holds the pixel itself at
        // 4/9, the left and upper neighbours at 2/9 each and the upper left one at 1/9. Row 0 and
        // column 0 lie on the frame of the doubled picture and keep their colours.
        const uint8_t* from = fx::Row(doubled, 2 * y);
        uint8_t* to = fx::Row(bitmap, y);
        for (int x = 0; x < w; ++x) std::memcpy(to + 3 * size_t(x), from + 6 * size_t(x), 3);
    }
    return true;
}

std::unique_ptr<CDibImage> CreateImageFromCoverage(CDibImage& coverage, int first, int count, uint32_t colour) {
    if (coverage.GetBits() == nullptr || coverage.bitCount != 8 || coverage.height <= 0) return nullptr;
    // The sum is formed in 64 bits so that a large first and count cannot wrap around and pass.
    if (first < 0 || count <= 0 || int64_t(first) + count > coverage.width) return nullptr;
    auto out = std::make_unique<CDibImage>(coverage.Settings());
    if (!fx::AllocationAllowed() || !out->Create(count, coverage.height, 24)) return nullptr;
    const int col[3] = {BlueOf(colour), GreenOf(colour), RedOf(colour)};
    for (int y = 0; y < coverage.height; ++y) {
        const uint8_t* v = coverage.GetPixelAddress(first, y);
        uint8_t* p = fx::Row(*out, y);
        // With a component of 200 and v = 128 this gives 100 + 127 = 227. The two parts together
        // cannot exceed 255, so the byte does not overflow.
        for (int x = 0; x < count; ++x, p += 3)
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(col[c] * v[x] / 255 + (255 - v[x]));
    }
    return out;
}

std::unique_ptr<CDibImage> CropToMaskBounds(CDibImage& image, int border) {
    if (border < 0 || border > 255 || image.GetBits() == nullptr || !image.HasMask()) return nullptr;
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!image.GetMaskBounds(&left, &top, &right, &bottom)) return nullptr;
    right = std::min(right, image.width);
    bottom = std::min(bottom, image.height);
    // The box excludes right and bottom, so this means that there is nothing to cut off or add.
    if (left == 0 && top == 0 && right == image.width && bottom == image.height && border == 0) return nullptr;
    const int bw = right - left, bh = bottom - top;
    // A box from column 10 to 30 with border 5 gives a width of 30, and source column 10 lands in
    // column 5.
    const int W = bw + 2 * border, H = bh + 2 * border;
    auto out = std::make_unique<CDibImage>(image.Settings());
    if (!DecodeLimits{}.Allows(W, H) || !fx::AllocationAllowed() ||
        !out->Create(W, H, image.bitCount, image.IsIndexed() ? image.GetPalette() : nullptr))
        return nullptr;
    out->CreateMask(0);
    // CreateMask's success is read from the picture, as the copy below writes straight into the
    // mask.
    if (!out->HasMask()) return nullptr;
    // The new picture's pixels and mask start at 0: the border is transparent black already.
    for (int y = 0; y < bh; ++y) {
        if (image.bitCount >= 8) {
            const size_t bytes = size_t(image.bitCount / 8);
            std::memcpy(out->GetPixelAddress(border, border + y), image.GetPixelAddress(left, top + y),
                        bytes * size_t(bw));
        } else {
            // The source and target columns may start at different places within a byte, so whole
            // bytes cannot be copied.
            for (int x = 0; x < bw; ++x) {
                uint32_t v = 0;
                if (image.GetPixel(left + x, top + y, v)) out->SetPixel(border + x, border + y, v);
            }
        }
        // Mask rows are as long as their picture is wide, so the two sides use different row
        // lengths. Partial mask values are kept.
        std::memcpy(out->mask.get() + size_t(border + y) * size_t(W) + size_t(border),
                    image.mask.get() + size_t(top + y) * size_t(image.width) + size_t(left), size_t(bw));
    }
    return out;
}

// An out that is too short leaves it unwritten and returns 0. The bounds are complete before the
// first write, so out may be the same span as in.
int ScalePointsAboutCenter(std::span<const PointD> in, double f, std::span<PointD> out) {
    if (in.empty() || out.size() < in.size()) return 0;
    double minX = in[0].x, maxX = in[0].x, minY = in[0].y, maxY = in[0].y;
    for (const PointD& p : in) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    for (size_t i = 0; i < in.size(); ++i) {
        // Equals centre + f * (x - centre): for points from 2 to 6 and f = 0.5, 2 moves to 3 and 6
        // to 5. A factor of 0 puts all points on the centre, and a negative one mirrors them.
        out[i].x = f * (in[i].x - minX) + minX + (1 - f) * (maxX - minX) / 2;
        out[i].y = f * (in[i].y - minY) + minY + (1 - f) * (maxY - minY) / 2;
    }
    return int(in.size());
}

}  // namespace img
