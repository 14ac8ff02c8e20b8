// The frame "Enter Frame" gives for Copy and Print, against ffmpeg's decoding of the same FLC
// file; what the web view takes as a page or a picture, and its zoom steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "preview/AnimationFrames.h"
#include "preview/WebContent.h"
#include "tests/support/TestSupport.h"

using namespace orv::preview;
using orv::test::ScratchDir;

namespace {

// Frames picked out of an FLC animation are compared pixel by pixel with ffmpeg's decoding, and
// the small rules around them are checked: which frame a print takes, what counts as web content
// and how far the zoom goes. The animation comes from a script in the source tree, run through
// this helper, which hides the output and reports only whether the exit status was 0. ByteSpanOf
// hands text to the decoders as bytes.
bool RunShellQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The span points into the characters of s and copies nothing, so the string behind the view must
// outlive it.
std::span<const uint8_t> ByteSpanOf(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

TEST(AnimationFrames, EnteredFrameEqualsFfmpegsFrame) {
    if (!orv::test::HaveTool("/usr/bin/ffmpeg")) ORV_SKIP_MISSING() << "ffmpeg missing";
    ScratchDir dir;
    const auto file = dir / "a.flc";
    ASSERT_TRUE(RunShellQuietly("/usr/bin/python3 '" + (orv::test::SourceDir() / "tools/make-flic.py").string() +
                                "' '" + file.string() + "' --frames 12"));
    const auto raw = dir / "a.rgb";
    // With passthrough, ffmpeg neither repeats nor drops frames to keep a steady rate, so the raw
    // file holds the decoded frames one after another.
    ASSERT_TRUE(RunShellQuietly("/usr/bin/ffmpeg -v error -i '" + file.string() +
                                "' -f rawvideo -pix_fmt rgb24 -fps_mode passthrough -y '" + raw.string() + "'"));
    const std::string reference = orv::test::ReadFile(raw);
    const std::string bytes = orv::test::ReadFile(file);
    // Entered numbers count from 1 and ffmpeg's frames from 0, so 7 is compared with frame 6; an
    // entered 0 is taken as 1. The file has 12 frames, so 13 is the first number without a
    // picture.
    struct Row {
        const char* name;
        int entered;
        int ffmpegFrame;  // -1: no picture
    } rows[] = {
        {"0 gives the first frame", 0, 0}, {"1 is the first frame", 1, 0},  {"a middle frame", 7, 6},
        {"the last frame", 12, 11},        {"past the last frame", 13, -1}, {"far past it", 100000, -1},
    };
    for (const Row& r : rows) {
        std::optional<RgbaImage> frame = FliFramePicture(ByteSpanOf(bytes), r.entered);
        ASSERT_EQ(frame.has_value(), r.ffmpegFrame >= 0) << r.name;
        if (!frame) continue;
        const size_t pixels = size_t(frame->width) * size_t(frame->height);
        // A wrong width or height would most likely leave a remainder here, before the wrong bytes
        // are compared.
        ASSERT_EQ(reference.size() % (pixels * 3), 0u);
        const char* expected = reference.data() + size_t(r.ffmpegFrame) * pixels * 3;
        // The picture has four bytes a pixel and the reference three, so pixel i starts at 4 * i
        // in one and 3 * i in the other. Alpha has no counterpart in the reference and must be
        // 255.
        size_t differing = 0;
        for (size_t i = 0; i < pixels; ++i)
            if (std::memcmp(&frame->pixels[4 * i], expected + 3 * i, 3) != 0 || frame->pixels[4 * i + 3] != 255)
                ++differing;
        EXPECT_EQ(differing, 0u) << r.name;
    }
    EXPECT_FALSE(FliFramePicture(ByteSpanOf("not an animation at all, not even close to one...."), 1));
    EXPECT_FALSE(FliFramePictureOfFile(dir / "absent.flc", 1));
}

TEST(AnimationFrames, PrintTakesTheChosenFrameOnce) {
    EXPECT_EQ(TakePrintFrame("/a.flc"), 1) << "nothing chosen: the first frame";
    ChoosePrintFrame("/a.flc", 5);
    // Choices are kept per file: taking the one for /a.flc, even twice, must not use up this one.
    ChoosePrintFrame("/b.flc", 9);
    EXPECT_EQ(TakePrintFrame("/a.flc"), 5);
    // Taking a choice removes it, so the next call falls back to frame 1.
    EXPECT_EQ(TakePrintFrame("/a.flc"), 1) << "a later print (from the list) asks nothing";
    EXPECT_EQ(TakePrintFrame("/b.flc"), 9);
}

TEST(WebContent, PagesPicturesAndTheRest) {
    struct Row {
        const char* name;
        std::string_view head;
        WebContent kind;
    } rows[] = {
        {"HTML", "<!DOCTYPE html><html>", WebContent::Page},
        {"byte-order mark and blank lines", "\xEF\xBB\xBF\r\n\n  <html>", WebContent::Page},
        {"XHTML", "<?xml version=\"1.0\"?><html", WebContent::Page},
        {"SVG", "<svg xmlns=", WebContent::Page},
        {"GIF89a", "GIF89a\x10\x00", WebContent::Picture},
        {"GIF87a", "GIF87a\x10\x00", WebContent::Picture},
        {"AOL ART", "JG\x04\x0e\x00\x00\x00\x00", WebContent::None},
        {"spreadsheet", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", WebContent::None},
        {"plain text", "hello <b>", WebContent::None},
        {"empty", "", WebContent::None},
        {"only white space", " \n\t", WebContent::None},
    };
    // The start of the data decides: a byte-order mark and white space before the first tag are
    // passed over, but "hello <b>" is no page although it contains a tag.
    for (const Row& r : rows) EXPECT_EQ(ClassifyWebContent(ByteSpanOf(r.head)), r.kind) << r.name;
}

TEST(WebContent, ZoomStepsStayInsideTheEnginesRange) {
    // Level 0 therefore lies one step below the normal size.
    EXPECT_DOUBLE_EQ(BrowserZoomFactor(1), 1.0) << "the first level is the page's normal size";
    EXPECT_EQ(BrowserZoomStep(0, -1), 0) << "decreasing at 0 keeps 0";
    EXPECT_EQ(BrowserZoomStep(1, +1), 2);
    // Stepping past either end returns the end itself, so the level stays in the range 0 to
    // kBrowserZoomMax.
    EXPECT_EQ(BrowserZoomStep(kBrowserZoomMax, +1), kBrowserZoomMax);
    for (int level = 0; level < kBrowserZoomMax; ++level)
        EXPECT_LT(BrowserZoomFactor(level), BrowserZoomFactor(level + 1)) << level;
    // As the factors rise strictly from level to level, these two checks at the ends hold all
    // levels between 0.5 and 3.0.
    EXPECT_LE(BrowserZoomFactor(kBrowserZoomMax), 3.0);
    EXPECT_GE(BrowserZoomFactor(0), 0.5);
}
