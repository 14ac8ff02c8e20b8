// BMP files: the 14-byte file header and a packed DIB (12-, 40- and 108-byte headers; a 124-byte
// header is kept as the 108-byte header it starts with).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "imaging/PackedDib.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

struct ImageDocValues;

// True when the first bytes are a BMP file header.
bool IsBmpSignature(std::span<const uint8_t> first);

// A BMP file, or a bare packed DIB (the clipboard's form), over bytes the caller keeps alive
// while the reader is used. Open reads the headers and the colour table; Decode copies the
// bitmap as stored (RLE and bit-field bitmaps stay encoded) bottom-up, with the header's
// compression and bit count.
class BmpReader {
public:
    DecodeResult Open(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});
    int Width() const { return width_; }
    int Height() const { return height_; }  // rows, whichever way they are stored
    uint32_t Compression() const { return compression_; }
    uint32_t BitCount() const { return bitCount_; }
    DecodeResult Decode(PackedDib& out);

private:
    std::span<const uint8_t> bytes_;
    PackedDib header_;
    size_t pixels_ = 0;  // where the rows start
    int width_ = 0;
    int height_ = 0;
    uint32_t compression_ = 0;
    uint32_t bitCount_ = 0;
    bool opened_ = false;
};

// The file through BmpReader over a mapped file: null for files that cannot be read, refused
// headers, sizes beyond the file or the pixel limit.
PackedDib ReadBmpFile(const std::filesystem::path& path, uint32_t* compression = nullptr, uint32_t* bitCount = nullptr);
// Writes the picture atomically. With document values whose horizontal resolution differs from
// screenPpi, both pixels-per-metre fields say that resolution. False when nothing was written.
bool WriteBmpFile(const PackedDib& dib, const std::filesystem::path& path, const ImageDocValues* doc,
                  int screenPpi = 96);
// A copy of an uncompressed top-down DIB (negative height) with its rows bottom-up and a positive
// height. Null for other pictures or when memory is short.
PackedDib FlipTopDownDib(const PackedDib& dib);

}  // namespace img
