// Pictures of every other type, through the desktop's picture loaders (gdk-pixbuf): the reader
// behind file-type codes that have no reader of their own.
#pragma once

#include <filesystem>

#include "imaging/PackedDib.h"

namespace img {

// A 24-bit DIB (an alpha channel is dropped), or null when no loader reads the file completely
// or the picture is beyond the pixel limit.
PackedDib LoadPictureAsBitmap(const std::filesystem::path& path);

}  // namespace img
