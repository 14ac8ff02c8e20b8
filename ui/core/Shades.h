// Colours and geometry of the shade slider: four shades of one base colour by a luminance shift
// in the hue-luminance-saturation space (each component 0..240), and the two end marks.
#pragma once

#include <cstdint>
#include <utility>

namespace orv::ui {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct Hls {
    int h = 0, l = 0, s = 0;  // 0..240 each (hue 240 wraps to 0)
    bool operator==(const Hls&) const = default;
};

Hls RgbToHls(Rgb c);
Rgb HlsToRgb(Hls c);

// Shifts the luminance by n thousandths of the way to white (n > 0) or to black (n < 0).
Rgb AdjustLuma(Rgb c, int n);

struct SliderShades {
    Rgb base, light, midDark, dark, darkest;
};
SliderShades MakeSliderShades(Rgb base);  // light +500, mid-dark -210, dark -333, darkest -500

struct MarkRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    bool operator==(const MarkRect&) const = default;
};

// The white (first) and darkest (second) end marks in a client area of width w and height h.
// ticksBefore: ticks on top (horizontal) or on the left (vertical).
std::pair<MarkRect, MarkRect> EndMarkRects(int w, int h, bool vertical, bool ticksBefore);

}  // namespace orv::ui
