// DICOM images: little-endian data sets with explicit or implicit value representations, grey
// samples of 8, 12 (packed) and 16 bits, signed or not, MONOCHROME1 and MONOCHROME2, palette
// colour, RGB and four-sample pixels interleaved or planar, and JPEG pixel data (baseline,
// extended 8-bit, and the lossless process). Every frame becomes a page.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "imaging/ImageOwner.h"
#include "imaging/formats/ImageChain.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

class CDibImage;

// A 128-byte preamble and "DICM" (any case).
bool IsDicomSignature(std::span<const uint8_t> first);

using DicomReadOptions = PageReadOptions;

// The frames as a chain of pages, or null with the reason in *result. The document (or null)
// takes the page count when every frame was read.
std::unique_ptr<CDibImage> ReadDicomMemory(std::span<const uint8_t> bytes, ImageDocValues* doc,
                                           const DicomReadOptions& options, DecodeResult* result = nullptr);
std::unique_ptr<CDibImage> ReadDicomFile(const std::filesystem::path& path, ImageDocValues* doc,
                                         const DicomReadOptions& options, DecodeResult* result = nullptr);
// Columns and rows; false when the data set has none or cannot be read up to its pixel data.
bool GetDicomImageSize(std::span<const uint8_t> bytes, int* width, int* height);

}  // namespace img
