// Two small, sound pictures that cost a whole-picture decoder a great deal: a 48 KB PNG of
// 20000 x 20000 (one bit a pixel, every row zero, deflated by zlib) and a GIF of 50,000 frames
// of one pixel each (about 1.1 MB). For the tests of every route that turns a file into pixels.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/imaging/WrappedPictures.h"

namespace orv::test::huge {

inline std::string LargePng(uint32_t side = 20000) {
    using namespace orv::test::wrapped;
    auto chunk = [](std::string& png, const std::string& type, const std::string& data) {
        Be32(png, uint32_t(data.size()));
        png += type + data;
        Be32(png, Crc32(type + data));
    };
    // Rows of a filter byte and side / 8 bytes, deflated as a stream.
    const size_t rowBytes = 1 + (size_t(side) + 7) / 8;
    std::vector<unsigned char> out(1 << 20);
    z_stream z{};
    deflateInit(&z, 9);
    const std::vector<unsigned char> row(rowBytes, 0);
    std::string idat;
    for (uint32_t y = 0; y < side; ++y) {
        z.next_in = const_cast<unsigned char*>(row.data());
        z.avail_in = unsigned(row.size());
        const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = unsigned(out.size());
            deflate(&z, flush);
            idat.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    std::string png = "\x89PNG\r\n\x1a\n", ihdr;
    Be32(ihdr, side), Be32(ihdr, side), ihdr += std::string("\x01\x00\x00\x00\x00", 5);  // 1-bit grey
    chunk(png, "IHDR", ihdr), chunk(png, "IDAT", idat), chunk(png, "IEND", "");
    return png;
}

// The LZW data of a frame of colour indexes below 4 (minimum code size 2), with a clear code
// after every second index, so that the codes stay three bits wide: sub-blocks and their end.
inline std::string UncompressedLzw(const std::vector<uint8_t>& indexes) {
    std::vector<uint32_t> codes = {4};
    for (size_t i = 0; i < indexes.size(); ++i) {
        codes.push_back(indexes[i]);
        if (i % 2 == 1 && i + 1 < indexes.size()) codes.push_back(4);
    }
    codes.push_back(5);
    std::string data;
    uint32_t bits = 0, have = 0;
    for (uint32_t code : codes) {
        bits |= code << have, have += 3;
        while (have >= 8) data += char(bits & 0xFF), bits >>= 8, have -= 8;
    }
    if (have > 0) data += char(bits & 0xFF);
    std::string out = "\x02";
    for (size_t at = 0; at < data.size(); at += 255) {
        const std::string piece = data.substr(at, 255);
        out += char(piece.size()) + piece;
    }
    return out + '\0';
}

// A 16 x 16 screen: a white first frame over all of it, then one pixel a frame (black and white
// in turn, along the rows), 1/100 s each.
inline std::string ManyFrameGif(uint32_t frames = 50000) {
    using namespace orv::test::wrapped;
    std::string gif = "GIF89a";
    U16(gif, 16), U16(gif, 16);
    gif += std::string("\x80\x00\x00", 3);                                  // a global table of two colours
    gif += std::string("\x00\x00\x00\xff\xff\xff", 6);                      // black, white
    gif += std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // loop for ever
    auto frame = [&](int x, int y, int w, int h, const std::vector<uint8_t>& indexes) {
        gif += std::string("\x21\xf9\x04\x00\x01\x00\x00\x00", 8);  // 1/100 s, no transparency
        gif += ',';
        U16(gif, uint32_t(x)), U16(gif, uint32_t(y)), U16(gif, uint32_t(w)), U16(gif, uint32_t(h));
        gif += '\0';
        gif += UncompressedLzw(indexes);
    };
    frame(0, 0, 16, 16, std::vector<uint8_t>(256, 1));
    for (uint32_t i = 1; i < frames; ++i) frame(int((i - 1) % 16), int((i - 1) / 16 % 16), 1, 1, {uint8_t(~i & 1)});
    gif += ';';
    return gif;
}

}  // namespace orv::test::huge
