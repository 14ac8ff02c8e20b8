/*
 * Turns paper sizes, margins and scaling choices into integer device-unit rectangles. PageOfPaper
 * builds the metrics from which ComputePrintRect places a picture, measured from the printable
 * area's corner. PlanStretchDibToRect then trims a placed rectangle to a clip and finds the source
 * pixels that belong to the visible part. Input that leaves nothing to draw yields an empty
 * rectangle or plan.
 */
#include "output/PrintGeometry.h"

#include <algorithm>
#include <cmath>

#include "imaging/FitAspectRect.h"

namespace orv::output {

int PrintSizeModeForOption(int pictureOption) {
    switch (pictureOption) {
    case 3701: return kModeBestFit;
    case 3702: return kModeStretch;
    case 3704: return kModeScale;
    default: return kModeMargins;
    }
}

Rect ComputePrintRect(const PageMetrics& page, int mode, int headerHeight, int w, int h, int scaleX, int scaleY,
                      const PictureMargins& margins) {
    if (!page.IsValid() || w <= 0 || h <= 0) return {};
    // A header taller than the printable area leaves an empty frame instead of an inverted one.
    const int32_t hh = std::clamp(headerHeight, 0, page.PrintableHeight());
    const int32_t W = page.paperWidth, H = page.paperHeight, ox = page.offsetX, oy = page.offsetY;
    const Rect frame{0, hh, page.PrintableWidth(), page.PrintableHeight()};
    switch (mode) {
    case kModeBestFit: return img::FitAspectRectInRect(frame, w, h);
    case kModeStretch: return frame.IsEmpty() ? Rect{} : frame;
    case kModeScale: {
        if (scaleX <= 0 || scaleY <= 0) return {};
        const int64_t right = int64_t(w) * scaleX, bottom = hh + int64_t(h) * scaleY;
        // A scaled picture may run past the paper; the page clips it. Kept within 32 bits.
        return {0, hh, int32_t(std::min<int64_t>(right, INT32_MAX / 2)),
                int32_t(std::min<int64_t>(bottom, INT32_MAX / 2))};
    }
    default: {
        // Margins from the paper's edges; each side stays inside the printable area, so a margin
        // narrower than the unprintable border prints up to that border and no further.
        auto inches = [](double v, int32_t dpi) { return std::isfinite(v) ? v * dpi : 0.0; };
        // Subtracting the offset moves the origin from the paper's edge to the printable area: a 1
        // inch margin at 600 dpi with an offset of 100 gives 500. Non-finite margins count as 0.
        const double left = inches(margins.left, page.dpiX) - ox;
        const double top = inches(margins.top, page.dpiY) - oy;
        const double right = W - inches(margins.right, page.dpiX) - ox;
        const double bottom = H - inches(margins.bottom, page.dpiY) - oy;
        // Clamps while still a double, because converting a value outside the 32-bit range to an
        // integer is undefined.
        auto side = [](double v, int32_t lo, int32_t hi) {
            return int32_t(std::clamp(std::trunc(v), double(lo), double(hi)));
        };
        // The header pushes only the top side down; the bottom margin is still measured from the
        // paper's edge.
        const Rect m{side(left, 0, frame.right), side(top + hh, hh, frame.bottom), side(right, 0, frame.right),
                     side(bottom, hh, frame.bottom)};
        if (m.IsEmpty()) return {};
        return img::FitAspectRectInRect(m, w, h);
    }
    }
}

StretchPlan PlanStretchDibToRect(const Rect& dest, const Rect& clip, int bw, int bh) {
    StretchPlan plan;
    if (bw <= 0 || bh <= 0 || dest.IsEmpty()) return plan;
    const Rect i{std::max(dest.left, clip.left), std::max(dest.top, clip.top), std::min(dest.right, clip.right),
                 std::min(dest.bottom, clip.bottom)};
    if (i.IsEmpty()) return plan;
    // Device units per source pixel. For 100 pixels drawn over 200 units this is 2, so a clip
    // starting 50 units in and 100 wide selects source columns 25 to 75.
    const double sx = double(dest.Width()) / bw, sy = double(dest.Height()) / bh;
    const int32_t left = int32_t((i.left - dest.left) / sx + 0.5);
    const int32_t top = int32_t((i.top - dest.top) / sy + 0.5);
    // Built on the rounded left, so the source width follows the visible width.
    const int32_t right = int32_t(left + i.Width() / sx + 0.5);
    const int32_t bottom = int32_t(top + i.Height() / sy + 0.5);
    plan.source = {std::clamp(left, 0, bw), std::clamp(top, 0, bh), std::clamp(right, 0, bw),
                   std::clamp(bottom, 0, bh)};
    // A clip much thinner than one source pixel can round to no pixels; the plan then stays wholly
    // empty.
    if (plan.source.IsEmpty()) return {};
    plan.dest = i;
    return plan;
}

Rect HeaderBand(const PageMetrics& page) {
    const int32_t lx = page.dpiX, ly = page.dpiY;
    // At 600 dpi the band runs from 150 to 300 down the page, inset 300 units at both sides.
    return {lx / 2, ly / 2 - ly / 4, page.PrintableWidth() - lx / 2, ly / 2};
}

const TextLayoutEntry& TextLayoutRow(int row) {
    static const TextLayoutEntry rows[3] = {
        {0, 1, -160, 10080, 68, -200, {720, 0, 0, 0}, {-720, 0, 0, 0}, {553, 0, 0, 0}, {-1224, 0, 0, 0}},
        {1, 2, -120, 6300, 66, -150, {720, 8100, 0, 0}, {-720, -720, 0, 0}, {1056, 8772, 0, 0}, {-553, -553, 0, 0}},
        {1, 1, -120, 13700, 66, -150, {720, 8100, 0, 0}, {-720, 0, 0, 0}, {1056, 8772, 0, 0}, {-553, 0, 0, 0}},
    };
    // An unknown row falls back to row 0, so the reference is always valid.
    return rows[row >= 0 && row < 3 ? row : 0];
}

// 720 twips at 600 dpi give 300. lround rounds halves away from zero, so negative values mirror
// positive ones.
int32_t TwipsToDevice(int32_t twips, int32_t dpi) { return int32_t(std::lround(double(twips) * dpi / 1440.0)); }

PaperSize LetterPaper() { return {612, 792}; }
PaperSize A4Paper() { return {595.2756, 841.8898}; }

PageMetrics PageOfPaper(const PaperSize& paper, int dpi, double borderX, double borderY, bool landscape) {
    PageMetrics m;
    m.dpiX = m.dpiY = dpi;
    // Paper is in points, 72 to the inch: 612 at 600 dpi gives 5100. The borders below are in
    // inches.
    m.paperWidth = int32_t(std::lround(paper.width / 72.0 * dpi));
    m.paperHeight = int32_t(std::lround(paper.height / 72.0 * dpi));
    m.offsetX = int32_t(std::lround(borderX * dpi));
    m.offsetY = int32_t(std::lround(borderY * dpi));
    // Swapping after rounding gives landscape exactly the portrait numbers, exchanged.
    if (landscape) {
        std::swap(m.paperWidth, m.paperHeight);
        std::swap(m.offsetX, m.offsetY);
    }
    return m;
}

}  // namespace orv::output
