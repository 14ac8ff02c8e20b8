// The frame every effect of Effects.h runs in: the checks, a working copy the result is built
// in, progress and Cancel per row, and the swap that makes the result the picture's.
#pragma once

#include <cstdint>

#include "common/ProgressSink.h"
#include "imaging/DibImage.h"

namespace img::fx {

// 0.299 R + 0.587 G + 0.11400000001 B of a blue-green-red pixel.
inline double Luma(const uint8_t* p) { return 0.299 * p[2] + 0.587 * p[1] + 0.11400000001 * p[0]; }

// A picture the effects accept: pixels, 24 bits, not empty.
bool Accepts(const CDibImage& image);

// False (after the memory-too-low notice) when the test hook says this allocation fails.
bool AllocationAllowed();

// `work` becomes a full copy of `image` (pixels and mask); false after the memory-too-low notice
// when it cannot be had.
bool MakeWorkCopy(CDibImage& image, CDibImage& work);
// A blank 24-bit canvas with the image's settings; false after the notice when it cannot be had.
bool MakeCanvas(CDibImage& image, CDibImage& canvas, int width, int height);

// Makes `result`'s pixels, size, palette and mask the picture's (the old ones go to `result`).
void SwapIn(CDibImage& image, CDibImage& result);

// Row y (from the top) of a picture the frame accepted.
inline uint8_t* Row(CDibImage& image, int y) {
    return image.GetBits() + size_t(image.height - 1 - y) * size_t(image.stride);
}

// The opacity blend of `count` bytes: p + (q - p) x alpha / 256, as an arithmetic shift.
inline void BlendOpacityRow(uint8_t* p, const uint8_t* q, size_t count, int64_t alpha) {
    for (size_t i = 0; i < count; ++i) {
        const int64_t v = ((int64_t(q[i]) - p[i]) * alpha + int64_t(p[i]) * 256) >> 8;
        p[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

// Progress over a number of steps; Step answers false once the user cancelled.
class Steps {
public:
    Steps(orv::ProgressSink* sink, int64_t total) : sink_(sink) {
        if (sink_) sink_->SetRange(0, total);
    }
    bool Step() {
        ++done_;
        if (!sink_) return true;
        sink_->SetPos(done_);
        return !sink_->IsCancelled();
    }
    bool Cancelled() const { return sink_ && sink_->IsCancelled(); }

private:
    orv::ProgressSink* sink_;
    int64_t done_ = 0;
};

// Runs `body(work)` on a copy of an accepted picture and swaps the copy in when it answers true.
template <class Body>
bool RunOnCopy(CDibImage& image, Body body) {
    if (!Accepts(image)) return false;
    CDibImage work(image.Settings());
    if (!MakeWorkCopy(image, work)) return false;
    if (!body(work)) return false;
    SwapIn(image, work);
    return true;
}

// RunOnCopy for effects that change each pixel from its own value: f(pixel) on every pixel.
template <class F>
bool ForEachPixel(CDibImage& image, orv::ProgressSink* progress, F f) {
    return RunOnCopy(image, [&](CDibImage& work) {
        const int w = work.width, h = work.height;
        Steps steps(progress, h);
        for (int y = 0; y < h; ++y) {
            uint8_t* p = Row(work, y);
            for (int x = 0; x < w; ++x, p += 3) f(p);
            if (!steps.Step()) return false;
        }
        return true;
    });
}

}  // namespace img::fx
