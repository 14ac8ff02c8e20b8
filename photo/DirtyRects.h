// The parts of a picture that changed and must be shown again, and the arithmetic that takes a
// changed picture rectangle to the screen: grown by a few screen pixels, scaled by the zoom, or
// mapped onto the blocks of a picture averaged down to its size on the screen. No display.
#pragma once

#include <vector>

#include "imaging/DibImage.h"

namespace photo {

// True when the two rectangles share at least one pixel (touching edges do not).
bool RectsIntersect(const img::Rect& a, const img::Rect& b);

// Changed rectangles in picture coordinates, newest first.
class CRectList {
public:
    // A rectangle overlapping the newest one widens it; any other becomes the newest. Empty
    // rectangles are ignored.
    void AddRect(const img::Rect& rect);
    // Joins overlapping rectangles until no rectangle overlaps another.
    void MergeOverlapping();
    void DeleteAll() { rects_.clear(); }
    bool IsEmpty() const { return rects_.empty(); }
    const std::vector<img::Rect>& Rects() const { return rects_; }

private:
    std::vector<img::Rect> rects_;
};

// The picture area a changed rectangle repaints at `scale` (screen pixels per picture pixel):
// grown by 5 screen pixels' worth (truncated) on every side and clipped to the picture.
img::Rect RepaintArea(const img::Rect& rect, double scale, int pictureW, int pictureH);
// Each coordinate times the scale, truncated.
img::Rect ScaleRect(const img::Rect& rect, double scale);
// The pixels of a picture averaged down to screenW x screenH (each screen pixel the mean of a
// block of picture pixels) whose blocks meet the picture rectangle; empty when none does.
img::Rect ReducedBlocks(const img::Rect& rect, int pictureW, int pictureH, int screenW, int screenH);
// The first picture column (row) of block `i` when `in` pixels are shared among `out` blocks.
inline int BlockStart(int i, int in, int out) { return int(int64_t(i) * in / out); }

}  // namespace photo
