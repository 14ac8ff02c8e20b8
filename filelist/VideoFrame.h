#pragma once
// The first picture of a video file, for its thumbnail, as a DIB: the frame grab of
// platform/media/VideoFrameGrab.h at frame 0.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "imaging/PackedDib.h"

namespace orv {

// The first frame as a 24-bit bottom-up DIB at the video's own size; null with the reason in
// `error` for a file without a video stream, a damaged file, a stopped or timed-out decode.
img::PackedDib GrabFirstVideoFrame(const std::filesystem::path& path, const std::atomic<bool>* keepGoing,
                                   std::chrono::milliseconds timeLimit = std::chrono::seconds(5),
                                   std::string* error = nullptr);

}  // namespace orv
