// Palettes for pictures (by palette method), mask flattening, red-blue exchange and colour-table
// helpers of packed DIBs.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/PackedDib.h"
#include "imaging/Palette.h"

namespace img {

// Palette methods of the conversions.
enum PaletteMethod {
    kPaletteHalftone = 0,
    kPaletteFixed = 1,
    kPaletteOptimized = 2,
    kPaletteMedianCut = 3,
    kPaletteGiven = 4
};

// A palette for a picture: its own colour table when it has one (method, count and reserve are
// then ignored), else one made by the method. `out` (or null) receives the entries.
PaletteHandle CreateDibPalette(const PackedDib& dib, LogPalette* out, int method, int colorCount, int reserveKind);
PaletteHandle OptimizedDibPalette(const PackedDib& dib, LogPalette* out, int colorCount, int reserveKind);
PaletteHandle MedianCutDibPalette(const PackedDib& dib, LogPalette* out, int colorCount);
// The palette's entries ordered by how many pixels use them (most first), flags cleared.
std::unique_ptr<LogPalette> SortPaletteByUse(const PackedDib& dib, const Palette& palette);
PaletteHandle CreatePaletteFromRgbQuads(const uint8_t* quads, int count, LogPalette* out);

// Merges a mask plane (width x height bytes, rows from the top) into the picture against a
// background COLORREF (-1: white). False without picture or mask, or with a mask too small.
bool FlattenDibOnColor(PackedDib& dib, int32_t background, const uint8_t* mask, size_t maskSize);
// A copy with the first and third byte of every 24- or 32-bit pixel exchanged.
PackedDib SwapDibRedBlue(const PackedDib& dib);
// Copies a palette (null: the 20 default colours) into the DIB's colour table; index mode 1
// writes 16-bit indexes instead. False for a null DIB.
bool SetDibColorTableFromPalette(uint8_t* dib, const Palette* palette, int indexMode);

}  // namespace img
