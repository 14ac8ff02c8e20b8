// WBMP type 0: multi-byte integers (7 bits a byte, high bit "more follows") for type, width and
// height after one fixed-header byte, then rows of 1-bit pixels, most significant bit first,
// each padded to a byte.
#include "imaging/formats/WbmpFile.h"

#include <cstring>

#include "common/ByteReader.h"
#include "imaging/formats/ImageFileLimits.h"
#include "imaging/formats/MappedFile.h"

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

bool IsWbmpSignature(std::span<const uint8_t> first) { return first.size() >= 2 && first[0] == 0 && first[1] == 0; }

DecodeResult WbmpReader::Open(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
    opened_ = false;
    bytes_ = bytes;
    orv::ByteReader in(bytes);
    uint32_t type = 0, width = 0, height = 0;
    if (!MultiByte(in, type)) return in.Ok() ? DecodeResult::Damaged : DecodeResult::Truncated;
    if (type != 0) return DecodeResult::Unsupported;
    const uint8_t fixed = in.U8();
    if (!in.Ok()) return DecodeResult::Truncated;
    if ((fixed & 0x9F) != 0) return DecodeResult::Unsupported;  // no extension headers in type 0
    if (!MultiByte(in, width) || !MultiByte(in, height))
        return in.Ok() ? DecodeResult::Damaged : DecodeResult::Truncated;
    if (width == 0 || height == 0) return DecodeResult::Damaged;
    width_ = int(width);  // below 2^28: four 7-bit bytes at most
    height_ = int(height);
    if (!limits.Allows(width, height)) return DecodeResult::TooLarge;
    rows_ = in.Pos();
    opened_ = true;
    return DecodeResult::Ok;
}

DecodeResult WbmpReader::Decode(PackedDib& out) {
    out = {};
    if (!opened_) return DecodeResult::Damaged;
    const size_t rowBytes = (size_t(width_) + 7) / 8;
    if ((bytes_.size() - rows_) / rowBytes < size_t(height_)) return DecodeResult::Truncated;
    PackedDib dib = CreateEmptyDib(width_, height_, 1);
    if (dib.IsNull()) return DecodeResult::TooLarge;
    uint8_t* p = dib.Data();
    StoreU32LE(p + 32, 2);  // two colours: black, white
    uint8_t* table = p + kInfoHeaderSize;
    table[4] = table[5] = table[6] = 255;
    const uint8_t* row = bytes_.data() + rows_;
    for (int y = 0; y < height_; ++y, row += rowBytes) std::memcpy(GetDibPixelAddressTopDown(p, 0, y), row, rowBytes);
    out = std::move(dib);
    return DecodeResult::Ok;
}

PackedDib ReadWbmpFile(const std::filesystem::path& path) {
    MappedFile file;
    if (!file.Open(path)) return {};
    WbmpReader reader;
    PackedDib dib;
    if (reader.Open(file.Bytes()) != DecodeResult::Ok) return {};
    reader.Decode(dib);
    return dib;
}

}  // namespace img
