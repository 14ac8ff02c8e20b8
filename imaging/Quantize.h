// The two palette builders behind palette methods 3 and 2.
//
// QuantizeRgbBuffer: median cut over a 32 x 64 x 32 histogram of (blue, green, red) with the axes
// weighted 1, 3, 2, then optionally Floyd-Steinberg error diffusion (serpentine rows, limited
// error) through an inverse colour map filled block by block on demand. The classic two-pass
// quantizer design of the free JPEG software.
//
// BuildOptimizedPalette: a variance-driven median cut over a 5-5-5 histogram: the box with the
// largest spread is split next, at the cut that best separates its halves; fixed colours can be
// reserved at the start of a 256-colour palette, and an inverse table (palette index of every
// 5-5-5 colour) maps a picture in one pass.
//
// Both keep their working state in the call, so they may run on several threads at once.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/PackedDib.h"
#include "imaging/Palette.h"

namespace img {

// pixels: height rows of width x (blue, green, red), no padding. outIndices (or null): width x
// height bytes. The maps receive the colours' blue, green and red. colorsFound (or null) gets
// the number of colours made. 0 on success, 1 when memory is short.
int QuantizeRgbBuffer(const uint8_t* pixels, int width, int height, uint8_t* outIndices, uint8_t* map0, uint8_t* map1,
                      uint8_t* map2, int colorCount, int* colorsFound = nullptr);

// Colours reserved at the start of a 256-colour optimised palette.
enum ReserveKind { kReserveNone = 0, kReserveBlackWhite = 1, kReserveSystem20 = 2, kReserveCube = 3 };
extern const std::array<PaletteEntry, 20> kSystemColors;

constexpr int kHistogram555Size = 32768;
inline int Index555(uint8_t r, uint8_t g, uint8_t b) { return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); }

// Adds every pixel of a (validated, uncompressed) DIB to a 32768-cell 5-5-5 histogram. bits null:
// the rows behind the header and tables. The region arguments are accepted for callers, but the
// whole picture is counted.
void AccumulateColorHistogram(const uint8_t* dib, const uint8_t* bits, int firstColumn, int firstRow, int columnCount,
                              int rowCount, uint32_t* histogram);
// inverseTable (or null): 32768 bytes that receive the palette index of every 5-5-5 colour.
PaletteHandle BuildOptimizedPalette(const uint8_t* dib, uint8_t* inverseTable, LogPalette* out, int colorCount,
                                    int reserveKind);
PackedDib MapDibThroughInverseTable(const uint8_t* dib, const uint8_t* bits, const Palette& palette,
                                    const uint8_t* inverseTable);

// Popularity palette of a 5-6-5 histogram.
struct ColorCountEntry {
    uint16_t count;
    uint16_t color;
};
std::vector<ColorCountEntry> CreateColorCountTable();
void CountColor(std::vector<ColorCountEntry>& table, const uint8_t bgr[3]);
// Writes the `count` most frequent colours as blue, green, red, 0 quads; returns count.
int TakePopularColors(std::vector<ColorCountEntry>& table, uint8_t* outQuads, int count);

}  // namespace img
