// The rectangle of a picture's proportions inside a frame: picture printing, Photo Print cells
// and the batch photo tools place pictures with it.
#pragma once

#include "imaging/DibImage.h"

namespace img {

// The largest rectangle with the aspect of a w x h picture inside r, centred across the side
// that is left over (integer halves, toward zero). A picture smaller than r is enlarged. The new
// side is truncated, never rounded up past r. An empty picture (w or h not above 0) or an empty
// r gives an empty rectangle at r's corner: there is nothing to place.
Rect FitAspectRectInRect(const Rect& r, int w, int h);

}  // namespace img
