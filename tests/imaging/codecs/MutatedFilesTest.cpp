// Damaged files of every format we read, made by seeded byte changes of good files: each loads
// or fails, and never reads or writes outside its buffers (the test build runs the sanitizers).
#include <gtest/gtest.h>

#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/NativeImageFile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

// Builds fifteen small good files, most from one 23 by 17 picture through the command line tools,
// then reads each into memory and loads 150 damaged copies through CDibImage::LoadFile, 2250 loads
// in all. A false result is accepted; a true one must leave a DIB that passes ValidateDib. One
// generator state runs through all sources, so adding, removing or reordering entries changes the
// damage done to the later ones.
TEST(MutatedFilesTest, SeededDamageNeverCrashes) {
    if (!HaveTool("/usr/bin/convert") || !HaveTool("/usr/bin/opj_compress"))
        ORV_SKIP_MISSING() << "needs ImageMagick and OpenJPEG tools";
    ScratchDir dir;
    auto ppm = dir / "src.ppm";
    // With 23 pixels a row, 24-bit DIB rows hold 69 bytes and are padded to 72, so row padding
    // matters in the decoded picture.
    WriteTestPpm(ppm, 23, 17);
    struct Source {
        std::string name;
        uint16_t code;
    };
    // The names must match the files written below. The code goes to LoadFile with the damaged
    // copy, even when the damage hits the signature.
    std::vector<Source> sources = {
        {"rle.bmp", img::kTypeBmp},  {"bits.bmp", img::kTypeBmp}, {"a.png", img::kTypePng},
        {"i.png", img::kTypePng},    {"a.wbmp", img::kTypeWbmp},  {"a.jp2", img::kTypeJpeg2000},
        {"a.qvl", img::kTypeNative}, {"a.pcx", img::kTypePcx},    {"p.pcx", img::kTypePcx},
        {"r.tga", img::kTypeTga},    {"c.tga", img::kTypeTga},    {"r.psd", img::kTypePsd},
        {"c.psd", img::kTypePsd},    {"l.psp", img::kTypePsp},    {"i.psp", img::kTypePsp}};
    // RLE in a BMP needs palette pixels, hence the cut to 50 colours.
    ASSERT_TRUE(Magick({ppm.string(), "-colors", "50", "-compress", "RLE", "BMP3:" + (dir / "rle.bmp").string()}));
    ASSERT_TRUE(Magick({ppm.string(), "-define", "bmp:subtype=RGB565", "BMP3:" + (dir / "bits.bmp").string()}));
    ASSERT_TRUE(Magick({ppm.string(), "-colors", "40", "PNG8:" + (dir / "a.png").string()}));
    ASSERT_TRUE(Magick({ppm.string(), "-interlace", "PNG", "PNG32:" + (dir / "i.png").string()}));
    ASSERT_TRUE(Magick({ppm.string(), "WBMP:" + (dir / "a.wbmp").string()}));
    ASSERT_TRUE(Magick({ppm.string(), "PCX:" + (dir / "a.pcx").string()}));
    ASSERT_TRUE(Magick({ppm.string(), "-colors", "30", "-type", "palette", "PCX:" + (dir / "p.pcx").string()}));
    ASSERT_TRUE(Magick({ppm.string(), "-compress", "RLE", "TGA:" + (dir / "r.tga").string()}));
    ASSERT_TRUE(Magick({ppm.string(), "-colors", "30", "-type", "palette", "TGA:" + (dir / "c.tga").string()}));
    ASSERT_TRUE(Magick({ppm.string(), "-compress", "RLE", "PSD:" + (dir / "r.psd").string()}));
    ASSERT_TRUE(Magick({ppm.string(), "-colorspace", "CMYK", "-depth", "16", "PSD:" + (dir / "c.psd").string()}));
    // Two of the paint program files saved for the fuzz target (no Debian tool writes them).
    const auto corpus = (SourceDir().empty() ? std::filesystem::path(ORV_TEST_SOURCE_DIR) : SourceDir()) / "tests" /
                        "imaging" / "fuzz" / "corpus" / "psp";
    std::filesystem::copy_file(corpus / "16a649d0ced1f70ac5439976ebac787b05a96216", dir / "l.psp");
    std::filesystem::copy_file(corpus / "6fcd51c24d75500066c4fd4cc772eef0f58cad64", dir / "i.psp");
    ASSERT_TRUE(
        orv::test::Run({"/usr/bin/opj_compress", "-i", ppm.string(), "-o", (dir / "a.jp2").string(), "-n", "2"}));
    {
        img::CDibImage image;
        ASSERT_TRUE(image.Attach(MakeTestDib(8, 9, 7)));
        // A mask puts its size and bytes into the native file too, so damage can land there.
        image.CreateMask(9);
        ASSERT_TRUE(img::WriteNativeImageFile(dir / "a.qvl", image, img::ImageDocValues{}));
    }
    uint32_t state = 12345;
    auto next = [&] {
        // Unsigned arithmetic wraps at 32 bits. The shift drops the low bits, which repeat quickly
        // in such a generator. The first call gives state 3554416254 and returns 13884438, so the
        // first copy gets 1 + 2 = 3 changes.
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (const Source& s : sources) {
        const std::string good = ReadFile(dir / s.name);
        // An empty source would also make the modulo by bad.size() below a division by zero.
        ASSERT_FALSE(good.empty()) << s.name;
        for (int round = 0; round < 150; ++round) {
            std::string bad = good;
            int changes = 1 + int(next() % 4);
            for (int k = 0; k < changes; ++k) {
                // Taken from the current size, since an earlier change may have shortened the
                // data.
                size_t at = next() % bad.size();
                switch (next() % 3) {
                case 0: bad[at] = char(next()); break;                // a byte
                case 1: bad[at] = char(0xFF); break;                  // a large value
                // At least one byte stays, which keeps the next modulo valid.
                default: bad.resize(std::max<size_t>(at, 1)); break;  // cut short
                }
            }
            auto file = dir / ("bad-" + s.name);
            WriteFile(file, bad);
            // Declared before the image, so it outlives the object that points to it. The native
            // format is read only when an owner is set.
            FakeImageDocument doc;
            img::CDibImage image;
            image.owner = &doc;
            if (image.LoadFile(file, s.code, true)) {
                // What loads is a whole, valid picture.
                ASSERT_TRUE(img::ValidateDib(image.GetDibHandle().Data(), image.GetDibHandle().Size()));
                ASSERT_FALSE(PictureRgb(image).empty());
            }
        }
    }
}

}  // namespace
}  // namespace orv::test
