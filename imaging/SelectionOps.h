// Neighbourhood operations on a selection channel held in a pixel region (one byte a pixel, 0
// unselected, 255 selected): Gaussian feather, grow and shrink by an ellipse, a soft border around
// the selection's edge, and the distance map. Each works in buffers of its own call.
//
// Radii larger than the region reach no further than the region does, so the work and the
// memory of a call are bounded by the region's size whatever the radius; negative radii do
// nothing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "imaging/PixelRegion.h"

namespace img {

// Gaussian blur of the last byte of every pixel, deviation from each radius (the curve falls to
// 1/255 at the radius). Both radii 0: nothing. Values beyond the edges are the edge values.
bool FeatherPixelRegion(PixelRegion& region, double radiusX, double radiusY);
// Grey dilation by the ellipse of MakeEllipseHalfHeights; the edges repeat outwards. Nothing
// unless both radii are at least 1.
bool GrowPixelRegion(PixelRegion& region, int radiusX, int radiusY);
// Grey erosion by the same ellipse. With the edge lock the edges repeat outwards; without it the
// outside is 0, so the selection leaves the edges.
bool ShrinkPixelRegion(PixelRegion& region, int radiusX, int radiusY, bool edgeLock);
// The selection becomes a soft border of the given radii around its edge. Either radius 0: the
// region is cleared.
bool BorderPixelRegion(PixelRegion& region, int radiusX, int radiusY);
// Every pixel's distance from the unselected area and the region's right and bottom edges, with
// the nearest unselected value in the fraction (m + f / 256), from the first byte of each source
// pixel into a destination of 4-byte floats of the same size. Returns the largest value, or a
// negative value when the regions are refused.
float DistanceMapPixelRegion(const PixelRegion& source, PixelRegion& destination);

// Supporting operations.
// The Gaussian curve of the deviation scaled to 255 at its centre, entries -length .. length.
std::vector<int> MakeGaussianCurve(double deviation, int& length);
// Pairs (length of the run of equal values from j on, value) for every position j of `count`
// values read `step` bytes apart.
void RunLengthEncode(const uint8_t* values, std::span<int> pairs, int count, int step);
// Half-heights of the ellipse of radii rx and ry at column offsets -rx .. rx (table[d + rx]).
void MakeEllipseHalfHeights(std::span<int16_t> table, int rx, int ry);
// 255 for an inside pixel (128 and more) of the current row that has an outside neighbour among
// its eight; neighbours beyond the row's ends count as inside.
void MarkBoundaryRow(uint8_t* out, const uint8_t* above, const uint8_t* current, const uint8_t* below, int width);

}  // namespace img
