// Icon (.ico) and cursor (.cur) files: a directory of pictures of one icon at several sizes and
// depths. An entry is either a PNG stream (every icon made since PNG entries were allowed) or a
// DIB whose height counts two bitmaps: the colour rows, then a 1-bit AND mask.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "imaging/DibImage.h"
#include "imaging/PackedDib.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

// The largest icon file read (a directory of 256 x 256 x 32-bit entries stays far below).
constexpr size_t kMaxIconFileBytes = size_t(64) << 20;

// True when the first bytes look like an icon (type 1) or cursor (type 2) directory.
bool IsIconSignature(std::span<const uint8_t> first);

// The picture of the largest entry (the deepest of equal sizes). A PNG entry gives an image
// with its transparency as the mask; a DIB entry gives its colour bitmap (its depth as stored).
struct IconPicture {
    PackedDib dib;
    std::unique_ptr<CDibImage> image;
    int width = 0;
    int height = 0;
};
DecodeResult ReadIconBytes(std::span<const uint8_t> bytes, IconPicture& out, const DecodeLimits& limits = {},
                           const ImagingSettings& settings = {});
DecodeResult ReadIconFile(const std::filesystem::path& path, IconPicture& out, const DecodeLimits& limits = {},
                          const ImagingSettings& settings = {});

}  // namespace img
