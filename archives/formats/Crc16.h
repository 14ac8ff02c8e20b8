// CRC-16 of the ARC and LHA formats: reflected polynomial 0xA001, register starts at 0, no
// final complement.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv::archives {

// Continues a CRC: pass 0 to start.
uint16_t UpdateCrc16(uint16_t crc, const uint8_t* data, size_t size);

}  // namespace orv::archives
