// GIF reading and writing, checked against giftopnm, ImageMagick and gifsicle.
#include <gtest/gtest.h>

#include "../ImagingTestSupport.h"
#include "FilesTestSupport.h"
#include "imaging/formats/GifFile.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orv::test;

class GifFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/giftopnm", "/usr/bin/convert", "/usr/bin/gifsicle"})
            if (!HaveTool(tool)) ORV_SKIP_MISSING() << tool << " missing";
        WritePpm(dir / "src.ppm", 97, 61);
    }
    ScratchDir dir;
};

// A GIF file assembled by hand: screen with a 4-colour global table, then `body`.
std::string HandGif(const std::string& body, int width = 2, int height = 2, bool table = true) {
    std::string s = "GIF89a";
    s += char(width & 255);
    s += char(width >> 8);
    s += char(height & 255);
    s += char(height >> 8);
    s += char(table ? 0x81 : 0x00);
    s += std::string("\0\0", 2);
    if (table) s += std::string("\0\0\0\xFF\0\0\0\xFF\0\0\0\xFF", 12);
    return s + body;
}
std::string Descriptor(int width = 2, int height = 2, char packed = 0) {
    std::string d = "\x2C";
    d += std::string(4, '\0');
    d += char(width & 255);
    d += char(width >> 8);
    d += char(height & 255);
    d += char(height >> 8);
    d += packed;
    return d;
}

TEST_F(GifFileTest, DecodesLikeGiftopnm) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int depth;
    };
    const std::vector<Case> cases = {
        {"plain256", {"-colors", "200"}, 8}, {"interlaced", {"-colors", "100", "-interlace", "GIF"}, 8},
        {"twocolour", {"-colors", "2"}, 1},  {"sixteen", {"-colors", "16"}, 4},
        {"thirtytwo", {"-colors", "32"}, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = (dir / (std::string(c.name) + ".gif")).string();
        std::vector<std::string> argv = {"/usr/bin/convert", (dir / "src.ppm").string()};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(out);
        ASSERT_TRUE(orv::test::Run(argv));
        img::GifImageInfo info;
        img::PackedDib dib = img::ReadGifFile(out, &info);
        ASSERT_FALSE(dib.IsNull());
        EXPECT_EQ(img::GetDibBitCount(dib.Data()), c.depth);
        EXPECT_EQ(info.interlaced, std::string(c.name) == "interlaced" ? 1 : 0);
        EXPECT_TRUE(DibToRgb(dib) == RunToPnm({"/usr/bin/giftopnm", out}));
        int w = 0, h = 0;
        EXPECT_TRUE(img::GetGifImageSize(out, &w, &h));
        EXPECT_EQ(w, 97);
        EXPECT_EQ(h, 61);
        EXPECT_FALSE(img::IsAnimatedGif(out));
    }
}

TEST_F(GifFileTest, TransparencyCommentAndAnimation) {
    auto gif = dir / "t.gif";
    ASSERT_TRUE(
        orv::test::Run({"/usr/bin/convert", "-size", "8x8", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 3,3",
                        "-transparent", "blue", "-set", "comment", "first note", gif.string()}));
    img::GifImageInfo info;
    img::PackedDib dib = img::ReadGifFile(gif, &info);
    ASSERT_FALSE(dib.IsNull());
    EXPECT_EQ(info.transparencyFlag, 1);
    ASSERT_GE(info.transparentIndex, 0);
    uint32_t value = 0;
    ASSERT_TRUE(img::GetRowPixelValue(0, value, img::GetDibPixelAddressTopDown(dib.Data(), 0, 0),
                                      img::GetDibBitCount(dib.Data())));
    EXPECT_EQ(int(value), info.transparentIndex);
    EXPECT_EQ(info.comment, "first note");

    // The animation probe looks at the first block only: gifsicle puts the looping extension
    // right behind the colour table, ImageMagick puts a graphic control extension first.
    auto red = dir / "red.gif", blue = dir / "blue.gif", anim = dir / "anim.gif", magick = dir / "magick.gif";
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "4x4", "xc:red", red.string()}));
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "4x4", "xc:blue", blue.string()}));
    ASSERT_TRUE(orv::test::Run(
        {"/usr/bin/gifsicle", "--loopcount=0", "--delay", "10", "-o", anim.string(), red.string(), blue.string()}));
    ASSERT_TRUE(orv::test::Run(
        {"/usr/bin/convert", "-delay", "10", red.string(), blue.string(), "-loop", "0", magick.string()}));
    EXPECT_TRUE(img::IsAnimatedGif(anim));
    EXPECT_FALSE(img::IsAnimatedGif(magick));
    EXPECT_FALSE(img::IsAnimatedGif(red));
    EXPECT_FALSE(img::ReadGifFile(anim).IsNull());

    // A comment of two sub-blocks before the image: the first sub-block is the comment and the
    // image behind it still loads.
    const std::string image = Descriptor() + std::string("\x02\x03\x8C\x14\x05\x00\x3B", 7);
    const std::string twoPart = HandGif(std::string("\x21\xFE\x03one\x03two\x00", 11) + image);
    WriteBytes(dir / "c.gif", twoPart);
    info = {};
    dib = img::ReadGifFile(dir / "c.gif", &info);
    ASSERT_FALSE(dib.IsNull());
    EXPECT_EQ(info.comment, "one");
    // A GCE with index 5 in a 4-colour table: no transparent index, but the flag.
    const std::string gce = HandGif(std::string("\x21\xF9\x04\x01\x00\x00\x05\x00", 8) + image);
    WriteBytes(dir / "g.gif", gce);
    info = {};
    ASSERT_FALSE(img::ReadGifFile(dir / "g.gif", &info).IsNull());
    EXPECT_EQ(info.transparentIndex, -1);
    EXPECT_EQ(info.transparencyFlag, 1);
}

TEST_F(GifFileTest, BadFilesFailCleanly) {
    // LZW with 2-bit roots: clear 4, end 5, codes of 3 bits, 4 once code 7 is taken.
    // "\x8C\x14\x05" is clear, 1, 2, 2, then 1 and end at 4 bits: the four pixels of 2 x 2.
    const std::string good = Descriptor() + std::string("\x02\x03\x8C\x14\x05\x00\x3B", 7);
    WriteBytes(dir / "good.gif", HandGif(good));
    ASSERT_FALSE(img::ReadGifFile(dir / "good.gif").IsNull());
    struct Case {
        const char* name;
        std::string data;
    };
    // Clear (4), then code 7 while the next free code is 6: beyond it. Bits LSB first:
    // 100 111 -> 0b111100 = 0x3C.
    const std::string beyond = Descriptor() + std::string("\x02\x01\x3C\x00\x3B", 5);
    const std::string clearThenEnd = Descriptor() + std::string("\x02\x01\x2C\x00\x3B", 5);  // 100 101
    const std::vector<Case> cases = {
        {"not gif", "PNG and so on"},
        {"no image", HandGif("\x3B")},
        {"code beyond next free", HandGif(beyond)},
        {"clear then end", HandGif(clearThenEnd)},
        {"min code size 1", HandGif(Descriptor() + std::string("\x01\x01\x00\x00\x3B", 5))},
        {"min code size 10", HandGif(Descriptor() + std::string("\x0A\x01\x00\x00\x3B", 5))},
        {"huge header", HandGif(Descriptor(65535, 65535) + std::string("\x02\x03\x8C\x14\x05\x00\x3B", 7))},
        {"truncated data", HandGif(good.substr(0, good.size() - 4))},
        {"zero width", HandGif(Descriptor(0, 2) + std::string("\x02\x03\x8C\x14\x05\x00\x3B", 7))},
        {"unknown block", HandGif("\x99" + good)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / "bad.gif", c.data);
        EXPECT_TRUE(img::ReadGifFile(dir / "bad.gif").IsNull());
    }
    int w = 0, h = 0;
    WriteBytes(dir / "bad.gif", HandGif("\x3B"));
    EXPECT_FALSE(img::GetGifImageSize(dir / "bad.gif", &w, &h));

    // Without any colour table: a grey ramp, 8 bits.
    WriteBytes(dir / "grey.gif", HandGif(good, 2, 2, false));
    img::PackedDib grey = img::ReadGifFile(dir / "grey.gif");
    ASSERT_FALSE(grey.IsNull());
    EXPECT_EQ(img::GetDibBitCount(grey.Data()), 8);
    RgbPicture rgb = DibToRgb(grey);
    EXPECT_EQ(rgb.rgb.substr(0, 6), std::string("\x01\x01\x01\x02\x02\x02", 6));
}

// LZW data with 2-bit roots that fills the code table with copies of code 0 and then sends one
// more code: without a clear code first the table has no room for it.
std::string FullTableData(bool clearWhenFull) {
    std::string bytes;
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](int code, int width) {
        acc |= uint32_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            bytes += char(acc & 255);
            acc >>= 8;
            bits -= 8;
        }
    };
    int width = 3, limit = 8, nextFree = 6;
    put(4, width);  // clear
    put(0, width);  // the first code adds no entry
    while (nextFree < 4096) {
        put(0, width);
        if (++nextFree == limit && width < 12) {
            ++width;
            limit <<= 1;
        }
    }
    if (clearWhenFull) {
        put(4, width);
        width = 3;
    }
    put(0, width);
    put(5, width);  // end
    if (bits) bytes += char(acc & 255);
    std::string blocks = "\x02";
    for (size_t i = 0; i < bytes.size(); i += 255) {
        std::string piece = bytes.substr(i, 255);
        blocks += char(piece.size()) + piece;
    }
    return blocks + std::string("\0\x3B", 2);
}

TEST_F(GifFileTest, FullCodeTableNeedsAClearCode) {
    // 62 x 66 = 4,092 pixels: one for each code sent.
    WriteBytes(dir / "full.gif", HandGif(Descriptor(62, 66) + FullTableData(false), 62, 66));
    EXPECT_TRUE(img::ReadGifFile(dir / "full.gif").IsNull());
    WriteBytes(dir / "cleared.gif", HandGif(Descriptor(62, 66) + FullTableData(true), 62, 66));
    img::PackedDib dib = img::ReadGifFile(dir / "cleared.gif");
    ASSERT_FALSE(dib.IsNull());
    EXPECT_TRUE(DibToRgb(dib) == RunToPnm({"/usr/bin/giftopnm", (dir / "cleared.gif").string()}));
}

TEST_F(GifFileTest, WrittenFilesReadBackEverywhere) {
    struct Case {
        int bits, width, height;
        bool interlace;
    };
    // 300 x 200 of noise at 8 bits fills the LZW table several times (clear codes at 12 bits).
    const std::vector<Case> cases = {{1, 13, 7, false}, {4, 31, 5, true}, {8, 300, 200, false}, {8, 3, 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.width << "x" << c.height);
        img::PackedDib dib = MakeTestDib(c.bits, c.width, c.height, 7);
        auto out = dir / "w.gif";
        ASSERT_TRUE(img::WriteGifFile(out, dib, c.interlace, false, 0, nullptr));
        const RgbPicture expected = DibToRgb(dib);
        const std::string bytes = ReadBytes(out);
        EXPECT_EQ(bytes.substr(0, 6), "GIF87a");
        EXPECT_EQ(uint8_t(bytes[10]), uint8_t(0x80 | ((c.bits - 1) << 4) | (c.bits - 1)));
        EXPECT_TRUE(DibToRgb(img::ReadGifFile(out)) == expected);
        // Data sub-blocks: 254 or 255 bytes each, the last 1 to 255.
        size_t pos = 13 + 3 * (size_t(1) << c.bits) + 10 + 1;
        std::vector<int> lengths;
        while (pos < bytes.size() && bytes[pos] != 0) {
            lengths.push_back(uint8_t(bytes[pos]));
            pos += 1 + uint8_t(bytes[pos]);
        }
        ASSERT_FALSE(lengths.empty());
        for (size_t i = 0; i + 1 < lengths.size(); ++i) EXPECT_TRUE(lengths[i] == 254 || lengths[i] == 255) << i;
        EXPECT_EQ(bytes.substr(pos), std::string("\0\x3B", 2));
        EXPECT_EQ(DecodeRgb(out), expected.rgb);
        EXPECT_TRUE(RunToPnm({"/usr/bin/giftopnm", out.string()}) == expected);
        // gifsicle re-encodes the file; the result must still show the same picture.
        auto again = dir / "again.gif";
        ASSERT_TRUE(orv::test::Run({"/usr/bin/gifsicle", "--no-interlace", "-o", again.string(), out.string()}));
        EXPECT_EQ(DecodeRgb(again), expected.rgb);
    }

    // Transparency and comment: 89a, a comment extension of 239 characters, none for 240.
    img::PackedDib dib = MakeTestDib(8, 10, 10, 2);
    uint8_t* entry = dib.Data() + 40 + 4 * 9;
    const uint32_t background = entry[2] | (entry[1] << 8) | (entry[0] << 16);
    std::string comment(239, 'c');
    ASSERT_TRUE(img::WriteGifFile(dir / "t.gif", dib, false, true, background, comment.c_str()));
    img::GifImageInfo info;
    ASSERT_FALSE(img::ReadGifFile(dir / "t.gif", &info).IsNull());
    EXPECT_EQ(info.comment, comment);
    EXPECT_EQ(info.transparentIndex, 9);
    EXPECT_EQ(info.transparentColor, background);
    comment += 'c';
    ASSERT_TRUE(img::WriteGifFile(dir / "t.gif", dib, false, false, 0, comment.c_str()));
    info = {};
    img::ReadGifFile(dir / "t.gif", &info);
    EXPECT_EQ(info.comment, "");
    EXPECT_EQ(ReadBytes(dir / "t.gif").substr(0, 6), "GIF89a");
    // 24-bit pictures are not written.
    EXPECT_FALSE(img::WriteGifFile(dir / "x.gif", MakeTestDib(24, 4, 4), false, false, 0, nullptr));
}

TEST_F(GifFileTest, ReadsAndWritesThroughAnImage) {
    img::CDibImage image;
    ASSERT_TRUE(image.Attach(MakeTestDib(4, 9, 5, 3)));
    ASSERT_TRUE(img::WriteGifFile(dir / "i.gif", image, false, false, 0, nullptr));
    img::CDibImage back;
    ASSERT_TRUE(img::ReadGifFile(dir / "i.gif", back));
    EXPECT_EQ(back.GetBitsPerPixel(), 4);
    EXPECT_EQ(ImageRgb(back), ImageRgb(image));
    WriteBytes(dir / "bad.gif", "GIF89a");
    EXPECT_FALSE(img::ReadGifFile(dir / "bad.gif", back));
    EXPECT_EQ(back.GetWidth(), 9);  // unchanged
}

}  // namespace
