/*
 * Holds one colour as both RGB and HSV and ties it to two pictures: a box drawn on three RGB axes,
 * and a hue and saturation wheel with a brightness bar. A change to one form recomputes the other
 * through FromRgb or FromHsv. Press decides what the mouse has grabbed, Drag applies further
 * points to it and Release lets go. The two picture functions at the end compute pixel colours
 * from coordinates relative to a picture's corner, while the model works with the frames' offsets
 * added.
 */
#include "ui/core/CustomColor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orv::ui {

namespace {

// The wheel was laid out with this value of pi.
constexpr double kPi = 3.14159265358;

// Offsets of the RGB picture's axis origin and ends from its top-left corner.
constexpr IntPoint kOrigin{102, 108};
// In channel order red, green, blue. Since y grows downwards, red runs 99 pixels straight up and
// the others run down to the left and right.
constexpr std::array<IntPoint, 3> kEnds{{{102, 9}, {23, 147}, {181, 147}}};

// Converting a NaN or an out-of-range double to int is undefined, so those cases are settled
// first. The rest is cut towards zero: 2.9 gives 2 and -2.9 gives -2.
int Trunc(double v) {
    if (std::isnan(v)) return 0;
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(v);
}

IntPoint Offset(IntPoint p, IntPoint by) { return {p.x + by.x, p.y + by.y}; }

LineRecord LineThrough(IntPoint p, double slope) {
    LineRecord l{double(p.x), double(p.y), slope, 0};
    l.intercept = GetLineIntercept(l);
    return l;
}

int Channel(const RgbColor& c, int ch) { return ch == 0 ? c.red : ch == 1 ? c.green : c.blue; }

}  // namespace

// Accepts one whole number with an optional sign and surrounding spaces; other text counts as 0.
// So " +7 " gives 7, while "12a", "-" and an empty text give 0.
int ParseTypedNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const size_t digits = i;
    long long value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // Capping at each digit keeps the next multiplication within long long, however long the
        // text is: 99999999999 ends as 2147483647.
        value = std::min<long long>(value * 10 + (text[i] - '0'), std::numeric_limits<int>::max());
        ++i;
    }
    if (i == digits) return 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i != text.size()) return 0;
    return int(negative ? -value : value);
}

// Hue stops at 359 instead of wrapping, so 360 becomes 359, not 0.
int ClampFieldValue(ColorField field, int value) { return std::clamp(value, 0, field == ColorField::Hue ? 359 : 255); }

CustomColorModel::CustomColorModel(IntPoint rgbFrame, IntPoint hsbFrame, uint32_t colorref) {
    rgbFrame_ = {rgbFrame.x, rgbFrame.y, rgbFrame.x + kRgbPictureSize, rgbFrame.y + kRgbPictureSize};
    // The extra 50 pixels hold a gap of 20, the bar's 20 and a margin of 10.
    hsbFrame_ = {hsbFrame.x, hsbFrame.y, hsbFrame.x + kWheelPictureWidth + 50, hsbFrame.y + kWheelPictureHeight};
    wheelCentre_ = {hsbFrame.x + 100, hsbFrame.y + 100};
    bar_.left = hsbFrame.x + kWheelPictureWidth + 20;
    bar_.right = bar_.left + 20;
    bar_.top = hsbFrame.y;
    bar_.bottom = bar_.top + kWheelPictureHeight;
    origin_ = Offset(kOrigin, rgbFrame);
    for (int ch = 0; ch < 3; ++ch) {
        ends_[size_t(ch)] = Offset(kEnds[size_t(ch)], rgbFrame);
        const IntPoint e = ends_[size_t(ch)];
        lengths_[size_t(ch)] = GetPointDistance(origin_.x, origin_.y, e.x, e.y);
        LineRecord& l = axes_[size_t(ch)];
        l.x = origin_.x;
        l.y = origin_.y;
        l.slope = GetLineSlope(e.x, e.y, origin_.x, origin_.y);
        l.intercept = GetLineIntercept(l);
    }
    SetColor(colorref);
    // SetColor leaves old_ alone, so the starting colour stays available for comparison while the
    // current one changes.
    old_ = colorref & 0xFFFFFF;
}

void CustomColorModel::SetColor(uint32_t colorref) {
    // Red is in the lowest byte: 0x3399FF gives red 255, green 153 and blue 51, which HexText
    // writes in the opposite order as FF9933. A top byte is ignored.
    rgb_ = {int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF)};
    FromRgb();
}

uint32_t CustomColorModel::ColorRef() const {
    return uint32_t(rgb_.red) | (uint32_t(rgb_.green) << 8) | (uint32_t(rgb_.blue) << 16);
}

std::string CustomColorModel::HexText() const {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", unsigned(rgb_.red), unsigned(rgb_.green), unsigned(rgb_.blue));
    return text;
}

int CustomColorModel::Value(ColorField field) const {
    switch (field) {
    case ColorField::Red: return rgb_.red;
    case ColorField::Green: return rgb_.green;
    case ColorField::Blue: return rgb_.blue;
    case ColorField::Hue: return hsv_.hue;
    case ColorField::Saturation: return hsv_.saturation;
    case ColorField::Brightness: return hsv_.value;
    }
    return 0;
}

bool CustomColorModel::SetField(ColorField field, int value) {
    // Compared before clamping, so 300 entered for a red of 255 returns true although red stays
    // 255.
    if (value == Value(field)) return false;
    value = ClampFieldValue(field, value);
    switch (field) {
    case ColorField::Red: rgb_.red = value; break;
    case ColorField::Green: rgb_.green = value; break;
    case ColorField::Blue: rgb_.blue = value; break;
    case ColorField::Hue: hsv_.hue = value; break;
    case ColorField::Saturation: hsv_.saturation = value; break;
    case ColorField::Brightness: hsv_.value = value; break;
    }
    if (field == ColorField::Red || field == ColorField::Green || field == ColorField::Blue)
        FromRgb();
    else
        FromHsv();
    return true;
}

void CustomColorModel::FromRgb() { hsv_ = RgbToHsv(rgb_); }

// The result is not converted back to HSV. At brightness 0 the RGB form is black, yet hue and
// saturation survive, and raising the brightness brings the colour back.
void CustomColorModel::FromHsv() {
    const RgbColor c = HsvToRgb(hsv_);
    // ColorRef shifts the channels into bytes, so a value above 255 would spill into its
    // neighbour.
    rgb_ = {std::clamp(c.red, 0, 255), std::clamp(c.green, 0, 255), std::clamp(c.blue, 0, 255)};
}

// A press on the wheel or bar changes the colour at once, while a press on an RGB handle just
// grabs it. Returns whether anything was grabbed.
bool CustomColorModel::Press(int x, int y) {
    hsbDrag_ = HsbDrag::None;
    handle_ = -1;
    if (hsbFrame_.Contains(x, y)) {
        if (GetPointDistance(x, y, wheelCentre_.x, wheelCentre_.y) < kWheelRadius + 1)
            hsbDrag_ = HsbDrag::Wheel;
        else if (bar_.Contains(x, y))
            hsbDrag_ = HsbDrag::Bar;
        if (hsbDrag_ == HsbDrag::Wheel) PickWheel(x, y);
        if (hsbDrag_ == HsbDrag::Bar) PickBar(y);
        return hsbDrag_ != HsbDrag::None;
    }
    if (rgbFrame_.Contains(x, y)) {
        // Where handles overlap, the first in red, green, blue order is taken.
        for (int ch = 0; ch < 3; ++ch) {
            const IntRect h = HandleRect(ch);
            // The handle's outline includes its right and bottom edges.
            if (x >= h.left && x <= h.right && y >= h.top && y <= h.bottom) {
                handle_ = ch;
                return true;
            }
        }
    }
    return false;
}

// The point is not tested against the frames, so a drag continues outside them and the pick
// functions limit the values.
bool CustomColorModel::Drag(int x, int y) {
    const uint32_t before = ColorRef();
    const HsvColor hsvBefore = hsv_;
    if (hsbDrag_ == HsbDrag::Wheel)
        PickWheel(x, y);
    else if (hsbDrag_ == HsbDrag::Bar)
        PickBar(y);
    else if (handle_ >= 0)
        DragHandle(handle_, x, y);
    else
        return false;
    // HSV is compared too, because on black the wheel can change the hue while the RGB form stays
    // the same, and the marker still has to move.
    return before != ColorRef() || hsvBefore.hue != hsv_.hue || hsvBefore.saturation != hsv_.saturation ||
           hsvBefore.value != hsv_.value;
}

void CustomColorModel::Release() {
    hsbDrag_ = HsbDrag::None;
    handle_ = -1;
}

void CustomColorModel::PickWheel(int x, int y) {
    int hue = Trunc(GetPointAngle(x, y, wheelCentre_.x, wheelCentre_.y) * 180 / kPi);
    // Angles below zero continue the circle: -90 becomes 270.
    if (hue < 0) hue += 360;
    hsv_.hue = std::clamp(hue, 0, 359);
    const int d = GetPointDistance(x, y, wheelCentre_.x, wheelCentre_.y);
    // Saturation grows with the distance from the centre: half the radius gives 127, and points
    // beyond the rim are held at 255.
    hsv_.saturation = std::min(255, Trunc(double(d) * 255 / kWheelRadius));
    FromHsv();
}

void CustomColorModel::PickBar(int y) {
    const int height = bar_.Height();
    // The bar's bottom is 0 and its top 255; points above or below it are clamped to those ends.
    hsv_.value = std::clamp(Trunc(double(bar_.bottom - y) * 255 / height), 0, 255);
    FromHsv();
}

void CustomColorModel::DragHandle(int channel, int x, int y) {
    // The pointer is first tied to the channel's side of the origin. Red follows vertical movement
    // alone; green and blue take y from the handle's present position, so horizontal movement
    // drives them.
    if (channel == 0) {
        x = origin_.x;
        y = std::min(y, origin_.y);
    } else if (channel == 1) {
        x = std::min(x, origin_.x);
        y = AxisPoint(1).y;
    } else {
        x = std::max(x, origin_.x);
        y = AxisPoint(2).y;
    }
    const int length = lengths_[size_t(channel)];
    const int d = std::min(GetPointDistance(x, y, origin_.x, origin_.y), length);
    // Distance along the axis becomes the value: red dragged 50 pixels up its 99-pixel axis gives
    // 128.
    const int value = std::clamp(Trunc(double(d) / length * 255), 0, 255);
    if (channel == 0) rgb_.red = value;
    if (channel == 1) rgb_.green = value;
    if (channel == 2) rgb_.blue = value;
    FromRgb();
}

IntPoint CustomColorModel::AxisPoint(int channel) const {
    const int length = lengths_[size_t(channel)];
    // The reverse of DragHandle's scaling, also cut to a whole number: red 128 lies 49 pixels
    // along a 99-pixel axis, so a handle may sit slightly short of the pointer.
    const int radius = Trunc(double(Channel(rgb_, channel)) * length / 255);
    const IntPoint e = ends_[size_t(channel)];
    return IntersectLineWithCircle(origin_.x, origin_.y, e.x, e.y, radius, length);
}

IntRect CustomColorModel::HandleRect(int channel) const {
    const IntPoint p = AxisPoint(channel);
    return {p.x - 5, p.y - 5, p.x + 5, p.y + 5};
}

std::array<IntPoint, 8> CustomColorModel::BoxCorners() const {
    const IntPoint r = AxisPoint(0), g = AxisPoint(1), b = AxisPoint(2);
    const double sr = axes_[0].slope, sg = axes_[1].slope, sb = axes_[2].slope;
    // Each mixed corner completes a parallelogram: the line through red's point parallel to the
    // green axis meets the line through green's point parallel to the red axis.
    const IntPoint rg = IntersectLines(LineThrough(r, sg), LineThrough(g, sr));
    const IntPoint gb = IntersectLines(LineThrough(g, sb), LineThrough(b, sg));
    const IntPoint rb = IntersectLines(LineThrough(r, sb), LineThrough(b, sr));
    // The corner with all three channels is reached from two mixed corners, so rg and gb must be
    // computed first.
    const IntPoint rgb = IntersectLines(LineThrough(gb, sr), LineThrough(rg, sb));
    return {origin_, r, rg, g, gb, rgb, rb, b};
}

// The nine edges that don't touch the origin; the three along the axes are left out. The indexes
// depend on the order in which BoxCorners returns its points.
const std::array<std::pair<int, int>, 9>& CustomColorModel::BoxEdges() {
    // Corner indexes: 0 origin, 1 red, 2 red+green, 3 green, 4 green+blue, 5 all, 6 red+blue, 7 blue.
    static const std::array<std::pair<int, int>, 9> edges{
        {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 2}, {5, 6}, {6, 7}, {7, 4}, {1, 6}}};
    return edges;
}

IntPoint CustomColorModel::WheelMarkerCentre() const {
    return HueSatToPoint(hsv_.hue, hsv_.saturation, wheelCentre_.x, wheelCentre_.y);
}

IntRect CustomColorModel::WheelMarker() const {
    const IntPoint p = WheelMarkerCentre();
    return {p.x - 5, p.y - 5, p.x + 5, p.y + 5};
}

// The reverse of PickBar: brightness 255 puts the marker at the bar's top and 0 at its bottom.
int CustomColorModel::BarMarkerY() const { return bar_.bottom - Trunc(double(bar_.Height()) * hsv_.value / 255); }

IntRect CustomColorModel::BarMarker() const {
    const int y = BarMarkerY();
    return {bar_.left - 2, y - 4, bar_.right + 2, y + 4};
}

// Returns 256 RGB triplets, brightest first, at the current hue and saturation. With a height of
// 200 the first entry has brightness 253 and entry 199 has 0; entries from 200 on stay black.
std::vector<uint8_t> CustomColorModel::BarPalette() const {
    std::vector<uint8_t> palette(256 * 3, 0);
    const int height = std::min(bar_.Height(), 256);
    for (int k = 0; k < height; ++k) {
        const int v = Trunc(double(height - 1 - k) * 255 / height);
        const RgbColor c = HsvToRgb({hsv_.hue, hsv_.saturation, v});
        palette[size_t(k) * 3] = uint8_t(std::clamp(c.red, 0, 255));
        palette[size_t(k) * 3 + 1] = uint8_t(std::clamp(c.green, 0, 255));
        palette[size_t(k) * 3 + 2] = uint8_t(std::clamp(c.blue, 0, 255));
    }
    return palette;
}

bool RgbPictureColor(int x, int y, RgbColor& out) {
    // p - origin as s * A + t * B over each pair of axes; inside a face when both lie in 0..1.
    const double px = x - kOrigin.x, py = y - kOrigin.y;
    for (int a = 0; a < 3; ++a) {
        const int b = (a + 1) % 3;
        const double ax = kEnds[size_t(a)].x - kOrigin.x, ay = kEnds[size_t(a)].y - kOrigin.y;
        const double bx = kEnds[size_t(b)].x - kOrigin.x, by = kEnds[size_t(b)].y - kOrigin.y;
        const double det = ax * by - ay * bx;
        // Cramer's rule solves for the two axis shares; det is nonzero because no two axes are
        // parallel. At red's end, (102, 9), s is 1 and t is 0, giving (255, 0, 0).
        const double s = (px * by - py * bx) / det;
        const double t = (ax * py - ay * px) / det;
        // The small tolerance keeps points on an axis shared by two faces from being lost to
        // rounding in both.
        if (s < -1e-9 || t < -1e-9 || s > 1 || t > 1) continue;
        int v[3] = {0, 0, 0};
        v[a] = std::clamp(Trunc(s * 255 + 0.5), 0, 255);
        v[b] = std::clamp(Trunc(t * 255 + 0.5), 0, 255);
        out = {v[0], v[1], v[2]};
        return true;
    }
    return false;
}

bool WheelPictureColor(int x, int y, RgbColor& out) {
    // y is flipped so that angles grow counterclockwise from the right: the point (100, 50) has
    // hue 90. The wheel is always painted at full brightness, whatever the model's value.
    const double dx = x - 100, dy = 100 - y;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d > kWheelRadius) return false;
    double hue = std::atan2(dy, dx) * 180 / kPi;
    if (hue < 0) hue += 360;
    const RgbColor c =
        HsvToRgb({std::clamp(Trunc(hue), 0, 359), std::clamp(Trunc(d * 255 / kWheelRadius), 0, 255), 255});
    out = {std::clamp(c.red, 0, 255), std::clamp(c.green, 0, 255), std::clamp(c.blue, 0, 255)};
    return true;
}

}  // namespace orv::ui
