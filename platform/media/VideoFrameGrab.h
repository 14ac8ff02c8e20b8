// One picture of a video file, for thumbnails, Copy and Print: decoded by GStreamer in a
// pipeline of our own (file source, decoder, colour conversion, an app sink that holds the
// picture), paused, with an accurate seek to the frame asked for, a time limit and a keep-going
// flag. The file's path is an element property, never parsed as pipeline text. Reentrant: each
// call has its own pipeline.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plat::media {

// A picture in BGR rows, top-down, without padding.
struct VideoFrameBgr {
    int width = 0, height = 0;
    std::vector<uint8_t> bgr;
    int index = 0;       // the frame taken (after clamping)
    int frameCount = 0;  // the stream's frames; 0 when it does not tell
};

// The frame counts from 0; a frame past the stream's last takes the last one. Nothing, with the
// reason in `error`, for a file without a video stream, a damaged file, a stopped or timed-out
// decode.
std::optional<VideoFrameBgr> GrabVideoFrame(const std::filesystem::path& path, int frame,
                                            const std::atomic<bool>* keepGoing,
                                            std::chrono::milliseconds timeLimit = std::chrono::seconds(5),
                                            std::string* error = nullptr);

// The frame a seek goes to for `frame` in a stream of `frameCount` frames (0: unknown count)
// and its time in nanoseconds at the rate fpsNum / fpsDen (the middle of the frame's time, so
// that rounding of the stream's time stamps cannot land on the frame before).
int ClampVideoFrame(int frame, int frameCount);
int64_t VideoFrameTimeNs(int frame, int fpsNum, int fpsDen);

}  // namespace plat::media
