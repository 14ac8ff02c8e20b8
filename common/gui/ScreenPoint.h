// Whether a window position lies on the primary screen (dialogs that restore a saved position
// check it before moving there).
#pragma once

namespace orv {

// 1 when 0 <= x < width and 0 <= y < height of the primary display, else 0.
int IsPointOnScreen(int x, int y);

}  // namespace orv
