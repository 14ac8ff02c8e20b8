// The headers of a packed DIB (a BMP file without its 14-byte file header): BITMAPCOREHEADER
// (12 bytes), BITMAPINFOHEADER (40 bytes) and BITMAPV4HEADER (108 bytes, the info header followed
// by masks, colour space and gamma). On disk and in memory every field is little-endian and the
// signed ones are 32 bits (the Windows LONG), so they are loaded and stored field by field.
#pragma once

#include <cstdint>

#include "common/ByteReader.h"

namespace img {

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kV4HeaderSize = 108;
// The V5 header: the V4 header followed by a colour intent and an embedded-profile reference
// (16 bytes). Files with it are read as V4: the profile is not used.
constexpr uint32_t kV5HeaderSize = 124;
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint16_t kBmpSignature = 0x4D42;  // "BM"

struct BitmapInfoHeader {
    uint32_t biSize = kInfoHeaderSize;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = BI_RGB;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

struct BitmapCoreHeader {
    uint32_t bcSize = kCoreHeaderSize;
    uint16_t bcWidth = 0;
    uint16_t bcHeight = 0;
    uint16_t bcPlanes = 1;
    uint16_t bcBitCount = 0;
};
static_assert(sizeof(BitmapCoreHeader) == 12);

// Field loads and stores: the common byte reader's, plus the signed 32-bit fields.
using orv::LoadU16LE;
using orv::LoadU32LE;
using orv::StoreU16LE;
using orv::StoreU32LE;
inline int32_t LoadI32(const uint8_t* p) { return static_cast<int32_t>(LoadU32LE(p)); }
inline void StoreI32(uint8_t* p, int32_t v) { StoreU32LE(p, static_cast<uint32_t>(v)); }

// Reads the 40 bytes of an info header (also the start of a V4 header).
BitmapInfoHeader LoadInfoHeader(const uint8_t* p);
void StoreInfoHeader(uint8_t* p, const BitmapInfoHeader& h);
BitmapCoreHeader LoadCoreHeader(const uint8_t* p);

}  // namespace img
