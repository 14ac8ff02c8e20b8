// Windows metafiles built record by record for the metafile tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "imaging/formats/MetaFile.h"

namespace orv::test {

// A metafile built record by record; parameters are 16-bit words in file order.
struct WmfBuilder {
    std::string records;
    uint16_t objects = 8;
    uint16_t type = 1;
    void Rec(uint16_t function, std::initializer_list<int> params) {
        orv::ByteWriter w;
        w.U32LE(uint32_t(3 + params.size()));
        w.U16LE(function);
        for (int p : params) w.U16LE(uint16_t(p));
        auto b = w.Take();
        records.append(b.begin(), b.end());
    }
    void Raw(uint16_t function, const std::string& params) {
        orv::ByteWriter w;
        w.U32LE(uint32_t(3 + params.size() / 2));
        w.U16LE(function);
        auto b = w.Take();
        records.append(b.begin(), b.end());
        records += params;
    }
    // The metafile: its header, the records and the end record; sizeWords overrides the size.
    std::string Metafile(int64_t sizeWords = -1) const {
        const std::string body = records + std::string("\x03\0\0\0\0\0", 6);
        orv::ByteWriter w;
        w.U16LE(type);
        w.U16LE(9);
        w.U16LE(0x300);
        w.U32LE(uint32_t(sizeWords >= 0 ? sizeWords : int64_t(18 + body.size()) / 2));
        w.U16LE(objects);
        // The largest record, in words.
        uint32_t largest = 3;
        for (size_t at = 0; at + 4 <= records.size();) {
            const uint32_t words = orv::LoadU32LE(reinterpret_cast<const uint8_t*>(records.data()) + at);
            if (words < 3) break;
            largest = std::max(largest, words);
            at += size_t(words) * 2;
        }
        w.U32LE(largest);
        w.U16LE(0);
        auto b = w.Take();
        return std::string(b.begin(), b.end()) + body;
    }
    std::string Placeable(int left, int top, int right, int bottom, int unitsPerInch, int64_t sizeWords = -1) const {
        orv::ByteWriter w;
        w.U32LE(img::kPlaceableMagic);
        w.U16LE(0);
        for (int v : {left, top, right, bottom}) w.U16LE(uint16_t(v));
        w.U16LE(uint16_t(unitsPerInch));
        w.U32LE(0);
        w.U16LE(0xBEEF);  // a wrong checksum: not checked
        auto b = w.Take();
        return std::string(b.begin(), b.end()) + Metafile(sizeWords);
    }
};

}  // namespace orv::test
