/*
 * Decodes frame 0 of a video and copies its tightly packed BGR rows, flipped, into a new DIB. A
 * null DIB comes back when the grab or the allocation fails.
 */
#include "filelist/VideoFrame.h"

#include <cstring>

#include "platform/media/VideoFrameGrab.h"

namespace orv {

img::PackedDib GrabFirstVideoFrame(const std::filesystem::path& path, const std::atomic<bool>* keepGoing,
                                   std::chrono::milliseconds timeLimit, std::string* error) {
    std::optional<plat::media::VideoFrameBgr> frame = plat::media::GrabVideoFrame(path, 0, keepGoing, timeLimit, error);
    if (!frame) return {};
    img::PackedDib dib = img::CreateEmptyDib(frame->width, frame->height, 24, false);
    if (dib.IsNull()) {
        if (error) *error = "out of memory";
        return dib;
    }
    uint8_t* dst = img::FindDibPixels(dib.Data());
    // DIB rows are padded to 4 bytes: 5 pixels take 15 bytes of picture in a stride of 16.
    const int64_t stride = img::DibStride(frame->width, 24);
    const size_t row = size_t(frame->width) * 3;
    // The DIB's rows go bottom-up.
    for (int y = 0; y < frame->height; ++y)
        std::memcpy(dst + (frame->height - 1 - y) * stride, &frame->bgr[size_t(y) * row], row);
    return dib;
}

}  // namespace orv
