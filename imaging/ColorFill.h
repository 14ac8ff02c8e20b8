// Colour replacement, flattening and blending, flood fills by colour and by mask value, and square
// dabs of colour or mask value.
//
// Colours are 0x00BBGGRR. A pixel matches a colour within tolerance t when, for t = 0, all three
// components are equal, and for t > 0 when dR^2 + dG^2 + dB^2 <= t^2. Negative tolerances are
// refused.
//
// ReplaceColor, FlattenMaskOnColor, BlendWithColor, FloodFill and FloodFillMask run in the effect
// frame (Effects.h): 24-bit pictures only, the result built in a copy and swapped in at the end,
// so a refusal, a failed allocation or a cancel leaves the picture as it was and answers false.
// BoundaryFill and the dabs change the picture in place.
#pragma once

#include <cstdint>

#include "imaging/DibImage.h"
#include "imaging/DrawLine.h"

namespace orv {
class ProgressSink;
}

namespace img {

// Pixels matching `oldColour` within the tolerance become `newColour`.
bool ReplaceColor(CDibImage& image, int tolerance, uint32_t oldColour, uint32_t newColour,
                  orv::ProgressSink* progress = nullptr);
// Every pixel with a mask value m below 255 becomes (background x (255 - m) + pixel x m) / 255;
// the mask goes afterwards.
bool FlattenMaskOnColor(CDibImage& image, uint32_t background, orv::ProgressSink* progress = nullptr);
// Every component becomes (colour x percent + pixel x (100 - percent)) / 100 (percent 0..100, else
// refused); the mask goes unless kept.
bool BlendWithColor(CDibImage& image, uint32_t colour, int percent, bool keepMask,
                    orv::ProgressSink* progress = nullptr);

// How a flood fill decides which pixels it takes.
enum FloodMode : int {
    kFloodToBorder = 0,  // pixels that match neither the reference nor the fill colour
    kFloodByColour = 2,  // pixels that match the reference colour (FloodFillMask: the seed's mask value)
};

// Fills the 4-connected area around the seed. By colour: pixels matching `reference` whose mask
// is not 0; otherwise the pixels up to a border of `reference` (or `fill`). A filled pixel with
// mask value m gets fill x m / 255 per component (the whole fill colour at 255). False for a seed
// outside, a fill colour within the tolerance of the reference, a negative tolerance.
bool FloodFill(CDibImage& image, uint32_t fill, int tolerance, uint32_t reference, int seedX, int seedY, int mode,
               orv::ProgressSink* progress = nullptr);
// As FloodFill by mask value: by colour (mode 2) the pixels whose mask value lies within the
// tolerance of the seed's; otherwise those outside it that match neither colour. A filled pixel's
// mask m becomes 255 - m and its colour fill x (255 - m) / 255.
bool FloodFillMask(CDibImage& image, uint32_t fill, int tolerance, uint32_t reference, int seedX, int seedY, int mode,
                   orv::ProgressSink* progress = nullptr);
// Paints the 4-connected area around the seed bounded by pixels of `boundary` (or already of
// `newColour`). Palette pictures take the index of the nearest palette entry. False without
// pixels or for a seed outside.
bool BoundaryFill(CDibImage& image, int seedX, int seedY, uint32_t newColour, uint32_t boundary);

// A size x size square whose top-left corner is point - size / 2 (the corner is handed back in
// `point`): each component becomes opacity x colour / 100, plus pixel x (100 - opacity) / 100
// where the mask is not 0; mask values 0 become 255 unless the mask is locked. Nothing for a
// negative point or size, or a corner past the right or bottom edge; 24- and 32-bit pictures.
void PaintSquareDab(CDibImage& image, LinePoint& point, int size, uint32_t colour, int opacity);
// As PaintSquareDab, setting the mask values of the square.
void SetMaskSquare(CDibImage& image, LinePoint& point, int size, uint8_t value);

}  // namespace img
