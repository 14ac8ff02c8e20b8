#include "filelist/PictureThumbnails.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "common/Process.h"
#include "common/FolderScanner.h"
#include "imaging/DibImage.h"
#include "imaging/ImageOwner.h"
#include "imaging/LoadDispatch.h"
#include "imaging/NativeImageFile.h"
#include "tests/imaging/HugePictures.h"
#include "tests/imaging/WrappedPictures.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/TestSupport.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

const char* kConvert = "/usr/bin/convert";
const char* kIdentify = "/usr/bin/identify";

bool RunTool(const std::vector<std::string>& argv) { return RunProcess(argv) == 0; }

// The raw RGB bytes of a picture scaled by ImageMagick to exactly w x h with -thumbnail.
std::string MagickThumbnail(const fs::path& in, int w, int h, const fs::path& out) {
    if (!RunTool({kConvert, in.string() + "[0]", "-background", "white", "-flatten", "-thumbnail",
                  std::to_string(w) + "x" + std::to_string(h) + "!", "-depth", "8", "rgb:" + out.string()}))
        return {};
    return test::ReadFile(out);
}

double Psnr(const RgbaImage& ours, const std::string& rgb) {
    if (rgb.size() != size_t(ours.width) * ours.height * 3) return 0;
    double se = 0;
    for (size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4)
        for (int c = 0; c < 3; ++c) {
            const double d = double(uint8_t(rgb[i + size_t(c)])) - ours.pixels[j + size_t(c)];
            se += d * d;
        }
    const double mse = se / double(rgb.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(PictureFitTest, FitRulesKeepTheirRounding) {
    struct Row {
        int64_t w, h;
        PictureSize expected;
    };
    const Row cell[] = {
        {182, 182, {182, 182}}, {183, 10, {182, 9}},    {1000, 1000, {182, 182}}, {640, 480, {181, 136}},
        {400, 300, {181, 136}}, {300, 400, {136, 181}}, {4000, 3000, {182, 136}}, {1, 1000, {0, 182}},
        {10, 10, {10, 10}},     {0, 0, {0, 0}},
    };
    for (const Row& r : cell) {
        const PictureSize got = FitToThumbnailCell(r.w, r.h);
        EXPECT_EQ(got, r.expected) << r.w << "x" << r.h << " gave " << got.width << "x" << got.height;
    }
    EXPECT_EQ(ShrinkSizeToFit(640, 480, 640, 480), (PictureSize{640, 480}));
    EXPECT_EQ(ShrinkSizeToFit(1280, 960, 640, 640), (PictureSize{640, 480}));
    EXPECT_EQ(FitToBoxWithMargin(4000, 3000, 186, 186), FitToThumbnailCell(4000, 3000));
    EXPECT_EQ(FitToBoxWithMargin(100, 100, 50, 80), (PictureSize{46, 46}));
}

TEST(PictureFitTest, CellPlacementCentresAndFitsIntoTheCellLessEight) {
    // A picture larger than the cell less 8 is fitted and centred; a small one keeps its size.
    const CellPlacement big = PlaceInThumbnailCell(100, 200, 186, 186, 182, 136);
    EXPECT_TRUE(big.scaled);
    EXPECT_EQ(big.width, 174);
    EXPECT_EQ(big.height, 130);
    EXPECT_EQ(big.x, 100 + (186 - 174 - 4) / 2 + 2);
    EXPECT_EQ(big.y, 200 + (186 - 130 - 4) / 2 + 2);
    const CellPlacement icon = PlaceInThumbnailCell(0, 0, 186, 186, 32, 32);
    EXPECT_FALSE(icon.scaled);
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.x, 77);
    EXPECT_EQ(icon.y, 77);
    const CellPlacement thin = PlaceInThumbnailCell(0, 0, 68, 68, 1, 182);
    EXPECT_GE(thin.width, 1) << "never a zero-width picture";
}

class PictureFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::HaveTool(kConvert) || !test::HaveTool(kIdentify)) ORV_SKIP_MISSING() << "ImageMagick missing";
    }
    // A smooth test picture (seeded plasma, blurred) in the format the name's extension gives.
    fs::path Make(const std::string& name, int w, int h, std::vector<std::string> extra = {}) {
        const fs::path p = dir_ / name;
        std::vector<std::string> argv{
            kConvert,          "-seed", "7",  "-size", std::to_string(w) + "x" + std::to_string(h),
            "plasma:red-blue", "-blur", "0x3"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(p.string());
        EXPECT_TRUE(RunTool(argv)) << name;
        return p;
    }
    PictureSize Identify(const fs::path& p) {
        const auto out = RunProcessCapture({kIdentify, "-format", "%w %h", p.string() + "[0]"});
        PictureSize s;
        if (out) std::istringstream(*out) >> s.width >> s.height;
        return s;
    }
    ScratchDir dir_;
};

TEST_F(PictureFilesTest, HeaderSizesAgreeWithIdentify) {
    struct Row {
        const char* name;
        uint16_t code;
        int w, h;
    };
    const Row rows[] = {
        {"a.jpg", img::kTypeJpeg, 321, 123}, {"b.png", img::kTypePng, 64, 480}, {"c.gif", img::kTypeGif, 200, 100},
        {"d.bmp", img::kTypeBmp, 33, 17},    {"e.pcx", img::kTypePcx, 45, 31},  {"f.tga", img::kTypeTga, 31, 45},
    };
    for (const Row& r : rows) {
        const fs::path p = Make(r.name, r.w, r.h);
        const PictureSize id = Identify(p);
        EXPECT_EQ(id, (PictureSize{r.w, r.h})) << r.name;
        EXPECT_EQ(GetImageFileSize(p, r.code), id) << r.name;
        int w = 0, h = 0;
        EXPECT_TRUE(GetImageFileSizeFor(p, r.code, &w, &h));
        EXPECT_EQ(w, r.w);
    }
    // Codes without a prober, a missing file, and a FIFO that must never be opened.
    EXPECT_EQ(GetImageFileSize(dir_ / "a.jpg", 0), (PictureSize{}));
    EXPECT_EQ(GetImageFileSize(dir_ / "missing.png", img::kTypePng), (PictureSize{}));
    EXPECT_EQ(GetImageFileSize(dir_ / "missing.pcd", img::kTypePhotoCd), (PictureSize{4096, 6144}));
    ASSERT_EQ(mkfifo((dir_ / "x.jpg").c_str(), 0600), 0);
    EXPECT_EQ(GetImageFileSize(dir_ / "x.jpg", img::kTypeJpeg), (PictureSize{}));
    EXPECT_EQ(MakeThumbnailImage(dir_ / "x.jpg", nullptr, img::kTypeJpeg, nullptr, nullptr), nullptr);
}

// Our thumbnails beside ImageMagick's -thumbnail at the same size: at least 30 dB PSNR on smooth
// pictures (JPEGs are decoded smaller in the DCT first, so their bound is a little lower).
TEST_F(PictureFilesTest, ThumbnailsMatchImageMagick) {
    struct Row {
        const char* name;
        uint16_t code;
        int w, h;
        double minPsnr;
        std::vector<std::string> extra;
    };
    const Row rows[] = {
        {"big.jpg", img::kTypeJpeg, 1600, 1200, 30, {"-quality", "95"}},
        {"progressive.jpg", img::kTypeJpeg, 900, 600, 30, {"-interlace", "JPEG", "-quality", "95"}},
        {"cmyk.jpg", img::kTypeJpeg, 640, 480, 28, {"-colorspace", "CMYK", "-quality", "95"}},
        {"pic.png", img::kTypePng, 700, 300, 30, {}},
        {"pic.gif", img::kTypeGif, 400, 400, 26, {}},
        {"pic.bmp", img::kTypeBmp, 500, 250, 30, {}},
        {"small.png", img::kTypePng, 100, 50, 40, {}},
        {"pic.pcx", img::kTypePcx, 500, 250, 30, {}},
        // A generated picture goes out rows top first whatever origin ImageMagick states; with
        // the top-left origin the file says so.
        {"pic.tga", img::kTypeTga, 250, 500, 30, {"-compress", "RLE", "-orient", "TopLeft"}},
    };
    for (const Row& r : rows) {
        const fs::path p = Make(r.name, r.w, r.h, r.extra);
        PictureSize picture, thumb;
        const auto ours = MakeThumbnailImage(p, nullptr, r.code, &picture, &thumb);
        ASSERT_NE(ours, nullptr) << r.name;
        EXPECT_EQ(picture, (PictureSize{r.w, r.h})) << r.name;
        EXPECT_EQ(thumb, FitToThumbnailCell(r.w, r.h)) << r.name;
        EXPECT_EQ(ours->width, uint32_t(thumb.width));
        EXPECT_EQ(ours->height, uint32_t(thumb.height));
        const std::string magick = MagickThumbnail(p, thumb.width, thumb.height, dir_ / "ref.rgb");
        EXPECT_GE(Psnr(*ours, magick), r.minPsnr) << r.name;
    }
}

// The search filter's picture-size criterion reads sizes through the registered probers.
TEST_F(PictureFilesTest, SearchPictureCriterionUsesTheProbers) {
    RegisterPictureProbes();
    const fs::path p = Make("crit.png", 120, 80);
    test::WriteFile(dir_ / "plain.txt", "text");
    FolderScanHooks hooks;
    hooks.typeOf = [](const fs::path& path) -> uint16_t { return path.extension() == ".png" ? img::kTypePng : 0; };
    struct Row {
        int kind;
        uint32_t w, h;
        int expected;
    };
    const Row rows[] = {{0, 120, 80, 1}, {0, 119, 80, 0}, {1, 100, 80, 1}, {1, 121, 10, 0},
                        {2, 120, 80, 1}, {2, 120, 81, 0}, {3, 0, 0, 0}};
    for (const Row& r : rows) {
        SearchFilter f;
        f.picture = {true, r.kind, r.w, r.h};
        int32_t w = 0, h = 0;
        EXPECT_EQ(MatchesPictureSize(p, &f, &w, &h, hooks), r.expected) << r.kind << " " << r.w << "x" << r.h;
        EXPECT_EQ(w, 120);
        EXPECT_EQ(h, 80);
        EXPECT_EQ(MatchesPictureSize(dir_ / "plain.txt", &f, &w, &h, hooks), 0);
    }
}

TEST_F(PictureFilesTest, TransparencyIsFlattenedOnWhiteAndThinPicturesKeepAPixel) {
    const fs::path clear = dir_ / "clear.png";
    ASSERT_TRUE(RunTool({kConvert, "-size", "300x300", "xc:none", clear.string()}));
    const auto t = MakeThumbnailImage(clear, nullptr, img::kTypePng, nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    for (uint8_t v : t->pixels) ASSERT_EQ(v, 255);

    const fs::path thin = Make("thin.png", 1, 1000);
    PictureSize thumb;
    const auto th = MakeThumbnailImage(thin, nullptr, img::kTypePng, nullptr, &thumb);
    ASSERT_NE(th, nullptr);
    EXPECT_EQ(thumb, (PictureSize{1, 182}));
    EXPECT_EQ(th->width, 1u);
}

TEST_F(PictureFilesTest, DamagedFilesGiveNothing) {
    const fs::path jpg = Make("whole.jpg", 300, 200);
    const fs::path png = Make("whole.png", 300, 200);
    const fs::path gif = Make("whole.gif", 300, 200);
    const fs::path bmp = Make("whole.bmp", 300, 200);
    const fs::path pcx = Make("whole.pcx", 300, 200, {"-type", "TrueColor"});
    struct Row {
        fs::path source;
        uint16_t code;
    };
    for (const Row& r : {Row{jpg, img::kTypeJpeg}, Row{png, img::kTypePng}, Row{gif, img::kTypeGif},
                         Row{bmp, img::kTypeBmp}, Row{pcx, img::kTypePcx}}) {
        const std::string bytes = test::ReadFile(r.source);
        const fs::path cut = dir_ / ("cut" + r.source.extension().string());
        test::WriteFile(cut, bytes.substr(0, bytes.size() / 3));
        EXPECT_EQ(MakeThumbnailImage(cut, nullptr, r.code, nullptr, nullptr), nullptr) << r.source;
        std::string garbage = bytes;
        for (size_t i = 40; i < garbage.size(); i += 7) garbage[i] = char(garbage[i] ^ 0x5A);
        const fs::path bad = dir_ / ("bad" + r.source.extension().string());
        test::WriteFile(bad, garbage);
        (void)MakeThumbnailImage(bad, nullptr, r.code, nullptr, nullptr);  // anything but a crash
    }
    // A PNG header claiming 30000 x 30000 in a tiny file.
    std::string png30k = test::ReadFile(png).substr(0, 33);
    const uint8_t size30k[8] = {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30};
    png30k.replace(16, 8, reinterpret_cast<const char*>(size30k), 8);
    test::WriteFile(dir_ / "huge.png", png30k);
    EXPECT_EQ(MakeThumbnailImage(dir_ / "huge.png", nullptr, img::kTypePng, nullptr, nullptr), nullptr);
    // An unreadable file, and a code without a route.
    test::WriteFile(dir_ / "locked.jpg", test::ReadFile(jpg));
    chmod((dir_ / "locked.jpg").c_str(), 0);
    if (geteuid() != 0) {
        EXPECT_EQ(MakeThumbnailImage(dir_ / "locked.jpg", nullptr, img::kTypeJpeg, nullptr, nullptr), nullptr);
    }
    EXPECT_EQ(MakeThumbnailImage(jpg, nullptr, 0, nullptr, nullptr), nullptr);
}

// Small files claiming pictures of gigabytes inside the wrappers whose loaders hand the data to
// a second loader, and a Netpbm header without pixels, under the names and codes the list gives
// them: no thumbnail and no size, within the bounds of a child whose address space may grow by
// 512 MB.
TEST_F(PictureFilesTest, WrappedClaimsGiveNoThumbnailWithinBounds) {
    using namespace test::wrapped;
    test::WriteFile(dir_ / "qt-gif.pct", QuickTimeImage(ClaimingGif(30000), "gif ", 30000, 30000));
    test::WriteFile(dir_ / "qt-png.qtif", QuickTimeImage(ClaimingPng(20000), "png ", 20000, 20000));
    test::WriteFile(dir_ / "icon.icns", IconCollection({{"ic09", ClaimingPng(20000)}}));
    test::WriteFile(dir_ / "pixeless.pbm", PixelessPbm());
    for (const auto& [name, code] : {std::pair{"qt-gif.pct", img::kTypePict},
                                     {"qt-png.qtif", img::kTypePict},
                                     {"icon.icns", img::kTypePict},
                                     {"pixeless.pbm", img::kTypePnm},
                                     {"icon.icns", img::kTypePng}}) {
        SCOPED_TRACE(name);
        const test::BoundedRun run = test::RunBounded(
            [&, name = name, code = code] {
                PictureSize picture, thumb;
                return !MakeThumbnailImage(dir_ / name, nullptr, code, &picture, &thumb) &&
                       GetImageFileSize(dir_ / name, code).IsEmpty();
            },
            10, 512);
        EXPECT_TRUE(run.ok) << run.cpuSeconds << " s of processor time, " << run.growthKb / 1024 << " MB";
        EXPECT_LT(run.cpuSeconds, 6);
        EXPECT_LT(run.growthKb, 64 * 1024);
    }
}

// A picture named as a video is read by the gate for pixels, never by the media framework: a
// small one gets its thumbnail, the 48 KB PNG of 20000 x 20000 and a 50,000-frame GIF are refused
// or read as their first frame, within the bounds of a child whose address space may grow by
// 512 MB.
TEST_F(PictureFilesTest, PicturesNamedAsVideosGoThroughTheGate) {
    test::WriteFile(dir_ / "small.avi", test::huge::LargePng(64));
    test::WriteFile(dir_ / "large.avi", test::huge::LargePng());
    test::WriteFile(dir_ / "frames.avi", test::huge::ManyFrameGif());
    struct Row {
        const char* name;
        int side;  // of the picture; 0: no thumbnail
    };
    for (const Row& r : {Row{"small.avi", 64}, Row{"large.avi", 0}, Row{"frames.avi", 16}}) {
        SCOPED_TRACE(r.name);
        const test::BoundedRun run = test::RunBounded(
            [&] {
                PictureSize picture, thumb;
                const auto made = MakeThumbnailImage(dir_ / r.name, nullptr, img::kTypeVideo, &picture, &thumb);
                return r.side == 0 ? !made : made && picture.width == r.side && picture.height == r.side;
            },
            10, 512);
        EXPECT_TRUE(run.ok) << run.seconds << " s, " << run.growthKb / 1024 << " MB";
        EXPECT_LT(run.seconds, 3);
        EXPECT_LT(run.growthKb, 64 * 1024);
    }
}

TEST_F(PictureFilesTest, KeepGoingFlagStopsTheWork) {
    const fs::path jpg = Make("stop.jpg", 800, 600);
    std::atomic<bool> keepGoing{false};
    EXPECT_EQ(MakeThumbnailImage(jpg, &keepGoing, img::kTypeJpeg, nullptr, nullptr), nullptr);
    keepGoing = true;
    EXPECT_NE(MakeThumbnailImage(jpg, &keepGoing, img::kTypeJpeg, nullptr, nullptr), nullptr);
}

// An EXIF thumbnail is used only when it has the picture's aspect: a square preview of a 3:2
// photo must not become the thumbnail.
TEST_F(PictureFilesTest, ExifThumbnailOfAnotherAspectIsIgnored) {
    if (!test::HaveTool("/usr/bin/exiftool")) ORV_SKIP_MISSING() << "exiftool missing";
    const fs::path photo = Make("photo.jpg", 1200, 800, {"-quality", "95"});
    const fs::path preview = dir_ / "preview.jpg";
    ASSERT_TRUE(RunTool({kConvert, "-size", "200x200", "xc:lime", preview.string()}));
    ASSERT_TRUE(RunTool(
        {"/usr/bin/exiftool", "-q", "-overwrite_original", "-ThumbnailImage<=" + preview.string(), photo.string()}));
    PictureSize thumb;
    const auto ours = MakeThumbnailImage(photo, nullptr, img::kTypeJpeg, nullptr, &thumb);
    ASSERT_NE(ours, nullptr);
    EXPECT_GE(Psnr(*ours, MagickThumbnail(photo, thumb.width, thumb.height, dir_ / "ref.rgb")), 30);

    // A preview of the right aspect that covers the thumbnail is taken as it is (it is lime).
    ASSERT_TRUE(RunTool({kConvert, "-size", "300x200", "xc:lime", preview.string()}));
    ASSERT_TRUE(RunTool(
        {"/usr/bin/exiftool", "-q", "-overwrite_original", "-ThumbnailImage<=" + preview.string(), photo.string()}));
    const auto fromExif = MakeThumbnailImage(photo, nullptr, img::kTypeJpeg, nullptr, nullptr);
    ASSERT_NE(fromExif, nullptr);
    EXPECT_LT(fromExif->pixels[0], 20);
    EXPECT_GT(fromExif->pixels[1], 230);
}

TEST_F(PictureFilesTest, NativeFilesAndFittedLoads) {
    const fs::path png = Make("n.png", 90, 60);
    img::CDibImage image;
    ASSERT_TRUE(image.LoadFile(png, img::kTypePng, true));
    const fs::path qvl = dir_ / "n.qvl";
    img::ImageDocValues values;
    ASSERT_TRUE(img::WriteNativeImageFile(qvl, image, values));
    EXPECT_EQ(GetImageFileSize(qvl, img::kTypeNative), (PictureSize{90, 60}));
    ASSERT_NE(LoadNativeImageFile(qvl), nullptr);
    EXPECT_NE(MakeThumbnailImage(qvl, nullptr, img::kTypeNative, nullptr, nullptr), nullptr);
    // The image flag 0 (second integer) and a wrong class record give nothing.
    std::string bytes = test::ReadFile(qvl);
    std::string noImage = bytes;
    noImage[4] = noImage[5] = noImage[6] = noImage[7] = 0;
    test::WriteFile(dir_ / "empty.qvl", noImage);
    EXPECT_EQ(GetImageFileSize(dir_ / "empty.qvl", img::kTypeNative), (PictureSize{}));
    EXPECT_EQ(LoadNativeImageFile(dir_ / "empty.qvl"), nullptr);
    std::string wrongClass = bytes;
    const size_t at = wrongClass.find("CDibImage");
    ASSERT_NE(at, std::string::npos);
    wrongClass[at] = 'X';
    test::WriteFile(dir_ / "wrong.qvl", wrongClass);
    EXPECT_EQ(LoadNativeImageFile(dir_ / "wrong.qvl"), nullptr);

    const auto full = LoadPictureFitted(png, img::kTypePng, 0, 0);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->width, 90u);
    const auto fitted = LoadPictureFitted(png, img::kTypePng, 45, 45);
    ASSERT_NE(fitted, nullptr);
    EXPECT_EQ(fitted->width, 45u);
    EXPECT_EQ(fitted->height, 30u);
}

// Kilobytes of the process's resident set ("VmRSS") or its peak since the last reset ("VmHWM").
long StatusKb(const char* field) {
    std::istringstream in(test::ReadFile("/proc/self/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field) + 1));
    return -1;
}

// A full-size load of a large picture holds the picture and the copy made of it, never the
// picture again as floats (16 bytes a pixel): the resampler works a few rows at a time.
TEST_F(PictureFilesTest, FullSizeLoadsHoldNoFloatCopyOfThePicture) {
    const int w = 6000, h = 3000;
    const fs::path pcx = dir_ / "wide.pcx";
    ASSERT_TRUE(
        RunTool({kConvert, "-size", std::to_string(w) + "x" + std::to_string(h), "xc:gray70", "PCX:" + pcx.string()}));
    test::WriteFile("/proc/self/clear_refs", "5");  // the peak starts again from here
    const long before = StatusKb("VmRSS:");
    ASSERT_GT(before, 0);
    const auto full = LoadPictureFitted(pcx, img::kTypePcx, 0, 0);
    const long peak = StatusKb("VmHWM:") - before;
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->width, uint32_t(w));
    EXPECT_EQ(full->height, uint32_t(h));
    EXPECT_EQ(full->pixels[0], 179);
    EXPECT_EQ(full->pixels[full->pixels.size() - 4], 179);
    EXPECT_LT(peak, long(w) * h * 16 / 1024) << "KB at the peak";
}

TEST(CenteredThumbnailTest, SmallPicturesAreCentredUnscaledOnBlack) {
    RgbaImage pic;
    pic.width = 50;
    pic.height = 20;
    pic.pixels.assign(50 * 20 * 4, 200);
    const auto cell = MakeCenteredThumbnail(100, 100, pic);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->width, 100u);
    auto at = [&](int x, int y) { return cell->pixels[(size_t(y) * 100 + size_t(x)) * 4]; };
    EXPECT_EQ(at(25, 40), 200);
    EXPECT_EQ(at(74, 59), 200);
    EXPECT_EQ(at(24, 40), 0);
    EXPECT_EQ(at(25, 39), 0);
    EXPECT_EQ(at(75, 59), 0);
    EXPECT_EQ(at(25, 60), 0);

    // Larger pictures shrink by the width first, then by the height when that is still too tall.
    pic.width = 400;
    pic.height = 100;
    pic.pixels.assign(400 * 100 * 4, 200);
    const auto wide = MakeCenteredThumbnail(100, 100, pic);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->pixels[(size_t(37) * 100 + 50) * 4], 200);  // 100 x 25 at y 37
    EXPECT_EQ(wide->pixels[(size_t(36) * 100 + 50) * 4], 0);
    pic.width = 0;
    EXPECT_EQ(MakeCenteredThumbnail(100, 100, pic), nullptr);
}

TEST(CopyPackedDibTest, CopiesHeaderTableAndPixels) {
    std::vector<uint8_t> dib(40 + 8 + 8 + 16, 0);
    dib[0] = 40;
    dib[4] = 2;          // width
    dib[8] = 2;          // height
    dib[12] = 1;         // planes
    dib[14] = 1;         // 1 bit: two table entries
    dib[20] = 8;         // biSizeImage
    dib[40] = 0xAB;      // first table entry
    dib[48 + 7] = 0xCD;  // last pixel byte
    const auto copy = CopyPackedDib(dib);
    ASSERT_FALSE(copy.IsNull());
    EXPECT_EQ(copy.Size(), 56u);
    EXPECT_EQ(copy.Data()[40], 0xAB);
    EXPECT_EQ(copy.Data()[55], 0xCD);
    dib[20] = 0;
    EXPECT_TRUE(CopyPackedDib(dib).IsNull()) << "biSizeImage 0";
    dib[20] = 200;
    EXPECT_TRUE(CopyPackedDib(dib).IsNull()) << "pixels beyond the bytes";
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Video files (code 100): the thumbnail is the first frame, made by GStreamer from files that
// gst-launch-1.0 writes; a file without a picture, a damaged one and a FIFO give nothing, soon.
TEST(VideoThumbnailTest, FirstFrameOfAnAviAndFilesWithoutOne) {
    const char* kLaunch = "/usr/bin/gst-launch-1.0";
    if (!test::HaveTool(kLaunch)) ORV_SKIP_MISSING() << "gst-launch-1.0 missing";
    ScratchDir dir;
    const fs::path video = dir / "clip.avi", audio = dir / "sound.avi";
    // Frames of one colour (pure blue, in the test source's numbering) so that scaling keeps it.
    ASSERT_TRUE(RunTool({kLaunch, "-q", "videotestsrc", "num-buffers=5", "pattern=blue", "!",
                         "video/x-raw,width=320,height=240,framerate=10/1", "!", "jpegenc", "!", "avimux", "!",
                         "filesink", "location=" + video.string()}));
    ASSERT_TRUE(RunTool({kLaunch, "-q", "audiotestsrc", "num-buffers=5", "!", "audioconvert", "!",
                         "audio/x-raw,format=S16LE", "!", "avimux", "!", "filesink", "location=" + audio.string()}));

    PictureSize picture, thumb;
    auto image = MakeThumbnailImage(video, nullptr, img::kTypeVideo, &picture, &thumb);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(picture, (PictureSize{320, 240}));
    EXPECT_EQ(thumb, FitToThumbnailCell(320, 240));
    ASSERT_EQ(image->pixels.size(), size_t(thumb.width) * thumb.height * 4);
    const uint8_t* mid = &image->pixels[(size_t(thumb.height / 2) * thumb.width + thumb.width / 2) * 4];
    EXPECT_LT(mid[0], 30);   // red
    EXPECT_LT(mid[1], 30);   // green
    EXPECT_GT(mid[2], 220);  // blue

    const std::string bytes = test::ReadFile(video);
    test::WriteFile(dir / "cut.avi", bytes.substr(0, 600));
    test::WriteFile(dir / "noise.avi", std::string(4096, '\x5a'));
    ASSERT_EQ(::mkfifo((dir / "pipe.avi").c_str(), 0600), 0);
    for (const char* name : {"sound.avi", "cut.avi", "noise.avi", "pipe.avi", "missing.avi"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(MakeThumbnailImage(dir / name, nullptr, img::kTypeVideo, &picture, &thumb), nullptr);
    }
    // A stopped job decodes nothing.
    std::atomic<bool> stop{false};
    EXPECT_EQ(MakeThumbnailImage(video, &stop, img::kTypeVideo, &picture, &thumb), nullptr);
}

}  // namespace
}  // namespace orv
