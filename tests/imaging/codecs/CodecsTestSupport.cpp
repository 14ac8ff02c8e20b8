/*
 * Makes source pictures for the image tests, runs the outside converter on them, and turns Netpbm
 * files and loaded images into plain byte strings or sample arrays that can be compared directly.
 * A test typically writes a PPM, converts it, opens the result and compares pixels. Rows run from
 * y = 0 in the writer, the parser and the mask reader, so positions correspond. The functions keep
 * no state between calls, and a failed conversion or parse is reported through the return value.
 */
#include "tests/imaging/codecs/CodecsTestSupport.h"

#include <sstream>

#include "tests/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {

void WriteTestPpm(const std::filesystem::path& path, int width, int height, unsigned seed) {
    std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    uint32_t state = seed * 2654435761u + 7;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The generator steps for flat pixels as well, so the noise at a position depends on
            // seed, width and position alone. Unsigned arithmetic wraps, which gives the same
            // bytes on each run.
            state = state * 1103515245u + 12345u;
            uint8_t r, g, b;
            // Bands are four rows high: rows 0 to 3 are flat, 4 to 7 noise. Within a flat row the
            // colour holds for six pixels; x = 6, y = 1 gives 41, 9, 180.
            if ((y / 4) % 2 == 0) {  // flat bands
                r = uint8_t((x / 6) * 40 + y), g = uint8_t(y * 9), b = uint8_t(200 - (x / 6) * 20);
            } else {  // noise
                r = uint8_t(state >> 8), g = uint8_t(state >> 16), b = uint8_t(state >> 24);
            }
            out += char(r);
            out += char(g);
            out += char(b);
        }
    }
    WriteFile(path, out);
}

bool Magick(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Success means that Run gave a value; the value itself is dropped.
    return Run(argv).has_value();
}

std::optional<Pam> ParsePam(const std::string& bytes) {
    Pam pam;
    size_t pos = 0;
    auto line = [&]() -> std::string {
        size_t e = bytes.find('\n', pos);
        if (e == std::string::npos) return {};
        std::string l = bytes.substr(pos, e - pos);
        pos = e + 1;
        return l;
    };
    if (bytes.compare(0, 3, "P7\n") == 0) {
        pos = 3;
        for (;;) {
            std::string l = line();
            if (l.empty() && pos >= bytes.size()) return std::nullopt;
            std::istringstream in(l);
            std::string key;
            in >> key;
            // Other keys, such as TUPLTYPE, are passed over. ENDHDR leaves pos at the first sample
            // byte.
            if (key == "WIDTH")
                in >> pam.width;
            else if (key == "HEIGHT")
                in >> pam.height;
            else if (key == "DEPTH")
                in >> pam.depth;
            else if (key == "MAXVAL")
                in >> pam.maxval;
            else if (key == "ENDHDR")
                break;
        }
    } else if (bytes.compare(0, 2, "P6") == 0 || bytes.compare(0, 2, "P5") == 0) {
        std::istringstream in(bytes);
        std::string magic;
        in >> magic >> pam.width >> pam.height >> pam.maxval;
        // Exactly one whitespace byte separates header and samples. Skipping more could eat a
        // first sample whose value happens to be a space or line feed.
        in.get();
        pos = size_t(in.tellg());
        pam.depth = magic == "P6" ? 3 : 1;
    } else if (bytes.compare(0, 2, "P4") == 0) {
        std::istringstream in(bytes);
        std::string magic;
        in >> magic >> pam.width >> pam.height;
        in.get();
        pos = size_t(in.tellg());
        // Rows are padded to whole bytes: a width of 10 takes 2.
        size_t rowBytes = (size_t(pam.width) + 7) / 8;
        if (bytes.size() - pos < rowBytes * size_t(pam.height)) return std::nullopt;
        pam.depth = 1;
        pam.maxval = 1;
        for (int y = 0; y < pam.height; ++y)
            for (int x = 0; x < pam.width; ++x) {
                // The leftmost pixel is the highest bit: x = 10 is in byte 1 of its row, shifted
                // down by 5. A set bit means black in P4, so it becomes 0.
                bool black = (uint8_t(bytes[pos + size_t(y) * rowBytes + size_t(x) / 8]) >> (7 - x % 8)) & 1;
                pam.samples.push_back(black ? 0 : 255);
            }
        // Returns here because the samples are already expanded to 0 and 255; the code below
        // expects at least a byte per sample.
        return pam;
    } else {
        return std::nullopt;
    }
    size_t n = size_t(pam.width) * size_t(pam.height) * size_t(pam.depth);
    size_t sampleBytes = pam.maxval > 255 ? 2 : 1;
    // Too few bytes fail the parse, while bytes beyond the last sample are ignored.
    if (bytes.size() - pos < n * sampleBytes) return std::nullopt;
    pam.samples.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // Two-byte samples have their high byte first: 0x12 0x34 becomes 0x1234 and is kept as
        // 0x12. With a maxval of 15, a sample of 7 becomes 7 * 255 / 15 = 119.
        unsigned v = sampleBytes == 2 ? (uint8_t(bytes[pos + 2 * i]) << 8 | uint8_t(bytes[pos + 2 * i + 1]))
                                      : uint8_t(bytes[pos + i]);
        // 16-bit samples keep their high byte (as the reader strips them); small maxvals scale.
        pam.samples[i] = sampleBytes == 2 ? uint8_t(v >> 8) : uint8_t(v * 255 / unsigned(pam.maxval));
    }
    return pam;
}

std::string PictureRgb(img::CDibImage& image) { return ImageRgb(image); }

// One byte per pixel without row padding, so pixel (x, y) is at y * width + x.
std::string PictureMask(const img::CDibImage& image) {
    std::string out;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) out += char(image.GetMaskValue(x, y));
    return out;
}

}  // namespace orv::test
