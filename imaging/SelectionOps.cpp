/*
 * Edits a selection channel in place and measures distances inside it. The feather blurs columns
 * and then rows with a Gaussian curve, using prefix sums and run lengths so that even stretches
 * cost one step. Grow and shrink share one routine that slides a window of source rows down the
 * region, and the border first marks the edge pixels and then spreads a falloff around them. The
 * operations check their regions first and reach pixels through a list of row pointers. Results
 * are collected in a separate line buffer before they replace a row or column.
 */
#include "imaging/SelectionOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/RegionScale.h"

namespace img {

namespace {

// Feather radii above this are refused: the curve would outgrow any picture many times over.
constexpr double kMaxFeatherRadius = 32767;

// The region's pixel rows, top first.
std::vector<uint8_t*> PixelRows(const PixelRegion& region) {
    // A negative height gives an empty list. The pointers lead into the region's own memory, so
    // writing through them changes the region.
    std::vector<uint8_t*> rows(size_t(std::max(region.h, 0)));
    PixelRowCursor c = FirstPixelRow(region);
    for (auto& row : rows) {
        row = c.pixels;
        c.Next();
    }
    return rows;
}

// One line of `count` values (in[i]) blurred with the curve's prefix sums: the part of the curve
// past either end takes the end value.
class GaussianLine {
public:
    // Picks the deviation at which the curve has fallen to 1/255 at the radius: radius 10 gives
    // about 3. The radius must be above 0, since a curve of length 0 would leave total_ at 0 and
    // Blur divides by it.
    explicit GaussianLine(double radius) {
        const double sigma = std::sqrt(-(radius * radius) / (2 * std::log(1.0 / 255)));
        curve_ = MakeGaussianCurve(sigma, length_);
        const int L = length_;
        prefix_.assign(size_t(2 * L + 1), 0);
        // prefix_[k] is the sum of the first k curve entries, so the weight of any stretch of
        // offsets is one subtraction.
        for (int k = 1; k <= 2 * L; ++k) prefix_[size_t(k)] = prefix_[size_t(k - 1)] + curve_[size_t(k - 1)];
        // Covers the offsets -L to L - 1; the last curve entry is left out here and in Blur alike,
        // so the weights still add up to the total.
        total_ = S(L) - S(-L);
    }
    // in: values; pairs: scratch of 2 x count ints.
    void Blur(const std::vector<int>& in, std::vector<int>& out, std::vector<int>& pairs) const {
        // The line length comes from the size of `in`, which must not be empty; `out` needs at
        // least as many entries.
        const int count = int(in.size());
        const int L = length_;
        std::vector<uint8_t> bytes(in.begin(), in.end());
        RunLengthEncode(bytes.data(), pairs, count, 1);
        const int64_t p0 = in.front(), pm = in.back();
        for (int r = 0; r < count; ++r) {
            const int start = -std::min(r, L);
            // The end is exclusive. With 5 values, L = 3 and r = 4, start is -3 and end is 0: the
            // loop weighs values 1 to 3, and the last value takes offsets 0 to 2 in the tail
            // below.
            const int end = count <= r + L ? count - r - 1 : L;
            int64_t v = 0;
            if (start != -L) v += p0 * (S(start) - S(-L));
            // Each step takes a whole run of equal values, cut off at `end`, with the weight of
            // all its offsets at once.
            for (int i = start; i < end;) {
                const int at = r + i;
                const int k = pairs[2 * size_t(at)];
                const int64_t q = pairs[2 * size_t(at) + 1];
                v += q * (S(std::min(i + k, end)) - S(i));
                i += k;
            }
            if (end != L) v += pm * (S(L) - S(end));
            // A weighted mean, rounded down, so the result stays within 0 to 255 and an even line
            // keeps its value exactly.
            out[size_t(r)] = int(v / total_);
        }
    }

private:
    // Sum of the curve from offset -L up to but not including t; t must lie in -L to L.
    int64_t S(int t) const { return prefix_[size_t(t + length_)]; }
    std::vector<int> curve_;
    int length_ = 0;
    std::vector<int64_t> prefix_;
    int64_t total_ = 1;
};

}  // namespace

// For a deviation of 3 the curve reaches 1/255 just under offset 10, so length becomes 10 and
// there are 21 entries, with 255 in the middle and 241 beside it.
std::vector<int> MakeGaussianCurve(double deviation, int& length) {
    const double s2 = 2 * deviation * deviation;
    int n = 2 * int(std::ceil(std::sqrt(-s2 * std::log(1.0 / 255))));
    // An odd count gives the curve a single centre entry and equal sides.
    if (n % 2 == 0) ++n;
    length = n / 2;
    std::vector<int> curve(size_t(2 * length + 1));
    curve[size_t(length)] = 255;
    for (int i = 1; i <= length; ++i) {
        const int v = int(std::exp(-double(i) * i / s2) * 255);
        curve[size_t(length + i)] = v;
        curve[size_t(length - i)] = v;
    }
    return curve;
}

void RunLengthEncode(const uint8_t* values, std::span<int> pairs, int count, int step) {
    // From the end backwards: each position's run reaches as far as the next one's, or stops.
    for (int j = count - 1; j >= 0; --j) {
        const uint8_t v = values[std::ptrdiff_t(j) * step];
        const bool sameAsNext = j + 1 < count && values[std::ptrdiff_t(j + 1) * step] == v;
        // The values 5, 5, 7 give the pairs (2, 5), (1, 5), (1, 7). A reader can therefore start
        // in the middle of a run and still know how much of it is left.
        pairs[2 * size_t(j)] = sameAsNext ? pairs[2 * size_t(j + 1)] + 1 : 1;
        pairs[2 * size_t(j) + 1] = v;
    }
}

// Needs rx of at least 1, because it divides by it, and room for 2 * rx + 1 entries. Radii of 2
// and 2 give the half-heights 1, 2, 2, 2, 1.
void MakeEllipseHalfHeights(std::span<int16_t> table, int rx, int ry) {
    for (int d = -rx; d <= rx; ++d) {
        const double e = d == 0 ? 0.0 : std::abs(d) - 0.5;
        table[size_t(d + rx)] = int16_t(std::floor(std::sqrt(double(rx) * rx - e * e) * ry / rx + 0.5));
    }
}

bool FeatherPixelRegion(PixelRegion& region, double radiusX, double radiusY) {
    if (!CheckPixelRegion(region)) return false;
    // Written as a negated test so that NaN lands here too. A finite negative radius is accepted
    // and does nothing, while NaN or an infinity is refused.
    if (!(radiusX >= 0 && radiusY >= 0)) return std::isfinite(radiusX) && std::isfinite(radiusY);
    if (radiusX > kMaxFeatherRadius || radiusY > kMaxFeatherRadius) return false;
    if ((radiusX == 0 && radiusY == 0) || region.w < 1 || region.h < 1) return true;
    const std::vector<uint8_t*> rows = PixelRows(region);
    const size_t last = size_t(region.bytes) - 1;
    const int longer = std::max(region.w, region.h);
    // Sized for the longer side, so both passes can use the same buffers.
    std::vector<int> in, out(static_cast<size_t>(longer)), pairs(2 * static_cast<size_t>(longer));
    // The blur is separable: the row pass below works on the result of this column pass. A radius
    // of 0 skips its pass, as GaussianLine cannot be built for it.
    if (radiusY != 0) {
        const GaussianLine line(radiusY);
        in.resize(size_t(region.h));
        out.resize(size_t(region.h));
        for (int x = 0; x < region.w; ++x) {
            const size_t at = size_t(x) * size_t(region.bytes) + last;
            // The column is copied out first, so the blur reads only values from before this pass.
            for (int y = 0; y < region.h; ++y) in[size_t(y)] = rows[size_t(y)][at];
            line.Blur(in, out, pairs);
            for (int y = 0; y < region.h; ++y) rows[size_t(y)][at] = uint8_t(out[size_t(y)]);
        }
    }
    if (radiusX != 0) {
        const GaussianLine line(radiusX);
        in.resize(size_t(region.w));
        out.resize(size_t(region.w));
        for (int y = 0; y < region.h; ++y) {
            uint8_t* row = rows[size_t(y)];
            for (int x = 0; x < region.w; ++x) in[size_t(x)] = row[size_t(x) * size_t(region.bytes) + last];
            line.Blur(in, out, pairs);
            for (int x = 0; x < region.w; ++x) row[size_t(x) * size_t(region.bytes) + last] = uint8_t(out[size_t(x)]);
        }
    }
    return true;
}

namespace {

// Grey dilation (grow) or erosion (shrink) of a one-byte region by the ellipse of the radii.
bool Morph(PixelRegion& region, int rx, int ry, bool grow, bool edgeLock) {
    if (!CheckPixelRegion(region)) return false;
    if (region.bytes != 1) return false;
    if (rx < 1 || ry < 1 || region.w < 1 || region.h < 1) return true;
    const int w = region.w, h = region.h;
    // Offsets past the region's far side read only the repeated (or zero) outside column, whose
    // nearest offset has the tallest half-height; rows past ry reach beyond every row.
    const int rxe = std::min(rx, w + 1), rye = std::min(ry, h);
    // The half-heights come from the full radii even where the table is cut short, so the ellipse
    // keeps its shape; they are capped at rye to stay valid as the second index of V.
    std::vector<int16_t> half(size_t(2 * rxe + 1));
    for (int d = -rxe; d <= rxe; ++d) {
        const double e = d == 0 ? 0.0 : std::abs(d) - 0.5;
        const double v = std::floor(std::sqrt(double(rx) * rx - e * e) * ry / rx + 0.5);
        half[size_t(d + rxe)] = int16_t(std::min<double>(v, rye));
    }
    const auto pick = [grow](int a, int b) { return grow ? std::max(a, b) : std::min(a, b); };
    const bool repeat = grow || edgeLock;
    const std::vector<uint8_t*> rows = PixelRows(region);
    // The window of rows y .. y + rye (source rows), and the extremes V(x, k) of rows y - k .. y + k.
    std::vector<uint8_t> storage(size_t(rye + 1) * size_t(w));
    std::vector<uint8_t*> window(size_t(rye + 1));
    // The rows are reached through pointers so that moving the window rotates pointers instead of
    // copying pixels.
    for (int k = 0; k <= rye; ++k) window[size_t(k)] = storage.data() + size_t(k) * size_t(w);
    // Row r of the source as the window sees it; `above` is the window row before it.
    const auto fill = [&](uint8_t* dst, int r, const uint8_t* above) {
        // Below the region a locked shrink copies the window row before it, which passes the last
        // source row on as far as needed.
        if (r >= 0 && r < h)
            std::memcpy(dst, rows[size_t(r)], size_t(w));
        else if (!repeat || grow)
            std::memset(dst, 0, size_t(w));  // growing takes nothing from a row of zeros
        else
            std::memcpy(dst, r < 0 ? rows[0] : above, size_t(w));
    };
    // The window starts as it would stand for output row -1, because the main loop moves it on
    // before using it.
    fill(window[0], -1, nullptr);
    for (int k = 1; k <= rye; ++k) fill(window[size_t(k)], k - 1, window[size_t(k - 1)]);
    std::vector<uint8_t> V(size_t(rye + 1) * size_t(w));
    const auto at = [&](int x, int k) -> uint8_t& { return V[size_t(x) * size_t(rye + 1) + size_t(k)]; };
    for (int x = 0; x < w; ++x) {
        // Rows above -1 hold the same as row -1 or add nothing, so the first extremes need only
        // look downwards.
        at(x, 0) = window[0][x];
        for (int k = 1; k <= rye; ++k) at(x, k) = uint8_t(pick(window[size_t(k)][x], at(x, k - 1)));
    }
    std::vector<uint8_t> out(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        // Moves every row one slot forward and refills the freed last slot with row y + rye. Row y
        // - 1 leaves the window here; V still carries its share.
        RotatePointers(std::span<uint8_t*>(window));
        fill(window[size_t(rye)], y + rye, window[size_t(rye - 1)]);
        for (int x = 0; x < w; ++x) {
            // V(x, k - 1) still belongs to the previous output row, which is why k runs downwards.
            // For y = 5 and k = 2 it covers rows 3 to 5, and window rows 6 and 7 complete 3 to 7.
            for (int k = rye; k >= 1; --k)
                at(x, k) = uint8_t(pick(pick(at(x, k - 1), window[size_t(k - 1)][x]), window[size_t(k)][x]));
            at(x, 0) = window[0][x];
        }
        for (int x = 0; x < w; ++x) {
            // The starting value is the one that cannot win: 0 for a maximum, 255 for a minimum.
            int v = grow ? 0 : 255;
            // At most one column outside the region is visited on either side, -1 or w.
            const int from = std::max(-rxe, -(x + 1)), to = std::min(rxe, w - x);
            for (int d = from; d <= to; ++d) {
                const int c = x + d;
                // The ellipse is taken column by column: at offset d it spans k rows up and down,
                // and V has that extreme ready.
                const int k = half[size_t(d + rxe)];
                int value;
                if (c >= 0 && c < w)
                    value = at(c, k);
                else
                    value = repeat ? at(c < 0 ? 0 : w - 1, k) : 0;
                v = pick(v, value);
            }
            out[size_t(x)] = uint8_t(v);
        }
        // Source rows are read into the window before their output is written, so overwriting row
        // y does not affect later rows.
        std::memcpy(rows[size_t(y)], out.data(), size_t(w));
    }
    return true;
}

}  // namespace

// The edge lock is left off because growing repeats the edge columns anyway.
bool GrowPixelRegion(PixelRegion& region, int radiusX, int radiusY) {
    return Morph(region, radiusX, radiusY, true, false);
}

bool ShrinkPixelRegion(PixelRegion& region, int radiusX, int radiusY, bool edgeLock) {
    return Morph(region, radiusX, radiusY, false, edgeLock);
}

// `out` must not overlap the input rows, since the left neighbour is read again after its output
// has been written.
void MarkBoundaryRow(uint8_t* out, const uint8_t* above, const uint8_t* current, const uint8_t* below, int width) {
    const auto outside = [](const uint8_t* row, int x, int w) { return x >= 0 && x < w && row[x] < 128; };
    for (int x = 0; x < width; ++x) {
        out[x] = 0;
        if (current[x] < 128) continue;
        bool edge = outside(above, x, width) || outside(below, x, width);
        // A single column has no side or diagonal neighbours to look at.
        if (width > 1)
            for (int dx = -1; dx <= 1 && !edge; dx += 2)
                edge =
                    outside(above, x + dx, width) || outside(current, x + dx, width) || outside(below, x + dx, width);
        if (edge) out[x] = 255;
    }
}

bool BorderPixelRegion(PixelRegion& region, int rx, int ry) {
    if (!CheckPixelRegion(region)) return false;
    if (region.bytes != 1) return false;
    if (rx < 0 || ry < 0 || region.w < 1 || region.h < 1) return true;
    // A radius of 0 clears the region, whereas a negative one has already returned and left it
    // alone.
    if (rx == 0 || ry == 0) {
        const uint8_t zero[2] = {0, 0};
        return FillPixelRegion(region, zero);
    }
    const int w = region.w, h = region.h;
    const std::vector<uint8_t*> rows = PixelRows(region);
    // The boundary of every row (the first row is its own upper neighbour, the last its own lower).
    std::vector<uint8_t> boundary(size_t(w) * size_t(h));
    // The whole boundary is found before any row is overwritten, as later output rows look at rows
    // both above and below.
    for (int y = 0; y < h; ++y)
        MarkBoundaryRow(boundary.data() + size_t(y) * size_t(w), rows[size_t(std::max(y - 1, 0))], rows[size_t(y)],
                        rows[size_t(std::min(y + 1, h - 1))], w);
    const auto B = [&](int r) { return boundary.data() + size_t(r) * size_t(w); };
    // With both radii 1 the border is the boundary itself at 255, without a falloff around it.
    if (rx == 1 && ry == 1) {
        for (int y = 0; y < h; ++y) std::memcpy(rows[size_t(y)], B(y), size_t(w));
        return true;
    }
    // The transition rows below output row y: row y + k, the last row repeated past the end.
    const auto transition = [&](int y, int k, int x) {
        const int r = y + k;
        return r >= 0 && B(std::min(r, h - 1))[x] != 0;
    };
    // The density at column offset i and row offset j; a table for the offsets rows can have.
    const auto density = [rx, ry](int i, int j) {
        // Distances are measured to the near side of a pixel, hence the half. With radii of 4 and
        // j = 0, offset 0 gives 255, offset 2 gives 159 and offset 4 gives 31.
        const double ex = i == 0 ? 0.0 : std::abs(i) - 0.5, ey = j == 0 ? 0.0 : std::abs(j) - 0.5;
        const double u = ey * ey / (double(ry) * ry) + ex * ex / (double(rx) * rx);
        return u >= 1 ? 0 : int((1 - std::sqrt(u)) * 255);
    };
    const int rxe = std::min(rx, w);
    const int jt = std::min(ry, h + 2);
    std::vector<int> table(size_t(2 * rxe + 1) * size_t(2 * jt + 1));
    for (int i = -rxe; i <= rxe; ++i)
        for (int j = -jt; j <= jt; ++j) table[size_t(i + rxe) * size_t(2 * jt + 1) + size_t(j + jt)] = density(i, j);
    const auto D = [&](int i, int j) {
        // Offsets beyond the table are computed directly.
        return std::abs(j) <= jt ? table[size_t(i + rxe) * size_t(2 * jt + 1) + size_t(j + jt)] : density(i, j);
    };
    // M(x): the row offset of the nearest transition in column x (below -ry: none near).
    std::vector<int> M(size_t(w), -ry - 7);
    // Offsets are counted from row -1, one above the first output row: a transition in row 0 is
    // stored as 1 and becomes 0 when the loop reaches y = 0.
    for (int x = 0; x < w; ++x)
        for (int j = 1; j <= std::min(ry, h); ++j)
            if (B(j - 1)[x]) {
                M[size_t(x)] = j;
                break;
            }
    std::vector<uint8_t> out(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        // Moves each column's offset on by one row. A transition ahead comes one nearer; one
        // behind falls one further back unless a row below is now as near or nearer. With -2
        // before, rows y + 2 and y + 3 are tried before settling for -3. Closer rows were already
        // ruled out by earlier steps.
        for (int x = 0; x < w; ++x) {
            int& m = M[size_t(x)];
            if (m >= 1)
                --m;
            else if (m <= -ry)
                m = transition(y, ry, x) ? ry : m - 1;
            else if (transition(y, -m, x))
                m = -m;
            else if (transition(y, 1 - m, x))
                m = 1 - m;
            else
                --m;
            // Holds columns without a near transition just out of reach, so the offset does not
            // keep sinking on tall regions.
            m = std::max(m, -ry - 1);
        }
        for (int x = 0; x < w; ++x) {
            int best = 0;
            const int from = std::max(-rxe, -x), to = std::min(rxe, w - 1 - x);
            for (int i = from; i <= to; ++i) {
                const int j = M[size_t(x + i)];
                if (j < -ry || j > ry) continue;
                // The nearest transition of a column is enough, because the density only falls as
                // the row offset grows.
                best = std::max(best, D(i, j));
            }
            out[size_t(x)] = uint8_t(best);
        }
        std::memcpy(rows[size_t(y)], out.data(), size_t(w));
    }
    return true;
}

float DistanceMapPixelRegion(const PixelRegion& source, PixelRegion& destination) {
    if (!CheckPixelRegion(source) || !CheckPixelRegion(destination)) return -1;
    // The destination may be larger than the source; only the area of the source's size is
    // written.
    if (destination.bytes != 4 || destination.w < source.w || destination.h < source.h) return -1;
    const int w = source.w, h = source.h;
    if (w < 1 || h < 1) return 0;
    const std::vector<uint8_t*> src = PixelRows(source);
    const std::vector<uint8_t*> dst = PixelRows(destination);
    const size_t step = size_t(source.bytes);
    const auto value = [&](int x, int y) { return src[size_t(y)][size_t(x) * step]; };
    // Two rows of w + 1 floats; entry 0 of each stands for column -1 and stays 0.
    std::vector<float> rowA(size_t(w) + 1, 0.0f), rowB(size_t(w) + 1, 0.0f);
    // Pointing one entry in makes current[j - 1] valid at j = 0, where it reads the fixed 0.
    float* previous = rowA.data() + 1;
    float* current = rowB.data() + 1;
    float largest = 0;
    for (int i = 0; i < h; ++i) {
        std::fill(current, current + w, 0.0f);
        for (int j = 0; j < w; ++j) {
            const float mp = std::min(current[j - 1], previous[j]);
            // How many further diagonals fit before the right or bottom edge; it keeps the reads
            // below inside the region.
            const int ml = std::min(w - j - 1, h - i - 1);
            int m = int(std::min<float>(float(ml), mp));
            int f = 255;
            int last = -1;
            // The left and upper neighbours' results already vouch for the diagonals before m - 1,
            // so at most two have to be read.
            for (int k = m == 0 ? 0 : m - 1; k <= m; ++k) {
                bool stopped = false;
                for (int t = 0; t <= k; ++t) {  // from (j, i + k) up and to the right to (j + k, i)
                    const int s = value(j + t, i + k - t);
                    last = s;
                    if (s == 0) {
                        // A zero on diagonal k ends the search with k as the whole part; the
                        // fraction is the smallest value met before it.
                        m = k;
                        stopped = true;
                        break;
                    }
                    f = std::min(f, s);
                }
                if (stopped) break;
            }
            if (last != 0) {
                // When the neighbours and not the region's edge set the limit, their fraction caps
                // this one. In a fully selected 3 x 3 region the top left pixel gets 1, while the
                // centre reaches the edge limit and gets 2 + 255/256.
                if (ml != m) {
                    int g = int(255 * (mp - m));
                    if (g == 255) g = 0;
                    f = std::min(f, g);
                }
                ++m;
            }
            const float v = float(m) + float(f) / 256.0f;
            current[j] = v;
            largest = std::max(largest, v);
        }
        std::memcpy(dst[size_t(i)], current, size_t(w) * sizeof(float));
        // The finished row becomes the upper neighbour of the next, and the older buffer is
        // reused.
        std::swap(previous, current);
    }
    return largest;
}

}  // namespace img
