// Whole-picture conversions: nearest-neighbour resizes, a black-and-white ordered dither, 3 x 3
// smoothing inside a mask (directly, or through a picture of double size), a coloured picture from
// an 8-bit coverage picture, a crop to the bounds of the mask, and scaling points about the centre
// of their bounding box.
//
// Masks handed in as byte arrays are one byte per pixel, rows from the top, like the mask plane of
// CDibImage.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "imaging/DibImage.h"

namespace img {

// A new picture of W x H whose pixel (i, j) is the source's pixel nearest to (Ws i / W, Hs j / H)
// (halves rounded up); destination pixels whose source lies outside the picture keep 0. The
// source's depth and palette. Null for a size of 0 or beyond the DecodeLimits.
PackedDib ResizeNearest(CDibImage& image, int newWidth, int newHeight, int sourceWidth, int sourceHeight);
// As ResizeNearest into an 8-bit grey picture; a pixel takes the low byte of the source's value
// (the palette index, or the red of a 24-bit pixel).
PackedDib ResizeNearestToGray(CDibImage& image, int newWidth, int newHeight, int sourceWidth, int sourceHeight);

// The 8 x 8 ordered-dither thresholds, row y mod 8, column x mod 8.
extern const uint8_t kOrderedDither8x8[8][8];
// The picture becomes black and white at `bitCount` (1, 4, 8 or 24): its grey, contrast-stretched,
// is white where 0.299 R + 0.587 G + 0.11400000001 B exceeds the threshold. Indexed results have the
// colour table black, white. False for other depths and pictures without pixels (unchanged).
bool DitherToBlackAndWhite(CDibImage& image, int bitCount);

// Every interior pixel of a 24-bit picture becomes the rounded mean of the pixels of its 3 x 3
// neighbourhood whose mask byte is not 0 (all of them without a mask), computed from the pixels
// as they were; the mask byte of a pixel so smoothed becomes 255. Pictures of 2 pixels or less
// either way are left alone.
void SmoothDibSection3x3(CDibImage& section, uint8_t* mask);
// Smooths a 24-bit picture through a copy of double size (each pixel a 2 x 2 block), then takes
// every other pixel back; with a mask, a mask byte whose 2 x 2 block's mean after smoothing exceeds
// 64 takes that mean. False for other depths or when the copy cannot be made.
bool SmoothBitmapInMask(CDibImage& bitmap, uint8_t* mask);
// A 24-bit picture of `count` columns from column `first` of an 8-bit picture: each component is
// component(colour) x v / 255 + (255 - v), so v = 255 gives the colour and 0 white. Null for other
// depths and for columns outside the picture.
std::unique_ptr<CDibImage> CreateImageFromCoverage(CDibImage& coverage, int first, int count, uint32_t colour);
// A new picture of the box of the non-zero mask bytes inside a transparent black border of
// `border` (0..255) pixels. Null without a mask, for an all-0 mask, for a border outside 0..255,
// and for a box that is the whole picture with no border.
std::unique_ptr<CDibImage> CropToMaskBounds(CDibImage& image, int border);

struct PointD {
    double x = 0, y = 0;
    bool operator==(const PointD&) const = default;
};
// Scales the points by `factor` about the centre of their bounding box into `out` (at least as
// long as `in`); returns the number written.
int ScalePointsAboutCenter(std::span<const PointD> in, double factor, std::span<PointD> out);

}  // namespace img
