// BMP files: every header size, depth and encoding that ImageMagick and netpbm write loads as
// those tools decode it; damaged headers fail cleanly; our own files read back in both tools.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

#include "imaging/DepthConvert.h"
#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/SaveRequest.h"
#include "imaging/formats/BmpFile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

using img::CDibImage;

// Rewrites a BMP3 file (40-byte header, optional bit-field masks) with a 108-byte V4 header.
std::string ToV4(const std::string& bmp) {
    // Offsets count from the start of the file: the info header begins at 14, and its compression
    // field lies 16 bytes further on.
    const auto* p = reinterpret_cast<const uint8_t*>(bmp.data());
    uint32_t comp = img::LoadU32LE(p + 14 + 16);
    // With a 40-byte header the three masks stand between header and pixels, at offset 54. In a V4
    // header they are fields of the header itself, so they have to move.
    size_t masks = comp == img::BI_BITFIELDS ? 12 : 0;
    // The first 40 bytes of a V4 header have the same layout as the old one; only the size field
    // changes.
    std::string out = bmp.substr(0, 14 + 40);
    img::StoreU32LE(reinterpret_cast<uint8_t*>(out.data()) + 14, 108);
    // A V4 header is 108 - 40 = 68 bytes longer. What is not set below, such as the alpha mask,
    // stays zero.
    std::string extra(68, '\0');
    auto* e = reinterpret_cast<uint8_t*>(extra.data());
    if (masks) std::memcpy(e, p + 54, 12);  // red, green, blue masks
    img::StoreU32LE(e + 16, 0x73524742);    // colour space "sRGB"
    out += extra;
    // Skips the old masks, which would otherwise be taken for pixels. A colour table, where there
    // is one, comes along unchanged.
    out += bmp.substr(54 + masks);
    auto* o = reinterpret_cast<uint8_t*>(out.data());
    img::StoreU32LE(o + 2, uint32_t(out.size()));
    // The pixels move by the added 68 bytes less the masks taken out. For a 5-6-5 file that is 66
    // - 12 + 68 = 122, which is 14 + 108.
    img::StoreU32LE(o + 10, img::LoadU32LE(p + 10) - uint32_t(masks) + 68);
    return out;
}

// ImageMagick 6 writes 16-bit BMP3 bit-field files without their three masks (the bits offset
// is 54): put the 5-6-5 masks where the format has them.
std::string AddMissingMasks(const std::string& bmp) {
    const auto* p = reinterpret_cast<const uint8_t*>(bmp.data());
    // All three signs must agree: the 40-byte header, bit-field compression and pixels starting
    // right at 54. Anything else, including a file that already has its masks, comes back
    // untouched.
    if (img::LoadU32LE(p + 14) != 40 || img::LoadU32LE(p + 30) != img::BI_BITFIELDS || img::LoadU32LE(p + 10) != 54)
        return bmp;
    std::string masks(12, '\0');
    auto* m = reinterpret_cast<uint8_t*>(masks.data());
    img::StoreU32LE(m, 0xF800), img::StoreU32LE(m + 4, 0x07E0), img::StoreU32LE(m + 8, 0x001F);
    // The masks push the pixels 12 bytes on, so the file size and the pixel offset, now 66, have
    // to be rewritten too.
    std::string out = bmp.substr(0, 54) + masks + bmp.substr(54);
    img::StoreU32LE(reinterpret_cast<uint8_t*>(out.data()) + 2, uint32_t(out.size()));
    img::StoreU32LE(reinterpret_cast<uint8_t*>(out.data()) + 10, 66);
    return out;
}

// One file to make and what its header should say. The last entry of magick must be the format
// prefix, because the test joins the file path to it. The expected values describe the file after
// the masks or the V4 header have been put in, not what convert wrote.
struct BmpCase {
    const char* name;
    std::vector<std::string> magick;  // convert arguments after the source, "" = netpbm route
    int expectBits;                   // the file's bit count
    uint32_t expectCompression;
    bool v4 = false;
};

class BmpFilesTest : public ::testing::Test {
protected:
    ScratchDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    std::filesystem::path source = dir / "source.ppm";
    void SetUp() override {
        if (!HaveTool("/usr/bin/convert") || !HaveTool("/usr/bin/bmptopnm"))
            ORV_SKIP_MISSING() << "needs ImageMagick and netpbm";
        // The odd width gives padded rows: 37 pixels take 111 bytes at 24 bits, stored in 112, and
        // 19 bytes at 4 bits, stored in 20.
        WriteTestPpm(source, 37, 23);
    }
};

TEST_F(BmpFilesTest, ToolFilesLoadAsTheToolsDecodeThem) {
    // The two 555 rows use the same convert options. They differ in expectCompression, and BI_RGB
    // with 16 bits makes the loop below cut the masks out.
    const std::vector<BmpCase> cases = {
        {"bmp3-24", {"BMP3:"}, 24, img::BI_RGB},
        {"bmp3-8", {"-colors", "200", "-compress", "none", "BMP3:"}, 8, img::BI_RGB},
        {"bmp3-4", {"-colors", "12", "-compress", "none", "BMP3:"}, 4, img::BI_RGB},
        {"bmp3-1", {"-monochrome", "-compress", "none", "BMP3:"}, 1, img::BI_RGB},
        {"bmp3-rle8", {"-colors", "200", "-compress", "RLE", "BMP3:"}, 8, img::BI_RLE8},
        {"bmp3-565", {"-define", "bmp:subtype=RGB565", "BMP3:"}, 16, img::BI_BITFIELDS},
        {"bmp3-555", {"-define", "bmp:subtype=RGB555", "BMP3:"}, 16, img::BI_BITFIELDS},
        {"bmp3-555-plain", {"-define", "bmp:subtype=RGB555", "BMP3:"}, 16, img::BI_RGB},
        {"bmp3-32", {"-alpha", "set", "-define", "bmp3:alpha=true", "BMP3:"}, 32, img::BI_RGB},
        {"bmp2-core-24", {"BMP2:"}, 24, img::BI_RGB},
        {"bmp2-core-8", {"-colors", "200", "BMP2:"}, 8, img::BI_RGB},
        {"bmp2-core-4", {"-colors", "12", "BMP2:"}, 4, img::BI_RGB},
        {"v4-24", {"BMP3:"}, 24, img::BI_RGB, true},
        {"v4-8", {"-colors", "200", "-compress", "none", "BMP3:"}, 8, img::BI_RGB, true},
        {"v4-565", {"-define", "bmp:subtype=RGB565", "BMP3:"}, 16, img::BI_BITFIELDS, true},
    };
    for (const BmpCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = dir / (std::string(c.name) + ".bmp");
        std::vector<std::string> args{source.string()};
        // The options without the last entry; that one becomes the output argument, such as
        // "BMP3:" followed by the path.
        args.insert(args.end(), c.magick.begin(), c.magick.end() - 1);
        args.push_back(c.magick.back() + file.string());
        ASSERT_TRUE(Magick(args));
        // Has to come before ToV4 and before the mask removal below, as both count on the 12 mask
        // bytes at offset 54.
        WriteFile(file, AddMissingMasks(ReadFile(file)));
        if (c.v4) WriteFile(file, ToV4(ReadFile(file)));
        if (c.expectCompression == img::BI_RGB && c.expectBits == 16) {
            // 16 bits without masks is the 5-5-5 layout: drop the (5-5-5) masks.
            std::string b = ReadFile(file);
            // Cuts out bytes 54 to 65. The file size, pixel offset and compression are then set to
            // match.
            b = b.substr(0, 54) + b.substr(66);
            auto* q = reinterpret_cast<uint8_t*>(b.data());
            img::StoreU32LE(q + 2, uint32_t(b.size())), img::StoreU32LE(q + 10, 54),
                img::StoreU32LE(q + 30, img::BI_RGB);
            WriteFile(file, b);
        }
        // No case expects these starting values, so a reader that leaves either one unset fails
        // the comparison.
        uint32_t comp = 99, bits = 0;
        img::PackedDib raw = img::ReadBmpFile(file, &comp, &bits);
        ASSERT_FALSE(raw.IsNull());
        EXPECT_EQ(bits, uint32_t(c.expectBits));
        EXPECT_EQ(comp, c.expectCompression);

        FakeImageDocument doc;
        CDibImage image;
        image.owner = &doc;
        ASSERT_TRUE(image.LoadFile(file, img::kTypeBmp, true));
        EXPECT_EQ(doc.values.fileTypeCode, img::kTypeBmp);
        // Files of 16 and 32 bits are expected as 24-bit pictures, while the palette depths keep
        // their bit count.
        int loadedBits = c.expectBits > 8 ? 24 : c.expectBits;
        EXPECT_EQ(image.GetBitsPerPixel(), loadedBits);
        EXPECT_EQ(image.saveBitCount, loadedBits);
        // The image is to remember RLE8, but for a bit-field file it reports 0, in line with the
        // plain 24-bit picture it was turned into.
        EXPECT_EQ(image.sourceCompression, c.expectCompression == img::BI_BITFIELDS ? 0u : c.expectCompression);
        std::string ours = PictureRgb(image);
        EXPECT_TRUE(ours == DecodeRgb(file)) << "differs from ImageMagick";
        // netpbm scales 5- and 6-bit channels differently from ImageMagick (which replicates
        // the high bits, as we do): it is the reference for the other depths.
        auto pnm = orv::test::Run({"/usr/bin/bmptopnm", file.string()});
        // When bmptopnm gives no output this second comparison is left out; the one with
        // ImageMagick has already been made.
        if (pnm && c.expectBits != 16) {
            auto pam = ParsePam(*pnm);
            ASSERT_TRUE(pam);
            std::string netpbm;
            // Brings the samples to three bytes per pixel. At depth 3 they are taken as they are;
            // otherwise the first sample of a pixel is repeated, so a single grey 255 becomes 255,
            // 255, 255.
            for (size_t i = 0; i < pam->samples.size(); i += size_t(pam->depth))
                for (int k = 0; k < 3; ++k) netpbm += char(pam->samples[i + (pam->depth == 3 ? size_t(k) : 0)]);
            EXPECT_TRUE(ours == netpbm) << "differs from bmptopnm";
        }
    }
}

TEST_F(BmpFilesTest, NetpbmFilesLoad) {
    // The -os2 files have the short 12-byte header with 16-bit sizes, the -windows files the
    // 40-byte one.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"windows-24", {"-windows"}},
        {"os2-24", {"-os2"}},
        {"windows-8", {"-windows", "-bpp", "8"}},
        {"os2-1", {"-os2", "-bpp", "1"}}};
    for (const auto& [name, flags] : cases) {
        SCOPED_TRACE(name);
        auto input = dir / (name + ".pnm");
        // Fewer colours for the palette depths.
        bool mono = std::find(flags.begin(), flags.end(), "1") != flags.end();
        // The picture must have no more colours than the depth can hold: 2 for one bit, 200 for
        // eight. The reduced file, not source, is therefore what the loaded picture is compared
        // with.
        ASSERT_TRUE(Magick({source.string(), "-colors", mono ? "2" : "200", "ppm:" + input.string()}));
        std::vector<std::string> argv{"/usr/bin/ppmtobmp"};
        argv.insert(argv.end(), flags.begin(), flags.end());
        argv.push_back(input.string());
        auto bmp = orv::test::Run(argv);
        ASSERT_TRUE(bmp);
        auto file = dir / (name + ".bmp");
        WriteFile(file, *bmp);
        CDibImage image;
        ASSERT_TRUE(image.LoadFile(file, img::kTypeBmp, true));
        EXPECT_TRUE(PictureRgb(image) == DecodeRgb(input));
    }
}

TEST_F(BmpFilesTest, TopDownFileComesBackBottomUp) {
    auto file = dir / "a.bmp";
    ASSERT_TRUE(Magick({source.string(), "BMP3:" + file.string()}));
    std::string bytes = ReadFile(file);
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    // Width and height lie 4 and 8 bytes into the info header, which starts at 14.
    int w = img::LoadI32(p + 18), h = img::LoadI32(p + 22);
    size_t stride = size_t(img::DibStride(w, 24)), off = img::LoadU32LE(p + 10);
    std::string flipped = bytes.substr(0, off);
    // The file stores its bottom row first. Taking the stored rows from last to first, padding
    // included, puts the top row first.
    for (int y = h - 1; y >= 0; --y) flipped += bytes.substr(off + size_t(y) * stride, stride);
    // A negative height is how a BMP says that its rows run from the top down.
    img::StoreI32(reinterpret_cast<uint8_t*>(flipped.data()) + 22, -h);
    auto topDown = dir / "topdown.bmp";
    WriteFile(topDown, flipped);
    img::PackedDib dib = img::ReadBmpFile(topDown);
    ASSERT_FALSE(dib.IsNull());
    // The reader must hand back a positive height. The picture comparison below shows that the
    // rows were turned as well, not just the sign.
    EXPECT_EQ(img::GetDibHeight(dib.Data()), h);
    CDibImage a, b;
    ASSERT_TRUE(a.LoadFile(file, img::kTypeBmp, true));
    ASSERT_TRUE(b.LoadFile(topDown, img::kTypeBmp, true));
    EXPECT_TRUE(PictureRgb(a) == PictureRgb(b));
}

TEST_F(BmpFilesTest, DamagedHeadersFailCleanly) {
    auto file = dir / "a.bmp";
    ASSERT_TRUE(Magick({source.string(), "-colors", "200", "BMP3:" + file.string()}));
    const std::string good = ReadFile(file);
    auto rle = dir / "rle.bmp";
    ASSERT_TRUE(Magick({source.string(), "-colors", "200", "-compress", "RLE", "BMP3:" + rle.string()}));
    // A named change to a copy of the good file's bytes. The names go into the trace, so a failure
    // tells which damage got through.
    struct Damage {
        const char* name;
        std::function<void(std::string&)> apply;
    };
    // Writes a 32-bit field at an offset from the start of the file. The calls below spell it as
    // 14 plus the field's place in the info header: 4 width, 8 height, 20 image size, 32 colour
    // count.
    auto u32 = [](std::string& s, size_t at, uint32_t v) {
        img::StoreU32LE(reinterpret_cast<uint8_t*>(s.data()) + at, v);
    };
    const std::vector<Damage> damages = {
        {"header size 0", [&](std::string& s) { u32(s, 14, 0); }},
        {"header size 64", [&](std::string& s) { u32(s, 14, 64); }},
        {"header size 100", [&](std::string& s) { u32(s, 14, 100); }},
        {"header size huge", [&](std::string& s) { u32(s, 14, 0x7FFFFFF0); }},
        {"colour count 2^31", [&](std::string& s) { u32(s, 14 + 32, 0x80000000u); }},
        {"image size beyond the file", [&](std::string& s) { u32(s, 14 + 20, 0x10000000); }},
        {"height INT_MIN", [&](std::string& s) { u32(s, 14 + 8, 0x80000000u); }},
        {"width 0", [&](std::string& s) { u32(s, 14 + 4, 0); }},
        {"huge picture",
         [&](std::string& s) {
             u32(s, 14 + 4, 100000);
             u32(s, 14 + 8, 100000);
             // With no stated image size the reader has to work it out. At 8 bits, 100000 x 100000
             // is 10,000,000,000 bytes, more than 32 bits can hold, so a product that wraps could
             // look small enough.
             u32(s, 14 + 20, 0);
         }},
        {"bit count 7", [&](std::string& s) { s[14 + 14] = 7; }},
        {"truncated pixels", [&](std::string& s) { s.resize(s.size() - 100); }},
        {"truncated header", [&](std::string& s) { s.resize(30); }},
        {"empty", [&](std::string& s) { s.clear(); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::string bytes = good;
        d.apply(bytes);
        auto bad = dir / "bad.bmp";
        WriteFile(bad, bytes);
        // The plain reader and the loader built for images must both refuse the same file.
        EXPECT_TRUE(img::ReadBmpFile(bad).IsNull());
        CDibImage image;
        EXPECT_FALSE(image.LoadFile(bad, img::kTypeBmp, true));
    }
    // RLE streams whose runs and deltas leave the picture decode without writing outside it.
    std::string bytes = ReadFile(rle);
    // Everything before the pixels, header and colour table, is kept from the real RLE file; only
    // the stream after it is replaced.
    size_t off = img::LoadU32LE(reinterpret_cast<const uint8_t*>(bytes.data()) + 10);
    // The picture is 37 x 23. The first stream asks for three runs of 255 pixels. The second jumps
    // by 255 in both directions and then draws three pixels. The third holds 103 line ends for 23
    // rows. The last announces 255 literal indices and supplies one.
    const std::vector<std::string> streams = {
        std::string("\xFF\x05\xFF\x05\xFF\x05\x00\x01", 8),                   // runs past the row end
        std::string("\x00\x02\xFF\xFF\x03\x07\x00\x01", 8),                   // delta far outside
        std::string("\x00\x00\x00\x00\x00\x00", 6) + std::string(200, '\0'),  // more rows than the picture
        std::string("\x00\xFF\x01", 3),                                       // literal run past the data
    };
    for (const std::string& s : streams) {
        std::string b = bytes.substr(0, off) + s;
        // The stated size must match the new stream. Left larger than the file, it would get the
        // file refused, as in the damage list above, and the decoder would not see the stream.
        img::StoreU32LE(reinterpret_cast<uint8_t*>(b.data()) + 14 + 20, uint32_t(s.size()));
        auto bad = dir / "badrle.bmp";
        WriteFile(bad, b);
        CDibImage image;
        // Both outcomes are allowed, a refusal or a picture; one that loads must still have 8
        // bits.
        if (image.LoadFile(bad, img::kTypeBmp, true)) EXPECT_EQ(image.GetBitsPerPixel(), 8);
    }
}

TEST_F(BmpFilesTest, OurRleFilesReadBackInImageMagickAndNetpbm) {
    for (int bits : {8, 4}) {
        SCOPED_TRACE(bits);
        auto file = dir / "in.bmp";
        // The colours must fit the depth: 12 stay within the 16 of a 4-bit palette, 200 within the
        // 256 of an 8-bit one.
        ASSERT_TRUE(Magick({source.string(), "-colors", bits == 8 ? "200" : "12", "BMP3:" + file.string()}));
        CDibImage image;
        ASSERT_TRUE(image.LoadFile(file, img::kTypeBmp, true));
        ASSERT_EQ(image.GetBitsPerPixel(), bits);
        // Chooses the encoding for the save. The file was not necessarily RLE when loaded, and the
        // header written below must state this value.
        image.sourceCompression = bits == 8 ? img::BI_RLE8 : img::BI_RLE4;
        auto out = dir / "out.rle";
        ASSERT_TRUE(image.SaveAs(out, img::kSaveRle));
        uint32_t comp = 0;
        ASSERT_FALSE(img::ReadBmpFile(out, &comp).IsNull());
        EXPECT_EQ(comp, image.sourceCompression);
        auto bmp = dir / "out.bmp";
        // The second depth finds the copy from the first in place; without the overwrite option
        // copy_file would report an error.
        std::filesystem::copy_file(out, bmp, std::filesystem::copy_options::overwrite_existing);
        std::string expected = PictureRgb(image);
        EXPECT_TRUE(DecodeRgb(bmp) == expected) << "ImageMagick reads our RLE differently";
        auto pnm = orv::test::Run({"/usr/bin/bmptopnm", bmp.string()});
        ASSERT_TRUE(pnm);
        auto pam = ParsePam(*pnm);
        ASSERT_TRUE(pam);
        // Compares the samples directly, which works only while bmptopnm writes three channels per
        // pixel.
        EXPECT_TRUE(std::string(pam->samples.begin(), pam->samples.end()) == expected)
            << "bmptopnm reads it differently";
        CDibImage back;
        ASSERT_TRUE(back.LoadFile(bmp, img::kTypeBmp, true));
        EXPECT_TRUE(PictureRgb(back) == expected);
    }
}

TEST_F(BmpFilesTest, ResolutionIsWrittenAndReadBack) {
    img::PackedDib dib = MakeTestDib(24, 5, 4);
    // A BMP states pixels per metre, dpi / 0.0254. 300 gives 11811.02, written as 11811; 72 gives
    // 2834.65, cut to 2834. Read back, 2834 is 71.98 dpi, so the loader has to round to get 72
    // again; cutting would give 71.
    for (auto [dpi, ppm] : std::vector<std::pair<int, int>>{{300, 11811}, {72, 2834}}) {
        FakeImageDocument doc;
        doc.values.xDpi = dpi;
        auto file = dir / "dpi.bmp";
        ASSERT_TRUE(img::WriteBmpFile(dib, file, &doc.values, 96));
        std::string bytes = ReadFile(file);
        // Only xDpi was set, yet both the horizontal and the vertical field must carry it.
        EXPECT_EQ(img::LoadI32(reinterpret_cast<const uint8_t*>(bytes.data()) + 14 + 24), ppm);
        EXPECT_EQ(img::LoadI32(reinterpret_cast<const uint8_t*>(bytes.data()) + 14 + 28), ppm);
        FakeImageDocument back;
        CDibImage image;
        image.owner = &back;
        ASSERT_TRUE(image.LoadFile(file, img::kTypeBmp, true));
        EXPECT_EQ(back.values.xDpi, dpi);  // no dot lost on the way
    }
    // At the screen's own resolution the header's values stay.
    FakeImageDocument doc;
    // The same 96 is passed as the last argument below, so the writer should leave the field as
    // the test picture has it, at 0.
    doc.values.xDpi = 96;
    auto file = dir / "screen.bmp";
    ASSERT_TRUE(img::WriteBmpFile(dib, file, &doc.values, 96));
    EXPECT_EQ(img::LoadI32(reinterpret_cast<const uint8_t*>(ReadFile(file).data()) + 14 + 24), 0);
}

TEST_F(BmpFilesTest, FailedWriteKeepsTheOriginal) {
    auto file = dir / "keep.bmp";
    WriteFile(file, "original");
    // Ten bytes are fewer than even the shortest DIB header, 12 bytes, so the write must fail
    // before the existing file is touched.
    img::PackedDib broken = img::PackedDib::Alloc(10);  // not a DIB
    EXPECT_FALSE(img::WriteBmpFile(broken, file, nullptr));
    EXPECT_EQ(ReadFile(file), "original");
    // A folder that does not exist: nothing written, false.
    EXPECT_FALSE(img::WriteBmpFile(MakeTestDib(8, 3, 3), dir / "no" / "such.bmp", nullptr));
}

}  // namespace
}  // namespace orv::test
