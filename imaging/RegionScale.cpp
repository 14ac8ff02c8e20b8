/*
 * Resizes pixel regions by interpolation, by nearest pixel or by area averaging. The interpolating
 * path pulls source rows through a four-row window in which each row is already premultiplied and
 * brought to the destination width; the vertical step then blends the window's rows into one
 * accumulator row, which is turned back into bytes and stored. Window rows have to be loaded in
 * ascending order, because a row past the end is made from the one loaded before it. Nearest
 * copies packed pixels unblended, and the subsampler instead walks precomputed overlaps between
 * source and destination cells on both axes.
 */
#include "imaging/RegionScale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace img {

namespace {

// Two are needed because the cubic kernel reaches from c - 1 to c + 2: at the left edge c is -1,
// so it reads pixel -2, and at the right edge c can be srcWidth - 1, so it reads srcWidth + 1.
constexpr int kPad = 2;  // copies of the end pixels on each side of a source row

// Equal depth and equal mask presence let one packed pixel layout serve both regions. The size
// tests also keep the later ratios from dividing by zero.
bool Pairable(const PixelRegion& s, const PixelRegion& d) {
    if (!CheckPixelRegion(s) || !CheckPixelRegion(d)) return false;
    if (s.w < 1 || s.h < 1 || d.w < 1 || d.h < 1) return false;
    return s.bytes == d.bytes && PixelRegionHasMask(s) == PixelRegionHasMask(d);
}

// The scaler's rows: source rows read premultiplied and brought to the destination width, kept in
// a window of four.
class ScaledRows {
public:
    ScaledRows(const PixelRegion& source, int dstWidth, RegionInterpolation how)
        : src_(source), dstWidth_(dstWidth), how_(how) {
        hasMask_ = PixelRegionHasMask(source);
        values_ = PackedPixelBytes(source);
        bytes_.resize(size_t(source.w) * size_t(values_));
        row_.resize(size_t(source.w + 2 * kPad) * size_t(values_));
        storage_.resize(4 * size_t(dstWidth) * size_t(values_));
        for (int i = 0; i < 4; ++i) window_[i] = storage_.data() + size_t(i) * size_t(dstWidth) * size_t(values_);
    }
    int Values() const { return values_; }
    double* Row(int i) { return window_[i]; }
    double* Last() { return window_[3]; }

    // Rotates the window and brings source row y into its last row (rows above the first read as
    // the first; rows past the last repeat the row before).
    void Load(int y) {
        // The rotation has to come first: it turns the previously loaded row into window_[2],
        // which the branch below copies when y is past the end.
        RotatePointers(std::span<double*>(window_, 4));
        const size_t n = size_t(dstWidth_) * size_t(values_);
        if (y >= src_.h) {
            std::copy(window_[2], window_[2] + n, window_[3]);
            return;
        }
        ReadPremultiplied(std::max(y, 0));
        const double* s = row_.data() + kPad * values_;
        if (dstWidth_ > src_.w)
            ExpandRow(window_[3], s, values_, src_.w, dstWidth_, how_);
        else if (dstWidth_ < src_.w)
            ShrinkRow(window_[3], s, values_, src_.w, dstWidth_);
        else
            std::copy(s, s + n, window_[3]);
    }

private:
    // Fills row_ with one source row as doubles, with the padding around it. Colours are scaled by
    // mask / 255, so that transparent pixels contribute no colour when neighbours are mixed; the
    // mask itself, the last value of a packed pixel, stays on its 0 to 255 scale.
    void ReadPremultiplied(int y) {
        GetPixelRegionRow(src_, src_.x, src_.y + y, src_.w, bytes_);
        const int v = values_;
        double* out = row_.data() + kPad * v;
        for (int x = 0; x < src_.w; ++x) {
            const uint8_t* p = bytes_.data() + size_t(x) * size_t(v);
            double* o = out + size_t(x) * size_t(v);
            if (hasMask_) {
                const double factor = p[v - 1] / 255.0;
                for (int k = 0; k < v - 1; ++k) o[k] = p[k] * factor;
                o[v - 1] = p[v - 1];
            } else {
                for (int k = 0; k < v; ++k) o[k] = p[k];
            }
        }
        // Done after the conversion, so the end copies are premultiplied like the pixels they
        // repeat.
        for (int k = 0; k < kPad; ++k) {
            std::copy(out, out + v, row_.data() + size_t(k) * size_t(v));
            const double* last = out + size_t(src_.w - 1) * size_t(v);
            std::copy(last, last + v, out + size_t(src_.w + k) * size_t(v));
        }
    }

    // Held by reference and read on every Load, so the region must outlive this object.
    const PixelRegion& src_;
    int dstWidth_;
    RegionInterpolation how_;
    bool hasMask_ = false;
    int values_ = 0;
    std::vector<uint8_t> bytes_;
    std::vector<double> row_;
    std::vector<double> storage_;
    // Pointers into storage_, oldest row first. Rotation reorders only these pointers, so storage_
    // must keep its size and place after the constructor.
    double* window_[4] = {};
};

// Premultiplied doubles back to bytes.
void ToBytes(const double* in, uint8_t* out, int width, int values, bool hasMask) {
    for (int x = 0; x < width; ++x) {
        const double* p = in + size_t(x) * size_t(values);
        uint8_t* o = out + size_t(x) * size_t(values);
        if (hasMask) {
            const double m = p[values - 1];
            // A mask near zero would make the division below blow up, and cubic weights can even
            // push it negative; such pixels become all zero. Otherwise the division undoes the
            // premultiplication: byte 200 under mask 51 was held as 40, and 40 x 255 / 51 gives
            // 200 again.
            if (m > 0.001) {
                for (int k = 0; k < values - 1; ++k)
                    o[k] = uint8_t(std::clamp(std::floor(p[k] * 255.0 / m + 0.5), 0.0, 255.0));
                o[values - 1] = uint8_t(std::min(255.0, std::floor(m + 0.5)));
            } else {
                std::fill(o, o + values, uint8_t(0));
            }
        } else {
            for (int k = 0; k < values; ++k) o[k] = uint8_t(std::clamp(std::floor(p[k] + 0.5), 0.0, 255.0));
        }
    }
}

}  // namespace

// The result is linear in a, b, c and d, so passing 1 for one of them and 0 for the rest yields
// that sample's weight. It can fall outside the range of the samples, hence the clamping in
// ToBytes.
double CubicWeight(double dx, double a, double b, double c, double d) {
    return ((((-a + 3 * b - 3 * c + d) * dx + (2 * a - 5 * b + 4 * c - d)) * dx + (c - a)) * dx + 2 * b) / 2.0;
}

void ExpandRow(double* dst, const double* src, int values, int srcWidth, int dstWidth, RegionInterpolation how) {
    const double ratio = double(srcWidth) / dstWidth;
    for (int x = 0; x < dstWidth; ++x) {
        // Equals floor(x * ratio - 0.5): the cast truncates towards zero, so the sum is kept
        // positive and 2 is taken off afterwards. For 2 pixels widened to 4, x = 2 gives c = 0 and
        // f = 0.5, halfway between pixels 0 and 1.
        const int c = int(x * ratio + 1.5) - 2;
        const double f = (x * ratio - 0.5) - c;
        double* o = dst + size_t(x) * size_t(values);
        for (int k = 0; k < values; ++k) {
            const auto s = [&](int i) { return src[std::ptrdiff_t(i) * values + k]; };
            if (how == RegionInterpolation::Cubic)
                o[k] =
                    CubicWeight(f, std::trunc(s(c - 1)), std::trunc(s(c)), std::trunc(s(c + 1)), std::trunc(s(c + 2)));
            else
                o[k] = s(c) + (s(c + 1) - s(c)) * f;
        }
    }
}

// Each output is the rest of the pixel shared with the previous window, plus the whole pixels,
// plus a part of the pixel at the window's end, over the step. Narrowing 5 to 2 has step 2.5: the
// first output is (s0 + s1 + 0.5 s2) / 2.5, the second (0.5 s2 + s3 + s4) / 2.5.
void ShrinkRow(double* dst, const double* src, int values, int srcWidth, int dstWidth) {
    const double step = double(srcWidth) / dstWidth;
    for (int k = 0; k < values; ++k) {
        // Starting at -1 makes pixel 0, already held in carry, count as consumed, so the
        // whole-pixel count begins at pixel 1.
        double position = -1;
        int i = 0;
        double carry = src[k];
        for (int x = 0; x < dstWidth; ++x) {
            ++i;
            double sum = 0;
            const int whole = int(position + step) - int(position) - 1;
            for (int n = 0; n < whole; ++n, ++i) sum += src[std::ptrdiff_t(i) * values + k];
            // The source row carries two copies of the last pixel, which a rounding overshoot
            // may reach.
            const double at = src[std::ptrdiff_t(std::min(i, srcWidth + kPad - 1)) * values + k];
            const double p = ((position + step) - int(position + step)) * at;
            dst[size_t(x) * size_t(values) + size_t(k)] = (sum + carry + p) / step;
            // What this window left of the boundary pixel opens the next one, so the pixel's
            // weight is split without loss.
            carry = at - p;
            position += step;
        }
    }
}

bool ScalePixelRegion(const PixelRegion& source, PixelRegion& destination, RegionInterpolation interpolation) {
    if (!Pairable(source, destination)) return false;
    if (interpolation == RegionInterpolation::Nearest) return ScalePixelRegionNearest(source, destination);
    ScaledRows rows(source, destination.w, interpolation);
    const int values = rows.Values();
    const bool hasMask = PixelRegionHasMask(source);
    const size_t n = size_t(destination.w) * size_t(values);
    std::vector<double> acc(n);
    std::vector<uint8_t> out(n);
    const double ratio = double(source.h) / destination.h;
    int next = 0;      // the next source row to load when shrinking
    int counter = -4;  // the last source row loaded when widening
    double weights[4] = {};
    // The shrinking branch expects the row its window starts in to be loaded already; each pass
    // leaves that row behind for the next.
    if (destination.h < source.h) rows.Load(next++);
    for (int y = 0; y < destination.h; ++y) {
        if (destination.h < source.h) {
            const int first = int(y * ratio);
            // The share of the first row that belongs to this window. With 5 rows to 2, y = 1
            // starts at 2.5, so row 2 counts 0.5, rows 3 and 4 count fully, and the load of row 5
            // merely repeats row 4 with a bottom weight of 0.
            const double top = 1 - (y * ratio - first);
            const double* last = rows.Last();
            for (size_t i = 0; i < n; ++i) acc[i] = last[i] * top;
            int k = int((y + 1) * ratio) - first;
            rows.Load(next++);
            while (k > 1) {
                last = rows.Last();
                for (size_t i = 0; i < n; ++i) acc[i] += last[i];
                rows.Load(next++);
                --k;
            }
            const double bottom = (y + 1) * ratio - int((y + 1) * ratio);
            last = rows.Last();
            for (size_t i = 0; i < n; ++i) acc[i] = (acc[i] + last[i] * bottom) * (1 / ratio);
        } else if (destination.h > source.h) {
            // floor rather than a cast, since the value is -0.5 for y = 0 and must give -1. After
            // the loop the window holds rows lead - 1 to lead + 2, so Row(1) and Row(2) lie on
            // either side of the sampling position. The start value of -4 makes the first pass
            // load four rows: -2, -1, 0 and 1.
            const int lead = int(std::floor(y * ratio - 0.5));
            while (counter <= lead) rows.Load(++counter + 1);
            const double dy = (y * ratio - 0.5) - lead;
            if (interpolation == RegionInterpolation::Cubic) {
                // One weight per window row, the same for the whole output row. At dy = 0.5 they
                // are -0.0625, 0.5625, 0.5625 and -0.0625.
                for (int i = 0; i < 4; ++i) weights[i] = CubicWeight(dy, i == 0, i == 1, i == 2, i == 3);
                for (size_t i = 0; i < n; ++i)
                    acc[i] = weights[0] * rows.Row(0)[i] + weights[1] * rows.Row(1)[i] + weights[2] * rows.Row(2)[i] +
                             weights[3] * rows.Row(3)[i];
            } else {
                for (size_t i = 0; i < n; ++i) acc[i] = (1 - dy) * rows.Row(1)[i] + dy * rows.Row(2)[i];
            }
        } else {
            // Equal heights need no vertical blending; the width may still have changed inside
            // Load.
            rows.Load(y);
            std::copy(rows.Last(), rows.Last() + n, acc.begin());
        }
        ToBytes(acc.data(), out.data(), destination.w, values, hasMask);
        SetPixelRegionRow(destination, destination.x, destination.y + y, destination.w, out);
    }
    return true;
}

bool ScalePixelRegionNearest(const PixelRegion& source, PixelRegion& destination) {
    if (!Pairable(source, destination)) return false;
    const int values = PackedPixelBytes(source);
    // 64-bit values keep the products w * x and h * y from overflowing int.
    const int64_t w = source.w, h = source.h, W = destination.w, H = destination.h;
    std::vector<uint8_t> in(size_t(w) * size_t(values)), out(size_t(W) * size_t(values));
    std::vector<int> columns(static_cast<size_t>(W));
    // With 5 columns to 2 this picks source columns 1 and 3. The quotient stays below w, since x
    // is at most W - 1.
    for (int64_t x = 0; x < W; ++x) columns[size_t(x)] = int((w * x + w / 2) / W);
    int loaded = -1;
    for (int64_t y = 0; y < H; ++y) {
        const int row = int((h * y + h / 2) / H);
        // When enlarging, successive destination rows often map to one source row; the finished
        // output row is then stored again without another read.
        if (row != loaded) {
            GetPixelRegionRow(source, source.x, source.y + row, source.w, in);
            for (int64_t x = 0; x < W; ++x)
                std::copy_n(in.begin() + std::ptrdiff_t(columns[size_t(x)]) * values, values,
                            out.begin() + std::ptrdiff_t(x) * values);
            loaded = row;
        }
        SetPixelRegionRow(destination, destination.x, destination.y + int(y), destination.w, out);
    }
    return true;
}

namespace {

// The overlaps of two grids over [0, count x ratio): source cells of width 1 and destination
// cells of width `ratio`, walked together; `closes` marks the piece that ends a destination cell.
struct Piece {
    int src, dst;
    double fraction;
    bool closes;
};

// Cuts the axis at every source and destination cell edge. For 5 source cells and 2 destination
// cells (ratio 2.5), cell 0 receives fractions 1, 1 and 0.5 of sources 0, 1 and 2, and cell 1
// receives 0.5, 1 and 1 of sources 2, 3 and 4. c and q are the starts of the current source and
// destination cells, t is how far the axis has been covered.
std::vector<Piece> Overlaps(int srcCount, int dstCount, double ratio) {
    std::vector<Piece> pieces;
    double c = 0, q = 0, t = 0;
    int s = 0, d = 0;
    while (d < dstCount) {
        // The tolerance lets edges that differ only by rounding count as meeting. The test on s,
        // with the clamp below, closes the remaining destination cells even if the source cells
        // run out first.
        if (c + 1 + 0.0001 >= q + ratio || s >= srcCount) {
            const double f = q + ratio - t;
            pieces.push_back({std::min(s, srcCount - 1), d, f, true});
            q += ratio, t += f, ++d;
        } else {
            const double f = c + 1 - t;
            pieces.push_back({s, d, f, false});
            c += 1, t += f, ++s;
        }
    }
    return pieces;
}

}  // namespace

bool SubsamplePixelRegion(const PixelRegion& source, PixelRegion& destination, int step) {
    if (!Pairable(source, destination) || step < 1) return false;
    // Counts whole steps only, so up to step - 1 trailing columns and rows are ignored.
    const int ws = source.w / step, hs = source.h / step;
    if (ws < 1 || hs < 1 || destination.w > ws || destination.h > hs) return false;
    const int packed = PackedPixelBytes(source), bytes = source.bytes;
    const int W = destination.w, H = destination.h;
    const double rx = double(ws) / W, ry = double(hs) / H;
    const std::vector<Piece> across = Overlaps(ws, W, rx), down = Overlaps(hs, H, ry);
    std::vector<uint8_t> in(size_t(ws) * size_t(packed));
    std::vector<double> acc(size_t(W) * size_t(bytes));
    std::vector<uint8_t> out(size_t(W) * size_t(bytes));
    // A destination cell covers rx * ry sampled pixels, so this turns the weighted sum into a
    // mean.
    const double scale = 1 / (rx * ry);
    int loaded = -1;
    PixelRowCursor d = FirstPixelRow(destination);
    for (const Piece& v : down) {
        // A source row that straddles two destination rows appears in two consecutive pieces but
        // is read once.
        if (v.src != loaded) {
            GetPixelRegionRow(source, source.x, source.y + v.src * step, ws, in, step);
            loaded = v.src;
        }
        for (const Piece& u : across) {
            const double f = u.fraction * v.fraction;
            const uint8_t* p = in.data() + size_t(u.src) * size_t(packed);
            double* a = acc.data() + size_t(u.dst) * size_t(bytes);
            // The packed pixel is the stride, but only its first `bytes` values are summed, so a
            // mask neither weights the average nor reaches the output.
            for (int k = 0; k < bytes; ++k) a[k] += p[k] * f;
        }
        // Each destination row has exactly one closing piece, so the cursor advances once per row
        // and the sums restart from zero.
        if (!v.closes) continue;
        for (size_t i = 0; i < acc.size(); ++i)
            d.pixels[i] = uint8_t(std::clamp(std::floor(acc[i] * scale + 0.5), 0.0, 255.0));
        std::fill(acc.begin(), acc.end(), 0.0);
        d.Next();
    }
    return true;
}

}  // namespace img
