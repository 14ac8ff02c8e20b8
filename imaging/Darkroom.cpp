#include "imaging/Darkroom.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/ProgressSink.h"
#include "imaging/DibImage.h"
#include "imaging/ImagingTexts.h"
#include "imaging/PackedDib.h"

namespace img {

namespace {

// Row y (from the top) of a picture's pixel block; the block must exist.
uint8_t* RowOf(uint8_t* bits, int stride, int height, int y) { return bits + size_t(height - 1 - y) * size_t(stride); }

struct Rows {
    uint8_t* bits = nullptr;
    int stride = 0, width = 0, height = 0;
    uint8_t* operator[](int y) const { return RowOf(bits, stride, height, y); }
};

// The pixel rows of a 24-bit picture; reports memory too low when the block cannot be had.
bool Lock24(CDibImage& image, Rows& rows) {
    rows.bits = image.GetBits();
    if (!rows.bits) {
        NotifyMemoryTooLow();
        return false;
    }
    rows.width = image.GetWidth();
    rows.height = image.GetHeight();
    rows.stride = int(DibStride(rows.width, 24));
    return true;
}

void StartProgress(orv::ProgressSink* progress, int rows) {
    if (progress) progress->SetRange(0, rows);
}
void RowDone(orv::ProgressSink* progress, int done) {
    if (progress) progress->SetPos(done);
}

inline uint8_t RoundClamp(double v) { return v < 0 ? 0 : v > 255 ? 255 : uint8_t(v + 0.5); }

// Applies `f(pixel)` to every 24-bit pixel, reporting progress per row. Other depths: nothing
// changes and the answer is true.
template <class F>
bool ForEachPixel24(CDibImage& image, orv::ProgressSink* progress, F f) {
    if (image.dib.IsNull()) {
        NotifyMemoryTooLow();
        return false;
    }
    if (image.GetBitsPerPixel() != 24) return true;
    Rows rows;
    if (!Lock24(image, rows)) return false;
    StartProgress(progress, rows.height);
    for (int y = 0; y < rows.height; ++y) {
        uint8_t* p = rows[y];
        for (int x = 0; x < rows.width; ++x, p += 3) f(p);
        RowDone(progress, y + 1);
    }
    return true;
}

// The wrapped coordinate of a tap just outside 0..n-1.
inline int Wrap(int v, int n) { return v < 0 ? v + n : v >= n ? v - n : v; }

}  // namespace

bool BlackAndWhite(CDibImage& image, orv::ProgressSink* progress) {
    return ForEachPixel24(image, progress, [](uint8_t* p) {
        const uint8_t grey = uint8_t(0.3 * p[2] + 0.59 * p[1] + 0.11 * p[0]);
        p[0] = p[1] = p[2] = grey;
    });
}

bool Negative(CDibImage& image, orv::ProgressSink* progress, bool greyOnly) {
    return ForEachPixel24(image, progress, [greyOnly](uint8_t* p) {
        if (greyOnly && !(p[0] == p[1] && p[1] == p[2])) return;
        p[0] = uint8_t(255 - p[0]);
        p[1] = uint8_t(255 - p[1]);
        p[2] = uint8_t(255 - p[2]);
    });
}

namespace {

inline int Brightness(int r, int g, int b) { return int(0.299 * r + 0.587 * g + 0.11400000001 * b); }

// Low and high ends of the histogram for a threshold; false when they meet.
bool FindRange(const uint32_t (&histogram)[256], uint64_t threshold, int& low, int& high) {
    uint64_t sum = 0;
    low = 255;
    for (int v = 0; v < 255; ++v) {
        sum += histogram[v];
        if (sum > threshold) {
            low = v;
            break;
        }
    }
    sum = 0;
    high = 0;
    for (int v = 255; v > 0; --v) {
        sum += histogram[v];
        if (sum > threshold) {
            high = v;
            break;
        }
    }
    return low != high;
}

}  // namespace

bool AutoContrast(CDibImage& image, orv::ProgressSink* progress) {
    if (image.dib.IsNull() || !image.GetBits()) {
        NotifyMemoryTooLow();
        return false;
    }
    const int bits = image.GetBitsPerPixel();
    const int w = image.GetWidth(), h = image.GetHeight();
    uint8_t* header = image.dib.Data();
    uint8_t* table = header + GetDibHeaderSize(header);
    const int colours = bits <= 8 ? std::min<int>(CountDibColors(header), 1 << bits) : 0;

    uint32_t histogram[256] = {};
    if (bits == 24) {
        Rows rows;
        if (!Lock24(image, rows)) return false;
        for (int y = 0; y < h; ++y) {
            const uint8_t* p = rows[y];
            for (int x = 0; x < w; ++x, p += 3) ++histogram[Brightness(p[2], p[1], p[0])];
        }
    } else if (bits == 1 || bits == 4 || bits == 8) {
        int brightness[256] = {};
        for (int i = 0; i < colours; ++i) brightness[i] = Brightness(table[4 * i + 2], table[4 * i + 1], table[4 * i]);
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = image.GetPixelAddress(0, y);
            if (!row) continue;
            for (int x = 0; x < w; ++x) {
                uint32_t index = 0;
                if (GetRowPixelValue(x, index, row, bits) && index < 256) ++histogram[brightness[index]];
            }
        }
    }
    int low = 0, high = 0;
    if (!FindRange(histogram, uint64_t(w) * uint64_t(h) / 100, low, high) && !FindRange(histogram, 0, low, high))
        return false;

    uint8_t map[256];
    for (int v = 0; v < 256; ++v)
        map[v] = v < low ? 0 : v > high ? 255 : uint8_t(unsigned(v - low) * 254u / unsigned(high - low));

    StartProgress(progress, h);
    if (bits <= 8) {
        for (int i = 0; i < colours; ++i)
            for (int c = 0; c < 3; ++c) table[4 * i + c] = map[table[4 * i + c]];
        image.DeletePalette();
        image.RebuildPalette();
        return true;
    }
    if (bits != 24) return true;
    Rows rows;
    if (!Lock24(image, rows)) return false;
    for (int y = 0; y < h; ++y) {
        uint8_t* p = rows[y];
        for (int x = 0; x < 3 * w; ++x) p[x] = map[p[x]];
        RowDone(progress, y + 1);
    }
    return true;
}

bool Convolve(CDibImage& image, int size, const double* weights, orv::ProgressSink* progress, ConvolveBorder border) {
    if (image.dib.IsNull() || image.GetBitsPerPixel() != 24 || size < 1 || !weights) return false;
    const int w = image.GetWidth(), h = image.GetHeight();
    if (w < size || h < size) return false;
    CDibImage copy(image, true);
    Rows src, dst;
    if (!Lock24(copy, src) || !Lock24(image, dst)) return false;
    const int half = size / 2;
    const bool writeMask = image.HasMask() && image.maskLimitsEffects == 0;
    const bool clamp = border == ConvolveBorder::Clamp;
    auto outside = [clamp](int v, int n) { return clamp ? std::clamp(v, 0, n - 1) : Wrap(v, n); };
    StartProgress(progress, h);
    for (int y = 0; y < h; ++y) {
        if (progress && progress->IsCancelled()) {
            // The copy is the picture as it was: it goes back.
            std::swap(image.dib, copy.dib);
            std::swap(image.mask, copy.mask);
            std::swap(image.maskSize, copy.maskSize);
            return false;
        }
        uint8_t* out = dst[y];
        for (int x = 0; x < w; ++x) {
            double sb = 0, sg = 0, sr = 0, sm = 0, sw = 0;
            const double* k = weights;
            const bool inside = x >= half && x < w - half && y >= half && y < h - half;
            for (int dy = -half; dy <= half; ++dy) {
                const int ty = inside ? y + dy : outside(y + dy, h);
                const uint8_t* row = src[ty];
                for (int dx = -half; dx <= half; ++dx, ++k) {
                    const int tx = inside ? x + dx : outside(x + dx, w);
                    const uint8_t* p = row + 3 * tx;
                    sb += *k * p[0];
                    sg += *k * p[1];
                    sr += *k * p[2];
                    if (writeMask) sm += *k * copy.GetMaskValue(tx, ty);
                    sw += *k;
                }
            }
            if (sw != 0) sb /= sw, sg /= sw, sr /= sw, sm /= sw;
            out[3 * x] = RoundClamp(sb);
            out[3 * x + 1] = RoundClamp(sg);
            out[3 * x + 2] = RoundClamp(sr);
            if (writeMask) image.SetMaskValue(x, y, RoundClamp(sm));
        }
        RowDone(progress, y + 1);
    }
    return true;
}

namespace {

// The vertical pass of one row: the sum over the taps in order, k[0] first, for each value.
void SumTaps(const double* k, const double* const* taps, int size, double* __restrict sums, size_t n) {
    if (size == 7) {
        const double k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3], k4 = k[4], k5 = k[5], k6 = k[6];
        const double *t0 = taps[0], *t1 = taps[1], *t2 = taps[2], *t3 = taps[3], *t4 = taps[4], *t5 = taps[5],
                     *t6 = taps[6];
        for (size_t j = 0; j < n; ++j) {
            double v = k0 * t0[j];
            v += k1 * t1[j];
            v += k2 * t2[j];
            v += k3 * t3[j];
            v += k4 * t4[j];
            v += k5 * t5[j];
            v += k6 * t6[j];
            sums[j] = v;
        }
        return;
    }
    for (size_t j = 0; j < n; ++j) {
        double v = k[0] * taps[0][j];
        for (int i = 1; i < size; ++i) v += k[i] * taps[i][j];
        sums[j] = v;
    }
}

// Convolution with the outer product of a 1-D kernel (sum 1), edges wrapping: one pass along the
// row into doubles, kept for `size` rows, then one down the column. Equals Convolve with the
// product's weights up to the rounding of the last bit. With `sharpen`, each value becomes
// 2 x value - blurred value instead (the unsharp combination at amount 1, threshold 0) and the
// mask stays: every source row is read before its own row is written, so one pass does both.
bool ConvolveSeparable(CDibImage& image, const std::vector<double>& k, orv::ProgressSink* progress,
                       bool sharpen = false) {
    const int size = int(k.size()), half = size / 2;
    const int w = image.GetWidth(), h = image.GetHeight();
    if (w < size || h < size) return false;
    Rows rows;
    if (!Lock24(image, rows)) return false;
    const bool withMask = !sharpen && image.HasMask() && image.maskLimitsEffects == 0;
    const int planes = withMask ? 4 : 3;
    const size_t rowLength = size_t(w) * size_t(planes);

    // Horizontal pass of source row r, read before that row is written.
    auto horizontal = [&](int r, double* out) {
        const uint8_t* p = rows[r];
        const uint8_t* m = withMask ? image.GetMaskPtr(0, r) : nullptr;
        for (int x = 0; x < w; ++x) {
            double s[4] = {0, 0, 0, 0};
            if (x >= half && x < w - half) {
                const uint8_t* q = p + 3 * (x - half);
                for (int i = 0; i < size; ++i, q += 3) {
                    s[0] += k[i] * q[0];
                    s[1] += k[i] * q[1];
                    s[2] += k[i] * q[2];
                }
                if (m)
                    for (int i = 0; i < size; ++i) s[3] += k[i] * m[x - half + i];
            } else {
                for (int i = 0; i < size; ++i) {
                    const int tx = Wrap(x - half + i, w);
                    s[0] += k[i] * p[3 * tx];
                    s[1] += k[i] * p[3 * tx + 1];
                    s[2] += k[i] * p[3 * tx + 2];
                    if (m) s[3] += k[i] * m[tx];
                }
            }
            std::copy(s, s + planes, out + size_t(x) * planes);
        }
    };

    // The rows the wrap reads at the far edges, taken before any row is written.
    std::vector<double> topRows(size_t(half) * rowLength), bottomRows(size_t(half) * rowLength);
    std::vector<double> ring(size_t(size) * rowLength);
    for (int i = 0; i < half; ++i) {
        horizontal(i, topRows.data() + size_t(i) * rowLength);
        horizontal(h - half + i, bottomRows.data() + size_t(i) * rowLength);
    }
    auto ringRow = [&](int r) { return ring.data() + size_t(r % size) * rowLength; };
    int computed = 0;  // rows [0, computed) have their horizontal pass in the ring
    std::vector<const double*> taps(static_cast<size_t>(size));
    std::vector<double> sums(rowLength);
    StartProgress(progress, h);
    for (int y = 0; y < h; ++y) {
        const int need = std::min(h, y + half + 1);
        for (; computed < need; ++computed) horizontal(computed, ringRow(computed));
        for (int i = 0; i < size; ++i) {
            const int r = y - half + i;
            taps[size_t(i)] = r < 0    ? bottomRows.data() + size_t(r + half) * rowLength
                              : r >= h ? topRows.data() + size_t(r - h) * rowLength
                                       : ringRow(r);
        }
        SumTaps(k.data(), taps.data(), size, sums.data(), rowLength);
        uint8_t* out = rows[y];
        if (sharpen) {
            for (size_t j = 0; j < rowLength; ++j) {
                const int v = 2 * int(out[j]) - int(RoundClamp(sums[j]));
                out[j] = uint8_t(std::clamp(v, 0, 255));
            }
            RowDone(progress, y + 1);
            continue;
        }
        uint8_t* m = withMask ? image.GetMaskPtr(0, y) : nullptr;
        for (int x = 0; x < w; ++x) {
            const double* s = sums.data() + size_t(x) * planes;
            out[3 * x] = RoundClamp(s[0]);
            out[3 * x + 1] = RoundClamp(s[1]);
            out[3 * x + 2] = RoundClamp(s[2]);
            if (m) m[x] = RoundClamp(s[3]);
        }
        RowDone(progress, y + 1);
    }
    return true;
}

// The 1-D factor of the Gaussian of size 2 ceil(radius - 0.5) + 1 (at least 3): exp(-(dx^2 +
// dy^2) / sigma^2) is the product of one factor per axis, and normalising each factor
// normalises the product. Empty when the size passes 255.
std::vector<double> GaussianKernel(double radius, double sigma) {
    int size = int(2 * std::ceil(radius - 0.5) + 1);
    if (size < 4) size = 3;
    if (size > 255) return {};
    std::vector<double> k(static_cast<size_t>(size));
    double sum = 0;
    for (int i = 0; i < size; ++i)
        sum += k[size_t(i)] = std::exp(-double((i - size / 2) * (i - size / 2)) / (sigma * sigma));
    for (double& v : k) v /= sum;
    return k;
}

}  // namespace

bool GaussianBlur(CDibImage& image, double radius, double sigma, orv::ProgressSink* progress) {
    if (image.dib.IsNull() || image.GetBitsPerPixel() != 24 || !(radius > 0) || !(sigma > 0)) return false;
    const std::vector<double> k = GaussianKernel(radius, sigma);
    if (k.empty()) return false;
    return ConvolveSeparable(image, k, progress);
}

bool CombineUnsharp(CDibImage& image, const char* parameters, int kind, CDibImage& blurred,
                    orv::ProgressSink* progress) {
    if (kind != kCombineUnsharp || image.dib.IsNull() || blurred.dib.IsNull()) return false;
    if (image.GetBitsPerPixel() != 24 || blurred.GetBitsPerPixel() != 24 || blurred.GetWidth() != image.GetWidth() ||
        blurred.GetHeight() != image.GetHeight())
        return false;
    double amount = 0.5, threshold = 0.05;
    if (parameters) {
        // "AMOUNTxTHRESHOLD" in the C locale; a part that does not read keeps its default.
        const char* end = parameters + std::strlen(parameters);
        double a = 0, t = 0;
        auto r = std::from_chars(parameters, end, a);
        if (r.ec == std::errc()) {
            amount = a;
            if (r.ptr < end && *r.ptr == 'x' && std::from_chars(r.ptr + 1, end, t).ec == std::errc()) threshold = t;
        }
    }
    threshold *= 255;
    Rows rows, blur;
    if (!Lock24(image, rows) || !Lock24(blurred, blur)) return false;
    StartProgress(progress, rows.height);
    for (int y = 0; y < rows.height; ++y) {
        uint8_t* p = rows[y];
        const uint8_t* b = blur[y];
        for (int i = 0; i < 3 * rows.width; ++i) {
            const double diff = double(p[i]) - double(b[i]);
            if (std::abs(2 * diff) < threshold) continue;
            p[i] = RoundClamp(p[i] + diff * amount);
        }
        RowDone(progress, y + 1);
    }
    return true;
}

bool SmartSharpen(CDibImage& image, double, double, double, double, orv::ProgressSink* progress) {
    if (image.dib.IsNull() || image.GetBitsPerPixel() != 24) return false;
    // GaussianBlur (radius 3, sigma 1) then CombineUnsharp "1.00x0.00", in one pass over the rows.
    return ConvolveSeparable(image, GaussianKernel(3.0, 1.0), progress, true);
}

bool ReduceNoise(CDibImage& image) {
    if (image.dib.IsNull() || image.GetWidth() == 0 || image.GetHeight() == 0) return false;
    if (image.GetBitsPerPixel() != 24) return false;
    const int w = image.GetWidth(), h = image.GetHeight();
    if (w < 5 || h < 5) return true;
    static constexpr int kWeights[5][5] = {
        {5, 8, 10, 8, 5}, {8, 20, 40, 20, 8}, {10, 40, 80, 40, 10}, {8, 20, 40, 20, 8}, {5, 8, 10, 8, 5}};
    Rows dst;
    if (!Lock24(image, dst)) return false;
    // Five source rows around the row filtered, copied before that row is written.
    const size_t rowBytes = size_t(w) * 3;
    std::vector<uint8_t> window(5 * rowBytes);
    auto slot = [&](int r) { return window.data() + size_t(r % 5) * rowBytes; };
    for (int r = 0; r < 4; ++r) std::memcpy(slot(r), dst[r], rowBytes);
    std::vector<uint8_t> result(rowBytes);
    // Rows 0-1 and h-2..h-1 keep their pixels like the edge columns: their windows would reach
    // outside the picture.
    for (int y = 2; y < h - 2; ++y) {
        std::memcpy(slot(y + 2), dst[y + 2], rowBytes);
        const uint8_t* rowsIn[5] = {slot(y - 2), slot(y - 1), slot(y), slot(y + 1), slot(y + 2)};
        uint8_t* out = dst[y];
        for (int x = 2; x < w - 2; ++x) {
            const uint8_t* c = rowsIn[2] + 3 * x;
            const int b0 = c[0], g0 = c[1], r0 = c[2];
            int sb = 0, sg = 0, sr = 0, ws = 0;
            for (int dy = 0; dy < 5; ++dy) {
                const uint8_t* q = rowsIn[dy] + 3 * (x - 2);
                for (int dx = 0; dx < 5; ++dx, q += 3) {
                    const int db = q[0] - b0, dg = q[1] - g0, dr = q[2] - r0;
                    const int m = (q[2] + r0) / 2;
                    // 256 x the distance (m + 512) dR^2 / 256 + 4 dG^2 + (767 - m) dB^2 / 256,
                    // exact in integers, against 256 x 2500.
                    if ((m + 512) * dr * dr + 1024 * dg * dg + (767 - m) * db * db >= 640000) continue;
                    const int k = kWeights[dy][dx];
                    sb += k * q[0];
                    sg += k * q[1];
                    sr += k * q[2];
                    ws += k;
                }
            }
            // (ws / 2 + sum - 1) / ws, truncated; in whole numbers (ws + 2 sum - 2) / (2 ws).
            out[3 * x] = uint8_t((ws + 2 * sb - 2) / (2 * ws));
            out[3 * x + 1] = uint8_t((ws + 2 * sg - 2) / (2 * ws));
            out[3 * x + 2] = uint8_t((ws + 2 * sr - 2) / (2 * ws));
        }
    }
    return true;
}

namespace {

// One interior row of the blur: clamp(s / 16) of the 3 x 3 sum s, for bytes [first, last) of the
// row. s / 16 below 1 (s < 16, negatives included) gives 0 and above 254 (s >= 4080) gives 255;
// between, s / 16 is s >> 4.
void BlurInteriorRow(const uint8_t* __restrict up, const uint8_t* __restrict mid, const uint8_t* __restrict down,
                     uint8_t* __restrict out, size_t first, size_t last) {
    for (size_t i = first; i < last; ++i) {
        const int s = up[i - 3] + 4 * up[i] + up[i + 3] + 4 * mid[i - 3] - 4 * mid[i] + 4 * mid[i + 3] + down[i - 3] +
                      4 * down[i] + down[i + 3];
        out[i] = s < 16 ? 0 : s >= 4080 ? 255 : uint8_t(s >> 4);
    }
}

}  // namespace

bool BlurRows(CDibImage& image) {
    if (image.dib.IsNull()) return false;
    if (image.GetBitsPerPixel() != 24) return true;
    Rows dst;
    if (!Lock24(image, dst)) return false;
    const int w = dst.width, h = dst.height;
    // The unblurred rows y - 1, y and y + 1, copied before row y is written; the mask does not change.
    const size_t rowBytes = size_t(w) * 3;
    std::vector<uint8_t> ring(3 * rowBytes);
    auto slot = [&](int r) { return ring.data() + size_t(r % 3) * rowBytes; };
    std::memcpy(slot(0), dst[0], rowBytes);
    static constexpr int kWeights[3][3] = {{1, 4, 1}, {4, -4, 4}, {1, 4, 1}};
    auto clamp = [](int v) { return uint8_t(v > 254 ? 255 : v < 1 ? 0 : v); };
    const bool masked = image.HasMask();
    for (int y = 0; y < h; ++y) {
        if (y + 1 < h) std::memcpy(slot(y + 1), dst[y + 1], rowBytes);
        const uint8_t* rowsIn[3] = {slot(std::max(y - 1, 0)), slot(y), slot(std::min(y + 1, h - 1))};
        uint8_t* out = dst[y];
        // Edges and masked pictures: only taps inside the picture and not masked out count.
        auto general = [&](int x) {
            int sum[3] = {0, 0, 0}, div = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                const int ty = y + dy;
                if (ty < 0 || ty >= h) continue;
                const uint8_t* row = rowsIn[dy + 1];
                for (int dx = -1; dx <= 1; ++dx) {
                    const int tx = x + dx;
                    if (tx < 0 || tx >= w || image.GetMaskValue(tx, ty) == 0) continue;
                    const int k = kWeights[dy + 1][dx + 1];
                    for (int c = 0; c < 3; ++c) sum[c] += k * row[3 * tx + c];
                    div += k;
                }
            }
            if (div == 0) return;
            for (int c = 0; c < 3; ++c) out[3 * x + c] = clamp(sum[c] / div);
        };
        if (masked || y == 0 || y == h - 1 || w < 3) {
            for (int x = 0; x < w; ++x) general(x);
            continue;
        }
        BlurInteriorRow(rowsIn[0], rowsIn[1], rowsIn[2], out, 3, rowBytes - 3);
        general(0);
        general(w - 1);
    }
    return true;
}

}  // namespace img
