// Picture effects: point effects, neighbourhood filters, relief and distortion, outlines,
// trimming and gradients. Each works on a whole 24-bit picture and either changes it completely
// or leaves it byte for byte as it was: the result is built in a copy and swapped in at the end,
// so a cancelled run (the progress sink's IsCancelled, asked once a row), a failed allocation or
// a refused argument changes nothing and answers false. Pictures of other depths, and
// pictures without pixels, are refused.
//
// Progress: with a sink, the range becomes 0 .. rows and the position moves after each row.
// Colours are 0x00BBGGRR; luma is 0.299 R + 0.587 G + 0.11400000001 B in double precision.
// The effects record no undo step and ask for no redraw: callers do (UpdateRect).
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/DibImage.h"

namespace orv {
class ProgressSink;
}

namespace img {

// ---- point effects and hidden bits (EffectsPoint.cpp) ----

// Pixels whose luma reaches the threshold become white, the others black.
bool Threshold(CDibImage& image, double threshold, orv::ProgressSink* progress = nullptr);
// t = trunc(percent x 256 / 100); every channel value above t becomes 255 - value.
bool Solarize(CDibImage& image, double percent, orv::ProgressSink* progress = nullptr);
// A copy of the carrier whose lowest bits of red, green and blue hold the bit planes of the
// hidden picture's luma, plane 15 first, from carrier pixel `start` on (wrapping at the end).
// Null for a negative start, a hidden or carrier picture that is empty or not of 24 bits, or
// when the copy cannot be made. A start past the pixel count returns an unchanged copy.
std::unique_ptr<CDibImage> HideImageInLowBits(CDibImage& carrier, CDibImage& hidden, int start);

// ---- services the effects build on (EffectsPoint.cpp, EffectsNeighbourhood.cpp) ----

// grey = trunc(0.3 R + 0.59 G + 0.11 B) into all three channels.
bool ConvertToGrey(CDibImage& image, orv::ProgressSink* progress = nullptr);
// A soft blur of n x n taps (n = size + 2 for odd sizes, size + 3 for even ones): weights
// exp(-(i^2 + j^2)) with the centre at 13 / n, the window clamped at the border; then
// `extraPasses` more passes. False for sizes below 1 or a picture smaller than n.
bool SoftBlur(CDibImage& image, int size, orv::ProgressSink* progress = nullptr, int extraPasses = 0);
// Blend mode 17, the opacity blend: every channel becomes this + (other - this) x alpha / 256
// (alpha from the text as a whole number, 150 when it does not read). `other` must have the
// picture's size and depth. Other modes answer false.
constexpr int kBlendOpacity = 17;
bool BlendImage(CDibImage& image, const char* parameter, int mode, CDibImage& other,
                orv::ProgressSink* progress = nullptr);

// ---- neighbourhood filters (EffectsNeighbourhood.cpp) ----

// Each pixel takes the colour that first reached the highest count of luma values in a diamond
// of radius `radius` (rows above and below the centre one column left of it). Pixels nearer the
// border than the radius stay. False for a radius below 1.
bool OilPaint(CDibImage& image, int radius, orv::ProgressSink* progress = nullptr);
// Per-channel medians of an n x n window (n = size + 1, at most the picture's smaller side), the
// window moved inside the picture at the border; the mask likewise unless maskLimitsEffects.
// False for sizes below 1.
bool Median(CDibImage& image, int size, orv::ProgressSink* progress = nullptr);
// As Median, but a value equal to the window's minimum or maximum is replaced by the nearest
// value that is neither (when there is one); the mask always follows.
bool Despeckle(CDibImage& image, int size, orv::ProgressSink* progress = nullptr);
// Convolution with an n x n kernel of -1 around a centre of n^2 - 1 (n = size + 2 for odd sizes,
// size + 3 for even ones), the window clamped at the border. False for sizes below 1 and
// pictures smaller than n.
bool FindEdges(CDibImage& image, int size, orv::ProgressSink* progress = nullptr);
// Dark lines on a light ground: grey, edges, soft blur, auto contrast and negative (grey pixels)
// in a row, all or none.
bool Sketch(CDibImage& image, int size, orv::ProgressSink* progress = nullptr);
// Each pixel takes the colour at (x + dx, y + dy), clamped into the picture, with dx = (r1 AND n)
// - n / 2 and dy likewise (n = size + 1) from the generator started at `seed`. False for a
// negative size and for pictures of 2 pixels or less in either direction.
bool Diffuse(CDibImage& image, int size, orv::ProgressSink* progress = nullptr, uint32_t seed = 1);
// The 3 x 3 median and mean filters of KernelFilters.h.
bool MedianFilter3x3(CDibImage& image, orv::ProgressSink* progress = nullptr);
bool MeanFilter3x3(CDibImage& image, orv::ProgressSink* progress = nullptr);

// ---- relief, pinch and motion trail (EffectsGeometry.cpp) ----

// Relief shading of the luma surface under a light from `azimuth` and `elevation` (degrees);
// with texture the picture's colours are shaded, without it the shade itself is grey. Shades are
// clamped to 0..255. False for depth -1. Pictures of fewer than 3 rows stay as they are (true).
bool Emboss(CDibImage& image, bool texture, double azimuth, double elevation, double depth,
            orv::ProgressSink* progress = nullptr);
// Pinches (positive amounts, in hundredths) or bulges (negative, in tenths) the inscribed
// ellipse, resampling bilinearly; points outside the picture take `background`. Amount 0 leaves
// every pixel as it is.
bool Pinch(CDibImage& image, double amount, uint32_t background, orv::ProgressSink* progress = nullptr);
// Blends copies shifted step by step along `angle` (degrees) into the picture with rising
// opacity. Steps of 1 or less leave it as it is (true).
bool MotionTrail(CDibImage& image, int angle, int steps, orv::ProgressSink* progress = nullptr);

// ---- bevels, frames, trims and gradients (EffectsOutline.cpp) ----

// Lightens and darkens bands `horizontal` pixels wide at the left and right and `vertical` high
// at the top and bottom, as a raised (or sunken) button. False unless 0 <= 2 horizontal < width
// and 0 <= 2 vertical < height.
bool BevelEdges(CDibImage& image, int horizontal, int vertical, bool raised, orv::ProgressSink* progress = nullptr);

struct FrameSpec {
    int32_t left = 0;    // column of the picture in the new canvas
    int32_t top = 0;     // row of the picture in the new canvas
    int32_t width = 0;   // the canvas
    int32_t height = 0;  //
    int32_t inner = 0;   // width of the inner (sunken) bevel
    int32_t outer = 0;   // width of the outer (raised) bevel
};
// Puts the picture on a larger canvas inside a frame of the colour. False unless both bevels are
// 0 or more, left and top are at least inner + outer, the picture fits inside the frame and the
// canvas is within the DecodeLimits. `placed` receives the picture's rectangle in the canvas.
bool AddFrame(CDibImage& image, const FrameSpec& spec, uint32_t colour, orv::ProgressSink* progress, Rect& placed);
// A flat border, a pixels left and right and b pixels above and below.
bool AddBorder(CDibImage& image, int a, int b, uint32_t colour, orv::ProgressSink* progress, Rect& placed);

struct TrimSpec {
    int32_t width = 0;  // 0 and 0: find the content
    int32_t height = 0;
    int32_t left = 0;  // explicit: the rectangle's corner; automatic: the margins kept
    int32_t top = 0;
};
// Side flags of an automatic trim: a set bit trims that side.
enum TrimSide : int { kTrimBottom = 1, kTrimTop = 2, kTrimLeft = 4, kTrimRight = 8 };
// Crops to the rectangle, or (width and height 0) to the pixels that differ from the colour of
// corner `corner` (0 top-left, 1 bottom-right, 2 top-right, 3 bottom-left) by more than
// `tolerance` and whose mask is not 0. False (nothing changed) for a corner outside 0..3, a
// negative tolerance, content that is all background, or a result that is the whole picture.
bool Trim(CDibImage& image, const TrimSpec& spec, int corner, int flags, int tolerance, Rect& kept);

// Replaces the picture by a linear gradient from c0 at (x0, y0) to c1 at (x1, y1): a pixel takes
// the colour of its centre's projection onto the line, clamped to the two ends. The mask goes.
// False for equal points.
bool FillLinearGradient(CDibImage& image, int x0, int y0, int x1, int y1, uint32_t c0, uint32_t c1);

// For tests: the next `count` effect copies and canvases fail as if memory had run out.
void FailEffectAllocations(int count);

}  // namespace img
