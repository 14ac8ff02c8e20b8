// What the Windows and enhanced metafile players share over the canvas: the device context's
// clip shapes, text placed by GDI's alignment flags, and single-byte text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/GdiCanvas.h"

namespace img {

// Single-byte Western text (Latin-1) as UTF-8, up to the first NUL.
std::string Latin1ToUtf8(std::span<const uint8_t> bytes);

// Text at a point placed by GDI's alignment flags (TA_RIGHT 2, TA_CENTER 6, TA_BOTTOM 8,
// TA_BASELINE 24; the top left otherwise), its cells first filled with `background` when set.
void DrawAlignedText(GdiCanvas& canvas, const GdiFont& font, GdiColor color, std::optional<GdiColor> background,
                     uint32_t textAlign, GdiPoint at, const std::string& text);

// A clip shape in the canvas's units; even-odd shapes cut holes.
struct GdiClip {
    std::vector<GdiPoint> points;
    bool winding = false;
};

// The plane outside the polygon, as far as well beyond the box x, y, w, h: one polygon to clip
// to with the even-odd rule.
std::vector<GdiPoint> OutsideOf(const std::vector<GdiPoint>& inner, double x, double y, double w, double h);

// The clip shapes a player has pushed on the canvas for its device context.
class GdiClipState {
public:
    // Adds a shape to the context's list and the canvas (at most kMaxShapes a context; shapes
    // of fewer than three points are left out).
    void Add(GdiCanvas& canvas, std::vector<GdiClip>& clips, GdiClip shape);
    // Pops every shape this pushed and pushes the list's (a restored context's) in its place.
    void Apply(GdiCanvas& canvas, const std::vector<GdiClip>& clips);
    // Pops every shape this pushed.
    void PopAll(GdiCanvas& canvas);

    static constexpr size_t kMaxShapes = 64;

private:
    int pushed_ = 0;
};

}  // namespace img
