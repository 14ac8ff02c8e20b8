// PCX files: files made by ppmtopcx and ImageMagick read as pcxtoppm reads them, byte-built
// files show the header rules, our files read back the same in both tools, and hostile headers
// are refused before anything is allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/SaveRequest.h"
#include "imaging/formats/PcxFile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/imaging/codecs/RasterTestSupport.h"
#include "tests/support/TestSupport.h"

// The fixtures' designated initializers name only the fields a row changes.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace orv::test {
namespace {

struct PcxFields {
    int version = 5, encoding = 1, bits = 8, planes = 1;
    int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    int bytesPerLine = 0;
    std::string palette;  // up to 48 bytes of red, green, blue
};

std::string PcxHeaderBytes(const PcxFields& f) {
    std::string h(128, '\0');
    auto u16 = [&](size_t at, int v) {
        h[at] = char(v & 0xFF);
        h[at + 1] = char((v >> 8) & 0xFF);
    };
    h[0] = 10;
    h[1] = char(f.version);
    h[2] = char(f.encoding);
    h[3] = char(f.bits);
    u16(4, f.xmin), u16(6, f.ymin), u16(8, f.xmax), u16(10, f.ymax);
    h.replace(16, f.palette.size(), f.palette);
    h[65] = char(f.planes);
    u16(66, f.bytesPerLine);
    return h;
}

img::PackedDib DecodeBytes(const std::string& bytes, img::DecodeResult* result = nullptr) {
    img::PcxReader reader;
    img::PackedDib dib;
    const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    img::DecodeResult r = reader.Open(span);
    if (r == img::DecodeResult::Ok) r = reader.Decode(dib);
    if (result) *result = r;
    return dib;
}

class PcxFilesTest : public ::testing::Test {
protected:
    ScratchDir dir;
    std::filesystem::path source = dir / "source.ppm";
    void SetUp() override {
        if (!HaveTool("/usr/bin/convert") || !HaveTool("/usr/bin/ppmtopcx") || !HaveTool("/usr/bin/pcxtoppm"))
            ORV_SKIP_MISSING() << "needs ImageMagick and netpbm";
        WriteTestPpm(source, 37, 23);
    }
    // The source reduced to at most `colors` colours without dithering, as a PPM.
    std::filesystem::path Reduced(int colors) {
        auto out = dir / ("reduced" + std::to_string(colors) + ".ppm");
        EXPECT_TRUE(Magick({source.string(), "+dither", "-colors", std::to_string(colors), out.string()}));
        return out;
    }
};

// Each layout the reader converts, as ppmtopcx writes it.
TEST_F(PcxFilesTest, NetpbmFilesReadAsPcxtoppmReadsThem) {
    struct Row {
        const char* name;
        int colors;  // 0: the source's own
        std::vector<std::string> options;
        int bits;  // the DIB depth read
    };
    const Row rows[] = {
        {"16 colours in four 1-bit planes", 16, {"-planes", "4"}, 4},
        {"16 colours packed 4 bits", 16, {"-packed"}, 4},
        {"256 colours", 200, {"-8bit"}, 8},
        {"true colour in three planes", 0, {"-24bit"}, 24},
        {"true colour forced from few colours", 16, {"-24bit"}, 24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto input = row.colors ? Reduced(row.colors) : source;
        const auto pcx = dir / "netpbm.pcx";
        std::vector<std::string> argv{"/usr/bin/ppmtopcx", "-quiet"};
        argv.insert(argv.end(), row.options.begin(), row.options.end());
        argv.push_back(input.string());
        ASSERT_TRUE(RunTo(argv, pcx));
        const img::PackedDib dib = img::ReadPcxFile(pcx);
        ASSERT_FALSE(dib.IsNull());
        EXPECT_EQ(img::GetDibBitCount(dib.Data()), row.bits);
        const std::string ours = DibRgb(dib);
        EXPECT_TRUE(SameRgb(ours, NetpbmRgb("/usr/bin/pcxtoppm", pcx)));
        EXPECT_TRUE(SameRgb(ours, DecodeRgb(pcx)));
    }
}

// Two-colour files read black, then white, whatever the header's colours: for a black-and-white
// picture as pcxtoppm reads it; for another pair, pcxtoppm's picture with its first header
// colour made black and the other white. ImageMagick is no reference here: it reads 1-bit
// files white, then black.
TEST_F(PcxFilesTest, TwoColourFilesReadBlackAndWhite) {
    const auto bw = dir / "bw.pbm", pair = dir / "pair.ppm";
    ASSERT_TRUE(Magick({source.string(), "-monochrome", bw.string()}));
    ASSERT_TRUE(Magick({source.string(), "-monochrome", "+level-colors", "navy,orange", pair.string()}));
    for (const auto& input : {bw, pair}) {
        SCOPED_TRACE(input.filename().string());
        const auto pcx = dir / "two.pcx";
        ASSERT_TRUE(RunTo({"/usr/bin/ppmtopcx", "-quiet", input.string()}, pcx));
        const img::PackedDib dib = img::ReadPcxFile(pcx);
        ASSERT_FALSE(dib.IsNull());
        EXPECT_EQ(img::GetDibBitCount(dib.Data()), 1);
        std::string expected = NetpbmRgb("/usr/bin/pcxtoppm", pcx);
        const std::string first = ReadFile(pcx).substr(16, 3);
        for (size_t i = 0; i + 3 <= expected.size(); i += 3)
            expected.replace(i, 3, std::string(3, expected.compare(i, 3, first) == 0 ? '\0' : '\xFF'));
        EXPECT_TRUE(SameRgb(DibRgb(dib), expected));
    }
}

TEST_F(PcxFilesTest, ImageMagickFilesReadAsPcxtoppmReadsThem) {
    const std::vector<std::vector<std::string>> variants = {
        {},
        {"-type", "palette"},
        {"-colors", "16", "-type", "palette"},
    };
    for (const auto& options : variants) {
        SCOPED_TRACE(testing::PrintToString(options));
        const auto pcx = dir / "magick.pcx";
        std::vector<std::string> args{source.string(), "+dither"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("PCX:" + pcx.string());
        ASSERT_TRUE(Magick(args));
        const img::PackedDib dib = img::ReadPcxFile(pcx);
        ASSERT_FALSE(dib.IsNull());
        EXPECT_TRUE(SameRgb(DibRgb(dib), NetpbmRgb("/usr/bin/pcxtoppm", pcx)));
    }
}

// A 256-colour file that lost its end lost (part of) its palette, which ends the file: its rows
// are kept, the colours still behind the data's marker byte too, greys for the rest, and it is
// shown as part of the picture only.
TEST_F(PcxFilesTest, CutPaletteFilesKeepTheirRowsAndSaySo) {
    const auto pcx = dir / "mapped.pcx";
    const int width = 97, height = 61;  // the file stays longer than a palette when it is gone
    WriteTestPpm(dir / "large.ppm", width, height);
    ASSERT_TRUE(
        Magick({(dir / "large.ppm").string(), "+dither", "-colors", "30", "-type", "palette", "PCX:" + pcx.string()}));
    const std::string whole = ReadFile(pcx);
    img::DecodeResult result = img::DecodeResult::Damaged;
    const img::PackedDib full = DecodeBytes(whole, &result);
    ASSERT_FALSE(full.IsNull());
    ASSERT_EQ(result, img::DecodeResult::Ok);
    ASSERT_EQ(img::GetDibBitCount(full.Data()), 8);
    ASSERT_EQ(whole[whole.size() - 769], 12);
    const size_t rowBytes = width;
    const uint8_t* fullTable = full.Data() + img::GetDibHeaderSize(full.Data());
    const uint8_t* fullRows = img::FindDibPixels(full.Data());
    struct Row {
        const char* name;
        size_t lost;      // bytes cut off the end
        bool allRows;     // every row's indexes still in the file
        int coloursKept;  // palette entries still whole behind the marker
    };
    const Row rows[] = {
        {"the palette's last byte", 1, true, 255},
        {"two bytes of the palette", 2, true, 255},
        {"a third of the palette", 256, true, 170},
        {"the palette but its marker", 768, true, 0},
        {"the palette and its marker", 769, true, 0},
        {"a third of the data", (whole.size() - 128 - 769) / 3 + 769, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const img::PackedDib cut = DecodeBytes(whole.substr(0, whole.size() - row.lost), &result);
        ASSERT_FALSE(cut.IsNull());
        EXPECT_EQ(result, img::DecodeResult::Truncated);
        ASSERT_EQ(img::GetDibBitCount(cut.Data()), 8);
        // Stored rows run bottom up, at the same stride in both.
        const uint8_t* cutRows = img::FindDibPixels(cut.Data());
        const size_t stride = (rowBytes + 3) & ~size_t(3);
        int alike = 0, zero = 0;
        for (size_t y = 0; y < size_t(height); ++y) {
            alike += std::memcmp(cutRows + y * stride, fullRows + y * stride, rowBytes) == 0;
            zero +=
                std::all_of(cutRows + y * stride, cutRows + y * stride + rowBytes, [](uint8_t v) { return v == 0; });
        }
        if (row.allRows) {
            EXPECT_EQ(alike, height);
        } else {
            EXPECT_GT(alike, 0);
            EXPECT_LT(alike, height);
            EXPECT_GE(alike + zero, height - 1);  // the row the data ends in may be read in part
        }
        const uint8_t* table = cut.Data() + img::GetDibHeaderSize(cut.Data());
        for (int i = 0; i < 256; ++i) {
            SCOPED_TRACE(i);
            if (i < row.coloursKept) {
                ASSERT_EQ(std::memcmp(table + 4 * i, fullTable + 4 * i, 3), 0);
            } else {
                ASSERT_EQ(table[4 * i], i);
                ASSERT_EQ(table[4 * i + 1], i);
                ASSERT_EQ(table[4 * i + 2], i);
            }
        }
    }
}

// Files of every layout cut by a byte or a few are never read as whole pictures: the rows read
// come with the reason.
TEST_F(PcxFilesTest, SmallCutsAreNeverWhole) {
    const auto few = Reduced(16), many = Reduced(200);
    struct Row {
        const char* name;
        bool magick;  // else ppmtopcx
        std::filesystem::path input;
        std::vector<std::string> options;
    };
    const Row rows[] = {
        {"ImageMagick true colour", true, source, {}},
        {"ImageMagick 256 colours", true, many, {"-type", "palette"}},
        {"ImageMagick 16 colours", true, few, {"-type", "palette"}},
        {"ImageMagick black and white", true, source, {"-monochrome"}},
        {"netpbm true colour", false, source, {"-24bit"}},
        {"netpbm 256 colours", false, many, {"-8bit"}},
        {"netpbm 16 colours in planes", false, few, {"-planes", "4"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto pcx = dir / "cut.pcx";
        if (row.magick) {
            std::vector<std::string> args{row.input.string()};
            args.insert(args.end(), row.options.begin(), row.options.end());
            args.push_back("PCX:" + pcx.string());
            ASSERT_TRUE(Magick(args));
        } else {
            std::vector<std::string> argv{"/usr/bin/ppmtopcx", "-quiet"};
            argv.insert(argv.end(), row.options.begin(), row.options.end());
            argv.push_back(row.input.string());
            ASSERT_TRUE(RunTo(argv, pcx));
        }
        const std::string whole = ReadFile(pcx);
        img::DecodeResult result = img::DecodeResult::Damaged;
        ASSERT_FALSE(DecodeBytes(whole, &result).IsNull());
        EXPECT_EQ(result, img::DecodeResult::Ok);
        for (size_t lost : {1, 2, 3}) {
            SCOPED_TRACE(lost);
            EXPECT_FALSE(DecodeBytes(whole.substr(0, whole.size() - lost), &result).IsNull());
            EXPECT_EQ(result, img::DecodeResult::Truncated);
        }
    }
}

// Our files at every depth read back the same in pcxtoppm and ImageMagick (odd widths pad the
// planes; a 2-colour picture of other colours than black and white keeps its colours). A
// black-and-white picture stays 1-bit: pcxtoppm is its reference, as ImageMagick reads 1-bit
// files white, then black.
TEST_F(PcxFilesTest, WrittenFilesReadTheSameInBothTools) {
    struct Row {
        const char* name;
        int bits;
        int width;
        int fileBits;
    };
    const Row rows[] = {{"1 bit black and white", 1, 21, 1},
                        {"1 bit coloured pair", 1, 21, 4},
                        {"4 bits", 4, 23, 4},
                        {"8 bits", 8, 37, 8},
                        {"24 bits odd width", 24, 37, 24},
                        {"24 bits even width", 24, 36, 24}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        img::PackedDib dib = MakeTestDib(row.bits, row.width, 9, 3);
        if (row.fileBits == 1) {
            uint8_t* t = dib.Data() + 40;
            std::fill(t, t + 8, 0);
            t[4] = t[5] = t[6] = 255;
        }
        const auto pcx = dir / "ours.pcx";
        ASSERT_TRUE(img::WritePcxFile(dib, pcx));
        const std::string file = ReadFile(pcx);
        EXPECT_EQ(uint8_t(file[3]) * uint8_t(file[65]), row.fileBits);
        const std::string expected = DibRgb(dib);
        EXPECT_TRUE(SameRgb(NetpbmRgb("/usr/bin/pcxtoppm", pcx), expected));
        if (row.fileBits != 1) {
            EXPECT_TRUE(SameRgb(DecodeRgb(pcx), expected));
        }
        EXPECT_TRUE(SameRgb(DibRgb(img::ReadPcxFile(pcx)), expected));
    }
}

// The load and save dispatchers reach the reader and writer by their codes.
TEST_F(PcxFilesTest, DispatchersUseCodes205And5) {
    const auto pcx = dir / "dispatch.pcx";
    ASSERT_TRUE(RunTo({"/usr/bin/ppmtopcx", "-quiet", "-24bit", source.string()}, pcx));
    ExpectDispatchers(pcx, img::kTypePcx, dir / "saved.pcx", img::kSavePcx, "/usr/bin/pcxtoppm");
}

// Version 3 ignores the header's 16 colours for its built-in palette; version 5 uses them.
TEST(PcxHeaderRules, Version3UsesTheBuiltInPalette) {
    std::string palette;
    for (int i = 0; i < 16; ++i) palette += Bytes({10 + i, 20 + i, 30 + i});
    // 16 pixels, one of each index, packed 4 bits.
    std::string pixels;
    for (int i = 0; i < 8; ++i) pixels += char((2 * i) << 4 | (2 * i + 1));
    const std::string expected3 =
        Bytes({0,   0,   0,   0, 0, 128, 0, 128, 0, 0, 128, 128, 128, 0, 0, 128, 0, 128, 128, 128, 0, 128, 128, 128,
               192, 192, 192, 0, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 255, 255, 0, 255, 255, 255});
    for (int version : {3, 5}) {
        SCOPED_TRACE(version);
        PcxFields f{.version = version, .encoding = 0, .bits = 4, .xmax = 15, .bytesPerLine = 8, .palette = palette};
        const img::PackedDib dib = DecodeBytes(PcxHeaderBytes(f) + pixels);
        ASSERT_FALSE(dib.IsNull());
        EXPECT_TRUE(SameRgb(DibRgb(dib), version == 3 ? expected3 : palette));
    }
}

// The rows of the header and data rules, mended ones marked.
TEST(PcxHeaderRules, EdgeCases) {
    const std::string pal768 = [] {
        std::string p;
        for (int i = 0; i < 256; ++i) p += Bytes({i, 255 - i, i / 2});
        return p;
    }();
    struct Row {
        const char* name;
        std::string file;
        std::string rgb;  // expected picture; empty: refused
    };
    const Row rows[] = {
        {"256 colours take the last 768 bytes though no 12 precedes them",
         PcxHeaderBytes({.xmax = 1, .bytesPerLine = 2}) + Bytes({5, 7}) + pal768, Bytes({5, 250, 2, 7, 248, 3})},
        {"encoding 0 is raw bytes, 0xC1 a pixel",
         PcxHeaderBytes({.encoding = 0, .xmax = 1, .bytesPerLine = 2}) + Bytes({0xC1, 1}) + pal768,
         Bytes({0xC1, 0x3E, 0x60, 1, 254, 0})},
        {"a run carries on into the next scan line",
         PcxHeaderBytes({.xmax = 1, .ymax = 1, .bytesPerLine = 2}) + Bytes({0xC3, 4, 9}) + pal768,
         Bytes({4, 251, 2, 4, 251, 2, 4, 251, 2, 9, 246, 4})},
        {"bytes per line above the width: the extra bytes are skipped",
         PcxHeaderBytes({.xmax = 0, .ymax = 1, .bytesPerLine = 4}) + Bytes({1, 2, 3, 4, 5, 6, 7, 8}) + pal768,
         Bytes({1, 254, 0, 5, 250, 2})},
        {"mended: rows a short file does not reach are 0",
         PcxHeaderBytes({.bits = 24, .xmax = 0, .ymax = 1, .bytesPerLine = 3}) + Bytes({9, 8, 7}),
         Bytes({9, 8, 7, 0, 0, 0})},
        {"mended: bytes per line below the width is refused",
         PcxHeaderBytes({.xmax = 3, .bytesPerLine = 2}) + std::string(4, '\1') + pal768, ""},
        {"mended: bytes per line 0 is refused", PcxHeaderBytes({.xmax = 3, .bytesPerLine = 0}) + pal768, ""},
        {"odd bytes per line are read", PcxHeaderBytes({.bits = 24, .xmax = 0, .bytesPerLine = 3}) + Bytes({1, 2, 3}),
         Bytes({1, 2, 3})},
        {"mended: xmin above xmax is refused", PcxHeaderBytes({.xmin = 5, .xmax = 4, .bytesPerLine = 2}) + pal768, ""},
        {"mended: a width wrapping to 65,536 is refused",
         PcxHeaderBytes({.xmin = 0, .xmax = 0xFFFF, .bytesPerLine = 0xFFFF}) + pal768, ""},
        {"2 bits x 2 planes is refused", PcxHeaderBytes({.bits = 2, .planes = 2, .bytesPerLine = 2}) + pal768, ""},
        {"1 bit x 8 planes is refused", PcxHeaderBytes({.bits = 1, .planes = 8, .bytesPerLine = 2}) + pal768, ""},
        {"a 256-colour file too short for its palette is refused",
         PcxHeaderBytes({.xmax = 1, .bytesPerLine = 2}) + std::string(640, '\0'), ""},
        {"a short header is refused", PcxHeaderBytes({.bits = 24, .bytesPerLine = 3}).substr(0, 127), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const img::PackedDib dib = DecodeBytes(row.file);
        EXPECT_TRUE(SameRgb(DibRgb(dib), row.rgb));
    }
}

// The writer's own rules: bytes per line, the end byte, runs of at most 63, plane padding.
TEST(PcxWriter, EncodesRowsAsRuns) {
    struct Row {
        const char* name;
        int bits, width;
        uint32_t value;    // every pixel
        std::string data;  // what follows the header
    };
    const Row rows[] = {
        {"1 bit 10 wide: 2 bytes per line, ends with 12, no palette", 1, 10, 1, Bytes({0xC1, 0xFF, 0xC1, 0xC0, 12})},
        {"64 equal bytes: a run of 63 and a single byte", 8, 64, 5, Bytes({0xFF, 5, 5, 12})},
        {"64 bytes of 0xC0: a run of 63 and a run of 1", 8, 64, 0xC0, Bytes({0xFF, 0xC0, 0xC1, 0xC0, 12})},
        {"24 bits odd width: each plane padded with one 0", 24, 3, 0x00030201,
         Bytes({0xC3, 1, 0, 0xC3, 2, 0, 0xC3, 3, 0, 12})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        img::PackedDib dib = img::CreateEmptyDib(row.width, 1, row.bits);
        uint8_t* t = dib.Data() + 40;
        if (row.bits == 1) t[4] = t[5] = t[6] = 255;
        for (int x = 0; x < row.width; ++x) img::SetDibPixelValue(x, 0, row.value, dib.Data());
        std::string file = img::EncodePcx(dib);
        ASSERT_GE(file.size(), 128u);
        const int bpl = uint8_t(file[66]) | uint8_t(file[67]) << 8;
        EXPECT_EQ(bpl, row.bits == 1 ? 2 : row.bits == 8 ? 64 : 4);
        std::string data = file.substr(128);
        if (row.bits == 8) data.resize(data.size() - 768);  // the palette
        EXPECT_EQ(data, row.data);
    }
}

TEST(PcxProbe, AnswersForGoodFilesOnly) {
    ScratchDir dir;
    const std::string good =
        PcxHeaderBytes({.bits = 24, .xmin = 2, .ymin = 3, .xmax = 40, .ymax = 12, .bytesPerLine = 39});
    struct Row {
        const char* name;
        std::string bytes;
        bool ok;
    };
    const Row rows[] = {
        {"good", good, true},
        {"raw encoding", PcxHeaderBytes({.encoding = 0, .bits = 24, .xmax = 4, .bytesPerLine = 5}), false},
        {"foreign", "\x89PNG\r\n\x1A\n" + std::string(200, 'x'), false},
        {"truncated", good.substr(0, 100), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(dir / "probe.pcx", row.bytes);
        int w = 0, h = 0;
        EXPECT_EQ(img::GetPcxImageSize(dir / "probe.pcx", &w, &h), row.ok);
        if (row.ok) {
            EXPECT_EQ(w, 39);
            EXPECT_EQ(h, 10);
            EXPECT_TRUE(img::GetPcxImageSize(dir / "probe.pcx", nullptr, nullptr));
        }
    }
    EXPECT_FALSE(img::GetPcxImageSize(dir / "missing.pcx", nullptr, nullptr));
}

TEST(PcxReader, StopsWhenTheFlagDrops) {
    ScratchDir dir;
    const std::string file =
        PcxHeaderBytes({.bits = 24, .xmax = 3, .ymax = 99, .bytesPerLine = 12}) + std::string(100 * 12, '\x11');
    WriteFile(dir / "a.pcx", file);
    std::atomic<bool> keepGoing{true};
    EXPECT_FALSE(img::ReadPcxFile(dir / "a.pcx", &keepGoing).IsNull());
    keepGoing = false;
    EXPECT_TRUE(img::ReadPcxFile(dir / "a.pcx", &keepGoing).IsNull());
}

TEST(PcxSignature, AcceptsTheKnownLayouts) {
    struct Row {
        int bits, planes;
        bool ok;
    };
    for (const Row& r : {Row{1, 1, true}, Row{1, 4, true}, Row{1, 5, false}, Row{4, 1, true}, Row{8, 3, true},
                         Row{8, 2, false}, Row{24, 1, true}, Row{2, 1, false}}) {
        SCOPED_TRACE(testing::Message() << r.bits << "x" << r.planes);
        const std::string h = PcxHeaderBytes({.bits = r.bits, .planes = r.planes, .bytesPerLine = 2});
        EXPECT_EQ(img::IsPcxSignature({reinterpret_cast<const uint8_t*>(h.data()), h.size()}), r.ok);
    }
}

}  // namespace
}  // namespace orv::test
