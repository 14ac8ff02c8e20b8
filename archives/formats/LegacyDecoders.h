// The older single-file formats the gzip reader recognises by their magic bytes: compress
// (LZW, 1F 9D), pack (static Huffman, 1F 1E) and LZH-packed files (1F A0). Each reads the bytes
// after the magic from `in` and writes what it decodes to `out`.
#pragma once

#include "archives/formats/Inflate.h"
#include "archives/formats/InputBuffer.h"

namespace orv::archives {

enum class LegacyResult { Ok, BadData, OutputRefused };

LegacyResult DecodeCompressLzw(InputBuffer& in, InflateOutput& out);
LegacyResult DecodePack(InputBuffer& in, InflateOutput& out);
LegacyResult DecodeGzipLzh(InputBuffer& in, InflateOutput& out);

}  // namespace orv::archives
