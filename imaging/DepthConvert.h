// Depth and compression conversion of packed DIBs: true colour to palette pictures (five palette
// methods, with or without error diffusion), palette depths into each other, 16/24/32-bit
// pictures into each other, and the RLE8, RLE4 and bit-field encodings both ways.
//
// Every function answers a new block or a null one and never changes or frees its source.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "imaging/PackedDib.h"
#include "imaging/Palette.h"

namespace img {

// targetDepth 0 keeps the source's depth; targetCompression is BI_RGB, BI_RLE8, BI_RLE4 or
// BI_BITFIELDS. givenPalette (palette method 4) may be null.
PackedDib ConvertDibFormat(const PackedDib& dib, uint32_t targetCompression, int targetDepth, bool dither,
                           int paletteMethod, int reserveKind, const LogPalette* givenPalette);

// The pieces.
PackedDib ExpandDibTo24(const PackedDib& dib);
PackedDib ReduceTrueColorDib(const PackedDib& dib, int depth, int method, int reserveKind,
                             const LogPalette* givenPalette);
PackedDib ConvertPalettedDib(const PackedDib& dib, int depth, int method, int reserveKind);
// Floyd-Steinberg diffusion of a 24-bit copy toward the palette (the copy is changed in place).
bool DiffuseDibToPalette(PackedDib& dib24, const Palette& palette);
PackedDib MapDibToPalette(const PackedDib& dib, const Palette& palette, int depth);
// The route for everything that is not an uncompressed 1/4/8/24-bit change: decodes RLE and
// bit fields, packs 16 and 32 bits, encodes RLE.
PackedDib ConvertDibFormatByGdi(const PackedDib& dib, int depth, uint32_t compression, int method);
PackedDib ConvertDibThroughSections(const PackedDib& dib, uint32_t compression, int depth);
// A zeroed 40-byte-header DIB of 16, 24 or 32 bits (compression 0 or 3; 5-6-5 masks for 16-bit
// bit fields, 8-8-8 for 32-bit).
PackedDib CreateDibSectionHeader(int width, int height, int depth, uint32_t compression);

// Small accessors.
uint32_t GetDibHandleCompression(const PackedDib& dib);
uint32_t GetDibTableAndMaskBytes(const uint8_t* header);

// The encodings on their own. Decoding writes into `rows` (stride x height bytes, bottom-up) and
// stops at the end of the data, at an end-of-bitmap escape or at a delta leaving the picture;
// pixels outside a row are dropped. False for data that ends before an end-of-bitmap escape.
bool DecodeRle(const uint8_t* data, size_t size, int bitCount, int width, int height, uint8_t* rows);
// Encodes uncompressed bottom-up rows (8 or 4 bits) with Windows RLE escapes.
void EncodeRle(const uint8_t* rows, int bitCount, int width, int height, std::vector<uint8_t>& out);

// Some pixels of a DIB (ValidateDib passed, bottom-up): a new uncompressed DIB of cols.size() by
// rows.size() pixels whose pixel (i, j), counted from the top, is the source's pixel (cols[i],
// rows[j]), same depth, colour table and masks. Indexes outside the picture read 0. An RLE
// picture is walked once and only the rows and columns asked for are written, so the work
// follows the data and the answer's size, never the size the header claims.
PackedDib PickDibPixels(std::span<const uint8_t> dib, std::span<const int> cols, std::span<const int> rows);

}  // namespace img
