// PNG files: every colour type, depth, interlace and transparency that ImageMagick writes decodes
// as pngtopam decodes it; our files pass pngcheck and read back the same in ImageMagick; damaged
// and hostile files fail cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/SaveRequest.h"
#include "imaging/formats/PngFile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/imaging/codecs/RasterTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

using img::CDibImage;

// The CRC-32 that ends each PNG chunk, worked out bit by bit without a table: the register starts
// as all ones and is inverted at the end. Both steps belong to the checksum; leaving one out would
// make every hand-built chunk look damaged.
uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // The bracket is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied exactly for the bits shifted out as 1.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// PNG stores its integers high byte first, whatever the byte order of the machine.
std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::string Chunk(const std::string& type, const std::string& data) {
    // The length counts the data alone, while the CRC covers type and data but not the length.
    // With no data, as for IEND, the chunk is 12 bytes: length 0, type and CRC.
    return Be32(uint32_t(data.size())) + type + data + Be32(Crc32(type + data));
}

// zlib stream of stored (uncompressed) deflate blocks.
std::string StoredZlib(const std::string& raw) {
    std::string out = "\x78\x01";
    size_t pos = 0;
    // The body runs once even for empty input, since the stream needs at least one block marked as
    // the last.
    do {
        // A stored block keeps its length in 16 bits, so longer input is split: 70000 bytes become
        // blocks of 65535 and 4465.
        size_t n = std::min<size_t>(raw.size() - pos, 65535);
        bool last = pos + n == raw.size();
        out += char(last ? 1 : 0);
        // The length goes low byte first, followed by its ones' complement. For 301 bytes (0x012D)
        // that is 2D 01 D2 FE; an inflater refuses the block if the two do not match.
        out += char(n & 0xFF), out += char(n >> 8), out += char(~n & 0xFF), out += char((~n >> 8) & 0xFF);
        out += raw.substr(pos, n);
        pos += n;
    } while (pos < raw.size());
    // The closing Adler-32 is taken over the uncompressed bytes and written high byte first,
    // unlike the block lengths above. The first sum starts at 1, so empty input gives 1.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    return out + Be32((b << 16) | a);
}

// A PNG file made by hand: header values, optional PLTE and tRNS, and the raw scanlines.
std::string HandPng(uint32_t w, uint32_t h, int depth, int colorType, const std::string& plte, const std::string& trns,
                    const std::string& scanlines) {
    // The three zeros are compression, filter method and interlace (none). Their count is passed
    // explicitly because a plain literal would end at its first NUL and leave the header three
    // bytes short.
    std::string ihdr = Be32(w) + Be32(h) + char(depth) + char(colorType) + std::string("\0\0\0", 3);
    std::string png = "\x89PNG\r\n\x1A\n" + Chunk("IHDR", ihdr);
    if (!plte.empty()) png += Chunk("PLTE", plte);
    if (!trns.empty()) png += Chunk("tRNS", trns);
    // The scanlines go in as given: the caller supplies the filter byte at the start of each row
    // and packs the pixels for the chosen depth. Nothing here checks that the rows match the
    // header, which lets the tests build files that contradict themselves.
    return png + Chunk("IDAT", StoredZlib(scanlines)) + Chunk("IEND", "");
}

// Each test gets its own folder with an opaque and an alpha source picture. The folder member must
// stay first: the two paths are built from it while the members are initialised in order.
class PngFilesTest : public ::testing::Test {
protected:
    ScratchDir dir;
    std::filesystem::path source = dir / "source.ppm";
    std::filesystem::path alphaSource = dir / "alpha.png";
    void SetUp() override {
        if (!HaveTool("/usr/bin/convert") || !HaveTool("/usr/bin/pngtopam"))
            ORV_SKIP_MISSING() << "needs ImageMagick and netpbm";
        // The width of 37 is no multiple of 8, so rows at 1, 2 and 4 bits end inside a byte and a
        // reader that miscounts the padding shows up.
        WriteTestPpm(source, 37, 23);
        // The source with a varying alpha channel (some pixels fully transparent).
        ASSERT_TRUE(Magick({source.string(), "(", "-size", "23x37", "gradient:", "-rotate", "90", ")", "-alpha", "off",
                            "-compose", "CopyOpacity", "-composite", "PNG32:" + alphaSource.string()}));
    }

    // Our picture against pngtopam -alphapam: colours, and the mask against the alpha samples.
    // trnsFromMagick: netpbm 11 does not apply a truecolour tRNS colour when the file also has a
    // gAMA chunk, as ImageMagick's do: ImageMagick's alpha is the reference then.
    void ExpectLikePngtopam(const std::filesystem::path& file, CDibImage& image, bool trnsFromMagick = false) {
        auto out = orv::test::Run({"/usr/bin/pngtopam", "-alphapam", file.string()});
        ASSERT_TRUE(out);
        auto pam = ParsePam(*out);
        ASSERT_TRUE(pam);
        ASSERT_EQ(pam->width, image.GetWidth());
        ASSERT_EQ(pam->height, image.GetHeight());
        std::string rgb, alpha;
        size_t d = size_t(pam->depth);
        // Samples a pixel tell the layout: 1 is grey, 2 grey and alpha, 3 RGB, 4 RGB and alpha.
        // Grey is written three times and missing alpha counts as 255, so both strings compare
        // directly with our picture.
        bool grey = d <= 2, hasAlpha = d == 2 || d == 4;
        for (size_t i = 0; i < pam->samples.size(); i += d) {
            for (size_t k = 0; k < 3; ++k) rgb += char(pam->samples[i + (grey ? 0 : k)]);
            alpha += char(hasAlpha ? pam->samples[i + d - 1] : 255);
        }
        // Comparing inside EXPECT_TRUE keeps a failure from printing both raw pictures, 2553 bytes
        // each for the 37 x 23 source.
        EXPECT_TRUE(PictureRgb(image) == rgb) << "colours differ from pngtopam";
        if (trnsFromMagick) {
            // The output is one raw byte a pixel, top row first, the same layout as the alpha
            // string it replaces.
            auto a = orv::test::Run({"/usr/bin/convert", file.string(), "-alpha", "extract", "-depth", "8", "gray:-"});
            ASSERT_TRUE(a);
            alpha = *a;
        }
        EXPECT_TRUE(PictureMask(image) == alpha) << "mask differs from pngtopam's alpha";
        // pngtopam -alphapam gives opaque files an alpha of 255 too: a mask is expected where
        // some pixel is not opaque.
        EXPECT_EQ(image.HasMask(), alpha.find_first_not_of('\xFF') != std::string::npos);
    }
};

// ImageMagick writes the source in each form, our loader reads it, and pngtopam's decoding of the
// very same file is the reference. Colours that ImageMagick reduces while writing therefore do not
// count as differences.
TEST_F(PngFilesTest, EveryColourTypeDepthAndInterlaceDecodesLikePngtopam) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // input first, output prefix last
        // The depth remembered for saving again, not the depth in the file: 8 for palette files,
        // even those with 1-bit indexes, and 24 for the others, including grey and 16-bit ones.
        // The loaded picture itself is 24-bit in all cases.
        int savedDepth;
        bool interlaced = false;
    };
    const std::string s = source.string(), a = alphaSource.string();
    const std::vector<Case> cases = {
        {"rgb8", {s, "PNG24:"}, 24},
        {"rgb16", {s, "PNG48:"}, 24},
        {"rgba8", {a, "PNG32:"}, 24},
        {"rgba16", {a, "PNG64:"}, 24},
        {"grey1",
         {s, "-colorspace", "gray", "-depth", "1", "-define", "png:color-type=0", "-define", "png:bit-depth=1", "PNG:"},
         24},
        {"grey2",
         {s, "-colorspace", "gray", "-depth", "2", "-define", "png:color-type=0", "-define", "png:bit-depth=2", "PNG:"},
         24},
        {"grey4",
         {s, "-colorspace", "gray", "-depth", "4", "-define", "png:color-type=0", "-define", "png:bit-depth=4", "PNG:"},
         24},
        {"grey8", {s, "-colorspace", "gray", "-define", "png:color-type=0", "-define", "png:bit-depth=8", "PNG:"}, 24},
        {"grey16",
         {s, "-colorspace", "gray", "-depth", "16", "-define", "png:color-type=0", "-define", "png:bit-depth=16",
          "PNG:"},
         24},
        {"grey-alpha", {a, "-colorspace", "gray", "-define", "png:color-type=4", "PNG:"}, 24},
        {"palette8", {s, "-colors", "200", "PNG8:"}, 8},
        {"palette4", {s, "-colors", "16", "-define", "png:bit-depth=4", "-define", "png:color-type=3", "PNG:"}, 8},
        {"palette2", {s, "-colors", "4", "-define", "png:bit-depth=2", "-define", "png:color-type=3", "PNG:"}, 8},
        {"palette1", {s, "-colors", "2", "-define", "png:bit-depth=1", "-define", "png:color-type=3", "PNG:"}, 8},
        {"palette-trns",
         {s, "-colors", "100", "-fill", "#00FF00", "-draw", "rectangle 2,2 9,6", "-transparent", "#00FF00", "PNG8:"},
         8},
        {"rgb-trns",
         {s, "-fill", "#00FF00", "-draw", "rectangle 2,2 9,6", "-transparent", "#00FF00", "-define", "png:color-type=2",
          "PNG24:"},
         24},
        {"grey-trns",
         {s, "-colorspace", "gray", "-fill", "black", "-draw", "rectangle 2,2 9,6", "-transparent", "black", "-define",
          "png:color-type=0", "PNG:"},
         24},
        {"rgb8-interlaced", {s, "-interlace", "PNG", "PNG24:"}, 24, true},
        {"palette-interlaced", {s, "-colors", "60", "-interlace", "PNG", "PNG8:"}, 8, true},
        {"rgba-interlaced", {a, "-interlace", "PNG", "PNG32:"}, 24, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = dir / (std::string(c.name) + ".png");
        std::vector<std::string> args(c.args.begin(), c.args.end() - 1);
        // The last argument is only a format prefix; joined with the path it becomes one
        // ImageMagick output such as PNG24:/folder/rgb8.png.
        args.push_back(c.args.back() + file.string());
        ASSERT_TRUE(Magick(args));
        FakeImageDocument doc;
        CDibImage image;
        // The interlace and transparency values reach the document through this pointer, so it is
        // set before loading. A new document for each case keeps values of the previous file out
        // of the checks.
        image.owner = &doc;
        ASSERT_TRUE(image.LoadFile(file, img::kTypePng, true));
        EXPECT_EQ(image.GetBitsPerPixel(), 24);
        EXPECT_EQ(image.saveBitCount, c.savedDepth);
        EXPECT_EQ(doc.values.interlaced, c.interlaced ? 1 : 0);
        EXPECT_EQ(doc.values.transparent, image.HasMask() ? 1 : 0);
        ExpectLikePngtopam(file, image, std::string(c.name) == "rgb-trns");
        // A transparent palette entry is reported by its colour. The truecolour file below has a
        // transparent colour too, but there the document gets -1 and only the mask carries it.
        if (std::string(c.name) == "palette-trns")
            EXPECT_EQ(doc.values.transparentColor, int32_t(img::MakeRgb(0, 255, 0)));
        if (std::string(c.name) == "rgb-trns") EXPECT_EQ(doc.values.transparentColor, -1);
    }
}

// Each picture is written once and judged four ways: by the header bytes, by pngcheck, by
// ImageMagick's decoding and by our own reader. A mistake shared by our writer and reader is thus
// still caught.
TEST_F(PngFilesTest, WrittenFilesPassPngcheckAndReadBackTheSame) {
    if (!HaveTool("/usr/bin/pngcheck")) ORV_SKIP_MISSING() << "needs pngcheck";
    struct Case {
        const char* name;
        int bits;
        int colors;  // palette entries (palette pictures)
        bool mask;
        bool interlaced;
        // Palette pictures are expected at the smallest depth that holds their colours: 2 fit in 1
        // bit, 4 in 2, 16 in 4, while 17 need 8. A mask turns colour type 2 into 6.
        int ihdrDepth;
        int ihdrType;
    };
    const std::vector<Case> cases = {
        {"2 colours", 8, 2, false, false, 1, 3},
        {"4 colours", 8, 4, false, false, 2, 3},
        {"16 colours", 8, 16, false, false, 4, 3},
        {"17 colours", 8, 17, false, false, 8, 3},
        {"1-bit", 1, 2, false, false, 1, 3},
        {"4-bit", 4, 16, false, true, 4, 3},
        {"24-bit", 24, 0, false, false, 8, 2},
        {"24-bit with mask", 24, 0, true, false, 8, 6},
        {"24-bit interlaced with mask", 24, 0, true, true, 8, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        img::PackedDib dib = MakeTestDib(c.bits, 29, 17, 3);
        // Byte 32 of the header is the number of colours used. Without it the 8-bit cases would
        // not differ in palette size, and the smaller depths would go untested.
        if (c.bits <= 8) img::StoreU32LE(dib.Data() + 32, uint32_t(c.colors));
        if (c.bits == 8) {  // indexes within the table
            // An index past the shortened table would have no colour to compare; with 17 colours,
            // index 200 becomes 13.
            for (int y = 0; y < 17; ++y)
                for (int x = 0; x < 29; ++x) img::GetDibPixelAddressTopDown(dib.Data(), x, y)[0] %= uint8_t(c.colors);
        }
        std::vector<uint8_t> mask(29 * 17);
        // The product wraps at 256, and 7 is odd, so the 493 pixels take every alpha value from 0
        // to 255.
        for (size_t i = 0; i < mask.size(); ++i) mask[i] = uint8_t(i * 7);
        auto file = dir / "out.png";
        ASSERT_TRUE(img::WritePngFile(file, dib, c.mask ? mask.data() : nullptr, c.interlaced, false, -1, nullptr));
        std::string bytes = ReadFile(file);
        // The signature takes 8 bytes, the chunk length and type 8 more, and the IHDR data 13,
        // together 29. Depth is therefore at 24, colour type at 25 and interlace at 28.
        ASSERT_GT(bytes.size(), 29u);
        EXPECT_EQ(int(bytes[24]), c.ihdrDepth);
        EXPECT_EQ(int(bytes[25]), c.ihdrType);
        EXPECT_EQ(int(bytes[28]), c.interlaced ? 1 : 0);
        EXPECT_TRUE(orv::test::Run({"/usr/bin/pngcheck", "-v", file.string()}).has_value()) << "pngcheck refuses it";
        CDibImage expected;
        ASSERT_TRUE(expected.Attach(img::CopyGlobalBlock(dib)));
        std::string rgb = PictureRgb(expected);
        // The pictures with a mask must give the same colours too: alpha is stored beside them and
        // not blended in.
        EXPECT_TRUE(DecodeRgb(file) == rgb) << "ImageMagick decodes it differently";
        CDibImage back;
        ASSERT_TRUE(back.LoadFile(file, img::kTypePng, true));
        EXPECT_TRUE(PictureRgb(back) == rgb);
        if (c.mask) EXPECT_TRUE(PictureMask(back) == std::string(mask.begin(), mask.end()));
    }
}

// The palette holds one colour twice and no exact match for either request, so the test shows both
// the nearest choice and which of two equal entries wins.
TEST_F(PngFilesTest, TransparentPaletteEntryIsTheOneNearestTheColour) {
    img::PackedDib dib = MakeTestDib(8, 8, 4, 5);
    img::StoreU32LE(dib.Data() + 32, 6);
    uint8_t* table = dib.Data() + 40;
    const uint8_t colours[6][3] = {{0, 0, 0},       {250, 250, 250}, {10, 200, 10},
                                   {250, 250, 250}, {255, 0, 0},     {0, 0, 255}};
    for (int i = 0; i < 6; ++i)
        table[4 * i] = colours[i][2], table[4 * i + 1] = colours[i][1], table[4 * i + 2] = colours[i][0];
    // The first row then reads 0 to 5 from the left, which lets the mask checks address a palette
    // index by its x position.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) img::GetDibPixelAddressTopDown(dib.Data(), x, y)[0] = uint8_t((x + y) % 6);
    auto file = dir / "t.png";
    struct Case {
        int32_t colour;
        int index;
    };
    // With -1 the near-white colour at index 1 is chosen, not its duplicate at 3. The green 190
    // matches no entry exactly; (10, 200, 10) is closest.
    for (Case c : {Case{-1, 1}, Case{int32_t(img::MakeRgb(0, 190, 0)), 2}}) {
        ASSERT_TRUE(img::WritePngFile(file, dib, nullptr, false, true, c.colour, nullptr));
        std::string bytes = ReadFile(file);
        size_t at = bytes.find("tRNS");
        ASSERT_NE(at, std::string::npos);
        // The chunk length stands in the four bytes before the type, high byte first. The low two
        // suffice, as a palette has at most 256 entries.
        uint32_t length = uint32_t(uint8_t(bytes[at - 1])) | uint32_t(uint8_t(bytes[at - 2])) << 8;
        // The chunk ends at the transparent entry, since PNG treats palette entries beyond it as
        // opaque: index 2 needs three bytes.
        EXPECT_EQ(length, uint32_t(c.index + 1));
        EXPECT_EQ(uint8_t(bytes[at + 4 + size_t(c.index)]), 0);
        FakeImageDocument doc;
        CDibImage back;
        back.owner = &doc;
        ASSERT_TRUE(back.LoadFile(file, img::kTypePng, true));
        EXPECT_EQ(back.GetMaskValue(c.index, 0), 0);  // pixel (x, 0) has index x
        EXPECT_EQ(back.GetMaskValue(0, 0), 255);
        // What comes back is the colour of the chosen entry, (10, 200, 10), not the requested (0,
        // 190, 0).
        EXPECT_EQ(doc.values.transparentColor,
                  int32_t(img::MakeRgb(colours[c.index][0], colours[c.index][1], colours[c.index][2])));
    }
}

// PNG keeps resolution as whole pixels per metre, so converting must round both ways: 71 dpi is
// stored as 2795, which is 70.99 dpi and would turn into 70 if cut off.
TEST_F(PngFilesTest, ResolutionSurvivesRoundTrips) {
    img::PackedDib dib = MakeTestDib(24, 4, 4);
    auto file = dir / "dpi.png";
    for (int dpi : {72, 96, 300, 71}) {
        SCOPED_TRACE(dpi);
        FakeImageDocument doc;
        doc.values.xDpi = dpi;
        for (int round = 0; round < 3; ++round) {  // save, load, save again: no drift
            ASSERT_TRUE(img::WritePngFile(file, dib, nullptr, false, false, -1, &doc.values));
            FakeImageDocument back;
            CDibImage image;
            image.owner = &back;
            ASSERT_TRUE(image.LoadFile(file, img::kTypePng, true));
            EXPECT_EQ(back.values.xDpi, dpi);
            EXPECT_EQ(back.values.yDpi, dpi);
            // The loaded value feeds the next save, so an error of one a round would add up.
            doc.values.xDpi = back.values.xDpi;
        }
    }
    // pHYs with only an aspect ratio: both resolutions 0; no pHYs: left as they were.
    std::string aspect = HandPng(1, 1, 8, 0, "", "", std::string(2, '\0'));
    // Offset 33 is just after the signature (8) and the IHDR chunk (25), ahead of the pixel data
    // as pHYs requires. The closing zero says that the unit is unknown, so 1 and 2 are only a
    // ratio.
    aspect.insert(33, Chunk("pHYs", Be32(1) + Be32(2) + '\0'));
    WriteFile(file, aspect);
    FakeImageDocument doc;
    doc.values.xDpi = doc.values.yDpi = 55;
    CDibImage image;
    image.owner = &doc;
    ASSERT_TRUE(image.LoadFile(file, img::kTypePng, true));
    EXPECT_EQ(doc.values.xDpi, 0);
    WriteFile(file, HandPng(1, 1, 8, 0, "", "", std::string(2, '\0')));
    // The load before set this to 0; it is put back so that an untouched value can be told from a
    // cleared one.
    doc.values.xDpi = 55;
    ASSERT_TRUE(image.LoadFile(file, img::kTypePng, true));
    EXPECT_EQ(doc.values.xDpi, 55);
}

// A grey picture's tRNS value names one grey level; one beyond what the bit depth holds names
// none, and the picture stays opaque (the low bits of such a value are no level of it).
TEST(PngTransparency, GreyLevelsOutOfRangeMakeNothingTransparent) {
    ScratchDir dir;
    struct Row {
        const char* name;
        int depth;
        // The first byte is the row's filter, and pixels fill the next from its high bits: 0x40 is
        // 0, 1 at one bit, 0x30 is 0, 3 at two bits.
        std::string scanline;  // two pixels: black, then white
        int trns;
        std::string mask;  // empty: no mask
    };
    // Most of the out-of-range values have low bits that equal white: 3 and 257 end in 1, 7 in 3,
    // 0x1F in 15, 0x1FF in 255. A reader that merely masked them would make the white pixel
    // transparent; the value 2 would hit black instead.
    const Row rows[] = {
        {"1-bit, white transparent", 1, Bytes({0, 0x40}), 1, Bytes({255, 0})},
        {"1-bit, 3", 1, Bytes({0, 0x40}), 3, ""},
        {"1-bit, 2", 1, Bytes({0, 0x40}), 2, ""},
        {"1-bit, 257", 1, Bytes({0, 0x40}), 257, ""},
        {"2-bit, black transparent", 2, Bytes({0, 0x30}), 0, Bytes({0, 255})},
        {"2-bit, 7", 2, Bytes({0, 0x30}), 7, ""},
        {"4-bit, 0x1F", 4, Bytes({0, 0x0F}), 0x1F, ""},
        {"8-bit, 0x1FF", 8, Bytes({0, 0, 0xFF}), 0x1FF, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string trns = Bytes({row.trns >> 8, row.trns & 0xFF});
        WriteFile(dir / "g.png", HandPng(2, 1, row.depth, 0, "", trns, row.scanline));
        CDibImage image;
        ASSERT_TRUE(image.LoadFile(dir / "g.png", img::kTypePng, true));
        EXPECT_EQ(PictureRgb(image), Bytes({0, 0, 0, 255, 255, 255}));
        EXPECT_EQ(image.HasMask(), !row.mask.empty());
        if (!row.mask.empty()) EXPECT_EQ(PictureMask(image), row.mask);
    }
}

TEST_F(PngFilesTest, DamagedAndHostileFilesFailCleanly) {
    auto good = dir / "good.png";
    ASSERT_TRUE(Magick({source.string(), "PNG24:" + good.string()}));
    const std::string bytes = ReadFile(good);
    size_t idat = bytes.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    struct Bad {
        const char* name;
        std::string file;
        bool loads;  // libpng accepts it (a warning only), or every pixel is there (shown with the reason)
    };
    std::string badCrc = bytes;
    // Ten bytes from the type lie six bytes into the compressed data. The stored CRC stays as it
    // was, so it no longer matches.
    badCrc[idat + 10] = char(badCrc[idat + 10] ^ 0x55);
    // The last 12 bytes of the good file are the whole IEND chunk, so without them every pixel is
    // still there. The huge header claims 30 GB of RGB but brings one filter byte and 100 pixels.
    const std::vector<Bad> cases = {
        {"bad CRC", badCrc, false},
        {"truncated IDAT", bytes.substr(0, idat + 40), false},
        {"no IEND", bytes.substr(0, bytes.size() - 12), true},
        {"100000 x 100000 header", HandPng(100000, 100000, 8, 2, "", "", std::string(301, '\0')), false},
        {"zero width", HandPng(0, 5, 8, 2, "", "", std::string(5, '\0')), false},
        {"palette index beyond PLTE", HandPng(2, 1, 8, 3, std::string("\xFF\0\0", 3), "", std::string("\0\0\x05", 3)),
         true},
        {"tRNS longer than PLTE",
         HandPng(2, 1, 8, 3, std::string("\xFF\0\0\0\xFF\0", 6), std::string(10, '\0'), std::string("\0\0\x01", 3)),
         true},
        {"not a PNG", "GIF89a........", false},
        {"empty", "", false},
        {"signature only", bytes.substr(0, 8), false},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = dir / "bad.png";
        WriteFile(file, c.file);
        CDibImage image;
        EXPECT_EQ(image.LoadFile(file, img::kTypePng, true), c.loads);
        if (c.loads) EXPECT_EQ(image.GetBitsPerPixel(), 24);
        if (std::string(c.name) == "no IEND") EXPECT_EQ(image.lastLoadResult, img::DecodeResult::Truncated);
        int w = 0, h = 0;
        const std::string name = c.name;
        // The size comes from the header, so failure is asked only of files without a usable one;
        // in the other cases nothing is asserted about it.
        if (name == "zero width" || name == "not a PNG" || name == "empty" || name == "signature only")
            EXPECT_FALSE(img::GetPngImageSize(file, &w, &h));
    }
    int w = 0, h = 0;
    ASSERT_TRUE(img::GetPngImageSize(good, &w, &h));
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 23);
}

TEST_F(PngFilesTest, FailedWriteLeavesTheOriginal) {
    auto file = dir / "keep.png";
    WriteFile(file, "original");
    img::PackedDib empty = img::PackedDib::Alloc(8);
    // The block holds no picture, so the write must fail, and it must do so without having emptied
    // the file already there.
    EXPECT_FALSE(img::WritePngFile(file, empty, nullptr, false, false, -1, nullptr));
    EXPECT_EQ(ReadFile(file), "original");
}

}  // namespace
}  // namespace orv::test
