// Layered picture files ("8BPS"): files written by ImageMagick read as ImageMagick reads their
// composite, byte-built files for the modes it does not write and for the header, section and
// composite rules, and hostile sizes refused before anything is allocated.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/formats/PsdFile.h"
#include "imaging/formats/PsdRows.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/imaging/codecs/RasterTestSupport.h"
#include "tests/support/TestSupport.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace orv::test {
namespace {

using img::DecodeResult;

std::string U16(unsigned v) { return {char(v >> 8), char(v)}; }
std::string U32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

struct PsdFields {
    std::string signature = "8BPS";
    unsigned version = 1;
    int reserved = 0;  // the last reserved byte
    unsigned channels = 3;
    uint32_t rows = 1, columns = 2;
    unsigned depth = 8;
    unsigned mode = 3;
    std::string colorData;
    std::string resources;  // the blocks of the resource section
    std::string layers;     // the layer section's bytes
    unsigned compression = 0;
    std::string image;  // after the compression code
};

std::string PsdBytes(const PsdFields& f) {
    std::string b = f.signature + U16(f.version) + std::string(5, '\0') + char(f.reserved);
    b += U16(f.channels) + U32(f.rows) + U32(f.columns) + U16(f.depth) + U16(f.mode);
    b += U32(uint32_t(f.colorData.size())) + f.colorData;
    b += U32(uint32_t(f.resources.size())) + f.resources;
    b += U32(uint32_t(f.layers.size())) + f.layers;
    return b + U16(f.compression) + f.image;
}

// One resource block with an empty name.
std::string Resource(unsigned id, const std::string& data, const std::string& signature = "8BIM") {
    std::string b = signature + U16(id) + std::string(2, '\0') + U32(uint32_t(data.size())) + data;
    if (data.size() & 1) b += '\0';
    return b;
}

struct Decoded {
    DecodeResult result;
    int code;
    img::PackedDib dib;
};

Decoded DecodePsd(const std::string& bytes) {
    img::PsdReader reader;
    Decoded d;
    const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    d.result = reader.Open(span);
    if (d.result == DecodeResult::Ok) d.result = reader.Decode(d.dib);
    d.code = reader.Code();
    return d;
}

std::string Rgb(std::initializer_list<int> values) { return Bytes(values); }

// ImageMagick's reading of the composite, alpha off, as RGB from the top row.
std::string MagickRgb(const std::filesystem::path& file) {
    auto out = Run({"/usr/bin/convert", file.string() + "[0]", "-alpha", "off", "-depth", "16", "ppm:-"});
    if (!out) return {};
    auto pam = ParsePam(*out);
    return pam ? std::string(pam->samples.begin(), pam->samples.end()) : std::string();
}

// Equal within `tolerance` per sample.
::testing::AssertionResult NearRgb(const std::string& actual, const std::string& expected, int tolerance) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "lengths " << actual.size() << " and " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::abs(int(uint8_t(actual[i])) - int(uint8_t(expected[i]))) > tolerance)
            return ::testing::AssertionFailure()
                   << "sample " << i << " (pixel " << i / 3 << "): " << int(uint8_t(actual[i])) << " against "
                   << int(uint8_t(expected[i]));
    return ::testing::AssertionSuccess();
}

class PsdFilesTest : public ::testing::Test {
protected:
    ScratchDir dir;
    std::filesystem::path source = dir / "source.ppm";
    void SetUp() override {
        if (!HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "needs ImageMagick";
        WriteTestPpm(source, 37, 23);
    }
};

// Every mode, depth and compression ImageMagick writes, through the load dispatcher, against
// ImageMagick's own reading of the composite. CMYK goes through different arithmetic in the
// two readers and may differ by one step. (Alpha is opaque: ImageMagick takes a composite with
// alpha as matted with white and takes the white out again.)
TEST_F(PsdFilesTest, ImageMagickFilesReadAsImageMagickReadsTheirComposite) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
        int tolerance;
    };
    const Row rows[] = {
        {"rgb-raw", {"-compress", "none"}, 0},
        {"rgb-rle", {"-compress", "RLE"}, 0},
        {"rgb-alpha-raw", {"-alpha", "opaque", "-compress", "none"}, 0},
        {"rgb-alpha-rle", {"-alpha", "opaque", "-compress", "RLE"}, 0},
        {"rgb16-raw", {"-depth", "16", "-compress", "none"}, 0},
        {"rgb16-rle", {"-depth", "16", "-compress", "RLE"}, 0},
        {"grey-raw", {"-colorspace", "Gray", "-compress", "none"}, 0},
        {"grey16-rle", {"-colorspace", "Gray", "-depth", "16", "-compress", "RLE"}, 0},
        {"cmyk-raw", {"-colorspace", "CMYK", "-compress", "none"}, 1},
        {"cmyk16-rle", {"-colorspace", "CMYK", "-depth", "16", "-compress", "RLE"}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto file = dir / (std::string(row.name) + ".psd");
        std::vector<std::string> args{source.string()};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back(file.string());
        ASSERT_TRUE(Magick(args));
        img::CDibImage image;
        ASSERT_TRUE(image.LoadFile(file, img::kTypePsd, false));
        EXPECT_EQ(image.bitCount, 24);
        const std::string expected = MagickRgb(file);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(NearRgb(ImageRgb(image), expected, row.tolerance));
        int w = 0, h = 0;
        EXPECT_TRUE(img::GetPsdImageSize(file, &w, &h));
        EXPECT_EQ(w, 37);
        EXPECT_EQ(h, 23);
    }
}

// ImageMagick writes indexed files but does not read them back: the picture read must be the
// colour-reduced picture it was written from.
TEST_F(PsdFilesTest, ImageMagickIndexedFilesReadAsTheirSource) {
    const auto reduced = dir / "reduced.ppm";
    ASSERT_TRUE(Magick({source.string(), "+dither", "-colors", "40", reduced.string()}));
    const auto pam = ParsePam(ReadFile(reduced));
    ASSERT_TRUE(pam);
    const std::string expected(pam->samples.begin(), pam->samples.end());
    for (const char* compression : {"none", "RLE"}) {
        SCOPED_TRACE(compression);
        const auto file = dir / (std::string(compression) + ".psd");
        ASSERT_TRUE(Magick({reduced.string(), "-type", "Palette", "-compress", compression, file.string()}));
        img::CDibImage image;
        ASSERT_TRUE(image.LoadFile(file, img::kTypePsd, false));
        EXPECT_TRUE(SameRgb(ImageRgb(image), expected));
    }
}

// Modes ImageMagick reads but does not write, built byte by byte and read by both: Lab (its
// conversion differs from ours by a few steps), duotone as grey, multichannel of three inks.
TEST_F(PsdFilesTest, ByteBuiltModesReadAsImageMagickReadsThem) {
    struct Row {
        const char* name;
        PsdFields fields;
        int tolerance;
    };
    const Row rows[] = {
        {"lab",
         {.channels = 3,
          .columns = 4,
          .mode = 9,
          .image = Bytes({255, 128, 0, 200, 128, 128, 200, 60, 128, 128, 128, 40})},
         4},
        {"duotone", {.channels = 1, .columns = 4, .mode = 8, .image = Bytes({0, 90, 180, 255})}, 0},
        {"multichannel-3", {.channels = 3, .columns = 2, .mode = 7, .image = Bytes({255, 0, 0, 128, 255, 30})}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto file = dir / (std::string(row.name) + ".psd");
        WriteFile(file, PsdBytes(row.fields));
        const Decoded d = DecodePsd(PsdBytes(row.fields));
        ASSERT_EQ(d.result, DecodeResult::Ok);
        const std::string expected = MagickRgb(file);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(NearRgb(DibRgb(d.dib), expected, row.tolerance));
    }
}

// The colour rules at their ends, the resource rules and the header checks, on byte-built files.
// Rows marked "mended" give a picture (or a refusal) where a plain reading of the layout gave a
// white picture, a wrong value or a crash.
TEST(PsdReaderTest, ByteBuiltFilesFollowTheLayoutRules) {
    std::string palette(768, '\0');
    for (int i = 0; i < 256; ++i) palette[i] = char(i), palette[256 + i] = char(255 - i), palette[512 + i] = char(7);
    const std::string res300 =
        Resource(1005, U16(300) + U16(0) + U16(1) + U16(1) + U16(300) + U16(0) + U16(1) + U16(1));
    struct Row {
        const char* name;
        PsdFields fields;
        DecodeResult result;
        std::string rgb;      // top row first; empty: not checked
        int32_t xppm = 3780;  // the DIB's horizontal resolution
    };
    const Row rows[] = {
        {"rgb", {.image = Bytes({10, 20, 30, 40, 50, 60})}, DecodeResult::Ok, Rgb({10, 30, 50, 20, 40, 60})},
        {"rgb with alpha ignores the fourth channel",
         {.channels = 4, .image = Bytes({10, 20, 30, 40, 50, 60, 0, 0})},
         DecodeResult::Ok,
         Rgb({10, 30, 50, 20, 40, 60})},
        {"rgb 16 bits keeps the high bytes",
         {.depth = 16, .image = Bytes({1, 255, 2, 0, 3, 1, 4, 2, 5, 3, 6, 4})},
         DecodeResult::Ok,
         Rgb({1, 3, 5, 2, 4, 6})},
        {"grey 16 bits shifted by 8",
         {.channels = 1, .depth = 16, .mode = 1, .image = Bytes({0x80, 0xFF, 0x12, 0x34})},
         DecodeResult::Ok,
         Rgb({0x80, 0x80, 0x80, 0x12, 0x12, 0x12})},
        {"duotone draws its first channel as grey",
         {.channels = 1, .mode = 8, .colorData = std::string(10, 'x'), .image = Bytes({5, 250})},
         DecodeResult::Ok,
         Rgb({5, 5, 5, 250, 250, 250})},
        {"mended: cmyk paper white is 255, full ink 0",
         {.channels = 4, .mode = 4, .image = Bytes({255, 0, 255, 0, 255, 0, 255, 0})},
         DecodeResult::Ok,
         Rgb({255, 255, 255, 0, 0, 0})},
        {"cmyk 16 bits",
         {.channels = 4,
          .depth = 16,
          .mode = 4,
          .image = Bytes({255, 255, 128, 0, 255, 255, 128, 0, 255, 255, 128, 0, 255, 255, 255, 255})},
         DecodeResult::Ok,
         Rgb({255, 255, 255, 128, 128, 128})},
        {"multichannel of one channel is grey",
         {.channels = 1, .mode = 7, .image = Bytes({0, 180})},
         DecodeResult::Ok,
         Rgb({0, 0, 0, 180, 180, 180})},
        {"multichannel of two channels draws the first as grey",
         {.channels = 2, .mode = 7, .image = Bytes({10, 240, 99, 99})},
         DecodeResult::Ok,
         Rgb({10, 10, 10, 240, 240, 240})},
        {"multichannel of three inks has no black",
         {.channels = 3, .columns = 1, .mode = 7, .image = Bytes({255, 0, 255})},
         DecodeResult::Ok,
         Rgb({255, 0, 255})},
        {"mended: lab 255 128 128 is L 100, white",
         {.channels = 3, .columns = 1, .mode = 9, .image = Bytes({255, 128, 128})},
         DecodeResult::Ok,
         Rgb({255, 255, 255})},
        {"lab 0 is black",
         {.channels = 3, .columns = 1, .mode = 9, .image = Bytes({0, 128, 128})},
         DecodeResult::Ok,
         Rgb({0, 0, 0})},
        {"mended: indexed without resource 1046 uses the table",
         {.channels = 1, .mode = 2, .colorData = palette, .image = Bytes({3, 200})},
         DecodeResult::Ok,
         Rgb({3, 252, 7, 200, 55, 7})},
        {"resource 1046 bounds the colours; others read the first entry",
         {.channels = 1,
          .mode = 2,
          .colorData = palette,
          .resources = Resource(1046, U16(100)),
          .image = Bytes({3, 200})},
         DecodeResult::Ok,
         Rgb({3, 252, 7, 0, 255, 7})},
        {"resolution 300 per inch", {.resources = res300, .image = std::string(6, '\0')}, DecodeResult::Ok, {}, 11811},
        {"mended: a block of another signature does not lose the place",
         {.resources = Resource(1000, "abc", "MeSa") + res300, .image = std::string(6, '\0')},
         DecodeResult::Ok,
         {},
         11811},
        {"mended: a block running past the section ends the scan only",
         {.resources = res300 + std::string("8BIM\x03\xED\0\0\0\0\x7F\0", 12), .image = std::string(6, '\0')},
         DecodeResult::Ok,
         {},
         11811},
        {"the layer section is read past",
         {.layers = std::string(33, 'L'), .image = Bytes({1, 2, 3, 4, 5, 6})},
         DecodeResult::Ok,
         Rgb({1, 3, 5, 2, 4, 6})},
        {"packbits runs cross rows and channel ends are cut",
         {.rows = 2,
          .columns = 2,
          .compression = 1,
          .image = std::string(12, '\0') + Bytes({253, 9, 1, 8, 8, 254, 7, 253, 5})},
         DecodeResult::Ok,
         Rgb({9, 8, 5, 9, 8, 5, 9, 7, 5, 9, 7, 5})},
        {"packbits with true row counts, runs crossing rows",
         {.rows = 2,
          .columns = 2,
          .compression = 1,
          .image = U16(2) + U16(0) + U16(5) + U16(0) + U16(2) + U16(0) + Bytes({253, 9, 1, 8, 8, 254, 7, 253, 5})},
         DecodeResult::Ok,
         Rgb({9, 8, 5, 9, 8, 5, 9, 7, 5, 9, 7, 5})},
        {"packbits with row counts that do not match the data",
         {.rows = 2,
          .columns = 2,
          .compression = 1,
          .image = U16(3) + U16(0) + U16(1) + U16(0) + U16(2) + U16(0) + Bytes({253, 9, 1, 8, 8, 254, 7, 253, 5})},
         DecodeResult::Ok,
         Rgb({9, 8, 5, 9, 8, 5, 9, 7, 5, 9, 7, 5})},
        {"version 2", {.version = 2}, DecodeResult::Unsupported},
        {"a reserved byte set", {.reserved = 1}, DecodeResult::Unsupported},
        {"another signature", {.signature = "8BPX"}, DecodeResult::Unsupported},
        {"zip", {.compression = 2, .image = "zz"}, DecodeResult::Unsupported},
        {"zip with prediction", {.compression = 3, .image = "zz"}, DecodeResult::Unsupported},
        {"compression 7", {.compression = 7, .image = "zz"}, DecodeResult::Unsupported},
        {"bitmap mode", {.channels = 1, .depth = 1, .mode = 0, .image = "zz"}, DecodeResult::Unsupported},
        {"depth 32", {.depth = 32, .image = std::string(24, '\0')}, DecodeResult::Unsupported},
        {"mended: mode 5 is not a white picture",
         {.mode = 5, .image = std::string(6, '\0')},
         DecodeResult::Unsupported},
        {"mended: mode 6", {.mode = 6, .image = std::string(6, '\0')}, DecodeResult::Unsupported},
        {"mended: rgb with one channel", {.channels = 1, .image = std::string(2, '\0')}, DecodeResult::Damaged},
        {"mended: cmyk with three channels",
         {.channels = 3, .mode = 4, .image = std::string(6, '\0')},
         DecodeResult::Damaged},
        {"mended: indexed without a 768-byte table",
         {.channels = 1, .mode = 2, .colorData = "abc", .image = "zz"},
         DecodeResult::Damaged},
        {"no channels", {.channels = 0}, DecodeResult::Damaged},
        {"zero width", {.columns = 0}, DecodeResult::Damaged},
        {"mended: a raw composite cut short", {.image = std::string(5, '\0')}, DecodeResult::Truncated},
        {"mended: ending before the compression code", {}, DecodeResult::Truncated},
        {"packbits ending inside the row counts",
         {.rows = 2, .compression = 1, .image = std::string(9, '\0')},
         DecodeResult::Truncated},
        {"packbits ending inside a plane",
         {.rows = 2, .columns = 2, .compression = 1, .image = std::string(12, '\0') + Bytes({253, 9, 254, 8, 1})},
         DecodeResult::Truncated},
        {"30000 x 30000 x 56 channels in a small file",
         {.channels = 56, .rows = 30000, .columns = 30000, .image = "x"},
         DecodeResult::TooLarge},
        {"16384 square in a small file",
         {.rows = 16384, .columns = 16384, .compression = 1, .image = "x"},
         DecodeResult::Truncated},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string bytes = PsdBytes(row.fields);
        if (std::string_view(row.name).find("before the compression") != std::string_view::npos)
            bytes.resize(bytes.size() - 2);
        const Decoded d = DecodePsd(bytes);
        ASSERT_EQ(d.result, row.result);
        EXPECT_EQ(d.dib.IsNull(), row.result != DecodeResult::Ok);
        if (d.result != DecodeResult::Ok) {
            EXPECT_NE(d.code, 0);
            continue;
        }
        if (!row.rgb.empty()) EXPECT_TRUE(SameRgb(DibRgb(d.dib), row.rgb));
        img::BitmapInfoHeader h;
        ASSERT_TRUE(img::GetDibInfoHeader(d.dib, h));
        EXPECT_EQ(h.biXPelsPerMeter, row.xppm);
        EXPECT_EQ(h.biYPelsPerMeter, row.xppm);
    }
}

// The section lengths are checked against the file before anything is allocated or skipped:
// a colour-mode length of 4 GB, resources or layers past the end.
TEST(PsdReaderTest, SectionLengthsPastTheFileAreRefused) {
    const std::string head = PsdBytes({}).substr(0, 26);
    struct Row {
        const char* name;
        std::string bytes;
        int code;
    };
    const Row rows[] = {
        {"short header", head.substr(0, 20), img::kPsdBadHeader},
        {"colour-mode length 4 GB", head + U32(0xFFFFFFFF) + "abc", img::kPsdBadColorModeData},
        {"resources past the end", head + U32(0) + U32(100) + "8BIM", img::kPsdBadResources},
        {"layers past the end", head + U32(0) + U32(0) + U32(0x7FFFFFFF) + "xx", img::kPsdBadLayerSection},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Decoded d = DecodePsd(row.bytes);
        EXPECT_EQ(d.result, DecodeResult::Truncated);
        EXPECT_EQ(d.code, row.code);
    }
}

// The probe answers the header's size only for a version-1 header; a file of another kind, a
// short one or a missing one gives false and 0 x 0.
TEST(PsdReaderTest, SizeProbeChecksTheHeader) {
    ScratchDir dir;
    struct Row {
        const char* name;
        std::string bytes;
        bool ok;
        int width, height;
    };
    const Row rows[] = {
        {"good", PsdBytes({.rows = 70000, .columns = 3}), true, 3, 70000},
        {"header only", PsdBytes({.rows = 5, .columns = 9}).substr(0, 22), true, 9, 5},
        {"truncated", PsdBytes({}).substr(0, 21), false, 0, 0},
        {"version 2", PsdBytes({.version = 2}), false, 0, 0},
        {"reserved byte", PsdBytes({.reserved = 9}), false, 0, 0},
        {"a PNG", Bytes({0x89, 'P', 'N', 'G', 13, 10, 26, 10}) + std::string(30, '\1'), false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto file = dir / "probe.psd";
        WriteFile(file, row.bytes);
        int w = -1, h = -1;
        EXPECT_EQ(img::GetPsdImageSize(file, &w, &h), row.ok);
        EXPECT_EQ(w, row.width);
        EXPECT_EQ(h, row.height);
    }
    int w = -1, h = -1;
    EXPECT_FALSE(img::GetPsdImageSize(dir / "missing.psd", &w, &h));
    EXPECT_EQ(w, 0);
}

// PackBits bytes of `n` bytes generated into `out`: literals and runs in turn, of lengths around
// the ends of the decoder's block copies (1, 2, 31-33, 64, 127, 128), with pseudo-random values.
std::string PackedBytes(uint32_t& seed, uint8_t* out, size_t n) {
    static const size_t kLengths[] = {1, 33, 2, 128, 31, 127, 32, 64, 3, 100};
    std::string packed;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    for (size_t x = 0, k = 0; x < n; ++k) {
        const size_t len = std::min(kLengths[k % std::size(kLengths)], n - x);
        if (k % 2 == 1 && len >= 2) {
            const uint8_t v = next();
            packed += char(257 - len), packed += char(v);
            std::memset(out + x, v, len);
        } else {
            packed += char(len - 1);
            for (size_t i = 0; i < len; ++i) packed += char(out[x + i] = next());
        }
        x += len;
    }
    return packed;
}

// Pictures big enough to be decoded on several threads, raw and PackBits, against the pixels
// worked out from the channels here: rows packed one by one (each row decodes on its own), runs
// crossing rows and row counts that do not match the data (the channel's stream must be followed),
// 16-bit samples, grey, an ignored alpha channel, and an odd width whose row padding must come
// out cleared (a reused block holds an earlier picture's bytes there).
TEST(PsdReaderTest, LargeCompositesDecodeAsTheirChannels) {
    enum Layout { kRaw, kRowByRow, kGreenCrossesRows, kCountsAllZero };
    struct Row {
        const char* name;
        unsigned channels, depth, mode;
        Layout layout;
    };
    const Row rows[] = {
        {"raw rgb", 3, 8, 3, kRaw},
        {"raw rgb 16 bits", 3, 16, 3, kRaw},
        {"packbits rgb, rows packed one by one", 3, 8, 3, kRowByRow},
        {"packbits rgb with alpha", 4, 8, 3, kRowByRow},
        {"packbits rgb 16 bits", 3, 16, 3, kRowByRow},
        {"packbits grey", 1, 8, 1, kRowByRow},
        {"packbits grey 16 bits", 1, 16, 1, kRowByRow},
        {"packbits with runs crossing rows in one channel", 3, 8, 3, kGreenCrossesRows},
        {"packbits with row counts that do not match the data", 3, 8, 3, kCountsAllZero},
    };
    constexpr uint32_t kWidth = 1023, kHeight = 1100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t s = row.depth / 8, rowBytes = kWidth * s, plane = rowBytes * kHeight;
        std::vector<uint8_t> planes(plane * row.channels);
        std::string counts, data;
        uint32_t seed = 99;
        for (unsigned c = 0; c < row.channels; ++c) {
            uint8_t* p = planes.data() + plane * c;
            if (row.layout == kRaw) {
                PackedBytes(seed, p, plane);
            } else if (row.layout == kGreenCrossesRows && c == 1) {
                // One stream for the whole plane; the counts add up to its length but say
                // nothing of where rows start.
                const std::string packed = PackedBytes(seed, p, plane);
                for (uint32_t y = 0; y < kHeight; ++y)
                    counts += U16(unsigned(packed.size() / kHeight + (y + 1 == kHeight ? packed.size() % kHeight : 0)));
                data += packed;
            } else {
                for (uint32_t y = 0; y < kHeight; ++y) {
                    const std::string packed = PackedBytes(seed, p + rowBytes * y, rowBytes);
                    counts += U16(row.layout == kCountsAllZero ? 0 : unsigned(packed.size()));
                    data += packed;
                }
            }
        }
        PsdFields f{.channels = row.channels, .rows = kHeight, .columns = kWidth, .depth = row.depth, .mode = row.mode};
        if (row.layout == kRaw) {
            f.image.assign(planes.begin(), planes.end());
        } else {
            f.compression = 1;
            f.image = counts + data;
        }
        // The file in a block of its own size, so that a read past its end is seen.
        const std::string file = PsdBytes(f);
        const std::vector<uint8_t> bytes(file.begin(), file.end());
        img::PsdReader reader;
        ASSERT_EQ(reader.Open(bytes), DecodeResult::Ok);
        img::PackedDib dib;
        ASSERT_EQ(reader.Decode(dib), DecodeResult::Ok);

        // Bottom-up rows of blue, green, red from the first byte of each sample, padding cleared.
        const size_t stride = size_t(img::DibStride(kWidth, 24));
        std::vector<uint8_t> expected(stride * kHeight, 0);
        const unsigned green = row.channels >= 3 ? 1 : 0, blue = row.channels >= 3 ? 2 : 0;
        for (uint32_t y = 0; y < kHeight; ++y) {
            uint8_t* out = expected.data() + stride * (kHeight - 1 - y);
            for (uint32_t x = 0; x < kWidth; ++x) {
                const size_t at = rowBytes * y + x * s;
                out[3 * x] = planes[plane * blue + at];
                out[3 * x + 1] = planes[plane * green + at];
                out[3 * x + 2] = planes[at];
            }
        }
        ASSERT_EQ(dib.Size(), img::kInfoHeaderSize + expected.size());
        const uint8_t* pixels = img::FindDibPixels(dib.Data());
        size_t first = 0;
        while (first < expected.size() && pixels[first] == expected[first]) ++first;
        EXPECT_EQ(first, expected.size())
            << "first difference in stored row " << first / stride << ", byte " << first % stride;
    }
}

// One PackBits row from exactly its own bytes: true only when they fill the row with nothing
// left over. The input and output are blocks of their exact size (the output with the slack it
// is allowed), so a read or write past them is seen.
TEST(PsdRowsTest, RowsDecodeOnlyFromExactlyTheirOwnBytes) {
    struct Row {
        const char* name;
        std::string data;  // the row's bytes, then bytes of the next rows
        size_t count;      // the row's own bytes
        size_t size;       // the row's width
        bool whole;
        std::string row;  // when whole
    };
    const std::string literal40 = char(39) + std::string(40, 'L');
    const Row rows[] = {
        {"a literal and a run", Bytes({2, 1, 2, 3, 254, 9}), 6, 6, true, Bytes({1, 2, 3, 9, 9, 9})},
        {"a long literal ending the data", literal40, 41, 40, true, std::string(40, 'L')},
        {"a short literal ending the data", Bytes({1, 7, 8}), 3, 2, true, Bytes({7, 8})},
        {"a 128-byte run", Bytes({129, 5, 2, 1, 2, 3}), 2, 128, true, std::string(128, '\5')},
        {"no-op bytes between runs", Bytes({128, 0, 4, 128, 255, 6}), 6, 3, true, Bytes({4, 6, 6})},
        {"a run reaching into the next row", Bytes({253, 9, 0, 1}), 2, 3, false, {}},
        {"a literal reaching into the next row", Bytes({3, 1, 2, 3, 4}), 5, 3, false, {}},
        {"bytes left over", Bytes({1, 1, 2, 0, 3}), 5, 2, false, {}},
        {"a no-op byte after the row is full", Bytes({1, 1, 2, 128}), 4, 2, true, Bytes({1, 2})},
        {"the row's bytes end early", Bytes({1, 1, 2, 0, 3}), 3, 3, false, {}},
        {"a literal cut by the row's end", Bytes({2, 1, 2, 3}), 3, 3, false, {}},
        {"a run without its value", Bytes({254}), 1, 3, false, {}},
        {"no bytes", {}, 0, 1, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<uint8_t> data(row.data.begin(), row.data.end());
        std::vector<uint8_t> out(row.size + img::kPsdRowSlack, 0xEE);
        ASSERT_EQ(img::UnpackRowExact(data, 0, row.count, out.data(), row.size), row.whole);
        if (row.whole) EXPECT_EQ(std::string(out.begin(), out.begin() + ptrdiff_t(row.size)), row.row);
    }
}

// Interleaved rows against a plain loop, for widths around the 16-pixel steps, 8- and 16-bit
// samples, rows at every alignment, written through the caches or past them; nothing is written
// past the row.
TEST(PsdRowsTest, InterleavedRowsMatchAPlainLoop) {
    std::vector<uint8_t> channels(3 * 2 * 1000);
    for (size_t i = 0; i < channels.size(); ++i) channels[i] = uint8_t(i * 7 + i / 251);
    const uint8_t* r = channels.data();
    const uint8_t* g = r + 2000;
    const uint8_t* b = g + 2000;
    for (size_t step : {1, 2})
        for (bool stream : {false, true})
            for (size_t n : {0, 1, 15, 16, 17, 33, 47, 48, 49, 100, 1000})
                for (size_t offset = 0; offset < 16; ++offset) {
                    SCOPED_TRACE(testing::Message()
                                 << "step " << step << " stream " << stream << " width " << n << " offset " << offset);
                    alignas(16) uint8_t out[3 * 1000 + 32];
                    std::memset(out, 0xEE, sizeof out);
                    img::InterleaveBgr(r, g, b, step, out + offset, n, stream);
                    std::vector<uint8_t> expected(sizeof out, 0xEE);
                    for (size_t x = 0; x < n; ++x) {
                        expected[offset + 3 * x] = b[x * step];
                        expected[offset + 3 * x + 1] = g[x * step];
                        expected[offset + 3 * x + 2] = r[x * step];
                    }
                    ASSERT_EQ(std::vector<uint8_t>(out, out + sizeof out), expected);
                }
}

// Every row is handed out exactly once and done when the call returns, however many threads are
// asked for, with two calls running at once (the pool's threads shared between them).
TEST(PsdRowsTest, RowBlocksAreEachDoneOnceBeforeTheCallReturns) {
    struct Row {
        uint32_t rows;
        size_t rowBytes;  // sets the block size: 4 rows for 64 KiB rows, 256 for tiny ones
        unsigned threads;
    };
    const Row rows[] = {{0, 100, 4},         {1, 100, 4},   {1000, 64 << 10, 1},
                        {1001, 64 << 10, 4}, {5000, 10, 8}, {77, 1 << 20, 16}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.rows << " rows, " << row.threads << " threads");
        auto share = [&row](std::vector<std::atomic<int>>& seen) {
            img::ForRowBlocks(row.rows, row.rowBytes, row.threads, [&](uint32_t first, uint32_t last) {
                for (uint32_t y = first; y < last; ++y) seen[y].fetch_add(1);
                if (first % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            });
        };
        std::vector<std::atomic<int>> a(row.rows), b(row.rows);
        std::thread other([&] { share(b); });
        share(a);
        std::vector<int> counts;
        for (const auto& n : a) counts.push_back(n.load());
        other.join();
        for (const auto& n : b) counts.push_back(n.load());
        EXPECT_EQ(counts, std::vector<int>(size_t(row.rows) * 2, 1));
    }
}

// Whole files through Load and the dispatcher: a picture, or a failure with its reason.
TEST(PsdReaderTest, LoadGivesCodesAndTheDispatcherTheReason) {
    ScratchDir dir;
    const auto good = dir / "good.psd", cut = dir / "cut.psd", zip = dir / "zip.psd";
    WriteFile(good, PsdBytes({.image = Bytes({1, 2, 3, 4, 5, 6})}));
    WriteFile(cut, PsdBytes({.image = Bytes({1, 2, 3})}));
    WriteFile(zip, PsdBytes({.compression = 2, .image = "zz"}));
    img::PsdReader reader;
    EXPECT_EQ(reader.Load(good), img::kPsdDone);
    EXPECT_TRUE(SameRgb(DibRgb(reader.TakeBitmap()), Rgb({1, 3, 5, 2, 4, 6})));
    EXPECT_EQ(img::PsdReader().Load(zip), img::kPsdZip);
    EXPECT_EQ(img::PsdReader().Load(dir / "missing.psd"), img::kPsdNotOpened);

    img::CDibImage image;
    EXPECT_FALSE(image.LoadFile(cut, img::kTypePsd, false));
    EXPECT_EQ(image.lastLoadResult, DecodeResult::Truncated);
    EXPECT_FALSE(image.LoadFile(zip, img::kTypePsd, false));
    EXPECT_EQ(image.lastLoadResult, DecodeResult::Unsupported);
    EXPECT_TRUE(image.LoadFile(good, img::kTypePsd, false));
}

}  // namespace
}  // namespace orv::test
