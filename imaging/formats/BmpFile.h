// BMP files: the 14-byte file header and a packed DIB (12-, 40- and 108-byte headers).
#pragma once

#include <cstdint>
#include <filesystem>

#include "imaging/PackedDib.h"

namespace img {

struct ImageDocValues;

// The file's bitmap as stored (RLE and bit-field bitmaps stay encoded), bottom-up, with the
// header's compression and bit count. Null for files that cannot be read, refused headers
// (124-byte V5 headers included), sizes beyond the file or the pixel limit.
PackedDib ReadBmpFile(const std::filesystem::path& path, uint32_t* compression = nullptr, uint32_t* bitCount = nullptr);
// Writes the picture atomically. With document values whose horizontal resolution differs from
// screenPpi, both pixels-per-metre fields say that resolution. False when nothing was written.
bool WriteBmpFile(const PackedDib& dib, const std::filesystem::path& path, const ImageDocValues* doc,
                  int screenPpi = 96);
// A copy of an uncompressed top-down DIB (negative height) with its rows bottom-up and a positive
// height. Null for other pictures or when memory is short.
PackedDib FlipTopDownDib(const PackedDib& dib);

}  // namespace img
