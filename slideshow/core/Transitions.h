// The slideshow's line-drawing transitions: outlines that spin, grow and gather towards the
// middle of the window, drawn by inverting the pixels under one-pixel lines.
//
// A run has n = 50 steps and a trail of 6: at tick i (0 .. 55) step i is drawn (while i < n) and
// step i - 6 is drawn again (once i >= 6), which erases it. Every figure is drawn twice, so the
// frame ends as it began. The geometry is exact integer 16.16 arithmetic; Figures(i) gives the
// outlines of a step, and InvertPolyline draws them into a pixel buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "slideshow/core/FixedGeometry.h"

namespace orv::slideshow {

enum class TransitionKind : int { kSpinRect = 0, kPentagonRects, kGridRects, kTriangleFan, kRingRects };
inline constexpr int kTransitionKinds = 5;
inline constexpr int kTransitionSteps = 50;
inline constexpr int kTransitionTrail = 6;
inline constexpr int kTransitionTicks = kTransitionSteps + kTransitionTrail;  // 56
inline constexpr int kTransitionPauseMs = 5;

// One drawn outline: lines from each point to the next (the first point is where the pen
// starts). Outlines with fewer than two points draw nothing.
using Polyline = std::vector<Point>;

// A rectangle outline about a centre with half sizes a, b; empty when both are 0.
Polyline CentredRect(int32_t x, int32_t y, int32_t a, int32_t b);
// A closed outline through the points; empty without points or when the last equals the first.
Polyline ClosedPolyline(const std::vector<Point>& points);

class TransitionPlan {
public:
    // The set-up of a kind over the client rectangle (left, top, right, bottom).
    TransitionPlan(TransitionKind kind, int32_t left, int32_t top, int32_t right, int32_t bottom);
    TransitionKind Kind() const { return kind_; }
    // The outlines of step i (0 <= i < steps); figures that draw nothing are left out.
    std::vector<Polyline> Figures(int i) const;
    // What tick t (0 .. kTransitionTicks - 1) draws: step t, then step t - trail.
    std::vector<Polyline> TickFigures(int tick) const;

private:
    TransitionKind kind_;
    int32_t left_, top_, right_, bottom_;
    int32_t p_;
    int32_t cx_, cy_, ex_, ey_;
    Matrix3 r72_;
    std::vector<Point> triangles_;  // 16 x 3 corners
    std::vector<Point> centroids_;  // 16
    std::vector<Matrix3> shifts_;   // 16
    std::vector<Point> ring_;       // 10
};

// Inverts (x ^ 0xFF on every byte) the pixels of a buffer of 3 or 4 bytes a pixel under the
// lines of an outline, as a pen in invert mode draws them: each line covers its first point and
// not its last, so a shared corner is inverted once. Pixels outside the buffer are skipped.
void InvertPolyline(uint8_t* pixels, int width, int height, size_t stride, const Polyline& line, int bytesPerPixel = 3);

}  // namespace orv::slideshow
