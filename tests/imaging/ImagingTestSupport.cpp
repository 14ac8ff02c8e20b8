/*
 * Makes and decodes the pictures that the image tests compare. BMP files are a packed DIB behind a
 * 14-byte file header, which the reader strips and the writer puts back. MakeTestDib fills a DIB
 * from a seeded generator, while ImageRgb and DecodeRgb bring an image in memory and a file on
 * disk to the same plain RGB bytes. PlaceableMetafile writes its file word by word, low byte
 * first.
 */
#include "tests/imaging/ImagingTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/Process.h"
#include "imaging/DibHeader.h"
#include "tests/support/TestSupport.h"

namespace orv::test {

img::PackedDib ReadBmpForTest(const std::filesystem::path& path) {
    std::string bytes = ReadFile(path);
    // Anything shorter than the file header and a 40-byte DIB header gives a null block, as does a
    // wrong signature.
    if (bytes.size() < 14 + 40 || bytes[0] != 'B' || bytes[1] != 'M') return {};
    return img::PackedDib::CopyOf(bytes.data() + 14, bytes.size() - 14);
}

void WriteBmpForTest(const std::filesystem::path& path, const img::PackedDib& dib) {
    std::string out(14, '\0');
    auto* h = reinterpret_cast<uint8_t*>(out.data());
    h[0] = 'B';
    h[1] = 'M';
    img::StoreU32LE(h + 2, uint32_t(14 + dib.Size()));
    const uint8_t* p = dib.Data();
    // The pixel offset counts from the start of the file: 14 + 40 = 54 for 24 bits, 14 + 40 + 1024
    // = 1078 with 256 colours.
    img::StoreU32LE(h + 10, uint32_t(14 + (img::LocateDibPixels(p) - p)));
    out.append(reinterpret_cast<const char*>(p), dib.Size());
    WriteFile(path, out);
}

std::optional<std::string> Run(const std::vector<std::string>& argv) {
    // Starts as a failure, so success needs an exit code of 0 to be reported. Output of a tool
    // that failed is dropped.
    int code = -1;
    auto out = orv::RunProcessCapture(argv, &code, size_t(512) << 20);
    if (!out || code != 0) return std::nullopt;
    return out;
}

std::string DecodeRgb(const std::filesystem::path& path) {
    auto out = Run({"/usr/bin/convert", path.string(), "-depth", "8", "rgb:-"});
    // Failure comes back as an empty string, so two failed decodings compare equal; check for
    // empty first.
    return out ? *out : std::string();
}

img::PackedDib MakeTestDib(int bits, int w, int h, unsigned seed) {
    img::PackedDib dib = img::CreateEmptyDib(w, h, bits);
    uint8_t* p = dib.Data();
    int colors = img::CountDibColors(p);
    uint8_t* table = p + 40;
    for (int i = 0; i < colors; ++i) {
        // The products wrap at 256. As 37 is odd, 256 entries still get 256 different blues.
        table[4 * i] = uint8_t(i * 37 + 11);
        table[4 * i + 1] = uint8_t(i * 91 + 3);
        table[4 * i + 2] = uint8_t(255 - i * 53);
    }
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are dropped.
        return state >> 8;
    };
    for (int y = 0; y < h; ++y) {
        // Filled from the top row down, whatever the stored order, so a seed fixes the visible
        // picture.
        uint8_t* row = img::GetDibPixelAddressTopDown(p, 0, y);
        for (int x = 0; x < w; ++x) {
            uint32_t r = next();
            switch (bits) {
            case 1:
            case 4:
            case 8: img::SetRowPixelValue(x, r % colors, row, bits); break;
            // The mask keeps the unused top bit of 5-5-5 at 0.
            case 16: img::StoreU16LE(row + 2 * x, uint16_t(r & 0x7FFF)); break;
            case 24: img::SetRowPixelValue(x, r & 0xFFFFFF, row, 24); break;
            case 32: img::StoreU32LE(row + 4 * x, r & 0xFFFFFF); break;
            }
        }
    }
    return dib;
}

std::string ImageRgb(img::CDibImage& image) {
    std::string out;
    out.reserve(size_t(image.width) * size_t(image.height) * 3);
    uint8_t* p = image.dib.Data();
    const uint8_t* table = p + img::GetDibHeaderSize(p);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            uint32_t v = 0;
            image.GetPixel(x, y, v);
            uint8_t r, g, b;
            if (image.bitCount <= 8) {
                b = table[4 * v];
                g = table[4 * v + 1];
                r = table[4 * v + 2];
            } else if (image.bitCount == 16) {
                // Scales 0..31 to 0..255, rounding down: 31 gives 255, 16 gives 131.
                r = uint8_t(((v >> 10) & 31) * 255 / 31);
                g = uint8_t(((v >> 5) & 31) * 255 / 31);
                b = uint8_t((v & 31) * 255 / 31);
            } else if (image.bitCount == 32) {  // bytes blue, green, red, 0
                r = uint8_t(v >> 16);
                g = uint8_t(v >> 8);
                b = uint8_t(v);
            } else {
                // Here red is the low byte, the reverse of the 32-bit case.
                r = img::RedOf(v);
                g = img::GreenOf(v);
                b = img::BlueOf(v);
            }
            out.push_back(char(r));
            out.push_back(char(g));
            out.push_back(char(b));
        }
    }
    return out;
}

std::string PlaceableMetafile(int units, int unitsPerInch, const std::vector<std::vector<int>>& records) {
    std::string wmf;
    auto u16 = [&](int v) { wmf += char(v & 0xFF), wmf += char((v >> 8) & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(int(v & 0xFFFF)), u16(int(v >> 16)); };
    // Sizes are in 16-bit words: 9 for the header and 3 for the end record; the 22-byte placeable
    // part is not counted. Each record adds 2 words for its own size field, so a function with two
    // parameters takes 5.
    uint32_t words = 9 + 3, largest = 3;
    for (const auto& r : records) words += uint32_t(r.size()) + 2, largest = std::max(largest, uint32_t(r.size()) + 2);
    u32(0x9AC6CDD7), u16(0), u16(0), u16(0), u16(units), u16(units), u16(unitsPerInch), u32(0), u16(0);  // placeable
    u16(1), u16(9), u16(0x300), u32(words), u16(0), u32(largest), u16(0);                                // header
    for (const auto& r : records) {
        u32(uint32_t(r.size()) + 2);
        for (int v : r) u16(v);
    }
    u32(3), u16(0);  // end
    return wmf;
}

}  // namespace orv::test
