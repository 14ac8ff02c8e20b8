// CRC-32 of RFC 1952 (reflected polynomial 0xEDB88320, register starts at all ones, result
// complemented), computed eight bytes at a time through eight 256-entry tables.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv::archives {

// Continues a CRC: pass 0 to start. Returns the complemented register, as gzip stores it.
uint32_t UpdateCrc32(uint32_t crc, const uint8_t* data, size_t size);

}  // namespace orv::archives
