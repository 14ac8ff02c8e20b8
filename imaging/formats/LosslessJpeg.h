// Lossless JPEG (the predictive process, SOF3): the compression of DICOM's lossless transfer
// syntaxes, which the system's libjpeg does not decode. Samples of 2 to 16 bits, one to four
// components without subsampling, any of the seven predictors, restart intervals and the point
// transform.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "imaging/formats/ImageFileLimits.h"

namespace img {

struct LosslessJpegImage {
    uint32_t width = 0, height = 0;
    uint32_t components = 0;
    uint32_t precision = 0;         // bits a sample
    std::vector<uint16_t> samples;  // rows from the top, components interleaved
};

// Decodes one stream (SOI to EOI). Unsupported for other processes and subsampled components.
DecodeResult DecodeLosslessJpeg(std::span<const uint8_t> bytes, const DecodeLimits& limits, LosslessJpegImage& out);

}  // namespace img
