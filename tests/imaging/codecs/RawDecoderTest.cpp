// Camera raw files: DNGs written at test time by make-dng.py (no Debian tool writes camera raw
// files; the DNG is the one raw format a script can make) decode as LibRaw's own dcraw_emu
// decodes them for every setting, sizes as raw-identify reports them, thumbnails as simple_dcraw
// extracts them, and shooting information as exiftool wrote it. Plus the colour temperature.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "imaging/ColourTemperature.h"
#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/formats/ExifReader.h"
#include "imaging/formats/RawDecoder.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/imaging/codecs/RasterTestSupport.h"
#include "tests/support/TestSupport.h"

// The fixtures' designated initializers name only the fields a row changes.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

struct Dng {
    const char* name;
    std::vector<std::string> args;  // make-dng.py options
};

class RawFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!HaveTool("/usr/bin/dcraw_emu") || !HaveTool("/usr/bin/raw-identify") ||
            !HaveTool("/usr/bin/simple_dcraw") || !HaveTool("/usr/bin/exiftool"))
            return;
        dir_ = new ScratchDir;
        ASSERT_TRUE(Magick({"-size", "40x30", "gradient:red-blue", (*dir_ / "preview.jpg").string()}));
        const Dng dngs[] = {
            {"rggb16", {"--cfa", "RGGB", "--bits", "16", "--width", "128", "--height", "96"}},
            {"bggr12", {"--cfa", "BGGR", "--bits", "12", "--width", "96", "--height", "64", "--preview", "none"}},
            {"grbg-turned",
             {"--cfa", "GRBG", "--bits", "12", "--orientation", "6", "--preview", (*dir_ / "preview.jpg").string()}},
            {"gbrg16", {"--cfa", "GBRG", "--bits", "16", "--width", "66", "--height", "50"}},
            {"no-sensor-data", {"--no-raw", "--width", "64", "--height", "48"}},
        };
        for (const Dng& d : dngs) {
            std::vector<std::string> argv = {"/usr/bin/python3", Script().string(),
                                             (*dir_ / (std::string(d.name) + ".dng")).string()};
            argv.insert(argv.end(), d.args.begin(), d.args.end());
            ASSERT_TRUE(orv::test::Run(argv)) << d.name;
        }
        ASSERT_TRUE(
            orv::test::Run({"/usr/bin/exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2024:05:06 07:08:09",
                            "-ISO=400", "-ExposureTime=4", "-FNumber=5.6", "-FocalLength=35", "-Artist=Ann Owner",
                            (*dir_ / "grbg-turned.dng").string(), (*dir_ / "no-sensor-data.dng").string()}));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!dir_) ORV_SKIP_MISSING() << "libraw-bin or exiftool missing";
    }
    static fs::path Script() {
        fs::path source = SourceDir();
        if (source.empty()) source = ORV_TEST_SOURCE_DIR;
        return source / "tests" / "imaging" / "codecs" / "make-dng.py";
    }
    static fs::path File(const std::string& name) { return *dir_ / (name + ".dng"); }
    static ScratchDir* dir_;
};
ScratchDir* RawFilesTest::dir_ = nullptr;

// The dcraw_emu options of a setting.
std::vector<std::string> EmuFlags(const img::RawSettings& s) {
    std::vector<std::string> f;
    if (s.whiteBalance == 0) f.push_back("-w");
    if (s.whiteBalance == 1) f.push_back("-a");
    f.push_back(s.cameraMatrix ? "+M" : "-M");
    f.push_back("-q");
    f.push_back(std::to_string(img::RawInterpolationQuality(s.quality)));
    f.push_back("-H");
    f.push_back(std::to_string(img::RawHighlightMode(s.highlight)));
    return f;
}

TEST_F(RawFilesTest, DecodesAsDcrawEmuForEverySetting) {
    const img::RawSettings settings[] = {
        {},  // camera white balance, camera matrix, AHD, clip
        {.quality = 1},
        {.quality = 2},
        {.quality = 3},
        {.highlight = 1},
        {.highlight = 2},
        {.highlight = 3},
        {.whiteBalance = 1, .cameraMatrix = 0},
        {.whiteBalance = 2},
    };
    for (const char* name : {"rggb16", "bggr12", "grbg-turned", "gbrg16"}) {
        // Every setting over one file; the default over the other CFA patterns and depths.
        for (const img::RawSettings& s : settings) {
            if (std::string_view(name) != "rggb16" && &s != &settings[0]) break;
            std::ostringstream trace;
            trace << name << " wb " << s.whiteBalance << " matrix " << s.cameraMatrix << " quality " << s.quality
                  << " highlight " << s.highlight;
            SCOPED_TRACE(trace.str());
            img::ImagingSettings imaging;
            imaging.raw = s;
            img::RawDecoder decoder(imaging);
            img::DecodeResult result{};
            auto image = decoder.DecodeImage(File(name), &result);
            ASSERT_TRUE(image) << int(result);
            std::vector<std::string> argv = {"/usr/bin/dcraw_emu"};
            const auto flags = EmuFlags(s);
            argv.insert(argv.end(), flags.begin(), flags.end());
            const fs::path out = *dir_ / "emu.ppm";
            argv.insert(argv.end(), {"-Z", out.string(), File(name).string()});
            ASSERT_TRUE(orv::test::Run(argv));
            EXPECT_TRUE(SameRgb(ImageRgb(*image), NetpbmRgb("/usr/bin/pamtopnm", out)));
        }
    }
}

TEST_F(RawFilesTest, SizesThumbnailsAndShootingInformation) {
    img::RawDecoder decoder;
    for (const char* name : {"rggb16", "bggr12", "grbg-turned", "gbrg16"}) {
        SCOPED_TRACE(name);
        // raw-identify -v: "Output size:   W x H".
        auto report = orv::test::Run({"/usr/bin/raw-identify", "-v", File(name).string()});
        ASSERT_TRUE(report);
        const size_t at = report->find("Output size:");
        ASSERT_NE(at, std::string::npos);
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(report->c_str() + at, "Output size: %d x %d", &w, &h), 2);
        const auto size = decoder.GetImageSize(File(name));
        EXPECT_EQ(size.width, w);
        EXPECT_EQ(size.height, h);

        // simple_dcraw -e writes the thumbnail beside the file as .thumb.ppm or .thumb.jpg.
        std::atomic<bool> keepGoing{true};
        img::RawDecoder::Size sensor;
        auto thumb = decoder.DecodeToImage(File(name), &keepGoing, &sensor);
        // (simple_dcraw's exit status is 0 either way: the file it writes tells.)
        orv::test::Run({"/usr/bin/simple_dcraw", "-e", File(name).string()});
        const fs::path ppm = File(name).string() + ".thumb.ppm", jpg = File(name).string() + ".thumb.jpg";
        EXPECT_EQ(bool(thumb), fs::exists(ppm) || fs::exists(jpg));
        if (!thumb) continue;
        const std::string expected = fs::exists(ppm) ? NetpbmRgb("/usr/bin/pamtopnm", ppm) : DecodeRgb(jpg);
        EXPECT_TRUE(SameRgb(ImageRgb(*thumb), expected));
        EXPECT_GT(sensor.width, 0);
    }
    EXPECT_EQ(decoder.GetImageSize(File("grbg-turned")).width, 48);  // orientation 6: turned

    img::ExifInfo info;
    ASSERT_TRUE(decoder.Identify(File("grbg-turned"), &info));
    EXPECT_STREQ(info.cameraMake, "Kestrane");
    EXPECT_STREQ(info.cameraModel, "Test Camera");
    EXPECT_STREQ(info.owner, "Ann Owner");
    EXPECT_STREQ(info.dateTime, "Mon May  6 07:08:09 2024\n");
    EXPECT_EQ(info.isoEquivalent, 400);
    EXPECT_FLOAT_EQ(info.exposureTime, 4.0f);  // seconds as the camera gives them
    EXPECT_NEAR(info.aperture, 5.6, 0.01);
    EXPECT_EQ(info.focalLength, 35.0f);
    EXPECT_EQ(info.width, 48);
    EXPECT_EQ(info.height, 64);
    EXPECT_EQ(info.isRaw, 1);
    EXPECT_EQ(info.thumbnailSize, (30u << 16) | 40u);
    EXPECT_TRUE(decoder.HasCameraTimestamp(File("grbg-turned")));

    // A cleared flag: no thumbnail.
    std::atomic<bool> stop{false};
    EXPECT_FALSE(decoder.DecodeToImage(File("rggb16"), &stop));
}

TEST_F(RawFilesTest, AFileWithoutSensorDataStillIdentifies) {
    // LibRaw turns the file away; its own directories still name the camera and the shot.
    const fs::path file = File("no-sensor-data");
    const auto said = orv::test::Run({"/usr/bin/raw-identify", file.string()});
    ASSERT_TRUE(said);
    EXPECT_EQ(said->find(" is a "), std::string::npos) << *said;
    img::RawDecoder decoder;
    img::ExifInfo info;
    ASSERT_TRUE(decoder.Identify(file, &info));
    EXPECT_STREQ(info.cameraMake, "Kestrane");
    EXPECT_STREQ(info.cameraModel, "Test Camera");
    EXPECT_STREQ(info.owner, "Ann Owner");
    EXPECT_STREQ(info.dateTime, "Mon May  6 07:08:09 2024\n");
    EXPECT_EQ(info.isoEquivalent, 400);
    EXPECT_FLOAT_EQ(info.exposureTime, 4.0f);
    EXPECT_NEAR(info.aperture, 5.6, 0.01);
    EXPECT_EQ(info.focalLength, 35.0f);
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.height, 0);
    EXPECT_EQ(info.isRaw, 0);
    EXPECT_EQ(info.thumbnailSize, (6u << 16) | 8u);  // the preview directory, 1/8 of the size
    EXPECT_TRUE(decoder.Identify(file, nullptr));

    // No size, and decoding says why instead of failing blindly.
    EXPECT_EQ(decoder.GetImageSize(file).width, 0);
    img::DecodeResult result = img::DecodeResult::Ok;
    EXPECT_FALSE(decoder.DecodeImage(file, &result));
    EXPECT_EQ(result, img::DecodeResult::Unsupported);

    // A TIFF naming no camera, and a DNG cut inside its directory, do not identify.
    const fs::path plain = *dir_ / "no-make.tif";
    ASSERT_TRUE(Magick({"-size", "8x8", "xc:gray", plain.string()}));
    EXPECT_FALSE(decoder.Identify(plain, &info));
    const std::string bytes = ReadFile(file);
    WriteFile(*dir_ / "cut.dng", bytes.substr(0, 12));
    EXPECT_FALSE(decoder.Identify(*dir_ / "cut.dng", &info));
}

TEST_F(RawFilesTest, TheDispatcherSendsOnlyRawDataToLibRaw) {
    // A DNG under TIFF's code decodes as raw; a plain RGB TIFF goes to the TIFF reader untouched.
    img::CDibImage raw;
    ASSERT_TRUE(raw.LoadFile(File("rggb16"), img::kTypeTiff, false));
    auto direct = img::RawDecoder().DecodeImage(File("rggb16"));
    ASSERT_TRUE(direct);
    EXPECT_EQ(ImageRgb(raw), ImageRgb(*direct));
    img::CDibImage coded;
    ASSERT_TRUE(coded.LoadFile(File("bggr12"), img::kTypeCameraRaw, false));

    const fs::path tiff = *dir_ / "plain.tif";
    ASSERT_TRUE(Magick({"-size", "16x8", "gradient:red-blue", "-depth", "8", tiff.string()}));
    EXPECT_FALSE(img::RawDecoder().HoldsRawData(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(ReadFile(tiff).data()), ReadFile(tiff).size())));
    img::CDibImage plain;
    ASSERT_TRUE(plain.LoadFile(tiff, img::kTypeTiff, false));
    EXPECT_TRUE(SameRgb(ImageRgb(plain), DecodeRgb(tiff)));
}

TEST(RawBytes, HostileFiles) {
    ScratchDir dir;
    // A DNG claiming 65535 x 65535 in a few kilobytes.
    const fs::path script = (SourceDir().empty() ? fs::path(ORV_TEST_SOURCE_DIR) : SourceDir()) / "tests" / "imaging" /
                            "codecs" / "make-dng.py";
    ASSERT_TRUE(orv::test::Run({"/usr/bin/python3", script.string(), (dir / "small.dng").string(), "--width", "32",
                                "--height", "32", "--preview", "none"}));
    std::string bytes = ReadFile(dir / "small.dng");
    // The raw IFD's width and height (LONG values 32) become 65535.
    for (size_t i = 0; i + 12 <= bytes.size(); ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + i;
        const uint16_t tag = uint16_t(p[0] | p[1] << 8), type = uint16_t(p[2] | p[3] << 8);
        if ((tag == 256 || tag == 257) && type == 4 && p[8] == 32 && p[9] == 0)
            bytes[i + 8] = '\xff', bytes[i + 9] = '\xff';
    }
    WriteFile(dir / "huge.dng", bytes);
    img::DecodeResult result{};
    EXPECT_FALSE(img::RawDecoder().DecodeImage(dir / "huge.dng", &result));
    EXPECT_NE(result, img::DecodeResult::Ok);
    // The limits are checked before LibRaw unpacks anything.
    img::DecodeLimits tight;
    tight.maxPixels = 1000;
    EXPECT_FALSE(img::RawDecoder({}, tight).DecodeImage(dir / "small.dng", &result));
    EXPECT_EQ(result, img::DecodeResult::TooLarge);
    EXPECT_TRUE(img::RawDecoder().DecodeImage(dir / "small.dng", &result));
    // Cut short: no picture, no crash.
    WriteFile(dir / "cut.dng", ReadFile(dir / "small.dng").substr(0, 600));
    EXPECT_FALSE(img::RawDecoder().DecodeImage(dir / "cut.dng", &result));
    EXPECT_FALSE(img::RawDecoder().DecodeToImage(dir / "cut.dng", nullptr));
    EXPECT_EQ(img::RawDecoder().GetImageSize(dir / "missing.dng").width, 0);
}

// Patches the LONG value of `tag` in the IFD at `ifd` of a little-endian TIFF.
void PatchLong(std::string& tiff, size_t ifd, uint16_t tag, uint32_t value) {
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(tiff[at]) | uint8_t(tiff[at + 1]) << 8); };
    const uint16_t n = u16(ifd);
    for (size_t e = ifd + 2; e < ifd + 2 + 12u * n; e += 12)
        if (u16(e) == tag)
            for (int i = 0; i < 4; ++i) tiff[e + 8 + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

TEST(RawBytes, FilesWithoutUsableSensorData) {
    ScratchDir dir;
    const fs::path script = (SourceDir().empty() ? fs::path(ORV_TEST_SOURCE_DIR) : SourceDir()) / "tests" / "imaging" /
                            "codecs" / "make-dng.py";
    auto make = [&](const char* name, std::vector<std::string> options) {
        std::vector<std::string> argv = {
            "/usr/bin/python3", script.string(), (dir / name).string(), "--width", "32", "--height", "24"};
        argv.insert(argv.end(), options.begin(), options.end());
        EXPECT_TRUE(orv::test::Run(argv)) << name;
        return dir / name;
    };
    make("good.dng", {});
    // The sensor data's strip offset moved past the end of the file. The raw IFD is the second
    // one: the first IFD's SubIFDs entry (330) points at it.
    std::string bytes = ReadFile(dir / "good.dng");
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    const size_t first = u32(4);
    size_t rawIfd = 0;
    const size_t entries = uint8_t(bytes[first]) | uint8_t(bytes[first + 1]) << 8;
    for (size_t e = first + 2; e < first + 2 + 12 * entries; e += 12)
        if (uint8_t(bytes[e]) == (330 & 0xFF) && uint8_t(bytes[e + 1]) == (330 >> 8)) rawIfd = u32(e + 8);
    ASSERT_NE(rawIfd, 0u);
    PatchLong(bytes, rawIfd, 273, uint32_t(bytes.size() + 4096));
    WriteFile(dir / "past.dng", bytes);

    struct Row {
        const char* name;
        fs::path file;
        img::DecodeResult result;
        bool previewOpens;  // the load's retry by the TIFF signature shows the file's preview
    };
    const Row rows[] = {
        {"no sensor data, a preview alone", make("preview-only.dng", {"--no-raw"}), img::DecodeResult::Unsupported,
         true},
        {"no sensor data and no preview", make("empty.dng", {"--no-raw", "--preview", "none"}),
         img::DecodeResult::Unsupported, false},
        {"sensor data past the end of the file", dir / "past.dng", img::DecodeResult::Damaged, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        img::DecodeResult result = img::DecodeResult::Ok;
        EXPECT_FALSE(img::RawDecoder().DecodeImage(row.file, &result));
        EXPECT_EQ(result, row.result);
        img::CDibImage image;
        if (row.previewOpens) {
            EXPECT_TRUE(image.LoadFile(row.file, img::kTypeCameraRaw, false));
            EXPECT_EQ(image.lastLoadResult, img::DecodeResult::Ok);
            continue;
        }
        // Under the camera raw code the load fails with that reason; nothing is left behind.
        EXPECT_FALSE(image.LoadFile(row.file, img::kTypeCameraRaw, false));
        EXPECT_EQ(image.lastLoadResult, row.result);
        EXPECT_EQ(image.GetBits(), nullptr);
        if (row.result == img::DecodeResult::Unsupported) {
            EXPECT_EQ(img::RawDecoder().GetImageSize(row.file).width, 0);
            EXPECT_FALSE(img::RawDecoder().MeasureOutput(row.file, nullptr, nullptr));
        }
    }
}

TEST(ColourTemperature, DaylightColours) {
    struct Row {
        const char* name;
        double kelvin;
        double r, g, b;
    };
    const Row rows[] = {
        {"6500 K", 6500, 0.9994, 1.0000, 0.9984},   {"5000 K", 5000, 1.0000, 0.8300, 0.6131},
        {"10000 K", 10000, 0.5875, 0.7209, 1.0000}, {"0 K is white", 0, 1, 1, 1},
        {"negative is white", -300, 1, 1, 1},       {"not a number is white", std::nan(""), 1, 1, 1},
        {"infinity is white", INFINITY, 1, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        double rgb[3];
        img::TemperatureToRgb(row.kelvin, rgb);
        EXPECT_NEAR(rgb[0], row.r, 5e-4);
        EXPECT_NEAR(rgb[1], row.g, 5e-4);
        EXPECT_NEAR(rgb[2], row.b, 5e-4);
    }
    // 4000 K takes the first fit and 7000 K the second: both ends continuous with their neighbours.
    double at[3], above[3];
    img::TemperatureToRgb(4000, at);
    img::TemperatureToRgb(4000.001, above);
    EXPECT_NEAR(at[2], above[2], 2e-3);
    img::TemperatureToRgb(7000, at);
    img::TemperatureToRgb(7000.001, above);
    EXPECT_NEAR(at[2], above[2], 2e-3);

    const double white[3] = {1, 1, 1};
    double kelvin = 0, green = 0;
    img::RgbToTemperature(white, &kelvin, &green);
    EXPECT_NEAR(kelvin, 6506.8, 1.0);
    EXPECT_NEAR(green, 1.0007, 5e-4);
}

}  // namespace
}  // namespace orv::test
