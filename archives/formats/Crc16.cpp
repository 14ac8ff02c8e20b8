#include "archives/formats/Crc16.h"

#include <array>

namespace orv::archives {
namespace {

using Tables = std::array<std::array<uint16_t, 256>, 8>;

// Table k gives the effect of a byte followed by k zero bytes, so that eight bytes are taken
// in one step.
constexpr Tables MakeTables() {
    Tables t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xA001u ^ (c >> 1) : c >> 1;
        t[0][i] = uint16_t(c);
    }
    for (unsigned i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k) t[k][i] = uint16_t((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

uint16_t UpdateCrc16(uint16_t crc, const uint8_t* p, size_t n) {
    unsigned c = crc;
    while (n >= 8) {
        unsigned x = c ^ (unsigned(p[0]) | unsigned(p[1]) << 8);
        c = kTables[7][x & 0xFF] ^ kTables[6][x >> 8] ^ kTables[5][p[2]] ^ kTables[4][p[3]] ^ kTables[3][p[4]] ^
            kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n--) c = kTables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return uint16_t(c);
}

}  // namespace orv::archives
