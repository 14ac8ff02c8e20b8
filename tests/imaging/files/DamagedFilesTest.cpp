// Every reader over systematically damaged copies of good files: truncated at many points and
// with bytes overwritten. Nothing may read outside its data (the sanitizers watch), and whatever
// a reader returns must be a well-formed picture.
#include <gtest/gtest.h>

#include <csetjmp>

#include <jpeglib.h>

#include "../ImagingTestSupport.h"
#include "FilesTestSupport.h"
#include "imaging/formats/ExifReader.h"
#include "imaging/formats/GifFile.h"
#include "imaging/formats/JpegFile.h"
#include "imaging/formats/JpegMarkers.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orv::test;

// Returns about 60 shortened copies and then 120 full-length ones with up to three bytes
// overwritten. The input must not be empty, since positions are taken modulo its size.
std::vector<std::string> Damaged(const std::string& good) {
    std::vector<std::string> out;
    // A file of 6000 bytes is cut at every 100th byte. Below 60 bytes the division gives 0, and
    // the lower bound of 1 keeps the loop moving. The first cut is at 0, so an empty file is among
    // the results.
    const size_t step = std::max<size_t>(1, good.size() / 60);
    for (size_t cut = 0; cut < good.size(); cut += step) out.push_back(good.substr(0, cut));
    uint32_t seed = 99;
    for (int i = 0; i < 120; ++i) {
        std::string s = good;
        for (int k = 0; k < 3; ++k) {
            // The generator starts from a fixed seed and wraps in unsigned 32-bit arithmetic, so
            // each run produces the same damage and a failure can be repeated. The shifts skip the
            // low bits, which repeat with short periods in such a generator.
            seed = seed * 1103515245u + 12345u;
            size_t at = (seed >> 8) % s.size();
            seed = seed * 1103515245u + 12345u;
            // The copy's number picks the kind of damage for all its three bytes: 0xFF, which
            // begins a marker in a JPEG, then 0x00, then a pseudo-random value.
            s[at] = char(i % 3 == 0 ? 0xFF : i % 3 == 1 ? 0x00 : char(seed >> 16));
        }
        out.push_back(s);
    }
    return out;
}

void ExpectWellFormed(const img::PackedDib& dib) {
    // A null picture is an accepted answer, since a reader may refuse damaged data. Only a picture
    // that is returned has to pass validation.
    if (!dib.IsNull()) {
        EXPECT_TRUE(img::ValidateDib(dib.Data(), dib.Size()));
    }
}

TEST(DamagedFilesTest, ReadersSurviveDamage) {
    if (!HaveTool("/usr/bin/convert") || !HaveTool("/usr/bin/exiftool")) ORV_SKIP_MISSING() << "tools missing";
    ScratchDir dir;
    WritePpm(dir / "src.ppm", 40, 30);
    auto jpg = dir / "a.jpg", gif = dir / "a.gif";
    // Interlacing makes the JPEG progressive, so its data comes in several scans and a cut can
    // fall between or inside them.
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", (dir / "src.ppm").string(), "-interlace", "JPEG", jpg.string()}));
    // EXIF, IPTC and comment data are added so that the damage can also hit the segments which the
    // metadata readers parse.
    ASSERT_TRUE(orv::test::Run({"/usr/bin/exiftool", "-q", "-overwrite_original", "-Make=Cam", "-ISO=100",
                                "-IPTC:City=Town", "-Comment=note", jpg.string()}));
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", (dir / "src.ppm").string(), "-colors", "60", "-interlace", "GIF",
                                "-set", "comment", "hello", gif.string()}));
    const auto path = dir / "d.bin";
    for (const auto& data : Damaged(ReadBytes(jpg))) {
        WriteBytes(path, data);
        ExpectWellFormed(img::ReadJpegMemory(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
        img::JpegDecodeOptions small;
        small.minWidth = 5;
        ExpectWellFormed(img::ReadJpegFile(path, nullptr, small));
        img::ImageMetadata doc;
        // The metadata results are not checked: for damaged input it is enough that the calls
        // return. The report is formatted only where EXIF data was still found.
        img::ReadJpegMetadata(path, doc);
        if (auto info = img::ReadExifInfo(path)) img::FormatPhotoInfo(*info, 203);
    }
    for (const auto& data : Damaged(ReadBytes(gif))) {
        WriteBytes(path, data);
        img::GifImageInfo info;
        ExpectWellFormed(img::ReadGifFile(path, &info));
        int w, h;
        img::GetGifImageSize(path, &w, &h);
        img::IsAnimatedGif(path);
    }
}

// A CMYK JPEG written straight through libjpeg, with or without the Adobe marker.
std::vector<uint8_t> CmykJpeg(const uint8_t sample[4], bool adobe) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error manager has to be in place before the compressor is created, because creation can
    // already report errors through it. The standard one ends the process on a fatal error.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates the output itself and enlarges it as needed.
    // Pointer and size are final only after jpeg_finish_compress, and the caller frees the memory.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = 16;
    c.image_height = 16;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, JCS_CMYK);
    // This has to follow jpeg_set_colorspace, which turns the Adobe marker on for CMYK and would
    // overwrite the choice.
    c.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    uint8_t row[16 * 4];
    for (int x = 0; x < 16; ++x) std::memcpy(row + 4 * x, sample, 4);
    JSAMPROW rows[1] = {row};
    while (c.next_scanline < 16) jpeg_write_scanlines(&c, rows, 1);
    jpeg_finish_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

TEST(DamagedFilesTest, FourChannelSamplesFollowTheAdobeConvention) {
    // Stored (200, 100, 50, 128) with the Adobe marker is read as it stands:
    // red 200 x 128 >> 8 = 100, green 50, blue 25. Without the marker the samples are plain ink
    // amounts and are inverted first: (55, 155, 205, 127) -> red 27, green 77, blue 102.
    const uint8_t sample[4] = {200, 100, 50, 128};
    struct Case {
        bool adobe;
        int red, green, blue;
    };
    for (const Case& c : {Case{true, 100, 50, 25}, Case{false, 27, 77, 102}}) {
        SCOPED_TRACE(c.adobe ? "Adobe" : "plain");
        auto bytes = CmykJpeg(sample, c.adobe);
        img::PackedDib dib = img::ReadJpegMemory(bytes.data(), bytes.size());
        ASSERT_FALSE(dib.IsNull());
        const uint8_t* p = img::GetDibPixelAddressTopDown(dib.Data(), 5, 5);
        // The picture stores blue first, so red is byte 2. The tolerance of 1 allows for rounding
        // in the JPEG coding and in the conversion to RGB.
        EXPECT_NEAR(p[2], c.red, 1);
        EXPECT_NEAR(p[1], c.green, 1);
        EXPECT_NEAR(p[0], c.blue, 1);
    }
}

}  // namespace
