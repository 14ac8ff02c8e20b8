// Limits every image decoder of the library applies before it allocates for a picture, and the
// reason a decode gives when it stops.
#pragma once

#include <cstdint>

namespace img {

// What a decoder may allocate for one picture. A load job carries one; the defaults are the
// limits of the viewer. Headers claiming more are corrupt or hostile as far as it is concerned.
struct DecodeLimits {
    // Width x height above this is refused (a 16384 x 16384 picture fits; 3 bytes a pixel is
    // 768 MiB).
    uint64_t maxPixels = uint64_t(1) << 28;
    // Either side above this is refused.
    uint32_t maxSide = 1u << 20;
    // Width x height x samples x bits per sample above this many bits is refused: what a
    // decoder holds for the picture before it reduces it (four 16-bit samples at the pixel limit).
    uint64_t maxSampleBits = (uint64_t(1) << 28) * 64;
    // The most time the picture helper has for one picture (milliseconds).
    uint32_t helperMilliseconds = 20000;

    bool Allows(int64_t width, int64_t height) const {
        if (width <= 0 || height <= 0 || uint64_t(width) > maxSide || uint64_t(height) > maxSide) return false;
        return uint64_t(width) * uint64_t(height) <= maxPixels;
    }
    // The size and the samples of every pixel (the sample count and the bits are the file's).
    bool Allows(int64_t width, int64_t height, uint32_t samples, uint32_t bitsPerSample) const {
        if (!Allows(width, height) || samples == 0 || bitsPerSample == 0) return false;
        const uint64_t pixels = uint64_t(width) * uint64_t(height);   // at most 2^40
        const uint64_t perPixel = uint64_t(samples) * bitsPerSample;  // at most 2^64 / 2^24
        return perPixel <= maxSampleBits / pixels;
    }
};

// Why a decode stopped. The load dispatch turns it into the message the user sees.
enum class DecodeResult : uint8_t {
    Ok,
    Truncated,    // the data ends before the picture does
    TooLarge,     // beyond the DecodeLimits
    Unsupported,  // a valid file of a kind or variant this program does not read
    Damaged,      // values that cannot be right
    Stopped,      // the caller stopped the load
    // The picture helper's own failures: nothing is known of the file.
    HelperTimedOut,     // ran past its time limit
    HelperMissing,      // not beside the program
    HelperNotRunnable,  // there, but could not be started (not executable)
    HelperKilled,       // ended by a signal before it answered
    HelperGarbled,      // answered something that is not an answer
};

inline bool IsHelperFailure(DecodeResult r) { return r >= DecodeResult::HelperTimedOut; }

// The viewer's limits.
constexpr uint64_t kMaxImagePixels = DecodeLimits{}.maxPixels;
constexpr uint32_t kMaxImageSide = DecodeLimits{}.maxSide;

inline bool ImageSizeAllowed(int64_t width, int64_t height) { return DecodeLimits{}.Allows(width, height); }

}  // namespace img
