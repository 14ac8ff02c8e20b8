/*
 * Works out the moving outlines of a slide transition and draws them by inverting pixels. The
 * constructor prepares what stays fixed for its kind, Figures gives the outlines of one step, and
 * TickFigures adds those of an earlier step to be erased. Erasing is drawing again, so Figures
 * must return identical lines each time it is asked for the same step.
 */
#include "slideshow/core/Transitions.h"

#include <cstdlib>

namespace orv::slideshow {

namespace {

constexpr int32_t kDegree = kFixedOne;  // 1 degree in 16.16
constexpr int kN = kTransitionSteps;

// For the grid this is the number of rectangles along each side, for the other kinds a turn in
// whole degrees.
int32_t KindParameter(TransitionKind kind) {
    switch (kind) {
    case TransitionKind::kSpinRect: return 360;
    case TransitionKind::kPentagonRects: return 180;
    case TransitionKind::kGridRects: return 4;
    case TransitionKind::kTriangleFan: return 180;
    case TransitionKind::kRingRects: return 360;
    }
    return 0;
}

void Add(std::vector<Polyline>& out, Polyline line) {
    if (line.size() >= 2) out.push_back(std::move(line));
}

}  // namespace

Polyline CentredRect(int32_t x, int32_t y, int32_t a, int32_t b) {
    if (a == 0 && b == 0) return {};
    return {{x - a, y - b}, {x - a, y + b}, {x + a, y + b}, {x + a, y - b}, {x - a, y - b}};
}

Polyline ClosedPolyline(const std::vector<Point>& points) {
    // At scale 0 the corners fall on one point, and such a figure is left out. Otherwise the line
    // starts at the last point, so that n points give n segments.
    if (points.empty() || points.back() == points.front()) return {};
    Polyline line;
    line.reserve(points.size() + 1);
    line.push_back(points.back());
    line.insert(line.end(), points.begin(), points.end());
    return line;
}

TransitionPlan::TransitionPlan(TransitionKind kind, int32_t left, int32_t top, int32_t right, int32_t bottom)
    : kind_(kind), left_(left), top_(top), right_(right), bottom_(bottom), p_(KindParameter(kind)) {
    cx_ = (right - left) / 2;
    cy_ = (bottom - top) / 2;
    // For 0, 0, 1920, 1080 the centre is 960, 540 and ex_, ey_ are 960, -540. As ey_ is negative
    // there, ex_ + ey_ below is 420, the difference of the half sizes.
    ex_ = right - cx_;
    ey_ = top - cy_;
    switch (kind) {
    case TransitionKind::kPentagonRects: r72_ = RotateAboutMatrix(72 * kDegree, cx_, cy_); break;
    case TransitionKind::kTriangleFan: {
        // Sixteen triangles from the centre to the quarter points of the border: bottom side
        // left to right, right side bottom to top, top side right to left, left side top to
        // bottom.
        auto border = [&](int k, int j) -> Point {
            // k / 4 picks the side and j counts quarters along it: k = 5 with top 0 and bottom 800
            // spans y = 600 to 400 on the right side.
            switch (k / 4) {
            case 0: return {((4 - j) * left + j * right) / 4, bottom};
            case 1: return {right, ((4 - j) * bottom + j * top) / 4};
            case 2: return {((4 - j) * right + j * left) / 4, top};
            default: return {left, ((4 - j) * top + j * bottom) / 4};
            }
        };
        const Point base{cx_, cy_ + 4 * (ex_ + ey_) / 5};
        for (int k = 0; k < 16; ++k) {
            const Point a{cx_, cy_}, b = border(k, k % 4), c = border(k, k % 4 + 1);
            triangles_.insert(triangles_.end(), {a, b, c});
            const Point g{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3};
            centroids_.push_back(g);
            const Point q = TransformPoint(base, RotateAboutMatrix((33 - 22 * k) * kDegree, cx_, cy_));
            // Carries the triangle's centroid to its place on a circle round the centre, where
            // neighbours lie 22 degrees apart.
            shifts_.push_back(TranslationMatrix(q.x - g.x, q.y - g.y));
        }
        break;
    }
    case TransitionKind::kRingRects: {
        const Point base{cx_, cy_ + 5 * (ex_ + ey_) / 3};
        for (int k = 0; k < 10; ++k)
            ring_.push_back(TransformPoint(base, RotateAboutMatrix(36 * k * kDegree, cx_, cy_)));
        break;
    }
    default: break;
    }
}

std::vector<Polyline> TransitionPlan::Figures(int i) const {
    std::vector<Polyline> out;
    const int32_t t = FixedDiv(i, kN);
    switch (kind_) {
    case TransitionKind::kSpinRect: {
        // The rectangle grows from nothing while its angle runs from -p_ degrees towards 0.
        // Opposite corners mirror each other, so two transformed points give all four.
        const Matrix3 m =
            MultiplyMatrix(ScaleAboutMatrix(t, t, 0, 0), RotateAboutMatrix(FixedDiv((i - kN) * p_, kN), 0, 0));
        const Point w0 = TransformPoint({ex_, ey_}, m), w1 = TransformPoint({ex_, -ey_}, m);
        Add(out, ClosedPolyline({{cx_ - w0.x, cy_ - w0.y},
                                 {cx_ - w1.x, cy_ - w1.y},
                                 {cx_ + w0.x, cy_ + w0.y},
                                 {cx_ + w1.x, cy_ + w1.y}}));
        break;
    }
    case TransitionKind::kPentagonRects: {
        const int32_t a = i * ex_ / kN, b = i * ey_ / kN;
        const int32_t d = FixedDiv(4 * (kN - i), 3 * kN);
        // Puts the first centre d times (ex_, ey_) from the middle and then turns it. As d falls
        // from 4/3 towards 0, the five rectangles spiral inwards while they grow.
        const Matrix3 m = MultiplyMatrix(MultiplyMatrix(TranslationMatrix(ex_, ey_), ScaleAboutMatrix(d, d, cx_, cy_)),
                                         RotateAboutMatrix(FixedDiv(p_ * i, kN), cx_, cy_));
        Point centre = TransformPoint({cx_, cy_}, m);
        for (int k = 0; k < 5; ++k) {
            Add(out, CentredRect(centre.x, centre.y, a, b));
            centre = TransformPoint(centre, r72_);
        }
        break;
    }
    case TransitionKind::kGridRects: {
        const int32_t a = i * ex_ / (kN * p_), b = i * ey_ / (kN * p_);
        const int32_t s = FixedDiv(3 * kN - 2 * i, kN);
        const Matrix3 m = MultiplyMatrix(ScaleAboutMatrix(s, s, 0, 0), TranslationMatrix(cx_, cy_));
        for (int c = 0; c < p_; ++c)
            for (int r = 0; r < p_; ++r) {
                // With p_ = 4 and ex_ = 960 the columns lie at -720, -240, 240 and 720 from the
                // middle before scaling; s falls from 3 towards 1, which draws them in from
                // outside.
                const Point at = TransformPoint({(2 * c - p_ + 1) * ex_ / p_, (2 * r - p_ + 1) * ey_ / p_}, m);
                Add(out, CentredRect(at.x, at.y, a, b));
            }
        break;
    }
    case TransitionKind::kTriangleFan: {
        for (size_t k = 0; k < 16; ++k) {
            const Point g = centroids_[k];
            Matrix3 m = ScaleAboutMatrix(t, t, g.x, g.y);
            if (i < kN / 2) {
                const int32_t u = FixedDiv(2 * i, kN);
                // In the first half the triangle grows and unwinds about its own centroid. The
                // shift comes last, since g is the turning point only before the move.
                m = MultiplyMatrix(MultiplyMatrix(m, RotateAboutMatrix((kFixedOne - u) * p_, g.x, g.y)), shifts_[k]);
            } else {
                const int32_t f = FixedDiv(2 * i - kN, kN);
                // In the second half the shift fades out: f = 0 gives all of it and f = 1 the
                // identity, which leaves the triangle in its own place.
                m = MultiplyMatrix(m, BlendMatrix(Matrix3{}, shifts_[k], f));
            }
            Add(out, ClosedPolyline({TransformPoint(triangles_[3 * k], m), TransformPoint(triangles_[3 * k + 1], m),
                                     TransformPoint(triangles_[3 * k + 2], m)}));
        }
        break;
    }
    case TransitionKind::kRingRects: {
        const Point corners[4] = {{-ex_, ey_}, {ex_, ey_}, {ex_, -ey_}, {-ex_, -ey_}};
        for (size_t k = 0; k < 10; ++k) {
            const Point to = BlendPoint({cx_, cy_}, ring_[k], t);
            // The corners are relative to the middle, so they are scaled and turned about 0, 0
            // before the move to a point that travels from the ring to the middle.
            const Matrix3 m = MultiplyMatrix(
                MultiplyMatrix(ScaleAboutMatrix(t, t, 0, 0), RotateAboutMatrix((kFixedOne - t) * p_, 0, 0)),
                TranslationMatrix(to.x, to.y));
            Add(out, ClosedPolyline({TransformPoint(corners[0], m), TransformPoint(corners[1], m),
                                     TransformPoint(corners[2], m), TransformPoint(corners[3], m)}));
        }
        break;
    }
    }
    return out;
}

std::vector<Polyline> TransitionPlan::TickFigures(int tick) const {
    std::vector<Polyline> out;
    if (tick < kTransitionSteps) out = Figures(tick);
    // Each step comes out a second time kTransitionTrail ticks later, so ticks must run through
    // kTransitionSteps + kTransitionTrail - 1 for the picture to be left as it was.
    if (tick >= kTransitionTrail && tick - kTransitionTrail < kTransitionSteps) {
        std::vector<Polyline> erase = Figures(tick - kTransitionTrail);
        out.insert(out.end(), erase.begin(), erase.end());
    }
    return out;
}

void InvertPolyline(uint8_t* pixels, int width, int height, size_t stride, const Polyline& line, int bytesPerPixel) {
    // Leaving out a segment's end means a shared corner is inverted once; a second time would
    // cancel it.
    for (size_t s = 0; s + 1 < line.size(); ++s) {
        // Bresenham from the first point up to, not including, the second.
        int64_t x = line[s].x, y = line[s].y;
        const int64_t x1 = line[s + 1].x, y1 = line[s + 1].y;
        const int64_t dx = std::llabs(x1 - x), dy = -std::llabs(y1 - y);
        const int64_t sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
        int64_t err = dx + dy;
        while (x != x1 || y != y1) {
            if (x >= 0 && y >= 0 && x < width && y < height) {
                uint8_t* p = pixels + size_t(y) * stride + size_t(x) * size_t(bytesPerPixel);
                for (int b = 0; b < bytesPerPixel; ++b) p[b] ^= 0xFF;
            }
            const int64_t e2 = 2 * err;
            // From 0, 0 to 3, 1 the values start at dx = 3, dy = -1, err = 2, and the pixels
            // inverted are 0, 0 then 1, 0 then 2, 1.
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }
}

}  // namespace orv::slideshow
