/*
 * Computes a tool window's top-left corner; x follows the frame, y the maximised child if there is
 * one.
 */
#include "app/core/ToolWindowPlacement.h"

namespace orv::app {

Point PlaceToolWindow(ToolWindow which, const ToolWindowArea& area, int width, int height) {
    const Rect& vertical = area.childMaximized ? area.childClient : area.frameClient;
    Point p;
    // A right edge of 1000 and a width of 200 give 795.
    p.x = area.frameClient.right - width - 5;
    switch (which) {
    case ToolWindow::ToolOptions:
    case ToolWindow::Navigator: p.y = vertical.bottom - height; break;
    case ToolWindow::PhotoInfo:
    case ToolWindow::Darkroom: p.y = vertical.top + ((area.previewBar && !area.childMaximized) ? 25 : 0); break;
    }
    return p;
}

}  // namespace orv::app
