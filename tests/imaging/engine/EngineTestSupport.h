// Pictures for the editor engine tests: seeded random pictures, pictures from raw RGB(A) bytes,
// and netpbm PAM files read back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "imaging/DibImage.h"
#include "imaging/PixelRegion.h"

namespace orv::test {

// A w x h picture of 8 or 24 bits with seeded random pixels; with a mask plane of random bytes
// when `withMask`. `levels` limits every byte to that many values (few colours make regions).
inline std::unique_ptr<img::CDibImage> RandomImage(int w, int h, int bits, unsigned seed, bool withMask,
                                                   int levels = 256) {
    auto image = std::make_unique<img::CDibImage>();
    if (bits == 8 ? !image->CreateGray(w, h) : !image->Create(w, h, bits)) return nullptr;
    std::mt19937 rng(seed);
    const int step = 255 / std::max(levels - 1, 1);
    auto next = [&] { return uint8_t((int(rng() % unsigned(levels)) * step) & 255); };
    const int n = image->GetBytesPerPixel();
    for (int y = 0; y < h; ++y) {
        uint8_t* row = image->GetPixelAddress(0, y);
        for (int i = 0; i < w * n; ++i) row[i] = next();
    }
    if (withMask) {
        image->CreateMask(255);
        for (int i = 0; i < w * h; ++i) image->mask[size_t(i)] = next();
    }
    return image;
}

// Every pixel byte of the picture (rows from the top, no row padding), then its mask plane.
inline std::vector<uint8_t> ImageBytes(img::CDibImage& image) {
    std::vector<uint8_t> out;
    const size_t rowBytes = size_t(image.GetWidth()) * size_t(image.GetBytesPerPixel());
    for (int y = 0; y < image.GetHeight(); ++y) {
        const uint8_t* row = image.GetPixelAddress(0, y);
        out.insert(out.end(), row, row + rowBytes);
    }
    if (image.HasMask()) out.insert(out.end(), image.mask.get(), image.mask.get() + image.maskSize);
    return out;
}

inline img::PixelRegion WholeRegion(img::CDibImage& image, bool dirty = false) {
    img::PixelRegion r;
    img::InitPixelRegion(r, &image, 0, 0, image.GetWidth(), image.GetHeight(), dirty);
    return r;
}

// A netpbm PAM picture: samples interleaved, rows from the top, maxval 255.
struct Pam {
    int width = 0, height = 0, depth = 0;
    std::vector<uint8_t> samples;
    uint8_t At(int x, int y, int plane) const {
        return samples[(size_t(y) * size_t(width) + size_t(x)) * size_t(depth) + size_t(plane)];
    }
};

inline std::optional<Pam> ParsePam(const std::string& bytes) {
    if (bytes.rfind("P7\n", 0) != 0) return std::nullopt;
    const size_t end = bytes.find("ENDHDR\n");
    if (end == std::string::npos) return std::nullopt;
    Pam pam;
    int maxval = 0;
    size_t pos = 3;
    while (pos < end) {
        const size_t eol = bytes.find('\n', pos);
        const std::string line = bytes.substr(pos, eol - pos);
        pos = eol + 1;
        auto value = [&](const char* key) {
            return line.rfind(key, 0) == 0 ? std::stoi(line.substr(std::string(key).size())) : -1;
        };
        if (int v = value("WIDTH "); v >= 0) pam.width = v;
        if (int v = value("HEIGHT "); v >= 0) pam.height = v;
        if (int v = value("DEPTH "); v >= 0) pam.depth = v;
        if (int v = value("MAXVAL "); v >= 0) maxval = v;
    }
    const size_t size = size_t(pam.width) * size_t(pam.height) * size_t(pam.depth);
    const size_t data = end + 7;
    if (maxval != 255 || size == 0 || bytes.size() < data + size) return std::nullopt;
    pam.samples.assign(bytes.begin() + std::ptrdiff_t(data), bytes.begin() + std::ptrdiff_t(data + size));
    return pam;
}

// A 24-bit picture of a PAM's first three planes (red, green, blue), with its fourth plane as
// the mask plane when it has one.
inline std::unique_ptr<img::CDibImage> ImageFromPam(const Pam& pam) {
    auto image = std::make_unique<img::CDibImage>();
    if (pam.depth < 3 || !image->Create(pam.width, pam.height, 24)) return nullptr;
    if (pam.depth >= 4) image->CreateMask(255);
    for (int y = 0; y < pam.height; ++y) {
        uint8_t* row = image->GetPixelAddress(0, y);
        for (int x = 0; x < pam.width; ++x) {
            row[3 * x] = pam.At(x, y, 2);
            row[3 * x + 1] = pam.At(x, y, 1);
            row[3 * x + 2] = pam.At(x, y, 0);
            if (pam.depth >= 4) image->mask[size_t(y) * size_t(pam.width) + size_t(x)] = pam.At(x, y, 3);
        }
    }
    return image;
}

}  // namespace orv::test
