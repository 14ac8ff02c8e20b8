#include "common/gui/ScreenMetrics.h"

#include <gdk/gdk.h>
#include <wx/gdicmn.h>

#include <cmath>

namespace orv::gui {

int LogicalPixelsPerInch() {
    GdkScreen* screen = gdk_screen_get_default();
    const double dpi = screen ? gdk_screen_get_resolution(screen) : -1.0;
    // GDK answers -1 when the desktop sets no resolution; absurd values are taken as none.
    if (!(dpi >= 24.0 && dpi <= 2400.0)) return 96;
    return int(std::lround(dpi));
}

int PointsToLogicalHeight(int points) { return orv::PointsToLogicalHeight(points, LogicalPixelsPerInch()); }

ScreenDisplayInfo::ScreenDisplayInfo() : ppi_(LogicalPixelsPerInch()), depth_(wxDisplayDepth()) {}

}  // namespace orv::gui
