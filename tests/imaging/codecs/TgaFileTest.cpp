// TGA files: files made by ImageMagick and pamtotga read as tgatoppm reads them, generated
// fixtures of known values show the layouts the tools disagree on, our files read back the same
// in both tools, and hostile headers are refused before anything is allocated.
#include <gtest/gtest.h>

#include <atomic>

#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/SaveRequest.h"
#include "imaging/formats/TgaFile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/imaging/codecs/RasterTestSupport.h"
#include "tests/support/TestSupport.h"

// The fixtures' designated initializers name only the fields a row changes.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace orv::test {
namespace {

// Checks the TGA reader, writer, size probe and dispatch codes in two ways. Tests on the
// TgaFilesTest fixture run ImageMagick and netpbm on files and compare their pixels with ours,
// while the others start from bytes the test itself builds. For those, TgaFields holds the header
// values, defaulting to a 1 x 1 uncompressed 24-bit picture, TgaHeaderBytes lays them out, and
// DecodeBytes runs Open and then Decode. Pixels are compared as packed RGB strings with the top
// row first, whereas TGA stores blue first, so expected triples look reversed against the file
// bytes.
struct TgaFields {
    int mapType = 0, type = 2, mapFirst = 0, mapLength = 0, mapBits = 0;
    int width = 1, height = 1, bits = 24, descriptor = 0;
};

// Builds the 18-byte header with 16-bit fields low byte first, so a width of 300 becomes 0x2C,
// 0x01. The ID length is 0, which means a colour map or the pixels follow directly, and the four
// origin bytes stay 0.
std::string TgaHeaderBytes(const TgaFields& f) {
    return Bytes({0, f.mapType, f.type, f.mapFirst & 0xFF, f.mapFirst >> 8, f.mapLength & 0xFF, f.mapLength >> 8,
                  f.mapBits, 0, 0, 0, 0, f.width & 0xFF, f.width >> 8, f.height & 0xFF, f.height >> 8, f.bits,
                  f.descriptor});
}

// Decodes from memory and hands back whatever DIB came out. The result pointer is optional: tests
// of good files leave it out, and the refusal tests use it to tell one kind of failure from
// another.
img::PackedDib DecodeBytes(const std::string& bytes, img::DecodeResult* result = nullptr) {
    img::TgaReader reader;
    img::PackedDib dib;
    // The span only views the caller's string, which outlives the reader because both are used
    // within this call.
    const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    img::DecodeResult r = reader.Open(span);
    // Decode runs only after Open accepts the header, so a refusal by Open leaves dib null and its
    // own result in r.
    if (r == img::DecodeResult::Ok) r = reader.Decode(dib);
    if (result) *result = r;
    return dib;
}

// Expands each level to an equal RGB triple: Grey({3, 2}) gives the bytes 3, 3, 3, 2, 2, 2.
std::string Grey(std::initializer_list<int> levels) {
    std::string s;
    for (int v : levels) s.append(3, char(v));
    return s;
}

class TgaFilesTest : public ::testing::Test {
protected:
    ScratchDir dir;
    // Built from dir, so it has to stay declared after it: members are initialised in declaration
    // order.
    std::filesystem::path source = dir / "source.ppm";
    void SetUp() override {
        if (!HaveTool("/usr/bin/convert") || !HaveTool("/usr/bin/pamtotga") || !HaveTool("/usr/bin/tgatoppm"))
            ORV_SKIP_MISSING() << "needs ImageMagick and netpbm";
        // At 37 pixels wide a 24-bit row takes 111 bytes, which a DIB pads to 112, so a mix-up
        // between packed and padded rows shows in the comparison.
        WriteTestPpm(source, 37, 23);
    }
    // Checks the depth as well as the pixels, since a grey picture widened to 24 bits would give
    // the same RGB. The ASSERT leaves only this helper; the calling loop goes on to its next row.
    void ExpectAsTgatoppm(const std::filesystem::path& tga, int bits) {
        const img::PackedDib dib = img::TgaReader().Read(tga);
        ASSERT_FALSE(dib.IsNull());
        EXPECT_EQ(img::GetDibBitCount(dib.Data()), bits);
        EXPECT_TRUE(SameRgb(DibRgb(dib), NetpbmRgb("/usr/bin/tgatoppm", tga)));
    }
};

TEST_F(TgaFilesTest, ImageMagickFilesReadAsTgatoppmReadsThem) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
        // The depth of our DIB, not of the file: the alpha row expects 24 because the fourth byte
        // is dropped.
        int bits;
    };
    const Row rows[] = {
        {"type 2, bottom-left", {"-compress", "None"}, 24},
        {"type 2, top-left", {"-compress", "None", "-orient", "TopLeft"}, 24},
        {"type 10 run-length", {"-compress", "RLE"}, 24},
        {"type 10 top-left", {"-compress", "RLE", "-orient", "TopLeft"}, 24},
        {"type 3 grey", {"-colorspace", "Gray", "-type", "Grayscale"}, 8},
        {"type 1 colour-mapped", {"+dither", "-colors", "50", "-type", "Palette"}, 8},
        {"32 bits, alpha dropped", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "+channel"}, 24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto tga = dir / "magick.tga";
        // The order matters to ImageMagick: the input comes first, then the operations on it, then
        // the output, where the TGA: prefix fixes the format.
        std::vector<std::string> args{source.string()};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back("TGA:" + tga.string());
        // Every row writes the same path, so a failed conversion has to stop the test; otherwise
        // the previous row's file would be compared again and pass.
        ASSERT_TRUE(Magick(args));
        ExpectAsTgatoppm(tga, row.bits);
    }
}

TEST_F(TgaFilesTest, PamtotgaFilesReadAsTgatoppmReadsThem) {
    // pamtotga can make a colour map only for 256 colours or fewer, so the picture is cut to 40
    // undithered colours, and -mono needs grey input, hence the separate PGM.
    const auto reduced = dir / "reduced.ppm", grey = dir / "grey.pgm";
    ASSERT_TRUE(Magick({source.string(), "+dither", "-colors", "40", reduced.string()}));
    ASSERT_TRUE(Magick({source.string(), "-colorspace", "Gray", "pgm:" + grey.string()}));
    struct Row {
        const char* name;
        std::vector<std::string> options;
        bool greyInput;
        int bits;
    };
    const Row rows[] = {
        {"colour map, run-length", {"-cmap"}, false, 8},  {"colour map, raw", {"-cmap", "-norle"}, false, 8},
        {"15-bit colour map", {"-cmap16"}, false, 8},     {"15-bit colour map, raw", {"-cmap16", "-norle"}, false, 8},
        {"grey, run-length", {"-mono"}, true, 8},         {"grey, raw", {"-mono", "-norle"}, true, 8},
        {"true colour, run-length", {"-rgb"}, false, 24}, {"true colour, raw", {"-rgb", "-norle"}, false, 24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto tga = dir / "netpbm.tga";
        // No output name is passed because pamtotga writes to standard output; RunTo gets the
        // destination path instead.
        std::vector<std::string> argv{"/usr/bin/pamtotga", "-quiet"};
        argv.insert(argv.end(), row.options.begin(), row.options.end());
        argv.push_back((row.greyInput ? grey : reduced).string());
        ASSERT_TRUE(RunTo(argv, tga));
        ExpectAsTgatoppm(tga, row.bits);
    }
}

// Our files at every depth read the same in tgatoppm, ImageMagick and our reader; palette
// pictures go out as 8-bit colour-mapped files with a map of 2^bits entries.
TEST_F(TgaFilesTest, WrittenFilesReadTheSameInBothTools) {
    // A width of 21 fills whole bytes at neither 1 nor 4 bits, so the unused bits at the end of a
    // row are covered too.
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        const img::PackedDib dib = MakeTestDib(bits, 21, 9, 5);
        const auto tga = dir / "ours.tga";
        ASSERT_EQ(img::WriteTgaFile(tga, dib), 0);
        const std::string file = ReadFile(tga);
        // Byte 16 of the header is the pixel depth: palette pictures become 8-bit, and 16- and
        // 32-bit ones go out as 24.
        EXPECT_EQ(int(uint8_t(file[16])), bits <= 8 ? 8 : 24);
        // Bytes 5 and 6 hold the map length, low byte first. Both are needed at 8 bits, where 256
        // is stored as 0x00, 0x01.
        if (bits <= 8) EXPECT_EQ(uint8_t(file[5]) | uint8_t(file[6]) << 8, 1 << bits);
        // Our reader's pixels are the reference for both tools. Comparing them with the source DIB
        // as well keeps a writer and reader that share the same mistake from passing.
        const std::string expected = DibRgb(img::TgaReader().Read(tga));
        // 16-bit pictures widen through the library's depth conversion, which rounds its own way.
        if (bits != 16) {
            EXPECT_TRUE(SameRgb(expected, DibRgb(dib)));
        }
        EXPECT_TRUE(SameRgb(NetpbmRgb("/usr/bin/tgatoppm", tga), expected));
        EXPECT_TRUE(SameRgb(DecodeRgb(tga), expected));
    }
}

TEST_F(TgaFilesTest, DispatchersUseCodes207And6) {
    const auto tga = dir / "dispatch.tga";
    ASSERT_TRUE(RunTo({"/usr/bin/pamtotga", "-quiet", "-rgb", source.string()}, tga));
    // The saved copy gets its own name, so the file made by pamtotga stays intact for comparison.
    ExpectDispatchers(tga, img::kTypeTga, dir / "saved.tga", img::kSaveTga, "/usr/bin/tgatoppm");
}

// Layouts the tools read differently or not at all, as generated files of known values; the
// mended rows are marked.
TEST(TgaLayouts, KnownValues) {
    struct Row {
        const char* name;
        // The whole file: header, colour map if there is one, then pixel data. It is spelled out
        // byte by byte so the expected result can be worked out by hand.
        std::string file;
        // The decoded picture as RGB triples, top row first and left to right, whatever order the
        // file stores them in.
        std::string rgb;
    };
    // Some rows traced: 0x7C00 has only the top five colour bits set, giving pure red. In the
    // right-to-left 1-bit row, 0x80 holds 1, 0, 0, mirrored to 0, 0, 255. The 4-bit bytes 0x0F,
    // 0x80 hold 0, 15 and 8, and scaling by 17 gives 0, 255, 136. In the run-length row, 0x00
    // starts one literal pixel and 0x84 a run of five, which finishes row one and fills row two.
    // Descriptor bit 0x10 means right to left and 0x20 top row first.
    const Row rows[] = {
        {"16-bit pixels: 0x7FFF white, 0x8000 black, blue in the low bits",
         TgaHeaderBytes({.width = 3, .bits = 16}) + Bytes({0xFF, 0x7F, 0x00, 0x80, 0x1F, 0x00}),
         Bytes({255, 255, 255, 0, 0, 0, 0, 0, 255})},
        {"15-bit pixels read as 16", TgaHeaderBytes({.width = 1, .bits = 15}) + Bytes({0x00, 0x7C}),
         Bytes({255, 0, 0})},
        {"32 bits: the alpha byte dropped", TgaHeaderBytes({.bits = 32}) + Bytes({1, 2, 3, 4}), Bytes({3, 2, 1})},
        {"mended: right-to-left rows are mirrored",
         TgaHeaderBytes({.width = 3, .descriptor = 0x10}) + Bytes({1, 1, 1, 2, 2, 2, 3, 3, 3}), Grey({3, 2, 1})},
        {"mended: right-to-left at 1 bit",
         TgaHeaderBytes({.type = 3, .width = 3, .bits = 1, .descriptor = 0x10}) + Bytes({0x80}), Grey({0, 0, 255})},
        {"mended: grey with alpha keeps the grey",
         TgaHeaderBytes({.type = 3, .width = 2, .bits = 16}) + Bytes({10, 0, 200, 255}), Grey({10, 200})},
        {"mended: 1-bit grey spreads over 0-255", TgaHeaderBytes({.type = 3, .width = 3, .bits = 1}) + Bytes({0xA0}),
         Grey({255, 0, 255})},
        {"mended: 4-bit grey spreads over 0-255",
         TgaHeaderBytes({.type = 3, .width = 3, .bits = 4}) + Bytes({0x0F, 0x80}), Grey({0, 255, 136})},
        {"mended: 15-bit colour map read as 16",
         TgaHeaderBytes({.mapType = 1, .type = 1, .mapLength = 2, .mapBits = 15, .width = 2, .bits = 8}) +
             Bytes({0x1F, 0x00, 0xE0, 0x03, 1, 0}),
         Bytes({0, 255, 0, 0, 0, 255})},
        {"mended: 32-bit colour map, alpha dropped",
         TgaHeaderBytes({.mapType = 1, .type = 1, .mapLength = 1, .mapBits = 32, .bits = 8}) + Bytes({7, 8, 9, 0, 0}),
         Bytes({9, 8, 7})},
        {"mended: a 1-bit picture with a 256-entry map uses two entries",
         TgaHeaderBytes({.mapType = 1, .type = 1, .mapLength = 256, .mapBits = 24, .width = 2, .bits = 1}) +
             Bytes({1, 2, 3, 4, 5, 6}) + std::string(254 * 3, '\x77') + Bytes({0x40}),
         Bytes({3, 2, 1, 6, 5, 4})},
        {"a grey picture ignores its colour map",
         TgaHeaderBytes({.mapType = 1, .type = 3, .mapLength = 2, .mapBits = 24, .bits = 8}) +
             Bytes({1, 2, 3, 4, 5, 6, 9}),
         Grey({9})},
        {"a run packet carries on into the next row",
         TgaHeaderBytes({.type = 11, .width = 3, .height = 2, .bits = 8, .descriptor = 0x20}) +
             Bytes({0x00, 1, 0x84, 5}),
         Grey({1, 5, 5, 5, 5, 5})},
        {"bottom-left rows: the first row read is the bottom one",
         TgaHeaderBytes({.type = 3, .width = 1, .height = 2, .bits = 8}) + Bytes({1, 2}), Grey({2, 1})},
        {"top-left rows: the first row read is the top one",
         TgaHeaderBytes({.type = 3, .width = 1, .height = 2, .bits = 8, .descriptor = 0x20}) + Bytes({2, 1}),
         Grey({2, 1})},
        {"missing bytes read as 0xFF", TgaHeaderBytes({.type = 3, .width = 2, .height = 3, .bits = 8}) + Bytes({4}),
         Grey({255, 255, 255, 255, 4, 255})},
        {"run-length packets past the end read as 0xFF",
         TgaHeaderBytes({.type = 10, .width = 2, .height = 2, .descriptor = 0x20}) + Bytes({0x81, 1, 2, 3}),
         Bytes({3, 2, 1, 3, 2, 1, 255, 255, 255, 255, 255, 255})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One string comparison covers size of output, channel order and row order together;
        // padding bytes never enter it.
        EXPECT_TRUE(SameRgb(DibRgb(DecodeBytes(row.file)), row.rgb));
    }
}

TEST(TgaLayouts, RefusedHeaders) {
    struct Row {
        const char* name;
        std::string file;
        // The kind of refusal is part of the check: Unsupported for a layout the reader does not
        // take, Damaged for a header that contradicts itself, TooLarge for an excessive size.
        img::DecodeResult result;
    };
    // 771 bytes, enough for all 257 three-byte entries, so that row is refused for its map length
    // and not for missing data.
    const std::string map = std::string(3 * 257, '\0');
    // Rows mostly change one header field from an acceptable picture, so the refusal can be pinned
    // on it. The 65535 x 65535 row claims about 12.9 GB of 24-bit pixels with no data behind the
    // header, and has to be refused by size alone.
    const Row rows[] = {
        {"map length 257",
         TgaHeaderBytes({.mapType = 1, .type = 1, .mapLength = 257, .mapBits = 24, .bits = 8}) + map + "\1",
         img::DecodeResult::Unsupported},
        {"first map entry 1",
         TgaHeaderBytes({.mapType = 1, .type = 1, .mapFirst = 1, .mapLength = 2, .mapBits = 24, .bits = 8}) + map,
         img::DecodeResult::Unsupported},
        {"map entry size 8", TgaHeaderBytes({.mapType = 1, .type = 1, .mapLength = 2, .mapBits = 8, .bits = 8}) + map,
         img::DecodeResult::Unsupported},
        {"colour-mapped without entries", TgaHeaderBytes({.mapType = 1, .type = 1, .mapBits = 24, .bits = 8}) + "\1",
         img::DecodeResult::Damaged},
        {"colour-mapped without a map", TgaHeaderBytes({.type = 1, .bits = 8}) + "\1", img::DecodeResult::Unsupported},
        {"map type 2", TgaHeaderBytes({.mapType = 2}) + "abc", img::DecodeResult::Unsupported},
        {"depth 13", TgaHeaderBytes({.bits = 13}) + "ab", img::DecodeResult::Unsupported},
        {"depth 33", TgaHeaderBytes({.bits = 33}) + "abcde", img::DecodeResult::Unsupported},
        {"depth 8 true colour", TgaHeaderBytes({.bits = 8}) + "a", img::DecodeResult::Unsupported},
        {"image type 0", TgaHeaderBytes({.type = 0}) + "abc", img::DecodeResult::Unsupported},
        {"image type 4", TgaHeaderBytes({.type = 4}) + "abc", img::DecodeResult::Unsupported},
        {"descriptor bits 6-7 set", TgaHeaderBytes({.descriptor = 0x40}) + "abc", img::DecodeResult::Unsupported},
        {"width 0", TgaHeaderBytes({.width = 0}), img::DecodeResult::Damaged},
        {"65535 x 65535 in 18 bytes", TgaHeaderBytes({.width = 65535, .height = 65535}), img::DecodeResult::TooLarge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts as Ok, a value no row expects, so a result that was not passed back would fail
        // the comparison below.
        img::DecodeResult result = img::DecodeResult::Ok;
        EXPECT_TRUE(DecodeBytes(row.file, &result).IsNull());
        EXPECT_EQ(result, row.result);
    }
}

TEST(TgaWriter, PalettePicturesBecome8BitColourMapped) {
    img::PackedDib dib = img::CreateEmptyDib(3, 2, 4);
    uint8_t* p = dib.Data();
    img::StoreU32LE(p + 32, 3);  // a table of 3 entries: the map's other 13 are black
    // The palette starts after the 40-byte info header, four bytes an entry. Setting blue, green
    // and red alike gives greys of 50, 100 and 150.
    for (int i = 0; i < 3; ++i) p[40 + 4 * i] = p[41 + 4 * i] = p[42 + 4 * i] = uint8_t(50 * (i + 1));
    // Two pixels in different rows and columns, with different indices, so swapped axes or flipped
    // rows would show in the pixel bytes checked below.
    img::SetDibPixelValue(1, 0, 2, p);
    img::SetDibPixelValue(2, 1, 1, p);
    const std::string file = img::EncodeTga(dib);
    // 18 header bytes, 16 map entries of 3 bytes and one byte for each of the 6 pixels: 72 in all,
    // with no row padding and no footer.
    ASSERT_EQ(file.size(), 18u + 16 * 3 + 6);
    EXPECT_EQ(file.substr(0, 18), TgaHeaderBytes({.mapType = 1,
                                                  .type = 1,
                                                  .mapLength = 16,
                                                  .mapBits = 24,
                                                  .width = 3,
                                                  .height = 2,
                                                  .bits = 8,
                                                  .descriptor = 0x20}));
    // The three used entries take 9 bytes, so the 13 unused ones fill the next 39.
    EXPECT_EQ(file.substr(18 + 9, 39), std::string(39, '\0'));
    // Rows go out top first, as descriptor 0x20 says: index 2 is second in the first row, index 1
    // last in the second.
    EXPECT_EQ(file.substr(18 + 48), Bytes({0, 2, 0, 0, 0, 1}));
    EXPECT_TRUE(SameRgb(DibRgb(DecodeBytes(file)), DibRgb(dib)));
}

TEST(TgaProbe, AnswersForFilesTheReaderTakes) {
    ScratchDir dir;
    struct Row {
        const char* name;
        std::string bytes;
        bool ok;
    };
    // Only a header, with no pixel bytes after it: the probe has to answer from those 18 bytes
    // alone.
    const std::string good = TgaHeaderBytes({.width = 300, .height = 200});
    const Row rows[] = {
        {"good", good, true},
        {"foreign", "\x89PNG\r\n\x1A\n" + std::string(200, 'x'), false},
        {"truncated", good.substr(0, 12), false},
        {"refused depth", TgaHeaderBytes({.bits = 13}), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(dir / "probe.tga", row.bytes);
        int w = 0, h = 0;
        EXPECT_EQ(img::GetTgaImageSize(dir / "probe.tga", &w, &h), row.ok);
        // The sizes are checked only on success; what a refused probe leaves in them is not part
        // of the test.
        if (row.ok) {
            EXPECT_EQ(w, 300);
            EXPECT_EQ(h, 200);
        }
    }
    EXPECT_FALSE(img::GetTgaImageSize(dir / "missing.tga", nullptr, nullptr));
}

// An empty file maps to no bytes at all: every way in by path refuses it without reading
// through the null pointer (the sanitizer build stops on such a read).
TEST(TgaReader, EmptyFileByPathIsRefused) {
    ScratchDir dir;
    WriteFile(dir / "empty.tga", "");
    EXPECT_TRUE(img::TgaReader().Read(dir / "empty.tga").IsNull());
    img::CDibImage image;
    // Goes through the image class with the type given, a second route to the same empty file, and
    // the reason for failing must be recorded as well.
    EXPECT_FALSE(image.LoadFile(dir / "empty.tga", img::kTypeTga, false));
    EXPECT_NE(image.lastLoadResult, img::DecodeResult::Ok);
}

TEST(TgaReader, StopsWhenTheFlagDrops) {
    ScratchDir dir;
    WriteFile(dir / "a.tga", TgaHeaderBytes({.width = 4, .height = 50}) + std::string(4 * 50 * 3, '\x22'));
    std::atomic<bool> keepGoing{true};
    // The first read proves the 4 x 50 file is good while the flag is up, so the null result below
    // can come only from the flag.
    EXPECT_FALSE(img::TgaReader().Read(dir / "a.tga", &keepGoing).IsNull());
    keepGoing = false;
    EXPECT_TRUE(img::TgaReader().Read(dir / "a.tga", &keepGoing).IsNull());
}

}  // namespace
}  // namespace orv::test
