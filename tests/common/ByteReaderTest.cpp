/*
 * Checks the bounds rules of the byte reader and writer and the overflow-checked arithmetic beside
 * them. Bytes made by the writer are read back in the same order, and hand-written arrays drive
 * the reader past its end. A read that does not fit yields zero or an empty value and clears Ok(),
 * and the failure lasts, so a caller can read several fields and test once.
 */
#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "common/CheckedMath.h"

#include <gtest/gtest.h>

using orv::ByteReader;
using orv::ByteWriter;

TEST(ByteReader, ReadsBothEndiansAndFailsSticky) {
    ByteWriter w;
    w.U8(0xAB);
    w.U16LE(0x1234);
    w.U16BE(0x1234);
    w.U32LE(0xDEADBEEF);
    w.U32BE(0xDEADBEEF);
    w.U64LE(0x0102030405060708ULL);
    // Takes eight bytes whatever the text's length; the reader must be given the same width to
    // land on the text that follows.
    w.FixedString("name", 8);
    w.Text("zero");
    w.U8(0);
    auto data = w.Take();

    ByteReader r(data);
    EXPECT_EQ(r.U8(), 0xAB);
    EXPECT_EQ(r.U16LE(), 0x1234);
    EXPECT_EQ(r.U16BE(), 0x1234);
    EXPECT_EQ(r.U32LE(), 0xDEADBEEFu);
    EXPECT_EQ(r.U32BE(), 0xDEADBEEFu);
    EXPECT_EQ(r.U64LE(), 0x0102030405060708ULL);
    EXPECT_EQ(r.FixedString(8), "name");
    EXPECT_EQ(r.CString(), "zero");
    EXPECT_TRUE(r.Ok());
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(r.U32LE(), 0u);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.U8(), 0) << "a failed reader stays failed";
}

TEST(ByteReader, NeverReadsPastTheEnd) {
    const uint8_t three[] = {1, 2, 3};
    ByteReader r(three, 3);
    EXPECT_FALSE(r.Has(4));
    EXPECT_TRUE(r.Bytes(4).empty());
    EXPECT_FALSE(r.Ok());

    ByteReader s(three, 3);
    EXPECT_FALSE(s.Skip(SIZE_MAX)) << "a huge skip must not wrap around";
    ByteReader t(three, 3);
    EXPECT_FALSE(t.Seek(4));
    ByteReader u(three, 3);
    EXPECT_EQ(u.CString(), "") << "no terminator";
    EXPECT_FALSE(u.Ok());

    ByteReader v(three, 3);
    // Also moves the parent past these two bytes, so v reads 3 next and has nothing left for
    // another Sub.
    ByteReader sub = v.Sub(2);
    EXPECT_EQ(sub.U16LE(), 0x0201);
    EXPECT_FALSE(sub.Has(1));
    EXPECT_EQ(v.U8(), 3);
    EXPECT_FALSE(v.Sub(1).Ok());

    ByteReader empty;
    EXPECT_TRUE(empty.Skip(0));
    EXPECT_EQ(empty.U8(), 0);
}

TEST(ByteWriter, PatchesInRangeOnly) {
    ByteWriter w;
    w.Zeros(6);
    EXPECT_TRUE(w.PatchU32LE(2, 0x11223344));
    // Four bytes from offset 3 would end at 7 in a 6-byte buffer. The comparison below shows that
    // refused patches write nothing.
    EXPECT_FALSE(w.PatchU32LE(3, 1));
    EXPECT_FALSE(w.PatchU16LE(SIZE_MAX, 1));
    EXPECT_EQ(w.Data(), (std::vector<uint8_t>{0, 0, 0x44, 0x33, 0x22, 0x11}));
}

TEST(CheckedMath, RefusesOverflow) {
    EXPECT_FALSE(orv::MulAdd(SIZE_MAX / 2 + 1, 2));
    // The product fits here; adding 1 is what overflows.
    EXPECT_FALSE(orv::MulAdd(SIZE_MAX, 1, 1));
    EXPECT_EQ(orv::MulAdd(3, 4, 5), 17u);
    uint32_t out;
    // 65536 * 65536 is 2^32, one past the largest uint32_t.
    EXPECT_FALSE(orv::CheckedMul<uint32_t>(65536, 65536, out));
}

TEST(ByteReader, VariableLengthIntegers) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool ok;
        uint64_t value;
        size_t used;
    };
    // Seven bits per byte, lowest group first, the high bit meaning more follow: E5 8E 26 is 101 +
    // 14 * 128 + 38 * 16384 = 624485. Nine bytes fill 63 bits, so a tenth can add only one more.
    const Case cases[] = {
        {{0x00}, true, 0, 1},
        {{0x7F, 0xAA}, true, 127, 1},
        {{0x80, 0x01}, true, 128, 2},
        {{0xE5, 0x8E, 0x26}, true, 624485, 3},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, true, UINT64_MAX, 10},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, false, 0, 0},  // past 64 bits
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, false, 0, 0},
        {{0x80, 0x80}, false, 0, 0},  // runs past the end
        {{}, false, 0, 0},
    };
    for (const Case& c : cases) {
        ByteReader r(c.bytes.data(), c.bytes.size());
        uint64_t v = orv::ReadVarUInt(r);
        EXPECT_EQ(r.Ok(), c.ok) << c.bytes.size();
        EXPECT_EQ(v, c.value);
        if (c.ok)
            EXPECT_EQ(r.Pos(), c.used);
        else
            EXPECT_EQ(r.U8(), 0);  // sticky
    }
}
