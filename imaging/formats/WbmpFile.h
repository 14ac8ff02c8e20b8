// Wireless bitmaps (WBMP type 0): a 1-bit picture, 1 white and 0 black.
#pragma once

#include <filesystem>

#include "imaging/PackedDib.h"

namespace img {

// A 1-bit DIB (black, white), or null for other types, short files and the pixel limit.
PackedDib ReadWbmpFile(const std::filesystem::path& path);

}  // namespace img
