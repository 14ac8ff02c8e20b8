// WBMP type 0: multi-byte integers (7 bits a byte, high bit "more follows") for type, width and
// height after one fixed-header byte, then rows of 1-bit pixels, most significant bit first,
// each padded to a byte.
#include "imaging/formats/WbmpFile.h"

#include <cstring>
#include <string>

#include "common/ByteReader.h"
#include "imaging/formats/ImageFileLimits.h"
#include "platform/fs/AtomicWrite.h"

namespace img {

namespace {

bool MultiByte(orv::ByteReader& in, uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t b = in.U8();
        if (!in.Ok()) return false;
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return false;  // longer than any sane size
}

}  // namespace

PackedDib ReadWbmpFile(const std::filesystem::path& path) {
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes, size_t(64) << 20)) return {};
    orv::ByteReader in(bytes);
    uint32_t type = 0, width = 0, height = 0;
    if (!MultiByte(in, type) || type != 0) return {};
    uint8_t fixed = in.U8();
    if (!in.Ok() || (fixed & 0x9F) != 0) return {};  // no extension headers in type 0
    if (!MultiByte(in, width) || !MultiByte(in, height)) return {};
    if (!ImageSizeAllowed(width, height)) return {};
    size_t rowBytes = (size_t(width) + 7) / 8;
    if (!in.Has(rowBytes * height)) return {};
    PackedDib dib = CreateEmptyDib(int(width), int(height), 1);
    if (dib.IsNull()) return {};
    uint8_t* p = dib.Data();
    StoreU32LE(p + 32, 2);  // two colours: black, white
    uint8_t* table = p + kInfoHeaderSize;
    table[4] = table[5] = table[6] = 255;
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(GetDibPixelAddressTopDown(p, 0, int(y)), in.Bytes(rowBytes).data(), rowBytes);
    }
    return dib;
}

}  // namespace img
