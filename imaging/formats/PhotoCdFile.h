// Photo CD image packs: the three uncompressed resolutions (Base/16 192 x 128, Base/4 384 x 256,
// Base 768 x 512) in PhotoYCC 4:2:0, read by our own small reader.
#pragma once

#include <filesystem>

#include "imaging/PackedDib.h"

namespace img {

// sizeIndex 0 Base/16, 1 Base/4, 2 and above Base (the larger, Huffman-coded resolutions are
// not read: Base stands in for them); outside 0-6 means 3. A 24-bit DIB or null.
PackedDib LoadPhotoCdImage(const std::filesystem::path& path, int sizeIndex);

}  // namespace img
