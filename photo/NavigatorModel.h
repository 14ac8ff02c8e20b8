// The Navigator's arithmetic without a display: the 31 zoom steps, the thumbnail's size in its
// area, the frame of the part on show, the frame's drag and the scroll position it gives, and
// the five preset zooms as stored text.
#pragma once

#include <optional>
#include <string>

namespace photo {

constexpr int kNavigatorSteps = 30;  // steps 0..30

// Step s: s < 16 gives (s + 1) / 16, else s - 14 (1/16 .. 1.0 .. 16).
double NavigatorZoomOfStep(int step);
// The step of a zoom (the view goes from 1/64 to 64): kept inside 0..30.
int NavigatorStepOfZoom(double zoom);

// A preset as stored ("0.50", "2.00 "): read in the C locale (a decimal comma is taken too);
// none when empty, not a number, not finite or outside 1/16..16.
std::optional<double> ParseNavigatorPreset(const std::string& text);
// The stored text of a preset ("%-#6.2f" in the C locale) and a button's text ("%-#2.2f").
std::string FormatNavigatorPreset(double zoom);
std::string NavigatorButtonText(double zoom);
// The defaults of presets 1..5.
const char* NavigatorDefaultPreset(int index);

struct NavRect {
    int x = -1, y = -1, width = -1, height = -1;
    bool operator==(const NavRect&) const = default;
    bool Contains(int px, int py) const { return px > x && py > y && px < x + width && py < y + height; }
};

struct ThumbnailGeometry {
    int width = 0, height = 0;
    double scale = 1.0;  // thumbnail pixels per picture pixel
};
// The thumbnail of a w x h picture in an aw x ah area: a picture wider than high fills the width,
// others the height. Sides below 3 become 2 (and a picture without pixels gives 2 x 2).
ThumbnailGeometry NavigatorThumbnail(int w, int h, int areaW, int areaH);

// The frame over the thumbnail of the view's visible part: scroll position and visible extent
// in the view's (zoomed) pixels. Sides below 3 become 2, then no larger than the thumbnail.
NavRect NavigatorFrame(int scrollX, int scrollY, int visibleW, int visibleH, double zoom, const ThumbnailGeometry& t);

// The frame's top left while dragged to (x, y): inside the thumbnail, the frame whole.
void ClampNavigatorDrag(int& x, int& y, const NavRect& frame, const ThumbnailGeometry& t);
// The view's scroll position for a frame at (x, y); at the far edge, the view's end.
void NavigatorScrollPosition(int x, int y, const NavRect& frame, const ThumbnailGeometry& t, double zoom, int& sx,
                             int& sy);

}  // namespace photo
