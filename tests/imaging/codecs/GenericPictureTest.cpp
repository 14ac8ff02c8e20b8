// Pictures handed to the desktop's generic loaders: their headers are read and checked first
// (TIFF, PCX, Targa, Photoshop, Netpbm), the loader of the kind found decodes the bytes, and
// BMP rows are read where the file header says. Files made at test time by ImageMagick and
// libtiff's tools; byte patches where no tool writes the damaged value.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstring>

#include "common/ByteReader.h"
#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/formats/BmpFile.h"
#include "imaging/formats/GenericPicture.h"
#include "imaging/formats/PictureHeader.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/WrappedPictures.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

std::span<const uint8_t> Span(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

class GenericPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/convert", "/usr/bin/tiffset"})
            if (!HaveTool(tool)) ORV_SKIP_MISSING() << tool << " missing";
        WriteTestPpm(dir / "src.ppm", 37, 23);
    }
    std::filesystem::path Make(const std::string& name, const std::vector<std::string>& extra = {}) {
        auto path = dir / name;
        std::vector<std::string> args = {(dir / "src.ppm").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(path.string());
        EXPECT_TRUE(Magick(args)) << name;
        return path;
    }
    ScratchDir dir;
};

// Each kind's header as ImageMagick wrote it: the size comes back, and the picture loads when a
// generic loader of that kind is installed.
TEST_F(GenericPictureTest, HeadersOfTheKindsHandedOn) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        img::PictureKind kind;
        uint32_t samples;
    };
    const std::vector<Case> cases = {
        {"a.tif", {"-depth", "8"}, img::PictureKind::Tiff, 3},
        {"a.pcx", {}, img::PictureKind::Pcx, 3},
        {"a.tga", {}, img::PictureKind::Targa, 1},
        {"a.psd", {}, img::PictureKind::Psd, 3},
        {"a.ppm", {}, img::PictureKind::Pnm, 3},
        {"a.pgm", {}, img::PictureKind::Pnm, 1},
        {"a.pam", {}, img::PictureKind::Pnm, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = Make(c.name, c.extra);
        const std::string bytes = ReadFile(path);
        img::PictureHeader h;
        ASSERT_EQ(img::ReadPictureHeader(Span(bytes), c.kind == img::PictureKind::Targa, h), img::DecodeResult::Ok);
        EXPECT_EQ(h.kind, c.kind);
        EXPECT_EQ(h.width, 37);
        EXPECT_EQ(h.height, 23);
        EXPECT_GE(h.samples, c.samples);
        EXPECT_GE(h.bitsPerSample, 8u);
    }
    // TIFF, Targa and Netpbm have loaders here: the pixels are ImageMagick's (the Targa loader
    // and ImageMagick disagree on the row order of bottom-up Targa files: only its size counts).
    for (const char* name : {"a.tif", "a.tga", "a.ppm"}) {
        SCOPED_TRACE(name);
        img::CDibImage image;
        ASSERT_TRUE(image.LoadFile(dir / name, 0, true));
        EXPECT_EQ(image.GetWidth(), 37);
        EXPECT_EQ(image.GetHeight(), 23);
        if (std::string(name) != "a.tga") EXPECT_TRUE(PictureRgb(image) == DecodeRgb(dir / "src.ppm"));
    }
    // A Targa file has no signature: under another name and code it is not handed on.
    std::filesystem::copy_file(dir / "a.tga", dir / "targa.bin");
    img::PackedDib dib;
    EXPECT_EQ(img::LoadPictureAsBitmap(dir / "targa.bin", dib, {}, false), img::DecodeResult::Unsupported);
    img::CDibImage image;
    EXPECT_TRUE(image.LoadFile(dir / "targa.bin", img::kTypeTga, true));
}

// A small TIFF claiming 65,535 samples a pixel (set by tiffset) is refused before any loader
// sees it; so are sizes beyond the limits in the other kinds' headers.
TEST_F(GenericPictureTest, SizesBeyondTheLimitsAreRefusedBeforeLoading) {
    const auto tiff = dir / "many.tif";
    ASSERT_TRUE(Magick({"-size", "256x256", "xc:gray", "-depth", "8", "-compress", "lzw", tiff.string()}));
    ASSERT_TRUE(orv::test::Run({"/usr/bin/tiffset", "-s", "277", "65535", tiff.string()}));
    img::PictureHeader h;
    EXPECT_EQ(img::ReadPictureHeader(Span(ReadFile(tiff)), false, h), img::DecodeResult::TooLarge);
    EXPECT_EQ(h.samples, 65535u);
    img::CDibImage image;
    EXPECT_FALSE(image.LoadFile(tiff, img::kTypeTiff, true));
    EXPECT_EQ(image.lastLoadResult, img::DecodeResult::TooLarge);
    EXPECT_EQ(img::LoadFailureText(image.lastLoadResult), "The picture is larger than this program opens.");

    // The same TIFF with 4 samples loads (the limit counts samples, it does not forbid them).
    const auto four = dir / "four.tif";
    ASSERT_TRUE(Magick({"-size", "16x8", "xc:red", "-alpha", "on", "-depth", "8", four.string()}));
    img::CDibImage ok;
    ASSERT_TRUE(ok.LoadFile(four, img::kTypeTiff, true));
    EXPECT_EQ(ok.GetWidth(), 16);

    // Byte patches of the size fields (the tools refuse to write such sizes).
    struct Patch {
        const char* file;
        std::vector<std::pair<size_t, std::string>> bytes;
        img::DecodeResult expected;
    };
    Make("p.pcx");
    Make("p.tga");
    Make("p.psd");
    const std::string ffff("\xFF\xFF", 2);
    const std::vector<Patch> patches = {
        {"p.pcx", {{10, ffff}, {66, ffff}}, img::DecodeResult::TooLarge},     // 65,536 rows of 65,535-byte lines
        {"p.pcx", {{66, ffff}}, img::DecodeResult::Ok},                       // long lines, few rows
        {"p.pcx", {{8, ffff}}, img::DecodeResult::Damaged},                   // lines too short for the width
        {"p.pcx", {{4, ffff}}, img::DecodeResult::Damaged},                   // x min beyond x max
        {"p.tga", {{12, ffff + ffff}}, img::DecodeResult::TooLarge},          // 65,535 x 65,535
        {"p.tga", {{16, std::string(1, '\0')}}, img::DecodeResult::Damaged},  // depth 0
        {"p.psd", {{14, std::string("\x00\x10\x00\x00\x00\x10\x00\x00", 8)}}, img::DecodeResult::TooLarge},
        {"p.psd", {{12, ffff}}, img::DecodeResult::Ok},  // 65,535 channels of a small picture
        {"p.psd",
         {{12, ffff}, {14, std::string("\x00\x00\x20\x00\x00\x00\x20\x00", 8)}},
         img::DecodeResult::TooLarge},                                                 // ... of 8192 x 8192
        {"p.psd", {{4, std::string("\x00\x02", 2)}}, img::DecodeResult::Unsupported},  // large-document format
    };
    for (const auto& p : patches) {
        SCOPED_TRACE(std::string(p.file) + " at " + std::to_string(p.bytes[0].first));
        std::string bytes = ReadFile(dir / p.file);
        for (const auto& [at, patch] : p.bytes) bytes.replace(at, patch.size(), patch);
        img::PictureHeader header;
        EXPECT_EQ(img::ReadPictureHeader(Span(bytes), std::string(p.file).ends_with(".tga"), header), p.expected);
    }
    // Netpbm sizes and sample values from the text header.
    const std::vector<std::pair<std::string, img::DecodeResult>> pnm = {
        {"P6\n# comment\n3 2\n255\n", img::DecodeResult::Ok},
        {"P6\n3000000 3000000\n255\n", img::DecodeResult::TooLarge},
        {"P5 16 16 70000\n", img::DecodeResult::Damaged},
        {"P6\n3", img::DecodeResult::Truncated},
        {"P7\nWIDTH 4\nHEIGHT 4\nDEPTH 65000\nMAXVAL 65535\nENDHDR\n", img::DecodeResult::Ok},
        {"P7\nWIDTH 40000\nHEIGHT 40000\nDEPTH 4\nMAXVAL 65535\nENDHDR\n", img::DecodeResult::TooLarge},
        {"P7\nWIDTH 4\nHEIGHT 4\n", img::DecodeResult::Truncated},
    };
    for (const auto& [text, expected] : pnm) {
        SCOPED_TRACE(text);
        img::PictureHeader header;
        EXPECT_EQ(img::ReadPictureHeader(Span(text), false, header), expected);
    }
    // Nothing recognised is never handed on.
    img::PictureHeader header;
    EXPECT_EQ(img::ReadPictureHeader(Span(std::string(64, 'z')), false, header), img::DecodeResult::Unsupported);
}

// A BMP whose bits offset leaves a gap after the colour table: the rows come from the offset.
// Files without a gap, and offsets outside the file or inside the headers, read as before.
TEST_F(GenericPictureTest, BmpRowsAreReadAtTheFileHeaderOffset) {
    for (bool palette : {false, true}) {
        SCOPED_TRACE(palette ? "8 bits" : "24 bits");
        const auto path = dir / (palette ? "pal.bmp" : "rgb.bmp");
        std::vector<std::string> args = {(dir / "src.ppm").string()};
        if (palette) args.insert(args.end(), {"-type", "Palette"});
        args.push_back("BMP3:" + path.string());
        ASSERT_TRUE(Magick(args));
        std::string bytes = ReadFile(path);
        const uint32_t offset = orv::LoadU32LE(reinterpret_cast<const uint8_t*>(bytes.data()) + 10);
        const std::string expected = DecodeRgb(path);

        auto load = [&](const std::string& content) {
            const auto f = dir / "variant.bmp";
            WriteFile(f, content);
            img::CDibImage image;
            return image.LoadFile(f, img::kTypeBmp, true) ? PictureRgb(image) : std::string("not loaded");
        };
        EXPECT_TRUE(load(bytes) == expected);

        // 100 bytes of gap, the offset moved past them.
        std::string gapped = bytes;
        gapped.insert(offset, std::string(100, '\x5A'));
        const uint32_t moved = offset + 100;
        gapped.replace(10, 4, std::string{char(moved), char(moved >> 8), char(moved >> 16), char(moved >> 24)});
        EXPECT_TRUE(load(gapped) == expected);

        // Offsets outside the file or inside the headers: the rows right after the table.
        for (uint32_t bad : {uint32_t(bytes.size() + 10), uint32_t(20), uint32_t(0)}) {
            std::string patched = bytes;
            patched.replace(10, 4, std::string{char(bad), char(bad >> 8), char(bad >> 16), char(bad >> 24)});
            EXPECT_TRUE(load(patched) == expected) << bad;
        }
    }
    // What this program writes has no gap and reads back the same.
    img::PackedDib dib = MakeTestDib(8, 9, 5);
    ASSERT_TRUE(img::WriteBmpFile(dib, dir / "ours.bmp", nullptr));
    img::PackedDib back = img::ReadBmpFile(dir / "ours.bmp");
    ASSERT_FALSE(back.IsNull());
    ASSERT_EQ(back.Size(), dib.Size());
    // The colour table and the rows (the header gains its colour count).
    EXPECT_EQ(std::memcmp(back.Data() + 40, dib.Data() + 40, dib.Size() - 40), 0);
}

// Small GIF, PNG and BMP files claiming pictures beyond the limits, under names that have no
// reader of their own (so the desktop's loaders get them): each is refused with the message,
// within a second or so and without the memory of the picture it claims (a child process whose
// address space may grow by 512 MB; the pictures would take 1.2 to 1.6 GB).
TEST(GenericPicture, ClaimedSizesAreRefusedBeforeTheLoaderMakesThePicture) {
    auto u16 = [](std::string& s, uint32_t v) { s += char(v), s += char(v >> 8); };
    auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
    // A 35-byte GIF, and a PNG of 20000 x 20000 RGB whose data holds one row.
    const std::string gif = wrapped::ClaimingGif(20000), png = wrapped::ClaimingPng(20000);
    // A BMP header of 20000 x 20000 at 24 bits and a few bytes.
    std::string bmp = "BM";
    u32(bmp, 154), u32(bmp, 0), u32(bmp, 54), u32(bmp, 40), u32(bmp, 20000), u32(bmp, 20000), u16(bmp, 1), u16(bmp, 24);
    bmp += std::string(24 + 100, '\0');

    ScratchDir dir;
    const struct {
        const char* name;
        const std::string& bytes;
    } files[] = {{"gif.pct", gif}, {"png.pic", png}, {"bmp.pct", bmp}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        WriteFile(dir / f.name, f.bytes);
        const BoundedRun run = RunBounded(
            [&] {
                img::CDibImage image;
                return !image.LoadFile(dir / f.name, img::kTypePict, true) &&
                       img::LoadFailureText(image.lastLoadResult) == "The picture is larger than this program opens.";
            },
            10, 512);
        EXPECT_TRUE(run.ok) << run.cpuSeconds << " s of processor time, " << run.growthKb / 1024 << " MB";
        EXPECT_LT(run.cpuSeconds, 6);
        EXPECT_LT(run.growthKb, 64 * 1024);
    }
}

// Pictures inside the wrappers whose loaders hand the data to a second loader of their own (a
// QuickTime image holding a GIF or a PNG, an icon collection holding a PNG), and a plain PBM
// header without pixels: the picture window's load and the size read for the wallpaper and the
// mail copies each refuse them as too large, in a child whose address space may grow by 512 MB
// (the pictures would take 1.2 to 3.6 GB, and took seconds).
TEST(GenericPicture, WrappedClaimsAreRefusedWithinBounds) {
    using namespace wrapped;
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"qt-gif.pct", QuickTimeImage(ClaimingGif(30000), "gif ", 30000, 30000)},
        {"qt-png.pct", QuickTimeImage(ClaimingPng(20000), "png ", 20000, 20000)},
        {"icns-png.pct", IconCollection({{"ic09", ClaimingPng(20000)}})},
    };
    ScratchDir dir;
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const auto path = dir / f.name;
        WriteFile(path, f.bytes);
        const BoundedRun load = RunBounded(
            [&] {
                img::CDibImage image;
                return !image.LoadFile(path, img::kTypePict, true) &&
                       img::LoadFailureText(image.lastLoadResult) == "The picture is larger than this program opens.";
            },
            10, 512);
        EXPECT_TRUE(load.ok) << load.cpuSeconds << " s of processor time, " << load.growthKb / 1024 << " MB";
        EXPECT_LT(load.cpuSeconds, 6);
        const BoundedRun size = RunBounded(
            [&] {
                int w = 0, h = 0;
                return img::ReadPictureSize(path, w, h) == img::DecodeResult::TooLarge && w == 0 && h == 0;
            },
            10, 512);
        EXPECT_TRUE(size.ok) << size.cpuSeconds << " s of processor time, " << size.growthKb / 1024 << " MB";
        EXPECT_LT(size.cpuSeconds, 6);
    }
}

// A plain PBM header of 44,444 x 4,044 in 17 bytes, with no pixel: cut short before its first
// row, under its own name and under one the desktop's loaders get, without making the picture
// (it took 180 MB and a second in the program's own reader).
TEST(GenericPicture, PixelessNetpbmHeaderIsCutShortWithoutMakingThePicture) {
    ScratchDir dir;
    for (const auto& [name, code] : {std::pair{"pixeless.pct", img::kTypePict}, {"pixeless.pbm", img::kTypePnm}}) {
        SCOPED_TRACE(name);
        const auto path = dir / name;
        WriteFile(path, wrapped::PixelessPbm());
        const BoundedRun load = RunBounded(
            [&] {
                img::CDibImage image;
                int w = 0, h = 0;
                return !image.LoadFile(path, code, true) && image.lastLoadResult == img::DecodeResult::Truncated &&
                       img::ReadPictureSize(path, w, h) == img::DecodeResult::Truncated;
            },
            10, 512);
        EXPECT_TRUE(load.ok) << load.cpuSeconds << " s of processor time, " << load.growthKb / 1024 << " MB";
        EXPECT_LT(load.growthKb, 32 * 1024);
    }
    // One row of data is a picture read in part.
    WriteFile(dir / "one-row.pct", "P1 16 4\n1010101010101010\n");
    img::CDibImage image;
    ASSERT_TRUE(image.LoadFile(dir / "one-row.pct", img::kTypePict, true));
    EXPECT_EQ(image.lastLoadResult, img::DecodeResult::Truncated);
    EXPECT_EQ(image.GetWidth(), 16);
}

// The picture the desktop's loader of the kind gives for a file, as RGB rows from the top.
std::string LoaderRgb(const std::filesystem::path& path, const char* kind) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(kind, nullptr);
    if (!loader) return {};
    const std::string bytes = ReadFile(path);
    GdkPixbuf* pixbuf = nullptr;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr))
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (!pixbuf) {
        g_object_unref(loader);
        return {};
    }
    std::string rgb;
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgb.append(reinterpret_cast<const char*>(pixels + size_t(y) * stride + size_t(x) * channels), 3);
    g_object_unref(loader);
    return rgb;
}

// Whole pictures of the other kinds handed to the desktop's loaders (the wrappers of a small PNG
// among them) give what the loader makes of them, Ok.
TEST_F(GenericPictureTest, WholePicturesOfTheOtherKindsAreWhatTheLoaderGives) {
    WriteTestPpm(dir / "src.ppm", 24, 16, 3);
    const std::string png = ReadFile(Make("inner.png"));
    WriteFile(dir / "qt.pct", wrapped::QuickTimeImage(png, "png ", 24, 16));
    WriteFile(dir / "icon.pct",
              wrapped::IconCollection({{"ic08", ReadFile(Make("big.png", {"-resize", "256x256!"}))}}));
    WriteFile(dir / "drawing.pct",
              "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'><rect width='20' height='5' "
              "fill='#c03020'/></svg>");
    std::filesystem::rename(Make("made.gif"), dir / "gif.pct");
    std::filesystem::rename(Make("made.xpm"), dir / "xpm.pct");
    Make("a.tga");
    for (const auto& [name, kind] : {std::pair{"qt.pct", "qtif"},
                                     {"icon.pct", "icns"},
                                     {"drawing.pct", "svg"},
                                     {"gif.pct", "gif"},
                                     {"xpm.pct", "xpm"},
                                     {"a.tga", "tga"}}) {
        SCOPED_TRACE(name);
        const std::string expected = LoaderRgb(dir / name, kind);
        ASSERT_FALSE(expected.empty());
        img::CDibImage image;
        ASSERT_TRUE(image.LoadFile(dir / name, img::kTypePict, true));
        EXPECT_EQ(image.lastLoadResult, img::DecodeResult::Ok);
        EXPECT_TRUE(PictureRgb(image) == expected);
        int w = 0, h = 0;
        EXPECT_EQ(img::ReadPictureSize(dir / name, w, h), img::DecodeResult::Ok);
        EXPECT_EQ(w, image.GetWidth());
        EXPECT_EQ(h, image.GetHeight());
    }
}

// Apple icon files open as icons (their code by name or by content is the icon reader's): the
// picture the desktop's loader makes of the largest icon, Ok; cut, with the reason or refused
// with it.
TEST_F(GenericPictureTest, AppleIconFilesOpenAsIcons) {
    const std::string png = ReadFile(Make("big.png", {"-resize", "256x256!"}));
    const std::string icns = wrapped::IconCollection({{"ic08", png}});
    WriteFile(dir / "a.icns", icns);
    const std::string expected = LoaderRgb(dir / "a.icns", "icns");
    ASSERT_FALSE(expected.empty());
    img::CDibImage image;
    ASSERT_TRUE(image.LoadFile(dir / "a.icns", img::kTypeIcon, true));
    EXPECT_EQ(image.lastLoadResult, img::DecodeResult::Ok);
    EXPECT_EQ(image.GetWidth(), 256);
    EXPECT_TRUE(PictureRgb(image) == expected);
    WriteFile(dir / "cut.icns", icns.substr(0, icns.size() / 2));
    img::CDibImage cut;
    cut.LoadFile(dir / "cut.icns", img::kTypeIcon, true);
    EXPECT_TRUE(cut.lastLoadResult == img::DecodeResult::Truncated || cut.lastLoadResult == img::DecodeResult::Damaged);
}

// Pictures under a name the desktop's loaders get, whole and cut: a whole file gives what the
// loader makes of it, unchanged; a cut one gives the rows the loader read, the rest black, with
// the reason for the notice (or is refused), never as a whole picture. Files by ImageMagick.
TEST_F(GenericPictureTest, CutPicturesReadByTheLoadersSayTheyAreCut) {
    WriteTestPpm(dir / "src.ppm", 64, 64, 7);
    const struct {
        const char* name;
        const char* loader;
        std::vector<std::string> extra;
    } kinds[] = {
        {"png", "png", {}},
        {"png", "png", {"-interlace", "PNG"}},
        {"jpg", "jpeg", {"-quality", "90"}},
        {"jpg", "jpeg", {"-interlace", "JPEG"}},
        {"bmp", "bmp", {}},
        {"ppm", "pnm", {}},
    };
    for (const auto& k : kinds) {
        const std::string made = std::string("made.") + k.name;
        const auto source = Make(made, k.extra);
        const std::string bytes = ReadFile(source);
        SCOPED_TRACE(made + (k.extra.empty() ? "" : " " + k.extra[0]));
        WriteFile(dir / "whole.pct", bytes);
        const std::string whole = LoaderRgb(dir / "whole.pct", k.loader);
        ASSERT_EQ(whole.size(), 64u * 64 * 3);
        {
            img::CDibImage image;
            ASSERT_TRUE(image.LoadFile(dir / "whole.pct", img::kTypePict, true));
            EXPECT_EQ(image.lastLoadResult, img::DecodeResult::Ok);
            EXPECT_TRUE(PictureRgb(image) == whole);
        }
        for (int percent : {60, 90, 99}) {
            SCOPED_TRACE(percent);
            WriteFile(dir / "cut.pct", bytes.substr(0, bytes.size() * percent / 100));
            img::CDibImage image;
            if (!image.LoadFile(dir / "cut.pct", img::kTypePict, true)) {
                EXPECT_TRUE(image.lastLoadResult == img::DecodeResult::Truncated ||
                            image.lastLoadResult == img::DecodeResult::Damaged);
                continue;
            }
            const std::string rgb = PictureRgb(image);
            ASSERT_EQ(rgb.size(), whole.size());
            // (Only the end of the file was cut: every row is there.)
            if (image.lastLoadResult == img::DecodeResult::Ok) {
                EXPECT_TRUE(rgb == whole);
                continue;
            }
            int read = 0, black = 0;
            for (size_t y = 0; y < 64; ++y) {
                const std::string row = rgb.substr(y * 192, 192);
                if (row == whole.substr(y * 192, 192))
                    ++read;
                else if (row == std::string(192, '\0'))
                    ++black;
            }
            // The rows of a progressive or interlaced picture are all there after its first
            // pass, coarser: only the reason tells it is cut.
            if (k.extra.empty() || k.extra[0] != "-interlace") {
                EXPECT_EQ(read + black, 64);
                EXPECT_GT(read, 0);
                if (percent < 99) EXPECT_LT(read, 64);  // (at 99 % a PNG lacks only its end)
            }
        }
    }
}

}  // namespace
}  // namespace orv::test
