// Reading one slide: the picture's first page, a JPEG at the smallest DCT scale that still
// covers its place on the screen, fitted and centred on a black screen-sized frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace img {
class CDibImage;
}

namespace orv::slideshow {

struct DecodedSlide {
    int width = 0, height = 0;  // the picture's own size (a reduced JPEG decode is smaller)
    std::unique_ptr<img::CDibImage> image;
    DecodedSlide();
    DecodedSlide(DecodedSlide&&) noexcept;
    DecodedSlide& operator=(DecodedSlide&&) noexcept;
    ~DecodedSlide();
};

// False when the file cannot be read or decoded (or is refused by the picture limits).
bool DecodeSlide(const std::filesystem::path& path, int screenWidth, int screenHeight, DecodedSlide& out);

// A screen of width x height, top-down RGB (3 bytes a pixel, no row padding): black, with the
// picture scaled (bilinear) into the place FitSlide gives it. All black for an empty slide.
std::vector<uint8_t> ComposeSlide(const DecodedSlide& slide, int width, int height);

// Reads and composes in one: all black when the picture cannot be read (`ok` false).
std::vector<uint8_t> LoadSlideFrame(const std::filesystem::path& path, int width, int height, bool* ok);

}  // namespace orv::slideshow
