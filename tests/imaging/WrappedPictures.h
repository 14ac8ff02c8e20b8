// Small pictures made byte by byte that claim pictures of gigabytes, alone or inside the
// wrappers of the QuickTime-image and icon-collection formats (whose loaders hand the inner
// data to a second loader of their own), for the tests of every route that reaches the
// desktop's picture loaders.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orv::test::wrapped {

inline void U16(std::string& s, uint32_t v) { s += char(v), s += char(v >> 8); }
inline void Be16(std::string& s, uint32_t v) { s += char(v >> 8), s += char(v); }
inline void Be32(std::string& s, uint32_t v) {
    s += char(v >> 24), s += char(v >> 16), s += char(v >> 8), s += char(v);
}

// A 35-byte GIF: a side x side screen and image, two colours, one code.
inline std::string ClaimingGif(uint32_t side) {
    std::string gif = "GIF89a";
    U16(gif, side), U16(gif, side), gif += std::string("\x80\x00\x00\x00\x00\x00\xff\xff\xff,", 10);
    U16(gif, 0), U16(gif, 0), U16(gif, side), U16(gif, side), gif += std::string("\x00\x02\x02\x44\x01\x00;", 7);
    return gif;
}

inline uint32_t Crc32(const std::string& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// A PNG of side x side RGB whose data holds one row of zeros (stored, not compressed).
inline std::string ClaimingPng(uint32_t side) {
    auto chunk = [](std::string& png, const std::string& type, const std::string& data) {
        Be32(png, uint32_t(data.size()));
        png += type + data;
        Be32(png, Crc32(type + data));
    };
    std::string png = "\x89PNG\r\n\x1a\n", ihdr, idat = "\x78\x01\x01";
    Be32(ihdr, side), Be32(ihdr, side), ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    const std::string row(1 + 3 * size_t(side), '\0');
    U16(idat, uint32_t(row.size())), U16(idat, uint32_t(~row.size() & 0xFFFF)), idat += row;
    Be32(idat, (uint32_t(row.size() % 65521) << 16) | 1);  // adler32 of zeros
    chunk(png, "IHDR", ihdr), chunk(png, "IDAT", idat), chunk(png, "IEND", "");
    return png;
}

// A QuickTime image: its description atom (codec `codec`, the size it states) and the data atom.
inline std::string QuickTimeImage(const std::string& inner, const char* codec, uint32_t width, uint32_t height) {
    std::string idsc;
    Be32(idsc, 86), idsc += std::string(codec, 4), idsc += std::string(6, '\0'),
        Be16(idsc, 0);                                                                   // size, codec, data ref
    Be16(idsc, 0), Be16(idsc, 0), idsc += std::string(4, '\0');                          // version, vendor
    Be32(idsc, 0), Be32(idsc, 0), Be16(idsc, width), Be16(idsc, height);                 // qualities, size
    Be32(idsc, 0x00480000), Be32(idsc, 0x00480000), Be32(idsc, uint32_t(inner.size()));  // 72 dpi, data size
    Be16(idsc, 1), idsc += std::string(32, '\0'), Be16(idsc, 24), Be16(idsc, 0xFFFF);    // frames, name, depth
    std::string out;
    Be32(out, 8 + uint32_t(idsc.size())), out += "idsc" + idsc;
    Be32(out, 8 + uint32_t(inner.size())), out += "idat" + inner;
    return out;
}

// An icon collection of entries (type, data).
inline std::string IconCollection(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string body;
    for (const auto& [type, data] : entries) {
        body += type;
        Be32(body, 8 + uint32_t(data.size()));
        body += data;
    }
    std::string out = "icns";
    Be32(out, 8 + uint32_t(body.size()));
    return out + body;
}

// A plain PBM header of 44,444 x 4,044 without one pixel: 17 bytes.
inline std::string PixelessPbm() { return "P1\r\n44444\r\n4044\r\n"; }

}  // namespace orv::test::wrapped
