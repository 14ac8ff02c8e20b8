// The model of the Custom Color page: one colour held both as red, green, blue and as hue,
// saturation, brightness, and the mappings between those values and the page's pictures: the RGB
// box (three axes from one origin, a handle on each, the box their values span), the hue and
// saturation wheel (radius 100, hue counter-clockwise from three o'clock, saturation outwards) and
// the brightness bar beside it. The page only draws what this gives and feeds it the mouse and
// the typed numbers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/ColorGeometry.h"

namespace orv::ui {

struct IntRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const IntRect&) const = default;
};

// The pictures' sizes: the RGB box picture and the wheel picture.
constexpr int kRgbPictureSize = 190;
constexpr int kWheelPictureWidth = 202;
constexpr int kWheelPictureHeight = 201;
constexpr int kWheelRadius = 100;

enum class ColorField { Red, Green, Blue, Hue, Saturation, Brightness };
enum class HsbDrag { None = 0, Wheel = 1, Bar = 2 };

// A typed number as the page reads it: an optional sign and digits with blanks around; anything
// else reads as 0.
int ParseTypedNumber(const std::string& text);
// The value kept for a typed one: 0..255, hue 0..359.
int ClampFieldValue(ColorField field, int value);

class CustomColorModel {
public:
    // The RGB picture's top-left corner and the wheel picture's top-left corner, in the page's
    // coordinates; the colour starts as `colorref` (red in the low byte), which is also the old one.
    CustomColorModel(IntPoint rgbFrame, IntPoint hsbFrame, uint32_t colorref);

    // Another page changed the colour: take it (the old colour stays).
    void SetColor(uint32_t colorref);
    uint32_t ColorRef() const;
    uint32_t OldColorRef() const { return old_; }
    // "RRGGBB" of the current colour.
    std::string HexText() const;
    int Value(ColorField field) const;
    RgbColor Rgb() const { return rgb_; }
    HsvColor Hsb() const { return hsv_; }

    // A typed value: false when it equals the current one (nothing changes), else stored clamped
    // and the other three values follow.
    bool SetField(ColorField field, int value);

    // A button press: on the wheel (within 100 pixels of its centre) or the bar starts an HSB
    // drag and picks at once; on a handle of the RGB box starts a handle drag. True when a drag
    // started (the page then holds the mouse).
    bool Press(int x, int y);
    // A move while dragging: the pick or the handle follows. True when the colour changed.
    bool Drag(int x, int y);
    // The button went up: the drag ends (the page writes the result then).
    void Release();
    bool Dragging() const { return hsbDrag_ != HsbDrag::None || handle_ >= 0; }

    // Picks (also used by Press and Drag).
    void PickWheel(int x, int y);
    void PickBar(int y);
    void DragHandle(int channel, int x, int y);  // 0 red, 1 green, 2 blue

    // Geometry for drawing and tests.
    IntPoint WheelCentre() const { return wheelCentre_; }
    IntRect RgbFrame() const { return rgbFrame_; }
    IntRect HsbFrame() const { return hsbFrame_; }
    IntRect BarRect() const { return bar_; }
    IntPoint Origin() const { return origin_; }
    IntPoint AxisEnd(int channel) const { return ends_[size_t(channel)]; }
    int AxisLength(int channel) const { return lengths_[size_t(channel)]; }
    IntPoint AxisPoint(int channel) const;
    IntRect HandleRect(int channel) const;
    // Origin, red, red+green, green, green+blue, red+green+blue, red+blue, blue.
    std::array<IntPoint, 8> BoxCorners() const;
    // The nine box edges as corner index pairs, in drawing order.
    static const std::array<std::pair<int, int>, 9>& BoxEdges();
    IntPoint WheelMarkerCentre() const;
    IntRect WheelMarker() const;
    int BarMarkerY() const;
    IntRect BarMarker() const;
    // The bar's 256-entry palette (red, green, blue each): entry k = row k from the top.
    std::vector<uint8_t> BarPalette() const;

private:
    void FromRgb();
    void FromHsv();

    IntRect rgbFrame_, hsbFrame_, bar_;
    IntPoint origin_, wheelCentre_;
    std::array<IntPoint, 3> ends_{};
    std::array<int, 3> lengths_{};
    std::array<LineRecord, 3> axes_{};
    RgbColor rgb_;
    HsvColor hsv_;
    uint32_t old_ = 0;
    HsbDrag hsbDrag_ = HsbDrag::None;
    int handle_ = -1;
};

// The colour of the RGB picture at a point of it (kRgbPictureSize square, origin and axes as the
// model places them): the colour cube seen along its grey diagonal, with black in the middle;
// false outside the hexagon (background).
bool RgbPictureColor(int x, int y, RgbColor& out);
// The colour of the wheel picture at a point (radius 100 around (100, 100), full brightness);
// false outside the wheel.
bool WheelPictureColor(int x, int y, RgbColor& out);

}  // namespace orv::ui
