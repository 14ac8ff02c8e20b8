// Layered picture files of version 1 ("8BPS"): the merged composite that follows the layer
// section, in the grey, duotone, indexed, RGB, CMYK, multichannel and Lab modes at 8 or 16 bits,
// raw or PackBits, into a 24-bit DIB. Layers, masks and channel names are read past.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "imaging/PackedDib.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

constexpr size_t kPsdHeaderSize = 26;

// The colour modes of the header.
enum PsdMode : uint16_t {
    kPsdBitmap = 0,
    kPsdGray = 1,
    kPsdIndexed = 2,
    kPsdRgb = 3,
    kPsdCmyk = 4,
    kPsdMultichannel = 7,
    kPsdDuotone = 8,
    kPsdLab = 9,
};

// Result codes of PsdReader::Load (0: a picture was made).
enum PsdLoadCode : int {
    kPsdDone = 0,
    kPsdNotOpened = -1,
    kPsdBadHeader = -2,
    kPsdBadColorModeData = -3,
    kPsdBadResources = -4,
    kPsdBadLayerSection = -5,
    kPsdBadImageData = -6,
    kPsdNoBitmap = -9,
    kPsdZip = -10,
    kPsdZipPredicted = -11,
    kPsdBadCompression = -12,
};

// True for a version-1 header: signature "8BPS", version 1, six zero reserved bytes.
bool IsPsdSignature(std::span<const uint8_t> first);

// A file over bytes the caller keeps alive while the reader is used. Open reads the sections in
// front of the composite and checks the header, the mode's channel count, the compression and
// the composite's size against the limits and the bytes there are; Decode draws the composite
// into a bottom-up 24-bit DIB whose resolution fields carry resource 1005 (3780 per metre
// without it); large composites are decoded on several threads. Code() tells which step stopped.
class PsdReader {
public:
    DecodeResult Open(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});
    DecodeResult Decode(PackedDib& out);

    // Whole files: the result code; TakeBitmap hands over the picture of a load that gave 0.
    int Load(const std::filesystem::path& path, const DecodeLimits& limits = {});
    PackedDib TakeBitmap() { return std::move(bitmap_); }
    DecodeResult Result() const { return result_; }

    int Code() const { return code_; }
    uint32_t Width() const { return columns_; }
    uint32_t Height() const { return rows_; }
    uint16_t Channels() const { return channels_; }
    uint16_t Depth() const { return depth_; }
    uint16_t Mode() const { return mode_; }
    uint16_t Compression() const { return compression_; }
    // Pixels per inch of resource 1005 (0 when the file has none) and the colour count of 1046
    // (-1 when the file has none).
    int ResolutionX() const { return hRes_; }
    int ResolutionY() const { return vRes_; }
    int IndexedColors() const { return indexedColors_; }

private:
    DecodeResult Fail(int code, DecodeResult reason) {
        code_ = code;
        return result_ = reason;
    }
    DecodeResult ReadResources(std::span<const uint8_t> section);
    // The first `count` channel planes of the PackBits composite, each rows x columns samples.
    DecodeResult UnpackPlanes(int count, std::unique_ptr<uint8_t[]>& planes) const;

    std::span<const uint8_t> bytes_;
    std::span<const uint8_t> colorData_;
    std::span<const uint8_t> composite_;  // after the compression code
    uint16_t channels_ = 0, depth_ = 0, mode_ = 0, compression_ = 0;
    uint32_t rows_ = 0, columns_ = 0;
    int hRes_ = 0, vRes_ = 0;
    int indexedColors_ = -1;
    bool hasResolution_ = false;
    int code_ = kPsdNotOpened;
    DecodeResult result_ = DecodeResult::Damaged;
    bool opened_ = false;
    PackedDib bitmap_;
};

// The size from the header: false, with 0 x 0, for a file that does not open or whose header
// is not a version-1 header. Either pointer may be null.
bool GetPsdImageSize(const std::filesystem::path& path, int* width, int* height);
bool GetPsdImageSize(std::span<const uint8_t> bytes, int* width, int* height);

}  // namespace img
