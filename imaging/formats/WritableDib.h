// The form the simple writers (PCX, TGA) take a picture in.
#pragma once

#include "imaging/PackedDib.h"

namespace img {

// An uncompressed DIB with a 40-byte header at 1, 4, 8 or 24 bits: the caller's block itself
// when it already is one (no copy), else a converted copy held here.
struct WritableDib {
    explicit WritableDib(const PackedDib& dib);
    const uint8_t* data = nullptr;  // null when the block is not a valid DIB or cannot be converted
    PackedDib converted;
};

}  // namespace img
