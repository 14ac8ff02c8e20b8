#include "archives/formats/Crc16.h"

#include <array>

namespace orv::archives {
namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xA001u ^ (c >> 1) : c >> 1;
        t[i] = uint16_t(c);
    }
    return t;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

uint16_t UpdateCrc16(uint16_t crc, const uint8_t* p, size_t n) {
    unsigned c = crc;
    while (n--) c = kTable[(c ^ *p++) & 0xFF] ^ (c >> 8);
    return uint16_t(c);
}

}  // namespace orv::archives
