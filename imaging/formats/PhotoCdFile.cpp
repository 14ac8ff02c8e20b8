// Photo CD image packs. The file starts with sectors of 2048 bytes; the image-pack information
// sector (signature "PCD_IPI" at byte 0x800) is followed by the Base/16 picture at 0x2000, the
// Base/4 picture at 0xB800 and the Base picture at 0x30000. Each picture is stored in landscape
// orientation as pairs of rows: two luma rows of w bytes, then one row each of the two chroma
// channels at half width (the pair shares its chroma).
//
// PhotoYCC to RGB: L = 1.3584 Y, C1 = 2.2179 (Cb - 156), C2 = 1.8215 (Cr - 137);
// R = L + C2, G = L - 0.194 C1 - 0.509 C2, B = L + C1, clamped.
#include "imaging/formats/PhotoCdFile.h"

#include <algorithm>
#include <cstring>

#include "imaging/formats/MappedFile.h"

namespace img {

namespace {

constexpr size_t kSignatureAt = 0x800;

struct Level {
    size_t offset;
    int width;
    int height;
};
constexpr Level kLevels[3] = {{0x2000, 192, 128}, {0xB800, 384, 256}, {0x30000, 768, 512}};

uint8_t Clamp(double v) { return uint8_t(std::clamp(v + 0.5, 0.0, 255.0)); }

}  // namespace

bool IsPhotoCdSignature(std::span<const uint8_t> first) {
    return first.size() >= kSignatureAt + 7 && std::memcmp(first.data() + kSignatureAt, "PCD_IPI", 7) == 0;
}

int PhotoCdReader::Width() const { return kLevels[2].width; }
int PhotoCdReader::Height() const { return kLevels[2].height; }

DecodeResult PhotoCdReader::Open(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
    opened_ = false;
    bytes_ = bytes;
    limits_ = limits;
    if (bytes.size() < kSignatureAt + 7) return DecodeResult::Truncated;
    if (!IsPhotoCdSignature(bytes)) return DecodeResult::Unsupported;
    opened_ = true;
    return DecodeResult::Ok;
}

DecodeResult PhotoCdReader::Decode(PackedDib& out, int sizeIndex) {
    out = {};
    if (!opened_) return DecodeResult::Damaged;
    if (sizeIndex < 0 || sizeIndex > 6) sizeIndex = 3;
    // The sizes offered are 64 x 96, 128 x 192, 256 x 384, 512 x 768 (Base) and larger: the two
    // smallest read Base/16, 256 x 384 Base/4, the rest Base.
    const Level& level = kLevels[sizeIndex <= 1 ? 0 : sizeIndex == 2 ? 1 : 2];
    if (!limits_.Allows(level.width, level.height)) return DecodeResult::TooLarge;
    const size_t bytes = size_t(level.width) * size_t(level.height) * 3 / 2;
    if (bytes_.size() < level.offset || bytes_.size() - level.offset < bytes) return DecodeResult::Truncated;
    const uint8_t* data = bytes_.data() + level.offset;
    PackedDib dib = CreateEmptyDib(level.width, level.height, 24);
    if (dib.IsNull()) return DecodeResult::TooLarge;
    uint8_t* p = dib.Data();
    int w = level.width;
    for (int pair = 0; pair < level.height / 2; ++pair) {
        const uint8_t* base = data + size_t(pair) * size_t(w) * 3;
        const uint8_t* c1 = base + 2 * w;
        const uint8_t* c2 = c1 + w / 2;
        for (int r = 0; r < 2; ++r) {
            const uint8_t* luma = base + r * w;
            uint8_t* row = GetDibPixelAddressTopDown(p, 0, 2 * pair + r);
            for (int x = 0; x < w; ++x) {
                double l = 1.3584 * luma[x];
                double a = 2.2179 * (c1[x / 2] - 156.0);
                double b = 1.8215 * (c2[x / 2] - 137.0);
                row[3 * x] = Clamp(l + a);
                row[3 * x + 1] = Clamp(l - 0.194 * a - 0.509 * b);
                row[3 * x + 2] = Clamp(l + b);
            }
        }
    }
    out = std::move(dib);
    return DecodeResult::Ok;
}

PackedDib LoadPhotoCdImage(const std::filesystem::path& path, int sizeIndex) {
    MappedFile file;
    if (!file.Open(path)) return {};
    PhotoCdReader reader;
    PackedDib dib;
    if (reader.Open(file.Bytes()) == DecodeResult::Ok) reader.Decode(dib, sizeIndex);
    return dib;
}

}  // namespace img
