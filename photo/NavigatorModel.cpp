/*
 * Stateless conversions between three spaces: zoomed view pixels, picture pixels and thumbnail
 * pixels. NavigatorThumbnail yields the size and scale that the frame, drag and scroll functions
 * take. NavigatorFrame maps view to thumbnail, and NavigatorScrollPosition maps a corner kept
 * inside by ClampNavigatorDrag back to the view.
 */
#include "photo/NavigatorModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

namespace photo {

// Step 15 gives 16/16 = 1.0 and step 16 gives 2.0, so the two ranges join without a repeated zoom.
double NavigatorZoomOfStep(int step) {
    step = std::clamp(step, 0, kNavigatorSteps);
    return step < 16 ? (step + 1) / 16.0 : double(step - 14);
}

int NavigatorStepOfZoom(double zoom) {
    if (!std::isfinite(zoom)) return zoom > 0 ? kNavigatorSteps : 0;
    // Rounds to the nearest step, halves upward: 2.5 gives floor(17.0) = 17, and 0.5 gives
    // floor(7.5) = 7. Clamping happens on the double, before the cast, because a huge zoom would
    // not fit an int.
    const double s = zoom >= 1.0 ? std::floor(zoom + 14.5) : std::floor(16 * zoom - 0.5);
    return int(std::clamp(s, 0.0, double(kNavigatorSteps)));
}

std::optional<double> ParseNavigatorPreset(const std::string& text) {
    std::string t = text;
    std::replace(t.begin(), t.end(), ',', '.');
    std::istringstream in(t);
    in.imbue(std::locale::classic());
    double v = 0;
    // Reading stops at the first character that cannot belong to the number, so the padding of
    // stored text does no harm.
    if (!(in >> v)) return std::nullopt;
    if (!std::isfinite(v) || v < 1.0 / 16 || v > 16) return std::nullopt;
    return v;
}

namespace {

// Two decimals, left-aligned and padded to `width`, always with a point whatever the program's
// locale writes.
std::string FormatC(size_t width, double v) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed | std::ios::showpoint);
    out.precision(2);
    out << v;
    std::string s = out.str();
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

}  // namespace

std::string FormatNavigatorPreset(double zoom) { return FormatC(6, zoom); }
std::string NavigatorButtonText(double zoom) { return FormatC(2, zoom); }

const char* NavigatorDefaultPreset(int index) {
    static const char* const kDefaults[] = {"0.125", "0.25", "0.50", "0.75", "1.0"};
    return index >= 0 && index < 5 ? kDefaults[index] : "";
}

ThumbnailGeometry NavigatorThumbnail(int w, int h, int areaW, int areaH) {
    ThumbnailGeometry t;
    if (w <= 0 || h <= 0) {
        t.width = t.height = 2;
        return t;
    }
    double scale;
    if (w > h) {
        scale = double(areaW) / w;
        // The short side is rounded first and the scale taken again from it, so both sides agree:
        // 1000 x 333 in a 100-wide area gives height 33, scale 33/333 and width 99.
        t.height = int(std::floor(h * scale + 0.5));
        // A very flat picture keeps at least a line: the scale follows the area's width then.
        if (t.height > 0) scale = double(t.height) / h;
        t.width = int(std::floor(w * scale + 0.5));
    } else {
        scale = double(areaH) / h;
        t.width = int(std::floor(w * scale + 0.5));
        if (t.width > 0) scale = double(t.width) / w;
        t.height = int(std::floor(h * scale + 0.5));
    }
    t.scale = scale;
    if (t.width < 3) t.width = 2;
    if (t.height < 3) t.height = 2;
    return t;
}

NavRect NavigatorFrame(int scrollX, int scrollY, int visibleW, int visibleH, double zoom, const ThumbnailGeometry& t) {
    NavRect r;
    // Written as a negation so that NaN is replaced as well as zero and negative zooms.
    if (!(zoom > 0)) zoom = 1.0;
    auto at = [&](int v) { return int(std::floor(v * t.scale / zoom + 0.5)); };
    r.x = at(scrollX);
    r.y = at(scrollY);
    r.width = at(visibleW);
    r.height = at(visibleH);
    if (r.width < 3) r.width = 2;
    if (r.height < 3) r.height = 2;
    // Must come before the position is clamped: it keeps the upper bound there from going
    // negative.
    r.width = std::min(r.width, t.width);
    r.height = std::min(r.height, t.height);
    // A view scrolled to its end may show a little beyond the picture (whole scroll steps): the
    // frame stays on the thumbnail.
    r.x = std::clamp(r.x, 0, t.width - r.width);
    r.y = std::clamp(r.y, 0, t.height - r.height);
    return r;
}

void ClampNavigatorDrag(int& x, int& y, const NavRect& frame, const ThumbnailGeometry& t) {
    x = std::clamp(x, 0, t.width);
    y = std::clamp(y, 0, t.height);
    if (x + frame.width >= t.width) x = t.width - frame.width;
    if (y + frame.height >= t.height) y = t.height - frame.height;
}

void NavigatorScrollPosition(int x, int y, const NavRect& frame, const ThumbnailGeometry& t, double zoom, int& sx,
                             int& sy) {
    if (!(zoom > 0)) zoom = 1.0;
    // At the far edge the full width is mapped instead of the corner: width 100, scale 0.1 and
    // zoom 2 give 2000, the picture's whole zoomed width.
    if (x + frame.width >= t.width) x = t.width;
    if (y + frame.height >= t.height) y = t.height;
    sx = int(std::floor(x * zoom / t.scale + 0.5));
    sy = int(std::floor(y * zoom / t.scale + 0.5));
}

}  // namespace photo
