// Convolution of a pixel region with a square integer kernel into another region of the same
// size: first the pixel bytes, then the mask planes. Pixels within half a kernel of the edge are
// copied unchanged.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/PixelRegion.h"

namespace img {

enum class ConvolveMode {
    Normal = 0,    // negative results become 0
    Absolute = 1,  // a negative result is negated
    Offset = 2,    // 128 is added to every result
};

// `kernel` holds size x size weights, row by row; kernel entry (i, j) weighs the source pixel
// (x - size / 2 + j, y - size / 2 + i). Every sum (64 bits) is divided by the divisor toward
// zero, then clamped to 0..255. The source is only read and the destination only written; they
// must not be the same pixels. Refused: a divisor of 0, a size below 1, a kernel shorter than
// size x size, pixels of more than 4 bytes, regions of different depths or a destination smaller
// than the source. A source narrower or lower than size - 1 is left as it is (true).
bool ConvolvePixelRegion(const PixelRegion& source, PixelRegion& destination, std::span<const int32_t> kernel, int size,
                         int divisor, ConvolveMode mode);
// The same over the mask planes (one byte a pixel); nothing when either region has none.
bool ConvolvePixelRegionMask(const PixelRegion& source, PixelRegion& destination, std::span<const int32_t> kernel,
                             int size, int divisor, ConvolveMode mode);

}  // namespace img
