// The pixels a picture view draws below 100 %: the picture averaged down to its size on the
// screen in one pass over its rows (each screen pixel the mean of the block of picture pixels
// it covers). The result is 8-bit RGB, rows from the top, in a malloc'd block that a toolkit
// image can take over without a copy. No display.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace img {
class CDibImage;
struct Rect;
}  // namespace img

namespace photo {

struct ScreenPixels {
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    int width = 0;
    int height = 0;
    std::unique_ptr<uint8_t, Free> rgb;  // width x height x 3 bytes
};

// Reduces a 24-bit uncompressed picture without a mask to `width` x `height` (each at least 1
// and at most the picture's own). False, `out` untouched, for anything else: the caller then
// converts the picture whole.
bool ReduceToScreen(const img::CDibImage& picture, int width, int height, ScreenPixels& out);
// Averages again the screen pixels `blocks` (screen coordinates, clipped to the screen picture)
// of a picture reduced before to `rgb` (width x height x 3 bytes, as ReduceToScreen makes them)
// where its pixels changed. False, nothing written, for a picture ReduceToScreen refuses at that
// size.
bool ReduceBlocksToScreen(const img::CDibImage& picture, const img::Rect& blocks, uint8_t* rgb, int width, int height);
// Reduces the picture into a 24-bit picture without a mask of its screen size (at most the
// picture's own). False, nothing written, for pictures ReduceToScreen refuses.
bool ReduceIntoPicture(const img::CDibImage& picture, img::CDibImage& target);

}  // namespace photo
