#include "archives/formats/LegacyDecoders.h"

namespace orv::archives {
LegacyResult DecodeCompressLzw(InputBuffer&, InflateOutput&) { return LegacyResult::BadData; }
LegacyResult DecodePack(InputBuffer&, InflateOutput&) { return LegacyResult::BadData; }
LegacyResult DecodeGzipLzh(InputBuffer&, InflateOutput&) { return LegacyResult::BadData; }
}  // namespace orv::archives
