// Lossless JPEG transforms: rotating, flipping, cropping or re-encoding a JPEG file by moving
// its DCT coefficient blocks, never decoding the pixels. The result goes to a temporary file
// beside the destination and replaces it only when complete, so a failure never loses the
// source, even when source and destination are the same file.
#pragma once

#include <filesystem>

namespace photo {

enum class JpegTransform : int {
    None = 0,
    FlipHorizontal = 1,
    FlipVertical = 2,
    Transpose = 3,
    Transverse = 4,
    Rotate90 = 5,  // clockwise
    Rotate180 = 6,
    Rotate270 = 7,
};

enum class JpegMarkerCopy : int {
    None = 0,
    Comments = 1,      // COM
    All = 2,           // COM and APP0 to APP15
    AllExceptIcc = 3,  // COM and every APPn but APP2
};

struct LosslessJpegOptions {
    JpegTransform transform = JpegTransform::None;
    bool grey = false;  // keep only the luminance of a YCbCr source
    int entropy = 0;    // 2 arithmetic coding; else 1 optimised Huffman tables, 0 standard
    JpegMarkerCopy markers = JpegMarkerCopy::All;
    bool ignoreWarnings = true;  // false: any libjpeg warning makes the call fail
    bool keepFileTime = false;   // give the destination the source's access and modification times
    bool progressive = false;    // the simple progression script
    bool trim = false;           // drop the edge blocks a transform cannot move
    bool crop = false;           // crop to the region below, in output coordinates
    int cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
};

// True on success. Partial blocks at the right and bottom edges that the transform cannot
// mirror stay where they are unless `trim` drops them. The crop region's top-left corner moves
// up and left to the block grid, the region growing by the same amount.
bool TransformJpegLossless(const std::filesystem::path& source, const std::filesystem::path& destination,
                           const LosslessJpegOptions& options);

}  // namespace photo
