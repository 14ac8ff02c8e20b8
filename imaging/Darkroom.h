// One-click corrections of a picture ("darkroom" operations): black and white, negative, auto
// contrast, smart sharpen (Gaussian blur, convolution, unsharp combination) and noise reduction.
// Each works on the whole image it is given; the photo editor copies a selection into an image of
// its own first and records undo itself.
//
// Depths: black and white and negative address 24-bit pixels only and change nothing (yet answer
// true) at other depths, as the library's callers expect; auto contrast also handles pictures of
// 8 bits or less through their colour table; the sharpening stages and noise reduction refuse
// (false) pictures of other depths than 24 bits.
//
// Progress: with a sink, the range becomes 0 .. rows and the position moves after each row.
#pragma once

namespace orv {
class ProgressSink;
}

namespace img {

class CDibImage;

// grey = 0.3 red + 0.59 green + 0.11 blue (double, truncated) into all three channels.
bool BlackAndWhite(CDibImage& image, orv::ProgressSink* progress = nullptr);
// 255 - value in every channel; with greyOnly only pixels whose three channels are equal.
bool Negative(CDibImage& image, orv::ProgressSink* progress = nullptr, bool greyOnly = false);
// Stretches the brightness range: 1 % of the pixels clipped at either end (0 % when that leaves
// no range), the range mapped onto 0..254. False, nothing changed, for a picture of one brightness.
bool AutoContrast(CDibImage& image, orv::ProgressSink* progress = nullptr);

// A normalised Gaussian of size 2 ceil(radius - 0.5) + 1 (at least 3) with weights
// exp(-(dx^2 + dy^2) / sigma^2), through Convolve.
bool GaussianBlur(CDibImage& image, double radius, double sigma, orv::ProgressSink* progress = nullptr);
// What a convolution reads for taps outside the picture: the opposite edge, or the nearest edge pixel.
enum class ConvolveBorder { Wrap, Clamp };
// Convolves colour (and the mask, unless the image's maskLimitsEffects is set) with a size x size
// kernel, rows outer. The weighted sum is divided by the sum of the weights when that is not 0.
// False when the picture is smaller than the kernel, and when the user cancels (the picture then
// stays as it was).
bool Convolve(CDibImage& image, int size, const double* weights, orv::ProgressSink* progress = nullptr,
              ConvolveBorder border = ConvolveBorder::Wrap);
// Kind 21, the unsharp combination: value + (value - blurred) x amount where |2 diff| reaches the
// threshold; parameters "AMOUNTxTHRESHOLD" (threshold as a fraction of 255). The mask stays.
bool CombineUnsharp(CDibImage& image, const char* parameters, int kind, CDibImage& blurred,
                    orv::ProgressSink* progress = nullptr);
constexpr int kCombineUnsharp = 21;
// Unsharp masking with radius 3, sigma 1, amount 1, threshold 0: every channel becomes
// 2 x value - blurred value. The four numbers of the callers have no effect. Records no undo
// step: the caller does. False for pictures smaller than 7 x 7 or not of 24 bits.
bool SmartSharpen(CDibImage& image, double value1, double value2, double value3, double value4,
                  orv::ProgressSink* progress = nullptr);

// Edge-keeping smoothing: each pixel becomes the weighted mean of the pixels of its 5 x 5 window
// whose colour is close to its own. The two rows and columns at every edge stay as they are.
bool ReduceNoise(CDibImage& image);

// The blur of CDibImage::Blur over pixel rows (24-bit pictures).
bool BlurRows(CDibImage& image);

}  // namespace img
