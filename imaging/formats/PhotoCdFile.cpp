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
#include <cstdio>
#include <cstring>
#include <vector>

namespace img {

namespace {

struct Level {
    long offset;
    int width;
    int height;
};
constexpr Level kLevels[3] = {{0x2000, 192, 128}, {0xB800, 384, 256}, {0x30000, 768, 512}};

uint8_t Clamp(double v) { return uint8_t(std::clamp(v + 0.5, 0.0, 255.0)); }

}  // namespace

PackedDib LoadPhotoCdImage(const std::filesystem::path& path, int sizeIndex) {
    if (sizeIndex < 0 || sizeIndex > 6) sizeIndex = 3;
    const Level& level = kLevels[std::min(sizeIndex, 2)];
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    char sig[7] = {};
    bool ok =
        std::fseek(f, 0x800, SEEK_SET) == 0 && std::fread(sig, 1, 7, f) == 7 && std::memcmp(sig, "PCD_IPI", 7) == 0;
    size_t bytes = size_t(level.width) * size_t(level.height) * 3 / 2;
    std::vector<uint8_t> data(bytes);
    ok = ok && std::fseek(f, level.offset, SEEK_SET) == 0 && std::fread(data.data(), 1, bytes, f) == bytes;
    std::fclose(f);
    if (!ok) return {};
    PackedDib dib = CreateEmptyDib(level.width, level.height, 24);
    if (dib.IsNull()) return dib;
    uint8_t* p = dib.Data();
    int w = level.width;
    for (int pair = 0; pair < level.height / 2; ++pair) {
        const uint8_t* base = data.data() + size_t(pair) * size_t(w) * 3;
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
    return dib;
}

}  // namespace img
