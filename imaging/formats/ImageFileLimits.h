// Limits every image decoder of the library applies before it allocates for a picture.
#pragma once

#include <cstdint>

namespace img {

// Width x height above this is refused (a 16384 x 16384 picture fits; 3 bytes a pixel is
// 768 MiB). Headers claiming more are corrupt or hostile as far as the viewer is concerned.
constexpr uint64_t kMaxImagePixels = uint64_t(1) << 28;
// Either side above this is refused.
constexpr uint32_t kMaxImageSide = 1u << 20;

inline bool ImageSizeAllowed(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return false;
    return uint64_t(width) * uint64_t(height) <= kMaxImagePixels;
}

}  // namespace img
