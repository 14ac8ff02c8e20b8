// What a flat image button paints for its state: the fill, the frame, where the 32 x 32 icon and
// the caption go, and the caption's colours. The control draws exactly this.
#pragma once

#include "ui/core/CustomColor.h"

namespace orv::ui {

struct FlatButtonState {
    bool hot = false;
    bool pressed = false;
    bool selected = false;
    bool enabled = false;
};

enum class FlatFill { Face, Hot, Down };
enum class FlatTextColor { Text, Light };

struct FlatButtonPaint {
    FlatFill fill = FlatFill::Face;
    bool frame = false;
    IntRect frameRect;  // the client area less a 4-pixel strip on the right
    IntPoint icon;      // top-left of the 32 x 32 icon
    IntRect text;       // the caption's box (centred on one line)
    FlatTextColor textColor = FlatTextColor::Text;
    bool embossed = false;  // disabled: the caption again in the light colour, 1 pixel right and down
};

FlatButtonPaint ComputeFlatButtonPaint(int width, int height, const FlatButtonState& state);

// The fixed colours: border, hot fill, down fill (0xRRGGBB).
constexpr unsigned kFlatBorderColor = 0x0A246A;
constexpr unsigned kFlatHotColor = 0x8592B5;
constexpr unsigned kFlatDownColor = 0xB6BDD2;

}  // namespace orv::ui
