// Byte counts as short texts for status bars and totals.
#pragma once

#include <cstdint>
#include <string>

namespace orv {

// "532 bytes", "1.50 KB", "10.0 MB", "123 GB": three significant digits, cut rather than rounded.
std::string FormatByteSize(uint64_t bytes);

}  // namespace orv
