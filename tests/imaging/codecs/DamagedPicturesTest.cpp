// Damaged pictures whose damage the decoding libraries pass over without failing: a JPEG whose
// scans lost bytes, a GIF whose image data ends before its last pixel, a PCX whose run-length
// data lost bytes, a plain Netpbm file cut inside its last number, a PNG that lost only its last
// byte. Each is made here from a picture written by a real tool, and opened both by its own
// reader (its type code) and under a name only the desktop's loaders take (".pct"): it opens
// with the rows read and the reason for the partial-load notice, or is refused with a reason,
// never as a whole picture.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/imaging/codecs/RasterTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

using img::DecodeResult;

struct Opened {
    bool shown = false;
    DecodeResult result = DecodeResult::Ok;
    std::string rgb;  // the picture's RGB rows from the top, when shown
};

Opened Open(const std::filesystem::path& path, uint16_t code) {
    img::CDibImage image;
    Opened o;
    o.shown = image.LoadFile(path, code, true);
    o.result = image.lastLoadResult;
    if (o.shown) o.rgb = PictureRgb(image);
    return o;
}

// Not a whole picture: shown with a reason (which has its notice), or refused with one.
::testing::AssertionResult Said(const Opened& o) {
    if (o.result != DecodeResult::Truncated && o.result != DecodeResult::Damaged)
        return ::testing::AssertionFailure() << (o.shown ? "shown" : "refused") << " with result " << int(o.result);
    if (o.shown && img::PartialLoadText(o.result).empty()) return ::testing::AssertionFailure() << "no notice";
    return ::testing::AssertionSuccess();
}

class DamagedPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/convert", "/usr/bin/cjpeg", "/usr/bin/djpeg", "/usr/bin/pnmtopnm"})
            if (!HaveTool(tool)) ORV_SKIP_MISSING() << tool << " missing";
        WriteTestPpm(dir / "src.ppm", 96, 64, 5);
    }
    // The bytes opened by their own reader and by the desktop's loaders.
    std::pair<Opened, Opened> BothRoutes(const std::string& bytes, const char* ext, uint16_t code) {
        const auto own = dir / (std::string("own.") + ext), loader = dir / "loader.pct";
        WriteFile(own, bytes);
        WriteFile(loader, bytes);
        return {Open(own, code), Open(loader, img::kTypePict)};
    }
    ScratchDir dir;
};

// Progressive JPEGs (libjpeg-turbo's cjpeg) with bytes taken out of their scans: wherever
// libjpeg's own djpeg warns of corrupt or missing data, neither route gives a whole picture.
TEST_F(DamagedPicturesTest, ProgressiveJpegWithBytesMissingInside) {
    ASSERT_TRUE(
        RunTo({"/usr/bin/cjpeg", "-progressive", "-quality", "90", (dir / "src.ppm").string()}, dir / "whole.jpg"));
    const std::string whole = ReadFile(dir / "whole.jpg");
    {
        const auto [own, loader] = BothRoutes(whole, "jpg", img::kTypeJpeg);
        EXPECT_EQ(own.result, DecodeResult::Ok);
        EXPECT_EQ(loader.result, DecodeResult::Ok);
    }
    int warned = 0;
    for (int percent : {20, 30, 40, 45, 50, 60, 70, 75, 85}) {
        for (size_t count : {3u, 8u, 64u}) {
            SCOPED_TRACE(std::to_string(percent) + " % less " + std::to_string(count));
            const size_t at = whole.size() * size_t(percent) / 100;
            const std::string cut = whole.substr(0, at) + whole.substr(at + count);
            WriteFile(dir / "cut.jpg", cut);
            if (orv::test::Run({"/usr/bin/djpeg", "-outfile", "/dev/null", (dir / "cut.jpg").string()})) continue;
            ++warned;
            const auto [own, loader] = BothRoutes(cut, "jpg", img::kTypeJpeg);
            EXPECT_TRUE(Said(own));
            EXPECT_TRUE(Said(loader));
        }
    }
    EXPECT_GT(warned, 15);  // (the cuts land in the scans)

    // A few bytes a writer left in front of the end marker of a sound file are no damage (every
    // pixel is there); bytes inserted inside a scan are.
    ASSERT_EQ(whole.substr(whole.size() - 2), "\xFF\xD9");
    const Opened sound = Open(dir / "whole.jpg", img::kTypeJpeg);
    const std::string leftovers = whole.substr(0, whole.size() - 2) + std::string(2, '\0') + "\xFF\xD9";
    WriteFile(dir / "leftovers.jpg", leftovers);
    const Opened left = Open(dir / "leftovers.jpg", img::kTypeJpeg);
    EXPECT_EQ(left.result, DecodeResult::Ok);
    EXPECT_TRUE(SameRgb(left.rgb, sound.rgb));
    const size_t inside = whole.size() * 6 / 10;
    const auto [own, loader] =
        BothRoutes(whole.substr(0, inside) + std::string(40, '\x5A') + whole.substr(inside), "jpg", img::kTypeJpeg);
    EXPECT_TRUE(Said(own));
    EXPECT_TRUE(Said(loader));
}

// The offset of a GIF's first image descriptor (its 0x2C), walking the screen, the colour table
// and the extensions.
size_t GifDescriptorAt(const std::string& gif) {
    size_t at = 13;
    const auto packed = uint8_t(gif[10]);
    if (packed & 0x80) at += 3u << ((packed & 7) + 1);
    while (at < gif.size() && gif[at] == 0x21) {
        at += 2;
        while (at < gif.size() && gif[at] != 0) at += 1 + uint8_t(gif[at]);
        ++at;
    }
    return at;
}

// A GIF whose image data ends with its end code after half its rows (ImageMagick's picture of
// half the height, its screen and image claiming the whole): the upper half is read, the lower
// half is one colour (the first of the table), with the reason; the same data cut inside gives
// the rows before the cut.
TEST_F(DamagedPicturesTest, GifWhoseImageDataEndsEarly) {
    ASSERT_TRUE(Magick(
        {(dir / "src.ppm").string(), "-crop", "96x32+0+0", "+repage", "-colors", "64", (dir / "half.gif").string()}));
    const std::string half = ReadFile(dir / "half.gif");
    img::CDibImage halfImage;
    ASSERT_TRUE(halfImage.LoadFile(dir / "half.gif", img::kTypeGif, true));
    ASSERT_EQ(halfImage.lastLoadResult, DecodeResult::Ok);
    const std::string upper = PictureRgb(halfImage);

    std::string claimed = half;
    const size_t descriptor = GifDescriptorAt(claimed);
    ASSERT_LT(descriptor + 9, claimed.size());
    ASSERT_EQ(claimed[descriptor], ',');
    claimed[8] = claimed[descriptor + 7] = 64;  // screen and image height, low bytes
    ASSERT_EQ(claimed[9], 0);
    ASSERT_EQ(claimed[descriptor + 8], 0);

    const auto [own, loader] = BothRoutes(claimed, "gif", img::kTypeGif);
    EXPECT_TRUE(Said(own));
    ASSERT_TRUE(own.shown);
    EXPECT_EQ(own.result, DecodeResult::Truncated);
    ASSERT_EQ(own.rgb.size(), 96u * 64 * 3);
    EXPECT_TRUE(SameRgb(own.rgb.substr(0, upper.size()), upper));
    const std::string lower = own.rgb.substr(upper.size());
    std::string flat;
    for (size_t i = 0; i < lower.size(); i += 3) flat += lower.substr(0, 3);
    EXPECT_TRUE(SameRgb(lower, flat));
    EXPECT_TRUE(Said(loader));

    // Cut inside the data: the rows decoded before the cut, the rest black.
    const std::string cut = half.substr(0, descriptor + (half.size() - descriptor) / 2);
    const auto [ownCut, loaderCut] = BothRoutes(cut, "gif", img::kTypeGif);
    EXPECT_TRUE(Said(ownCut));
    ASSERT_TRUE(ownCut.shown);
    int read = 0;
    for (size_t y = 0; y < 32; ++y) read += ownCut.rgb.substr(y * 288, 288) == upper.substr(y * 288, 288);
    EXPECT_GT(read, 0);
    EXPECT_LT(read, 32);
    EXPECT_TRUE(Said(loaderCut));
}

// A 24-bit (three-plane) PCX by ImageMagick with 4 to 16 bytes taken out of its run-length data
// at places spread over it: the runs behind the gap no longer end with the picture.
TEST_F(DamagedPicturesTest, ThreePlanePcxWithBytesMissingInside) {
    ASSERT_TRUE(Magick({(dir / "src.ppm").string(), "-type", "TrueColor", (dir / "whole.pcx").string()}));
    const std::string whole = ReadFile(dir / "whole.pcx");
    ASSERT_EQ(whole[65], 3);  // planes
    {
        const auto [own, loader] = BothRoutes(whole, "pcx", img::kTypePcx);
        EXPECT_EQ(own.result, DecodeResult::Ok);
        EXPECT_EQ(loader.result, DecodeResult::Ok);
    }
    for (size_t count : {4u, 7u, 11u, 16u}) {
        for (int tenth = 1; tenth <= 9; ++tenth) {
            const size_t at = 128 + (whole.size() - 128) * size_t(tenth) / 10;
            SCOPED_TRACE(std::to_string(count) + " bytes at " + std::to_string(at));
            const auto [own, loader] = BothRoutes(whole.substr(0, at) + whole.substr(at + count), "pcx", img::kTypePcx);
            EXPECT_TRUE(Said(own));
            EXPECT_TRUE(Said(loader));
        }
    }
}

// A 256-colour PCX by ImageMagick with bytes a program appended behind its palette: the palette
// is the one behind the data's marker byte, not the file's last 768 bytes.
TEST_F(DamagedPicturesTest, PaletteOfPcxWithBytesAppended) {
    ASSERT_TRUE(
        Magick({(dir / "src.ppm").string(), "-colors", "200", "-type", "Palette", (dir / "whole.pcx").string()}));
    const std::string whole = ReadFile(dir / "whole.pcx");
    ASSERT_EQ(whole[3], 8);  // bits per pixel
    ASSERT_EQ(whole[whole.size() - 769], 12);
    const Opened expected = Open(dir / "whole.pcx", img::kTypePcx);
    ASSERT_EQ(expected.result, DecodeResult::Ok);
    EXPECT_TRUE(SameRgb(expected.rgb, DecodeRgb(dir / "whole.pcx")));
    for (const std::string& tail : {std::string(37, '\x5A'), std::string("appended by another program\n")}) {
        const auto [own, loader] = BothRoutes(whole + tail, "pcx", img::kTypePcx);
        for (const Opened* o : {&own, &loader}) {
            EXPECT_EQ(o->result, DecodeResult::Ok);
            EXPECT_TRUE(SameRgb(o->rgb, expected.rgb));
        }
    }
}

// Plain greymaps and pixmaps (ImageMagick's) whose last sample is 157, cut inside it or right
// behind it: where Netpbm's own reader refuses the bytes, neither route shows a whole picture;
// where it reads them, they show as it reads them.
TEST_F(DamagedPicturesTest, PlainNetpbmCutInsideItsLastNumber) {
    for (const char* name : {"a.pgm", "a.ppm"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Magick({(dir / "src.ppm").string(), "-resize", "9x7!", "-fill", "rgb(157,157,157)", "-draw",
                            "point 8,6", "-compress", "none", (dir / name).string()}));
        std::string whole = ReadFile(dir / name);
        while (!whole.empty() && std::isspace(uint8_t(whole.back()))) whole.pop_back();
        ASSERT_TRUE(whole.ends_with(" 157") || whole.ends_with("\n157"));
        struct Cut {
            const char* name;
            std::string bytes;
            bool netpbmReads;
        };
        const Cut cuts[] = {
            {"whole", whole + "\n", true},
            {"no byte behind the last number", whole, false},
            {"cut inside the last number", whole.substr(0, whole.size() - 1), false},
        };
        for (const Cut& c : cuts) {
            SCOPED_TRACE(c.name);
            WriteFile(dir / "t.pnm", c.bytes);
            const std::string netpbm = NetpbmRgb("/usr/bin/pnmtopnm", dir / "t.pnm");
            ASSERT_EQ(!netpbm.empty(), c.netpbmReads);
            const auto [own, loader] = BothRoutes(c.bytes, "pnm", img::kTypePnm);
            if (c.netpbmReads) {
                EXPECT_EQ(own.result, DecodeResult::Ok);
                EXPECT_TRUE(SameRgb(own.rgb, netpbm));
                EXPECT_EQ(loader.result, DecodeResult::Ok);
                continue;
            }
            EXPECT_TRUE(Said(own));
            EXPECT_TRUE(Said(loader));
            // The samples before the last one are there.
            ASSERT_TRUE(own.shown);
            const std::string expected = NetpbmRgb("/usr/bin/pnmtopnm", dir / name);
            ASSERT_EQ(own.rgb.size(), expected.size());
            EXPECT_TRUE(SameRgb(own.rgb.substr(0, own.rgb.size() - 3), expected.substr(0, expected.size() - 3)));
        }
    }
}

// PNGs by ImageMagick that lost only their last byte (every pixel there) show every pixel with
// the reason, by both routes; one cut inside its picture data shows the rows before the cut.
TEST_F(DamagedPicturesTest, PngMissingItsLastByte) {
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
        ASSERT_TRUE(Magick(
            {(dir / "src.ppm").string(), "-interlace", interlaced ? "PNG" : "None", (dir / "whole.png").string()}));
        const std::string whole = ReadFile(dir / "whole.png");
        const Opened expected = Open(dir / "whole.png", img::kTypePng);
        ASSERT_EQ(expected.result, DecodeResult::Ok);
        const auto [own, loader] = BothRoutes(whole.substr(0, whole.size() - 1), "png", img::kTypePng);
        for (const Opened* o : {&own, &loader}) {
            EXPECT_TRUE(o->shown);
            EXPECT_EQ(o->result, DecodeResult::Truncated);
            EXPECT_TRUE(SameRgb(o->rgb, expected.rgb));
        }
        if (interlaced) continue;
        const auto [ownCut, loaderCut] = BothRoutes(whole.substr(0, whole.size() * 6 / 10), "png", img::kTypePng);
        EXPECT_TRUE(Said(ownCut));
        EXPECT_TRUE(Said(loaderCut));
        ASSERT_TRUE(ownCut.shown);
        int read = 0, black = 0;
        for (size_t y = 0; y < 64; ++y) {
            const std::string row = ownCut.rgb.substr(y * 288, 288);
            read += row == expected.rgb.substr(y * 288, 288);
            black += row == std::string(288, '\0');
        }
        EXPECT_GT(read, 0);
        EXPECT_LT(read, 64);
        EXPECT_GE(read + black, 63);  // (the row the cut falls in may be part read)
    }
}

}  // namespace
}  // namespace orv::test
