// The LZW coder of TIFF files: one stream per strip (or row), Clear first and End-of-Information
// last, codes of 9 to 12 bits most significant bit first, each width taken one code early as
// TIFF readers expect, the table cleared before it overflows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace img {

class TiffLzwEncoder {
public:
    TiffLzwEncoder();
    ~TiffLzwEncoder();
    TiffLzwEncoder(const TiffLzwEncoder&) = delete;
    TiffLzwEncoder& operator=(const TiffLzwEncoder&) = delete;

    // The most bytes Encode writes for `n` input bytes.
    static size_t MaxEncodedSize(size_t n);
    // Writes the stream of the n bytes at `in` to `out` (room for MaxEncodedSize(n) bytes); the
    // number of bytes written.
    size_t Encode(const uint8_t* in, size_t n, uint8_t* out);

private:
    // (prefix code, next byte) -> code, open addressing; 0 is an empty slot.
    std::unique_ptr<uint32_t[]> table_;
};

}  // namespace img
