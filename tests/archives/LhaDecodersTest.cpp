// Tiny hand-built streams for the corner cases of the LHA methods that no writer at hand
// produces on purpose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archives/formats/Crc16.h"
#include "archives/formats/LhaDecoders.h"

using namespace orv::archives;
using namespace std::string_literals;

namespace {

// Bits written most significant first.
class Bits {
public:
    void Put(uint32_t value, unsigned n) {
        while (n-- > 0) {
            cur_ = uint8_t(cur_ << 1 | ((value >> n) & 1));
            if (++count_ == 8) Flush();
        }
    }
    std::string Take() {
        while (count_ != 0) Put(0, 1);
        return out_;
    }

private:
    void Flush() {
        out_.push_back(char(cur_));
        cur_ = 0;
        count_ = 0;
    }
    std::string out_;
    uint8_t cur_ = 0;
    unsigned count_ = 0;
};

std::string Decode(LhaMethod method, const std::string& packed, uint64_t size) {
    size_t at = 0;
    LhaInput in([&](uint8_t* buf, size_t cap) {
        size_t n = std::min(cap, packed.size() - at);
        std::copy(packed.begin() + long(at), packed.begin() + long(at + n), buf);
        at += n;
        return n;
    });
    std::string out;
    EXPECT_EQ(DecodeLhaData(method, size, in,
                            [&out](const uint8_t* p, size_t n) {
                                out.append(reinterpret_cast<const char*>(p), n);
                                return true;
                            }),
              LhaDecodeResult::Ok);
    return out;
}

TEST(LhaDecoders, Lh3SingleSymbolBlockRepeatsItWithoutBits) {
    Bits b;
    b.Put(5, 16);  // block of five symbols
    for (int i = 0; i < 3; ++i) {
        b.Put(1, 1);  // a length follows
        b.Put(0, 4);  // length 1
    }
    b.Put('Q', 9);  // the single symbol
    b.Put(0, 1);    // default position code
    EXPECT_EQ(Decode(LhaMethod::Lh3, b.Take(), 5), "QQQQQ");
}

TEST(LhaDecoders, LzsAndLz5CopyFromTheirWindowPositions) {
    // -lzs-: 18 literals, then m = 0, v = 0: two bytes from window position 17 (the 'r' just
    // written, then the copy of it).
    Bits lzs;
    for (char c : std::string("abcdefghijklmnopqr")) {
        lzs.Put(1, 1);
        lzs.Put(uint8_t(c), 8);
    }
    lzs.Put(0, 1);
    lzs.Put(0, 11);
    lzs.Put(0, 4);
    EXPECT_EQ(Decode(LhaMethod::Lzs, lzs.Take(), 20), "abcdefghijklmnopqrrr");
    // At the start, m = 0 v = 0 copies two blanks.
    Bits start;
    start.Put(0, 16);
    EXPECT_EQ(Decode(LhaMethod::Lzs, start.Take(), 2), "  ");

    // -lz5- at the start of an entry: window position m + 18 of the preset window.
    struct Case {
        const char* label;
        unsigned m, length;
        std::string expected;
    } cases[] = {
        {"run of zeros", 0, 3, std::string(3, '\0')},       {"run of ones", 13, 3, "\x01\x01\x01"},
        {"ascending", 3328, 4, "\x00\x01\x02\x03"s},        {"descending", 3584, 3, "\xFF\xFE\xFD"},
        {"zeros", 3840, 3, std::string(3, '\0')},           {"blanks", 3968, 5, "     "},
        {"before the runs", 4078, 3, std::string(3, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string packed;
        packed += char(0);  // eight matches
        packed += char(c.m & 0xFF);
        packed += char((c.m >> 8) << 4 | (c.length - 3));
        EXPECT_EQ(Decode(LhaMethod::Lz5, packed, c.length), c.expected);
    }
}

TEST(LhaDecoders, StoredDataShorterThanItsSizeIsDamaged) {
    size_t at = 0;
    const std::string data = "abc";
    LhaInput in([&](uint8_t* buf, size_t cap) {
        size_t n = std::min(cap, data.size() - at);
        std::copy(data.begin() + long(at), data.begin() + long(at + n), buf);
        at += n;
        return n;
    });
    EXPECT_EQ(DecodeLhaData(LhaMethod::Lh0, 10, in, [](const uint8_t*, size_t) { return true; }),
              LhaDecodeResult::BadData);
}

TEST(LhaDecoders, DataCutShortEndsInsteadOfProducingZerosUpToTheStatedSize) {
    // A few bytes of data stated to unpack to a terabyte: each method stops soon after the data
    // ends, saying the data is damaged.
    const struct {
        const char* name;
        LhaMethod method;
    } rows[] = {
        {"-lh1-", LhaMethod::Lh1}, {"-lh2-", LhaMethod::Lh2}, {"-lh3-", LhaMethod::Lh3},
        {"-lh5-", LhaMethod::Lh5}, {"-lzs-", LhaMethod::Lzs}, {"-lz5-", LhaMethod::Lz5},
    };
    const std::string packed = "\x12\x34\x56\x78\x9a\xbc\xde\xf0"s;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        size_t at = 0;
        LhaInput in([&](uint8_t* buf, size_t cap) {
            size_t n = std::min(cap, packed.size() - at);
            std::copy(packed.begin() + long(at), packed.begin() + long(at + n), buf);
            at += n;
            return n;
        });
        uint64_t produced = 0;
        EXPECT_EQ(DecodeLhaData(row.method, uint64_t(1) << 40, in,
                                [&produced](const uint8_t*, size_t n) {
                                    produced += n;
                                    return true;
                                }),
                  LhaDecodeResult::BadData);
        EXPECT_LT(produced, uint64_t(1) << 20);
    }
}

TEST(LhaDecoders, Crc16MatchesTheBitwiseDefinition) {
    const std::string check = "123456789";
    EXPECT_EQ(UpdateCrc16(0, reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xBB3D);
    // Every length around the eight-byte steps, and a CRC continued across calls.
    std::string data;
    for (int i = 0; i < 40; ++i) data.push_back(char(i * 37 + 11));
    for (size_t len = 0; len <= data.size(); ++len) {
        unsigned bitwise = 0;
        for (size_t i = 0; i < len; ++i) {
            bitwise ^= uint8_t(data[i]);
            for (int k = 0; k < 8; ++k) bitwise = (bitwise & 1) ? 0xA001u ^ (bitwise >> 1) : bitwise >> 1;
        }
        const auto* p = reinterpret_cast<const uint8_t*>(data.data());
        EXPECT_EQ(UpdateCrc16(0, p, len), bitwise) << len;
        EXPECT_EQ(UpdateCrc16(UpdateCrc16(0, p, len / 3), p + len / 3, len - len / 3), bitwise) << len;
    }
}

}  // namespace
