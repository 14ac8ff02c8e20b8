// Small pictures for the adjustment tests: built from a pixel function, read back as bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "imaging/DibImage.h"

namespace orv::test {

struct Bgr {
    uint8_t b = 0, g = 0, r = 0;
};

// Makes `image` a 24-bit picture whose pixel (x, y) is fn(x, y); with `mask`, a mask plane whose
// byte is maskFn(x, y).
void FillColorPicture(img::CDibImage& image, int w, int h, const std::function<Bgr(int, int)>& fn,
                      const std::function<uint8_t(int, int)>& maskFn = nullptr);
// An 8-bit picture with the grey ramp (index i is grey i) and pixel bytes fn(x, y).
void FillGreyPicture(img::CDibImage& image, int w, int h, const std::function<uint8_t(int, int)>& fn,
                     const std::function<uint8_t(int, int)>& maskFn = nullptr);
// Every pixel byte and then every mask byte, rows from the top.
std::string PictureBytes(img::CDibImage& image);

}  // namespace orv::test
