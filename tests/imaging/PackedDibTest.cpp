/*
 * Checks the functions that create, measure, read and validate a bitmap held as one block: header,
 * then masks or colour table, then rows. Sizes and offsets are compared with values worked out by
 * hand. Headers built by a helper are written to a scratch directory and read back, and the bad
 * ones are also padded in memory and given to ValidateDib, so the file path and the memory path
 * meet the same input. One test reads files written by ImageMagick and is skipped where that tool
 * is absent. Creation and reading report failure as a null PackedDib.
 */
#include "imaging/PackedDib.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include "imaging/Palette.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace img;
using orv::test::ScratchDir;

namespace {

// A bare DIB header block of the given fields (40 bytes + table room + rows).
std::string InfoHeader(uint32_t size, int32_t w, int32_t h, uint16_t bits, uint32_t comp = 0, uint32_t used = 0) {
    // The string is 40 bytes long whatever size is passed; that argument only goes into biSize. A
    // caller that claims a longer header, such as 108, has to append the remaining bytes itself.
    std::string s(40, '\0');
    auto* p = reinterpret_cast<uint8_t*>(s.data());
    BitmapInfoHeader hdr;
    hdr.biSize = size;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biBitCount = bits;
    hdr.biCompression = comp;
    hdr.biClrUsed = used;
    StoreInfoHeader(p, hdr);
    return s;
}

// A file that cannot be opened gives the same null result as a refused header, so a test that
// expects null must be sure it wrote the file first.
PackedDib ReadHeaderOf(const std::filesystem::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    PackedDib d = ReadBmpHeader(f);
    std::fclose(f);
    return d;
}

}  // namespace

TEST(PackedDib, LayoutOfTablesMasksAndRows) {
    PackedDib one = CreateEmptyDib(33, 2, 1);
    ASSERT_FALSE(one.IsNull());
    EXPECT_EQ(CountDibColors(one.Data()), 2);
    EXPECT_EQ(GetDibPaletteSize(one.Data()), 8);
    // The rows start behind the 40-byte header and two four-byte entries: 40 + 8 = 48.
    EXPECT_EQ(FindDibPixels(one.Data()) - one.Data(), 48);
    // Rows are padded to four bytes: 33 one-bit pixels need 5 bytes and take 8, and three 24-bit
    // pixels need 9 and take 12.
    EXPECT_EQ(DibStride(33, 1), 8);
    EXPECT_EQ(DibStride(3, 24), 12);

    PackedDib bf = PackedDib::Alloc(40 + 12 + DibStride(4, 16) * 2);
    BitmapInfoHeader h;
    h.biWidth = 4;
    h.biHeight = 2;
    h.biBitCount = 16;
    h.biCompression = BI_BITFIELDS;
    StoreInfoHeader(bf.Data(), h);
    // FindDibPixels stops behind the colour table, while LocateDibPixels also steps over the three
    // four-byte masks of a BI_BITFIELDS header. Code that wants the pixels of such a bitmap needs
    // the second one.
    EXPECT_EQ(LocateDibPixels(bf.Data()) - FindDibPixels(bf.Data()), 12);
    EXPECT_TRUE(ValidateDib(bf.Data(), bf.Size()));
    // The top row is the last stored row.
    EXPECT_EQ(GetDibPixelAddressTopDown(bf.Data(), 0, 0), LocateDibPixels(bf.Data()) + DibStride(4, 16));
}

TEST(PackedDib, CreateEmptyDibRoundsDepthAndRefusesBadSizes) {
    struct Case {
        // A depth between two supported ones goes up to the next, so 9 becomes 16. Anything past
        // 32 falls back to 4 bits and not to 32.
        int in, out;
    } cases[] = {{0, 1}, {1, 1}, {2, 4}, {5, 8}, {9, 16}, {17, 24}, {25, 32}, {33, 4}, {64, 4}};
    for (auto c : cases) {
        PackedDib d = CreateEmptyDib(5, 3, c.in);
        ASSERT_FALSE(d.IsNull()) << c.in;
        EXPECT_EQ(GetDibBitCount(d.Data()), c.out) << c.in;
        // For 4 bits this is 40 + 64 + 4 * 3 = 116: sixteen table entries, and rows of 5 pixels
        // that need 3 bytes and take 4.
        EXPECT_EQ(d.Size(), 40u + GetDibPaletteSize(d.Data()) + DibStride(5, c.out) * 3) << c.in;
        EXPECT_TRUE(ValidateDib(d.Data(), d.Size()));
    }
    EXPECT_TRUE(CreateEmptyDib(0, 5, 24).IsNull());
    EXPECT_TRUE(CreateEmptyDib(5, 0, 24).IsNull());
    EXPECT_TRUE(CreateEmptyDib(-5, 5, 24).IsNull());
    EXPECT_TRUE(CreateEmptyDib(65535, 65535, 24).IsNull());  // rows past 4 GiB
}

TEST(PackedDib, StandardColorDibCountsAndTable) {
    struct Case {
        // A count of 0 asks for the full table of the depth, and a count above what the depth can
        // index is cut to it, so 300 at 8 bits gives 256. At 24 bits the count stays 0.
        int bits, asked, used;
    } cases[] = {{8, 300, 256}, {8, 10, 10}, {8, 0, 256}, {4, 17, 16}, {1, 0, 2}, {24, 0, 0}};
    for (auto c : cases) {
        PackedDib d = CreateStandardColorDib(c.bits, 4, 4, c.asked);
        ASSERT_FALSE(d.IsNull());
        EXPECT_EQ(LoadU32LE(d.Data() + 32), uint32_t(c.used)) << c.bits << "/" << c.asked;
        // Room for 256 entries is reserved at every depth tried here, even at 24 bits, so the
        // block size does not follow the count in biClrUsed.
        EXPECT_EQ(d.Size(), 40u + 1024 + DibStride(4, c.bits) * 4);
    }
    PackedDib d = CreateStandardColorDib(8, 1, 1, 0);
    const uint8_t* t = d.Data() + 40;
    // Table entries are stored blue, green, red, reserved, so the red byte of entry 9 is at 4 * 9
    // + 2.
    EXPECT_EQ(t[4 * 9 + 2], 255);   // entry 9: red
    EXPECT_EQ(t[4 * 25 + 2], 255);  // the 16 colours repeat
    EXPECT_EQ(t[4 * 7], 192);
}

TEST(PackedDib, RowCodecsPlacePixels) {
    uint8_t row[32] = {};
    uint32_t v = 99;
    // At 4 bits, x = 9 lives in byte 9 / 2 = 4. An odd x takes the low nibble, here 0xA, and an
    // even one the high nibble.
    row[4] = 0x5A;
    ASSERT_TRUE(GetRowPixelValue(9, v, row, 4));
    EXPECT_EQ(v, 0xAu);
    row[1] = 0x40;  // bit 6 of byte 1 is x = 9
    ASSERT_TRUE(GetRowPixelValue(9, v, row, 1));
    EXPECT_EQ(v, 1u);
    // A 24-bit pixel value carries red in its low byte, but the row stores blue first. Pixel 2
    // starts at byte 6, so 255 lands in byte 8.
    ASSERT_TRUE(SetRowPixelValue(2, 255, row + 8, 24));
    EXPECT_EQ(row[8 + 6], 0);
    EXPECT_EQ(row[8 + 7], 0);
    EXPECT_EQ(row[8 + 8], 255);
    // The value is cut to four bits, so 0xF7 writes 7. Byte 1 goes from 0x40 to 0x47, and clearing
    // its bit 6 below leaves 0x07.
    ASSERT_TRUE(SetRowPixelValue(3, 0xF7, row, 4));
    EXPECT_EQ(row[1] & 0x0F, 7);
    EXPECT_EQ(row[1] >> 4, 4);  // the other nibble stays
    ASSERT_TRUE(SetRowPixelValue(9, 0, row, 1));
    EXPECT_EQ(row[1], 0x07);
    // The row codecs refuse 16 and 32 bits. The getter also sets its output to 0, so the earlier 1
    // does not survive a failed read.
    EXPECT_FALSE(GetRowPixelValue(0, v, row, 16));
    EXPECT_EQ(v, 0u);
    EXPECT_FALSE(SetRowPixelValue(0, 1, row, 32));
}

TEST(PackedDib, ReadsHeadersOfRealFiles) {
    if (!orv::test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING();
    ScratchDir dir;
    struct Case {
        const char* format;
        const char* type;
        uint32_t size;
        int colors;
    } cases[] = {
        {"BMP2:", "palette", 40, 4},  // core header, converted to an info header
        {"BMP3:", "palette", 40, 4},
        {"BMP3:", "truecolor", 40, 0},
        {"BMP2:", "truecolor", 40, 0},  // core header at 24 bits
    };
    for (auto c : cases) {
        auto path = dir / "in.bmp";
        ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "5x3", "xc:red", "-fill", "blue", "-draw", "point 1,1",
                                    "-fill", "lime", "-draw", "point 2,2", "-type", c.type,
                                    std::string(c.format) + path.string()}));
        PackedDib h = ReadHeaderOf(path);
        ASSERT_FALSE(h.IsNull()) << c.format;
        EXPECT_EQ(GetDibHeaderSize(h.Data()), c.size);
        EXPECT_EQ(GetDibWidth(h.Data()), 5);
        EXPECT_EQ(GetDibHeight(h.Data()), 3);
        if (c.colors) {
            // The stored table may hold more entries than the picture has colours, so only a lower
            // bound is checked.
            EXPECT_GE(CountDibColors(h.Data()), c.colors) << c.format;
        } else {
            EXPECT_EQ(CountDibColors(h.Data()), 0);
        }
        int w = 0, hh = 0;
        EXPECT_TRUE(ReadBmpImageSize(path, &w, &hh));
        EXPECT_EQ(w, 5);
        EXPECT_EQ(hh, 3);
    }
    // Current tools write the 124-byte header: read as the V4 header it starts with.
    auto v5 = dir / "v5.bmp";
    ASSERT_TRUE(
        orv::test::Run({"/usr/bin/convert", "-size", "3x2", "xc:red", "-define", "bmp:format=bmp4", v5.string()}));
    PackedDib v5Header = ReadHeaderOf(v5);
    ASSERT_FALSE(v5Header.IsNull());
    EXPECT_EQ(LoadU32LE(v5Header.Data()), kV4HeaderSize);
    int w5 = 0, h5 = 0;
    EXPECT_TRUE(ReadBmpImageSize(v5, &w5, &h5));
    EXPECT_EQ(w5, 3);
    EXPECT_EQ(h5, 2);
}

TEST(PackedDib, ReadsV4HeadersAndBareDibs) {
    ScratchDir dir;
    // A bare 108-byte V4 header, 8 bits, 3 colours, no file header.
    std::string v4 = InfoHeader(108, 7, -2, 8, 0, 3) + std::string(68, '\x11');
    // Three table entries with bytes counting up from 1, so each offset tested below has a value
    // of its own. The 68 filler bytes before them complete the 108-byte header.
    v4 += std::string("\x01\x02\x03\x00\x04\x05\x06\x00\x07\x08\x09\x00", 12);
    orv::test::WriteFile(dir / "v4.dib", v4);
    PackedDib h = ReadHeaderOf(dir / "v4.dib");
    ASSERT_FALSE(h.IsNull());
    EXPECT_EQ(GetDibHeaderSize(h.Data()), 108u);
    EXPECT_EQ(GetDibWidth(h.Data()), 7);
    EXPECT_EQ(GetDibHeight(h.Data()), -2);
    EXPECT_EQ(CountDibColors(h.Data()), 3);
    EXPECT_EQ(h.Data()[108], 1);  // the colour table starts behind the V4 fields
    EXPECT_EQ(h.Data()[108 + 8 + 2], 9);
    // The sign of the height is kept in the header but dropped for the size: rows of 8 bytes times
    // 2 give 16.
    EXPECT_EQ(LoadU32LE(h.Data() + 20), uint32_t(DibStride(7, 8) * 2));  // image size filled in
    int w = 0, hh = 0;
    EXPECT_TRUE(ReadBmpImageSize(dir / "v4.dib", &w, &hh));  // no "BM": read from the start
    EXPECT_EQ(hh, -2);
}

TEST(PackedDib, RefusesBadHeaders) {
    ScratchDir dir;
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"size 0", InfoHeader(0, 4, 4, 8)},
        {"size 16", InfoHeader(16, 4, 4, 8)},
        {"size 64", InfoHeader(64, 4, 4, 8)},
        {"size 124", InfoHeader(124, 4, 4, 8) + std::string(200, '\0')},
        {"size huge", InfoHeader(0x7FFFFFFF, 4, 4, 8)},
        {"bits 0", InfoHeader(40, 4, 4, 0)},
        {"bits 2", InfoHeader(40, 4, 4, 2)},
        {"bits 3", InfoHeader(40, 4, 4, 3)},
        {"bits 5", InfoHeader(40, 4, 4, 5)},
        {"bits 64", InfoHeader(40, 4, 4, 64)},
        {"width 0", InfoHeader(40, 0, 4, 24)},
        {"width negative", InfoHeader(40, -4, 4, 24)},
        {"height 0", InfoHeader(40, 4, 0, 24)},
        {"height INT_MIN", InfoHeader(40, 4, INT_MIN, 24)},
        {"65535 x 65535", InfoHeader(40, 65535, 65535, 24)},
        {"300 colours", InfoHeader(40, 4, 4, 8, 0, 300) + std::string(1200, '\0')},
        {"bit fields at 24", InfoHeader(40, 4, 4, 24, BI_BITFIELDS) + std::string(12, '\0')},
        {"RLE8 at 4 bits", InfoHeader(40, 4, 4, 4, BI_RLE8)},
        {"truncated table", InfoHeader(40, 4, 4, 8, 0, 16) + std::string(30, '\0')},
        {"short header", std::string("BM\0\0\0\0\0\0\0\0\0\0\0\0(\0\0\0", 18)},
    };
    for (const auto& c : cases) {
        auto path = dir / "bad.dib";
        orv::test::WriteFile(path, c.bytes);
        EXPECT_TRUE(ReadHeaderOf(path).IsNull()) << c.name;
        // The same header in memory with room for everything is refused by the boundary check.
        if (std::string(c.name) == "truncated table") continue;
        // The zeros keep a block from being refused merely for a missing table or rows. The case
        // that starts with "BM" is refused too: read as a header size, those bytes give 0x4D42, or
        // 19778.
        std::string block = c.bytes + std::string(4096, '\0');
        EXPECT_FALSE(ValidateDib(reinterpret_cast<const uint8_t*>(block.data()), block.size())) << c.name;
    }
}

TEST(PackedDib, ValidateDibWantsTheRowsInsideTheBlock) {
    PackedDib d = CreateEmptyDib(9, 5, 24);
    EXPECT_TRUE(ValidateDib(d.Data(), d.Size()));
    // Rows of 27 bytes take 28, so the block is 40 + 28 * 5 = 180 bytes, and one byte less cuts
    // into the last row.
    EXPECT_FALSE(ValidateDib(d.Data(), d.Size() - 1));
    // Offset 8 is biHeight. A negative height, meaning rows stored from the top down, passes only
    // when the third argument allows it.
    StoreI32(d.Data() + 8, -5);
    EXPECT_FALSE(ValidateDib(d.Data(), d.Size()));
    EXPECT_TRUE(ValidateDib(d.Data(), d.Size(), true));
}

TEST(PackedDib, CoreHeadersThroughInfoQueriesAndConversion) {
    // 12-byte core header, 4 bits, 16 RGBTRIPLEs, 3 x 2 pixels.
    PackedDib core = PackedDib::Alloc(12 + 48 + DibStride(3, 4) * 2);
    uint8_t* p = core.Data();
    // After the four-byte size, a core header holds 16-bit fields: width at 4, height at 6, planes
    // at 8 and bit count at 10. Its table entries have three bytes, not four.
    StoreU32LE(p, 12);
    StoreU16LE(p + 4, 3);
    StoreU16LE(p + 6, 2);
    StoreU16LE(p + 8, 1);
    StoreU16LE(p + 10, 4);
    for (int i = 0; i < 16; ++i) p[12 + 3 * i + 2] = uint8_t(i * 10);  // red
    EXPECT_TRUE(ValidateDib(p, core.Size()));
    EXPECT_EQ(GetDibPaletteSize(p), 48);
    EXPECT_EQ(GetDibColorTableSize(p), 48);
    EXPECT_EQ(GetDibHandleBitCount(core), 4);
    BitmapInfoHeader info;
    ASSERT_TRUE(GetDibInfoHeader(core, info));
    EXPECT_EQ(info.biWidth, 3);
    EXPECT_EQ(info.biBitCount, 4);
    EXPECT_EQ(info.biClrUsed, 16u);
    EXPECT_EQ(info.biSizeImage, uint32_t(DibStride(3, 4) * 2));
    PackedDib core24 = PackedDib::Alloc(12 + DibStride(3, 24) * 2);
    StoreU32LE(core24.Data(), 12);
    StoreU16LE(core24.Data() + 4, 3);
    StoreU16LE(core24.Data() + 6, 2);
    StoreU16LE(core24.Data() + 10, 24);
    EXPECT_TRUE(ValidateDib(core24.Data(), core24.Size()));
    // The same block passes at 24 bits and is refused at 32, a depth that a core header may not
    // have here.
    StoreU16LE(core24.Data() + 10, 32);
    EXPECT_FALSE(ValidateDib(core24.Data(), core24.Size()));
    PackedDib conv = ConvertCoreDibHeader(core);
    ASSERT_FALSE(conv.IsNull());
    // The result holds the header and sixteen four-byte entries, 104 bytes, and no rows. Each
    // triple gains a zero reserved byte, so the red of entry 5 moves from 12 + 3 * 5 + 2 to 40 + 4
    // * 5 + 2.
    EXPECT_EQ(conv.Size(), 40u + 64);
    EXPECT_EQ(conv.Data()[40 + 4 * 5 + 2], 50);
    EXPECT_EQ(conv.Data()[40 + 4 * 5 + 3], 0);
    BitmapInfoHeader none;
    EXPECT_FALSE(GetDibInfoHeader(PackedDib(), none));
    EXPECT_EQ(GetDibHandleWidth(PackedDib()), 0);
}

TEST(PackedDib, FillDibRectCutsAtTheEdges) {
    PackedDib d = CreateEmptyDib(5, 4, 24);
    // The rectangle is cut to columns 3 and 4 and rows 2 and 3, counted from the top. Counted from
    // the bottom it would cover top-down row 1, which the last pixel check rules out.
    ASSERT_TRUE(FillDibRect(d, 3, 2, 10, 10, MakeRgb(1, 2, 3)));
    uint32_t v;
    GetDibPixelValue(4, 3, v, d.Data());
    EXPECT_EQ(v, MakeRgb(1, 2, 3));
    GetDibPixelValue(2, 3, v, d.Data());
    EXPECT_EQ(v, 0u);
    GetDibPixelValue(3, 1, v, d.Data());
    EXPECT_EQ(v, 0u);
    PackedDib empty;
    EXPECT_FALSE(FillDibRect(empty, 0, 0, 1, 1, 0));
}
