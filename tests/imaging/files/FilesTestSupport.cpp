/*
 * Brings packed DIBs and PNM bytes to one form, RGB rows from the top, so that a decoder's picture
 * can be compared with a reference tool's byte for byte. WritePpm makes the input, RunToPnm and
 * ParsePnm fetch the tool's answer, and DibToRgb converts the decoder's. A null DIB, a failed run
 * or unreadable PNM gives an empty 0 x 0 picture, which equals any other empty one.
 */
#include "FilesTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../ImagingTestSupport.h"

namespace orv::test {

RgbPicture DibToRgb(const img::PackedDib& dib) {
    RgbPicture out;
    if (dib.IsNull()) return out;
    uint8_t* p = const_cast<uint8_t*>(dib.Data());
    out.width = img::GetDibWidth(p);
    out.height = img::GetDibHeight(p);
    const int bits = img::GetDibBitCount(p);
    // The colour table follows the header directly, four bytes an entry with blue first: index 9
    // has its red at byte 38.
    const uint8_t* table = p + img::GetDibHeaderSize(p);
    for (int y = 0; y < out.height; ++y) {
        const uint8_t* row = img::GetDibPixelAddressTopDown(p, 0, y);
        for (int x = 0; x < out.width; ++x) {
            if (bits == 24) {
                out.rgb += char(row[x * 3 + 2]);
                out.rgb += char(row[x * 3 + 1]);
                out.rgb += char(row[x * 3]);
            } else {
                uint32_t v = 0;
                img::GetRowPixelValue(x, v, row, bits);
                out.rgb += char(table[v * 4 + 2]);
                out.rgb += char(table[v * 4 + 1]);
                out.rgb += char(table[v * 4]);
            }
        }
    }
    return out;
}

RgbPicture ParsePnm(const std::string& bytes) {
    RgbPicture out;
    std::istringstream in(bytes);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    if ((magic != "P5" && magic != "P6") || maxval != 255) return out;
    // Exactly one whitespace byte ends the header. Skipping more would swallow samples that happen
    // to be 10 or 32.
    in.get();
    const size_t channels = magic == "P6" ? 3 : 1;
    std::string data(size_t(w) * size_t(h) * channels, '\0');
    in.read(data.data(), std::streamsize(data.size()));
    if (size_t(in.gcount()) != data.size()) return out;
    out.width = w;
    out.height = h;
    if (channels == 3) {
        out.rgb = std::move(data);
    } else {
        for (char c : data) out.rgb.append(3, c);
    }
    return out;
}

RgbPicture RunToPnm(const std::vector<std::string>& argv) {
    auto out = Run(argv);
    return out ? ParsePnm(*out) : RgbPicture{};
}

int MaxSampleDifference(const RgbPicture& a, const RgbPicture& b) {
    // Samples differ by 255 at most, so 1000 can only mean pictures of different size.
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        worst = std::max(worst, std::abs(int(uint8_t(a.rgb[i])) - int(uint8_t(b.rgb[i]))));
    return worst;
}

void WritePpm(const std::filesystem::path& path, int width, int height, unsigned seed) {
    std::string data = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    // Unsigned arithmetic wraps, so a seed gives the same noise on every run.
    unsigned state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            int noise = int((state >> 16) & 15);
            // The divisor is at least 1 for one-pixel pictures. The mask wraps bright values: 255
            // plus noise 3 becomes 2, a hard edge in the ramp.
            data += char((x * 255 / std::max(1, width - 1) + noise) & 255);
            data += char((y * 255 / std::max(1, height - 1)) & 255);
            data += char(((x + y) * 4 + noise * 3) & 255);
        }
    WriteBytes(path, data);
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace orv::test
