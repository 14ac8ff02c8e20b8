// Turning a packed DIB into a BMP stream (its 14-byte file header), and CDibBitmap, a small
// palettised bitmap kept in one block with a table of row pointers (the colour pickers paint
// their brightness bar into one).
//
// Packed DIBs reach FillBitmapFileHeader from outside (the clipboard, BMP streams), so every size
// is worked out in 64 bits from the header fields and checked against the block: a colour count
// past what the bit depth can index, a header kind not known, a compressed bitmap without its
// image size, or a size that runs past the block gives no header.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace img {

struct BitmapFileHeader {
    uint16_t bfType = 0;
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 0;
};

// The 14 bytes of the header, little-endian, as they start a BMP file.
void StoreBitmapFileHeader(const BitmapFileHeader& header, uint8_t out[14]);

// The bytes of a packed DIB (12-, 40-, 108- or 124-byte header, masks, colour table, profile and
// pixels) and the offset of its pixels from its start, from the header alone; 0 when the header
// is refused. Neither looks past the header, nor at the block's length.
uint64_t GetPackedDibSize(std::span<const uint8_t> dib);
uint64_t GetPackedDibBitsOffset(std::span<const uint8_t> dib);

// The file header for the DIB in `dib`: false (out untouched) when the sizes are refused or the
// DIB they give does not fit in the block.
bool FillBitmapFileHeader(std::span<const uint8_t> dib, BitmapFileHeader& out);

// An 8-bit (or 1-, 4-, 24-bit) bottom-up DIB in one block: 40-byte header, colour table, rows.
class CDibBitmap {
public:
    CDibBitmap() = default;
    virtual ~CDibBitmap() = default;
    CDibBitmap(const CDibBitmap&) = delete;
    CDibBitmap& operator=(const CDibBitmap&) = delete;

    // A new picture; pixels and colour table are not cleared. False (and empty) for a size of
    // zero or less, a bit count other than 1, 4, 8, 24 or 32, or a block past kMaxBytes.
    bool Create(int width, int height, int bitCount);
    // Fills the whole colour table from red, green, blue triples; null does nothing.
    void SetPaletteFromRGB(const uint8_t* rgb);

    // Row y counted from the top; null outside 0..height-1.
    uint8_t* GetRow(int y);
    const uint8_t* GetRow(int y) const;
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetStride() const { return stride_; }
    int GetColorCount() const { return colors_; }
    // The whole block (header, colour table, rows) as a packed DIB.
    std::span<const uint8_t> Block() const { return {block_.get(), blockSize_}; }

    // Red, green, blue bytes of a part of the picture (source y counted from the top), clipped to
    // the picture; the clipped width and height are returned through w and h. 8-bit and lower
    // pixels go through the colour table.
    std::vector<uint8_t> ToRgb(int sx, int sy, int& w, int& h) const;

    static constexpr uint64_t kMaxBytes = uint64_t(1) << 30;

private:
    std::unique_ptr<uint8_t[]> block_;
    size_t blockSize_ = 0;
    std::vector<uint8_t*> rows_;
    int width_ = 0, height_ = 0, stride_ = 0, colors_ = 0, bits_ = 0;
};

}  // namespace img
