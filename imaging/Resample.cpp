/*
 * Scales packed DIBs to a new size, either by copying the nearest source pixel or by weighting
 * several source pixels with a filter. ResizeDib picks the path from its flags. Both paths make
 * the same check first and start from an empty target that carries the source's colour table. The
 * nearest path turns target rows and columns into source indexes. The filtered path builds a
 * weight list per target column and row, resamples the columns into a byte buffer, then resamples
 * that buffer's rows into the target.
 */
#include "imaging/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/DibPalette.h"
#include "imaging/Palette.h"

namespace img {

// Zero gets the limit value 1, because the quotient would be 0 / 0 there. With this kPi the result
// at whole numbers is tiny but not 0, about 2e-7 at x = 1, so those weights stay in the sums.
// Another constant would shift the weights.
double Sinc(double x) {
    constexpr double kPi = 3.141592;  // the value the filters have always used
    if (x == 0) return 1.0;
    return std::sin(kPi * x) / (kPi * x);
}

// The weight falls in a straight line from 1 at the centre to 0 at distance 1, so x = -0.25 gives
// 0.75.
double TriangleFilter(double x) {
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

// A sinc faded out by a second sinc three times as wide. It is exactly 0 from distance 3 on, which
// has to agree with the support ResizeDibFiltered passes along with it.
double Lanczos3Filter(double x) {
    x = std::fabs(x);
    return x < 3.0 ? Sinc(x) * Sinc(x / 3.0) : 0.0;
}

// An empty target gives an empty map, and an empty source gives a map of zeros, so a caller with
// no source columns must not take those zeros for real positions.
std::vector<int> NearestSourceIndexes(int src, int dst) {
    std::vector<int> map(size_t(std::max(dst, 0)), 0);
    if (src <= 0 || dst <= 0) return map;
    if (dst > src) {
        // Rounding down keeps the last index inside the source: 2 to 5 gives 0, 0, 0, 1, 1, while
        // 4 * 2 / 5 = 1.6 rounded to nearest would be 2, past the end.
        for (int d = 0; d < dst; ++d) map[d] = int(int64_t(d) * src / dst);
        return map;
    }
    // The running error is kept in whole numbers, in units of 1 / (2 * dst). Index d comes out as
    // d * src / dst rounded to nearest, halves up: 5 to 3 gives 0, 2, 3, and equal sizes map each
    // index to itself.
    int64_t e = 2 * int64_t(src) - dst;
    int s = 0;
    for (int d = 0; d < dst; ++d) {
        map[d] = std::min(s, src - 1);
        // A loop, not a single test, because shrinking by more than two has to pass over several
        // source indexes per target.
        while (e >= 0) {
            ++s;
            e -= 2 * int64_t(dst);
        }
        e += 2 * int64_t(src);
    }
    return map;
}

// Both counts must be above 0, which the resampler's check ensures: the division and the clamp
// below rely on it. The same pixel can occur twice in a list after reflection, and its weights
// then simply add up.
std::vector<std::vector<Contributor>> BuildContributors(int srcN, int dstN, ResampleFilter filter, double support) {
    std::vector<std::vector<Contributor>> lists(static_cast<size_t>(dstN));
    double scale = double(dstN) / double(srcN);
    // When shrinking, the window grows so that no source pixel is passed over. From 8 to 2 with
    // support 1 the scale is 0.25 and the width 4, so target 1 is centred on 4 and looks at 0 to
    // 8.
    double width = scale >= 1.0 ? support : support / scale;
    for (int i = 0; i < dstN; ++i) {
        double centre = i / scale;
        int left = int(std::ceil(centre - width));
        int right = int(std::floor(centre + width));
        auto& list = lists[size_t(i)];
        list.reserve(size_t(std::max(right - left + 1, 0)));
        for (int j = left; j <= right; ++j) {
            // Dividing by 1 / scale makes up for the wider window, keeping the sum of the weights
            // near 1. In the 8 to 2 case the triangle gives the centre pixel 0.25 instead of 1.
            double w = scale >= 1.0 ? filter(centre - j) : filter((centre - j) / (1.0 / scale)) / (1.0 / scale);
            // The two ends reflect differently: -1 becomes 1, so pixel 0 is not repeated, while
            // srcN becomes srcN - 1, so the last pixel is.
            int n = j;
            if (n < 0)
                n = -n;
            else if (n >= srcN)
                n = 2 * srcN - n - 1;
            // A support wider than a tiny source can reflect outside it again.
            n = std::clamp(n, 0, srcN - 1);
            list.push_back({n, w});
        }
    }
    return lists;
}

namespace {

// The table is reached backwards from the pixels, as the bytes ending where FindDibPixels points.
// The smaller of the two sizes bounds the copy.
void CopyColorTable(uint8_t* target, const uint8_t* source) {
    size_t n = std::min<size_t>(GetDibPaletteSize(source), GetDibPaletteSize(target));
    std::memcpy(FindDibPixels(target) - GetDibPaletteSize(target), FindDibPixels(source) - GetDibPaletteSize(source),
                n);
}

// A blank target of the source's depth with the source's colour table.
PackedDib EmptyLike(const uint8_t* source, int width, int height) {
    PackedDib target = CreateEmptyDib(width, height, GetDibBitCount(source));
    if (!target.IsNull()) CopyColorTable(target.Data(), source);
    return target;
}

// Other compressions, such as run-length coding, are turned away because the resizers find a row
// by multiplying its number by a fixed stride.
bool Resizable(const PackedDib& dib, int width, int height) {
    if (dib.IsNull() || width <= 0 || height <= 0) return false;
    if (!ValidateDib(dib.Data(), dib.Size())) return false;
    uint32_t c = GetDibCompression(dib.Data());
    return c == BI_RGB || c == BI_BITFIELDS;
}

// 16-bit pixels (5-5-5, or the masks of a bit-field header) widened to a 24-bit DIB, so that the
// filtered resampler works on byte channels.
PackedDib Widen16To24(const PackedDib& dib) {
    const uint8_t* p = dib.Data();
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (GetDibCompression(p) == BI_BITFIELDS) {
        const uint8_t* m = p + kInfoHeaderSize;  // behind a 40-byte header, or inside a V4 header
        for (int i = 0; i < 3; ++i) masks[i] = LoadU32LE(m + 4 * i);
    }
    int w = GetDibWidth(p), h = GetDibHeight(p);
    PackedDib out = CreateEmptyDib(w, h, 24);
    if (out.IsNull()) return out;
    const uint8_t* src = LocateDibPixels(p);
    int64_t sstride = DibStride(w, 16);
    uint8_t* dst = FindDibPixels(out.Data());
    int64_t dstride = DibStride(w, 24);
    // Moves the masked field down to bit 0 and stretches its range to 0..255: with mask 0x03E0 a
    // field of 16 becomes 16 * 255 / 31 = 131. A zero mask must leave early, since counting its
    // trailing zeros is undefined and max would be 0.
    auto channel = [](uint32_t v, uint32_t mask) -> uint8_t {
        if (!mask) return 0;
        int shift = __builtin_ctz(mask);
        uint32_t max = mask >> shift;
        return uint8_t(((v & mask) >> shift) * 255 / max);
    };
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + y * sstride;
        uint8_t* d = dst + y * dstride;
        for (int x = 0; x < w; ++x) {
            uint32_t v = LoadU16LE(s + 2 * x);
            // The masks run red, green, blue but the bytes blue, green, red, hence the reversed
            // indexes.
            d[3 * x] = channel(v, masks[2]);
            d[3 * x + 1] = channel(v, masks[1]);
            d[3 * x + 2] = channel(v, masks[0]);
        }
    }
    return out;
}

}  // namespace

// The triangle bit matters only together with kResizeFiltered; alone it still ends in the nearest
// copy.
PackedDib ResizeDib(const PackedDib& dib, int width, int height, uint32_t flags) {
    if (flags & kResizeFiltered) return ResizeDibFiltered(dib, width, height, flags, flags & kResizeTriangle);
    return ResizeDibNearest(dib, width, height);
}

PackedDib ResizeDibFiltered(const PackedDib& dib, int width, int height, uint32_t, uint32_t triangle) {
    if (triangle) return ResampleDibFiltered(dib, TriangleFilter, 1.0, width, height);
    return ResampleDibFiltered(dib, Lanczos3Filter, 3.0, width, height);
}

PackedDib ResampleDibFiltered(const PackedDib& source, ResampleFilter filter, double support, int w, int h) {
    if (!Resizable(source, w, h)) return {};
    // A 16-bit source is widened and the call made once more on the copy, so the result has 24
    // bits per pixel.
    if (GetDibBitCount(source.Data()) == 16) {
        PackedDib wide = Widen16To24(source);
        if (wide.IsNull()) return wide;
        return ResampleDibFiltered(wide, filter, support, w, h);
    }
    const uint8_t* sp = source.Data();
    int bits = GetDibBitCount(sp);
    int W = GetDibWidth(sp), H = GetDibHeight(sp);
    PackedDib target = EmptyLike(sp, w, h);
    if (target.IsNull()) return target;

    // Colours of a palette picture: its own table. Pass results of 8 bits or less are mapped to
    // the nearest entry and carry that entry's colour on to the second pass.
    PaletteHandle pal;
    if (bits <= 8) {
        LogPalette block;
        pal = CreateDibPalette(source, &block, 0, 256, 0);
        if (!pal) return {};
    }
    // Returns the index for the second pass and writes the entry's colour for the first. The
    // components arrive by value, so out may be the very bytes they were read from.
    auto nearest = [&](uint8_t b, uint8_t g, uint8_t r, uint8_t out[3]) {
        int idx = pal->GetNearestIndex(r, g, b);
        const PaletteEntry& e = (*pal)[idx];
        out[0] = e.peBlue;
        out[1] = e.peGreen;
        out[2] = e.peRed;
        return idx;
    };
    auto hList = BuildContributors(W, w, filter, support);
    auto vList = BuildContributors(H, h, filter, support);

    // The horizontal taps of all target columns in one array, without those of weight zero (they
    // add nothing): tapStart[i] is column i's first. Offsets are channel indexes into a row of
    // doubles.
    struct Tap {
        size_t offset;
        double weight;
    };
    std::vector<Tap> taps;
    std::vector<size_t> tapStart;

    std::vector<uint8_t> mid;  // w x H pixels, blue, green, red, rows in stored order
    std::vector<uint8_t> unpacked;
    std::vector<double> rowValues;  // the source row's channels as doubles, blue, green, red
    std::vector<double> acc;
    try {
        mid.resize(size_t(w) * size_t(H) * 3);
        unpacked.resize(size_t(W) * 3);
        rowValues.resize(size_t(W) * 3);
        acc.resize(size_t(w) * 3);
        // One entry more than there are columns: the closing one marks the end of the last
        // column's taps, so column i always runs from tapStart[i] to tapStart[i + 1].
        tapStart.reserve(size_t(w) + 1);
        for (const auto& list : hList) {
            tapStart.push_back(taps.size());
            for (const Contributor& c : list)
                if (c.weight != 0.0) taps.push_back({size_t(c.pixel) * 3, c.weight});
        }
        tapStart.push_back(taps.size());
    } catch (const std::bad_alloc&) {
        return {};
    }
    const uint8_t* srcBits = LocateDibPixels(sp);
    int64_t sstride = DibStride(W, bits);
    // The step between pixels in px: unpacked palette rows have 3 bytes. For 32-bit pixels the
    // fourth byte is stepped over here and not written in the second pass.
    int bpp = bits >= 24 ? bits / 8 : 3;
    for (int r = 0; r < H; ++r) {
        const uint8_t* row = srcBits + r * sstride;
        const uint8_t* px = row;
        if (bits <= 8) {
            for (int x = 0; x < W; ++x) {
                uint32_t v;
                GetRowPixelValue(x, v, row, bits);
                // An index beyond the table takes a default entry instead of reading past the end.
                PaletteEntry e = v < uint32_t(pal->GetEntryCount()) ? (*pal)[v] : PaletteEntry{};
                unpacked[3 * x] = e.peBlue;
                unpacked[3 * x + 1] = e.peGreen;
                unpacked[3 * x + 2] = e.peRed;
            }
            px = unpacked.data();
        }
        // Each source pixel counts for several target columns: converted once.
        for (int x = 0; x < W; ++x) {
            const uint8_t* q = px + size_t(x) * bpp;
            rowValues[3 * size_t(x)] = q[0];
            rowValues[3 * size_t(x) + 1] = q[1];
            rowValues[3 * size_t(x) + 2] = q[2];
        }
        const double* values = rowValues.data();
        uint8_t* out = mid.data() + size_t(r) * size_t(w) * 3;
        for (int i = 0; i < w; ++i) {
            double s0 = 0, s1 = 0, s2 = 0;
            for (size_t k = tapStart[size_t(i)], end = tapStart[size_t(i) + 1]; k < end; ++k) {
                const double* q = values + taps[k].offset;
                const double wgt = taps[k].weight;
                s0 += wgt * q[0];
                s1 += wgt * q[1];
                s2 += wgt * q[2];
            }
            uint8_t* o = out + 3 * size_t(i);
            // Lanczos weights can be negative, so a sum may leave 0..255, and converting such a
            // double to a byte would be undefined. The cast drops the fraction: 127.9 gives 127.
            o[0] = uint8_t(std::clamp(s0, 0.0, 255.0));
            o[1] = uint8_t(std::clamp(s1, 0.0, 255.0));
            o[2] = uint8_t(std::clamp(s2, 0.0, 255.0));
            if (bits <= 8) nearest(o[0], o[1], o[2], o);
        }
    }

    uint8_t* dstBits = FindDibPixels(target.Data());
    int64_t dstride = DibStride(w, bits);
    for (int t = 0; t < h; ++t) {
        // The sums belong to one target row and must start again from zero.
        std::fill(acc.begin(), acc.end(), 0.0);
        for (const Contributor& c : vList[size_t(t)]) {
            if (c.weight == 0.0) continue;  // adds nothing
            const uint8_t* q = mid.data() + size_t(c.pixel) * size_t(w) * 3;
            double wgt = c.weight;
            for (size_t k = 0; k < acc.size(); ++k) acc[k] += wgt * q[k];
        }
        uint8_t* row = dstBits + t * dstride;
        for (int i = 0; i < w; ++i) {
            uint8_t b = uint8_t(std::clamp(acc[3 * size_t(i)], 0.0, 255.0));
            uint8_t g = uint8_t(std::clamp(acc[3 * size_t(i) + 1], 0.0, 255.0));
            uint8_t r = uint8_t(std::clamp(acc[3 * size_t(i) + 2], 0.0, 255.0));
            // Pixel 0 sits in the highest bits of its byte. At 1 bit, pixel 10 goes to byte 1 with
            // 0x80 >> 2 = 0x20.
            if (bits <= 8) {
                uint8_t dummy[3];
                uint32_t idx = uint32_t(nearest(b, g, r, dummy));
                // OR-ed into the zero-filled row at the pixel's place
                if (bits == 8)
                    row[i] = uint8_t(idx);
                else if (bits == 4)
                    row[i / 2] |= uint8_t((i % 2 == 0) ? (idx << 4) : (idx & 0x0F));
                else if (idx & 1)
                    row[i / 8] |= uint8_t(0x80 >> (i % 8));
            } else {
                uint8_t* o = row + size_t(i) * size_t(bits / 8);
                o[0] = b;
                o[1] = g;
                o[2] = r;
            }
        }
    }
    return target;
}

PackedDib ResizeDibNearest(const PackedDib& source, int w, int h) {
    if (!Resizable(source, w, h)) return {};
    const uint8_t* sp = source.Data();
    int bits = GetDibBitCount(sp);
    int W = GetDibWidth(sp), H = GetDibHeight(sp);
    PackedDib target = EmptyLike(sp, w, h);
    if (target.IsNull()) return target;
    std::vector<int> rows = NearestSourceIndexes(H, h);
    const uint8_t* srcBits = LocateDibPixels(sp);
    uint8_t* dstBits = FindDibPixels(target.Data());
    int64_t sstride = DibStride(W, bits), dstride = DibStride(w, bits);
    // From 8 bits up a pixel is whole bytes and is copied unchanged, so 16-bit pictures keep their
    // depth here and palette indexes need no lookup.
    if (bits >= 8) {
        std::vector<int> cols = NearestSourceIndexes(W, w);
        size_t bpp = size_t(bits / 8);
        for (int d = 0; d < h; ++d) {
            const uint8_t* s = srcBits + rows[size_t(d)] * sstride;
            uint8_t* o = dstBits + d * dstride;
            if (bpp == 3) {
                for (int x = 0; x < w; ++x) {
                    const uint8_t* q = s + 3 * size_t(cols[size_t(x)]);
                    o[3 * x] = q[0];
                    o[3 * x + 1] = q[1];
                    o[3 * x + 2] = q[2];
                }
            } else {
                for (int x = 0; x < w; ++x) std::memcpy(o + bpp * x, s + bpp * size_t(cols[size_t(x)]), bpp);
            }
        }
        return target;
    }
    // Smaller pixels share bytes, so each row goes through StretchDibRow, which works out the
    // column map anew per call.
    for (int d = 0; d < h; ++d) StretchDibRow(target.Data(), sp, 0, w, 0, W, rows[size_t(d)], d);
    return target;
}

// The column ranges exclude their end and may run backwards: txFrom 3 with txTo -1 fills columns
// 3, 2, 1, 0, which mirrors the row. The row numbers are not checked here, so the caller must keep
// them inside both pictures.
void StretchDibRow(uint8_t* target, const uint8_t* source, int txFrom, int txTo, int sxFrom, int sxTo, int sourceRow,
                   int targetRow) {
    int dx = std::abs(txTo - txFrom), dy = std::abs(sxTo - sxFrom);
    int tstep = txTo - txFrom >= 1 ? 1 : -1, sstep = sxTo - sxFrom >= 1 ? 1 : -1;
    int tw = GetDibWidth(target), sw = GetDibWidth(source);
    int tbits = GetDibBitCount(target), sbits = GetDibBitCount(source);
    const uint8_t* srow = LocateDibPixels(source) + int64_t(sourceRow) * DibStride(sw, sbits);
    uint8_t* trow = LocateDibPixels(target) + int64_t(targetRow) * DibStride(tw, tbits);
    std::vector<int> map = NearestSourceIndexes(dy, dx);
    for (int k = 0; k < dx; ++k) {
        int tx = txFrom + k * tstep;
        if (tx >= tw || tx < 0) break;
        int sx = sxFrom + (dy ? map[size_t(k)] : 0) * sstep;
        // A source column outside the picture leaves its target pixel as it was.
        if (sx < 0 || sx >= sw) continue;
        if (sbits >= 16 && sbits == tbits) {
            size_t bpp = size_t(sbits / 8);
            std::memcpy(trow + bpp * tx, srow + bpp * sx, bpp);
            continue;
        }
        // The raw pixel value is carried over, so between palette pictures the index is kept and
        // no colours are matched.
        uint32_t v;
        if (GetRowPixelValue(sx, v, srow, sbits)) SetRowPixelValue(tx, v, trow, tbits);
    }
}

}  // namespace img
