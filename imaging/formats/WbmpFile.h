// Wireless bitmaps (WBMP type 0): a 1-bit picture, 1 white and 0 black.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "imaging/PackedDib.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

// True when the first bytes can start a type-0 WBMP (the format has no signature: a zero type
// and a zero fixed-header byte).
bool IsWbmpSignature(std::span<const uint8_t> first);

// A WBMP over bytes the caller keeps alive while the reader is used: Open reads the type and
// the size, Decode makes a 1-bit DIB (black, white).
class WbmpReader {
public:
    DecodeResult Open(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});
    int Width() const { return width_; }
    int Height() const { return height_; }
    DecodeResult Decode(PackedDib& out);

private:
    std::span<const uint8_t> bytes_;
    size_t rows_ = 0;  // where the rows start
    int width_ = 0;
    int height_ = 0;
    bool opened_ = false;
};

// A 1-bit DIB (black, white), or null for other types, short files and the pixel limit.
PackedDib ReadWbmpFile(const std::filesystem::path& path);

}  // namespace img
