// JPEG pictures in and out through libjpeg-turbo: decoding a file or a memory stream into a
// 24-bit packed DIB (optionally at 1/2, 1/4 or 1/8 of its size, scaled in the DCT), encoding a
// 24-bit DIB, and reading a JPEG's pixel size. Every call owns its libjpeg objects; nothing is
// shared between calls, so any number may run on different threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "imaging/DibImage.h"
#include "imaging/PackedDib.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

struct JpegDecodeOptions {
    // When set, the smallest DCT scale (1/1, 1/2, 1/4 or 1/8) whose picture is still at least
    // this wide and high is used; 0 decodes at full size.
    int minWidth = 0;
    int minHeight = 0;
    // Looked at before every band of rows: false abandons the decode (null result).
    const std::atomic<bool>* keepGoing = nullptr;
};

// True when the first bytes start a JPEG stream (SOI and a marker).
bool IsJpegSignature(std::span<const uint8_t> first);

// A JPEG stream over bytes the caller keeps alive while the reader is used. Open reads the
// markers up to the first frame (its size; the limits apply to the picture Decode makes, which
// may be scaled down); Decode makes a 24-bit DIB as ReadJpegFile describes. A stream that ends
// before the last row gives Truncated, with the picture as far as it was decoded when rows were
// made (the rows after the break as libjpeg fills them), else none.
class JpegReader {
public:
    DecodeResult Open(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Progressive() const { return progressive_; }
    DecodeResult Decode(PackedDib& out, const JpegDecodeOptions& options = {});

private:
    std::span<const uint8_t> bytes_;
    DecodeLimits limits_;
    int width_ = 0;
    int height_ = 0;
    bool progressive_ = false;
    bool opened_ = false;
};

// A new 24-bit DIB (rows bottom-up as DIBs are) or null for a file that is missing, not a JPEG,
// damaged or truncated before its last row, or too big. Grey pictures give three equal
// channels; four-channel (CMYK/YCCK) pictures give each colour multiplied by the fourth channel
// on samples in the inverted (APP14 Adobe) convention. `progressive` receives the stream's
// progressive flag when given.
PackedDib ReadJpegFile(const std::filesystem::path& path, bool* progressive = nullptr,
                       const JpegDecodeOptions& options = {});
PackedDib ReadJpegMemory(const uint8_t* data, size_t size, bool* progressive = nullptr,
                         const JpegDecodeOptions& options = {});
// ReadJpegFile with a continue flag: a flag that turns false abandons the decode.
PackedDib ReadJpegFileCancellable(const std::filesystem::path& path, const std::atomic<bool>* keepGoing);

// Encodes a 24-bit DIB with a 40-byte header and no compression; false for anything else.
// `comment` (may be null) becomes a COM marker; both resolutions non-zero write a JFIF density
// in dots per inch. The file is created or truncated.
bool WriteJpegFile(const PackedDib& dib, const std::filesystem::path& path, int quality, bool progressive,
                   const char* comment, int xResolution, int yResolution);
// The same into memory; the buffer grows as needed, so tiny pictures work too.
bool WriteJpegMemory(const PackedDib& dib, int quality, bool progressive, std::vector<uint8_t>& out);

// The frame size from the header; false (and nothing written) when it cannot be read.
bool GetJpegImageSize(const std::filesystem::path& path, int* width, int* height);

// The same over an image, for the load and save dispatchers: the decoded DIB is attached to
// `image` (false, image unchanged, on failure); the writer encodes the image's DIB.
bool ReadJpegFile(const std::filesystem::path& path, CDibImage& image, bool* progressive = nullptr,
                  const JpegDecodeOptions& options = {});
bool WriteJpegFile(const CDibImage& image, const std::filesystem::path& path, int quality, bool progressive,
                   const char* comment, int xResolution, int yResolution);

}  // namespace img
