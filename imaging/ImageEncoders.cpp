/*
 * Looks up a MIME type by a linear, case-sensitive scan of a fixed table; "image/png" sits in the
 * last row and gives 4 with kSavePng.
 */
#include "imaging/ImageEncoders.h"

namespace img {

namespace {

struct Encoder {
    std::string_view mimeType;
    SaveFormatCode formatCode;
};

// A row's position is the index handed to callers, so moving a row changes the answers.
constexpr Encoder kEncoders[kImageEncoderCount] = {
    {"image/bmp", kSaveBmp},   {"image/jpeg", kSaveJpeg}, {"image/gif", kSaveGif},
    {"image/tiff", kSaveTiff}, {"image/png", kSavePng},
};

}  // namespace

int FindImageEncoderClsid(std::string_view mimeType, ImageEncoderId* out) {
    for (int i = 0; i < kImageEncoderCount; ++i) {
        if (kEncoders[i].mimeType != mimeType) continue;
        // `out` may be null when only the index is wanted.
        if (out) *out = {i, kEncoders[i].formatCode};
        return i;
    }
    return -1;
}

}  // namespace img
