// The picture writers by MIME type: the commands that save a copy for mail or as the wallpaper
// ask for "image/bmp" or "image/jpeg" and get the writer to save with.
#pragma once

#include <string_view>

#include "imaging/SaveRequest.h"

namespace img {

// One of the program's writers: its place in the list of writers found by MIME type and the save
// format code an ImageSaveRequest takes.
struct ImageEncoderId {
    int index = -1;
    SaveFormatCode formatCode = kSaveBmp;
};

// The writers in the order they are searched: BMP, JPEG, GIF, TIFF, PNG.
inline constexpr int kImageEncoderCount = 5;

// The writer whose MIME type equals `mimeType` (exactly: "image/JPEG" and "image/jpeg " are no
// type of ours): its index, with `*out` set; -1 with `*out` untouched when there is none.
int FindImageEncoderClsid(std::string_view mimeType, ImageEncoderId* out);

}  // namespace img
