/*
 * Works out from a DIB's header how many bytes it takes and where its pixels begin, writes the BMP
 * file header from that, and builds small bitmaps in a single block. The two size queries and
 * FillBitmapFileHeader share one measuring function, and only the last compares the result with
 * the real block length. In CDibBitmap, Create must succeed first: it lays out header, colour
 * table and rows and fills the row pointers that GetRow and ToRgb use afterwards.
 */
#include "imaging/DibBitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/DibHeader.h"

namespace img {

namespace {

// Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, rounded up to 96, so 12
// bytes.
uint64_t RowSize(uint64_t width, uint64_t bits) { return ((width * bits + 31) & ~uint64_t(31)) / 8; }

bool KnownDepth(unsigned bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Size and pixel offset together; {0, 0} when refused.
struct DibSizes {
    uint64_t size = 0;
    uint64_t offset = 0;
};

DibSizes Measure(std::span<const uint8_t> dib) {
    if (dib.size() < 4) return {};
    const uint32_t hs = LoadU32LE(dib.data());
    if (hs == kCoreHeaderSize) {
        if (dib.size() < kCoreHeaderSize) return {};
        const BitmapCoreHeader h = LoadCoreHeader(dib.data());
        if (!KnownDepth(h.bcBitCount) || h.bcBitCount == 16 || h.bcBitCount == 32) return {};
        // Core tables hold three bytes an entry, so 8 bits give 768 bytes and the pixels start at
        // 12 + 768 = 780.
        const uint64_t table = h.bcBitCount <= 8 ? 3 * (uint64_t(1) << h.bcBitCount) : 0;
        const uint64_t offset = kCoreHeaderSize + table;
        return {offset + RowSize(h.bcWidth, h.bcBitCount) * h.bcHeight, offset};
    }
    if (hs != kInfoHeaderSize && hs != kV4HeaderSize && hs != kV5HeaderSize) return {};
    if (dib.size() < hs) return {};
    const BitmapInfoHeader h = LoadInfoHeader(dib.data());
    const bool uncompressed = h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS;
    if (uncompressed && !KnownDepth(h.biBitCount)) return {};
    if (h.biBitCount > 32) return {};
    // A colour table larger than the pixels can index (or than 256 entries) is not a DIB.
    const uint64_t indexable = h.biBitCount >= 1 && h.biBitCount <= 8 ? (uint64_t(1) << h.biBitCount) : 256;
    if (h.biClrUsed > indexable) return {};
    uint64_t table = 0;
    if (h.biClrUsed != 0)
        table = 4 * uint64_t(h.biClrUsed);
    else if (h.biBitCount >= 1 && h.biBitCount <= 8)
        table = 4 * (uint64_t(1) << h.biBitCount);
    uint64_t offset = hs + table;
    uint64_t size;
    // A stated image size is used as it stands. Only uncompressed pictures may leave it 0, since
    // theirs follows from width, height and depth.
    if (h.biSizeImage != 0) {
        size = offset + h.biSizeImage;
    } else if (uncompressed) {
        if (h.biWidth <= 0) return {};
        // Widened before the sign is dropped, because negating the lowest 32-bit value does not
        // fit in 32 bits.
        const int64_t height = h.biHeight;
        size = offset + RowSize(uint64_t(h.biWidth), h.biBitCount) * uint64_t(height < 0 ? -height : height);
    } else {
        return {};
    }
    // With a 40-byte header the three 4-byte colour masks follow it; the longer headers hold them
    // inside, so nothing is added there.
    if (hs == kInfoHeaderSize && h.biCompression == BI_BITFIELDS) {
        size += 12;
        offset += 12;
    }
    if (hs == kV5HeaderSize) {
        const uint32_t profileData = LoadU32LE(dib.data() + 112);
        const uint32_t profileSize = LoadU32LE(dib.data() + 116);
        // The profile's bytes count towards the size wherever it lies, but only a profile that
        // starts at or before the pixel offset pushes the pixels back.
        size = std::max<uint64_t>(size, profileData) + profileSize;
        if (profileData <= offset) offset += profileSize;
    }
    return {size, offset};
}

}  // namespace

void StoreBitmapFileHeader(const BitmapFileHeader& header, uint8_t out[14]) {
    // Stored field by field because bfSize sits at byte 2, where the struct in memory has padding.
    StoreU16LE(out, header.bfType);
    StoreU32LE(out + 2, header.bfSize);
    StoreU16LE(out + 6, header.bfReserved1);
    StoreU16LE(out + 8, header.bfReserved2);
    StoreU32LE(out + 10, header.bfOffBits);
}

uint64_t GetPackedDibSize(std::span<const uint8_t> dib) { return Measure(dib).size; }

uint64_t GetPackedDibBitsOffset(std::span<const uint8_t> dib) { return Measure(dib).offset; }

bool FillBitmapFileHeader(std::span<const uint8_t> dib, BitmapFileHeader& out) {
    const DibSizes s = Measure(dib);
    if (s.size == 0 || s.offset == 0) return false;
    if (s.size > dib.size() || s.offset > s.size) return false;
    if (s.size + kFileHeaderSize > UINT32_MAX) return false;
    out.bfType = kBmpSignature;
    out.bfSize = uint32_t(s.size + kFileHeaderSize);
    out.bfReserved1 = out.bfReserved2 = 0;
    out.bfOffBits = uint32_t(s.offset + kFileHeaderSize);
    return true;
}

bool CDibBitmap::Create(int width, int height, int bitCount) {
    block_.reset();
    blockSize_ = 0;
    rows_.clear();
    width_ = height_ = stride_ = colors_ = bits_ = 0;
    if (width <= 0 || height <= 0) return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return false;
    const uint64_t stride = RowSize(uint64_t(width), uint64_t(bitCount));
    const int colors = bitCount <= 8 ? 1 << bitCount : 0;
    const uint64_t pixels = stride * uint64_t(height);  // both below 2^37: no overflow
    const uint64_t total = kInfoHeaderSize + 4 * uint64_t(colors) + pixels;
    if (total > kMaxBytes) return false;
    // Kept in a local until the row table is allocated too, so a failure leaves the object empty,
    // as the resets above made it.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[total]);
    if (!block) return false;
    try {
        rows_.resize(size_t(height));
    } catch (const std::bad_alloc&) {
        return false;
    }
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = uint16_t(bitCount);
    StoreInfoHeader(block.get(), h);
    block_ = std::move(block);
    blockSize_ = size_t(total);
    width_ = width;
    height_ = height;
    stride_ = int(stride);
    colors_ = colors;
    bits_ = bitCount;
    uint8_t* bits = block_.get() + kInfoHeaderSize + 4 * colors;
    // The height in the header is positive, so the top row is stored last: with 3 rows, row 0
    // starts at bits + 2 x stride.
    for (int y = 0; y < height; ++y) rows_[size_t(y)] = bits + size_t(height - 1 - y) * stride;
    return true;
}

void CDibBitmap::SetPaletteFromRGB(const uint8_t* rgb) {
    if (!rgb || !block_) return;
    uint8_t* q = block_.get() + kInfoHeaderSize;
    // The caller must supply 3 x colors_ bytes; true-colour pictures have no table and the loop
    // does not run.
    for (int i = 0; i < colors_; ++i, rgb += 3, q += 4) {
        q[0] = rgb[2];
        q[1] = rgb[1];
        q[2] = rgb[0];
        q[3] = 0;
    }
}

uint8_t* CDibBitmap::GetRow(int y) { return y >= 0 && y < height_ ? rows_[size_t(y)] : nullptr; }

const uint8_t* CDibBitmap::GetRow(int y) const { return y >= 0 && y < height_ ? rows_[size_t(y)] : nullptr; }

std::vector<uint8_t> CDibBitmap::ToRgb(int sx, int sy, int& w, int& h) const {
    // The start is clamped before the size, so that width_ - sx cannot be negative. An empty
    // bitmap ends with w and h 0 and touches no row.
    sx = std::clamp(sx, 0, width_);
    sy = std::clamp(sy, 0, height_);
    w = std::clamp(w, 0, width_ - sx);
    h = std::clamp(h, 0, height_ - sy);
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 3);
    const uint8_t* table = block_ ? block_.get() + kInfoHeaderSize : nullptr;
    uint8_t* o = out.data();
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = rows_[size_t(sy + y)];
        for (int x = sx; x < sx + w; ++x, o += 3) {
            if (bits_ <= 8) {
                const int perByte = 8 / bits_;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 5 reads byte 2 with
                // shift 0, and x = 4 reads it with shift 4.
                const int shift = (perByte - 1 - x % perByte) * bits_;
                const unsigned index = (row[x / perByte] >> shift) & ((1u << bits_) - 1);
                const uint8_t* q = table + 4 * index;
                o[0] = q[2], o[1] = q[1], o[2] = q[0];
            } else {
                const uint8_t* p = row + size_t(x) * size_t(bits_ / 8);
                o[0] = p[2], o[1] = p[1], o[2] = p[0];
            }
        }
    }
    return out;
}

}  // namespace img
