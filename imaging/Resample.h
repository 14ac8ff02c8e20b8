// Resizing packed DIBs: a nearest-neighbour copy of rows and columns, and a two-pass separable
// resampler with the triangle (tent) filter or the Lanczos filter of support 3. Every function
// returns a new DIB of the source's depth with the source's colour table; the source is unchanged.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/PackedDib.h"

namespace img {

constexpr uint32_t kResizeFiltered = 0x10000;   // the filtered resampler (Lanczos-3)
constexpr uint32_t kResizeTriangle = 0x100000;  // with kResizeFiltered: the triangle filter

using ResampleFilter = double (*)(double);

double Sinc(double x);
double TriangleFilter(double x);
double Lanczos3Filter(double x);

PackedDib ResizeDib(const PackedDib& dib, int width, int height, uint32_t flags);
// The wait cursor belongs to the gui caller (the library also runs on workers).
PackedDib ResizeDibFiltered(const PackedDib& dib, int width, int height, uint32_t flags, uint32_t triangle);
PackedDib ResampleDibFiltered(const PackedDib& dib, ResampleFilter filter, double support, int width, int height);
PackedDib ResizeDibNearest(const PackedDib& dib, int width, int height);
void StretchDibRow(uint8_t* target, const uint8_t* source, int targetXFrom, int targetXTo, int sourceXFrom,
                   int sourceXTo, int sourceRow, int targetRow);

// One target pixel's sources: indexes (reflected into the source) and unnormalised weights.
struct Contributor {
    int pixel;
    double weight;
};
std::vector<std::vector<Contributor>> BuildContributors(int sourceCount, int targetCount, ResampleFilter filter,
                                                        double support);

// The source index of every target index for nearest-neighbour stepping: integer error stepping
// when shrinking (halving takes every second index); when enlarging every target index gets a
// source, the last ones the last source.
std::vector<int> NearestSourceIndexes(int sourceCount, int targetCount);

}  // namespace img
