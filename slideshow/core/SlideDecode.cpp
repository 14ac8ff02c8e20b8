/*
 * Reads a picture file and paints it on a black RGB frame. DecodeSlide tries the reduced JPEG path
 * first and falls back to the general loader, then ComposeSlide resamples what was decoded. A
 * slide carries two sizes: width and height give the shape used for the fit, while the sampling
 * uses the size of the decoded image.
 */
#include "slideshow/core/SlideDecode.h"

#include <algorithm>

#include "common/FileTypeCodes.h"
#include "imaging/DibImage.h"
#include "imaging/KernelFilters.h"
#include "imaging/LoadDispatch.h"
#include "imaging/formats/ImageFileLimits.h"
#include "imaging/formats/JpegFile.h"
#include "slideshow/core/SlideshowPlayer.h"

namespace orv::slideshow {

// Defined here because unique_ptr needs the complete CDibImage to destroy it, and the header only
// declares that class.
DecodedSlide::DecodedSlide() = default;
DecodedSlide::DecodedSlide(DecodedSlide&&) noexcept = default;
DecodedSlide& DecodedSlide::operator=(DecodedSlide&&) noexcept = default;
DecodedSlide::~DecodedSlide() = default;

namespace {

bool DecodeReducedJpeg(const std::filesystem::path& path, int screenWidth, int screenHeight, DecodedSlide& out) {
    int w = 0, h = 0;
    if (!img::GetJpegImageSize(path, &w, &h) || w < 1 || h < 1 || !img::ImageSizeAllowed(w, h)) return false;
    const SlideFit fit = FitSlide(w, h, screenWidth, screenHeight, screenWidth, screenHeight);
    img::JpegDecodeOptions options;
    // A reduction is asked for only when the place is smaller both ways. A 4000 x 3000 picture on
    // 1920 x 1080 is placed at 1440 x 1080, which become the minimum sizes.
    if (fit.width > 0 && fit.height > 0 && fit.width < w && fit.height < h) {
        options.minWidth = fit.width;
        options.minHeight = fit.height;
    }
    auto image = std::make_unique<img::CDibImage>();
    if (!img::ReadJpegFile(path, *image, nullptr, options) || image->dib.IsNull()) return false;
    out.width = w;
    out.height = h;
    out.image = std::move(image);
    return true;
}

}  // namespace

bool DecodeSlide(const std::filesystem::path& path, int screenWidth, int screenHeight, DecodedSlide& out) {
    uint16_t code = 0;
    if (img::SniffImageSignature(path, code) && code == img::kTypeJpeg &&
        DecodeReducedJpeg(path, screenWidth, screenHeight, out))
        return true;
    // A JPEG whose reduced decode failed keeps its sniffed code for the loader below; the path
    // decides only when the code is 0.
    if (code == 0) code = FileTypeOf(path);
    auto image = std::make_unique<img::CDibImage>();
    if (!image->LoadFile(path, code, true) || image->dib.IsNull()) return false;
    // ComposeSlide reads only 3 or 4 bytes a pixel, so other depths are converted and the depth is
    // tested again afterwards.
    if (image->GetBitsPerPixel() != 24 && image->GetBitsPerPixel() != 32 && !image->ConvertToTrueColor()) return false;
    if (image->GetBitsPerPixel() != 24 && image->GetBitsPerPixel() != 32) return false;
    out.width = image->GetWidth();
    out.height = image->GetHeight();
    out.image = std::move(image);
    return out.width > 0 && out.height > 0;
}

std::vector<uint8_t> ComposeSlide(const DecodedSlide& slide, int width, int height) {
    std::vector<uint8_t> frame(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 3, 0);
    if (!slide.image || frame.empty()) return frame;
    img::CDibImage& image = *slide.image;
    const int sw = image.GetWidth(), sh = image.GetHeight();
    const int bpp = image.GetBitsPerPixel() / 8;
    const uint8_t* bits = image.GetBits();
    if (bits == nullptr || sw < 1 || sh < 1 || (bpp != 3 && bpp != 4)) return frame;
    const size_t stride = size_t(image.stride);
    const SlideFit fit = FitSlide(slide.width, slide.height, width, height, width, height);
    // An extreme shape can round to nothing: 1 x 5000 on 1000 x 1000 gives width 0. Leaving here
    // keeps the frame black and avoids dividing by zero below.
    if (fit.width < 1 || fit.height < 1) return frame;
    // Bilinear, sampling at pixel centres, in 16.16 steps; the DIB's rows run bottom-up, BGR.
    const int64_t stepX = (int64_t(sw) << 16) / fit.width, stepY = (int64_t(sh) << 16) / fit.height;
    std::vector<int> x0(size_t(fit.width)), x1(size_t(fit.width)), fx(size_t(fit.width));
    for (int x = 0; x < fit.width; ++x) {
        // With 4 source columns over 2, the step is 131072 and x = 0 gives 32768, halfway between
        // columns 0 and 1. When enlarging, the first positions can fall below 0 and are held at
        // the edge.
        const int64_t s = std::max<int64_t>(0, (x * stepX) + stepX / 2 - 32768);
        x0[size_t(x)] = int(std::min<int64_t>(s >> 16, sw - 1));
        x1[size_t(x)] = std::min(x0[size_t(x)] + 1, sw - 1);
        fx[size_t(x)] = int(s & 0xFFFF) >> 8;
    }
    for (int y = 0; y < fit.height; ++y) {
        const int64_t s = std::max<int64_t>(0, (y * stepY) + stepY / 2 - 32768);
        const int y0 = int(std::min<int64_t>(s >> 16, sh - 1)), y1 = std::min(y0 + 1, sh - 1);
        const int fy = int(s & 0xFFFF) >> 8;
        const uint8_t* r0 = bits + size_t(sh - 1 - y0) * stride;
        const uint8_t* r1 = bits + size_t(sh - 1 - y1) * stride;
        uint8_t* out = frame.data() + (size_t(fit.y + y) * size_t(width) + size_t(fit.x)) * 3;
        for (int x = 0; x < fit.width; ++x) {
            const uint8_t* a = r0 + size_t(x0[size_t(x)]) * bpp;
            const uint8_t* b = r0 + size_t(x1[size_t(x)]) * bpp;
            const uint8_t* c = r1 + size_t(x0[size_t(x)]) * bpp;
            const uint8_t* d = r1 + size_t(x1[size_t(x)]) * bpp;
            const int wx = fx[size_t(x)];
            for (int ch = 0; ch < 3; ++ch) {
                const int top = a[ch] * (256 - wx) + b[ch] * wx;
                const int bottom = c[ch] * (256 - wx) + d[ch] * wx;
                // The weights sum to 65536, so adding 32768 rounds to nearest and the result stays
                // within 255. The index 2 - ch turns BGR into RGB, and a fourth byte is not read.
                out[2 - ch] = uint8_t((top * (256 - fy) + bottom * fy + 32768) >> 16);
            }
            out += 3;
        }
    }
    return frame;
}

std::vector<uint8_t> LoadSlideFrame(const std::filesystem::path& path, int width, int height, bool* ok) {
    DecodedSlide slide;
    const bool read = !path.empty() && DecodeSlide(path, width, height, slide);
    if (ok) *ok = read;
    return ComposeSlide(slide, width, height);
}

}  // namespace orv::slideshow
