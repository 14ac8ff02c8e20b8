// TIFF reading: files that libtiff-tools, netpbm and ImageMagick write in every compression,
// depth, photometric, alpha kind, plane layout, strip and tile layout and orientation read as
// tiff2rgba decodes them (exact at 8 bits without alpha), else as ImageMagick does within one
// step; documents receive the metadata; damaged and hostile files fail cleanly.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/formats/TiffFile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/imaging/codecs/TiffTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using img::CDibImage;
using img::DecodeResult;

// With 16 x 16 tiles this makes three columns and three rows, the last column 13 pixels wide and
// the last row 5 high. With 4 rows a strip it makes ten strips. The block indexes and kept-row
// counts in the tests below rest on these numbers, so a change here means working them out again.
constexpr int kW = 45, kH = 37;  // partial tiles and strips at both edges

// One missing tool is enough to skip every test of the fixture, since SetUp asks this before it
// makes any file.
bool HaveTiffTools() {
    for (const char* t : {"/usr/bin/convert", "/usr/bin/tiffcp", "/usr/bin/tiff2rgba", "/usr/bin/tiffset",
                          "/usr/bin/pamtotiff", "/usr/bin/pnmtotiffcmyk", "/usr/bin/tiffdump"})
        if (!HaveTool(t)) return false;
    return true;
}

// A picture with straight alpha: colour from the test PPM, alpha a ramp with 0 and 255 in it.
void WriteTestPam(const fs::path& ppm, const fs::path& pam) {
    const std::string p = ReadFile(ppm);
    // The header's length is found from the file's end, as all that is left after 3 bytes a pixel,
    // so the PPM header need not be parsed. This holds only for a binary PPM with 8-bit samples
    // and nothing behind the pixels.
    const size_t header = p.size() - size_t(kW) * kH * 3;
    std::string out = "P7\nWIDTH " + std::to_string(kW) + "\nHEIGHT " + std::to_string(kH) +
                      "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (int i = 0; i < kW * kH; ++i) {
        out.append(p, header + 3 * size_t(i), 3);
        const int x = i % kW, y = i / kW;
        // The first column is fully transparent and the last fully opaque; between them the ramp
        // wraps at 256. At x = 43, y = 36 it is 258 + 108 = 366, which gives 110.
        out += char(x == 0 ? 0 : x == kW - 1 ? 255 : (x * 6 + y * 3) % 256);
    }
    WriteFile(pam, out);
}

// Shared ground for the reader tests: SetUp derives every source picture from one PPM, Make turns
// a source into the TIFF under test by running an outside tool, and Read decodes that through our
// reader. A test then compares the pixels with another decoder's or with those of an undamaged
// copy.
class TiffRead : public ::testing::Test {
protected:
    // The order matters: base.ppm comes first because the PAM with alpha, the uncompressed RGB
    // TIFF and the grey PGM are all made from it.
    void SetUp() override {
        if (!HaveTiffTools()) ORV_SKIP_MISSING() << "libtiff-tools, netpbm or ImageMagick missing";
        WriteTestPpm(dir / "base.ppm", kW, kH, 3);
        WriteTestPam(dir / "base.ppm", dir / "base.pam");
        ASSERT_TRUE(Magick({(dir / "base.ppm").string(), "-compress", "none", (dir / "rgb.tif").string()}));
        ASSERT_TRUE(Magick({(dir / "base.ppm").string(), "-colorspace", "gray", (dir / "gray.pgm").string()}));
    }

    // Runs a command whose words may name {base}, {pam}, {rgb}, {gray}, {fax} and {out}; a
    // last word ">{out}" sends the standard output there.
    bool Make(const std::vector<std::string>& words, const fs::path& out) {
        std::vector<std::string> argv;
        bool toStdout = false;
        // Taken by value because the placeholders are replaced inside the word, while the caller's
        // command stays unchanged and can be run again for another output.
        for (std::string w : words) {
            // The redirection word is only noted and never passed to the program; the output is
            // written to the file after the run.
            if (w == ">{out}") {
                toStdout = true;
                continue;
            }
            // Each placeholder is replaced once in a word, at its first occurrence. {out} stands
            // for this call's argument, the others for fixed names in the scratch directory, so a
            // file written as {fax} by one command is found by the next.
            for (const auto& [key, value] : std::map<std::string, fs::path>{{"{base}", dir / "base.ppm"},
                                                                            {"{pam}", dir / "base.pam"},
                                                                            {"{rgb}", dir / "rgb.tif"},
                                                                            {"{gray}", dir / "gray.pgm"},
                                                                            {"{fax}", dir / "fax.tif"},
                                                                            {"{out}", out}})
                if (auto at = w.find(key); at != std::string::npos) w.replace(at, key.size(), value.string());
            argv.push_back(w);
        }
        auto result = orv::test::Run(argv);
        // The file is written only when the command succeeded, so a failed run leaves no new
        // output under that name.
        if (result && toStdout) WriteFile(out, *result);
        return result.has_value();
    }

    // The defaults ask for pixels only; a test passes doc to receive the metadata and result to
    // learn why a read failed or gave only a part.
    std::unique_ptr<CDibImage> Read(const fs::path& p, img::ImageDocValues* doc = nullptr,
                                    img::TiffReadOptions options = {}, DecodeResult* result = nullptr) {
        return img::ReadTiffFile(p, doc, options, result);
    }

    // gtest builds a new fixture object for each test, so the tests do not share this member or
    // the files they make under it.
    ScratchDir dir;
};

// Tiff2Rgba: tiff2rgba's picture; Magick: ImageMagick's; Source: the test picture itself
// (ImageMagick does not read its own 24-bit files back).
enum class Reference { Tiff2Rgba, Magick, Source };

// One row of the layout test: how the file is made, whose decoding counts as right, and how far
// the reader may differ from it.
struct LayoutCase {
    const char* name;
    // Run in order with the same {out}; a later command may work on the {fax} file an earlier one
    // made, or change {out} in place.
    std::vector<std::vector<std::string>> commands;
    Reference reference;
    // The largest difference allowed in one colour byte: 0 demands equality, while the deeper
    // samples get a step or two because decoders cut or round them to 8 bits differently.
    int tolerance;
    int bits;  // of the picture read
};

// Each name also becomes a test name once its other characters are turned into underscores, and
// gtest demands that those be unique within the suite. Cases that tiffcp lays out anew from a fax
// file first write {fax} with ImageMagick. Both palette cases expect 8 bits a pixel, the 4-bit one
// as well.
const LayoutCase kLayouts[] = {
    {"uncompressed RGB", {{"/usr/bin/tiffcp", "-c", "none", "{rgb}", "{out}"}}, Reference::Tiff2Rgba, 0, 24},
    {"LZW", {{"/usr/bin/tiffcp", "-c", "lzw", "{rgb}", "{out}"}}, Reference::Tiff2Rgba, 0, 24},
    {"LZW with predictor", {{"/usr/bin/tiffcp", "-c", "lzw:2", "{rgb}", "{out}"}}, Reference::Tiff2Rgba, 0, 24},
    {"Deflate with predictor", {{"/usr/bin/tiffcp", "-c", "zip:2", "{rgb}", "{out}"}}, Reference::Tiff2Rgba, 0, 24},
    {"PackBits", {{"/usr/bin/tiffcp", "-c", "packbits", "{rgb}", "{out}"}}, Reference::Tiff2Rgba, 0, 24},
    {"JPEG in YCbCr", {{"/usr/bin/tiffcp", "-c", "jpeg", "{rgb}", "{out}"}}, Reference::Tiff2Rgba, 0, 24},
    {"JPEG in RGB", {{"/usr/bin/tiffcp", "-c", "jpeg:r", "{rgb}", "{out}"}}, Reference::Tiff2Rgba, 0, 24},
    {"tiles with partial edges",
     {{"/usr/bin/tiffcp", "-c", "lzw", "-t", "-w", "16", "-l", "16", "{rgb}", "{out}"}},
     Reference::Tiff2Rgba,
     0,
     24},
    {"separate planes", {{"/usr/bin/tiffcp", "-p", "separate", "{rgb}", "{out}"}}, Reference::Tiff2Rgba, 0, 24},
    {"separate planes in tiles",
     {{"/usr/bin/tiffcp", "-p", "separate", "-t", "-w", "16", "-l", "16", "{rgb}", "{out}"}},
     Reference::Tiff2Rgba,
     0,
     24},
    {"one row a strip", {{"/usr/bin/tiffcp", "-r", "1", "{rgb}", "{out}"}}, Reference::Tiff2Rgba, 0, 24},
    {"16-bit big-endian",
     {{"/usr/bin/convert", "{base}", "-endian", "MSB", "-depth", "16", "{out}"}},
     Reference::Tiff2Rgba,
     1,
     24},
    {"16-bit LZW",
     {{"/usr/bin/convert", "{base}", "-depth", "16", "-compress", "lzw", "{out}"}},
     Reference::Tiff2Rgba,
     1,
     24},
    {"12-bit RGB", {{"/usr/bin/convert", "{base}", "-depth", "12", "{out}"}}, Reference::Magick, 1, 24},
    {"4-bit RGB scaled", {{"/usr/bin/convert", "{base}", "-depth", "4", "{out}"}}, Reference::Magick, 1, 24},
    {"2-bit RGB scaled", {{"/usr/bin/convert", "{base}", "-depth", "2", "{out}"}}, Reference::Magick, 1, 24},
    {"24-bit RGB", {{"/usr/bin/convert", "{base}", "-depth", "24", "{out}"}}, Reference::Source, 1, 24},
    {"32-bit RGB", {{"/usr/bin/convert", "{base}", "-depth", "32", "{out}"}}, Reference::Magick, 1, 24},
    {"32-bit float",
     {{"/usr/bin/convert", "{base}", "-define", "quantum:format=floating-point", "-depth", "32", "-compress", "zip",
       "{out}"}},
     Reference::Magick,
     1,
     24},
    {"8-bit grey", {{"/usr/bin/convert", "{gray}", "-compress", "lzw", "{out}"}}, Reference::Tiff2Rgba, 0, 8},
    {"8-bit grey, min-is-white",
     {{"/usr/bin/pamtotiff", "-miniswhite", "{gray}", ">{out}"}},
     Reference::Tiff2Rgba,
     0,
     8},
    {"grey without a Photometric tag reads as min-is-black",
     {{"/usr/bin/convert", "{gray}", "{out}"}, {"/usr/bin/tiffset", "-u", "262", "{out}"}},
     Reference::Tiff2Rgba,
     0,
     8},
    {"4-bit grey scales 15 to 255",
     {{"/usr/bin/convert", "{gray}", "-depth", "4", "{out}"}},
     Reference::Tiff2Rgba,
     0,
     8},
    {"16-bit grey", {{"/usr/bin/convert", "{gray}", "-depth", "16", "{out}"}}, Reference::Tiff2Rgba, 1, 8},
    {"bilevel G4",
     {{"/usr/bin/convert", "{base}", "-monochrome", "-compress", "group4", "{out}"}},
     Reference::Tiff2Rgba,
     0,
     1},
    {"bilevel G3",
     {{"/usr/bin/convert", "{base}", "-monochrome", "-compress", "fax", "{out}"}},
     Reference::Tiff2Rgba,
     0,
     1},
    {"bilevel G4, 5 rows a strip (the last strip short)",
     {{"/usr/bin/convert", "{base}", "-monochrome", "-compress", "group4", "{fax}"},
      {"/usr/bin/tiffcp", "-c", "g4", "-r", "5", "{fax}", "{out}"}},
     Reference::Tiff2Rgba,
     0,
     1},
    {"bilevel in LSB-first fill order",
     {{"/usr/bin/convert", "{base}", "-monochrome", "-compress", "group4", "{fax}"},
      {"/usr/bin/tiffcp", "-c", "none", "-f", "lsb2msb", "{fax}", "{out}"}},
     Reference::Tiff2Rgba,
     0,
     1},
    {"bilevel G4 in tiles",
     {{"/usr/bin/convert", "{base}", "-monochrome", "-compress", "group4", "{fax}"},
      {"/usr/bin/tiffcp", "-c", "g4", "-t", "-w", "16", "-l", "16", "{fax}", "{out}"}},
     Reference::Tiff2Rgba,
     0,
     1},
    {"8-bit palette, 16-bit map",
     {{"/usr/bin/convert", "{base}", "-colors", "200", "-type", "Palette", "{out}"}},
     Reference::Tiff2Rgba,
     0,
     8},
    {"4-bit palette",
     {{"/usr/bin/convert", "{base}", "-colors", "12", "-depth", "4", "{out}"}},
     Reference::Tiff2Rgba,
     0,
     8},
    {"8-bit CMYK", {{"/usr/bin/convert", "{base}", "-colorspace", "CMYK", "{out}"}}, Reference::Tiff2Rgba, 0, 24},
    {"8-bit CMYK from netpbm",
     {{"/bin/sh", "-c", "exec /usr/bin/pnmtotiffcmyk \"$1\" > \"$2\"", "sh", "{base}", "{out}"}},
     Reference::Tiff2Rgba,
     0,
     24},
    {"16-bit CMYK",
     {{"/usr/bin/convert", "{base}", "-colorspace", "CMYK", "-depth", "16", "{out}"}},
     Reference::Magick,
     2,
     24},
    {"CIE Lab", {{"/usr/bin/convert", "{base}", "-colorspace", "Lab", "{out}"}}, Reference::Tiff2Rgba, 0, 24},
};

// Joins the fixture's files and helpers with one LayoutCase per test, so each layout passes, fails
// or is skipped by itself.
class TiffLayouts : public TiffRead, public ::testing::WithParamInterface<LayoutCase> {};

// Makes the file, reads it, checks depth and the absence of a mask, then picks the reference
// pixels and compares byte by byte. The reference is decoded from the same file, except for
// Source, which goes back to the PPM.
TEST_P(TiffLayouts, ReadsAsTheReferenceDecodes) {
    const LayoutCase& c = GetParam();
    const fs::path out = dir / "case.tif";
    for (const auto& cmd : c.commands) ASSERT_TRUE(Make(cmd, out)) << c.name;
    // Set to a failure beforehand; it only serves the message when no image comes back.
    DecodeResult result = DecodeResult::Damaged;
    auto image = Read(out, nullptr, {}, &result);
    ASSERT_TRUE(image) << c.name << ": " << int(result);
    EXPECT_EQ(image->GetBitsPerPixel(), c.bits) << c.name;
    EXPECT_FALSE(image->HasMask()) << c.name;
    std::string expected;
    if (c.reference == Reference::Tiff2Rgba) {
        auto rgb = Tiff2RgbaRgb(out, dir.Path());
        ASSERT_TRUE(rgb) << c.name;
        expected = *rgb;
    } else if (c.reference == Reference::Magick) {
        // The suffix makes ImageMagick decode only the first picture of the file.
        expected = DecodeRgb(out.string() + "[0]");
    } else {
        const std::string ppm = ReadFile(dir / "base.ppm");
        // Counting 3 bytes a pixel from the end skips the PPM header, as WriteTestPam does.
        expected = ppm.substr(ppm.size() - size_t(kW) * kH * 3);
    }
    const ByteDiff d = CompareBytes(ImageRgb(*image), expected);
    EXPECT_LE(d.max, c.tolerance) << c.name << ": at byte " << d.at << " (pixel " << d.at / 3 << ")";
}

// gtest allows only letters, digits and underscores in a parameter's name, so "LZW with predictor"
// runs as LZW_with_predictor.
INSTANTIATE_TEST_SUITE_P(Layouts, TiffLayouts, ::testing::ValuesIn(kLayouts), [](const auto& info) {
    std::string n;
    // The cast matters because isalnum is undefined for negative values other than EOF, which a
    // plain char can hold.
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(uint8_t(*p)) ? *p : '_';
    return n;
});

// Orientation applies on every path, as libtiff's RGBA interface applies it.
TEST_F(TiffRead, EveryOrientationReadsAsTiff2Rgba) {
    // This command names its target as {fax}, so it has no use for an output path and gets an
    // empty one.
    ASSERT_TRUE(Make({"/usr/bin/convert", "{base}", "-monochrome", "-compress", "group4", "{fax}"}, {}));
    const struct {
        const char* name;
        std::vector<std::string> copy;
    } sources[] = {
        {"contiguous strips", {"/usr/bin/tiffcp", "-c", "lzw", "{rgb}", "{out}"}},
        {"separate tiles", {"/usr/bin/tiffcp", "-p", "separate", "-t", "-w", "16", "-l", "16", "{rgb}", "{out}"}},
        {"bilevel", {"/usr/bin/tiffcp", "{fax}", "{out}"}},
        {"CIE Lab", {"/usr/bin/convert", "{base}", "-colorspace", "Lab", "{out}"}},
    };
    for (const auto& s : sources) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const fs::path out = dir / "oriented.tif";
            // Every orientation starts from a fresh copy, so a tag set in the round before cannot
            // carry over.
            fs::remove(out);
            ASSERT_TRUE(Make(s.copy, out));
            // Tag 274 is Orientation. tiffset changes the tag and leaves the stored pixels alone,
            // so any turning or mirroring has to come from the reader.
            ASSERT_TRUE(orv::test::Run({"/usr/bin/tiffset", "-s", "274", std::to_string(orientation), out.string()}));
            auto image = Read(out);
            ASSERT_TRUE(image) << s.name << " " << orientation;
            auto expected = Tiff2RgbaRgb(out, dir.Path());
            ASSERT_TRUE(expected);
            EXPECT_EQ(CompareBytes(ImageRgb(*image), *expected).max, 0) << s.name << ", orientation " << orientation;
        }
    }
}

// Alpha: straight (unassociated) alpha is kept as it is, premultiplied alpha is divided out;
// both match ImageMagick's straight RGBA where the pixel is not too transparent to tell.
TEST_F(TiffRead, AlphaKindsReadAsStraightColourAndMask) {
    const struct {
        const char* name;
        std::vector<std::string> make;
        // Pixels below minAlpha are left out of the colour comparison. Dividing by a small alpha
        // magnifies rounding: at 8 bits and alpha 64, one stored step is worth 255 / 64, about 4
        // steps of straight colour, hence 64 and 4. At 16 bits even alpha 1 is stored as 257, and
        // one step is worth 65535 / 257 = 255 of the fine steps, just under one 8-bit step, hence
        // 1 and 1.
        int minAlpha, tolerance;
        int bits;
    } cases[] = {
        {"unassociated RGBA", {"/usr/bin/convert", "{pam}", "{out}"}, 1, 0, 24},
        {"unassociated RGBA, separate planes", {"/usr/bin/convert", "{pam}", "-interlace", "plane", "{out}"}, 1, 0, 24},
        {"associated RGBA", {"/usr/bin/convert", "{pam}", "-define", "tiff:alpha=associated", "{out}"}, 64, 4, 24},
        {"16-bit unassociated RGBA", {"/usr/bin/convert", "{pam}", "-depth", "16", "{out}"}, 1, 1, 24},
        // Divided by alpha before the cut to 8 bits: faint pixels keep their colour.
        {"16-bit associated RGBA",
         {"/usr/bin/convert", "{pam}", "-depth", "16", "-define", "tiff:alpha=associated", "{out}"},
         1,
         1,
         24},
        {"16-bit grey with associated alpha",
         {"/usr/bin/convert", "{pam}", "-colorspace", "gray", "-depth", "16", "-define", "tiff:alpha=associated",
          "{out}"},
         1,
         1,
         8},
        {"grey with unassociated alpha", {"/usr/bin/convert", "{pam}", "-colorspace", "gray", "{out}"}, 1, 0, 8},
    };
    for (const auto& c : cases) {
        const fs::path out = dir / "alpha.tif";
        fs::remove(out);
        ASSERT_TRUE(Make(c.make, out)) << c.name;
        auto image = Read(out);
        ASSERT_TRUE(image) << c.name;
        ASSERT_TRUE(image->HasMask()) << c.name;
        EXPECT_EQ(image->GetBitsPerPixel(), c.bits) << c.name;
        // All three strings run through the pixels in the same order, with 4, 3 and 1 bytes a
        // pixel, so one index i finds the same pixel in each.
        const std::string rgba = MagickRgba(out), rgb = ImageRgb(*image), mask = PictureMask(*image);
        ASSERT_EQ(rgba.size(), size_t(kW) * kH * 4) << c.name;
        int worst = 0, alphaWorst = 0;
        for (int i = 0; i < kW * kH; ++i) {
            const int a = uint8_t(rgba[4 * size_t(i) + 3]);
            // Alpha is compared before the skip below, so it is checked for every pixel, the fully
            // transparent ones included.
            alphaWorst = std::max(alphaWorst, std::abs(a - int(uint8_t(mask[size_t(i)]))));
            // With minAlpha 1 this passes over alpha 0 alone, where the colour cannot be seen and
            // the decoders need not agree on it.
            if (a < c.minAlpha) continue;
            for (int k = 0; k < 3; ++k)
                worst = std::max(
                    worst, std::abs(int(uint8_t(rgba[4 * size_t(i) + k])) - int(uint8_t(rgb[3 * size_t(i) + k]))));
        }
        // Alpha must match exactly where the colours must, and may be one step off in the cases
        // that allow rounding.
        EXPECT_LE(alphaWorst, c.tolerance ? 1 : 0) << c.name;
        EXPECT_LE(worst, c.tolerance) << c.name;
    }
}

// A layout tiff2rgba reads exactly: the tiled and the striped copy of a picture agree.
TEST_F(TiffRead, TiledAndStripedCopiesReadTheSame) {
    // Tiles of 32 x 16 cover the 45 x 37 picture in two columns and three rows, so the right and
    // bottom tiles hold padding that must not reach the image.
    ASSERT_TRUE(Make({"/usr/bin/tiffcp", "-t", "-w", "32", "-l", "16", "{rgb}", "{out}"}, dir / "tiled.tif"));
    auto tiled = Read(dir / "tiled.tif");
    auto striped = Read(dir / "rgb.tif");
    ASSERT_TRUE(tiled && striped);
    EXPECT_EQ(ImageRgb(*tiled), ImageRgb(*striped));
}

// Gives n bytes rising by step and wrapping at 256: with step 5, index 51 holds 255 and index 52
// holds 4.
std::vector<uint8_t> Ramp(size_t n, unsigned step = 1) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * step);
    return v;
}

// Files laid out with libtiff for cases no tool writes.
TEST_F(TiffRead, HandMadeLayouts) {
    // Being constants with constant initialisers, these can be read inside the lambdas below
    // without a capture.
    const int w = 16, h = 4;
    // A colour map whose values all fit in a byte was written with 8-bit values: taken as is.
    {
        const fs::path p = dir / "map8.tif";
        ASSERT_TRUE(WriteTiffWithLibtiff(
            p,
            [](TIFF* t) {
                TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w), TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
                TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8), TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
                TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
                // TIFFTAG_COLORMAP takes three separate arrays, each with one value for every
                // possible index, so 256 of them at 8 bits.
                std::vector<uint16_t> r(256), g(256), b(256);
                for (int i = 0; i < 256; ++i)
                    r[size_t(i)] = uint16_t(i), g[size_t(i)] = uint16_t(255 - i), b[size_t(i)] = 7;
                // libtiff copies the arrays into its directory, so the vectors may end with the
                // lambda.
                TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
            },
            Ramp(w * h, 5), w, h));
        auto image = Read(p);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->GetBitsPerPixel(), 8);
        const img::Palette* pal = image->GetPalette();
        ASSERT_TRUE(pal);
        ASSERT_EQ(pal->GetEntryCount(), 256);
        // Entry 200 was written as 200, 255 - 200 = 55 and 7. Taken as 16-bit values and cut to
        // their high bytes, all three would be 0.
        EXPECT_EQ((*pal)[200].peRed, 200);
        EXPECT_EQ((*pal)[200].peGreen, 55);
        EXPECT_EQ((*pal)[200].peBlue, 7);
        const std::string rgb = ImageRgb(*image);
        EXPECT_EQ(uint8_t(rgb[3 * 10]), 50);  // index 50 at pixel 10
    }
    // 16-bit palette indices: a picture in the colours of the 65536-entry map.
    {
        const fs::path p = dir / "pal16.tif";
        std::vector<uint8_t> data(size_t(w) * h * 2);
        for (size_t i = 0; i < data.size() / 2; ++i) {
            // The highest index is 63 x 1000 = 63000, which still fits in 16 bits, so no two
            // pixels share an index.
            const uint16_t v = uint16_t(i * 1000);
            // libtiff takes 16-bit samples in the machine's own byte order and swaps them itself
            // if the file needs it, so the value is copied as it lies in memory.
            std::memcpy(&data[2 * i], &v, 2);
        }
        ASSERT_TRUE(WriteTiffWithLibtiff(
            p,
            [](TIFF* t) {
                TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w), TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
                TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16), TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
                TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
                std::vector<uint16_t> r(65536), g(65536), b(65536);
                // These values go far beyond a byte, so the 8-bit rule of the first block does not
                // apply and the reader has to take the high bytes.
                for (size_t i = 0; i < r.size(); ++i) r[i] = uint16_t(i), g[i] = uint16_t(~i), b[i] = 0x8080;
                TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
            },
            data, size_t(w) * 2, h));
        auto image = Read(p);
        ASSERT_TRUE(image);
        // An 8-bit image can name only 256 colours, so a picture with 16-bit indices has to come
        // back as true colour.
        EXPECT_EQ(image->GetBitsPerPixel(), 24);
        const std::string rgb = ImageRgb(*image);
        // 20000 is 0x4E20, so red is 0x4E = 78; its complement 0xB1DF gives green 0xB1 = 177.
        const uint16_t v = 20 * 1000;                      // pixel 20
        EXPECT_EQ(uint8_t(rgb[3 * 20]), uint8_t(v >> 8));  // the map's high bytes
        EXPECT_EQ(uint8_t(rgb[3 * 20 + 1]), uint8_t(uint16_t(~v) >> 8));
        EXPECT_EQ(uint8_t(rgb[3 * 20 + 2]), 128);
    }
    // An RGB file with 4 samples and no ExtraSamples: the fourth is premultiplied alpha.
    {
        const fs::path p = dir / "rgb4.tif";
        std::vector<uint8_t> data(size_t(w) * h * 4);
        for (size_t i = 0; i < data.size() / 4; ++i) {
            // Each colour is at most the alpha of 200, as premultiplied samples must be. The value
            // 200 makes both divisions below end in a fraction (63.75 and 127.5), so rounding and
            // cutting give different results.
            data[4 * i] = 50, data[4 * i + 1] = 100, data[4 * i + 2] = 0, data[4 * i + 3] = 200;
        }
        ASSERT_TRUE(WriteTiffWithLibtiff(
            p,
            [](TIFF* t) {
                TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w), TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
                TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8), TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
                TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            },
            data, size_t(w) * 4, h));
        auto image = Read(p);
        ASSERT_TRUE(image);
        ASSERT_TRUE(image->HasMask());
        // The alpha itself becomes the mask unchanged; only the colours are divided.
        EXPECT_EQ(image->GetMaskValue(3, 2), 200);
        const std::string rgb = ImageRgb(*image);
        EXPECT_EQ(uint8_t(rgb[0]), 64);   // 50 x 255 / 200, rounded
        EXPECT_EQ(uint8_t(rgb[1]), 128);  // 100 x 255 / 200, rounded
    }
    // Raw YCbCr (no JPEG) goes through libtiff's conversion and matches tiff2rgba.
    {
        const fs::path p = dir / "ycbcr.tif";
        ASSERT_TRUE(WriteTiffWithLibtiff(
            p,
            [](TIFF* t) {
                TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w), TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
                TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8), TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
                TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
                // Without this tag TIFF assumes 2 x 2 subsampling, where four pixels share one Cb
                // and Cr pair; 1 x 1 makes each pixel the 3 bytes that the data below supplies.
                TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
            },
            Ramp(size_t(w) * h * 3, 3), size_t(w) * 3, 2));
        auto image = Read(p);
        ASSERT_TRUE(image);
        auto expected = Tiff2RgbaRgb(p, dir.Path());
        ASSERT_TRUE(expected);
        EXPECT_EQ(ImageRgb(*image), *expected);
    }
}

// What a document receives: profile, description (cut to 240), compression, resolution.
TEST_F(TiffRead, DocumentValues) {
    const std::string longText(300, 'd');
    ASSERT_TRUE(Make({"/usr/bin/convert", "{base}", "-compress", "lzw", "-set", "comment", longText, "-units",
                      "PixelsPerInch", "-density", "300", "{out}"},
                     dir / "a.tif"));
    img::ImageDocValues doc;
    ASSERT_TRUE(Read(dir / "a.tif", &doc));
    EXPECT_EQ(doc.tiffCompression, COMPRESSION_LZW);
    EXPECT_EQ(doc.xDpi, 300);
    EXPECT_EQ(doc.yDpi, 300);
    const img::ImageTag* comment = doc.FindTag("comment");
    ASSERT_TRUE(comment);
    // The tag's size is one more than the 240 characters that Text() returns.
    EXPECT_EQ(comment->Size(), 241u);
    EXPECT_EQ(comment->Text(), longText.substr(0, 240));

    // 118.11 dots a centimetre is 300 dots an inch.
    ASSERT_TRUE(Make({"/usr/bin/convert", "{base}", "-units", "PixelsPerCentimeter", "-density", "118.11", "{out}"},
                     dir / "cm.tif"));
    img::ImageDocValues cm;
    ASSERT_TRUE(Read(dir / "cm.tif", &cm));
    EXPECT_EQ(cm.xDpi, 300);
    EXPECT_EQ(cm.yDpi, 300);

    // Only one of the two resolutions leaves the document's as it was; no Compression tag is 1.
    fs::copy_file(dir / "rgb.tif", dir / "one.tif");
    // Sets XResolution (282) to 150, then removes YResolution (283) and Compression (259). The
    // strips of rgb.tif are uncompressed, so the file still decodes without the Compression tag.
    ASSERT_TRUE(orv::test::Run({"/usr/bin/tiffset", "-s", "282", "150", (dir / "one.tif").string()}));
    ASSERT_TRUE(orv::test::Run({"/usr/bin/tiffset", "-u", "283", (dir / "one.tif").string()}));
    ASSERT_TRUE(orv::test::Run({"/usr/bin/tiffset", "-u", "259", (dir / "one.tif").string()}));
    img::ImageDocValues one;
    // Values that are neither zero nor the file's 150, so it shows whether the reader left them
    // alone.
    one.xDpi = one.yDpi = 96;
    ASSERT_TRUE(Read(dir / "one.tif", &one));
    EXPECT_EQ(one.xDpi, 96);
    EXPECT_EQ(one.tiffCompression, COMPRESSION_NONE);

    // The ICC profile travels byte for byte.
    std::string profile(1000, '\0');
    // The bytes wrap through the whole range and begin with a zero, so a copy that stopped at a
    // zero byte would fail the comparison.
    for (size_t i = 0; i < profile.size(); ++i) profile[i] = char(i * 7);
    WriteFile(dir / "profile.bin", profile);
    fs::copy_file(dir / "rgb.tif", dir / "icc.tif");
    TIFF* t = TIFFOpen((dir / "icc.tif").c_str(), "r+");
    ASSERT_TRUE(t);
    // TIFFSetField takes variable arguments and reads the length as a 32-bit value, so the size_t
    // has to be cast.
    TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(profile.size()), profile.data());
    // The directory has grown by an entry and no longer fits in its old place, so libtiff writes
    // it elsewhere in the file and points to it there.
    TIFFRewriteDirectory(t);
    TIFFClose(t);
    img::ImageDocValues icc;
    ASSERT_TRUE(Read(dir / "icc.tif", &icc));
    const img::ImageTag* tag = icc.FindTag("tif_icc_profile");
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->flags, 0);
    EXPECT_EQ(std::string(tag->data.begin(), tag->data.end()), profile);
}

// Pages: every page not marked as a reduced copy, unless the first page is asked for.
TEST_F(TiffRead, PagesFormAChain) {
    // The pages measure 20 x 10, 21 x 11 and 22 x 12, so a page's width tells which one it is in
    // all the checks below.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(
            Magick({"-size", std::to_string(20 + i) + "x" + std::to_string(10 + i), "xc:gray" + std::to_string(10 * i),
                    "-monochrome", "-compress", "group4", (dir / ("p" + std::to_string(i) + ".tif")).string()}));
    ASSERT_TRUE(orv::test::Run({"/usr/bin/tiffcp", (dir / "p0.tif").string(), (dir / "p1.tif").string(),
                                (dir / "p2.tif").string(), (dir / "three.tif").string()}));
    img::ImageDocValues doc;
    auto image = Read(dir / "three.tif", &doc);
    ASSERT_TRUE(image);
    int count = 0;
    // The first image owns the place at the head of the chain and NextPage leads on until null;
    // count moves along with it, so page n must be 20 + n wide.
    for (CDibImage* p = image.get(); p; p = p->NextPage(), ++count) {
        EXPECT_EQ(p->GetWidth(), 20 + count);
        EXPECT_EQ(p->GetBitsPerPixel(), 1);
    }
    EXPECT_EQ(count, 3);
    EXPECT_EQ(doc.tiffCompression, COMPRESSION_CCITTFAX4);

    img::TiffReadOptions first;
    first.firstPageOnly = true;
    auto one = Read(dir / "three.tif", nullptr, first);
    ASSERT_TRUE(one);
    EXPECT_FALSE(one->NextPage());

    // The second page marked as a reduced-resolution copy is left out.
    ASSERT_TRUE(orv::test::Run({"/usr/bin/tiffset", "-d", "1", "-s", "254", "1", (dir / "three.tif").string()}));
    auto two = Read(dir / "three.tif");
    ASSERT_TRUE(two && two->NextPage());
    // With the 21-pixel page left out, the page 22 pixels wide follows the first directly.
    EXPECT_EQ(two->NextPage()->GetWidth(), 22);
    EXPECT_FALSE(two->NextPage()->NextPage());

    // Through the load dispatch, with no document: pixels and pages.
    CDibImage loaded;
    ASSERT_TRUE(loaded.LoadFile(dir / "three.tif", img::kTypeTiff, false));
    EXPECT_EQ(loaded.GetWidth(), 20);
    ASSERT_TRUE(loaded.NextPage());
    int w = 0, h = 0;
    // The size asked for without a load is that of the first page.
    ASSERT_TRUE(img::GetTiffImageSize(dir / "three.tif", &w, &h));
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 10);
}

// A file of several pages cut short (or whose later page's data is gone) shows the pages read
// whole, as part of the file: never fewer pages as if that were all of it.
TEST_F(TiffRead, CutPagesFilesKeepThePagesReadAndSaySo) {
    // The flipped picture goes in the middle, so a page that was repeated or put in the wrong
    // place would differ from the one it is compared with.
    ASSERT_TRUE(Magick({(dir / "base.ppm").string(), "-flip", "-compress", "none", (dir / "flip.tif").string()}));
    const fs::path whole = dir / "three.tif";
    // 1000 rows a strip is more than the picture's 37, so every page has exactly one strip and one
    // offset to cut at.
    ASSERT_TRUE(orv::test::Run({"/usr/bin/tiffcp", "-c", "lzw", "-r", "1000", (dir / "rgb.tif").string(),
                                (dir / "flip.tif").string(), (dir / "rgb.tif").string(), whole.string()}));
    DecodeResult wholeResult = DecodeResult::Damaged;
    auto full = Read(whole, nullptr, {}, &wholeResult);
    ASSERT_TRUE(full);
    ASSERT_EQ(wholeResult, DecodeResult::Ok);
    // Where each page's directory and strip lie (libtiff writes a page's strip, then its
    // directory), and where the third page's strip offset is stored.
    std::vector<uint64_t> directory, strip;
    uint64_t thirdStripEntry = 0;
    {
        TIFF* t = TIFFOpen(whole.c_str(), "r");
        ASSERT_TRUE(t);
        do {
            // Both offsets are taken while the page is the current directory; TIFFReadDirectory
            // then moves on, and returns 0 after the last page.
            directory.push_back(TIFFCurrentDirOffset(t));
            strip.push_back(TIFFGetStrileOffset(t, 0));
        } while (TIFFReadDirectory(t));
        TIFFClose(t);
    }
    ASSERT_EQ(directory.size(), 3u);
    std::string bytes = ReadFile(whole);
    // The helpers below put the low byte first, which is right only for a little-endian file.
    ASSERT_EQ(bytes.substr(0, 2), "II");
    // These two checks pin the order second directory, third strip, third directory. The cut
    // positions in the table mean what their names say only as long as it holds.
    ASSERT_LT(strip[2], directory[2]);
    ASSERT_LT(directory[1], strip[2]);
    const auto u16 = [&](uint64_t at) { return unsigned(uint8_t(bytes[at])) | unsigned(uint8_t(bytes[at + 1])) << 8; };
    // A directory is a 2-byte count followed by 12-byte entries: tag, type, count, then the value
    // at byte 8. Tag 273 is StripOffsets, and since the page has one strip, the offset stands in
    // the entry itself.
    for (unsigned i = 0, n = u16(directory[2]); i < n; ++i)
        if (u16(directory[2] + 2 + 12 * i) == 273) thirdStripEntry = directory[2] + 2 + 12 * i + 8;
    ASSERT_NE(thirdStripEntry, 0u);
    std::string farStrip = bytes;
    // The offset points 1000 bytes past the end while the directories stay whole, so the third
    // page can be found but its pixels cannot.
    const uint32_t far = uint32_t(bytes.size() + 1000);
    for (int k = 0; k < 4; ++k) farStrip[thirdStripEntry + k] = char(far >> (8 * k));
    struct Row {
        const char* name;
        std::string file;
        // How many pages must come back, each equal to the page at the same place in the whole
        // file.
        int pages;
    };
    // The first cut keeps 20 bytes of the third directory: its count, one entry of 12 bytes and
    // half of the next. The cut ten bytes into the second strip loses that page's data as well as
    // everything behind it, which leaves one page.
    const Row rows[] = {
        {"in the third page's directory", bytes.substr(0, directory[2] + 20), 2},
        {"just before the third page's directory", bytes.substr(0, directory[2]), 2},
        {"in the third page's strip", bytes.substr(0, (strip[2] + directory[2]) / 2), 2},
        {"in the second page's strip", bytes.substr(0, strip[1] + 10), 1},
        {"the third page's strip past the end", farStrip, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path cut = dir / "cut.tif";
        WriteFile(cut, row.file);
        // Starts as Ok, so the Truncated expected below can only come from the reader.
        DecodeResult result = DecodeResult::Ok;
        auto image = Read(cut, nullptr, {}, &result);
        ASSERT_TRUE(image);
        EXPECT_EQ(result, DecodeResult::Truncated);
        int pages = 0;
        // Walks both chains side by side and stops at the shorter one, so pages ends as the number
        // of pages the cut file gave.
        for (CDibImage *p = image.get(), *q = full.get(); p && q; p = p->NextPage(), q = q->NextPage(), ++pages)
            EXPECT_EQ(ImageRgb(*p), ImageRgb(*q)) << "page " << pages;
        EXPECT_EQ(pages, row.pages);
        // The viewer's load says so as well.
        CDibImage loaded;
        EXPECT_TRUE(loaded.LoadFile(cut, img::kTypeTiff, false));
        EXPECT_EQ(loaded.lastLoadResult, DecodeResult::Truncated);
    }
}

// A palette page whose colour map the file lost (libtiff drops the tag with a warning and reads
// the indexes as greys) is shown as part of the file, never as a whole picture.
TEST_F(TiffRead, ColourMapCutOffSaysSo) {
    const fs::path mapped = dir / "mapped.tif", two = dir / "two.tif";
    ASSERT_TRUE(Magick({(dir / "base.ppm").string(), "+dither", "-colors", "200", "-type", "palette", "-compress",
                        "lzw", mapped.string()}));
    ASSERT_TRUE(orv::test::Run({"/usr/bin/tiffcp", (dir / "rgb.tif").string(), mapped.string(), two.string()}));
    // Where the colour map of each page lies (little-endian files), behind the page's strip.
    const auto colourMaps = [](const std::string& bytes) {
        // Going through uint8_t keeps a byte such as 0xFF from being widened as -1 and filling the
        // upper bits.
        const auto u16 = [&](uint64_t at) {
            return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8;
        };
        const auto u32 = [&](uint64_t at) { return u16(at) | u16(at + 2) << 16; };
        std::vector<std::pair<uint64_t, uint64_t>> maps;  // colour map, first strip
        // Follows the chain of directories: the header holds the first offset at byte 4, and each
        // directory holds the next one right behind its last entry. An offset of 0 ends the chain,
        // as does one that leaves no room for the entry count.
        for (uint64_t ifd = u32(4); ifd != 0 && ifd + 2 <= bytes.size(); ifd = u32(ifd + 2 + 12 * u16(ifd))) {
            uint64_t map = 0, strip = 0;
            for (uint32_t i = 0, n = u16(ifd); i < n; ++i) {
                const uint64_t e = ifd + 2 + 12 * i;
                // A map of 768 shorts is too long for the entry's 4 bytes, so the value of tag 320
                // is the offset of the map.
                if (u16(e) == 320) map = u32(e + 8);
                if (u16(e) == 273) strip = u32(e + 8);
            }
            maps.emplace_back(map, strip);
        }
        return maps;
    };
    const std::string one = ReadFile(mapped), both = ReadFile(two);
    ASSERT_EQ(one.substr(0, 2), "II");
    ASSERT_EQ(both.substr(0, 2), "II");
    const auto oneMaps = colourMaps(one), bothMaps = colourMaps(both);
    ASSERT_EQ(oneMaps.size(), 1u);
    ASSERT_EQ(bothMaps.size(), 2u);
    // With the map behind the strip, a cut inside the map takes nothing from the page's pixel
    // data; the next check asks the same of the second page.
    ASSERT_GT(oneMaps[0].first, oneMaps[0].second);  // the colour map behind the strip
    ASSERT_GT(bothMaps[1].first, bothMaps[1].second);
    // Three colours of 256 entries with 2 bytes each, 1536 bytes in all.
    const size_t mapBytes = 3 * 256 * 2;
    struct Row {
        const char* name;
        // Refers to one or both above, which outlive the table, so the files are not copied into
        // the rows.
        const std::string& whole;
        size_t keep;
        int pages;
    };
    // The rows keep 768, 1535 and 100 bytes of the map. Losing a single byte must count just as
    // losing half of it does.
    const Row rows[] = {
        {"cut in the middle of its colour map", one, size_t(oneMaps[0].first) + mapBytes / 2, 1},
        {"the colour map's last byte lost", one, size_t(oneMaps[0].first) + mapBytes - 1, 1},
        {"the second page cut in its colour map", both, size_t(bothMaps[1].first) + 100, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path whole = dir / "whole.tif", cut = dir / "cut.tif";
        WriteFile(whole, row.whole);
        WriteFile(cut, row.whole.substr(0, std::min(row.keep, row.whole.size())));
        // Makes sure that the row really shortens its file; otherwise the cut copy would simply be
        // the whole one.
        ASSERT_LT(row.keep, row.whole.size());
        // One variable serves both reads: it starts as Damaged, must become Ok for the whole file
        // and then Truncated for the cut one, so each value has to be set anew.
        DecodeResult result = DecodeResult::Damaged;
        auto full = Read(whole, nullptr, {}, &result);
        ASSERT_TRUE(full);
        EXPECT_EQ(result, DecodeResult::Ok);
        auto image = Read(cut, nullptr, {}, &result);
        ASSERT_TRUE(image);
        EXPECT_EQ(result, DecodeResult::Truncated);
        int pages = 0;
        CDibImage *p = image.get(), *q = full.get();
        for (; p && q; p = p->NextPage(), q = q->NextPage())
            if (++pages < row.pages) EXPECT_EQ(ImageRgb(*p), ImageRgb(*q)) << "page " << pages;
        EXPECT_EQ(pages, row.pages);
        CDibImage loaded;
        EXPECT_TRUE(loaded.LoadFile(cut, img::kTypeTiff, false));
        EXPECT_EQ(loaded.lastLoadResult, DecodeResult::Truncated);
    }
}

// A little-endian file with one colour page whose JPEG stream is old-style: the whole JPEG file
// (JFIF, as ImageMagick writes it) is the one strip and is named as the interchange format.
std::string OldStyleJpegTiff(const std::string& jpeg, uint32_t width, uint32_t height, uint16_t sampling) {
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // Behind the 8-byte header come the entry count (2), twelve entries (144) and the next
    // directory's offset (4), so the BitsPerSample values lie at 158. They take 6 bytes, which
    // puts the JPEG at 164.
    const uint32_t entries = 12, bitsAt = 8 + 2 + 12 * entries + 4, jpegAt = bitsAt + 6;
    // Entries must stand in rising tag order. Compression 6 is old-style JPEG and photometric 6 is
    // YCbCr. The strip (273, 279) and the interchange format (513, 514) name the same bytes. In
    // the last entry, multiplying by 0x10001 puts the sampling into both halves of the value: 2
    // becomes 0x00020002, the two shorts 2 and 2.
    const Entry ifd[entries] = {
        {256, 4, 1, width},
        {257, 4, 1, height},
        {258, 3, 3, bitsAt},
        {259, 3, 1, 6},
        {262, 3, 1, 6},
        {273, 4, 1, jpegAt},
        {277, 3, 1, 3},
        {278, 4, 1, height},
        {279, 4, 1, uint32_t(jpeg.size())},
        {513, 4, 1, jpegAt},
        {514, 4, 1, uint32_t(jpeg.size())},
        {530, 3, 2, uint32_t(sampling) * 0x10001u},
    };
    std::string out = "II*";
    const auto put = [&out](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += char(v >> (8 * i));
    };
    // Completes the little-endian number 42 that follows "II"; it is added by itself because a
    // string literal would end at the zero.
    out += '\0';
    put(8, 4);
    put(entries, 2);
    // Each entry comes to 2 + 2 + 4 + 4 = 12 bytes, as the offsets above assume. In little-endian
    // order a short written as 4 bytes has its value in the first two, where a reader looks for
    // it.
    for (const Entry& e : ifd) put(e.tag, 2), put(e.type, 2), put(e.count, 4), put(e.value, 4);
    // No further directory follows.
    put(0, 4);
    put(8, 2), put(8, 2), put(8, 2);
    // The JPEG must come directly behind the three shorts, at jpegAt.
    return out + jpeg;
}

// The file cut `fraction` of the way into its strip or tile `first`; when `move`, the strips or
// tiles from `first` on are first moved to its end in order (the directory pointing at them
// there), so that the cut leaves a directory written behind them whole.
std::string CutFromBlock(const fs::path& file, uint32_t first, double fraction, bool move) {
    std::string bytes = ReadFile(file);
    TIFF* t = TIFFOpen(file.c_str(), "r");
    // Every failure here gives an empty string, which the caller has to check before it writes the
    // file.
    if (!t) return {};
    const uint32_t n = TIFFIsTiled(t) ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    // TileOffsets and StripOffsets; the rest of the function treats tiles and strips alike as
    // numbered blocks.
    const uint16_t tag = TIFFIsTiled(t) ? 324 : 273;
    std::vector<uint64_t> offset(n), count(n);
    for (uint32_t i = 0; i < n; ++i) offset[i] = TIFFGetStrileOffset(t, i), count[i] = TIFFGetStrileByteCount(t, i);
    TIFFClose(t);
    if (first >= n) return {};
    // Here the fraction is taken of the block `first` alone, and everything behind it goes too.
    // That suits a file whose directory lies before its data.
    if (!move) return bytes.substr(0, offset[first] + size_t(double(count[first]) * fraction));
    const auto u16 = [&](size_t at) { return unsigned(uint8_t(bytes[at])) | unsigned(uint8_t(bytes[at + 1])) << 8; };
    const auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    const size_t ifd = u32(4);
    size_t table = 0;
    // Finds where the block offsets are stored: in the entry itself when there is one block, else
    // in the array the entry points to. The patching below needs that array to hold 4-byte values
    // in little-endian order.
    for (unsigned i = 0, entries = u16(ifd); i < entries; ++i)
        if (u16(ifd + 2 + 12 * i) == tag) table = n == 1 ? ifd + 2 + 12 * i + 8 : u32(ifd + 2 + 12 * i + 8);
    if (bytes.substr(0, 2) != "II" || table == 0 || first >= n) return {};
    const size_t start = bytes.size();
    // Copies each block to the end and points its offset there. Byte counts stay as they are,
    // since the copies are just as long; the old data remains in place but is no longer referred
    // to.
    for (uint32_t i = first; i < n; ++i) {
        const uint32_t moved = uint32_t(bytes.size());
        bytes += bytes.substr(offset[i], count[i]);
        for (int k = 0; k < 4; ++k) bytes[table + 4 * i + k] = char(moved >> (8 * k));
    }
    // Here the fraction is of all the moved blocks together. With nine tiles, first = 3 and 0.1,
    // the cut lies a tenth of the way into the bytes of tiles 3 to 8.
    return bytes.substr(0, start + size_t(double(bytes.size() - start) * fraction));
}

// A JPEG strip or tile cut short is decoded by libjpeg with a warning only, the missing blocks
// grey: the rows before it are shown, as part of the picture.
TEST_F(TiffRead, CutJpegBlocksKeepTheRowsBeforeThemAndSaySo) {
    const fs::path jpeg = dir / "base.jpg";
    ASSERT_TRUE(Magick({(dir / "base.ppm").string(), "-sampling-factor", "2x2", "-quality", "90", jpeg.string()}));
    // The sampling passed here has to match the one the JPEG was made with. The JPEG is copied
    // into old.tif, so base.jpg can be written over for the 1 x 1 file next.
    WriteFile(dir / "old.tif", OldStyleJpegTiff(ReadFile(jpeg), kW, kH, 2));
    ASSERT_TRUE(Magick({(dir / "base.ppm").string(), "-sampling-factor", "1x1", "-quality", "90", jpeg.string()}));
    WriteFile(dir / "old11.tif", OldStyleJpegTiff(ReadFile(jpeg), kW, kH, 1));
    ASSERT_TRUE(
        Make({"/usr/bin/tiffcp", "-c", "jpeg", "-t", "-w", "16", "-l", "16", "{rgb}", "{out}"}, dir / "t22.tif"));
    ASSERT_TRUE(Make({"/usr/bin/convert", "{base}", "-sampling-factor", "1x1", "-define", "tiff:tile-geometry=16x16",
                      "-compress", "jpeg", "-colorspace", "YCbCr", "{out}"},
                     dir / "t11.tif"));
    // 16 rows a strip give three strips of 16, 16 and 5 rows, so strip 2 is the last one.
    ASSERT_TRUE(Make({"/usr/bin/tiffcp", "-c", "jpeg", "-r", "16", "{rgb}", "{out}"}, dir / "strips.tif"));
    struct Row {
        const char* name;
        const char* file;
        uint32_t first;   // the strip or tile the cut falls in
        double fraction;  // of the bytes from its start to the end
        int rowsKept;     // rows the same as the whole file's, at least (libtiff's own decoding of
                          // old-style JPEG differs from the first row on)
        bool rowsLost;    // else the cut took only rows below the picture's foot
    };
    // The kept rows follow from the block numbers: with three tiles across, tile 3 begins the
    // second tile row, so the 16 rows above it are untouched, while tiles 6 and 8 lie in the third
    // row and leave 32. The last tile holds only 5 rows of the picture out of its 16, so a cut
    // late in it may fall in the padding.
    const Row rows[] = {
        {"old-style, half the strip", "old.tif", 0, 0.5, 0, true},
        {"old-style, nine tenths of the strip", "old.tif", 0, 0.9, 0, true},
        {"old-style 1x1, half the strip", "old11.tif", 0, 0.5, 0, true},
        {"tiled 2x2, in the second tile row", "t22.tif", 3, 0.1, 16, true},
        {"tiled 2x2, in the last tile", "t22.tif", 8, 0.5, 32, true},
        {"tiled 1x1, in the last tile row", "t11.tif", 6, 0.3, 32, true},
        {"tiled 1x1, in the last tile", "t11.tif", 8, 0.6, 32, false},
        {"strips, in the last strip", "strips.tif", 2, 0.5, 32, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DecodeResult wholeResult = DecodeResult::Damaged;
        auto full = Read(dir / row.file, nullptr, {}, &wholeResult);
        ASSERT_TRUE(full);
        ASSERT_EQ(wholeResult, DecodeResult::Ok);
        // rfind with position 0 can match only at the start, so this asks whether the name begins
        // with "old".
        const bool oldStyle = std::string(row.file).rfind("old", 0) == 0;  // its directory comes first
        const std::string cutBytes = CutFromBlock(dir / row.file, row.first, row.fraction, !oldStyle);
        ASSERT_FALSE(cutBytes.empty());
        const fs::path cut = dir / "cut.tif";
        WriteFile(cut, cutBytes);
        // Set to Ok beforehand, so a reader that let libjpeg's warning pass unnoticed would fail
        // the check below.
        DecodeResult result = DecodeResult::Ok;
        auto image = Read(cut, nullptr, {}, &result);
        ASSERT_TRUE(image);
        EXPECT_EQ(result, DecodeResult::Truncated);
        const std::string a = ImageRgb(*full), b = ImageRgb(*image);
        const size_t rowBytes = size_t(kW) * 3;
        // Counts the rows from the top that equal the whole file's, up to the first that differs.
        size_t same = 0;
        while (same < size_t(kH) && a.compare(same * rowBytes, rowBytes, b, same * rowBytes, rowBytes) == 0) ++same;
        EXPECT_GE(same, size_t(row.rowsKept));
        if (row.rowsLost) EXPECT_LT(same, size_t(kH));
        CDibImage loaded;
        EXPECT_TRUE(loaded.LoadFile(cut, img::kTypeTiff, false));
        EXPECT_EQ(loaded.lastLoadResult, DecodeResult::Truncated);
    }
}

// Signed samples read as tiff2rgba reads them: their bit patterns as unsigned samples of the
// depth (so -1 is the brightest value and -128 the middle one).
TEST_F(TiffRead, SignedSamplesReadAsTiff2Rgba) {
    const int w = 64, h = 2;
    struct Row {
        const char* name;
        uint16_t bits, samples;
        int tolerance;  // tiff2rgba takes a 16-bit sample's high byte; the reader rounds
    };
    const Row rows[] = {
        {"8-bit grey", 8, 1, 0},
        {"16-bit grey", 16, 1, 1},
        {"8-bit RGB", 8, 3, 0},
        {"16-bit RGB", 16, 3, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t bytes = row.bits / 8, values = size_t(w) * h * row.samples;
        std::vector<uint8_t> data(values * bytes);
        for (size_t i = 0; i < values; ++i) {
            // Every sign and size: -max .. +max in steps, both ends included.
            const int64_t top = (int64_t(1) << (row.bits - 1)) - 1;
            // Spreads the values evenly from the lowest up. At 8 bits with 128 values the first is
            // -128 and the last is -128 + 256 = 128, one too many for the type, which is why it is
            // cut to 127 next.
            const int64_t v = -top - 1 + int64_t(i * 2 * (top + 1) / (values - 1));
            const int64_t clamped = std::min(v, top);
            if (row.bits == 8) {
                data[i] = uint8_t(int8_t(clamped));
            } else {
                const int16_t s = int16_t(clamped);
                // Copied in the machine's byte order, which is how libtiff takes 16-bit samples.
                std::memcpy(&data[2 * i], &s, 2);
            }
        }
        const fs::path p = dir / "signed.tif";
        fs::remove(p);
        ASSERT_TRUE(WriteTiffWithLibtiff(
            p,
            [&](TIFF* t) {
                TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w), TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
                TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, row.bits), TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, row.samples);
                // This tag alone makes the samples signed; without it the same bytes would be
                // plain unsigned ones.
                TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_INT);
                TIFFSetField(t, TIFFTAG_PHOTOMETRIC, row.samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
            },
            data, size_t(w) * row.samples * bytes, h));
        auto image = Read(p);
        ASSERT_TRUE(image);
        const auto expected = Tiff2RgbaRgb(p, dir.Path());
        ASSERT_TRUE(expected);
        const ByteDiff diff = CompareBytes(ImageRgb(*image), *expected);
        EXPECT_LE(diff.max, row.tolerance) << "at byte " << diff.at;
    }
}

// A strip cut short keeps the rows decoded before the break; the rest are 0.
TEST_F(TiffRead, StripCutShortKeepsRowsBeforeTheBreak) {
    ASSERT_TRUE(Make({"/usr/bin/convert", "{base}", "-monochrome", "-compress", "group4", "{fax}"}, {}));
    // Each pair is a source and the tiffcp compression for it; the Group 4 case needs the bilevel
    // fax.tif, as that coding has only black and white.
    const std::pair<const char*, const char*> cases[] = {
        {"rgb.tif", "lzw"}, {"rgb.tif", "lzw:2"},    {"rgb.tif", "none"},
        {"rgb.tif", "zip"}, {"rgb.tif", "packbits"}, {"fax.tif", "g4"},
    };
    for (const auto& [source, compression] : cases) {
        SCOPED_TRACE(std::string(source) + " " + compression);
        const fs::path whole = dir / "whole.tif", cut = dir / "cut.tif";
        fs::remove(whole);
        // 1000 rows a strip puts the whole picture into one strip, so the tag values read below
        // are that strip's own offset and size.
        ASSERT_TRUE(orv::test::Run(
            {"/usr/bin/tiffcp", "-c", compression, "-r", "1000", (dir / source).string(), whole.string()}));
        auto full = Read(whole);
        ASSERT_TRUE(full);
        // The one strip moved to the end of the file, then the file cut in the strip's middle.
        std::string bytes = ReadFile(whole);
        const uint32_t offset = TiffTagValue(bytes, 273), count = TiffTagValue(bytes, 279);
        ASSERT_GT(count, 0u);
        const uint32_t moved = uint32_t(bytes.size());
        bytes += bytes.substr(offset, count);
        // With the strip moved behind everything else, the shortening below takes half of its data
        // and leaves the directory whole.
        ASSERT_TRUE(PatchTiffTag(bytes, 273, moved));
        bytes.resize(moved + count / 2);
        WriteFile(cut, bytes);
        // Starts as another failure, so Truncated has to be set by the reader.
        DecodeResult result = DecodeResult::Damaged;
        auto partial = Read(cut, nullptr, {}, &result);
        ASSERT_TRUE(partial);
        // Shown, but never as a good picture: the reason comes with it, to the dispatcher too.
        EXPECT_EQ(result, DecodeResult::Truncated);
        CDibImage loaded;
        EXPECT_TRUE(loaded.LoadFile(cut, img::kTypeTiff, false));
        EXPECT_EQ(loaded.lastLoadResult, DecodeResult::Truncated);
        ASSERT_EQ(partial->GetBitsPerPixel(), full->GetBitsPerPixel());
        const std::string a = ImageRgb(*full), b = ImageRgb(*partial);
        const size_t rowBytes = size_t(kW) * 3;
        size_t same = 0;
        while (same < size_t(kH) && a.compare(same * rowBytes, rowBytes, b, same * rowBytes, rowBytes) == 0) ++same;
        // How many rows half of the data holds depends on the compression, so only 37 / 4 = 9 are
        // demanded. Uncompressed, half of 37 x 135 bytes is 2497, which is 18 whole rows.
        EXPECT_GE(same, size_t(kH) / 4) << "rows kept " << same;
        EXPECT_LT(same, size_t(kH));
        // The last row (the picture's bottom row comes first in memory) holds only zeros.
        const uint8_t* bottom = partial->GetBits();
        // The bytes of a row that hold pixels, without the DIB's padding: 135 at 24 bits, and (45
        // + 7) / 8 = 6 at 1 bit.
        const size_t used = (size_t(kW) * size_t(partial->GetBitsPerPixel()) + 7) / 8;
        EXPECT_TRUE(std::all_of(bottom, bottom + used, [](uint8_t v) { return v == 0; }));
    }
}

// Strips and tiles that cannot be decoded: the rows before the first of them are shown with
// the reason; a page whose first rows cannot be read fails with it. Whole files read with none.
TEST_F(TiffRead, DamagedStripsAndTilesGiveTheirReason) {
    struct Row {
        const char* name;
        std::vector<std::string> make;  // tiffcp's options between the input and the output
        // The range leaves out spoilTo, so 3 and 6 mean blocks 3, 4 and 5; two zeros spoil none.
        int spoilFrom, spoilTo;         // the strips or tiles overwritten with 0xFF
        bool pastTheEnd;                // instead: the first block's offset moved past the end
        DecodeResult result;
        // Also decides whether a picture is expected at all, from Read as well as from LoadFile.
        int rowsKept;  // rows the same as the whole file's (0: no picture)
    };
    // The counts follow from the first spoilt block: three strips of 4 rows before strip 3 make
    // 12, one strip or tile row of 16 makes 16. Overwritten data must be reported as Damaged,
    // while data that lies past the end of the file must be reported as Truncated.
    const Row rows[] = {
        {"LZW, the fourth strip of ten spoilt", {"-c", "lzw", "-r", "4"}, 3, 4, false, DecodeResult::Damaged, 12},
        {"Deflate, the fourth strip of ten spoilt", {"-c", "zip", "-r", "4"}, 3, 4, false, DecodeResult::Damaged, 12},
        {"JPEG, the second strip spoilt", {"-c", "jpeg", "-r", "16"}, 1, 2, false, DecodeResult::Damaged, 16},
        {"LZW tiles, the second tile row spoilt",
         {"-c", "lzw", "-t", "-w", "16", "-l", "16"},
         3,
         6,
         false,
         DecodeResult::Damaged,
         16},
        {"LZW, every strip spoilt", {"-c", "lzw", "-r", "4"}, 0, 10, false, DecodeResult::Damaged, 0},
        {"JPEG in one strip, spoilt", {"-c", "jpeg", "-r", "1000"}, 0, 1, false, DecodeResult::Damaged, 0},
        {"the only strip past the file's end", {"-c", "lzw", "-r", "1000"}, 0, 0, true, DecodeResult::Truncated, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path whole = dir / "whole.tif", bad = dir / "bad.tif";
        fs::remove(whole);
        std::vector<std::string> argv = {"/usr/bin/tiffcp"};
        // tiffcp wants its options before the input and the output, so the row's words go in the
        // middle.
        argv.insert(argv.end(), row.make.begin(), row.make.end());
        argv.insert(argv.end(), {(dir / "rgb.tif").string(), whole.string()});
        ASSERT_TRUE(orv::test::Run(argv));
        DecodeResult wholeResult = DecodeResult::Damaged;
        auto full = Read(whole, nullptr, {}, &wholeResult);
        ASSERT_TRUE(full);
        EXPECT_EQ(wholeResult, DecodeResult::Ok);

        std::string bytes = ReadFile(whole);
        TIFF* t = TIFFOpen(whole.c_str(), "r");
        ASSERT_TRUE(t);
        for (int i = row.spoilFrom; i < row.spoilTo; ++i) {
            // The blocks are located in the whole file on disk, and the bytes are changed in the
            // copy in memory; both have the same layout, so the offsets fit.
            const uint64_t at = TIFFGetStrileOffset(t, uint32_t(i)), n = TIFFGetStrileByteCount(t, uint32_t(i));
            // The fill below writes through iterators without checking, so the block has to lie
            // within the bytes read.
            ASSERT_LE(at + n, bytes.size());
            std::fill(bytes.begin() + long(at), bytes.begin() + long(at + n), char(0xFF));
        }
        TIFFClose(t);
        // Only the offset changes; the strip's bytes stay in the file where nothing points to
        // them.
        if (row.pastTheEnd) ASSERT_TRUE(PatchTiffTag(bytes, 273, uint32_t(bytes.size() + 100)));
        WriteFile(bad, bytes);

        DecodeResult result = DecodeResult::Ok;
        auto image = Read(bad, nullptr, {}, &result);
        // Checked before the image, since the reason has to be given whether or not a picture
        // comes back.
        EXPECT_EQ(result, row.result);
        CDibImage loaded;
        // LoadFile reports success for a partial picture, so lastLoadResult is what tells it from
        // a whole one.
        EXPECT_EQ(loaded.LoadFile(bad, img::kTypeTiff, false), row.rowsKept > 0);
        EXPECT_EQ(loaded.lastLoadResult, row.result);
        if (row.rowsKept == 0) {
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_TRUE(image);
        const std::string a = ImageRgb(*full), b = ImageRgb(*image);
        const size_t rowBytes = size_t(kW) * 3;
        // Only the rows above the first bad block are compared; nothing is asked here of the rows
        // from there on.
        EXPECT_EQ(a.substr(0, rowBytes * size_t(row.rowsKept)), b.substr(0, rowBytes * size_t(row.rowsKept)));
    }
}

}  // namespace
}  // namespace orv::test
