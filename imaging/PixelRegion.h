// Pixel regions: a rectangle of a CDibImage, or of a pixel buffer of the caller's own, walked row
// by row. A region never owns memory; it only says where the rows and their mask bytes are.
//
// Addressing. Over an image (data null): the first row is CDibImage::GetPixelAddress(x, y) (y from
// the top of a bottom-up DIB), the next row down lies `rowstride` bytes lower in memory; pixel
// bytes are in DIB order (blue, green, red). Mask bytes come from the image's mask plane, which is
// top-down with rows as long as the image is wide. Over an own buffer (data set): rows go top-down
// `rowstride` bytes apart and the own mask (if any) advances `w` bytes a row.
//
// Packed pixel buffer (what the row, column and rectangle accessors exchange): each pixel's
// `bytes` bytes, followed by its mask byte when the region has a mask; rows follow directly.
//
// Every operation checks its rectangles once per call: a rectangle outside its image, a depth
// without whole bytes or a buffer too short for the request is refused (false, nothing written),
// and a debug build stops on the assertion, since callers are expected to clip first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace img {

class CDibImage;

struct PixelRegion {
    CDibImage* image = nullptr;  // the image addressed; null for an own buffer
    uint8_t* data = nullptr;     // own pixel rows, the region's top row first; null for an image
    uint8_t* mask = nullptr;     // own mask rows (w bytes each); null otherwise
    int rowstride = 0;           // image: its DIB row stride; own buffer: bytes from row to row
    int x = 0, y = 0;            // top-left corner in image coordinates, y from the top
    int w = 0, h = 0;
    int bytes = 0;  // bytes a pixel: 1 for 8-bit, 3 for 24-bit pictures
    uint8_t dirty = 0;
};

// A region over a rectangle of the image (no clipping: the operations refuse rectangles that do
// not lie inside the image).
void InitPixelRegion(PixelRegion& region, CDibImage* image, int x, int y, int w, int h, bool dirty);
// A region over an own buffer of w x h pixels (rows w x bytes apart), with an optional own mask.
void InitBufferRegion(PixelRegion& region, uint8_t* data, uint8_t* mask, int w, int h, int bytes);
void SetPixelRegionPosition(PixelRegion& region, int x, int y, int w, int h);

// True when the region reads or writes mask bytes: its own mask is set, or its image has a
// mask plane.
bool PixelRegionHasMask(const PixelRegion& region);
// Bytes of one pixel in a packed buffer of the region.
int PackedPixelBytes(const PixelRegion& region);
// True when the region's rectangle lies inside its image (or its own buffer is set), with a
// depth of whole bytes. The operations below test this once per call.
bool PixelRegionFits(const PixelRegion& region);

// Row and column accessors; x, y in image coordinates (inside the region for an own buffer).
// Reads take every step-th pixel.
bool GetPixelRegionRow(const PixelRegion& region, int x, int y, int count, std::span<uint8_t> buffer, int step = 1);
bool SetPixelRegionRow(PixelRegion& region, int x, int y, int count, std::span<const uint8_t> buffer);
bool GetPixelRegionColumn(const PixelRegion& region, int x, int y, int count, std::span<uint8_t> buffer, int step = 1);
bool SetPixelRegionColumn(PixelRegion& region, int x, int y, int count, std::span<const uint8_t> buffer);

// Rectangle accessors: a w x h block, rows from the top.
bool GetPixelRegionRect(const PixelRegion& region, int x, int y, int w, int h, std::span<uint8_t> buffer);
bool SetPixelRegionRect(PixelRegion& region, int x, int y, int w, int h, std::span<const uint8_t> buffer);
// As SetPixelRegionRect with each pixel's bytes in reverse order (red, green, blue into the
// image's blue, green, red); the mask byte is copied unchanged.
bool SetPixelRegionRectSwapped(PixelRegion& region, int x, int y, int w, int h, std::span<const uint8_t> buffer);

// Whole-region operations. `colour` holds `bytes` pixel bytes and one mask value.
bool FillPixelRegion(PixelRegion& region, std::span<const uint8_t> colour);
// Source's size governs; the destination must be at least as large and of the same depth. Mask
// rows are copied (swapped) only when both regions have them.
bool CopyPixelRegion(const PixelRegion& source, PixelRegion& destination);
bool SwapPixelRegions(PixelRegion& a, PixelRegion& b);
// Grey to colour: every destination byte of a pixel takes the source's one byte; the
// destination's mask bytes (when it has mask rows) become 255.
bool ExpandGrayPixelRegion(const PixelRegion& source, PixelRegion& destination);

// Row walking shared by the whole-region operations of the editor engine.
struct PixelRowCursor {
    uint8_t* pixels = nullptr;
    uint8_t* mask = nullptr;  // null when the region has no mask rows
    std::ptrdiff_t pixelStep = 0;
    std::ptrdiff_t maskStep = 0;
    void Next() {
        pixels += pixelStep;
        if (mask) mask += maskStep;
    }
};
// The cursor at the region's top row; the region must fit (PixelRegionFits).
PixelRowCursor FirstPixelRow(const PixelRegion& region);
// Checks the region as every operation does: false (and a debug assertion) when it does not fit.
bool CheckPixelRegion(const PixelRegion& region);

}  // namespace img
