// PCX pictures (version 5 and the older versions 0-3): 2, 16, 256 and 16.7 million colours,
// run-length encoded or raw, into packed DIBs and back.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>

#include "imaging/PackedDib.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

constexpr size_t kPcxHeaderSize = 128;

// The 128-byte header record; multi-byte fields little-endian in the file.
struct PcxHeader {
    uint8_t manufacturer = 0;  // 10
    uint8_t version = 0;       // 3 selects the built-in 16-colour palette
    uint8_t encoding = 0;      // 1: run-length; anything else: raw bytes
    uint8_t bitsPerPixel = 0;  // per plane
    uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    uint16_t hres = 0, vres = 0;
    uint8_t palette[48] = {};  // 16 entries red, green, blue
    uint8_t planes = 0;
    uint16_t bytesPerLine = 0;  // per plane

    // False for fewer than 128 bytes.
    bool Parse(std::span<const uint8_t> bytes);
    // xmax - xmin + 1 and ymax - ymin + 1; 0 when the difference is negative or wraps past
    // 65,535 (the fields are 16 bits wide).
    int Width() const;
    int Height() const;
};

// IsPcxFile's test over the first 128 bytes: manufacturer 10, encoding 1, and 1 bit with at most
// 4 planes, 4 or 8 bits with 1 or 3 planes, or 24 bits.
bool IsPcxSignature(std::span<const uint8_t> first);
// The same over an open file from its current position (the position moves 128 bytes on).
bool IsPcxFile(std::FILE* file);

// A PCX file over bytes the caller keeps alive while the reader is used. Open reads the header
// and checks it; Decode makes a bottom-up DIB of 1, 4, 8 or 24 bits (2-colour files read black
// and white; version-3 16-colour files get the built-in palette; 256-colour files take the last
// 768 bytes). Rows a short file does not reach are 0, and the picture comes with Truncated. A
// continue flag that reads false after a row abandons the decode.
class PcxReader {
public:
    DecodeResult Open(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});
    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitCount() const { return header_.bitsPerPixel * header_.planes; }
    const PcxHeader& Header() const { return header_; }
    DecodeResult Decode(PackedDib& out, const std::atomic<bool>* keepGoing = nullptr);

private:
    std::span<const uint8_t> bytes_;
    PcxHeader header_;
    int width_ = 0;
    int height_ = 0;
    bool opened_ = false;
};

// A new packed DIB, or null for files that cannot be read or were read only in part, refused
// headers, the pixel limit and a dropped continue flag.
PackedDib ReadPcxFile(const std::filesystem::path& path, const std::atomic<bool>* keepGoing = nullptr);
// The size from the header: false unless the header reads in full with manufacturer 10,
// encoding 1 and a valid size. Either pointer may be null.
bool GetPcxImageSize(const std::filesystem::path& path, int* width, int* height);

// The file bytes of a picture as version-5 PCX: palette pictures one plane (a 2-colour picture
// whose colours are not black then white is written at 4 bits, since 1-bit files read back
// black and white), true colour three planes; the header's resolution fields get the values
// given. Empty for a block that is not a picture.
std::string EncodePcx(const PackedDib& dib, uint16_t hres = 0, uint16_t vres = 0);
// EncodePcx written atomically. False when nothing was written.
bool WritePcxFile(const PackedDib& dib, const std::filesystem::path& path, uint16_t hres = 0, uint16_t vres = 0);

}  // namespace img
