// Pictures for the effect tests: made from bytes, read back, compared.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "imaging/DibImage.h"

namespace orv::test {

// A 24-bit picture from RGB bytes, rows from the top.
inline std::unique_ptr<img::CDibImage> PictureFromRgb(int w, int h, const std::string& rgb) {
    auto image = std::make_unique<img::CDibImage>();
    if (!image->Create(w, h, 24)) return image;
    for (int y = 0; y < h; ++y) {
        uint8_t* p = image->GetPixelAddress(0, y);
        for (int x = 0; x < w; ++x) {
            const size_t i = (size_t(y) * w + x) * 3;
            p[3 * x] = uint8_t(rgb[i + 2]);
            p[3 * x + 1] = uint8_t(rgb[i + 1]);
            p[3 * x + 2] = uint8_t(rgb[i]);
        }
    }
    return image;
}

inline std::unique_ptr<img::CDibImage> SolidPicture(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::string rgb;
    for (int i = 0; i < w * h; ++i) rgb += {char(r), char(g), char(b)};
    return PictureFromRgb(w, h, rgb);
}

inline std::unique_ptr<img::CDibImage> NoisePicture(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(size_t(w) * h * 3, '\0');
    for (char& c : s) c = char(rng() & 255);
    return PictureFromRgb(w, h, s);
}

// (r, g, b) of pixel (x, y).
inline std::array<int, 3> RgbAt(img::CDibImage& image, int x, int y) {
    const uint8_t* p = image.GetPixelAddress(x, y);
    return {p[2], p[1], p[0]};
}

inline void SetRgb(img::CDibImage& image, int x, int y, int r, int g, int b) {
    uint8_t* p = image.GetPixelAddress(x, y);
    p[0] = uint8_t(b);
    p[1] = uint8_t(g);
    p[2] = uint8_t(r);
}

// Everything a failed effect must leave alone: the packed DIB's bytes, the size and the mask.
inline std::string PictureState(const img::CDibImage& image) {
    std::string s;
    if (!image.dib.IsNull()) s.assign(reinterpret_cast<const char*>(image.dib.Data()), image.dib.Size());
    s += "|" + std::to_string(image.width) + "x" + std::to_string(image.height) + "|";
    if (image.mask) s.append(reinterpret_cast<const char*>(image.mask.get()), size_t(image.maskSize));
    return s;
}

}  // namespace orv::test
