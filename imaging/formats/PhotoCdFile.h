// Photo CD image packs: the three uncompressed resolutions (Base/16 192 x 128, Base/4 384 x 256,
// Base 768 x 512) in PhotoYCC 4:2:0, read by our own small reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "imaging/PackedDib.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

// True when the image-pack information sector's signature is where it belongs (the first
// 0x807 bytes are needed).
bool IsPhotoCdSignature(std::span<const uint8_t> first);

// An image pack over bytes the caller keeps alive while the reader is used. Open checks the
// signature and reports the Base size (the largest read); Decode makes one resolution.
class PhotoCdReader {
public:
    DecodeResult Open(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});
    int Width() const;
    int Height() const;
    // sizeIndex as LoadPhotoCdImage takes it.
    DecodeResult Decode(PackedDib& out, int sizeIndex);

private:
    std::span<const uint8_t> bytes_;
    DecodeLimits limits_;
    bool opened_ = false;
};

// sizeIndex 0 and 1 Base/16, 2 Base/4, 3 and above Base (the larger, Huffman-coded resolutions
// are not read: Base stands in for them); outside 0-6 means 3. A 24-bit DIB or null.
PackedDib LoadPhotoCdImage(const std::filesystem::path& path, int sizeIndex);

}  // namespace img
