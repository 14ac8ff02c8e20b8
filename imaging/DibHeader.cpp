#include "imaging/DibHeader.h"

namespace img {

BitmapInfoHeader LoadInfoHeader(const uint8_t* p) {
    BitmapInfoHeader h;
    h.biSize = LoadU32(p);
    h.biWidth = LoadI32(p + 4);
    h.biHeight = LoadI32(p + 8);
    h.biPlanes = LoadU16(p + 12);
    h.biBitCount = LoadU16(p + 14);
    h.biCompression = LoadU32(p + 16);
    h.biSizeImage = LoadU32(p + 20);
    h.biXPelsPerMeter = LoadI32(p + 24);
    h.biYPelsPerMeter = LoadI32(p + 28);
    h.biClrUsed = LoadU32(p + 32);
    h.biClrImportant = LoadU32(p + 36);
    return h;
}

void StoreInfoHeader(uint8_t* p, const BitmapInfoHeader& h) {
    StoreU32(p, h.biSize);
    StoreI32(p + 4, h.biWidth);
    StoreI32(p + 8, h.biHeight);
    StoreU16(p + 12, h.biPlanes);
    StoreU16(p + 14, h.biBitCount);
    StoreU32(p + 16, h.biCompression);
    StoreU32(p + 20, h.biSizeImage);
    StoreI32(p + 24, h.biXPelsPerMeter);
    StoreI32(p + 28, h.biYPelsPerMeter);
    StoreU32(p + 32, h.biClrUsed);
    StoreU32(p + 36, h.biClrImportant);
}

BitmapCoreHeader LoadCoreHeader(const uint8_t* p) {
    BitmapCoreHeader h;
    h.bcSize = LoadU32(p);
    h.bcWidth = LoadU16(p + 4);
    h.bcHeight = LoadU16(p + 6);
    h.bcPlanes = LoadU16(p + 8);
    h.bcBitCount = LoadU16(p + 10);
    return h;
}

}  // namespace img
