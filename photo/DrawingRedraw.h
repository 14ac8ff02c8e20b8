// A picture opened from a vector drawing, drawn again from the drawing at the scale a view
// shows it: lines and text stay sharp where magnified pixels would turn blocky. Only the part
// a view shows is drawn, so the pixels made never pass the picture limits whatever the zoom.
// No display.
#pragma once

#include "photo/ScreenPicture.h"

namespace img {
class DrawingFile;
}

namespace photo {

// The part of the drawing at (x, y), `width` x `height` pixels, of the whole drawing drawn
// into `wholeWidth` x `wholeHeight` (its aspect kept, as when it was opened) on white, as 8-bit
// RGB. False, `out` untouched, for an empty part, a part outside the whole, a part beyond the
// picture limits or a whole side past them.
bool DrawDrawingPart(const img::DrawingFile& drawing, int wholeWidth, int wholeHeight, int x, int y, int width,
                     int height, ScreenPixels& out);

}  // namespace photo
