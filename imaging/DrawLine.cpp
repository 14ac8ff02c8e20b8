/*
 * Draws anti-aliased lines into pictures and 32-bit surfaces, and inverts blocks of cells along a
 * trail. For a line, BuildCoverageTable turns the half width and radius into coverage by distance,
 * WalkLine finds the pixels near the line with their distances, and a callback looks up the
 * coverage and blends. The table, its index shift and its distance limit are members shared by
 * these steps, so the table must be built before each walk; it is emptied afterwards. Trails use a
 * separate integer walk, StartStep followed by NextStep, and no table.
 */
#include "imaging/DrawLine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace img {

// ---- surfaces ----

void PixelSurface32::FillRect(int x, int y, int w, int h, uint32_t colour) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // The sum is taken in 64 bits because x + w can overflow an int; the clip to the surface then
    // brings it back into range.
    const int x1 = int(std::min<int64_t>(int64_t(x) + w, SurfaceWidth()));
    const int y1 = int(std::min<int64_t>(int64_t(y) + h, SurfaceHeight()));
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) WritePixel(xx, yy, colour);
}

// Leaves `colour` unchanged when the position is outside.
bool MemorySurface32::ReadPixel(int x, int y, uint32_t& colour) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    const uint8_t* p = data_ + size_t(y) * size_t(stride_) + size_t(x) * 4;
    colour = MakeRgb(p[2], p[1], p[0]);
    return true;
}

void MemorySurface32::WritePixel(int x, int y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = data_ + size_t(y) * size_t(stride_) + size_t(x) * 4;
    p[0] = BlueOf(colour);
    p[1] = GreenOf(colour);
    p[2] = RedOf(colour);
    // The fourth byte is set to 255 whatever it held before.
    p[3] = 255;
}

void MemorySurface32::FillRect(int x, int y, int w, int h, uint32_t colour) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = int(std::min<int64_t>(int64_t(x) + w, width_));
    const int y1 = int(std::min<int64_t>(int64_t(y) + h, height_));
    for (int yy = y0; yy < y1; ++yy) {
        uint8_t* p = data_ + size_t(yy) * size_t(stride_) + size_t(x0) * 4;
        for (int xx = x0; xx < x1; ++xx, p += 4) {
            p[0] = BlueOf(colour);
            p[1] = GreenOf(colour);
            p[2] = RedOf(colour);
            p[3] = 255;
        }
    }
}

// ---- tables ----

const std::array<int32_t, 1025>& CDrawLine::SlopeNormTable() {
    static const std::array<int32_t, 1025> table = [] {
        std::array<int32_t, 1025> t{};
        double m = 0;
        for (int i = 0; i < 1024; ++i, m += 1.0 / 1024)
            t[size_t(i)] = int32_t(65536 * std::sqrt(1 / (1 + m * m)) + 0.5);
        t[1024] = int32_t(65536 * std::sqrt(0.5) + 0.5);
        return t;
    }();
    return table;
}

namespace {

constexpr double kDiskPi = 3.14159265358979323846;

// The share of a disk of radius r beyond a straight edge at distance x from its centre.
double DiskShareBeyond(double x, double r) {
    if (x >= r) return 0;
    if (x <= -r) return 1;
    return 0.5 - x * std::sqrt(r * r - x * x) / (kDiskPi * r * r) - std::asin(x / r) / kDiskPi;
}

// The share of the disk at distance D from a band's centre line that the band covers.
double BandCoverage(double D, double w, double r) {
    if (r > w) {
        if (D < std::min(w, r - w)) return 1 - DiskShareBeyond(w - D, r) - DiskShareBeyond(D + w, r);
        if (D < r - w) return DiskShareBeyond(D - w, r) - DiskShareBeyond(D + w, r);
    } else if (D <= w - r) {
        return 1;
    }
    if (D < w) return 1 - DiskShareBeyond(w - D, r);
    if (D < w + r) return DiskShareBeyond(D - w, r);
    return 0;
}

int64_t FloorDiv(__int128 a, __int128 b) {
    // Integer division rounds towards zero, so an inexact negative quotient is lowered by one: -7
    // / 2 gives -3 and becomes -4.
    __int128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return int64_t(q);
}

}  // namespace

void CDrawLine::BuildCoverageTable() {
    // Widths past 10^9 pixels cover any picture already; a reach of 0 or less covers nothing.
    const double w = std::clamp(double(halfWidth), 0.0, 1e9), r = std::clamp(double(radius), 0.0, 1e9);
    const double reach = w + r;
    // Written as a negated test so that a NaN also ends here, with a limit of 0 that makes
    // WalkLine draw nothing.
    if (!(reach > 0)) {
        indexShift_ = 0;
        distanceLimit_ = 0;
        coverage_.assign(2, 0);
        return;
    }
    // Rounds the base-2 logarithm up: a resolution of 64 gives 6 bits and 65 gives 7.
    const int resolutionBits = int(std::log(double(std::max(1, tableResolution))) / std::log(2.0) + 0.99);
    // Picks the shift so that the table gets between half and all of 2^resolutionBits entries.
    // With 6 bits and a reach of 3 the shift is 1 - 6 + 17 = 12, and 3 * 65536 >> 12 makes 48
    // entries, each 1/16 pixel apart.
    indexShift_ = std::max(0, int(std::log(reach) / std::log(2.0)) - resolutionBits + 17);
    int64_t limit = int64_t(reach * 65536 + 0.5);
    // Rounding the limit down to a whole number of entries means that any distance below it has an
    // index of at most n - 1.
    limit &= ~((int64_t(1) << indexShift_) - 1);
    distanceLimit_ = limit;
    const int64_t n = limit >> indexShift_;
    coverage_.assign(size_t(n + 2), 0);
    const double step = n > 0 ? reach / double(n) : 0;
    for (int64_t i = 0; i < n; ++i) coverage_[size_t(i)] = int32_t(255 * BandCoverage(double(i) * step, w, r) + 0.5);
}

// ---- the walk ----

// Walks the line between the two points, calling plot(x, y, distance) for every pixel of the
// picture (width x height) whose 16.16 distance from the ideal line is below the limit. Steps
// whose pixels cannot reach the picture are skipped in closed form, so far-away end points cost
// nothing; the distance at the first step taken is the exact one.
template <class Plot>
void CDrawLine::WalkLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int width, int height, Plot plot) {
    // Walking left to right leaves only the y direction to vary, so dx is never negative below.
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int64_t dx = x1 - x0, dy = y1 - y0;
    // Coinciding points draw nothing; going on would divide by M = 0.
    if (dx == 0 && dy == 0) return;
    const bool steep = std::llabs(dy) > dx;
    const int64_t M = steep ? std::llabs(dy) : dx;
    const int64_t m = steep ? dx : std::llabs(dy);
    // Major coordinate a, minor b; both step in the direction of the line, and the
    // perpendicular step is the minor one.
    const int64_t a0 = steep ? y0 : x0, b0 = steep ? x0 : y0;
    const int sa = steep ? (dy < 0 ? -1 : 1) : 1;
    const int sb = steep ? 1 : (dy < 0 ? -1 : 1);
    const int64_t aCount = steep ? height : width, bCount = steep ? width : height;

    // From (0, 0) to (4, 3) the slope is 49152 (0.75), norm 52429 (0.8) and sine 39321 (0.6). One
    // pixel along the minor axis changes the distance by norm, one major step by sine.
    const int64_t slope = m * 65536 / M;
    const int64_t norm = SlopeNormTable()[size_t(slope >> kSlopeTableShift)];
    const int64_t sine = (slope * norm) >> 16;
    const int64_t limit = distanceLimit_;
    if (limit <= 0) return;
    const int64_t reach = limit / norm + 2;  // pixels a perpendicular run can go

    // Steps k = 0 .. M: a = a0 + sa k, b = b0 + sb floor((2 m k + M) / 2M).
    auto minorAt = [&](int64_t k) { return FloorDiv(__int128(2) * m * k + M, __int128(2) * M); };
    // First limit the steps to those whose major coordinate lies in the picture. After this `a`
    // needs no further test.
    int64_t kLo = 0, kHi = M;
    if (sa > 0) {
        kLo = std::max(kLo, -a0);
        kHi = std::min(kHi, aCount - 1 - a0);
    } else {
        kLo = std::max(kLo, a0 - (aCount - 1));
        kHi = std::min(kHi, a0);
    }
    if (kLo > kHi) return;
    // t = sb x b grows with k; keep the steps whose runs can reach the rows 0 .. bCount - 1.
    const int64_t tLo = sb > 0 ? -reach : -(bCount - 1 + reach);
    const int64_t tHi = sb > 0 ? bCount - 1 + reach : reach;
    // Never falls as k grows, which is what allows the two binary searches. Both line directions
    // are covered by the sign in front.
    auto t = [&](int64_t k) { return sb * (b0 + minorAt(k)); };
    {
        int64_t lo = kLo, hi = kHi + 1;  // first k with t >= tLo
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            if (t(mid) >= tLo)
                hi = mid;
            else
                lo = mid + 1;
        }
        kLo = lo;
        // Starting one below kLo stands for "no such step"; the range then comes out empty and the
        // walk returns.
        lo = kLo - 1;
        hi = kHi;  // last k with t <= tHi
        while (lo < hi) {
            // Rounds up, unlike the search above: with hi = lo + 1, rounding down would give lo
            // again and the loop would not end.
            const int64_t mid = hi - (hi - lo) / 2;
            if (t(mid) <= tHi)
                lo = mid;
            else
                hi = mid - 1;
        }
        kHi = lo;
    }
    if (kLo > kHi) return;

    int64_t minor = minorAt(kLo);
    int64_t a = a0 + sa * kLo, b = b0 + sb * minor;
    // The decision value at step kLo; it lies between -2M and 2m, its terms do not.
    int64_t e = int64_t(__int128(2) * m * (kLo + 1) - M - __int128(2) * M * minor);
    // D is the signed distance from the pixel to the ideal line, positive when the line lies
    // further on in the direction of sb.
    int64_t D = kLo == 0 ? 0 : int64_t((__int128(kLo) * m - __int128(minor) * M) * norm / M);
    auto emit = [&](int64_t aa, int64_t bb, int64_t d) {
        if (steep)
            plot(int(bb), int(aa), d);
        else
            plot(int(aa), int(bb), d);
    };
    // Each step has a major coordinate of its own and visits each minor one at most once, so no
    // pixel is plotted, and so blended, twice.
    for (int64_t k = kLo; k <= kHi; ++k) {
        if (b >= 0 && b < bCount && std::llabs(D) < limit) emit(a, b, std::llabs(D));
        // Across the line in the minor direction, then against it, each stopping at the edge.
        for (int dir : {1, -1}) {
            const int64_t step = sb * dir;
            int64_t j = 1;
            const int64_t first = b + step;  // skip ahead to the picture's edge
            if (first < 0 && step > 0) j = -b;
            if (first >= bCount && step < 0) j = b - (bCount - 1);
            // Going towards the line's side shortens the distance by D, going away lengthens it,
            // hence dir * D. When j was moved ahead, the distance starts at that pixel as well.
            for (int64_t d = j * norm - dir * D; d < limit; d += norm, ++j) {
                const int64_t q = b + step * j;
                if (q < 0 || q >= bCount) break;
                emit(a, q, d);
            }
        }
        // Diagonal step: the line gains sine but the pixel moves a full norm. For (0, 0) to (4,
        // 3), e runs 2, 0, -2, 4 and b runs 0, 1, 2, 2, 3.
        if (e >= 0) {
            e += 2 * (m - M);
            b += sb;
            D += sine - norm;
        } else {
            e += 2 * m;
            D += sine;
        }
        a += sa;
    }
}

// Refuses anything but 24 and 32 bits. `bounds` is set to a half-open rectangle round the end
// points and the pixels visited, clipped to the picture.
bool CDrawLine::DrawOnImage(CDibImage& image, int x0, int y0, int x1, int y1, uint32_t colour, int opacity) {
    const int bpp = image.GetBitsPerPixel();
    if (image.GetBits() == nullptr || (bpp != 24 && bpp != 32)) return false;
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    opacity = std::clamp(opacity, 0, 100);
    const int W = image.width, H = image.height;
    int64_t left = x0, right = int64_t(x1) + 1, top = std::min(y0, y1), bottom = int64_t(std::max(y0, y1)) + 1;
    const uint8_t cb = BlueOf(colour), cg = GreenOf(colour), cr = RedOf(colour);
    const bool lockMask = image.maskLimitsEffects != 0;
    uint8_t* bits = image.GetBits();
    const int bytes = bpp / 8;
    WalkLine(x0, y0, x1, y1, W, H, [&](int x, int y, int64_t d) {
        if (x < left) left = x;
        if (x >= right) right = int64_t(x) + 1;
        if (y < top) top = y;
        if (y >= bottom) bottom = int64_t(y) + 1;
        if (x < 0 || x >= W || y < 0 || y >= H) return;
        // Rows are stored from the bottom up, so y = 0 is the last one.
        uint8_t* p = bits + size_t(H - 1 - y) * size_t(image.stride) + size_t(x) * size_t(bytes);
        // A pixel the band does not cover stays as it is (the mix below would still darken it).
        const int c = coverage_[size_t(d >> indexShift_)];
        if (c == 0) return;
        const uint8_t m = image.GetMaskValue(x, y);
        const uint8_t mine[3] = {cb, cg, cr};
        for (int i = 0; i < 3; ++i) {
            const int old = p[i];
            // With c = 128, old 100 and new 200 this is 49 + 100 = 149. At opacity 50 the result
            // is 74, plus 50 from the old value, making 124; where the mask is 0 that old share is
            // left out and 74 is stored.
            const int mixed = (((255 - c) * old) >> 8) + ((mine[i] * c) >> 8);
            int v = opacity * mixed / 100;
            if (m != 0) v += old * (100 - opacity) / 100;
            p[i] = uint8_t(std::min(255, v));
        }
        // A line drawn over masked-out pixels makes them visible, unless the picture's mask is set
        // to limit effects.
        if (m == 0 && !lockMask) image.SetMaskValue(x, y, 255);
    });
    bounds = Rect{int32_t(std::clamp<int64_t>(left, 0, W)), int32_t(std::clamp<int64_t>(top, 0, H)),
                  int32_t(std::clamp<int64_t>(right, 0, W)), int32_t(std::clamp<int64_t>(bottom, 0, H))};
    return true;
}

// Blends by coverage alone, without opacity, and does not touch `bounds`. Pixels the surface
// cannot read are skipped.
void CDrawLine::DrawOnDc(PixelSurface32& surface, int x0, int y0, int x1, int y1, uint32_t colour) {
    const int cr = RedOf(colour), cg = GreenOf(colour), cb = BlueOf(colour);
    WalkLine(x0, y0, x1, y1, surface.SurfaceWidth(), surface.SurfaceHeight(), [&](int x, int y, int64_t d) {
        const int c = coverage_[size_t(d >> indexShift_)];
        uint32_t old = 0;
        if (c == 0 || !surface.ReadPixel(x, y, old)) return;
        auto mix = [c](int o, int n) { return uint8_t((((255 - c) * o) >> 8) + ((c * n) >> 8)); };
        surface.WritePixel(x, y, MakeRgb(mix(RedOf(old), cr), mix(GreenOf(old), cg), mix(BlueOf(old), cb)));
    });
}

bool CDrawLine::DrawLineOnImage(CDibImage& image, int x0, int y0, int x1, int y1, uint32_t colour, int opacity) {
    // Reset first, so that a negative width or a refused picture does not leave the rectangle of
    // an earlier line.
    bounds = Rect{};
    if (halfWidth < 0) return true;
    BuildCoverageTable();
    const bool ok = DrawOnImage(image, x0, y0, x1, y1, colour, opacity);
    coverage_.clear();
    return ok;
}

void CDrawLine::DrawLineOnDc(PixelSurface32& surface, int x0, int y0, int x1, int y1, uint32_t colour) {
    if (halfWidth < 0) return;
    BuildCoverageTable();
    DrawOnDc(surface, x0, y0, x1, y1, colour);
    coverage_.clear();
}

// The new half width stays set in the object after the call. A failed drawing is not reported
// apart; it shows only as the default rectangle.
Rect CDrawLine::Draw(CDibImage& image, const LinePoint& start, const LinePoint& end, int halfWidthPixels,
                     uint32_t colour, int opacity) {
    halfWidth = float(halfWidthPixels);
    DrawLineOnImage(image, start.x, start.y, end.x, end.y, colour, opacity);
    return bounds;
}

// Only the end points are divided by the zoom; the half width is used as given. At zoom 0.5 a
// coordinate of 100 becomes 200.
void CDrawLine::DrawScaled(PixelSurface32& surface, const LinePoint& start, const LinePoint& end, int halfWidthPixels,
                           float zoom, uint32_t colour) {
    if (!(zoom > 0)) return;
    halfWidth = float(halfWidthPixels);
    auto scaled = [zoom](int32_t v) {
        // The clamp comes before the conversion because turning an out-of-range double into an int
        // is undefined.
        return int(std::clamp<double>(std::trunc(v / double(zoom)), INT32_MIN, INT32_MAX));
    };
    DrawLineOnDc(surface, scaled(start.x), scaled(start.y), scaled(end.x), scaled(end.y), colour);
}

// ---- trails ----

bool CDrawLine::StartStep(LineWalk& walk, int x0, int y0, int x1, int y1, int& x, int& y) {
    walk.endX = x1;
    walk.endY = y1;
    if (x0 == x1 && y0 == y1) return false;
    walk.stepX = x1 < x0 ? -1 : 1;
    walk.stepY = y1 < y0 ? -1 : 1;
    walk.major = std::llabs(int64_t(x1) - x0);
    walk.minor = std::llabs(int64_t(y1) - y0);
    walk.steep = false;
    if (walk.major < walk.minor) {
        std::swap(walk.major, walk.minor);
        std::swap(walk.stepX, walk.stepY);
        walk.steep = true;
    }
    walk.decision = 2 * walk.minor - walk.major;
    walk.straightIncrement = 2 * walk.minor;
    walk.diagonalIncrement = 2 * (walk.minor - walk.major);
    x = x0;
    y = y0;
    return true;
}

// Moves x and y one pixel and returns true, also on the step that reaches the end; the next call
// then returns false. The walk stops only on meeting the end point exactly, so callers must not
// change x and y in between. From (0, 0) to (1, 3) it gives (0, 1), (1, 2), (1, 3).
bool CDrawLine::NextStep(LineWalk& walk, int& x, int& y) {
    if (x == walk.endX && y == walk.endY) return false;
    // After a steep StartStep the x step moves y and the y step moves x.
    int& majorCoordinate = walk.steep ? y : x;
    int& minorCoordinate = walk.steep ? x : y;
    majorCoordinate += walk.stepX;
    if (walk.decision < 0) {
        walk.decision += walk.straightIncrement;
    } else {
        minorCoordinate += walk.stepY;
        walk.decision += walk.diagonalIncrement;
    }
    return true;
}

void CDrawLine::InvertBlock(PixelSurface32& surface, const LinePoint& p, int size, float zoom) {
    // A zoom of at least 1 also keeps `cell` from being 0 in the remainder below.
    if (p.x < 0 || p.y < 0 || size <= 0 || !(zoom >= 1)) return;
    const int cell = int(zoom);
    const int W = surface.SurfaceWidth(), H = surface.SurfaceHeight();
    const double shift = double(zoom) * (size / 2);
    // Snaps to the start of the cell and moves back by half the block. With zoom 4, size 3 and v =
    // 10 the cell starts at 8 and the block at 4, giving cells at 4, 8 and 12.
    auto start = [&](int v) { return std::trunc(double(v - v % cell) - shift); };
    // The cell positions along one axis, those that can meet the surface only.
    auto positions = [&](double from, int extent) {
        std::vector<int> out;
        double pos = from;
        for (int i = 0; i < size && pos < extent; ++i, pos = std::trunc(pos + zoom))
            if (pos + cell > 0) out.push_back(int(pos));
        return out;
    };
    const std::vector<int> rows = positions(start(p.y), H);
    for (int x : positions(start(p.x), W))
        for (int y : rows) {
            uint32_t colour = 0;
            // The top-left pixel stands for the whole cell, which is filled with that one inverted
            // colour.
            if (!surface.ReadPixel(x, y, colour)) continue;
            surface.FillRect(x, y, cell, cell,
                             MakeRgb(255 - RedOf(colour), 255 - GreenOf(colour), 255 - BlueOf(colour)));
        }
}

// Walks in picture pixels, so that each one under the trail is marked once, and converts back to
// view coordinates for marking. At zoom 4 the view point (10, 5) becomes pixel (2, 1) and is
// marked at (8, 4).
void CDrawLine::InvertTrail(PixelSurface32& surface, const LinePoint& start, const LinePoint& end, int size, float zoom,
                            std::vector<LinePoint>* points) {
    if (!(zoom >= 1)) return;
    const int x0 = int(start.x / zoom), y0 = int(start.y / zoom);
    const int x1 = int(end.x / zoom), y1 = int(end.y / zoom);
    auto mark = [&](int px, int py) {
        const LinePoint view{int32_t(zoom * float(px)), int32_t(zoom * float(py))};
        InvertBlock(surface, view, size, zoom);
        // Positions are appended to what the list already holds, whether or not the block met the
        // surface.
        if (points) points->push_back(view);
    };
    LineWalk walk;
    int x = 0, y = 0;
    if (!StartStep(walk, x0, y0, x1, y1, x, y)) {
        mark(x0, y0);
        return;
    }
    // Marking before stepping includes the start point, and the last true from NextStep includes
    // the end.
    do mark(x, y);
    while (NextStep(walk, x, y));
}

}  // namespace img
