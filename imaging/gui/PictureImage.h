// The gate for pixels (imaging/PictureGate.h) on the toolkit's side: a picture the gate read as
// a toolkit image. The toolkit's own decoders are never given a user's file: every picture the
// toolkit shows, turns, scales or copies comes from the gate. UI thread or a worker (a wxImage
// is not a window resource).
#pragma once

#include <wx/image.h>

#include <filesystem>

#include "imaging/PictureGate.h"

namespace img {

class CDibImage;

// The picture's pixels; its mask becomes alpha; a picture of 8 bits or fewer keeps its colours
// as the image's palette.
wxImage PictureToImage(const CDibImage& picture);

// A picture file through the gate as a toolkit image; an invalid image with the reason in
// `load` (which keeps the result and the notice) when the gate refused or read nothing.
wxImage LoadPictureImage(const std::filesystem::path& path, const PictureRequest& request = {},
                         PictureLoad* load = nullptr);

}  // namespace img
