// What orv-picture-loader answers on its standard output: this head, then for a picture that was
// read (whole or in part) its rows top-down, width x 3 bytes each in blue, green, red order.
#pragma once

#include <cstdint>

namespace img {

inline constexpr char kLoaderAnswerMagic[4] = {'O', 'P', 'L', '1'};

enum class LoaderStatus : uint32_t {
    Whole,          // the picture, every row (or the size, when only that was asked)
    PartTruncated,  // rows read before the data ended; the rest is black
    PartDamaged,    // rows read before data that cannot be right; the rest is black
    Truncated,      // the data ended before any row
    Damaged,        // nothing read
    TooLarge,       // beyond the limits, or more memory than given
    Unsupported,    // no loader of the kind, or pixels of a kind not taken
};

struct LoaderAnswerHead {
    char magic[4];
    uint32_t status;
    int32_t width;
    int32_t height;
    int32_t rowsRead;
};

}  // namespace img
