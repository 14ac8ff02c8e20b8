// GIF files (GIF87a and GIF89a): reading the first image of a file into a packed DIB of 1, 4 or
// 8 bits per pixel, two probes that read only the start of a file, and writing one picture as a
// single-image GIF. Both directions use their own LZW coder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "imaging/DibImage.h"
#include "imaging/PackedDib.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

// What the reader reports beside the pixels.
struct GifImageInfo {
    int transparentIndex = -1;      // from the graphic control extension, when inside the table
    int transparencyFlag = 0;       // bit 0 of the last graphic control extension before the image
    int interlaced = 0;             // bit 6 of the image descriptor
    std::string comment;            // first sub-block of the last comment extension (<= 255 chars)
    uint32_t transparentColor = 0;  // red + green x 256 + blue x 65536; set only with an index
};

// True when the first bytes are a GIF87a or GIF89a header.
bool IsGifSignature(std::span<const uint8_t> first);

// A GIF over bytes the caller keeps alive while the reader is used. Open reads the screen, the
// global colour table and the extensions up to the first image descriptor (its size is the
// picture's); Decode decodes that image.
class GifReader {
public:
    DecodeResult Open(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});
    int Width() const { return width_; }
    int Height() const { return height_; }
    // True when the first block after the global colour table is an application extension
    // (known once the screen was read, whatever Open answered after it).
    bool Animated() const { return animated_; }
    // The first image as a new DIB of 1, 4 or 8 bits (rows bottom-up). A file with neither
    // colour table gets a grey ramp. An image whose data breaks off or ends before its last
    // pixel comes with Truncated or Damaged and the rows decoded (the rest 0), none when no
    // row was decoded.
    DecodeResult Decode(PackedDib& out, GifImageInfo* info = nullptr);

private:
    std::span<const uint8_t> bytes_;
    const uint8_t* globalTable_ = nullptr;
    int colorCount_ = 0;
    int transparencyFlag_ = 0;
    int gceIndex_ = 0;
    std::string comment_;
    int width_ = 0;
    int height_ = 0;
    uint8_t descriptorFlags_ = 0;
    size_t imageStart_ = 0;  // behind the image descriptor
    bool animated_ = false;
    bool opened_ = false;
};

// The first image as a new DIB (rows bottom-up), or null for a missing, damaged or truncated
// file. A file with neither colour table gets a grey ramp.
PackedDib ReadGifFile(const std::filesystem::path& path, GifImageInfo* info = nullptr);
// True when the first block after the global colour table is an application extension.
bool IsAnimatedGif(const std::filesystem::path& path);
// Width and height of the first image descriptor.
bool GetGifImageSize(const std::filesystem::path& path, int* width, int* height);

// Writes a DIB of 1, 4 or 8 bits per pixel. With `transparent`, the first colour-table entry
// equal to `background` (red + green x 256 + blue x 65536) is made transparent; a comment of 1
// to 239 characters is written as a comment extension. The file is created or truncated.
bool WriteGifFile(const std::filesystem::path& path, const PackedDib& dib, bool interlace, bool transparent,
                  uint32_t background, const char* comment);

// The same over an image, for the load and save dispatchers: the DIB is attached to `image`
// (the dispatcher then applies the transparent index to the mask and records the flags on the
// document); the writer writes the image's DIB.
bool ReadGifFile(const std::filesystem::path& path, CDibImage& image, GifImageInfo* info = nullptr);
bool WriteGifFile(const std::filesystem::path& path, const CDibImage& image, bool interlace, bool transparent,
                  uint32_t background, const char* comment);

}  // namespace img
