#include <gtest/gtest.h>

#include "common/Process.h"
#include "slideshow/core/SlideDecode.h"
#include "tests/imaging/WrappedPictures.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/TestSupport.h"

namespace orv::slideshow {
namespace {

namespace fs = std::filesystem;

const char kConvert[] = "/usr/bin/convert";

bool Make(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kConvert};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv) == 0;
}

struct Rgb {
    int r, g, b;
};
Rgb At(const std::vector<uint8_t>& frame, int width, int x, int y) {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {frame[i], frame[i + 1], frame[i + 2]};
}
bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Pictures made by ImageMagick, each composed onto a 160 x 120 screen: the colour sits where the
// fit puts it and the bars around it are black.
TEST(SlideDecodeTest, PicturesLandBetweenBlackBars) {
    if (!test::HaveTool(kConvert)) ORV_SKIP_MISSING() << "imagemagick missing";
    test::ScratchDir dir;
    struct Row {
        const char* name;
        std::vector<std::string> make;
        Rgb colour;
        int x, y, w, h;  // where the picture lands
    };
    const Row rows[] = {
        {"wide.png", {"-size", "400x100", "xc:#ff0000"}, {255, 0, 0}, 0, 40, 160, 40},
        {"tall.jpg", {"-size", "100x400", "xc:#00c000", "-quality", "95"}, {0, 192, 0}, 65, 0, 30, 120},
        {"screen.gif", {"-size", "40x30", "xc:#0000ff"}, {0, 0, 255}, 0, 0, 160, 120},
        {"wide.tif", {"-size", "320x60", "xc:#ffff00"}, {255, 255, 0}, 0, 45, 160, 30},
        // 4000 x 1000: read at a reduced DCT scale, still filling its place
        {"big.jpg", {"-size", "4000x1000", "xc:#8080ff", "-quality", "90"}, {128, 128, 255}, 0, 40, 160, 40},
        {"one.png", {"-size", "1x1", "xc:#ffffff"}, {255, 255, 255}, 20, 0, 120, 120},
        {"cmyk.jpg",
         {"-size", "200x150", "xc:#ff0000", "-colorspace", "CMYK", "-quality", "95"},
         {255, 0, 0},
         0,
         0,
         160,
         120},
        {"animated.gif",
         {"-size", "80x60", "xc:#00ffff", "-size", "80x60", "xc:#ff00ff", "-loop", "0"},
         {0, 255, 255},
         0,
         0,
         160,
         120},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = row.make;
        args.push_back((dir / row.name).string());
        ASSERT_TRUE(Make(args));
        bool ok = false;
        const std::vector<uint8_t> frame = LoadSlideFrame(dir / row.name, 160, 120, &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(frame.size(), size_t(160 * 120 * 3));
        // Inside, a pixel away from the edges: the colour (JPEG within a margin).
        EXPECT_TRUE(Near(At(frame, 160, row.x + row.w / 2, row.y + row.h / 2), row.colour, 12));
        EXPECT_TRUE(Near(At(frame, 160, row.x + 1, row.y + 1), row.colour, 12));
        EXPECT_TRUE(Near(At(frame, 160, row.x + row.w - 2, row.y + row.h - 2), row.colour, 12));
        // Outside: black bars (none for a screen-shaped picture).
        if (row.y > 0) {
            EXPECT_TRUE(Near(At(frame, 160, 80, row.y - 1), {0, 0, 0}, 0));
            EXPECT_TRUE(Near(At(frame, 160, 80, row.y + row.h), {0, 0, 0}, 0));
        }
        if (row.x > 0) {
            EXPECT_TRUE(Near(At(frame, 160, row.x - 1, 60), {0, 0, 0}, 0));
            EXPECT_TRUE(Near(At(frame, 160, row.x + row.w, 60), {0, 0, 0}, 0));
        }
    }
}

// Files that are no pictures, or too large to read: no picture and a black frame, quickly.
TEST(SlideDecodeTest, BadFilesGiveABlackFrame) {
    if (!test::HaveTool(kConvert)) ORV_SKIP_MISSING() << "imagemagick missing";
    test::ScratchDir dir;
    test::WriteFile(dir / "empty.jpg", "");
    test::WriteFile(dir / "text.jpg", "this is not a picture\n");
    ASSERT_TRUE(Make({"-size", "300x200", "plasma:", "-quality", "90", (dir / "whole.jpg").string()}));
    const std::string whole = test::ReadFile(dir / "whole.jpg");
    test::WriteFile(dir / "truncated.jpg", whole.substr(0, 200));
    // A PNG header that claims 30000 x 30000 pixels, and nothing behind it.
    ASSERT_TRUE(Make({"-size", "2x2", "xc:red", (dir / "small.png").string()}));
    std::string png = test::ReadFile(dir / "small.png");
    const unsigned char size[8] = {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30};
    png.replace(16, 8, reinterpret_cast<const char*>(size), 8);
    test::WriteFile(dir / "huge.png", png.substr(0, 33));

    for (const char* name : {"empty.jpg", "text.jpg", "truncated.jpg", "huge.png", "missing.png"}) {
        SCOPED_TRACE(name);
        bool ok = true;
        const std::vector<uint8_t> frame = LoadSlideFrame(dir / name, 64, 48, &ok);
        ASSERT_EQ(frame.size(), size_t(64 * 48 * 3));
        if (!ok) {
            EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0));
        }
        EXPECT_FALSE(ok && std::string(name) != "truncated.jpg");  // a cut JPEG may show its top rows
    }
    bool ok = true;
    EXPECT_EQ(LoadSlideFrame({}, 4, 4, &ok), std::vector<uint8_t>(48, 0));
    EXPECT_FALSE(ok);
}

// Small files claiming pictures of gigabytes inside the wrappers whose loaders hand the data to
// a second loader, and a Netpbm header without pixels: no slide, within the bounds of a child
// whose address space may grow by 512 MB.
TEST(SlideDecodeTest, WrappedClaimsGiveNoSlideWithinBounds) {
    using namespace test::wrapped;
    test::ScratchDir dir;
    test::WriteFile(dir / "qt-gif.pct", QuickTimeImage(ClaimingGif(30000), "gif ", 30000, 30000));
    test::WriteFile(dir / "qt-png.pct", QuickTimeImage(ClaimingPng(20000), "png ", 20000, 20000));
    test::WriteFile(dir / "icon.pct", IconCollection({{"ic09", ClaimingPng(20000)}}));
    test::WriteFile(dir / "pixeless.pct", PixelessPbm());
    for (const char* name : {"qt-gif.pct", "qt-png.pct", "icon.pct", "pixeless.pct"}) {
        SCOPED_TRACE(name);
        const test::BoundedRun run = test::RunBounded(
            [&] {
                DecodedSlide slide;
                return !DecodeSlide(dir / name, 640, 480, slide) && !slide.image;
            },
            10, 512);
        EXPECT_TRUE(run.ok) << run.cpuSeconds << " s of processor time, " << run.growthKb / 1024 << " MB";
        EXPECT_LT(run.cpuSeconds, 6);
        EXPECT_LT(run.growthKb, 64 * 1024);
    }
}

}  // namespace
}  // namespace orv::slideshow
