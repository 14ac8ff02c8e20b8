// Pictures of every other type, through the desktop's picture loaders (gdk-pixbuf): the reader
// behind file-type codes that have no reader of their own. The header is read by us first
// (PictureHeader.h) and the loader of the kind found decodes the file in a helper program of its
// own (orv-picture-loader), whose address space and time are limited.
#pragma once

#include <atomic>
#include <filesystem>

#include "imaging/PackedDib.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

// A 24-bit DIB (an alpha channel is dropped). A picture the loader read only in part comes with
// Truncated or Damaged: the rows it delivered, the rest black; so does one the loader read whole
// where the program's own reader of its kind (JPEG, GIF, PCX, Netpbm) finds the file damaged. Targa files are taken as
// such only when meantAsTarga (they have no signature). Icons are not read here (IconFile.h).
DecodeResult LoadPictureAsBitmap(const std::filesystem::path& path, PackedDib& out, const DecodeLimits& limits,
                                 bool meantAsTarga, const std::atomic<bool>* keepGoing = nullptr);
// The same with the viewer's limits, Targa by the file's name; null when nothing was read.
PackedDib LoadPictureAsBitmap(const std::filesystem::path& path);

// The size of a picture of any kind handed to the desktop's loaders, without decoding it: from
// the header where this program reads it, else from the loader in the helper program (some
// loaders decode the whole picture before they tell its size). TooLarge beyond the limits.
DecodeResult ReadPictureSize(const std::filesystem::path& path, int& width, int& height,
                             const DecodeLimits& limits = {});

// Where the picture helper program is: beside the program.
std::filesystem::path PictureHelperPath();

// True when the file's name is one of the Targa names (".tga", ".vda", ".icb", ".vst").
bool HasTargaName(const std::filesystem::path& path);

}  // namespace img
