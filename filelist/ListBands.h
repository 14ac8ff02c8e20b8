// The arrangement of a list pane's bands (list toolbar, progress, address boxes, filter bar):
// rows of bands in order, a band with the break flag starting a new row. The user moves a band
// by its gripper to another place or row, or widens the band before it; the arrangement is kept
// in the profile as band-state text.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "app/core/BandState.h"

namespace orv {

using app::BandInfo;

// The rows of `bands` as index lists. The first band always starts the first row.
std::vector<std::vector<size_t>> BandRows(std::span<const BandInfo> bands);

// Where a dragged band goes: before the band `beforeId` in row `row` of BandRows (taken before
// the move), or at the end of that row when `beforeId` is -1. Row -1 is a new first row, a row
// past the last a new last row.
struct BandDrop {
    int row = 0;
    int beforeId = -1;
};

// The bands after moving band `id` to `drop`. Rows left empty go; each row's first band gets
// the break flag, the others lose it. An unknown id changes nothing.
std::vector<BandInfo> MoveBand(std::vector<BandInfo> bands, int id, BandDrop drop);

// The bands after setting the width of band `id` (at least 0, at most the stored maximum).
std::vector<BandInfo> SetBandWidth(std::vector<BandInfo> bands, int id, int cx);

// The widths the visible bands of one row get in `width` pixels: each its own width, but no more
// than leaves the bands after it their minimums, and the last one what is left; none less than
// its minimum. `cx` and `minimum` hold the row's visible bands in order.
std::vector<int> FitBandRow(std::span<const int> cx, std::span<const int> minimum, int width);

}  // namespace orv
