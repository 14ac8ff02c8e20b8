// Block-structured paint program files (major versions 3 and later): the raster layers rebuilt
// as a layered image and flattened, or the JPEG composite when no layers were read; the creator
// block as a "comment" tag, a tube block as a "brush-pipe-parameters" tag, the resolution.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "imaging/ImageOwner.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

class CDibImage;
struct ImageDocValues;

constexpr size_t kPspSignatureSize = 32;

// The general image attributes of block 0.
struct PspAttributes {
    int32_t width = 0, height = 0;
    double resolution = 0;
    uint8_t resolutionUnit = 0;  // 2: per centimetre
    uint16_t compression = 0;    // 0 none, 1 run-length, 2 LZ77
    uint16_t bitDepth = 0;       // 8 or 24
    bool greyscale = false;
    uint16_t layerCount = 0;
};

// True for the 32-byte signature followed by a major version above 2.
bool IsPspSignature(std::span<const uint8_t> first);

// The picture, or null with the reason in *result. The document (when given) gets the
// resolution, the comment and the tube's parameters.
std::unique_ptr<CDibImage> ReadPspMemory(std::span<const uint8_t> bytes, ImageDocValues* doc,
                                         const ImagingSettings& settings = {}, const DecodeLimits& limits = {},
                                         DecodeResult* result = nullptr);
std::unique_ptr<CDibImage> ReadPspFile(const std::filesystem::path& path, ImageDocValues* doc,
                                       const ImagingSettings& settings = {}, const DecodeLimits& limits = {},
                                       DecodeResult* result = nullptr);

// The size of block 0, which must come first: false (0 x 0) for files that do not open, other
// signatures or versions, or refused attributes. Either pointer may be null.
bool GetPspImageSize(const std::filesystem::path& path, int* width, int* height);
bool GetPspImageSize(std::span<const uint8_t> bytes, int* width, int* height);

}  // namespace img
