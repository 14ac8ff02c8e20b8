/*
 * Maps a button's size and state flags to fill, frame, positions and text colours, with no drawing
 * and no stored state.
 */
#include "ui/core/FlatButtonPaint.h"

namespace orv::ui {

FlatButtonPaint ComputeFlatButtonPaint(int width, int height, const FlatButtonState& state) {
    FlatButtonPaint p;
    const bool down = state.selected || state.pressed;
    // Hot wins over down here, yet a hot, pressed button still gets its icon and caption shifted.
    p.fill = state.hot ? FlatFill::Hot : down ? FlatFill::Down : FlatFill::Face;
    p.frameRect = {0, 0, width - 4, height};
    p.frame = state.hot || down;
    const int w = p.frameRect.Width(), h = p.frameRect.Height();
    p.icon = {(w - 32) / 2, (h - 32) / 2 - 8};
    if (down) {
        ++p.icon.x;
        ++p.icon.y;
    }
    p.text = {0, p.icon.y + 20, w, p.icon.y + 60};
    if (down) {
        // Top and bottom derive from the already shifted icon.y, so just the sides need moving.
        ++p.text.left;
        ++p.text.right;
    }
    p.textColor = state.enabled && state.hot ? FlatTextColor::Light : FlatTextColor::Text;
    p.embossed = !state.enabled;
    return p;
}

}  // namespace orv::ui
