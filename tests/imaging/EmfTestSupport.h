// Enhanced metafiles built record by record for the metafile tests and benchmarks.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "common/ByteWriter.h"

namespace orv::test {

// A float's bits as a 32-bit parameter.
inline int64_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

struct EmfBuilder {
    std::string records;
    uint32_t count = 0;
    uint16_t handles = 8;
    // The reference device: 96 pixels an inch (960 pixels on 254 mm).
    int32_t bounds[4] = {0, 0, 95, 95};
    int32_t frame[4] = {0, 0, 2540, 2540};  // hundredths of a millimetre: 96 x 96 pixels

    EmfBuilder& Rec(uint32_t type, std::initializer_list<int64_t> params) {
        orv::ByteWriter w;
        w.U32LE(type);
        w.U32LE(uint32_t(8 + 4 * params.size()));
        for (int64_t p : params) w.U32LE(uint32_t(p));
        Append(w);
        return *this;
    }
    // A record of raw parameter bytes (padded to 4); `size` overrides the record's size field.
    EmfBuilder& Raw(uint32_t type, std::string params, int64_t size = -1) {
        while (params.size() % 4) params += '\0';
        orv::ByteWriter w;
        w.U32LE(type);
        w.U32LE(uint32_t(size >= 0 ? size : int64_t(8 + params.size())));
        Append(w);
        records += params;
        return *this;
    }
    // Text at x, y through EXTTEXTOUTW (options 0).
    EmfBuilder& TextW(int x, int y, const std::u16string& text, uint32_t options = 0) {
        orv::ByteWriter w;
        for (int v : {0, 0, -1, -1}) w.I32LE(v);  // bounds
        w.U32LE(1);                               // graphics mode
        w.U32LE(0), w.U32LE(0);                   // scales
        w.I32LE(x), w.I32LE(y);
        w.U32LE(uint32_t(text.size()));
        w.U32LE(76);  // the string behind the record's fixed part
        w.U32LE(options);
        for (int v : {0, 0, 96, 96}) w.I32LE(v);  // rectangle
        w.U32LE(0);                               // no spacing
        for (char16_t c : text) w.U16LE(uint16_t(c));
        auto b = w.Take();
        return Raw(84, std::string(b.begin(), b.end()));
    }
    // A STRETCHDIBITS of a packed DIB (40-byte header) at x, y stretched to w x h.
    EmfBuilder& StretchDib(int x, int y, int w, int h, const std::string& dib, int64_t offBits = -1) {
        const int srcW = int(int32_t(orv::LoadU32LE(reinterpret_cast<const uint8_t*>(dib.data()) + 4)));
        const int srcH = int(int32_t(orv::LoadU32LE(reinterpret_cast<const uint8_t*>(dib.data()) + 8)));
        orv::ByteWriter p;
        for (int v : {0, 0, -1, -1}) p.I32LE(v);
        for (int v : {x, y, 0, 0, srcW, srcH}) p.I32LE(v);
        const uint32_t headerAt = 8 + 72;
        p.U32LE(headerAt), p.U32LE(40);
        p.U32LE(uint32_t(offBits >= 0 ? offBits : headerAt + 40)), p.U32LE(uint32_t(dib.size() - 40));
        p.U32LE(0), p.U32LE(0x00CC0020);
        p.I32LE(w), p.I32LE(h);
        auto b = p.Take();
        return Raw(81, std::string(b.begin(), b.end()) + dib);
    }
    // The file: the header record, the records and the end record; `byteCount` overrides the
    // header's byte count.
    std::string File(int64_t byteCount = -1) const {
        orv::ByteWriter eof;
        eof.U32LE(14), eof.U32LE(20), eof.U32LE(0), eof.U32LE(16), eof.U32LE(20);
        auto e = eof.Take();
        const std::string body = records + std::string(e.begin(), e.end());
        orv::ByteWriter w;
        w.U32LE(1);
        w.U32LE(108);
        for (int32_t v : bounds) w.I32LE(v);
        for (int32_t v : frame) w.I32LE(v);
        w.U32LE(0x464D4520);
        w.U32LE(0x10000);
        w.U32LE(uint32_t(byteCount >= 0 ? byteCount : int64_t(108 + body.size())));
        w.U32LE(count + 2);
        w.U16LE(handles);
        w.U16LE(0);
        w.U32LE(0), w.U32LE(0), w.U32LE(0);  // no description, no palette
        w.I32LE(960), w.I32LE(960);          // device pixels
        w.I32LE(254), w.I32LE(254);          // device millimetres
        w.U32LE(0), w.U32LE(0), w.U32LE(0);  // no pixel format, not OpenGL
        w.I32LE(254000), w.I32LE(254000);    // micrometres
        auto h = w.Take();
        return std::string(h.begin(), h.end()) + body;
    }

private:
    void Append(orv::ByteWriter& w) {
        auto b = w.Take();
        records.append(b.begin(), b.end());
        ++count;
    }
};

// A side x side 24-bit packed DIB in four quarters: red and green on top, blue and yellow below.
inline std::string QuarterDib(int side = 2) {
    orv::ByteWriter w;
    w.U32LE(40), w.I32LE(side), w.I32LE(side), w.U16LE(1), w.U16LE(24);
    for (int i = 0; i < 6; ++i) w.U32LE(0);
    const int stride = (side * 3 + 3) / 4 * 4;
    for (int row = side - 1; row >= 0; --row) {  // bottom row first
        for (int x = 0; x < side; ++x) {
            const bool top = row < side / 2, left = x < side / 2;
            const int r = top ? (left ? 255 : 0) : (left ? 0 : 255), g = top ? (left ? 0 : 255) : (left ? 0 : 255);
            const int bl = !top && left ? 255 : 0;
            w.U8(uint8_t(bl)), w.U8(uint8_t(g)), w.U8(uint8_t(r));
        }
        for (int pad = side * 3; pad < stride; ++pad) w.U8(0);
    }
    auto b = w.Take();
    return std::string(b.begin(), b.end());
}

}  // namespace orv::test
