// Our own baseline TIFF writer: the layout tiffdump shows, files libtiff reads back equal, and
// the PackBits and LZW coders against libtiff's decoders.
#include <gtest/gtest.h>
#include <tiffio.h>

#include "imaging/DibImage.h"
#include "imaging/formats/TiffFile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/TiffTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using img::CDibImage;

// Starts from MakeTestDib's picture and overwrites only header fields and, at 1 bit, the two
// palette entries; the colours are ignored at other depths. A colour is 0xRRGGBB. The resolution
// goes into both axes, and 0 stands for none.
img::PackedDib MakeDib(int bits, int w, int h, uint32_t colour0 = 0, uint32_t colour1 = 0xFFFFFF, int32_t ppm = 0) {
    img::PackedDib dib = MakeTestDib(bits, w, h, 9);
    if (bits == 1) {
        // The colour table lies right behind the 40-byte BITMAPINFOHEADER.
        uint8_t* table = dib.Data() + 40;
        // Palette entries are stored blue, green, red, reserved, so the low byte goes first:
        // 0xFF0000 becomes 0, 0, 0xFF, which is red. The reserved byte is left as it was.
        for (int c = 0; c < 3; ++c) table[c] = uint8_t(colour0 >> (8 * c)), table[4 + c] = uint8_t(colour1 >> (8 * c));
    }
    img::StoreU32LE(dib.Data() + 24, uint32_t(ppm));
    img::StoreU32LE(dib.Data() + 28, uint32_t(ppm));
    return dib;
}

// The picture's pixels as libtiff's reader (through ours) gives them, and as the DIB holds them.
std::string ReadBack(const fs::path& p) {
    // A failed read gives an empty string, so the caller's comparison fails instead of a null
    // image being dereferenced.
    auto image = img::ReadTiffFile(p, nullptr);
    return image ? ImageRgb(*image) : std::string();
}

std::string Expected(const img::PackedDib& dib) {
    CDibImage image;
    // The image gets a clone, since the caller's DIB is const and is still needed for the other
    // checks.
    EXPECT_TRUE(image.Attach(dib.Clone()));
    std::string rgb = ImageRgb(image);
    // 24-bit rows are written as the DIB stores them (red, green, blue by the save preparation).
    if (image.GetBitsPerPixel() == 24)
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
    return rgb;
}

TEST(TiffOwnWriter, FilesReadBackEqualInEveryLayout) {
    if (!HaveTool("/usr/bin/tiffinfo")) ORV_SKIP_MISSING() << "libtiff-tools missing";
    ScratchDir dir;
    struct Case {
        const char* name;
        int bits, w, h;
        uint32_t colour0, colour1;
        bool compress;
    };
    const Case cases[] = {
        {"24-bit uncompressed", 24, 37, 11, 0, 0, false},
        {"24-bit LZW", 24, 37, 11, 0, 0, true},
        {"24-bit LZW, a row over 65,535 bytes", 24, 30000, 3, 0, 0, true},
        {"8-bit LZW through table resets", 8, 9000, 4, 0, 0, true},
        {"8-bit uncompressed", 8, 37, 11, 0, 0, false},
        {"4-bit LZW", 4, 37, 11, 0, 0, true},
        {"1-bit black-on-white PackBits", 1, 37, 11, 0, 0xFFFFFF, true},
        {"1-bit white-on-black PackBits", 1, 37, 11, 0xFFFFFF, 0, true},
        {"1-bit red and blue uncompressed", 1, 37, 11, 0x0000FF, 0xFF0000, false},
        {"one row", 8, 37, 1, 0, 0, true},
    };
    // One writer object serves all the cases, and each overwrites the same file, so anything
    // carried over from one picture to the next would show up as a difference.
    img::CTiffWriter writer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const img::PackedDib dib = MakeDib(c.bits, c.w, c.h, c.colour0, c.colour1);
        const fs::path out = dir / "own.tif";
        ASSERT_TRUE(writer.WriteFile(out, dib, c.compress));
        // With -D tiffinfo reads and decompresses all the data without printing it, so this is a
        // second decoding besides the comparison through our reader.
        ASSERT_TRUE(orv::test::Run({"/usr/bin/tiffinfo", "-D", out.string()}));
        EXPECT_EQ(ReadBack(out), Expected(dib));
    }
    // Depths of 16 and 32 bits are refused, and the check on deep.tif below requires that the
    // refusal leaves no file behind.
    for (int bits : {16, 32}) EXPECT_FALSE(writer.WriteFile(dir / "deep.tif", MakeDib(bits, 4, 4), true));
    EXPECT_FALSE(writer.WriteFile(dir / "missing" / "x.tif", MakeDib(8, 4, 4), true));
    EXPECT_FALSE(fs::exists(dir / "deep.tif"));
}

// The directory as tiffdump lists it.
TEST(TiffOwnWriter, LayoutInTiffdump) {
    if (!HaveTool("/usr/bin/tiffdump")) ORV_SKIP_MISSING() << "libtiff-tools missing";
    ScratchDir dir;
    img::CTiffWriter writer;
    // Gives both tiffdump's text and the raw bytes, so that a case can check an entry's wording
    // and the data its offset points to.
    const auto dump = [&](const img::PackedDib& dib, bool compress) {
        const fs::path out = dir / "d.tif";
        EXPECT_TRUE(writer.WriteFile(out, dib, compress));
        return std::pair(TiffDump(out), ReadFile(out));
    };
    const auto has = [](const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    };
    // Counts directory entries by the type name tiffdump prints in each. Only these three types
    // are counted, so an entry of another type would not change the number.
    const auto entries = [](const std::string& text) {
        int n = 0;
        for (const char* type : {") SHORT (", ") LONG (", ") RATIONAL ("})
            for (size_t at = text.find(type); at != std::string::npos; at = text.find(type, at + 1)) ++n;
        return n;
    };
    {
        // 1 bit with white first: PackBits, white-is-zero, no map.
        auto [text, bytes] = dump(MakeDib(1, 20, 5, 0xFFFFFF, 0), true);
        EXPECT_TRUE(has(text, "Compression (259) SHORT (3) 1<32773>")) << text;
        EXPECT_TRUE(has(text, "Photometric (262) SHORT (3) 1<0>")) << text;
        EXPECT_FALSE(has(text, "Colormap")) << text;
        EXPECT_EQ(entries(text), 10) << text;
    }
    {
        // 8 bits without resolution, uncompressed: 11 entries, the map of 256 x 3 values among them.
        auto [text, bytes] = dump(MakeDib(8, 20, 5), false);
        EXPECT_EQ(entries(text), 11) << text;
        EXPECT_TRUE(has(text, "Colormap (320) SHORT (3) 768<")) << text;
        EXPECT_FALSE(has(text, "XResolution")) << text;
        EXPECT_FALSE(has(text, "ResolutionUnit")) << text;
    }
    {
        // 24 bits: the three BitsPerSample values at offset 8.
        auto [text, bytes] = dump(MakeDib(24, 20, 5), false);
        EXPECT_TRUE(has(text, "BitsPerSample (258) SHORT (3) 3<8 8 8>")) << text;
        EXPECT_TRUE(has(text, "Photometric (262) SHORT (3) 1<2>")) << text;
        // The values follow the 8-byte header as three little-endian shorts. The length 6 is given
        // because the literal contains zero bytes.
        EXPECT_EQ(bytes.substr(8, 6), std::string("\x08\x00\x08\x00\x08\x00", 6));
    }
    {
        // One row: the single strip's offset and size stand in the entries.
        auto [text, bytes] = dump(MakeDib(8, 20, 1), false);
        const uint32_t offset = TiffTagValue(bytes, 273), count = TiffTagValue(bytes, 279);
        // 20 pixels of one byte in one row make 20 bytes, and the next check requires the strip to
        // end the file.
        EXPECT_EQ(count, 20u);
        EXPECT_EQ(offset + count, bytes.size());
    }
    {
        // 2835 pixels a metre over 1000 pixels: 100000 / 1388.
        auto [text, bytes] = dump(MakeDib(8, 1000, 2, 0, 0, 2835), true);
        EXPECT_TRUE(has(text, "XResolution (282) RATIONAL (5) 1<72.0461>")) << text;
        // A RATIONAL takes 8 bytes and does not fit in the entry, so the tag's value is an offset:
        // numerator there, denominator 4 bytes on.
        const uint32_t at = TiffTagValue(bytes, 282);
        EXPECT_EQ(img::LoadU32LE(reinterpret_cast<const uint8_t*>(bytes.data()) + at), 100000u);
        EXPECT_EQ(img::LoadU32LE(reinterpret_cast<const uint8_t*>(bytes.data()) + at + 4), 1388u);
        EXPECT_TRUE(has(text, "ResolutionUnit (296) SHORT (3) 1<2>")) << text;
    }
}

TEST(TiffOwnWriter, PackBitsRuns) {
    const struct {
        const char* name;
        // A header byte n from 0 up means n + 1 literal bytes follow; a negative n means the next
        // byte is repeated 1 - n times. So 0xFE (-2) stands for three copies and 0xFF (-1) for
        // two. The 130 equal bytes split into 127 and 3.
        std::vector<uint8_t> row, encoded;
    } cases[] = {
        {"literal then run", {'A', 'B', 'C', 'C', 'C'}, {1, 'A', 'B', 0xFE, 'C'}},
        {"single byte", {'A'}, {0, 'A'}},
        {"run of two", {7, 7}, {0xFF, 7}},
        {"run cut at 127", std::vector<uint8_t>(130, 9), {uint8_t(1 - 127), 9, uint8_t(1 - 3), 9}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        img::PackBitsRow(c.row, out);
        EXPECT_EQ(out, c.encoded) << c.name;
    }
}

}  // namespace
}  // namespace orv::test
