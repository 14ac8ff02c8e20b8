#include "archives/formats/Crc16.h"

#include <array>

namespace orv::archives {
namespace {

using Crc16Tables = std::array<std::array<uint16_t, 256>, 8>;

// Table k gives the effect of a byte followed by k zero bytes, so that eight bytes are taken
// in one step.
constexpr Crc16Tables MakeCrc16Tables() {
    Crc16Tables t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xA001u ^ (c >> 1) : c >> 1;
        t[0][i] = uint16_t(c);
    }
    for (unsigned i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k) t[k][i] = uint16_t((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

constexpr Crc16Tables kCrc16Tables = MakeCrc16Tables();

}  // namespace

uint16_t UpdateCrc16(uint16_t crc, const uint8_t* p, size_t n) {
    unsigned c = crc;
    while (n >= 8) {
        unsigned x = c ^ (unsigned(p[0]) | unsigned(p[1]) << 8);
        c = kCrc16Tables[7][x & 0xFF] ^ kCrc16Tables[6][x >> 8] ^ kCrc16Tables[5][p[2]] ^ kCrc16Tables[4][p[3]] ^
            kCrc16Tables[3][p[4]] ^ kCrc16Tables[2][p[5]] ^ kCrc16Tables[1][p[6]] ^ kCrc16Tables[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n--) c = kCrc16Tables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return uint16_t(c);
}

}  // namespace orv::archives
