// Where the image editor's floating tool windows go in the main frame: at the right edge, at the
// bottom (tool options, navigator) or at the top (photo information, darkroom).
#pragma once

#include "app/core/FramePersistence.h"

namespace orv::app {

enum class ToolWindow { ToolOptions, Navigator, PhotoInfo, Darkroom };

struct ToolWindowArea {
    Rect frameClient;  // the frame's client rectangle, screen coordinates
    bool childMaximized = false;
    Rect childClient;        // the maximised child's client rectangle (vertical position)
    bool previewBar = true;  // the context toolbar is shown
};

// The top-left corner for a window of the given size; the size itself is kept.
struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};
Point PlaceToolWindow(ToolWindow which, const ToolWindowArea& area, int width, int height);

}  // namespace orv::app
