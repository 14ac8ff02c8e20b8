/*
 * Collects changed rectangles and converts them to the area that has to be painted. The list
 * merges cheaply as rectangles arrive, against the newest only, and fully on request. The
 * remaining functions work on one rectangle at a time and keep no state: they grow and clip it in
 * picture pixels, scale it, or find the reduced picture's pixels it touches.
 */
#include "photo/DirtyRects.h"

#include <algorithm>
#include <cstdint>

namespace photo {

namespace {

img::Rect Union(const img::Rect& a, const img::Rect& b) {
    return img::Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                     std::max(a.bottom, b.bottom)};
}

// The block that holds picture pixel x: the largest i with BlockStart(i) <= x.
int BlockOf(int x, int in, int out) { return int((int64_t(x + 1) * out + in - 1) / in) - 1; }

}  // namespace

bool RectsIntersect(const img::Rect& a, const img::Rect& b) {
    if (a.IsEmpty() || b.IsEmpty()) return false;
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// Only the newest entry is tested, so a widened one may overlap older entries until
// MergeOverlapping runs.
void CRectList::AddRect(const img::Rect& rect) {
    if (rect.IsEmpty()) return;
    if (!rects_.empty() && RectsIntersect(rects_.front(), rect))
        rects_.front() = Union(rects_.front(), rect);
    else
        rects_.insert(rects_.begin(), rect);
}

// Restarts the scan after each join. Every join removes one rectangle, so the loop must end.
void CRectList::MergeOverlapping() {
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t i = 0; i < rects_.size() && !merged; ++i)
            for (size_t j = i + 1; j < rects_.size(); ++j)
                if (RectsIntersect(rects_[i], rects_[j])) {
                    rects_[i] = Union(rects_[i], rects_[j]);
                    rects_.erase(rects_.begin() + std::ptrdiff_t(j));
                    merged = true;  // a wider rectangle may now meet one it missed before
                    break;
                }
    }
}

img::Rect RepaintArea(const img::Rect& rect, double scale, int pictureW, int pictureH) {
    // Scale 0.3 grows by 16 picture pixels, scale 10 by none. The cap keeps the conversion to int
    // in range at tiny scales.
    const int grow = scale > 0 ? int(std::min(5.0 / scale, double(INT32_MAX / 4))) : 0;
    auto clampTo = [](int64_t v, int hi) { return int32_t(std::clamp<int64_t>(v, 0, std::max(0, hi))); };
    img::Rect r{clampTo(int64_t(rect.left) - grow, pictureW), clampTo(int64_t(rect.top) - grow, pictureH),
                clampTo(int64_t(rect.right) + grow, pictureW), clampTo(int64_t(rect.bottom) + grow, pictureH)};
    if (r.IsEmpty()) return {};
    return r;
}

// The right and bottom edges are truncated too: 3 to 7 at 0.5 becomes 1 to 3.
img::Rect ScaleRect(const img::Rect& rect, double scale) {
    return img::Rect{int32_t(rect.left * scale), int32_t(rect.top * scale), int32_t(rect.right * scale),
                     int32_t(rect.bottom * scale)};
}

img::Rect ReducedBlocks(const img::Rect& rect, int pictureW, int pictureH, int screenW, int screenH) {
    if (pictureW < 1 || pictureH < 1 || screenW < 1 || screenH < 1) return {};
    const int left = std::clamp(rect.left, 0, pictureW), right = std::clamp(rect.right, 0, pictureW);
    const int top = std::clamp(rect.top, 0, pictureH), bottom = std::clamp(rect.bottom, 0, pictureH);
    if (right <= left || bottom <= top) return {};
    // The last covered pixel is looked up and 1 added, as right and bottom are exclusive. With 10
    // pixels in 4 blocks, starting at 0, 2, 5 and 7, pixels 3 to 5 give left 1 and right 3.
    return img::Rect{BlockOf(left, pictureW, screenW), BlockOf(top, pictureH, screenH),
                     BlockOf(right - 1, pictureW, screenW) + 1, BlockOf(bottom - 1, pictureH, screenH) + 1};
}

}  // namespace photo
