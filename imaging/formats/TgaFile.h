// Targa pictures: colour-mapped, true-colour and grey, raw or run-length encoded, into packed
// DIBs; palette and true-colour pictures back out as uncompressed files.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "imaging/PackedDib.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

constexpr size_t kTgaHeaderSize = 18;

// The 18-byte header; multi-byte fields little-endian in the file.
struct TgaHeader {
    uint8_t idLength = 0;
    uint8_t colorMapType = 0;
    uint8_t imageType = 0;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntryBits = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelBits = 0;
    uint8_t descriptor = 0;  // bit 4 right-to-left, bit 5 top-to-bottom

    // Bytes past the end of `bytes` read as 0xFF.
    void Parse(std::span<const uint8_t> bytes);
    // The reader's checks: the picture's layout is one the reader converts and the map is one
    // it reads. Unsupported or Damaged with the reason otherwise.
    DecodeResult Check() const;
    bool RunLength() const { return imageType > 8; }
    int BaseType() const { return imageType & 7; }
    int PixelBits() const { return pixelBits == 15 ? 16 : pixelBits; }
    int DibBits() const { return PixelBits() <= 8 ? PixelBits() : (BaseType() == 3 ? 8 : 24); }
};

// A TGA file over bytes the caller keeps alive while the reader is used. Open reads and checks
// the header; Decode makes a bottom-up DIB: 1, 4 or 8 bits through the colour map or the grey
// ramp spread over 0-255, 24 bits for true colour (alpha dropped), 8 bits for grey with alpha.
// Rows are placed as the descriptor's origin bits say. Bytes missing at the end read as 0xFF,
// and such a picture comes with Truncated.
// A continue flag that reads false before a row abandons the decode.
class TgaReader {
public:
    virtual ~TgaReader() = default;
    DecodeResult Open(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});
    int Width() const { return header_.width; }
    int Height() const { return header_.height; }
    const TgaHeader& Header() const { return header_; }
    DecodeResult Decode(PackedDib& out, const std::atomic<bool>* keepGoing = nullptr);
    // A file through Open and Decode: null on any failure.
    PackedDib Read(const std::filesystem::path& path, const std::atomic<bool>* keepGoing = nullptr);

private:
    std::span<const uint8_t> bytes_;
    TgaHeader header_;
    bool opened_ = false;
};

// The size from the header after the reader's checks; false for files that do not open, are
// shorter than the header or whose header the reader refuses. Either pointer may be null.
bool GetTgaImageSize(const std::filesystem::path& path, int* width, int* height);

// The file bytes of a picture as an uncompressed, top-to-bottom TGA: palette pictures of every
// depth as 8-bit colour-mapped files with a 24-bit map of 2^bits entries (entries beyond the
// picture's table black), everything else as 24-bit true colour. Empty for a block that is not a
// picture.
std::string EncodeTga(const PackedDib& dib);
// EncodeTga written atomically: 0 when the file was written, 1 otherwise.
int WriteTgaFile(const std::filesystem::path& path, const PackedDib& dib);

}  // namespace img
