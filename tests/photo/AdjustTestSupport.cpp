/*
 * Builds test pictures from pixel and mask functions and flattens a picture into one string, so
 * that a test can compare two states with ==. Both builders create the picture, write its rows and
 * then add the mask, whose loops take their bounds from the finished picture.
 */
#include "AdjustTestSupport.h"

#include <gtest/gtest.h>

namespace orv::test {

namespace {
void FillMask(img::CDibImage& image, const std::function<uint8_t(int, int)>& maskFn) {
    if (!maskFn) return;
    image.CreateMask(0);
    // A failed ASSERT here returns from this helper alone, so the caller runs on.
    ASSERT_TRUE(image.HasMask());
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) image.SetMaskValue(x, y, maskFn(x, y));
}
}  // namespace

void FillColorPicture(img::CDibImage& image, int w, int h, const std::function<Bgr(int, int)>& fn,
                      const std::function<uint8_t(int, int)>& maskFn) {
    ASSERT_TRUE(image.Create(w, h, 24));
    for (int y = 0; y < h; ++y) {
        // The address is taken again for each row, because DIB rows are padded to 4 bytes: 5
        // pixels of 24 bits fill 15 bytes of 16.
        uint8_t* p = image.GetPixelAddress(0, y);
        for (int x = 0; x < w; ++x, p += 3) {
            const Bgr c = fn(x, y);
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    }
    FillMask(image, maskFn);
}

void FillGreyPicture(img::CDibImage& image, int w, int h, const std::function<uint8_t(int, int)>& fn,
                     const std::function<uint8_t(int, int)>& maskFn) {
    ASSERT_TRUE(image.CreateGray(w, h));
    for (int y = 0; y < h; ++y) {
        uint8_t* p = image.GetPixelAddress(0, y);
        for (int x = 0; x < w; ++x) p[x] = fn(x, y);
    }
    FillMask(image, maskFn);
}

std::string PictureBytes(img::CDibImage& image) {
    std::string out;
    const int bpp = image.GetBytesPerPixel();
    if (bpp == 0)  // 1 and 4 bits: pixel by pixel
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) {
                uint32_t v = 0;
                image.GetPixel(x, y, v);
                out += char(v);
            }
    for (int y = 0; y < image.GetHeight() && bpp > 0; ++y) {
        const uint8_t* p = image.GetPixelAddress(0, y);
        // Copies width times bpp bytes and so leaves out the row padding.
        out.append(reinterpret_cast<const char*>(p), size_t(image.GetWidth()) * size_t(bpp));
    }
    if (image.HasMask())
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) out += char(image.GetMaskValue(x, y));
    return out;
}

}  // namespace orv::test
