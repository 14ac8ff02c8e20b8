// Packed DIBs: one owned block holding a bitmap header (12-byte core, 40-byte info or 108-byte V4),
// the three colour masks (only behind a 40-byte header with BI_BITFIELDS), the colour table
// (RGBQUAD behind info headers, RGBTRIPLE behind core headers) and the pixel rows, bottom-up, each
// padded to four bytes. Pixel helpers count y from the top. A 24-bit pixel value is a COLORREF
// 0x00BBGGRR; 1-, 4- and 8-bit values are palette indexes.
//
// Functions taking a "locked DIB" get a pointer to the block's first byte and trust it: blocks
// that come from outside (files, the clipboard) pass ValidateDib first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>

#include "common/GlobalBlock.h"
#include "imaging/DibHeader.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

using PackedDib = orv::GlobalBlock;

// Bytes per stored row: ((width x bitCount + 31) / 32) x 4.
inline int64_t DibStride(int64_t width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }

// True when the block holds a DIB whose header, tables and rows fit inside it: header size 12,
// 40 or 108; bit count 1, 4, 8, 16, 24 or 32; width and height non-zero (height positive unless
// allowTopDown); colour count at most 256; BI_BITFIELDS only at 16 or 32 bits; RLE only at 8/4.
bool ValidateDib(const uint8_t* dib, size_t size, bool allowTopDown = false);

// Queries on a locked DIB.
uint32_t GetDibHeaderSize(const uint8_t* dib);
int GetDibWidth(const uint8_t* dib);
int GetDibHeight(const uint8_t* dib);
int GetDibBitCount(const uint8_t* dib);
uint32_t GetDibCompression(const uint8_t* dib);  // 0 for core headers
uint16_t CountDibColors(const uint8_t* header);
uint16_t GetDibPaletteSize(const uint8_t* dib);
uint16_t GetDibColorTableSize(const uint8_t* dib);
inline uint8_t* FindDibPixels(uint8_t* dib) { return dib + GetDibHeaderSize(dib) + GetDibPaletteSize(dib); }
inline const uint8_t* FindDibPixels(const uint8_t* dib) { return dib + GetDibHeaderSize(dib) + GetDibPaletteSize(dib); }
inline uint8_t* LocateDibPixels(uint8_t* dib) { return dib + GetDibHeaderSize(dib) + GetDibColorTableSize(dib); }
inline const uint8_t* LocateDibPixels(const uint8_t* dib) {
    return dib + GetDibHeaderSize(dib) + GetDibColorTableSize(dib);
}
uint8_t* GetDibPixelAddress(uint8_t* dib, int x, int storedRow);
uint8_t* GetDibPixelAddressTopDown(uint8_t* dib, int x, int y);
// Total bytes of a DIB with this header: header + tables + stride x |height|.
size_t GetDibTotalSize(const uint8_t* dib);

// Queries through a block: 0 for a null block.
int GetDibHandleWidth(const PackedDib& dib);
int GetDibHandleHeight(const PackedDib& dib);
int GetDibHandleBitCount(const PackedDib& dib);
int GetDibHandleColorCount(const PackedDib& dib);
bool GetDibInfoHeader(const PackedDib& dib, BitmapInfoHeader& out);

// Pixel value codecs: FALSE (and nothing written) for other depths than 1, 4, 8 and 24.
bool GetRowPixelValue(int x, uint32_t& value, const uint8_t* row, int bitCount);
bool SetRowPixelValue(int x, uint32_t value, uint8_t* row, int bitCount);
bool GetDibPixelValue(int x, int y, uint32_t& value, uint8_t* dib);
bool SetDibPixelValue(int x, int y, uint32_t value, uint8_t* dib);

// Allocation and copies; a null block on failure (bad size, overflow or no memory).
// zeroPixels false leaves the rows as the allocator gives them (the caller writes every byte):
// memory that is never touched costs nothing when a decode stops early.
PackedDib CreateEmptyDib(int width, int height, int bitCount, bool zeroPixels = true);
// A 24-bit DIB (40-byte header) whose rows `fillRow` writes top-down as blue, green, red
// triples: it is called once a row with the row's number from the top.
PackedDib Create24BitDib(int width, int height, const std::function<void(int y, uint8_t* bgr)>& fillRow);
PackedDib CreateStandardColorDib(int bitCount, int width, int height, int colorCount);
PackedDib CopyGlobalBlock(const PackedDib& dib);
PackedDib DuplicateDibHandle(const PackedDib& dib);
// Fills a rectangle (cut at the right and bottom edges) with a pixel value. False without pixels.
bool FillDibRect(PackedDib& dib, int x, int y, int width, int height, uint32_t value);

// Reads the header, masks and colour table of a BMP file or bare DIB at the file's position, and
// leaves the file behind the colour table. Null for short reads and refused headers (sizes other
// than 12, 40 and 108, bad depths, sizes that overflow, colour counts over 256).
PackedDib ReadBmpHeader(std::FILE* file);
// The same over bytes from their start (a file header first when they begin with "BM"): `end`
// receives the offset behind the colour table. Truncated when the bytes end inside the
// headers, Unsupported for other header sizes, depths and compressions (embedded JPEG or PNG),
// Damaged for sizes and counts that cannot be right.
DecodeResult ReadBmpHeader(std::span<const uint8_t> bytes, PackedDib& out, size_t& end);
bool ReadBmpImageSize(const std::filesystem::path& path, int* width, int* height);
PackedDib ConvertCoreDibHeader(const PackedDib& dib);

}  // namespace img
