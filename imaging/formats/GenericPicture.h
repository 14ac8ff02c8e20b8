// Pictures of every other type, through the desktop's picture loaders (gdk-pixbuf): the reader
// behind file-type codes that have no reader of their own. The header is read by us first
// (PictureHeader.h) and the loader of the kind found decodes exactly the bytes checked.
#pragma once

#include <filesystem>

#include "imaging/PackedDib.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

// A 24-bit DIB (an alpha channel is dropped). Targa files are taken as such only when
// meantAsTarga (they have no signature). Icons are not read here (IconFile.h).
DecodeResult LoadPictureAsBitmap(const std::filesystem::path& path, PackedDib& out, const DecodeLimits& limits,
                                 bool meantAsTarga);
// The same with the viewer's limits, Targa by the file's name; null when nothing was read.
PackedDib LoadPictureAsBitmap(const std::filesystem::path& path);

// True when the file's name is one of the Targa names (".tga", ".vda", ".icb", ".vst").
bool HasTargaName(const std::filesystem::path& path);

}  // namespace img
