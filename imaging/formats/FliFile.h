// FLI and FLC animations: the header, and the frames decoded one after the other into an 8-bit
// picture with its palette. Every read is bounded by the file and by the chunk it belongs to; a
// damaged chunk ends the animation there.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "imaging/formats/ImageFileLimits.h"

namespace img {

struct FliHeader {
    bool flc = false;  // 0xAF12; 0xAF11 is FLI
    int width = 0, height = 0;
    int frames = 0;
    int delayMs = 0;            // between frames, from the header's speed (at least 10 ms)
    uint32_t firstFrame = 128;  // offset of the first frame chunk
};

// The header of an FLI or FLC file; nothing when the bytes are not one, it has no frame, or its
// size is out of the limits' range.
std::optional<FliHeader> ReadFliHeader(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});

class FliDecoder {
public:
    // The bytes stay the caller's (a mapped file) for the decoder's life.
    static std::optional<FliDecoder> Open(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});

    const FliHeader& Header() const { return header_; }
    // Decodes the next frame; false at the end or at a damaged chunk (the picture then keeps
    // the last good frame).
    bool Next();
    // Back before the first frame (a black picture, black palette).
    void Rewind();
    // Decodes up to frame `index` (0 is the first), from the start when it lies behind; false
    // when the file ends before it.
    bool SeekTo(int index);
    // The frame shown: its index (-1 before the first), pixels (width x height, top-down) and
    // palette (RGB).
    int Index() const { return index_; }
    const std::vector<uint8_t>& Pixels() const { return pixels_; }
    const std::array<uint8_t, 768>& Palette() const { return palette_; }
    // The frame as RGB bytes, top-down.
    std::vector<uint8_t> Rgb() const;

private:
    bool DecodeChunk(uint16_t type, std::span<const uint8_t> data);

    std::span<const uint8_t> bytes_;
    FliHeader header_;
    size_t next_ = 0;
    int index_ = -1;
    std::vector<uint8_t> pixels_;
    std::array<uint8_t, 768> palette_{};
};

}  // namespace img
