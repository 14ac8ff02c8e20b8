// JPEG 2000 files (JP2 boxes or a bare J2K codestream) through OpenJPEG.
#pragma once

#include <filesystem>

#include "imaging/PackedDib.h"

namespace img {

// A 24-bit DIB (grey pictures as equal channels), or null for files OpenJPEG refuses and
// pictures beyond the pixel limit.
PackedDib ReadJpeg2000File(const std::filesystem::path& path);

}  // namespace img
