/*
 * Moves DIB headers between raw little-endian bytes and structs, one field at a time at fixed
 * offsets, so the result does not depend on the host's byte order.
 */
#include "imaging/DibHeader.h"

namespace img {

// Nothing here knows the block's length: the caller must have checked that 40 bytes are there.
// biSize is kept as stored, so a V4 header still reads 108.
BitmapInfoHeader LoadInfoHeader(const uint8_t* p) {
    BitmapInfoHeader h;
    h.biSize = LoadU32LE(p);
    h.biWidth = LoadI32(p + 4);
    h.biHeight = LoadI32(p + 8);
    h.biPlanes = LoadU16LE(p + 12);
    h.biBitCount = LoadU16LE(p + 14);
    h.biCompression = LoadU32LE(p + 16);
    h.biSizeImage = LoadU32LE(p + 20);
    h.biXPelsPerMeter = LoadI32(p + 24);
    h.biYPelsPerMeter = LoadI32(p + 28);
    h.biClrUsed = LoadU32LE(p + 32);
    h.biClrImportant = LoadU32LE(p + 36);
    return h;
}

void StoreInfoHeader(uint8_t* p, const BitmapInfoHeader& h) {
    StoreU32LE(p, h.biSize);
    StoreI32(p + 4, h.biWidth);
    StoreI32(p + 8, h.biHeight);
    StoreU16LE(p + 12, h.biPlanes);
    StoreU16LE(p + 14, h.biBitCount);
    StoreU32LE(p + 16, h.biCompression);
    StoreU32LE(p + 20, h.biSizeImage);
    StoreI32(p + 24, h.biXPelsPerMeter);
    StoreI32(p + 28, h.biYPelsPerMeter);
    StoreU32LE(p + 32, h.biClrUsed);
    StoreU32LE(p + 36, h.biClrImportant);
}

// Width and height are unsigned here, so this header cannot express a top-down picture.
BitmapCoreHeader LoadCoreHeader(const uint8_t* p) {
    BitmapCoreHeader h;
    h.bcSize = LoadU32LE(p);
    h.bcWidth = LoadU16LE(p + 4);
    h.bcHeight = LoadU16LE(p + 6);
    h.bcPlanes = LoadU16LE(p + 8);
    h.bcBitCount = LoadU16LE(p + 10);
    return h;
}

}  // namespace img
