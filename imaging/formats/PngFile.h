// PNG files through libpng 1.6.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "imaging/ImageOwner.h"
#include "imaging/PackedDib.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

class CDibImage;

// A new 24-bit picture (with a mask when the file carries transparency), or null for files
// libpng refuses, corrupt data and pictures beyond the pixel limit. transparentColor becomes -1,
// then the colour of the last fully transparent palette pixel; interlaced becomes 1 for Adam7
// files (else it stays); savedDepth 8 for palette files, else 24. doc (or null) gets the pHYs
// resolution in dots per inch, rounded to nearest.
// True when the first bytes are the PNG signature.
bool IsPngSignature(std::span<const uint8_t> first);

std::unique_ptr<CDibImage> ReadPngFile(const std::filesystem::path& path, int32_t* interlaced,
                                       int32_t* transparentColor, int32_t* savedDepth, ImageDocValues* doc,
                                       const ImagingSettings& settings = {});
// The same over a PNG stream in memory (an icon's entry, a mapped file); result (or null)
// receives why a read failed.
std::unique_ptr<CDibImage> ReadPngMemory(std::span<const uint8_t> bytes, int32_t* interlaced, int32_t* transparentColor,
                                         int32_t* savedDepth, ImageDocValues* doc, const ImagingSettings& settings = {},
                                         DecodeResult* result = nullptr);
// Writes an 8-bit-or-less palette picture or a 24-bit picture (16 and 32 bits are written as 24),
// atomically. The mask (width x height bytes from the top row, or null) becomes alpha of a 24-bit
// picture; a palette picture with the transparency flag marks the entry nearest the transparent
// colour (-1 white) transparent. doc (or null) gives the pHYs resolution.
bool WritePngFile(const std::filesystem::path& path, const PackedDib& dib, const uint8_t* mask, bool interlaced,
                  bool transparent, int32_t transparentColor, const ImageDocValues* doc);
// The same as a bare DIB, for callers that want no image object: the picture at 24 bits with
// its transparency dropped. transparentColor and interlaced as ReadPngFile gives them,
// hasTransparency 1 when the file carries transparency (each may be null). A continue flag that
// reads false abandons the read (null).
PackedDib ReadPngFileToDib(const std::filesystem::path& path, int32_t* transparentColor, int32_t* interlaced,
                           int32_t* hasTransparency, const std::atomic<bool>* keepGoing = nullptr);
// WritePngFile without a mask or document: 1 when written, 0 otherwise.
int WritePngFileFromDib(const std::filesystem::path& path, const PackedDib& dib, bool interlaced, bool transparent,
                        int32_t transparentColor);
// True when every chunk up to IEND lies inside the bytes (behind the signature).
bool ChunksInside(std::span<const uint8_t> bytes);
// Width and height from the header chunks.
bool GetPngImageSize(const std::filesystem::path& path, int* width, int* height);

}  // namespace img
