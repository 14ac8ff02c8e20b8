// The screen as text and font sizes see it: logical pixels per inch are 96 times the desktop's
// text scale (Xft.dpi), whatever device pixels a HiDPI scale (GDK_SCALE) puts behind them, since
// the toolkit already draws in logical pixels.
#pragma once

#include "common/GeneralOptions.h"

namespace orv::gui {

// The desktop's font resolution; 96 when it gives none.
int LogicalPixelsPerInch();

// PointsToLogicalHeight on this screen: -11 for 8 points at 96 dpi, -13 at 120.
int PointsToLogicalHeight(int points);

// What the options loader asks of the screen.
class ScreenDisplayInfo : public DisplayInfo {
public:
    ScreenDisplayInfo();
    int LogPixelsX() const override { return ppi_; }
    int LogPixelsY() const override { return ppi_; }
    int ColourDepth() const override { return depth_; }

private:
    int ppi_ = 96;
    int depth_ = 24;
};

}  // namespace orv::gui
