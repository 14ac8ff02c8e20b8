// Resampling of one pixel region into another of a different size: a separable scaler (linear,
// Catmull-Rom cubic or nearest neighbour) that works in doubles on pixels premultiplied by their
// mask, and an area-averaging subsampler that reads every n-th source pixel.
//
// Source and destination have the same bytes a pixel and either both have a mask or neither;
// empty regions are refused (false, nothing written).
#pragma once

#include <span>

#include "imaging/PixelRegion.h"

namespace img {

enum class RegionInterpolation { Linear = 0, Cubic = 1, Nearest = 2 };

// Resamples the whole source into the whole destination.
bool ScalePixelRegion(const PixelRegion& source, PixelRegion& destination,
                      RegionInterpolation interpolation = RegionInterpolation::Linear);
// Destination column x takes source column (w x + w / 2) / W, rows alike.
bool ScalePixelRegionNearest(const PixelRegion& source, PixelRegion& destination);
// Area average of the source taken at every step-th pixel into the destination, which may be no
// larger than (source width / step) x (source height / step). The destination's mask is not
// written. Steps below 1 are refused.
bool SubsamplePixelRegion(const PixelRegion& source, PixelRegion& destination, int step);

// (((-a + 3b - 3c + d) dx + (2a - 5b + 4c - d)) dx + (c - a)) dx + 2b, halved: the Catmull-Rom
// value between b and c at fraction dx.
double CubicWeight(double dx, double a, double b, double c, double d);
// One row of `values` doubles a pixel, `srcWidth` pixels (with two copies of the end pixels
// before s[0] and after the last), to `dstWidth` pixels: widened by interpolation...
void ExpandRow(double* dst, const double* src, int values, int srcWidth, int dstWidth, RegionInterpolation how);
// ...or narrowed by the mean over windows of srcWidth / dstWidth pixels.
void ShrinkRow(double* dst, const double* src, int values, int srcWidth, int dstWidth);
// Moves the first pointer to the end: the oldest row's storage receives the next row.
template <class T>
void RotatePointers(std::span<T*> pointers) {
    if (pointers.empty()) return;
    T* first = pointers[0];
    for (size_t i = 1; i < pointers.size(); ++i) pointers[i - 1] = pointers[i];
    pointers[pointers.size() - 1] = first;
}

}  // namespace img
