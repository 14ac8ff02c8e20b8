// Icon and cursor files: ICO files with PNG and DIB entries made by ImageMagick, a cursor made
// from one (ImageMagick writes no cursors: the type field is set by hand), and byte-built
// directories for the damaged cases.
#include "imaging/formats/IconFile.h"

#include <gtest/gtest.h>

#include "common/ByteWriter.h"
#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

std::span<const uint8_t> Span(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

class IconFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "needs ImageMagick";
    }
    ScratchDir dir;
};

// ImageMagick stores the 256-pixel entry as PNG and the smaller ones as DIBs. The largest entry
// is the picture; its pixels and transparency are what ImageMagick reads.
TEST_F(IconFileTest, PngEntriesDecodeThroughThePngReader) {
    const auto src = dir / "src.png";
    ASSERT_TRUE(Magick({"-size", "256x256", "gradient:red-blue", "-alpha", "set", "-channel", "A", "-fx", "i<128?1:0",
                        "+channel", src.string()}));
    const auto ico = dir / "multi.ico";
    ASSERT_TRUE(Magick({src.string(), "-define", "icon:auto-resize=256,48,16", ico.string()}));
    const std::string bytes = ReadFile(ico);
    ASSERT_NE(bytes.find("\x89PNG"), std::string::npos) << "no PNG entry written";

    img::IconPicture picture;
    ASSERT_EQ(img::ReadIconBytes(Span(bytes), picture), img::DecodeResult::Ok);
    EXPECT_EQ(picture.width, 256);
    ASSERT_TRUE(picture.image);

    img::CDibImage image;
    ASSERT_TRUE(image.LoadFile(ico, img::kTypeIcon, true));
    EXPECT_EQ(image.GetWidth(), 256);
    EXPECT_EQ(image.GetHeight(), 256);
    EXPECT_TRUE(PictureRgb(image) == DecodeRgb(src));
    ASSERT_TRUE(image.HasMask());
    const std::string mask = PictureMask(image);
    EXPECT_EQ(uint8_t(mask[10]), 255);  // left half opaque
    EXPECT_EQ(uint8_t(mask[200]), 0);   // right half transparent

    // The same file as a cursor (type 2) opens the same way, by its code or by the generic path.
    std::string cursor = bytes;
    cursor[2] = 2;
    WriteFile(dir / "pointer.cur", cursor);
    for (uint16_t code : {uint16_t(img::kTypeCursor), uint16_t(0)}) {
        img::CDibImage cur;
        ASSERT_TRUE(cur.LoadFile(dir / "pointer.cur", code, true)) << code;
        EXPECT_TRUE(PictureRgb(cur) == DecodeRgb(src));
    }
}

// A DIB entry (colour rows, then the AND mask) gives its colour rows; depths 4, 8 and 32.
TEST_F(IconFileTest, DibEntriesGiveTheirColourRows) {
    const auto ppm = dir / "src.ppm";
    WriteTestPpm(ppm, 32, 32);
    for (const char* depth : {"4", "8", "32"}) {
        SCOPED_TRACE(depth);
        const auto ico = dir / (std::string("d") + depth + ".ico");
        std::vector<std::string> args = {ppm.string()};
        if (std::string(depth) != "32") args.insert(args.end(), {"-colors", std::string(depth) == "4" ? "16" : "200"});
        args.insert(args.end(), {"-define", std::string("bmp:format=bmp3"), ico.string()});
        ASSERT_TRUE(Magick(args));
        img::CDibImage image;
        ASSERT_TRUE(image.LoadFile(ico, img::kTypeIcon, true));
        EXPECT_EQ(image.GetWidth(), 32);
        EXPECT_EQ(image.GetHeight(), 32);
        EXPECT_TRUE(PictureRgb(image) == DecodeRgb(ico));
    }
}

// Directories and entries that cannot be right fail with their reason, without reading outside.
TEST_F(IconFileTest, DamagedDirectoriesAndEntries) {
    auto header = [](uint16_t type, uint16_t count) {
        ByteWriter w;
        w.U16LE(0);
        w.U16LE(type);
        w.U16LE(count);
        auto v = w.Take();
        return std::string(v.begin(), v.end());
    };
    auto entry = [](uint32_t size, uint32_t offset) {
        ByteWriter w;
        w.U8(16);
        w.U8(16);
        w.U8(0);
        w.U8(0);
        w.U16LE(1);
        w.U16LE(32);
        w.U32LE(size);
        w.U32LE(offset);
        auto v = w.Take();
        return std::string(v.begin(), v.end());
    };
    auto dibHeader = [](int32_t width, int32_t height, uint16_t bits, uint32_t compression) {
        ByteWriter w;
        w.U32LE(40);
        w.U32LE(uint32_t(width));
        w.U32LE(uint32_t(height));
        w.U16LE(1);
        w.U16LE(bits);
        w.U32LE(compression);
        for (int i = 0; i < 5; ++i) w.U32LE(0);
        auto v = w.Take();
        return std::string(v.begin(), v.end());
    };
    const std::string rows16(16 * 16 * 4 + 16 * 4, '\x40');
    struct Case {
        const char* name;
        std::string bytes;
        img::DecodeResult expected;
    };
    const std::vector<Case> cases = {
        {"good", header(1, 1) + entry(40 + rows16.size(), 22) + dibHeader(16, 32, 32, 0) + rows16,
         img::DecodeResult::Ok},
        {"short", header(1, 1).substr(0, 4), img::DecodeResult::Truncated},
        {"type 3", header(3, 1) + entry(10, 22), img::DecodeResult::Unsupported},
        {"offset outside", header(1, 1) + entry(100, 0xFFFFFF00), img::DecodeResult::Truncated},
        {"rows beyond the data", header(1, 1) + entry(1000, 22) + dibHeader(16, 32, 32, 0) + "xx",
         img::DecodeResult::Truncated},
        {"DIB header cut short", header(1, 1) + entry(1000, 22) + dibHeader(16, 32, 32, 0).substr(0, 28),
         img::DecodeResult::Truncated},
        {"negative width", header(1, 1) + entry(40, 22) + dibHeader(-16, 32, 32, 0), img::DecodeResult::Damaged},
        {"compressed DIB", header(1, 1) + entry(40, 22) + dibHeader(16, 32, 32, 3), img::DecodeResult::Unsupported},
        {"bad depth", header(1, 1) + entry(40, 22) + dibHeader(16, 32, 7, 0), img::DecodeResult::Damaged},
        {"huge PNG",
         header(1, 1) + entry(33, 22) + std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\x10\0\0\0\x10\0\0\x08\x06", 26),
         img::DecodeResult::TooLarge},
        {"cut PNG",
         header(1, 1) + entry(33, 22) + std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x10\0\0\0\x10\x08\x06", 26),
         img::DecodeResult::Damaged},
        {"PNG sizes of 2^32 - 1",
         header(1, 2) + entry(33, 38) + entry(33, 38) +
             std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x08\x06", 26),
         img::DecodeResult::Damaged},
        {"many entries, none there", header(1, 2000), img::DecodeResult::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        img::IconPicture picture;
        EXPECT_EQ(img::ReadIconBytes(Span(c.bytes), picture), c.expected);
    }
    // Through the load: the reason reaches the image.
    WriteFile(dir / "cut.ico", cases[4].bytes);
    img::CDibImage image;
    EXPECT_FALSE(image.LoadFile(dir / "cut.ico", img::kTypeIcon, true));
    EXPECT_EQ(image.lastLoadResult, img::DecodeResult::Truncated);
}

}  // namespace
}  // namespace orv::test
