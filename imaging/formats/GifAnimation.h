// The frames of an animated GIF, decoded one at a time as they are shown. Open walks the blocks
// once (no pixel is decoded) and keeps where each frame's data lies, up to a bound on the frames:
// a file of a megabyte may hold fifty thousand frames, and a player that decodes them all before
// the first shows holds the window for a minute and hundreds of megabytes. Each frame is decoded
// by the GIF reader of this library when it is asked for, into one canvas of the screen's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/formats/ImageFileLimits.h"

namespace img {

// The most frames an animation plays; a file with more plays its first ones.
inline constexpr size_t kMaxAnimationFrames = 2000;

class GifAnimation {
public:
    struct Frame {
        size_t descriptor = 0;  // offset of the image separator
        size_t end = 0;         // offset behind the image data's terminator
        int left = 0, top = 0, width = 0, height = 0;
        int delayMs = 0;
        int disposal = 0;  // 0-1 keep, 2 to background, 3 to previous
        int transparentIndex = -1;
    };

    // The bytes stay the caller's and must outlive the animation. Ok with at least one frame;
    // TooLarge for a screen beyond the limits; Truncated when the data ends inside a frame (the
    // frames before it play).
    DecodeResult Open(std::span<const uint8_t> bytes, const DecodeLimits& limits = {},
                      size_t maxFrames = kMaxAnimationFrames);
    int Width() const { return width_; }
    int Height() const { return height_; }
    size_t FrameCount() const { return frames_.size(); }
    // True when the file holds more frames than are played.
    bool FramesCut() const { return framesCut_; }
    const Frame& FrameAt(size_t i) const { return frames_[i]; }

    // Composes frame `index` onto the canvas (RGBA, top-down, Width() x Height(), opaque white
    // where no frame drew). Going forward by one decodes one frame; going back starts again at
    // the first. False when a frame cannot be decoded (the canvas keeps what was drawn).
    bool ComposeFrame(size_t index);
    const std::vector<uint8_t>& Canvas() const { return canvas_; }

private:
    bool DrawFrame(size_t index);
    void Dispose(size_t index);

    std::span<const uint8_t> bytes_;
    std::span<const uint8_t> globalTable_;
    int width_ = 0, height_ = 0;
    std::vector<Frame> frames_;
    bool framesCut_ = false;
    std::vector<uint8_t> canvas_;
    std::vector<uint8_t> previous_;  // the canvas before a frame that restores it
    size_t next_ = 0;                // the frame ComposeFrame draws next
};

}  // namespace img
