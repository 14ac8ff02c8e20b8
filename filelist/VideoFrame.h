#pragma once
// The first picture of a video file, for its thumbnail: decoded by GStreamer in a pipeline of
// our own (file source, decoder, colour conversion, an app sink that holds the first frame), with
// a time limit and a keep-going flag. The file's path is an element property, never parsed as
// pipeline text. Reentrant: each call has its own pipeline.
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
